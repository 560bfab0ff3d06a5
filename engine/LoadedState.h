#pragma once

#include "Slice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Everything a saved state restores apart from the parameters, read and
// decoded before any member of the processor changes.
struct LoadedState
{
    int selectedSlice = 0;
    juce::String sampleName;
    double sampleSourceRate = 44100.0;
    juce::AudioBuffer<float> sample;
    std::vector<Slice> slices;
};
