#include "VoiceBank.h"
