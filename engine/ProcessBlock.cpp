#include "TeskAudioProcessor.h"

// Placeholder until the voice engine and the command queue land.
void TeskAudioProcessor::prepareToPlay (double sampleRate, int)
{
    voiceBank.hostRate = sampleRate;
}

void TeskAudioProcessor::releaseResources() {}

void TeskAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void TeskAudioProcessor::pushCommand (Command) {}
bool TeskAudioProcessor::popCommand (Command&) { return false; }
void TeskAudioProcessor::playSlice (int) {}
void TeskAudioProcessor::stopSlice (int) {}
void TeskAudioProcessor::updateSlice (int index, const std::function<void (Slice&)>& edit, bool)
{
    slices.update (index, edit);
}
