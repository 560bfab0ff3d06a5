/*
 * Checks what a host sees of TeskAudioProcessor without rendering: its initial state, its three
 * parameters, the bus layouts it accepts, fixed answers such as name, latency and programs, the
 * order of its audio formats, and the slice list operations. Each test builds its own processor
 * and reads public members directly, so no test depends on another. outputLayout assembles a
 * BusesLayout from channel sets and treats a disabled set as no bus at all.
 */
#include "SliceEquality.h"
#include "TeskAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The default input is a disabled set, so by default no input bus is added;
// outputLayout(Set::disabled()) therefore has neither input nor output bus.
juce::AudioProcessor::BusesLayout outputLayout (const juce::AudioChannelSet& output,
                                                const juce::AudioChannelSet& input = {})
{
    juce::AudioProcessor::BusesLayout layout;
    if (! input.isDisabled())
        layout.inputBuses.add (input);
    if (! output.isDisabled())
        layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (ProcessorShell, ANewProcessorHoldsNoSampleNoSlicesAndTheDefaults)
{
    TeskAudioProcessor processor;
    EXPECT_EQ (processor.slices.size(), 0);
    EXPECT_EQ (processor.selectedSlice.load(), 0);
    EXPECT_EQ (processor.sampleSourceRate, 44100.0);
    EXPECT_TRUE (processor.sampleName.isEmpty());
    EXPECT_EQ (processor.sampleBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 0);
    // getRawParameterValue gives plain values, so noteOffset reads 60 rather than a normalised
    // fraction.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("midiMode")->load(), 0.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("noteOffset")->load(), 60.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("masterVolume")->load(), 1.0f);
}

TEST (ProcessorShell, ParametersComeInOrderWithTheirNamesRangesAndDefaults)
{
    TeskAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The order is checked by index below, so adding or moving a parameter shifts every
    // expectation.
    ASSERT_EQ (parameters.size(), 3);

    struct Expected
    {
        const char* id;
        const char* name;
        float min, max, defaultValue;
    };
    const Expected expected[] = {
        { "midiMode", "MIDI Mode", 0.0f, 1.0f, 0.0f },
        { "noteOffset", "Note Offset", 0.0f, 127.0f, 60.0f },
        { "masterVolume", "Master Volume", 0.0f, 1.0f, 1.0f },
    };

    for (int i = 0; i < 3; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        // The 64 is the longest name wanted, well above any name here.
        EXPECT_EQ (parameter->getName (64), expected[i].name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (range.start, expected[i].min);
        EXPECT_EQ (range.end, expected[i].max);
        // The default is stored normalised, so it is mapped back through the range before
        // comparing; noteOffset's default maps back to 60.
        EXPECT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), expected[i].defaultValue);
    }

    // Choice index 0 is Trigger and 1 is Sampler, which is why other tests set midiMode to the
    // plain values 0 and 1.
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (parameters[0]);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Trigger", "Sampler" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameters[1]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[2]), nullptr);
}

TEST (ProcessorShell, OnlyAStereoMainOutputIsSupported)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    };
    // Any input is accepted as long as the main output is stereo; a missing output bus is refused.
    const Case cases[] = {
        { "stereo out", outputLayout (Set::stereo()), true },
        { "stereo out, stereo in", outputLayout (Set::stereo(), Set::stereo()), true },
        { "mono out", outputLayout (Set::mono()), false },
        { "5.1 out", outputLayout (Set::create5point1()), false },
        { "no output bus", outputLayout (Set::disabled()), false },
    };

    TeskAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.supported) << c.what;

    // The processor's own layout has no input channels and a single stereo bus named Output.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorShell, FixedAnswersToTheHost)
{
    TeskAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tesk Vanu (Beta)");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // There is a single program: selecting 5 and renaming 0 leave the getters unchanged, and every
    // index, valid or not, returns an empty name.
    processor.setCurrentProgram (5);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int index : { -1, 0, 5 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
}

TEST (ProcessorShell, FormatsAreTriedInImportOrder)
{
    TeskAudioProcessor processor;
    juce::StringArray names;
    for (int i = 0; i < processor.formatManager.getNumKnownFormats(); ++i)
        names.add (processor.formatManager.getKnownFormat (i)->getFormatName());

    // Formats are tried in this order when a file is imported; the last entry, named Windows
    // Media, is the one expected to list .mp3.
    EXPECT_EQ (names, juce::StringArray ({ "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "Windows Media" }));
    EXPECT_EQ (processor.formatManager.getKnownFormat (4)->getFileExtensions(),
               juce::StringArray ({ ".mp3", ".wmv", ".asf", ".wm", ".wma" }));
}

TEST (ProcessorShell, AddSliceStoresTimesUncheckedWithNewSliceDefaults)
{
    TeskAudioProcessor processor;
    // addSlice returns the new slice's index and stores start and end as given, even reversed or
    // negative.
    EXPECT_EQ (processor.addSlice (2.0f, 1.0f), 0);
    EXPECT_EQ (processor.addSlice (-0.5f, -0.5f), 1);

    const auto slices = processor.slices.snapshot();
    EXPECT_EQ ((*slices)[0].start, 2.0f);
    EXPECT_EQ ((*slices)[0].end, 1.0f);
    EXPECT_EQ ((*slices)[1].start, (*slices)[1].end);

    // Slices are compared with the operator from SliceEquality.h, so each default set below must
    // match.
    Slice expectedDefaults;
    expectedDefaults.start = 2.0f;
    expectedDefaults.end = 1.0f;
    expectedDefaults.pitch = 1.0f;
    expectedDefaults.volume = 1.0f;
    expectedDefaults.pan = 0.0f;
    expectedDefaults.enabled = true;
    expectedDefaults.mode = 0;
    expectedDefaults.fadeInMs = 1.0f;
    expectedDefaults.fadeOutMs = 50.0f;
    EXPECT_EQ ((*slices)[0], expectedDefaults);
}

TEST (ProcessorShell, ClearAndRemoveLeaveTheSelectionAlone)
{
    TeskAudioProcessor processor;
    for (int i = 0; i < 6; ++i)
        processor.addSlice ((float) i, (float) i + 1.0f);
    processor.selectedSlice = 5;

    // Removing index 2 shifts later slices down: the slice that started at 3.0 now sits at index
    // 2.
    processor.removeSlice (2);
    EXPECT_EQ (processor.slices.size(), 5);
    EXPECT_EQ ((*processor.slices.snapshot())[2].start, 3.0f);

    // An index past the end is ignored.
    processor.removeSlice (7);
    EXPECT_EQ (processor.slices.size(), 5);

    processor.clearSlices();
    EXPECT_EQ (processor.slices.size(), 0);
    // The selection stays 5 with no slices left; processBlock copes with such a selection, as
    // SelectionOutsideTheListIgnoresNotes shows.
    EXPECT_EQ (processor.selectedSlice.load(), 5);
}

TEST (ProcessorShell, SampleLengthIsFramesOverTheSourceRate)
{
    struct Case
    {
        int frames;
        double rate;
        double seconds;
    };
    // A rate that is zero, negative or NaN yields 0 seconds; otherwise frames are divided by the
    // rate, so 88200 frames at 44100 Hz give 2.0.
    const Case cases[] = {
        { 0, 44100.0, 0.0 }, { 88200, 44100.0, 2.0 }, { 96000, 48000.0, 2.0 },
        { 44100, 0.0, 0.0 }, { 44100, -1.0, 0.0 },    { 44100, std::numeric_limits<double>::quiet_NaN(), 0.0 },
    };

    for (const auto& c : cases)
    {
        TeskAudioProcessor processor;
        processor.sampleBuffer.setSize (1, c.frames);
        processor.sampleSourceRate = c.rate;
        EXPECT_EQ (processor.getSampleLengthSeconds(), c.seconds) << c.frames << " frames at " << c.rate;
    }
}
