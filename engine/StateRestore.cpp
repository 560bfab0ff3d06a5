#include "SampleBudget.h"
#include "TeskAudioProcessor.h"
#include "TreeBlockReader.h"

#include <cmath>

namespace
{
// A ValueTree holds any double, also NaN, infinity or one beyond float's
// range, which no float can take without undefined behaviour.
bool fitsFloat (double value) { return std::abs (value) <= (double) std::numeric_limits<float>::max(); }

// A value that fits no float takes the field's default.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    const double value = tree.getProperty (key, fallback);
    return fitsFloat (value) ? (float) value : fallback;
}

// The framework converts a double to int with a plain cast, undefined for
// NaN and values beyond int's range: those are clamped, NaN takes the default.
int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    const auto value = tree.getProperty (key, fallback);
    if (! value.isDouble())
        return value;

    const double number = value;
    if (std::isnan (number))
        return fallback;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               number);
}

// The framework makes the text of a double through an int conversion that
// is undefined for NaN, so a NaN reads as no text.
bool isNaNNumber (const juce::var& value) { return value.isDouble() && std::isnan ((double) value); }

juce::String readText (const juce::ValueTree& tree, const juce::Identifier& key)
{
    const auto& value = tree[key];
    return isNaNNumber (value) ? juce::String() : value.toString();
}

// No save writes a rate that is not a positive number; with one, the
// sample's length in seconds would be infinite or negative.
double readRate (const juce::ValueTree& tree)
{
    const double rate = tree.getProperty ("sampleSourceRate", 44100.0);
    return std::isfinite (rate) && rate > 0.0 ? rate : 44100.0;
}

Slice readSlice (const juce::ValueTree& tree)
{
    const Slice defaults;
    Slice slice;
    slice.start = readFloat (tree, "start", defaults.start);
    slice.end = readFloat (tree, "end", defaults.end);
    slice.pitch = readFloat (tree, "pitch", defaults.pitch);
    slice.volume = readFloat (tree, "volume", defaults.volume);
    slice.pan = readFloat (tree, "pan", defaults.pan);
    slice.enabled = tree.getProperty ("enabled", defaults.enabled);
    slice.mode = readText (tree, "mode") == "loop" ? 1 : 0;
    slice.fadeInMs = readFloat (tree, "fadeInMs", defaults.fadeInMs);
    slice.fadeOutMs = readFloat (tree, "fadeOutMs", defaults.fadeOutMs);
    return slice;
}

// The framework narrows each saved "value" to float without a check; one
// that no float can hold is dropped, and that parameter takes its default.
// An "id" that is a NaN names no parameter and is dropped before the
// framework makes text of it.
juce::ValueTree withReadableParameterValues (const juce::ValueTree& parameterTree)
{
    auto copy = parameterTree.createCopy();
    for (auto child : copy)
    {
        if (child.hasProperty ("value") && ! fitsFloat (child["value"]))
            child.removeProperty ("value", nullptr);

        if (isNaNNumber (child["id"]))
            child.removeProperty ("id", nullptr);
    }
    return copy;
}

// The header's length and channel count are claims. FLAC carries 1 to 8
// channels, and the length is believed only as far as the image's bytes could
// hold what the save writes; the decode reads what is there, the rest silent.
juce::int64 framesToDecode (const juce::AudioFormatReader& reader, size_t imageBytes)
{
    if (reader.numChannels < 1 || reader.numChannels > 8)
        return SampleBudget::refused;

    return SampleBudget::framesToLoad (
        reader.numChannels, reader.lengthInSamples,
        SampleBudget::framesBackedBy ((juce::int64) imageBytes, SampleBudget::savedFlacImage),
        SampleBudget::machineMemoryMegabytes());
}

juce::AudioBuffer<float> decodeFlac (const juce::MemoryBlock& image)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (image, false), true));

    if (reader == nullptr || ! (reader->sampleRate > 0))
        return {};

    const auto numFrames = framesToDecode (*reader, image.getSize());
    if (numFrames == SampleBudget::refused)
        return {};

    juce::AudioBuffer<float> sample;
    try
    {
        sample.setSize ((int) reader->numChannels, (int) numFrames);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    // JUCE's reader writes silence where the image ends early or breaks.
    reader->read (&sample, 0, sample.getNumSamples(), 0, true, true);
    return sample;
}
} // namespace

void TeskAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto tree = TreeBlockReader::read (data, (size_t) juce::jmax (0, sizeInBytes));
    auto loaded = parseStateTree (tree, apvts);

    sampleName = loaded.sampleName;
    installSample (std::move (loaded.sample), loaded.sampleSourceRate, SliceList::share (std::move (loaded.slices)),
                   loaded.selectedSlice, false);
}

LoadedState TeskAudioProcessor::parseStateTree (const juce::ValueTree& tree,
                                                juce::AudioProcessorValueTreeState& parameters)
{
    LoadedState loaded;
    if (! tree.isValid())
        return loaded;

    const auto parameterTree = tree.getChildWithName (parameters.state.getType());
    if (parameterTree.isValid())
        parameters.replaceState (withReadableParameterValues (parameterTree));

    loaded.selectedSlice = readInt (tree, "selectedSlice", 0);
    loaded.sampleName = readText (tree, "sampleName");
    loaded.sampleSourceRate = readRate (tree);

    if (const auto* image = tree.getProperty ("sampleAudio").getBinaryData())
        loaded.sample = decodeFlac (*image);

    for (const auto& child : tree.getChildWithName ("Slices"))
        loaded.slices.push_back (readSlice (child));

    return loaded;
}
