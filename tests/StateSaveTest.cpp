/*
 * Checks what TeskAudioProcessor::getStateInformation writes by saving a processor with the shared
 * stateTest helpers and reading the block back as a juce::ValueTree. The root holds the selection,
 * sample name and source rate as properties. It has a PARAMETERS child from the parameter state
 * and a Slices child with one Slice per list entry. When a sample is present it travels as a
 * 16-bit FLAC image in a binary "sampleAudio" property, which the tests decode and compare frame
 * by frame. The last test restores and resaves several times, showing that the bytes stop changing
 * after the first 16-bit rounding.
 */
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

using namespace stateTest;

namespace
{
// Collects property names in stored order, so a StringArray comparison checks both which names
// were written and their order.
juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

// Iterating a ValueTree visits its children in order, so the result supports order-sensitive
// comparison of child types.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}
} // namespace

TEST (StateSave, AFreshProcessorSavesTheDefaultsNoAudioAndAnEmptySliceList)
{
    TeskAudioProcessor processor;
    const auto block = save (processor);

    // The framework's binary form: the root's type, then a zero byte.
    ASSERT_GT (block.getSize(), 16u);
    // 15 is the length of the expected type name, so the first 15 bytes must be exactly that name
    // with nothing before it.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 15), "TeskPluginState");
    EXPECT_EQ (block[15], 0);

    const auto root = toTree (block);
    EXPECT_EQ (root.getType().toString(), "TeskPluginState");
    // With no sample there is no "sampleAudio" property, and the three names must appear in this
    // order.
    EXPECT_EQ (propertyNames (root), juce::StringArray ({ "selectedSlice", "sampleName", "sampleSourceRate" }));
    EXPECT_TRUE (root["selectedSlice"].isInt());
    EXPECT_EQ ((int) root["selectedSlice"], 0);
    EXPECT_TRUE (root["sampleName"].isString());
    EXPECT_EQ (root["sampleName"].toString(), "");
    EXPECT_TRUE (root["sampleSourceRate"].isDouble());
    // The source rate is written as 44100 even though no sample was ever loaded.
    EXPECT_EQ ((double) root["sampleSourceRate"], 44100.0);

    EXPECT_EQ (childTypes (root), juce::StringArray ({ "PARAMETERS", "Slices" }));
    // One PARAM entry per parameter in the state; their values are checked in a later test.
    EXPECT_EQ (childTypes (root.getChild (0)), juce::StringArray ({ "PARAM", "PARAM", "PARAM" }));
    EXPECT_EQ (root.getChild (1).getNumChildren(), 0);
}

TEST (StateSave, TheBlockHoldsExactlyTheTreeWhateverItHeldBefore)
{
    TeskAudioProcessor processor;
    // The block starts as 100000 zero bytes, so any leftover content would still be there after
    // the tree.
    juce::MemoryBlock block (100000, true);
    processor.getStateInformation (block);

    juce::MemoryInputStream stream (block, false);
    EXPECT_TRUE (juce::ValueTree::readFromStream (stream).isValid());
    // An exhausted stream after one tree proves that the old contents were replaced and not kept
    // after the saved data.
    EXPECT_TRUE (stream.isExhausted());
}

TEST (StateSave, SlicesAreSavedInListOrderWithTheirNinePropertiesAsDoubleBoolAndText)
{
    TeskAudioProcessor processor;
    // The unusual slice has every field off its default, so a field written from the wrong member
    // would show up; the second slice has mode 0.
    processor.slices.assign ({ unusualSlice(), makeSlice (1.0f, 2.0f, 0) });

    const auto slicesTree = toTree (save (processor)).getChildWithName ("Slices");
    ASSERT_EQ (childTypes (slicesTree), juce::StringArray ({ "Slice", "Slice" }));

    const auto first = slicesTree.getChild (0);
    EXPECT_EQ (propertyNames (first), juce::StringArray ({ "start", "end", "pitch", "volume", "pan", "enabled", "mode",
                                                           "fadeInMs", "fadeOutMs" }));
    // Every float field is stored as a double property, not as text or an int.
    for (const char* key : { "start", "end", "pitch", "volume", "pan", "fadeInMs", "fadeOutMs" })
        EXPECT_TRUE (first[key].isDouble()) << key;
    EXPECT_TRUE (first["enabled"].isBool());
    EXPECT_TRUE (first["mode"].isString());

    // Widened, not rounded: the double equals the float nearest 0.1, not 0.1.
    EXPECT_EQ ((double) first["start"], (double) 0.1f);
    // 0.1f widened is about 0.100000001490116, so it differs from the double 0.1, which rules out
    // rounding through text.
    EXPECT_NE ((double) first["start"], 0.1);
    EXPECT_EQ ((double) first["pan"], (double) -0.33f);
    EXPECT_FALSE ((bool) first["enabled"]);
    // Mode 1 is written as "loop", and mode 0, in the next check, as "shot".
    EXPECT_EQ (first["mode"].toString(), "loop");
    EXPECT_EQ (slicesTree.getChild (1)["mode"].toString(), "shot");
    EXPECT_EQ (slicesTree.getChild (1).getNumChildren(), 0);
}

TEST (StateSave, ASelectionOutsideTheListIsSavedUnchanged)
{
    TeskAudioProcessor processor;
    processor.addSlice (0.0f, 1.0f);
    // 5 is past the single slice, and clearing the list afterwards leaves it pointing nowhere;
    // save writes it as it is, without clamping it or resetting it.
    processor.selectedSlice = 5;
    processor.clearSlices();

    const auto root = toTree (save (processor));
    EXPECT_EQ ((int) root["selectedSlice"], 5);
    EXPECT_EQ (root.getChildWithName ("Slices").getNumChildren(), 0);
}

TEST (StateSave, TheSampleIsSavedAsA16BitFlacImageOfAllChannelsAtItsOwnRate)
{
    struct Case
    {
        int channels;
        double rate;
    };
    // The FLAC writer's limits: 8 channels; any rate up to 65,535 Hz, above it
    // multiples of 10 Hz up to 655,350 Hz.
    const Case cases[] = { { 1, 44100.0 }, { 2, 48000.0 }, { 8, 96000.0 }, { 1, 65535.0 }, { 2, 655350.0 } };
    for (const auto& c : cases)
    {
        TeskAudioProcessor processor;
        // rampSample values lie on the 16-bit grid, so the decoded image should match them to
        // within one step.
        giveSample (processor, rampSample (c.channels, 1000), c.rate);

        const auto root = toTree (save (processor));
        // "sampleAudio" appears only when a sample is present, as a fourth property after the
        // three that are always written.
        EXPECT_EQ (propertyNames (root),
                   juce::StringArray ({ "selectedSlice", "sampleName", "sampleSourceRate", "sampleAudio" }));
        EXPECT_EQ (root["sampleName"].toString(), "drums.wav");
        EXPECT_EQ ((double) root["sampleSourceRate"], c.rate);

        const auto* image = root["sampleAudio"].getBinaryData();
        ASSERT_NE (image, nullptr);
        const auto reader = flacReaderFor (*image);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->lengthInSamples, 1000);
        // The image carries the sample's own rate, the one stored in sampleSourceRate.
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (reader->bitsPerSample, 16u);

        juce::AudioBuffer<float> decoded (c.channels, 1000);
        reader->read (&decoded, 0, 1000, 0, true, true);
        const auto expected = rampSample (c.channels, 1000);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i : { 0, 1, 63, 500, 999 })
                EXPECT_NEAR (decoded.getSample (ch, i), expected.getSample (ch, i), 1.0 / 32768.0)
                    << c.channels << " channels, channel " << ch << ", frame " << i;
    }
}

TEST (StateSave, ASampleThatFlacCannotCarryIsSavedWithoutAudioAndTheRestComplete)
{
    struct Case
    {
        const char* what;
        int channels;
        double rate;
    };
    // Each case breaks one writer limit: too many channels, a rate off the allowed grid, a rate
    // too high, zero, negative, or beyond 32 bits.
    const Case cases[] = {
        { "9 channels", 9, 44100.0 },
        { "65,537 Hz: above 65,535 Hz and no multiple of 10", 1, 65537.0 },
        { "705,600 Hz: above 655,350 Hz", 2, 705600.0 },
        { "rate 0", 1, 0.0 },
        { "negative rate", 1, -44100.0 },
        { "rate beyond 32 bits", 1, 1.0e12 },
    };
    for (const auto& c : cases)
    {
        TeskAudioProcessor processor;
        giveSample (processor, rampSample (c.channels, 100), c.rate);
        // A slice is added so the test can show that Slices is still complete when the audio is
        // left out.
        processor.addSlice (0.0f, 0.001f);

        const auto root = toTree (save (processor));
        // Only the audio is dropped; the rate stays as given, even when it is zero or negative.
        EXPECT_FALSE (root.hasProperty ("sampleAudio")) << c.what;
        EXPECT_EQ ((double) root["sampleSourceRate"], c.rate) << c.what;
        EXPECT_EQ (childTypes (root), juce::StringArray ({ "PARAMETERS", "Slices" })) << c.what;
        EXPECT_EQ (root.getChildWithName ("Slices").getNumChildren(), 1) << c.what;
    }
}

TEST (StateSave, TheParameterCopyHoldsTheValuesTheHostLastSet)
{
    TeskAudioProcessor processor;
    // setParameter converts the plain value to the normalised 0..1 range before setting it; the
    // saved PARAM value is checked back in plain units.
    setParameter (processor, "masterVolume", 0.25f);
    setParameter (processor, "noteOffset", 36.0f);

    const auto parameters = toTree (save (processor)).getChildWithName ("PARAMETERS");
    // Each PARAM child is found through its "id" property, and its "value" holds the plain value.
    EXPECT_EQ ((float) parameters.getChildWithProperty ("id", "masterVolume")["value"], 0.25f);
    EXPECT_EQ ((float) parameters.getChildWithProperty ("id", "noteOffset")["value"], 36.0f);
}

TEST (StateSave, TheImageHoldsEachSampleRoundedToTheNearest16BitValue)
{
    struct Case
    {
        float sample;
        int expected;
    };
    // Each expected value is the sample × 32768, rounded to nearest with halves going away from
    // zero, then clamped to -32768..32767; NaN becomes 0.
    const Case cases[] = {
        { 0.3f, 9830 },                 // 9830.4
        { -0.123456f, -4045 },          // -4045.4
        { 9830.5f / 32768.0f, 9831 },   // halfway: away from zero
        { -9830.5f / 32768.0f, -9831 }, //
        { 512.0f / 32768.0f, 512 },     // on the grid
        { -512.0f / 32768.0f, -512 },   //
        { 0.99999f, 32767 },            // rounds to 32768, clamped
        { 1.0f, 32767 },                //
        { 7.5f, 32767 },                //
        { -1.0f, -32768 },              //
        { -7.5f, -32768 },              //
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    // One frame per case, so frame i of the image holds case i.
    const int numFrames = (int) std::size (cases);
    juce::AudioBuffer<float> sample (1, numFrames);
    for (int i = 0; i < numFrames; ++i)
        sample.setSample (0, i, cases[i].sample);

    TeskAudioProcessor processor;
    giveSample (processor, std::move (sample), 44100.0);
    const auto root = toTree (save (processor));
    // A mono sample at 44100 Hz is inside the FLAC limits, so the image is present here.
    const auto reader = flacReaderFor (*root["sampleAudio"].getBinaryData());
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> decoded (1, numFrames);
    reader->read (&decoded, 0, numFrames, 0, true, true);

    for (int i = 0; i < numFrames; ++i)
        EXPECT_EQ (decoded.getSample (0, i) * 32768.0f, (float) cases[i].expected) << "sample " << cases[i].sample;
}

TEST (StateSave, SavingARestoredProjectAgainGivesTheSameBytesEveryTime)
{
    for (int numChannels : { 1, 2 })
    {
        // Long enough for several chunks of the conversion, with values off the 16-bit grid.
        constexpr int numFrames = 20000;
        juce::AudioBuffer<float> sample (numChannels, numFrames);
        // The fixed seed gives the same random values on every run.
        juce::Random random (3);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numFrames; ++i)
                sample.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        TeskAudioProcessor source;
        giveSample (source, std::move (sample), 44100.0);
        source.addSlice (0.0f, 0.1f);

        // The first save rounds the random values to 16 bits; after that, each restore and save
        // should reproduce the same bytes.
        auto previous = save (source);
        for (int round = 0; round < 3; ++round)
        {
            TeskAudioProcessor reopened;
            restore (reopened, previous);
            const auto saved = save (reopened);

            // The values restored are the values saved again, bit for bit.
            const auto root = toTree (saved);
            const auto reader = flacReaderFor (*root["sampleAudio"].getBinaryData());
            ASSERT_NE (reader, nullptr);
            juce::AudioBuffer<float> decoded (numChannels, numFrames);
            reader->read (&decoded, 0, numFrames, 0, true, true);
            // The restored buffer must hold exactly the decoded values, with no rescaling between
            // load and the next save.
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numFrames; ++i)
                    ASSERT_EQ (decoded.getSample (ch, i), reopened.sampleBuffer.getSample (ch, i))
                        << numChannels << " channels, round " << round << ", channel " << ch << ", frame " << i;

            // Byte equality covers the whole block: tree, parameters, slice and image.
            EXPECT_EQ (saved, previous) << numChannels << " channels, round " << round;
            previous = saved;
        }
    }
}
