#pragma once

#include "Slice.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Placeholder: the voice engine fills this in.
struct Voice
{
    int state = 0;
    int sliceIndex = -1;
};
