#include "Voice.h"
