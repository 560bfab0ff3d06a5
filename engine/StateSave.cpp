#include "TeskAudioProcessor.h"

// Placeholder until the saved state lands.
void TeskAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

juce::ValueTree TeskAudioProcessor::createStateTree (juce::AudioProcessorValueTreeState&, SliceList&, int,
                                                     const juce::String&, const juce::AudioBuffer<float>*, double)
{
    return juce::ValueTree ("TeskPluginState");
}
