/*
 * Tests detectTransients on short hand-built mono signals at 44.1 kHz, then
 * TeskAudioProcessor::autoDetectSlices, which runs detection on a loaded sample. A slice opens at
 * a loud jump and closes at the first quiet sample more than 0.2 s after it, so later jumps inside
 * that span are absorbed. Positions come back in seconds. The processor tests load WAV files
 * written through AudioFixtures to show that detection reads the first channel at the file's own
 * rate and replaces the slice list.
 */
#include "TransientDetection.h"
#include "AudioFixtures.h"
#include "SliceEquality.h"
#include "TeskAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Rate for the direct calls; 0.2 s at this rate is 8820 samples.
constexpr double rate = 44100.0;

std::vector<float> silence (int numSamples) { return std::vector<float> ((size_t) numSamples, 0.0f); }

std::vector<float> clicks (int numSamples, std::initializer_list<int> positions)
{
    // Each click is one full-scale sample in otherwise silent audio.
    auto samples = silence (numSamples);
    for (auto position : positions)
        samples[(size_t) position] = 1.0f;
    return samples;
}

std::vector<float> stepAt (int numSamples, int position, float height)
{
    auto samples = silence (numSamples);
    // Everything from position onward holds height, so the only jump is at position and the signal
    // is flat after it.
    std::fill (samples.begin() + position, samples.end(), height);
    return samples;
}

// Rises by 1e-6 per sample from 1001 to 12000, flat elsewhere.
std::vector<float> slowRamp()
{
    auto samples = silence (20000);
    for (int i = 1001; i < 20000; ++i)
        samples[(size_t) i] = (float) (juce::jmin (i, 12000) - 1000) * 1.0e-6f;
    return samples;
}

// Loud at every sample from 1000 on, with one NaN at 10000.
std::vector<float> buzzWithNaN()
{
    auto samples = silence (12000);
    for (int i = 1000; i < 12000; ++i)
        samples[(size_t) i] = (i % 2 == 0) ? 1.0f : 0.0f;
    samples[10000] = std::numeric_limits<float>::quiet_NaN();
    return samples;
}

struct Expected
{
    int start, end; // sample positions
};
} // namespace

TEST (TransientDetection, SlicesRunFromALoudJumpToTheFirstQuietSampleMoreThanAFifthOfASecondLater)
{
    const struct
    {
        const char* what;
        std::vector<float> samples;
        float sensitivity;
        std::vector<Expected> slices;
    } cases[] = {
        { "one click", clicks (20000, { 1000 }), 0.5f, { { 1000, 9821 } } },
        { "clicks 0.1 s apart", clicks (20000, { 1000, 5410 }), 0.5f, { { 1000, 9821 } } },
        { "clicks 0.3 s apart", clicks (30000, { 1000, 14230 }), 0.5f, { { 1000, 9821 }, { 14230, 23051 } } },
        { "silence", silence (20000), 0.5f, {} },
        { "one sample", clicks (1, { 0 }), 0.5f, {} },
        { "a click in the last 0.2 s", clicks (20000, { 19000 }), 0.5f, {} },
        { "a jump of exactly 0.15 at sensitivity 1", stepAt (20000, 1000, 0.15f), 1.0f, {} },
        { "a jump of 0.16 at sensitivity 1", stepAt (20000, 1000, 0.16f), 1.0f, { { 1000, 9821 } } },
        { "a slow ramp at sensitivity 0 ends where the signal stops changing", slowRamp(), 0.0f, { { 1001, 12001 } } },
        { "a NaN counts as quiet", buzzWithNaN(), 0.5f, { { 1000, 10000 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Worked case: a click at 1000 opens a slice, and 1000 + 8820 = 9820 is exactly 0.2 s
        // later, so the slice ends at 9821. A click 4410 samples later falls inside that span; one
        // 13230 samples later opens a second slice ending at 14230 + 8821 = 23051. A click at
        // 19000 has no sample past 27820, so it gives no slice.
        const auto found = detectTransients (c.samples.data(), (int) c.samples.size(), rate, c.sensitivity);
        ASSERT_EQ (found.size(), c.slices.size());

        for (size_t i = 0; i < found.size(); ++i)
        {
            Slice expected;
            // Sample positions become seconds by dividing by the rate and narrowing to float, then
            // the whole Slice is compared with operator==.
            expected.start = (float) (c.slices[i].start / rate);
            expected.end = (float) (c.slices[i].end / rate);
            EXPECT_EQ (found[i], expected) << "slice " << i;
        }
    }
}

TEST (TransientDetection, TheSingleClickSliceInSeconds)
{
    const auto samples = clicks (20000, { 1000 });
    const auto found = detectTransients (samples.data(), (int) samples.size(), rate, 0.5f);
    ASSERT_EQ (found.size(), 1u);
    // 1000 / 44100 ≈ 0.0226757 s and 9821 / 44100 ≈ 0.2226984 s.
    EXPECT_NEAR (found[0].start, 0.0226757f, 1.0e-7f);
    EXPECT_NEAR (found[0].end, 0.2226984f, 1.0e-7f);
}

// At the sample's own rate, 48 kHz, while the host runs at 44.1 kHz: the
// region closes at the first quiet sample more than 9600 samples later.
TEST (TransientDetection, AutoDetectReadsOnlyTheFirstChannelAtTheSamplesOwnRateAndReplacesTheWholeList)
{
    constexpr double sampleRate = 48000.0;
    AudioFixtures fixtures;
    juce::WavAudioFormat wav;
    // The left channel clicks at 1000 and the right at 14230; only the left should count.
    juce::AudioBuffer<float> audio (2, 30000);
    audio.clear();
    audio.setSample (0, 1000, 1.0f);
    audio.setSample (1, 14230, 1.0f);

    TeskAudioProcessor processor;
    // The host runs at 44.1 kHz while the file is 48 kHz, so the end position shows which rate was
    // used.
    processor.prepareToPlay (rate, 512);
    ASSERT_TRUE (processor.loadSampleFile (fixtures.write (wav, "left.wav", audio, sampleRate, 32)));
    for (int i = 0; i < 3; ++i)
        processor.addSlice (0.0f, 0.5f);
    // The selection points at the third of three slices before detection replaces them.
    processor.selectedSlice = 2;

    processor.autoDetectSlices (0.5f);

    Slice expected;
    expected.start = (float) (1000 / sampleRate);
    // 0.2 s at 48 kHz is 9600 samples, so the end is 1000 + 9600 + 1 = 10601; the right channel's
    // click gives no second slice.
    expected.end = (float) (10601 / sampleRate);
    EXPECT_EQ (*processor.slices.snapshot(), std::vector<Slice> { expected });
    // The selection stays at 2 even though the new list holds one slice.
    EXPECT_EQ (processor.selectedSlice.load(), 2);

    // Clears only channel 0 and keeps the right channel's click.
    audio.clear (0, 0, audio.getNumSamples());
    ASSERT_TRUE (processor.loadSampleFile (fixtures.write (wav, "right.wav", audio, sampleRate, 32)));
    processor.addSlice (0.0f, 0.5f);
    processor.autoDetectSlices (0.5f);
    // With a silent first channel nothing is detected, and the slice added just before is removed
    // as well.
    EXPECT_EQ (processor.slices.size(), 0);
}

TEST (TransientDetection, AutoDetectWithoutASampleLeavesTheListAlone)
{
    TeskAudioProcessor processor;
    processor.addSlice (0.0f, 1.0f);
    processor.addSlice (1.0f, 2.0f);

    // No sample is loaded, so the two existing slices must survive.
    processor.autoDetectSlices (0.5f);

    EXPECT_EQ (processor.slices.size(), 2);
}
