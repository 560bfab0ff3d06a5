/*
 * Helpers every hosted test uses: find and instantiate the single VST3 class in the built bundle,
 * move the plug-in's own state bytes in and out of JUCE's hosting wrapper, build a reference
 * project in-process, and compare two saved states. saveState and restoreState are inverses, so
 * bytes from projectState can be restored into a hosted instance and what it saves compared back
 * with expectSameState.
 */
#include "HostedPlugin.h"

#include "TeskAudioProcessor.h"

#include <gtest/gtest.h>

namespace HostedPlugin
{
juce::PluginDescription describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TESK_BUNDLE_PATH);
    // Zero classes and several classes both fail the test; the default description returned then
    // makes load fail too.
    if (found.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in in " << TESK_BUNDLE_PATH << ", found " << found.size();
        return {};
    }
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not load the bundle: " << error;
    return instance;
}

// JUCE's hosting wraps the component's state in a document of its own; the
// "IComponent" element holds the bytes that a DAW stores for the plug-in.
juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock wrapped;
    plugin.getStateInformation (wrapped);
    const auto document = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());

    juce::MemoryBlock state;
    // Any failed step, an unreadable wrapper, no IComponent child or bad base64, leaves state
    // empty and records a failure rather than throwing.
    if (document == nullptr || document->getChildByName ("IComponent") == nullptr ||
        ! state.fromBase64Encoding (document->getChildByName ("IComponent")->getAllSubText()))
        ADD_FAILURE() << "no component state in what the host saved";
    return state;
}

void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    // Only the component part is written; no controller state goes with it.
    juce::XmlElement document ("VST3PluginState");
    document.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (document, wrapped);
    plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

juce::MemoryBlock projectState()
{
    TeskAudioProcessor project;
    // One second at 44100 Hz of two sines, peaking at 0.5 on the left and 0.25 on the right, so
    // neither channel is silent.
    juce::AudioBuffer<float> sample (2, 44100);
    for (int i = 0; i < sample.getNumSamples(); ++i)
    {
        sample.setSample (0, i, 0.5f * std::sin ((float) i * 0.03f));
        sample.setSample (1, i, 0.25f * std::sin ((float) i * 0.011f));
    }
    project.sampleBuffer = std::move (sample);
    project.sampleSourceRate = 44100.0;
    project.sampleName = "tone.wav";
    for (int i = 0; i < 8; ++i)
    {
        // Slice i spans i/10 to i/10 + 0.2, so slice 7 covers 0.7 to 0.9; the mode alternates 0,
        // 1, 0, 1 by index.
        const int index = project.addSlice (0.1f * (float) i, 0.1f * (float) i + 0.2f);
        project.slices.update (index, [i] (Slice& s) { s.mode = i % 2; });
    }
    auto* volume = project.apvts.getParameter ("masterVolume");
    // convertTo0to1 turns the plain 0.5 into the normalised value that setValueNotifyingHost
    // takes.
    volume->setValueNotifyingHost (volume->convertTo0to1 (0.5f));

    juce::MemoryBlock state;
    project.getStateInformation (state);
    return state;
}

namespace
{
juce::ValueTree readTree (const juce::MemoryBlock& block)
{
    juce::MemoryInputStream stream (block, false);
    return juce::ValueTree::readFromStream (stream);
}

juce::AudioBuffer<float> decodeSample (const juce::ValueTree& tree)
{
    juce::AudioBuffer<float> sample;
    // A state with no sampleAudio property, or with data the FLAC reader cannot open, yields a
    // buffer with no channels, so two sampleless states compare equal.
    const auto* image = tree["sampleAudio"].getBinaryData();
    if (image == nullptr)
        return sample;

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (*image, false), true));
    if (reader == nullptr)
        return sample;

    sample.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&sample, 0, sample.getNumSamples(), 0, true, true);
    return sample;
}
} // namespace

void expectSameState (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
{
    auto actualTree = readTree (actual);
    auto expectedTree = readTree (expected);
    const auto actualSample = decodeSample (actualTree);
    const auto expectedSample = decodeSample (expectedTree);

    ASSERT_EQ (actualSample.getNumChannels(), expectedSample.getNumChannels());
    ASSERT_EQ (actualSample.getNumSamples(), expectedSample.getNumSamples());
    // A difference of up to 1/32768, one 16-bit step, passes.
    for (int channel = 0; channel < expectedSample.getNumChannels(); ++channel)
        for (int i = 0; i < expectedSample.getNumSamples(); ++i)
            ASSERT_NEAR (actualSample.getSample (channel, i), expectedSample.getSample (channel, i), 1.0 / 32768.0)
                << "channel " << channel << ", frame " << i;

    // The audio was compared above with a tolerance, so it is removed before the exact comparison
    // of everything else.
    actualTree.removeProperty ("sampleAudio", nullptr);
    expectedTree.removeProperty ("sampleAudio", nullptr);
    EXPECT_TRUE (actualTree.isEquivalentTo (expectedTree)) << actualTree.toXmlString() << "\nexpected\n"
                                                           << expectedTree.toXmlString();
}
} // namespace HostedPlugin
