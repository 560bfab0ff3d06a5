/*
 * Builds the plug-in window and keeps it in step with the processor. The constructor wires buttons
 * to their handlers and binds the three parameters through attachments. It builds the seven slice
 * sliders from one table whose member pointers say which Slice field each slider writes. The
 * selected slice index lives in the processor and is shared with the waveform view. A 200 ms timer
 * re-reads labels, ranges, slice values and playing state. Values written back from the processor
 * use dontSendNotification, so a refresh never becomes an edit.
 */
#include "TeskAudioProcessorEditor.h"

#include <algorithm>

namespace
{
// Colour of the Play button while the selected slice is sounding.
const juce::Colour playHighlightColour { 0xFF32CD32 };

void setLinearStyle (juce::Slider& slider, int textBoxWidth)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 20);
}
} // namespace

TeskAudioProcessorEditor::TeskAudioProcessorEditor (TeskAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processorRef (owner), waveformDisplay (owner)
{
    addAndMakeVisible (importButton);
    importButton.onClick = [this] { importSample(); };
    addAndMakeVisible (sampleLabel);
    addAndMakeVisible (notesButton);
    notesButton.setTooltip ("About sample rate/bit depth handling and project recall");
    notesButton.onClick = [this] { showNotes(); };

    addAndMakeVisible (sensitivitySlider);
    // Continuous 0 to 1; autoDetect reads the current value, which starts at 0.5.
    sensitivitySlider.setRange (0.0, 1.0, 0.0);
    sensitivitySlider.setValue (0.5);
    setLinearStyle (sensitivitySlider, 60);
    addAndMakeVisible (autoDetectButton);
    autoDetectButton.onClick = [this] { autoDetect(); };
    addAndMakeVisible (clearSlicesButton);
    clearSlicesButton.onClick = [this] { clearAllSlices(); };
    addAndMakeVisible (addSliceButton);
    addSliceButton.onClick = [this] { addDefaultSlice(); };
    addAndMakeVisible (slicesLabel);

    addAndMakeVisible (waveformDisplay);
    // Clicks in the waveform go through selectSlice, which clamps the index and refreshes the
    // panel.
    waveformDisplay.onSliceSelected = [this] (int index) { selectSlice (index); };

    // The attachment maps choice index to item index, so the items follow the
    // parameter's choices and exist before the attachment.
    addAndMakeVisible (midiModeBox);
    midiModeBox.addItem ("Trigger", 1);
    midiModeBox.addItem ("Sampler", 2);
    addAndMakeVisible (midiModeLabel);
    midiModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.apvts, "midiMode", midiModeBox);

    addAndMakeVisible (noteOffsetSlider);
    setLinearStyle (noteOffsetSlider, 50);
    addAndMakeVisible (noteOffsetLabel);
    noteOffsetAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.apvts, "noteOffset", noteOffsetSlider);

    addAndMakeVisible (masterVolumeSlider);
    setLinearStyle (masterVolumeSlider, 50);
    addAndMakeVisible (masterVolumeLabel);
    masterVolumeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.apvts, "masterVolume", masterVolumeSlider);

    addAndMakeVisible (sliceSelector);
    addAndMakeVisible (sliceSelectorLabel);
    setLinearStyle (sliceSelector, 50);
    // The range starts at 0 and becomes 0 to count - 1 once updateInfoLabels sees the slice list.
    sliceSelector.setRange (0.0, 0.0, 1.0);
    sliceSelector.onValueChange = [this] { selectSlice ((int) sliceSelector.getValue()); };

    addAndMakeVisible (playButton);
    // Play and Stop act on whichever slice is selected when the button is clicked.
    playButton.onClick = [this] { processorRef.playSlice (processorRef.selectedSlice.load()); };
    addAndMakeVisible (stopButton);
    stopButton.onClick = [this] { processorRef.stopSlice (processorRef.selectedSlice.load()); };
    addAndMakeVisible (deleteSliceButton);
    deleteSliceButton.onClick = [this] { deleteSelectedSlice(); };

    auto setupSliceSlider =
        [this] (juce::Slider& slider, juce::Label& label, double minimum, double maximum, double initialValue)
    {
        addAndMakeVisible (slider);
        addAndMakeVisible (label);
        slider.setRange (minimum, maximum, 0.0);
        // Sets the start value without a notification; the row's onValueChange handler is attached
        // afterwards anyway.
        slider.setValue (initialValue, juce::dontSendNotification);
        setLinearStyle (slider, 60);
    };

    struct SliceSliderRow
    {
        juce::Slider& slider;
        juce::Label& label;
        double minimum, maximum, initialValue;
        // Member pointer, so one handler writes whichever float field the row names.
        float Slice::*field;
        bool postSliceChanged; // only new bounds restart a sounding slice
    };

    // The initial values are a new slice's settings.
    const SliceSliderRow rows[] = {
        { startSlider, startLabel, 0.0, 10.0, 0.0, &Slice::start, true },
        { endSlider, endLabel, 0.0, 10.0, 1.0, &Slice::end, true },
        { pitchSlider, pitchLabel, 0.125, 8.0, 1.0, &Slice::pitch, false },
        { volumeSlider, volumeLabel, 0.0, 1.0, 1.0, &Slice::volume, false },
        { panSlider, panLabel, -1.0, 1.0, 0.0, &Slice::pan, false },
        { fadeInSlider, fadeInLabel, 0.0, 200.0, 1.0, &Slice::fadeInMs, false },
        { fadeOutSlider, fadeOutLabel, 0.0, 500.0, 50.0, &Slice::fadeOutMs, false },
    };

    for (const auto& row : rows)
    {
        setupSliceSlider (row.slider, row.label, row.minimum, row.maximum, row.initialValue);
        // The slider is captured by reference because it is a member that lives as long as the
        // editor. The field and the flag are copied because rows is a local array that is gone
        // once the constructor returns.
        row.slider.onValueChange = [this, &slider = row.slider, field = row.field, post = row.postSliceChanged]
        {
            const auto value = (float) slider.getValue();
            // The value is copied into the edit, which is applied only if the selection is in
            // range.
            editSelectedSlice ([field, value] (Slice& slice) { slice.*field = value; }, post);
        };
    }

    addAndMakeVisible (loopToggle);
    loopToggle.onClick = [this]
    {
        // Mode 1 means looping and 0 means one-shot; refreshSliceControls reads the toggle back as
        // mode == 1.
        const int mode = loopToggle.getToggleState() ? 1 : 0;
        editSelectedSlice ([mode] (Slice& slice) { slice.mode = mode; }, false);
    };
    addAndMakeVisible (enabledToggle);
    enabledToggle.setToggleState (true, juce::dontSendNotification);
    enabledToggle.onClick = [this]
    {
        const bool enabled = enabledToggle.getToggleState();
        editSelectedSlice ([enabled] (Slice& slice) { slice.enabled = enabled; }, false);
    };

    // setSize calls resized, which lays out every control added above.
    setSize (720, 640);
    startTimer (200);
    waveformDisplay.resetView();
    // The labels update first, so the start and end ranges fit the sample before
    // refreshSliceControls writes values that those ranges would otherwise clamp.
    updateInfoLabels();
    refreshSliceControls();
}

TeskAudioProcessorEditor::~TeskAudioProcessorEditor()
{
    // No refresh may run on a half-destroyed window.
    stopTimer();
}

void TeskAudioProcessorEditor::resized()
{
    // 10 px margin. The rows below use 556 px of height, which leaves 64 px spare in the 620 px
    // inner area.
    auto area = getLocalBounds().reduced (10);

    // Takes a row of the given height off the top and trims 2 px from its top and bottom.
    auto nextRow = [&area] (int height) { return area.removeFromTop (height).reduced (0, 2); };
    auto gap = [&area] { area.removeFromTop (6); };
    // A 100 px label on the left, then the control, with the rest of the row left empty.
    auto layoutLabelledRow = [&nextRow] (juce::Label& label, juce::Component& control, int controlWidth)
    {
        auto row = nextRow (24);
        label.setBounds (row.removeFromLeft (100));
        control.setBounds (row.removeFromLeft (controlWidth));
    };

    auto row = nextRow (24);
    importButton.setBounds (row.removeFromLeft (200));
    // The notes button sits at the far right of the import row.
    notesButton.setBounds (row.removeFromRight (24));

    sampleLabel.setBounds (nextRow (20));

    row = nextRow (24);
    sensitivitySlider.setBounds (row.removeFromLeft (250));
    autoDetectButton.setBounds (row.removeFromLeft (120).translated (10, 0));

    row = nextRow (24);
    addSliceButton.setBounds (row.removeFromLeft (150));
    clearSlicesButton.setBounds (row.removeFromLeft (110).translated (10, 0));

    slicesLabel.setBounds (nextRow (20));
    waveformDisplay.setBounds (nextRow (140));
    gap();

    layoutLabelledRow (midiModeLabel, midiModeBox, 150);
    layoutLabelledRow (noteOffsetLabel, noteOffsetSlider, 250);
    layoutLabelledRow (masterVolumeLabel, masterVolumeSlider, 250);
    gap();
    layoutLabelledRow (sliceSelectorLabel, sliceSelector, 150);

    // Shifts move a piece without taking its offset from the row, so Loop
    // touches Delete Slice and Enabled overlaps Loop by 10 px.
    row = nextRow (28);
    playButton.setBounds (row.removeFromLeft (100));
    stopButton.setBounds (row.removeFromLeft (100).translated (10, 0));
    deleteSliceButton.setBounds (row.removeFromLeft (120).translated (20, 0));
    loopToggle.setBounds (row.removeFromLeft (70).translated (20, 0));
    enabledToggle.setBounds (row.removeFromLeft (90).translated (10, 0));

    layoutLabelledRow (startLabel, startSlider, 300);
    layoutLabelledRow (endLabel, endSlider, 300);
    layoutLabelledRow (pitchLabel, pitchSlider, 300);
    layoutLabelledRow (volumeLabel, volumeSlider, 300);
    layoutLabelledRow (panLabel, panSlider, 300);
    layoutLabelledRow (fadeInLabel, fadeInSlider, 300);
    layoutLabelledRow (fadeOutLabel, fadeOutSlider, 300);
}

void TeskAudioProcessorEditor::timerCallback()
{
    // Same order as in the constructor: ranges first, then values, then drawing.
    updateInfoLabels();
    refreshSliceControls();
    waveformDisplay.repaint();
    updatePlayHighlight();
}

void TeskAudioProcessorEditor::updatePlayHighlight()
{
    // Reads only the voices' atomic state and slice tags, so it is safe here.
    const bool sounding = processorRef.voiceBank.isSliceSounding (processorRef.selectedSlice.load());

    const auto colourId = juce::TextButton::buttonColourId;
    // When no voice plays the slice, the button goes back to the default look-and-feel colour.
    playButton.setColour (colourId, sounding ? playHighlightColour
                                             : juce::LookAndFeel::getDefaultLookAndFeel().findColour (colourId));
}

void TeskAudioProcessorEditor::updateInfoLabels()
{
    const double lengthSeconds = processorRef.getSampleLengthSeconds();
    const auto name = processorRef.sampleName.isEmpty() ? juce::String ("(none)") : processorRef.sampleName;
    // With nothing loaded this reads "Sample: (none)  (0.00s)".
    sampleLabel.setText ("Sample: " + name + juce::String::formatted ("  (%.2fs)", lengthSeconds),
                         juce::dontSendNotification);

    const int numSlices = processorRef.slices.size();
    slicesLabel.setText ("Slices: " + juce::String (numSlices), juce::dontSendNotification);
    setSelectorRange (numSlices);
    // Also after a host restore or on reopening, the selector names the slice that the panel edits.
    sliceSelector.setValue (processorRef.selectedSlice.load(), juce::dontSendNotification);

    // At least 0.1 s, so the start and end sliders keep a non-empty range when no sample is
    // loaded.
    const double boundsRangeEnd = std::max (lengthSeconds, 0.1);
    startSlider.setRange (0.0, boundsRangeEnd, 0.0);
    endSlider.setRange (0.0, boundsRangeEnd, 0.0);
}

void TeskAudioProcessorEditor::setSelectorRange (int numSlices)
{
    // For example, 5 slices give 0 to 4 and no slices give 0 to 0.
    const auto maximum = (double) std::max (numSlices - 1, 0);
    const auto rangeChanges = ! juce::exactlyEqual (sliceSelector.getMaximum(), maximum);
    sliceSelector.setRange (0.0, maximum, 1.0);

    // The slider repaints only for a new value, but its thumb moves with the
    // range as well.
    if (rangeChanges)
        sliceSelector.repaint();
}

// Reads every control value from one snapshot of the slice list. If the selection is out of range,
// the controls keep their old values.
void TeskAudioProcessorEditor::refreshSliceControls()
{
    const auto snapshot = processorRef.slices.snapshot();
    const int index = processorRef.selectedSlice.load();

    if (index < 0 || index >= (int) snapshot->size())
        return;

    const auto& slice = (*snapshot)[(size_t) index];
    startSlider.setValue (slice.start, juce::dontSendNotification);
    endSlider.setValue (slice.end, juce::dontSendNotification);
    pitchSlider.setValue (slice.pitch, juce::dontSendNotification);
    volumeSlider.setValue (slice.volume, juce::dontSendNotification);
    panSlider.setValue (slice.pan, juce::dontSendNotification);
    fadeInSlider.setValue (slice.fadeInMs, juce::dontSendNotification);
    fadeOutSlider.setValue (slice.fadeOutMs, juce::dontSendNotification);
    // Shown as on only for mode 1.
    loopToggle.setToggleState (slice.mode == 1, juce::dontSendNotification);
    enabledToggle.setToggleState (slice.enabled, juce::dontSendNotification);
}

// Clamps and stores the index in the processor, where the waveform view and the timer read it.
// With 3 slices, 7 becomes 2 and -1 becomes 0; with no slices, any index becomes 0.
void TeskAudioProcessorEditor::selectSlice (int index)
{
    const int numSlices = processorRef.slices.size();
    const int clamped = (numSlices == 0 || index < 0) ? 0 : std::min (index, numSlices - 1);
    processorRef.selectedSlice.store (clamped);

    // The range may lag behind a slice the waveform view has just created.
    setSelectorRange (numSlices);
    sliceSelector.setValue (clamped, juce::dontSendNotification);

    refreshSliceControls();
    waveformDisplay.repaint();
}
