/*
 * Tests restoring processor state from the bytes getStateInformation writes, using the save,
 * restore, toTree and toBlock helpers. A full round trip brings back slices, selection, name,
 * rate, parameters and a 16-bit copy of the sample. Damaged input, from an empty block to a
 * project cut short, restores each part that can be read and gives the rest defaults. A block with
 * no parameter tree leaves the parameters as they were, while an entry missing from a present tree
 * takes its default. Every restore silences all voices and hands the sample and rate to the voice
 * bank, which holds no sample when no frames came back.
 */
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

using namespace stateTest;

namespace
{
// A processor with everything a restore replaces set away from the defaults.
void fillWithAProject (TeskAudioProcessor& processor)
{
    // Sample, name, rate, slices, selection and masterVolume all differ from a fresh processor's
    // values.
    giveSample (processor, rampSample (2, 4410), 48000.0, "loop.flac");
    processor.slices.assign ({ makeSlice (0.0f, 0.05f, 0), makeSlice (0.05f, 0.09f, 1) });
    processor.selectedSlice = 1;
    setParameter (processor, "masterVolume", 0.5f);
}

juce::MemoryBlock savedProject()
{
    TeskAudioProcessor source;
    fillWithAProject (source);
    return save (source);
}
} // namespace

TEST (StateRestore, ARoundTripRestoresSlicesSelectionNameRateParametersAndSample)
{
    TeskAudioProcessor source;
    const auto odd = unusualSlice();
    // The second slice ends before it starts and the third lies outside the sample with mode 7.
    // Both come back as given, except that the unknown mode is normalised.
    const std::vector<Slice> slices { odd, makeSlice (0.3f, 0.2f, 0), makeSlice (-1.0f, 99.0f, 7) };
    giveSample (source, rampSample (2, 3000), 22050.0, "hat.aiff");
    source.slices.assign (slices);
    source.selectedSlice = 5;
    setParameter (source, "midiMode", 1.0f);
    setParameter (source, "noteOffset", 48.0f);
    setParameter (source, "masterVolume", 0.125f);

    TeskAudioProcessor target;
    restore (target, save (source));

    const auto restored = *target.slices.snapshot();
    ASSERT_EQ (restored.size(), 3u);
    EXPECT_EQ (restored[0], odd);
    EXPECT_EQ (restored[1], slices[1]);
    EXPECT_EQ (restored[2].mode, 0); // any mode but loop comes back as one-shot
    EXPECT_EQ (target.selectedSlice.load(), 5);
    EXPECT_EQ (target.sampleName, "hat.aiff");
    EXPECT_EQ (target.sampleSourceRate, 22050.0);
    EXPECT_EQ (parameterValue (target, "midiMode"), 1.0f);
    EXPECT_EQ (parameterValue (target, "noteOffset"), 48.0f);
    EXPECT_EQ (parameterValue (target, "masterVolume"), 0.125f);

    ASSERT_EQ (target.sampleBuffer.getNumChannels(), 2);
    ASSERT_EQ (target.sampleBuffer.getNumSamples(), 3000);
    const auto expected = rampSample (2, 3000);
    // The sample returns within one 16-bit step, 1/32768, not exactly.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3000; ++i)
            ASSERT_NEAR (target.sampleBuffer.getSample (ch, i), expected.getSample (ch, i), 1.0 / 32768.0);
    EXPECT_EQ (target.voiceBank.sample, &target.sampleBuffer);
    EXPECT_EQ (target.voiceBank.sourceRate, 22050.0);
}

TEST (StateRestore, TheRestoredSampleHoldsThe16BitValuesNotTheFloatsThatWereSaved)
{
    TeskAudioProcessor source;
    juce::AudioBuffer<float> sample (1, 4);
    // None of these is a whole number of 16-bit steps, e.g. 0.3 × 32768 = 9830.4. The restored
    // value must land on a whole step within one step of the float that was saved.
    const float floats[] = { 0.3f, -0.123456f, 0.9999f, 1.0e-6f };
    for (int i = 0; i < 4; ++i)
        sample.setSample (0, i, floats[i]);
    giveSample (source, std::move (sample), 44100.0);

    TeskAudioProcessor target;
    restore (target, save (source));

    ASSERT_EQ (target.sampleBuffer.getNumSamples(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const double steps = target.sampleBuffer.getSample (0, i) * 32768.0;
        EXPECT_NEAR (steps, std::round (steps), 1.0e-3) << "frame " << i;
        EXPECT_NEAR (target.sampleBuffer.getSample (0, i), floats[i], 1.0 / 32768.0) << "frame " << i;
    }
}

TEST (StateRestore, EachMissingOrUnreadablePartFallsBackOnItsOwn)
{
    const auto project = toTree (savedProject());
    // Each case edits a deep copy of the saved tree, so the cases cannot affect one another.
    const auto withRoot = [&] (std::function<void (juce::ValueTree&)> change)
    {
        auto copy = project.createCopy();
        change (copy);
        return toBlock (copy);
    };
    juce::MemoryBlock randomBytes (1000);
    // Seeded, so the same 1000 bytes are tried on every run.
    juce::Random (42).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());
    // 500 zero bytes: binary data containing no FLAC stream.
    juce::MemoryBlock notFlac (500, true);

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        float masterVolume;
        int selection;
        const char* name;
        double rate;
        int sampleFrames;
        size_t slices;
    };
    // The processor restored into holds masterVolume 0.9 beforehand; the project saved 0.5.
    const Case cases[] = {
        { "the whole project", toBlock (project), 0.5f, 1, "loop.flac", 48000.0, 4410, 2 },
        { "an empty block", {}, 0.9f, 0, "", 44100.0, 0, 0 },
        { "random bytes", randomBytes, 0.9f, 0, "", 44100.0, 0, 0 },
        { "a tree of another root type", toBlock (project.getChildWithName ("PARAMETERS")), 0.9f, 0, "", 44100.0, 0,
          0 },
        { "no parameters", withRoot ([] (auto& t) { t.removeChild (t.getChildWithName ("PARAMETERS"), nullptr); }),
          0.9f, 1, "loop.flac", 48000.0, 4410, 2 },
        { "no Slices", withRoot ([] (auto& t) { t.removeChild (t.getChildWithName ("Slices"), nullptr); }), 0.5f, 1,
          "loop.flac", 48000.0, 4410, 0 },
        { "no sampleAudio", withRoot ([] (auto& t) { t.removeProperty ("sampleAudio", nullptr); }), 0.5f, 1,
          "loop.flac", 48000.0, 0, 2 },
        { "sampleAudio as text", withRoot ([] (auto& t) { t.setProperty ("sampleAudio", "fLaC", nullptr); }), 0.5f, 1,
          "loop.flac", 48000.0, 0, 2 },
        { "sampleAudio not FLAC",
          withRoot ([&] (auto& t) { t.setProperty ("sampleAudio", juce::var (notFlac), nullptr); }), 0.5f, 1,
          "loop.flac", 48000.0, 0, 2 },
        { "no sampleSourceRate", withRoot ([] (auto& t) { t.removeProperty ("sampleSourceRate", nullptr); }), 0.5f, 1,
          "loop.flac", 44100.0, 4410, 2 },
        { "sampleSourceRate apart from the image's rate",
          withRoot ([] (auto& t) { t.setProperty ("sampleSourceRate", 44100.0, nullptr); }), 0.5f, 1, "loop.flac",
          44100.0, 4410, 2 },
    };

    // A block that is empty, random or rooted in PARAMETERS leaves the parameters alone but resets
    // selection, name, rate, sample and slices. Removing one part of a good project changes only
    // that part. With no sampleSourceRate the rate is 44100, not the image's 48000, and a saved
    // rate that differs from the image's wins.
    for (const auto& c : cases)
    {
        TeskAudioProcessor processor;
        fillWithAProject (processor);
        // 96000 differs from both the saved 48000 and the 44100 default, so a kept, a restored and
        // a fallback rate can be told apart.
        processor.sampleSourceRate = 96000.0;
        setParameter (processor, "masterVolume", 0.9f);

        restore (processor, c.block);

        EXPECT_EQ (parameterValue (processor, "masterVolume"), c.masterVolume) << c.what;
        EXPECT_EQ (processor.selectedSlice.load(), c.selection) << c.what;
        EXPECT_EQ (processor.sampleName, c.name) << c.what;
        EXPECT_EQ (processor.sampleSourceRate, c.rate) << c.what;
        EXPECT_EQ (processor.sampleBuffer.getNumSamples(), c.sampleFrames) << c.what;
        EXPECT_EQ (processor.slices.snapshot()->size(), c.slices) << c.what;
        // The voice bank points at the buffer only when frames were restored, and otherwise holds
        // no sample.
        EXPECT_EQ (processor.voiceBank.sample, c.sampleFrames > 0 ? &processor.sampleBuffer : nullptr) << c.what;
        EXPECT_EQ (processor.voiceBank.sourceRate, c.rate) << c.what;
    }
}

TEST (StateRestore, EveryChildOfSlicesBecomesASliceItsMissingKeysTakingTheDefaults)
{
    // The root's type is AnyRoot, yet its Slices child is still read.
    juce::ValueTree root ("AnyRoot");
    juce::ValueTree slices ("Slices");
    // A child of any type becomes a slice; one with no properties equals a default Slice.
    slices.appendChild (juce::ValueTree ("Anything"), nullptr);
    slices.appendChild (juce::ValueTree ("Slice").setProperty ("start", 2.0, nullptr), nullptr);
    root.appendChild (slices, nullptr);

    TeskAudioProcessor processor;
    restore (processor, toBlock (root));

    const auto restored = *processor.slices.snapshot();
    ASSERT_EQ (restored.size(), 2u);
    const Slice defaults; // 0 s to 0 s, pitch 1, volume 1, pan 0, enabled, one-shot, fades 1 ms and 50 ms
    EXPECT_EQ (restored[0], defaults);
    EXPECT_EQ (restored[1].start, 2.0f);
    // Only start was given, so end keeps its 0 default even though the slice now ends before it
    // starts.
    EXPECT_EQ (restored[1].end, 0.0f);
}

TEST (StateRestore, OnlyTheExactTextLoopRestoresALoopSlice)
{
    struct Case
    {
        const char* what;
        juce::var mode;
        int expected;
    };
    // Matching is exact and case-sensitive: Loop, the number 1 and a missing property all give
    // one-shot mode 0.
    const Case cases[] = {
        { "loop", "loop", 1 },   { "Loop", "Loop", 0 },    { "shot", "shot", 0 },
        { "empty text", "", 0 }, { "the number 1", 1, 0 }, { "no mode", juce::var(), 0 },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree slice ("Slice");
        // The no-mode case leaves the property out rather than storing a void var.
        if (! c.mode.isVoid())
            slice.setProperty ("mode", c.mode, nullptr);
        juce::ValueTree root ("TeskPluginState");
        root.appendChild (juce::ValueTree ("Slices"), nullptr);
        root.getChild (0).appendChild (slice, nullptr);

        TeskAudioProcessor processor;
        restore (processor, toBlock (root));
        ASSERT_EQ (processor.slices.size(), 1) << c.what;
        EXPECT_EQ (processor.slices.snapshot()->front().mode, c.expected) << c.what;
    }
}

TEST (StateRestore, EveryRestoreSilencesAllVoicesAtOnceEvenOneThatChangesNothingElse)
{
    const auto project = savedProject();
    // The same project restored again, or an empty block; either way every voice must end idle.
    for (const auto& block : { project, juce::MemoryBlock() })
    {
        TeskAudioProcessor processor;
        restore (processor, project);
        // prepareToPlay comes after the restore; the two notes in one block start voices 0 and 1.
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> output (2, 256);
        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        notes.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 0);
        {
            const juce::ScopedLock blockGuard (processor.getCallbackLock());
            processor.processBlock (output, notes);
        }
        ASSERT_TRUE (processor.voiceBank.voices[0].isActive());
        ASSERT_TRUE (processor.voiceBank.voices[1].isActive());

        restore (processor, block);
        for (const auto& voice : processor.voiceBank.voices)
            EXPECT_EQ (voice.state.load(), Voice::idle) << block.getSize() << " bytes";
    }
}

TEST (StateRestore, AProjectCutShortRestoresWhatWasReadBeforeItsEnd)
{
    // A second of noise, which FLAC cannot shrink much, and eight slices of
    // 155 bytes each at the end of the block.
    juce::AudioBuffer<float> noise (2, 44100);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    std::vector<Slice> slices;
    for (int i = 0; i < 8; ++i)
    {
        slices.push_back (makeSlice (0.1f * (float) i + 0.05f, 0.1f * (float) i + 0.1f, i % 2));
        slices.back().fadeInMs = 2.0f;
        slices.back().fadeOutMs = 20.0f;
    }

    TeskAudioProcessor source;
    giveSample (source, std::move (noise), 44100.0, "noise.wav");
    source.slices.assign (slices);
    source.selectedSlice = 3;
    setParameter (source, "masterVolume", 0.5f);
    const auto project = save (source);

    TeskAudioProcessor whole;
    // The uncut restore supplies the frames the cut restores are compared against.
    restore (whole, project);
    const auto& wholeSample = whole.sampleBuffer;

    struct Case
    {
        size_t bytesCut;
        size_t numSlices;
        size_t intactSlices; // the last slice read may be cut itself
        float masterVolume;
    };
    const Case cases[] = {
        { 1, 8, 8, 0.5f },                     // the last slice's child count, which reads as 0 anyway
        { 30, 8, 7, 0.5f },                    // the last slice's fades: fade-in cut to 0, fade-out at its default
        { 200, 7, 6, 0.5f },                   // the seventh slice's mode cut to "s"
        { 600, 5, 4, 0.5f },                   // the fifth slice's start cut to 0
        { project.getSize() / 2, 0, 0, 0.9f }, // inside the sample; the parameters and slices follow it
    };
    for (const auto& c : cases)
    {
        auto cut = project;
        // Each case drops bytesCut bytes from the end of the block.
        cut.setSize (project.getSize() - c.bytesCut);

        TeskAudioProcessor processor;
        // The slice and masterVolume 0.9 set here show whether the cut restore replaced them. With
        // half the block gone, masterVolume stays 0.9 while the slice list is emptied.
        processor.slices.assign ({ makeSlice (0.0f, 1.0f, 0) });
        setParameter (processor, "masterVolume", 0.9f);
        restore (processor, cut);

        // Selection, name and rate come before every cut, so they always return.
        EXPECT_EQ (processor.selectedSlice.load(), 3) << c.bytesCut;
        EXPECT_EQ (processor.sampleName, "noise.wav") << c.bytesCut;
        EXPECT_EQ (processor.sampleSourceRate, 44100.0) << c.bytesCut;
        EXPECT_EQ (parameterValue (processor, "masterVolume"), c.masterVolume) << c.bytesCut;

        const auto restored = *processor.slices.snapshot();
        ASSERT_EQ (restored.size(), c.numSlices) << c.bytesCut;
        for (size_t i = 0; i < c.intactSlices; ++i)
            EXPECT_EQ (restored[i], slices[i]) << c.bytesCut << " bytes cut, slice " << i;
        if (c.intactSlices < c.numSlices)
        {
            // The last slice read was itself cut, so it must differ from the one saved.
            EXPECT_FALSE (restored.back() == slices[c.numSlices - 1]) << c.bytesCut;
        }

        // A cut image decodes as far as it goes; the rest is silent.
        const auto& sample = processor.sampleBuffer;
        ASSERT_EQ (sample.getNumChannels(), 2) << c.bytesCut;
        // The sample keeps its full 44100 frames even when its bytes are cut.
        ASSERT_EQ (sample.getNumSamples(), 44100) << c.bytesCut;
        // A tail cut leaves the whole sample decodable. A cut through the middle is compared over
        // its first 16384 frames only, and its second half must be silent.
        const int decoded = c.numSlices > 0 ? 44100 : 16384;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < decoded; ++i)
                ASSERT_EQ (sample.getSample (ch, i), wholeSample.getSample (ch, i)) << c.bytesCut << " frame " << i;
            if (c.numSlices == 0)
            {
                EXPECT_EQ (sample.getMagnitude (ch, 22050, 22050), 0.0f) << c.bytesCut;
            }
        }
        // A cut sample still has frames, so the voice bank is given the buffer.
        EXPECT_EQ (processor.voiceBank.sample, &processor.sampleBuffer) << c.bytesCut;
    }
}

TEST (StateRestore, AParameterTheSavedParametersLackTakesItsDefault)
{
    TeskAudioProcessor source;
    setParameter (source, "noteOffset", 40.0f);
    auto root = toTree (save (source));
    auto parameters = root.getChildWithName ("PARAMETERS");
    parameters.removeChild (parameters.getChildWithProperty ("id", "masterVolume"), nullptr);

    TeskAudioProcessor processor;
    // The masterVolume entry is removed from a tree that is otherwise present. Unlike a block with
    // no parameters at all, it then takes its default 1.0 instead of keeping this 0.25.
    setParameter (processor, "masterVolume", 0.25f);
    restore (processor, toBlock (root));
    EXPECT_EQ (parameterValue (processor, "masterVolume"), 1.0f);
    EXPECT_EQ (parameterValue (processor, "noteOffset"), 40.0f);
}
