#pragma once

#include "TeskAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Placeholder window until the editor lands.
class TeskAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TeskAudioProcessorEditor (TeskAudioProcessor& processor);
    ~TeskAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    TeskAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskAudioProcessorEditor)
};
