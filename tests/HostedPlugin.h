#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built bundle through JUCE's VST3 hosting, as a DAW does.
namespace HostedPlugin
{
juce::PluginDescription describe();
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);
} // namespace HostedPlugin
