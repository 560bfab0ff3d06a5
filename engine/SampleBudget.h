#pragma once

#include <juce_core/juce_core.h>

#include <limits>

// The whole sample is held in memory as float, and a file header can announce
// any length or channel count. Import and restore decide by the same rule:
// - a header's length is believed only as far as the bytes behind it could
//   really decode to;
// - a sample whose float data would take more than half of the machine's
//   physical memory is refused, and so are more than an int's worth of frames
//   (the buffer counts them in an int) and more than 64 channels (JUCE's WAV
//   and AIFF readers stop making progress on wider frames).
namespace SampleBudget
{
constexpr int maxChannels = 64;
constexpr juce::int64 refused = -1;

// The most frames a codec can decode from `bytes` bytes of its stream.
struct FramesPerBytes
{
    juce::int64 frames, bytes;
};

// FLAC file: a frame header announces at most 65536 frames (block size code
// 0111, 16 bits plus one). The smallest frame carrying them is 12 bytes: a
// header of 8 (4 fixed, at least 1 of frame number, 2 of block size, CRC-8),
// one constant subframe of at least 9 bits (8-bit header, a 1-bit value),
// padded to a byte, and CRC-16.
constexpr FramesPerBytes flacFile { 65536, 12 };

// Ogg Vorbis: a packet completes a quarter of its own window and a quarter of
// the previous one, at most 4096 frames with the largest, 8192-sample,
// windows. libvorbis decodes a packet of 1 byte (type, mode and window bits; a
// floor it cannot read is silence), and Ogg lacing spends at least one more
// byte on it in the page's segment table.
constexpr FramesPerBytes vorbisFile { 4096, 2 };

// MP3, JUCE's reader: it counts 1152 frames for every MPEG frame (also for
// the 576 that MPEG-2 Layer III holds), and the smallest frame it accepts is
// 24 bytes (MPEG-2 Layer III, 8 kbit/s at 24 kHz; it refuses free format).
constexpr FramesPerBytes mp3File { 1152, 24 };

// The saved state's image, written by JUCE's FLAC writer at its default level
// (libFLAC level 5, whose block size is 4096 frames). The smallest frame it
// writes is 11 bytes: a header of 6 (4 fixed, 1 of frame number, CRC-8; 4096
// frames and the usual rates need no more), a constant 16-bit subframe of 3,
// and CRC-16. Only a mono image gets there; each channel adds a subframe.
constexpr FramesPerBytes savedFlacImage { 4096, 11 };

// Rounded up, so that a real stream is never cut short.
inline juce::int64 framesBackedBy (juce::int64 numBytes, FramesPerBytes codec)
{
    // Far beyond any int length already; keeps the product from overflowing.
    const auto bytes = juce::jlimit (juce::int64 { 0 }, juce::int64 { 1 } << 40, numBytes);
    return (bytes * codec.frames + codec.bytes - 1) / codec.bytes;
}

// The frames to load of a sample whose header claims `claimedFrames` and whose
// bytes back `backedFrames`, or `refused`.
inline juce::int64 framesToLoad (juce::int64 numChannels, juce::int64 claimedFrames, juce::int64 backedFrames,
                                 juce::int64 memoryMegabytes)
{
    const auto frames = juce::jmin (claimedFrames, backedFrames);
    const auto halfOfMemoryInBytes = memoryMegabytes << 19;

    if (numChannels < 1 || numChannels > maxChannels || frames < 0 || frames > std::numeric_limits<int>::max() ||
        numChannels * frames * (juce::int64) sizeof (float) > halfOfMemoryInBytes)
        return refused;

    return frames;
}

inline juce::int64 machineMemoryMegabytes() { return juce::SystemStats::getMemorySizeInMegabytes(); }
} // namespace SampleBudget
