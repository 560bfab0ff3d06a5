/*
 * Checks that a state saved by one hosted instance carries over to another. Both tests load two
 * instances, restore or set something on the first, and hand its saved bytes to the second through
 * saveState and restoreState. They then compare either the rendered audio or the raw bytes,
 * including the trailer that follows the plug-in's own tree.
 */
#include "HostedPlugin.h"
#include "TeskAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 256;
// 8 zero bytes, a 29-byte tree, an 8-byte length and the 15-character name: 8 + 29 + 8 + 15 = 60.
constexpr int trailerSize = 60;

// Both slices by MIDI note (Trigger mode, note offset 60), rendered over a few blocks.
juce::AudioBuffer<float> renderTwoNotes (juce::AudioPluginInstance& plugin)
{
    constexpr int numBlocks = 8;
    // Prepared here and released at the end, so each call starts from a fresh prepare at 48000 Hz.
    plugin.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> whole (2, numBlocks * blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
        {
            // Offsets 10 and 100 within the first block; later blocks carry no MIDI and let the
            // voices play on.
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

    HostedPlugin::restoreState (*first, HostedPlugin::projectState());
    HostedPlugin::restoreState (*second, HostedPlugin::saveState (*first));

    const auto fromFirst = renderTwoNotes (*first);
    const auto fromSecond = renderTwoNotes (*second);
    // Guards against a silent pass, since two silent renders would match.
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

    const auto saved = HostedPlugin::saveState (*first);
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
    // The offsets follow the layout: the length starts at 8 + 29 = 37 and the name at 37 + 8 = 45.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (trailer + 37), 29);
    EXPECT_EQ (juce::String (trailer + 45, 15), "JUCEPrivateData");

    // The second takes the bypass state from the trailer, and saves one
    // trailer again, not the first one as well.
    HostedPlugin::restoreState (*second, saved);
    EXPECT_EQ (second->getBypassParameter()->getValue(), 1.0f);
    // Byte-for-byte equality shows the restore stripped the old trailer; keeping it as well would
    // make the block 60 bytes longer.
    EXPECT_EQ (HostedPlugin::saveState (*second), saved);
}
