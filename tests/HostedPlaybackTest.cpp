/*
 * Drives the hosted plug-in as a host's audio callback would, one block at a time under its
 * callback lock, without restoring any state, so no sample is loaded. One test checks that notes
 * then give exact silence in both MIDI modes. The other checks that values set from the host side
 * read back unchanged after several blocks.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 512;

enum Parameter
{
    midiMode = 0,
    noteOffset = 1,
    masterVolume = 2
};

// Renders one block through the hosted plug-in into a buffer that starts out
// full of noise, so a silent answer shows that the plug-in cleared it.
juce::AudioBuffer<float> renderHosted (juce::AudioPluginInstance& plugin, const juce::MidiBuffer& events)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, blockSize);

    juce::MidiBuffer midi (events);
    // Held around processBlock, as a host holds it during its audio callback.
    const juce::ScopedLock hostGuard (plugin.getCallbackLock());
    plugin.processBlock (buffer, midi);
    return buffer;
}

juce::MidiBuffer notes (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;
    // The += runs before each add, so the events land at 50, 100, 150 and so on, never at sample
    // 0.
    for (const auto& message : messages)
        midi.addEvent (message, position += 50);
    return midi;
}
} // namespace

TEST (HostedPlayback, NotesWithoutASampleRenderSilenceInBothModes)
{
    auto plugin = HostedPlugin::load (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, blockSize);

    // 0 and 1 are the two ends of the normalised range; the test below shows that 1 reads back as
    // "Sampler".
    const struct
    {
        const char* name;
        float normalisedMode;
    } modes[] = { { "Trigger", 0.0f }, { "Sampler", 1.0f } };

    for (const auto& mode : modes)
    {
        plugin->getParameters()[midiMode]->setValueNotifyingHost (mode.normalisedMode);
        const juce::MidiBuffer blocks[] = {
            notes ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                     juce::MidiMessage::noteOn (1, 63, (juce::uint8) 80) }),
            notes ({}),
            notes ({ juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127) }),
        };

        for (const auto& events : blocks)
        {
            const auto out = renderHosted (*plugin, events);
            EXPECT_EQ (out.getMagnitude (0, 0, blockSize), 0.0f) << mode.name;
            EXPECT_EQ (out.getMagnitude (1, 0, blockSize), 0.0f) << mode.name;
        }
    }

    plugin->releaseResources();
}

TEST (HostedPlayback, ParametersSetByTheHostHoldAcrossBlocks)
{
    auto plugin = HostedPlugin::load (44100.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, blockSize);
    auto& parameters = plugin->getParameters();

    parameters[midiMode]->setValueNotifyingHost (1.0f);
    parameters[masterVolume]->setValueNotifyingHost (0.25f);
    // 36/127 of the normalised range, which the plug-in shows as "36"; the renders with notes in
    // between must leave all three values as set.
    parameters[noteOffset]->setValueNotifyingHost (36.0f / 127.0f);
    for (int block = 0; block < 4; ++block)
        renderHosted (*plugin, notes ({ juce::MidiMessage::noteOn (1, 36 + block, (juce::uint8) 100) }));

    EXPECT_EQ (parameters[midiMode]->getCurrentValueAsText(), "Sampler");
    EXPECT_EQ (parameters[masterVolume]->getCurrentValueAsText(), "0.2500000");
    EXPECT_EQ (parameters[noteOffset]->getCurrentValueAsText(), "36");

    plugin->releaseResources();
}
