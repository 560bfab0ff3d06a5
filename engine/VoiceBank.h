#pragma once

#include "Voice.h"

#include <array>

// Placeholder: the voice engine fills this in.
class VoiceBank
{
public:
    static constexpr int numVoices = 32;

    void resetAll() {}
    void setSample (const juce::AudioBuffer<float>* newSample, double rate)
    {
        sample = newSample;
        sourceRate = rate;
    }

    std::array<Voice, numVoices> voices;
    const juce::AudioBuffer<float>* sample = nullptr;
    double sourceRate = 44100.0;
    double hostRate = 44100.0;
};
