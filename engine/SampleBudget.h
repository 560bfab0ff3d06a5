#pragma once

#include <juce_core/juce_core.h>

#include <limits>

// The whole sample is held in memory as float, and a file header can announce
// any length or channel count. A sample may hold at most 512 MiB of float data
// (about 25 minutes of 44.1 kHz stereo, or 12 of 48 kHz 5.1) and at most 64
// channels; anything larger is refused instead of allocated. The channel cap
// also keeps frames narrower than the scratch buffer of JUCE's WAV and AIFF
// readers, which stop making progress on wider ones.
namespace SampleBudget
{
constexpr int maxChannels = 64;
constexpr juce::int64 maxBytes = juce::int64 { 512 } << 20;

inline bool allows (juce::int64 numChannels, juce::int64 numFrames)
{
    return numChannels >= 1 && numChannels <= maxChannels && numFrames >= 0 &&
           numFrames <= std::numeric_limits<int>::max() &&
           numChannels * numFrames * (juce::int64) sizeof (float) <= maxBytes;
}
} // namespace SampleBudget
