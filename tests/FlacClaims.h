#pragma once

#include "SampleBudget.h"

// Crafted FLAC headers, shared by the import and the restore tests.
namespace FlacClaims
{
// The 36-bit total in the stream info block, right after "fLaC" and the block header.
inline juce::MemoryBlock withTotalSamples (juce::MemoryBlock flac, juce::uint64 totalSamples)
{
    auto* field = static_cast<juce::uint8*> (flac.getData()) + 18;
    auto packed = juce::ByteOrder::bigEndianInt64 (field);
    packed = (packed & ~((juce::uint64 { 1 } << 36) - 1)) | totalSamples;
    for (int i = 0; i < 8; ++i)
        field[i] = (juce::uint8) (packed >> (56 - 8 * i));
    return flac;
}

// One frame more of eight channels than this machine may hold as float.
inline juce::int64 eightChannelFramesOverThisMachine()
{
    return (SampleBudget::machineMemoryMegabytes() << 19) / (8 * (juce::int64) sizeof (float)) + 1;
}
} // namespace FlacClaims
