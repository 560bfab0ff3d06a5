#include "TeskAudioProcessor.h"

// Placeholder until the saved state lands.
void TeskAudioProcessor::setStateInformation (const void*, int) {}

LoadedState TeskAudioProcessor::parseStateTree (const juce::ValueTree&, juce::AudioProcessorValueTreeState&)
{
    return {};
}
