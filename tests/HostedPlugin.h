#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built bundle through JUCE's VST3 hosting, as a DAW does, and
// moves the plug-in's own state in and out of it.
namespace HostedPlugin
{
juce::PluginDescription describe();
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

// The bytes a DAW stores for the plug-in, and handing them back.
juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin);
void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

// A project as the plug-in itself saves it: a stereo sample, eight slices
// (every other one looped), the master volume at 0.5.
juce::MemoryBlock projectState();

// Both blocks hold the same tree; the embedded samples may differ by one
// 16-bit step, as FLAC's reader and writer do not round-trip exactly.
void expectSameState (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected);
} // namespace HostedPlugin
