/*
 * Checks a sample-playback voice and its bank by starting a Voice on a Slice, a source buffer, a
 * source rate, an output rate and a pitch, then rendering blocks into cleared buffers and
 * comparing samples, state and position exactly. The envelope, pan, channel, read, loop and end
 * tests each pin one rule with numbers worked out by hand. Most use equal rates, so the read
 * position moves one frame per output sample. PlainVoice restates the per-sample arithmetic, and
 * the last test requires the engine to match it bit for bit across uneven blocks, releases and
 * loop wraps. The VoiceBank tests check which slot a new voice takes and which voices each release
 * call reaches.
 */
#include "TestSignals.h"
#include "VoiceBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using TestSignals::slice;

namespace
{
// At 48 kHz one millisecond is 48 output samples, which is where the fade lengths below come from.
constexpr double hostRate = 48000.0;

// Renders numSamples from a started voice into a fresh stereo (or mono) buffer.
juce::AudioBuffer<float> renderVoice (Voice& voice, int numSamples, int outputChannels = 2)
{
    juce::AudioBuffer<float> out (outputChannels, numSamples);
    out.clear();
    voice.render (out, numSamples);
    return out;
}

// Takes the slice by value and returns the altered copy, so a slice built by a helper can be
// panned inline.
Slice panned (Slice s, float pan, float volume = 1.0f)
{
    s.pan = pan;
    s.volume = volume;
    return s;
}

// A voice on a constant 1.0 at 48 kHz, panned hard left: channel 0 shows its gain.
struct GainProbe
{
    // Equal source and host rates give one frame per output sample, and pan -1 gives an angle of
    // 0, so the left gain is cos 0 = 1 and the right gain sin 0 = 0: channel 0 then equals the
    // envelope gain times the constant 1.0.
    explicit GainProbe (const Slice& s, float volume = 1.0f)
    {
        voice.start (panned (s, -1.0f, volume), 0, 60, &source, hostRate, hostRate, 1.0f);
    }

    // One second of 1.0 at 48 kHz, longer than any render in these tests; the voice is handed this
    // member's address, so the probe must outlive every render.
    juce::AudioBuffer<float> source = TestSignals::constant ({ 1.0f }, 48000);
    Voice voice;
};
} // namespace

// With a 1 ms fade-in the fade lasts 48 samples and sample k plays at k / 48, starting from 0;
// from sample 48 on, the gain holds the volume 1.0, and the right channel stays 0 because of the
// hard-left pan.
TEST (VoiceEnvelope, FadeInRisesByOneFortyEighthPerSampleAt48kHz)
{
    GainProbe probe (slice (0.0f, 1.0f, 1.0f, 50.0f));
    auto& voice = probe.voice;

    const auto out = renderVoice (voice, 60);

    // The expected value is divided in double and then cast, the same rounding as samplesPlayed /
    // fadeInSamples, which is what lets EXPECT_EQ compare exactly.
    for (int k = 0; k < 48; ++k)
        EXPECT_EQ (out.getSample (0, k), (float) (k / 48.0)) << "sample " << k;
    for (int k = 48; k < 60; ++k)
        EXPECT_EQ (out.getSample (0, k), 1.0f) << "sample " << k;
    EXPECT_EQ (out.getSample (1, 10), 0.0f);
}

// A 0 ms release is clamped to one fade sample, so it spans two output samples: t = 0 plays at the
// gain reached before release (here the volume, 0.5), and t = 1 plays at 0 and sets the voice
// idle; the third sample is never written and stays as cleared.
TEST (VoiceEnvelope, ZeroMillisecondReleaseLastsTwoSamples)
{
    GainProbe probe (slice (0.0f, 1.0f), 0.5f);
    auto& voice = probe.voice;
    renderVoice (voice, 3);

    voice.release();
    const auto out = renderVoice (voice, 4);

    EXPECT_EQ (out.getSample (0, 0), 0.5f);
    EXPECT_EQ (out.getSample (0, 1), 0.0f);
    EXPECT_EQ (out.getSample (0, 2), 0.0f);
    EXPECT_EQ (voice.state.load(), Voice::idle);
}

TEST (VoiceEnvelope, SecondReleaseRestartsFromTheReachedGainOverTheFullLength)
{
    GainProbe probe (slice (0.0f, 1.0f, 0.0f, 1.0f));
    auto& voice = probe.voice;
    renderVoice (voice, 10);

    voice.release();
    renderVoice (voice, 24);
    // After 10 samples the gain is 1; a release with a 1 ms fade then runs t = 0 to 23 of 48 over
    // these 24 samples, leaving a gain of 1 - 23/48.
    const float reached = 1.0f - (float) (23 / 48.0);
    EXPECT_EQ (voice.gain, reached);

    // The second release takes the current gain as its new start and counts from 0 again, so
    // sample 24 is (1 - 24/48) times the reached gain, and sample 48, where t = 1, is silent and
    // ends the voice.
    voice.release();
    const auto out = renderVoice (voice, 60);

    EXPECT_EQ (out.getSample (0, 0), reached);
    EXPECT_EQ (out.getSample (0, 24), (1.0f - (float) (24 / 48.0)) * reached);
    EXPECT_EQ (out.getSample (0, 48), 0.0f);
    EXPECT_EQ (voice.state.load(), Voice::idle);
}

TEST (VoiceEnvelope, OneShotFadesOutOverItsLastFadeOutSamples)
{
    GainProbe probe (slice (0.0f, 0.01f, 0.0f, 1.0f));
    auto& voice = probe.voice;
    const double end = voice.endSample; // 0.01f seconds, just above 480 samples

    const auto out = renderVoice (voice, 500);

    // The zero fade-in is clamped to one sample whose gain is 0 / 1 = 0, so the check starts at
    // sample 1.
    for (int k = 1; k < 500; ++k)
    {
        const double remaining = end - k;
        // Within the last 48 samples before endSample the gain is remaining / 48; once the
        // position reaches endSample the voice is idle and the rest of the buffer stays 0.
        const float expected = k >= 480 ? 0.0f : remaining < 48.0 ? (float) (remaining / 48.0) : 1.0f;
        ASSERT_EQ (out.getSample (0, k), expected) << "sample " << k;
    }
    EXPECT_EQ (voice.state.load(), Voice::idle);
}

// Pan maps to an angle (pan + 1) * pi / 4, from 0 to pi / 2, and the left and right sides get its
// cosine and sine, so the squared gains sum to 1: pan 0 gives pi / 4 and 0.70710677 on both sides.
TEST (VoicePan, ConstantPowerGainsAtTheExtremesAndCentre)
{
    struct Case
    {
        float pan;
        float left;
        float right;
    };
    const Case cases[] = {
        { -1.0f, 1.0f, 0.0f },
        { 1.0f, 6.12323426e-17f, 1.0f }, // cos (pi / 2) as a float: not quite 0
        { 0.0f, 0.70710677f, 0.70710677f },
    };

    const auto source = TestSignals::constant ({ 1.0f }, 100);
    for (const auto& c : cases)
    {
        Voice voice;
        // Sample 1 is the one checked because sample 0 plays at the fade-in's starting gain of 0.
        voice.start (panned (slice (0.0f, 1.0f), c.pan), 0, -1, &source, 100.0, 100.0, 1.0f);
        const auto out = renderVoice (voice, 2);

        EXPECT_EQ (out.getSample (0, 0), 0.0f) << "the first sample is always silent";
        EXPECT_EQ (out.getSample (0, 1), c.left) << "pan " << c.pan;
        EXPECT_EQ (out.getSample (1, 1), c.right) << "pan " << c.pan;
    }
}

// With a one-channel output the right side is routed to channel 0 as well, so both sides add
// there: 0.25 * 0.70710677 + 0.5 * 0.70710677 at centre pan. The right side reads source channel
// min (channels - 1, 1), so the third channel's 100 would change the sum if it were ever read.
TEST (VoiceChannels, MonoOutputSumsBothSidesAndExtraSourceChannelsAreNotRead)
{
    const float centre = 0.70710677f;
    const float expected = (0.25f * centre) + (0.5f * centre);

    for (const auto& values : { std::vector<float> { 0.25f, 0.5f }, std::vector<float> { 0.25f, 0.5f, 100.0f } })
    {
        const auto source = TestSignals::constant (values, 100);
        Voice voice;
        voice.start (slice (0.0f, 1.0f), 0, -1, &source, 100.0, 100.0, 1.0f);

        const auto out = renderVoice (voice, 3, 1);

        EXPECT_EQ (out.getSample (0, 2), expected) << values.size() << " source channels";
    }
}

// A one-channel source gives min (0, 1) = 0 for the right side, so both outputs read channel 0 and
// each gets 0.5 times the centre gain.
TEST (VoiceChannels, MonoSourceFeedsBothSides)
{
    const auto source = TestSignals::constant ({ 0.5f }, 100);
    Voice voice;
    voice.start (slice (0.0f, 1.0f), 0, -1, &source, 100.0, 100.0, 1.0f);

    const auto out = renderVoice (voice, 3);

    EXPECT_EQ (out.getSample (0, 2), 0.5f * 0.70710677f);
    EXPECT_EQ (out.getSample (1, 2), 0.5f * 0.70710677f);
}

// The read takes frame i = (int) position, which truncates toward zero, and blends toward frame i
// + 1: 2.25 gives (15 - 7) * 0.25 + 7 = 9, and -0.25 still uses frames 0 and 1, giving (3 - 1) *
// -0.25 + 1 = 0.5. At the last frame there is no i + 1, so 3.5 holds 15; positions at or below -1,
// at or past the frame count, infinite or NaN all read 0.
TEST (VoiceRead, InterpolatesHoldsTheLastSampleAndReadsZeroOutside)
{
    float steps[] = { 1.0f, 3.0f, 7.0f, 15.0f };
    float uneven[] = { 0.2f, 0.9f };
    // No frames, but memory right where frame 0 would be: a read of it shows.
    float beyondEmpty[] = { 5.0f };
    float* channels[] = { steps, uneven, beyondEmpty };
    // These buffers refer to the local arrays rather than allocating their own memory, which is
    // how the empty buffer can sit on memory that holds a readable value.
    const juce::AudioBuffer<float> stepSource (channels, 1, 4), unevenSource (channels + 1, 1, 2),
        emptySource (channels + 2, 1, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const juce::AudioBuffer<float>& source;
        double position;
        float expected;
    } cases[] = {
        { stepSource, 0.0, 1.0f },
        { stepSource, 0.25, 1.5f },
        { stepSource, 2.25, 9.0f },
        { stepSource, -0.25, 0.5f }, // extrapolated from frames 0 and 1
        { stepSource, 3.5, 15.0f },
        { stepSource, 4.0, 0.0f },
        { stepSource, -1.0, 0.0f },
        { stepSource, 1e300, 0.0f },
        { stepSource, -1e300, 0.0f },
        { stepSource, nan, 0.0f },
        { stepSource, inf, 0.0f },
        { stepSource, -inf, 0.0f },
        // Rounded after each step: a fused multiply-add gives 0.479999989f and 0.13000001f.
        { unevenSource, 0.4, 0.480000019f },
        { unevenSource, -0.1, 0.129999995f },
        { emptySource, -0.5, 0.0f },
        { emptySource, 0.0, 0.0f },
        { emptySource, 0.5, 0.0f },
    };

    for (const auto& c : cases)
    {
        Voice voice;
        // Only the source is set and readSample is called directly, with no start, so each case
        // tests the read alone.
        voice.source = &c.source;
        EXPECT_EQ (voice.readSample (0, c.position), c.expected)
            << c.source.getNumSamples() << " frames, position " << c.position;
    }
}

// A loop from 1.0 s to 1.5 s at 44.1 kHz runs from frame 44100 to frame 66150, a length of 22050.
// At 4x, 5512 samples advance 22048 frames to 66148; one more step gives 66152, which is past the
// end, and subtracting one length leaves 44102, so the 2-frame overshoot carries over. A loop
// whose end comes before its start has a negative length, so it never wraps and never ends: 1000
// steps from 66150 leave 67150 with the voice still playing.
TEST (VoiceLoop, WrapsAt66150KeepingTheOvershootAndAReversedLoopNeverWraps)
{
    struct Step
    {
        int samples;
        double position;
    };
    const struct
    {
        const char* name;
        float start, end, pitch;
        std::vector<Step> steps;
    } cases[] = {
        { "1.0 s to 1.5 s at 4x", 1.0f, 1.5f, 4.0f, { { 5512, 66148.0 }, { 1, 44102.0 } } },
        { "1.5 s to 1.0 s", 1.5f, 1.0f, 1.0f, { { 1000, 67150.0 } } },
    };
    const auto source = TestSignals::constant ({ 1.0f }, 100000);

    for (const auto& c : cases)
    {
        Slice loop = slice (c.start, c.end);
        // Mode 1 is the looping mode; in the per-sample arithmetic every other mode ends at
        // endSample.
        loop.mode = 1;
        Voice voice;
        voice.start (loop, 0, -1, &source, 44100.0, 44100.0, c.pitch);

        for (const auto& step : c.steps)
        {
            renderVoice (voice, step.samples);
            EXPECT_EQ (voice.position, step.position) << c.name;
        }
        EXPECT_EQ (voice.state.load(), Voice::playing) << c.name;
    }
}

// 2 s at 100 Hz ends at frame 200, while the source has only 100 frames: frames 100 to 199 read 0
// and play silence, and the voice stays playing until the step that reaches frame 200.
TEST (VoiceEnds, OneShotPastTheSampleIsSilentThereAndEndsAtItsOwnEnd)
{
    const auto source = TestSignals::constant ({ 1.0f }, 100);
    Voice voice;
    voice.start (panned (slice (0.0f, 2.0f), -1.0f), 0, -1, &source, 100.0, 100.0, 1.0f);

    const auto first = renderVoice (voice, 199);
    EXPECT_EQ (first.getSample (0, 99), 1.0f);
    EXPECT_EQ (first.getSample (0, 100), 0.0f);
    EXPECT_EQ (voice.state.load(), Voice::playing);

    renderVoice (voice, 1);
    EXPECT_EQ (voice.state.load(), Voice::idle);
}

// The end is 0.25 * 100 = frame 25 and the 1000 ms release would take 100 samples, yet the
// one-shot end check still runs while releasing: after the first 3 samples, output 21 reads
// position 24, the next step reaches 25 and the voice goes idle, leaving outputs 22 to 39 silent.
TEST (VoiceEnds, ReleasingOneShotStillEndsAtItsEnd)
{
    const auto source = TestSignals::constant ({ 1.0f }, 100);
    Voice voice;
    voice.start (panned (slice (0.0f, 0.25f, 0.0f, 1000.0f), -1.0f), 0, -1, &source, 100.0, 100.0, 1.0f);
    renderVoice (voice, 3);

    voice.release();
    const auto out = renderVoice (voice, 40);

    EXPECT_GT (out.getSample (0, 21), 0.0f) << "position 24, the last before the end";
    EXPECT_EQ (out.getMagnitude (0, 22, 18), 0.0f);
    EXPECT_EQ (voice.state.load(), Voice::idle);
}

// In the per-sample arithmetic: a start of 50 after an end of 20 plays one sample at the fade-in's
// 0 gain and then finds position >= end; pitch 0 never moves, and its remaining count divides by
// 1e-9 rather than 0; the backwards voice and the bounds of -500 to -100 never reach their ends
// and read 0 outside the source; a start near 1e32 stepping 1e30 per sample stays far below an end
// near 3e40 after 300 samples.
TEST (VoiceEnds, BadBoundsAndPitchesNeverCrashAndEndAsTheyShould)
{
    const auto source = TestSignals::constant ({ 1.0f }, 100);
    const struct
    {
        const char* name;
        Slice slice;
        float pitch;
        int expectedState;
    } cases[] = {
        { "start after end plays one silent sample", slice (0.5f, 0.2f), 1.0f, Voice::idle },
        { "pitch 0 holds its position", slice (0.1f, 0.5f), 0.0f, Voice::playing },
        { "negative pitch runs backwards", slice (0.1f, 0.5f), -1.0f, Voice::playing },
        { "bounds outside the sample", slice (-5.0f, -1.0f), 1.0f, Voice::playing },
        { "bounds far past the sample", slice (1e30f, 3e38f), 1e30f, Voice::playing },
    };

    for (const auto& c : cases)
    {
        Voice voice;
        voice.start (c.slice, 0, -1, &source, 100.0, 100.0, c.pitch);
        const auto out = renderVoice (voice, 300);

        EXPECT_EQ (voice.state.load(), c.expectedState) << c.name;
        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 300))) << c.name;
    }
}

// With no source the voice stays playing, and its position is expected to stay at 0 instead of
// advancing.
TEST (VoiceRender, VoiceWithoutSourceHoldsStill)
{
    Voice voice;
    voice.start (slice (0.0f, 1.0f), 0, -1, nullptr, 100.0, 100.0, 1.0f);

    renderVoice (voice, 10);

    EXPECT_EQ (voice.position, 0.0);
    EXPECT_EQ (voice.state.load(), Voice::playing);
}

// After every slot is filled with slices 0 to numVoices - 1, slice 99 and then slice 98 both land
// in slot 0, the second replacing the first, while every other slot keeps its slice and keeps
// playing; the first startVoice argument is what sliceIndex reports.
TEST (VoiceBankSlots, FullBankCutsSlotZeroAndKeepsTheOthers)
{
    const auto source = TestSignals::constant ({ 1.0f }, 100);
    VoiceBank bank;
    bank.setSample (&source, 100.0);
    for (int i = 0; i < VoiceBank::numVoices; ++i)
        bank.startVoice (i, -1, slice (0.0f, 1.0f), 1.0f);

    bank.startVoice (99, -1, slice (0.0f, 1.0f), 1.0f);
    bank.startVoice (98, -1, slice (0.0f, 1.0f), 1.0f);

    EXPECT_EQ (bank.voices[0].sliceIndex.load(), 98);
    for (int i = 1; i < VoiceBank::numVoices; ++i)
    {
        EXPECT_EQ (bank.voices[(size_t) i].sliceIndex.load(), i);
        EXPECT_EQ (bank.voices[(size_t) i].state.load(), Voice::playing);
    }
}

// Voices are expected to take slots 0, 1 and 2 in start order: slice 1 note 60, slice 1 note 61,
// slice 2 note 60. Releasing by slice reaches the first two, by note the first and third, and by
// both only the first; a voice that is reached moves to releasing, not to idle.
TEST (VoiceBankSlots, ReleasesMatchBySliceByNoteOrByBoth)
{
    const auto source = TestSignals::constant ({ 1.0f }, 100);
    struct Case
    {
        const char* name;
        void (*release) (VoiceBank&);
        std::array<int, 3> expectedStates;
    };
    constexpr int on = Voice::playing, off = Voice::releasing;
    const Case cases[] = {
        { "slice 1", [] (VoiceBank& b) { b.releaseSlice (1); }, { off, off, on } },
        { "note 60", [] (VoiceBank& b) { b.releaseNote (60); }, { off, on, off } },
        { "slice 1 note 60", [] (VoiceBank& b) { b.releaseSliceNote (1, 60); }, { off, on, on } },
    };

    for (const auto& c : cases)
    {
        VoiceBank bank;
        bank.setSample (&source, 100.0);
        bank.startVoice (1, 60, slice (0.0f, 1.0f), 1.0f);
        bank.startVoice (1, 61, slice (0.0f, 1.0f), 1.0f);
        bank.startVoice (2, 60, slice (0.0f, 1.0f), 1.0f);

        c.release (bank);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (bank.voices[i].state.load(), c.expectedStates[i]) << c.name << ", voice " << i;
    }
}

namespace
{
// The voice arithmetic written out one sample at a time with no shortcuts;
// the engine's render must match it bit for bit.
struct PlainVoice
{
    const juce::AudioBuffer<float>* source;
    int mode;
    // Frame positions in the source: start and end are seconds times the source rate, and
    // increment is the number of source frames per output sample.
    double startSample, endSample, position, increment;
    float volume, pan, gain = 0.0f;
    // Fade lengths are counted in output samples; samplesPlayed counts non-release samples for the
    // fade-in, and releaseSamples counts from the latest release.
    double fadeInSamples, fadeOutSamples, samplesPlayed = 0.0, releaseStartGain = 0.0, releaseSamples = 0.0;
    int state = Voice::playing;

    // increment = sourceRate / outRate * ratio, so 44.1 kHz played at 48 kHz with ratio 1 steps
    // 0.91875 frames per sample. Each fade is at least one sample, which keeps the divisions in
    // render away from zero: 5 ms at 48 kHz is 240 samples, while 0 ms becomes 1.
    PlainVoice (const Slice& s, const juce::AudioBuffer<float>* src, double sourceRate, double outRate, float ratio)
        : source (src), mode (s.mode), startSample ((double) s.start * sourceRate),
          endSample ((double) s.end * sourceRate), position (startSample), increment (sourceRate / outRate * ratio),
          volume (s.volume), pan (s.pan), fadeInSamples (std::max ((double) s.fadeInMs * 0.001 * outRate, 1.0)),
          fadeOutSamples (std::max ((double) s.fadeOutMs * 0.001 * outRate, 1.0))
    {
    }

    float read (int channel, double p) const
    {
        // Written as a negated range test so that a NaN position, which fails every comparison,
        // also reads 0; the empty check comes first so frame 0 of an empty buffer is never
        // touched.
        if (source->getNumSamples() == 0 || ! (p > -1.0 && p < source->getNumSamples()))
            return 0.0f;
        const int i = (int) p;
        const float a = source->getSample (channel, i);
        // At the last frame the next frame is replaced by the frame itself, so positions up to the
        // frame count hold the last value instead of reading past it.
        const float b = i + 1 < source->getNumSamples() ? source->getSample (channel, i + 1) : a;
        return (b - a) * (float) (p - i) + a;
    }

    // Restarts the fade from whatever gain the last sample used, so a second release fades from
    // the level it reached over the full length again.
    void release()
    {
        state = Voice::releasing;
        releaseStartGain = gain;
        releaseSamples = 0.0;
    }

    void render (juce::AudioBuffer<float>& out, int numSamples)
    {
        // Pan gains and channel routing are fixed for the whole block: the right side reads source
        // channel 1 if it exists, otherwise 0, and writes to output channel 1 if it exists,
        // otherwise adds into channel 0.
        const int right = std::min (source->getNumChannels() - 1, 1);
        const double angle = (double) (pan + 1.0f) * 3.141592653589793 * 0.25;
        const float leftGain = (float) std::cos (angle), rightGain = (float) std::sin (angle);
        const int rightOut = out.getNumChannels() > 1 ? 1 : 0;

        // The loop stops at idle, leaving the rest of the block as the caller cleared it.
        for (int k = 0; k < numSamples && state != Voice::idle; ++k)
        {
            if (state == Voice::releasing)
            {
                // t is taken before the count advances, so the first released sample plays at the
                // full start gain, and the sample where t reaches 1 plays at 0 and ends the voice:
                // a 48-sample fade writes 49 samples.
                const double t = releaseSamples / fadeOutSamples;
                releaseSamples += 1;
                const float tf = (float) std::min (t, 1.0);
                gain = (1 - tf) * (float) releaseStartGain;
                if (tf >= 1)
                    state = Voice::idle;
            }
            else
            {
                // Remaining is counted in output samples. The increment is clamped at 1e-9, so
                // pitch 0 and any backwards pitch give a huge remaining and no end fade, instead
                // of a division by zero or a negative count.
                const double remaining = (endSample - position) / std::max (increment, 1e-9);
                // Fade-in takes precedence, and only mode 0 fades toward the end: with a 48-sample
                // fade-out and 24 samples left, the gain is half the volume.
                if (fadeInSamples > samplesPlayed)
                    gain = (float) (samplesPlayed / fadeInSamples) * volume;
                else if (mode == 0 && fadeOutSamples > remaining)
                    gain = (float) (remaining / fadeOutSamples) * volume;
                else
                    gain = volume;
                samplesPlayed += 1;
            }
            // The sample is read at the current position, and the position advances only after the
            // sample is written.
            const float l = read (0, position), r = read (right, position);
            out.getWritePointer (0)[k] += (l * gain) * leftGain;
            out.getWritePointer (rightOut)[k] += (r * gain) * rightGain;
            position += increment;
            // A loop wraps only when its length is positive, and it subtracts whole multiples of
            // that length, keeping the overshoot even when one step spans several lengths. Any
            // non-loop mode goes idle on the step that reaches the end, and a loop whose end comes
            // before its start does neither.
            const double length = endSample - startSample;
            if (mode == 1 && length > 0 && position >= endSample)
                position -= std::floor ((position - startSample) / length) * length;
            else if (mode != 1 && position >= endSample)
                state = Voice::idle;
        }
    }
};
} // namespace

// The eight slices cover rate conversion, a loop released while wrapping, runs past the source,
// backwards and zero pitch, mono and three-channel sources, and mono output. Each renders 120
// blocks through both the voice and PlainVoice from the same settings, releasing both just before
// block releaseAfterBlock, where -1 means never. Every sample, the state and the position must be
// exactly equal after each block.
TEST (VoiceRender, MatchesThePlainPerSampleArithmeticBitForBit)
{
    const struct
    {
        const char* name;
        float start, end, pitch, pan, volume, fadeInMs, fadeOutMs;
        int mode, sourceChannels, outputChannels, releaseAfterBlock;
    } cases[] = {
        { "one-shot, rate conversion", 0.01f, 0.2f, 1.0f, 0.3f, 0.8f, 1.0f, 50.0f, 0, 2, 2, -1 },
        { "loop, released while wrapping", 0.05f, 0.09f, 1.37f, -0.6f, 1.0f, 5.0f, 20.0f, 1, 2, 2, 40 },
        { "fast one-shot past the sample", 0.1f, 0.6f, 3.7f, 0.0f, 0.5f, 0.0f, 10.0f, 0, 2, 2, -1 },
        { "backwards", 0.2f, 0.3f, -0.5f, 0.9f, 1.0f, 1.0f, 5.0f, 0, 1, 2, 60 },
        { "mono source into mono output", 0.0f, 0.25f, 0.999f, 0.1f, 0.7f, 2.0f, 30.0f, 0, 1, 1, -1 },
        { "three channels, end fade past the start", 0.05f, 0.06f, 1.0f, -1.0f, 1.0f, 0.0f, 100.0f, 0, 3, 2, -1 },
        { "loop across the sample end", 0.25f, 0.35f, 1.01f, 0.2f, 1.0f, 1.0f, 1.0f, 1, 2, 2, 90 },
        { "pitch 0", 0.1f, 0.2f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0, 2, 2, 20 },
    };
    constexpr double sourceRate = 44100.0;
    const auto source3 = TestSignals::wobble (3, 12000);
    const auto source2 = TestSignals::wobble (2, 12000);
    const auto source1 = TestSignals::wobble (1, 12000);

    for (const auto& c : cases)
    {
        const auto* source = c.sourceChannels == 3 ? &source3 : c.sourceChannels == 2 ? &source2 : &source1;
        Slice s = panned (slice (c.start, c.end, c.fadeInMs, c.fadeOutMs), c.pan, c.volume);
        s.mode = c.mode;
        Voice voice;
        voice.start (s, 0, -1, source, sourceRate, hostRate, c.pitch);
        PlainVoice plain (s, source, sourceRate, hostRate, c.pitch);

        for (int block = 0; block < 120; ++block)
        {
            // Block sizes cycle through 37, 87 and 137, so block boundaries fall at different
            // points of fades, wraps and ends.
            const int blockSize = 37 + (block % 3) * 50;
            if (block == c.releaseAfterBlock)
            {
                voice.release();
                plain.release();
            }
            juce::AudioBuffer<float> expected (c.outputChannels, blockSize), actual (c.outputChannels, blockSize);
            expected.clear();
            actual.clear();
            plain.render (expected, blockSize);
            voice.render (actual, blockSize);

            for (int channel = 0; channel < c.outputChannels; ++channel)
                for (int k = 0; k < blockSize; ++k)
                    ASSERT_EQ (actual.getSample (channel, k), expected.getSample (channel, k))
                        << c.name << ": block " << block << ", channel " << channel << ", sample " << k;
            ASSERT_EQ (voice.state.load(), plain.state) << c.name << ": block " << block;
            ASSERT_EQ (voice.position, plain.position) << c.name << ": block " << block;
        }
    }
}
