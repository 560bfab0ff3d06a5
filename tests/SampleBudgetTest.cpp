/*
 * Checks SampleBudget, the bound on how many frames a restore may load, and how that bound applies
 * when a saved project comes back. framesToLoad takes a channel count, the frames a header claims,
 * the frames its bytes can back and the machine's memory in megabytes, and answers a frame count
 * or refused. framesBackedBy turns a byte count into the frames a codec could decode from that
 * many bytes. The last two tests run the bound through a full save and restore. A dense but honest
 * image must return whole, while an image padded past the budget loads no audio yet keeps its
 * slices.
 */
#include "FlacClaims.h"
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace stateTest;

namespace
{
// The largest load any row accepts; one frame beyond it is refused however much memory the machine
// has.
constexpr juce::int64 intMax = std::numeric_limits<int>::max();
constexpr auto refused = SampleBudget::refused;

// 30 minutes of 44.1 kHz stereo: about 606 MiB of float data.
constexpr juce::int64 halfAnHour = 30 * 60 * 44100;
} // namespace

TEST (SampleBudget, ASampleLoadsAsFarAsItsBytesGoUnlessTheMachineCannotHoldIt)
{
    // The rows pin the rule: the claim is capped by what the bytes back, then refused if negative,
    // above intMax, with 0 or more than 64 channels, or if its float data exceeds half the memory.
    // For example, half an hour of stereo is 79,380,000 × 8 = 635,040,000 bytes: under the
    // 1,073,741,824-byte half of 2 GiB, over the 536,870,912-byte half of 1 GiB. 128 << 20 mono
    // frames are exactly 512 MiB, half of 1024 MiB.
    const struct
    {
        const char* what;
        juce::int64 channels, claimed, backed, memoryMegabytes, expected;
    } cases[] = {
        { "half an hour of stereo on a 2 GiB machine", 2, halfAnHour, halfAnHour, 2048, halfAnHour },
        { "half an hour of stereo on a 1 GiB machine", 2, halfAnHour, halfAnHour, 1024, refused },
        { "exactly half of the memory", 1, 128 << 20, 128 << 20, 1024, 128 << 20 },
        { "one frame more", 1, (128 << 20) + 1, (128 << 20) + 1, 1024, refused },
        { "a claim the bytes back", 2, 1000, 5000, 1024, 1000 },
        { "a claim beyond the bytes", 2, 1000000, 5000, 1024, 5000 },
        { "a claim beyond an int, the bytes backing less", 2, juce::int64 { 1 } << 36, 5000, 1024, 5000 },
        { "the longest int on a 64 GiB machine", 1, intMax, intMax, 65536, intMax },
        { "one frame beyond an int", 1, intMax + 1, intMax + 1, 1 << 30, refused },
        { "no frames", 2, 0, 0, 1024, 0 },
        { "a negative claim", 2, -1, 5000, 1024, refused },
        { "bytes that cannot be read", 2, 1000, refused, 1024, refused },
        { "64 channels", 64, 1000, 1000, 1024, 1000 },
        { "65 channels", 65, 1000, 1000, 1024, refused },
        { "no channels", 0, 1000, 1000, 1024, refused },
    };

    // Each row's description goes into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (SampleBudget::framesToLoad (c.channels, c.claimed, c.backed, c.memoryMegabytes), c.expected)
            << c.what;
}

TEST (SampleBudget, BytesBackWhatTheirCodecCouldDecodeFromThem)
{
    // Each row gives the bytes of a codec's smallest unit, which back exactly one block of frames.
    // A partial unit rounds up: 12 bytes of the saved image back ceil(12 × 4096 / 11) =
    // ceil(4468.4) = 4469 frames.
    const struct
    {
        const char* what;
        juce::int64 bytes;
        SampleBudget::FramesPerBytes codec;
        juce::int64 expected;
    } cases[] = {
        { "one smallest saved frame", 11, SampleBudget::savedFlacImage, 4096 },
        { "a byte more, rounded up", 12, SampleBudget::savedFlacImage, 4469 },
        { "one smallest FLAC frame", 12, SampleBudget::flacFile, 65536 },
        { "one smallest Vorbis packet", 2, SampleBudget::vorbisFile, 4096 },
        { "one smallest MP3 frame", 24, SampleBudget::mp3File, 1152 },
        { "no bytes", 0, SampleBudget::flacFile, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SampleBudget::framesBackedBy (c.bytes, c.codec), c.expected) << c.what;

    // Even the largest int64 byte count must give more than intMax frames, so multiplying bytes by
    // frames must not wrap to a small or negative count that would let a huge image pass.
    EXPECT_GT (SampleBudget::framesBackedBy (std::numeric_limits<juce::int64>::max(), SampleBudget::flacFile), intMax);
}

// The densest image the save writes is a long constant mono one; it must come
// back whole, or the bound would cut real projects short.
TEST (SampleBudget, ALongConstantSampleSavedAndRestoredKeepsItsFullLength)
{
    // 127 × 4096 = 520,192 frames is a whole number of the 4096-frame units that one smallest
    // saved frame holds.
    const struct
    {
        const char* what;
        int channels, frames;
        float value;
    } cases[] = {
        { "127 blocks of mono silence", 1, 127 * 4096, 0.0f },
        { "127 blocks of a mono constant", 1, 127 * 4096, 0.5f },
        { "127 blocks of full-scale mono", 1, 127 * 4096, -1.0f },
        { "a minute of mono silence", 1, 60 * 44100, 0.0f },
        { "ten minutes of stereo silence", 2, 600 * 44100, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> sample (c.channels, c.frames);
        for (int channel = 0; channel < c.channels; ++channel)
            juce::FloatVectorOperations::fill (sample.getWritePointer (channel), c.value, c.frames);

        TeskAudioProcessor source;
        giveSample (source, std::move (sample), 44100.0);
        TeskAudioProcessor processor;
        // The sample is saved from one processor and restored into a fresh one, so only the bytes
        // carry it across.
        restore (processor, save (source));

        ASSERT_EQ (processor.sampleBuffer.getNumSamples(), c.frames);
        // Reading the last frame of the last channel shows that the tail was decoded, not only
        // that the length was set.
        EXPECT_EQ (processor.sampleBuffer.getSample (c.channels - 1, c.frames - 1), c.value);
    }
}

TEST (SampleBudget, ASavedSampleThisMachineCannotHoldRestoresItsSlicesWithoutAudio)
{
    // Eight channels claiming the longest int, padded until the bytes back
    // more float data than half of this machine's memory.
    const auto framesOverBudget = FlacClaims::eightChannelFramesOverThisMachine();
    // When even intMax frames of eight channels fit in memory, no image can be over budget and the
    // test has nothing to show.
    if (framesOverBudget > intMax)
        GTEST_SKIP() << "this machine holds any int length of eight channels";

    TeskAudioProcessor source;
    giveSample (source, rampSample (8, 1000), 44100.0);
    source.addSlice (0.0f, 0.01f);
    auto root = toTree (save (source));

    // The header now claims intMax frames, while the audio behind it is only the 1000-frame ramp.
    auto image = FlacClaims::withTotalSamples (*root["sampleAudio"].getBinaryData(), intMax);
    // Zero padding raises the byte count until the frames these bytes back exceed
    // framesOverBudget. The + 1 makes up for the integer division rounding down.
    image.ensureSize (
        (size_t) (framesOverBudget * SampleBudget::savedFlacImage.bytes / SampleBudget::savedFlacImage.frames + 1),
        true);
    // Confirms that a FLAC reader sees the doctored header before the restore runs.
    ASSERT_EQ (flacReaderFor (image)->lengthInSamples, intMax);
    root.setProperty ("sampleAudio", juce::var (image), nullptr);

    TeskAudioProcessor processor;
    restore (processor, toBlock (root));
    // Over budget, the sample is dropped entirely and the voice bank holds none, yet the one saved
    // slice is still restored.
    EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.voiceBank.sample, nullptr);
    EXPECT_EQ (processor.slices.size(), 1);
}
