/*
 * Restores state the save never wrote. The inputs are non-finite or out-of-range numbers where
 * floats, rates or selections belong, NaN where text belongs, FLAC headers claiming more frames
 * than their bytes could hold, a truncated image and a very large slice list. The helpers build
 * minimal TeskPluginState trees, take the FLAC image from a real save, and restore that image
 * beside one default slice. Each test pins the repair the restore makes for one kind of bad input.
 */
#include "FlacClaims.h"
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace stateTest;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A root whose Slices child holds one Slice setting only key, stored as a double.
juce::ValueTree oneSliceState (const juce::Identifier& key, double value)
{
    juce::ValueTree root ("TeskPluginState");
    root.appendChild (juce::ValueTree ("Slices"), nullptr);
    root.getChild (0).appendChild (juce::ValueTree ("Slice").setProperty (key, value, nullptr), nullptr);
    return root;
}

juce::MemoryBlock flacImageOf (const juce::AudioBuffer<float>& sample)
{
    TeskAudioProcessor source;
    giveSample (source, sample, 44100.0);
    // The image comes from an actual save, so its header and frames are what the save's FLAC
    // writer produces.
    return *toTree (save (source))["sampleAudio"].getBinaryData();
}

TeskAudioProcessor& restoreWithImage (TeskAudioProcessor& processor, const juce::MemoryBlock& image)
{
    juce::ValueTree root ("TeskPluginState");
    root.setProperty ("sampleAudio", juce::var (image), nullptr);
    root.appendChild (juce::ValueTree ("Slices"), nullptr);
    // A default slice beside the image shows whether slices survive whatever happens to the
    // sample.
    root.getChild (0).appendChild (juce::ValueTree ("Slice"), nullptr);
    restore (processor, toBlock (root));
    return processor;
}

} // namespace

TEST (StateBadInput, ASliceValueThatIsNoFiniteFloatTakesThatFieldsDefault)
{
    const Slice defaults;
    struct Field
    {
        const char* key;
        float Slice::*field;
    };
    const Field fields[] = {
        { "start", &Slice::start },         { "end", &Slice::end }, { "pitch", &Slice::pitch },
        { "volume", &Slice::volume },       { "pan", &Slice::pan }, { "fadeInMs", &Slice::fadeInMs },
        { "fadeOutMs", &Slice::fadeOutMs },
    };
    for (const auto& f : fields)
    {
        // 1.0e300 and -1.0e39 are finite doubles but lie outside the float range, so like NaN and
        // the infinities they cannot be stored as a float.
        for (double value : { notANumber, inf, -inf, 1.0e300, -1.0e39 })
        {
            TeskAudioProcessor processor;
            restore (processor, toBlock (oneSliceState (f.key, value)));
            ASSERT_EQ (processor.slices.size(), 1);
            EXPECT_EQ (processor.slices.snapshot()->front().*(f.field), defaults.*(f.field)) << f.key << " " << value;
        }

        // Finite values outside the usual ranges are kept.
        TeskAudioProcessor processor;
        restore (processor, toBlock (oneSliceState (f.key, -3.0e38)));
        // -3.0e38 lies just inside the float range, about ±3.4e38, so it converts and is kept even
        // for fields such as pitch or volume.
        EXPECT_EQ (processor.slices.snapshot()->front().*(f.field), -3.0e38f) << f.key;
    }
}

TEST (StateBadInput, ARateThatIsNoPositiveNumberOrANonFiniteSelectionIsRepaired)
{
    struct Case
    {
        const char* key;
        juce::var value;
        int selection;
        double rate;
    };
    const Case cases[] = {
        { "sampleSourceRate", notANumber, 0, 44100.0 },
        { "sampleSourceRate", inf, 0, 44100.0 },
        { "sampleSourceRate", -inf, 0, 44100.0 },
        { "sampleSourceRate", -5.0, 0, 44100.0 },
        { "sampleSourceRate", 0.0, 0, 44100.0 },
        { "sampleSourceRate", -0.0, 0, 44100.0 },
        { "sampleSourceRate", 0.5, 0, 0.5 },
        { "selectedSlice", notANumber, 0, 44100.0 },
        { "selectedSlice", 1.0e300, std::numeric_limits<int>::max(), 44100.0 },
        { "selectedSlice", -inf, std::numeric_limits<int>::min(), 44100.0 },
        { "selectedSlice", 7.9, 7, 44100.0 },
    };
    // A rate must be finite and above zero or it falls back to 44100; -0.0 counts as zero, yet 0.5
    // is kept. The selection is truncated toward zero and clamped to int range: 7.9 gives 7,
    // 1.0e300 gives int max, -inf gives int min and NaN gives 0.
    for (const auto& c : cases)
    {
        TeskAudioProcessor processor;
        restore (processor, toBlock (juce::ValueTree ("TeskPluginState").setProperty (c.key, c.value, nullptr)));
        EXPECT_EQ (processor.selectedSlice.load(), c.selection) << c.key << " " << c.value.toString();
        EXPECT_EQ (processor.sampleSourceRate, c.rate) << c.key << " " << c.value.toString();
        // The voice bank is given the same repaired rate.
        EXPECT_EQ (processor.voiceBank.sourceRate, c.rate) << c.key << " " << c.value.toString();
    }
}

TEST (StateBadInput, ANaNWhereTextBelongsReadsAsNoText)
{
    auto root = oneSliceState ("mode", notANumber);
    root.setProperty ("sampleName", notANumber, nullptr);
    TeskAudioProcessor source;
    setParameter (source, "noteOffset", 40.0f);
    auto parameters = source.apvts.copyState();
    // The masterVolume entry's id becomes NaN, so that entry matches no parameter.
    parameters.getChildWithProperty ("id", "masterVolume").setProperty ("id", notANumber, nullptr);
    root.appendChild (parameters, nullptr);

    TeskAudioProcessor processor;
    restore (processor, toBlock (root));
    EXPECT_EQ (processor.sampleName, "");
    ASSERT_EQ (processor.slices.size(), 1);
    EXPECT_EQ (processor.slices.snapshot()->front().mode, 0);
    // The entry with a NaN id does not stop the other parameter entries from restoring.
    EXPECT_EQ (parameterValue (processor, "noteOffset"), 40.0f);
}

TEST (StateBadInput, AParameterValueThatIsNoFiniteFloatTakesTheParametersDefault)
{
    // "1e999" is text whose number overflows any double, so a text value must also give a finite
    // float.
    for (const juce::var& value : { juce::var (notANumber), juce::var (inf), juce::var (1.0e300), juce::var ("1e999") })
    {
        TeskAudioProcessor source;
        setParameter (source, "noteOffset", 40.0f);
        setParameter (source, "masterVolume", 0.5f);
        auto root = toTree (save (source));
        root.getChildWithName ("PARAMETERS")
            .getChildWithProperty ("id", "masterVolume")
            .setProperty ("value", value, nullptr);

        TeskAudioProcessor processor;
        // Set to 0.25 beforehand, so the expected 1.0 can only be the parameter's default and not
        // a value left in place.
        setParameter (processor, "masterVolume", 0.25f);
        restore (processor, toBlock (root));
        EXPECT_EQ (parameterValue (processor, "masterVolume"), 1.0f) << value.toString();
        EXPECT_EQ (parameterValue (processor, "noteOffset"), 40.0f) << value.toString();
    }
}

TEST (StateBadInput, AFlacHeaderAnnouncingMoreThanItsImageCanHoldIsBelievedOnlyThatFar)
{
    const auto original = flacImageOf (rampSample (1, 1000));
    // The save's FLAC writer needs at least 11 bytes for 4096 frames.
    const auto framesTheImageCanHold = (int) ((original.getSize() * 4096 + 10) / 11);

    // Both claims exceed what the image backs; 0xffffffff is the largest uint32.
    for (const juce::uint32 claimed : { 0xffffffffu, 1u << 24 })
    {
        SCOPED_TRACE (claimed);
        const auto image = FlacClaims::withTotalSamples (original, claimed);
        ASSERT_EQ (flacReaderFor (image)->lengthInSamples, (juce::int64) claimed);

        TeskAudioProcessor processor;
        restoreWithImage (processor, image);
        // The buffer is sized to what the bytes back, not to the claim; the 1000 real frames come
        // first and everything after them is silent.
        ASSERT_EQ (processor.sampleBuffer.getNumSamples(), framesTheImageCanHold);
        EXPECT_NEAR (processor.sampleBuffer.getSample (0, 999), 1000 % 64 / 64.0f, 1.0e-4);
        EXPECT_EQ (processor.sampleBuffer.getMagnitude (0, 1000, framesTheImageCanHold - 1000), 0.0f);
        EXPECT_EQ (processor.voiceBank.sample, &processor.sampleBuffer);
        EXPECT_EQ (processor.slices.size(), 1);
    }
}

TEST (StateBadInput, WhatABrokenFlacImageLeavesUnreadIsSilence)
{
    auto image = flacImageOf (rampSample (1, 20000));
    // Halving the bytes keeps the header and its 20000-frame count but drops frames near the end.
    image.setSize (image.getSize() / 2);

    TeskAudioProcessor processor;
    restoreWithImage (processor, image);
    // The header's length stands, since the halved bytes still back it.
    ASSERT_EQ (processor.sampleBuffer.getNumSamples(), 20000);
    EXPECT_NEAR (processor.sampleBuffer.getSample (0, 0), 1.0f / 64.0f, 1.0e-4);
    // Frames 19000 to 19999 fall in the lost half and read as zeros.
    EXPECT_EQ (processor.sampleBuffer.getMagnitude (0, 19000, 1000), 0.0f);
}

TEST (StateBadInput, AHugeHonestTreeIsRestoredWhole)
{
    juce::ValueTree root ("TeskPluginState");
    juce::ValueTree slices ("Slices");
    // 100000 children with distinct starts; the last start shows that nothing cut the list and
    // that its order is kept.
    for (int i = 0; i < 100000; ++i)
        slices.appendChild (juce::ValueTree ("Slice").setProperty ("start", (double) i, nullptr), nullptr);
    root.appendChild (slices, nullptr);

    TeskAudioProcessor processor;
    restore (processor, toBlock (root));
    ASSERT_EQ (processor.slices.size(), 100000);
    EXPECT_EQ (processor.slices.snapshot()->back().start, 99999.0f);
}
