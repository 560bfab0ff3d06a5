/*
 * Declares the plug-in window, which reads and edits the processor through processorRef and gets
 * its waveform view from WaveformDisplay. selectSlice is also reached through the waveform's
 * onSliceSelected callback, and editSelectedSlice is the path every slice control uses to change
 * the selected slice. The attachments are declared after the controls they bind, so C++ destroys
 * them first, while those controls still exist. The timer is private, and only timerCallback
 * drives the periodic refresh.
 */
#pragma once

#include "TeskAudioProcessor.h"
#include "WaveformDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The plug-in window: sample import, slice tools, the three parameters and the
// panel of the selected slice. It polls the processor every 200 ms; nothing in
// the processor calls back into it.
class TeskAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TeskAudioProcessorEditor (TeskAudioProcessor& owner);
    ~TeskAudioProcessorEditor() override;

    void resized() override;

    // Also resets the selector and the start and end ranges, so it must run before
    // refreshSliceControls writes values.
    void updateInfoLabels();
    void refreshSliceControls();
    void selectSlice (int index);
    // Does nothing when the selection is out of range; postSliceChanged is handed on to the
    // processor's updateSlice.
    void editSelectedSlice (const std::function<void (Slice&)>& edit, bool postSliceChanged);

private:
    void timerCallback() override;
    void updatePlayHighlight();
    void setSelectorRange (int numSlices);

    // Button handlers, in EditorActions.cpp
    void importSample();
    void showNotes();
    void autoDetect();
    void clearAllSlices();
    void addDefaultSlice();
    void deleteSelectedSlice();

    // The processor that owns this editor; every read and edit goes through it.
    TeskAudioProcessor& processorRef;

    juce::TextButton importButton { "Import Audio File..." };
    juce::Label sampleLabel;
    juce::TextButton notesButton { "i" };
    juce::Slider sensitivitySlider;
    juce::TextButton autoDetectButton { "Auto Detect" };
    juce::TextButton clearSlicesButton { "Clear Slices" };
    juce::TextButton addSliceButton { "Add Slice (0-1s)" };
    juce::Label slicesLabel;
    // Constructed from the same processor, so it reads the same sample buffer and slice list.
    WaveformDisplay waveformDisplay;

    juce::ComboBox midiModeBox;
    juce::Label midiModeLabel { {}, "MIDI Mode" };
    juce::Slider noteOffsetSlider;
    juce::Label noteOffsetLabel { {}, "Note Offset" };
    juce::Slider masterVolumeSlider;
    juce::Label masterVolumeLabel { {}, "Master Volume" };

    juce::Slider sliceSelector;
    juce::Label sliceSelectorLabel { {}, "Editing Slice" };
    juce::TextButton playButton { "Play" };
    juce::TextButton stopButton { "Stop" };
    juce::TextButton deleteSliceButton { "Delete Slice" };

    juce::Slider startSlider, endSlider, pitchSlider, volumeSlider, panSlider, fadeInSlider, fadeOutSlider;
    juce::Label startLabel { {}, "Start (s)" };
    juce::Label endLabel { {}, "End (s)" };
    juce::Label pitchLabel { {}, "Pitch" };
    juce::Label volumeLabel { {}, "Volume" };
    juce::Label panLabel { {}, "Pan" };
    juce::Label fadeInLabel { {}, "Fade In (ms)" };
    juce::Label fadeOutLabel { {}, "Fade Out (ms)" };
    juce::ToggleButton loopToggle { "Loop" };
    juce::ToggleButton enabledToggle { "Enabled" };

    // Created in the constructor once their controls are set up; the combo box items must already
    // exist at that point.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> midiModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> noteOffsetAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> masterVolumeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskAudioProcessorEditor)
};
