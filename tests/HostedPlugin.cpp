#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace HostedPlugin
{
juce::PluginDescription describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TESK_BUNDLE_PATH);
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
} // namespace HostedPlugin
