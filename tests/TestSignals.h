#pragma once

#include "Slice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Small in-memory samples for the tests.
namespace TestSignals
{
// Every frame of every channel holds the channel's own constant.
inline juce::AudioBuffer<float> constant (std::vector<float> channelValues, int numFrames)
{
    juce::AudioBuffer<float> buffer ((int) channelValues.size(), numFrames);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), channelValues[(size_t) channel],
                                           numFrames);
    return buffer;
}

// A wave with no two neighbouring frames alike, so interpolation shows.
inline juce::AudioBuffer<float> wobble (int numChannels, int numFrames)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int frame = 0; frame < numFrames; ++frame)
            buffer.setSample (channel, frame, (float) std::sin (0.05 * frame * (channel + 1)) * 0.8f);
    return buffer;
}

inline Slice slice (float start, float end, float fadeInMs = 0.0f, float fadeOutMs = 0.0f)
{
    Slice s;
    s.start = start;
    s.end = end;
    s.fadeInMs = fadeInMs;
    s.fadeOutMs = fadeOutMs;
    return s;
}
} // namespace TestSignals
