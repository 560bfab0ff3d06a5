#include "HostedPlugin.h"
#include "TeskAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 256;
constexpr int trailerSize = 60;

// A project as the plug-in itself would save it: a stereo sample, two slices,
// the master volume at 0.5.
juce::MemoryBlock projectState()
{
    TeskAudioProcessor project;
    juce::AudioBuffer<float> sample (2, 24000);
    for (int i = 0; i < sample.getNumSamples(); ++i)
    {
        sample.setSample (0, i, 0.5f * std::sin ((float) i * 0.03f));
        sample.setSample (1, i, 0.25f * std::sin ((float) i * 0.011f));
    }
    project.sampleBuffer = std::move (sample);
    project.sampleSourceRate = 44100.0;
    project.sampleName = "tone.wav";
    project.addSlice (0.0f, 0.2f);
    project.addSlice (0.2f, 0.5f);
    auto* volume = project.apvts.getParameter ("masterVolume");
    volume->setValueNotifyingHost (volume->convertTo0to1 (0.5f));

    juce::MemoryBlock state;
    project.getStateInformation (state);
    return state;
}

// JUCE's hosting wraps the component's state in a document of its own; the
// "IComponent" element holds the bytes that a DAW stores for the plug-in.
juce::MemoryBlock hostSaves (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock wrapped;
    plugin.getStateInformation (wrapped);
    const auto document = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());

    juce::MemoryBlock state;
    if (document == nullptr || document->getChildByName ("IComponent") == nullptr
        || ! state.fromBase64Encoding (document->getChildByName ("IComponent")->getAllSubText()))
        ADD_FAILURE() << "no component state in what the host saved";
    return state;
}

void hostRestores (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    juce::XmlElement document ("VST3PluginState");
    document.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (document, wrapped);
    plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

// Both slices by MIDI note (Trigger mode, note offset 60), rendered over a few blocks.
juce::AudioBuffer<float> renderTwoNotes (juce::AudioPluginInstance& plugin)
{
    constexpr int numBlocks = 8;
    plugin.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> whole (2, numBlocks * blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 100);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        {
            const juce::ScopedLock hostGuard (plugin.getCallbackLock());
            plugin.processBlock (buffer, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            whole.copyFrom (ch, block * blockSize, buffer, ch, 0, blockSize);
    }

    plugin.releaseResources();
    return whole;
}
} // namespace

TEST (HostedState, AStateSavedByOneInstanceMakesASecondRenderTheSameAudio)
{
    auto first = HostedPlugin::load (48000.0, blockSize);
    auto second = HostedPlugin::load (48000.0, blockSize);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    hostRestores (*first, projectState());
    hostRestores (*second, hostSaves (*first));

    const auto fromFirst = renderTwoNotes (*first);
    const auto fromSecond = renderTwoNotes (*second);
    ASSERT_GT (fromFirst.getMagnitude (0, 0, fromFirst.getNumSamples()), 0.01f);
    ASSERT_GT (fromFirst.getMagnitude (1, 0, fromFirst.getNumSamples()), 0.01f);

    // The second sample went through FLAC once more, which may move a
    // 16-bit value by one step.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fromFirst.getNumSamples(); ++i)
            ASSERT_NEAR (fromSecond.getSample (ch, i), fromFirst.getSample (ch, i), 2.0 / 32768.0)
                << "channel " << ch << ", frame " << i;

    EXPECT_EQ (second->getParameters()[2]->getCurrentValueAsText(), "0.5000000");
}

TEST (HostedState, TheClientAppendsItsBypassTrailerToTheTreeAndStripsItOnRestore)
{
    auto first = HostedPlugin::load();
    auto second = HostedPlugin::load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    first->getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto saved = hostSaves (*first);
    juce::MemoryInputStream stream (saved, false);
    const auto tree = juce::ValueTree::readFromStream (stream);
    EXPECT_EQ (tree.getType().toString(), "TeskPluginState");
    EXPECT_EQ (tree.getChildWithName ("Slices").getNumChildren(), 0);

    // Behind the tree: 8 zero bytes, the client's tree, its length, its name.
    const auto treeSize = (size_t) stream.getPosition();
    ASSERT_EQ (saved.getSize(), treeSize + trailerSize);
    const auto* trailer = static_cast<const char*> (saved.getData()) + treeSize;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (trailer[i], 0) << "byte " << i;
    const auto clientTree = juce::ValueTree::readFromData (trailer + 8, 29);
    EXPECT_EQ (clientTree.getType().toString(), "JUCEPrivateData");
    EXPECT_TRUE ((bool) clientTree["Bypass"]);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (trailer + 37), 29);
    EXPECT_EQ (juce::String (trailer + 45, 15), "JUCEPrivateData");

    // The second takes the bypass state from the trailer, and saves one
    // trailer again, not the first one as well.
    hostRestores (*second, saved);
    EXPECT_EQ (second->getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ (hostSaves (*second), saved);
}
