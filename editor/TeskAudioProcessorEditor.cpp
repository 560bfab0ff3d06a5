#include "TeskAudioProcessorEditor.h"

TeskAudioProcessorEditor::TeskAudioProcessorEditor (TeskAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), audioProcessor (processor)
{
    setSize (720, 640);
}

TeskAudioProcessorEditor::~TeskAudioProcessorEditor() = default;

void TeskAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}
