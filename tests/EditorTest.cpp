/*
 * Tests for the plugin window. Each test puts the processor into the state it needs through
 * EditorFixture, opens the editor on it, and then checks what the window's children show or what
 * they write back into the processor. Children are found by their Child index. Layout tests
 * compare bounds and texts against tables. Timing tests pump the message loop until the window's
 * periodic refresh has run, and they detect that refresh through the Play button's colour.
 */
#include "EditorTestSupport.h"

#include <algorithm>

using namespace editortest;

namespace
{
// One row of a layout table: the child's index, the bounds it must have, and optionally its text.
struct ExpectedChild
{
    Child child;
    const char* text; // the button's or label's text; nullptr for other controls
    int x, y, width, height;
};

// Checks every row against the live editor. A missing child fails an ASSERT, which returns from
// this helper, so the rows after it go unchecked.
void expectBounds (TeskAudioProcessorEditor& editor, const std::vector<ExpectedChild>& table)
{
    for (const auto& expected : table)
    {
        auto* component = editor.getChildComponent (expected.child);
        ASSERT_NE (component, nullptr);
        SCOPED_TRACE ("child " + std::to_string (expected.child));
        EXPECT_EQ (component->getBounds(),
                   juce::Rectangle<int> (expected.x, expected.y, expected.width, expected.height));

        // Rows without text only check bounds.
        if (expected.text == nullptr)
            continue;

        // Button is tried before Label, so the toggles pass through the Button branch. A child of
        // neither type that a row gives text for is a failure.
        if (auto* button = dynamic_cast<juce::Button*> (component))
            EXPECT_EQ (button->getButtonText(), juce::String (expected.text));
        else if (auto* label = dynamic_cast<juce::Label*> (component))
            EXPECT_EQ (label->getText(), juce::String (expected.text));
        else
            ADD_FAILURE() << "child has no text";
    }
}
} // namespace

class EditorWindow : public EditorFixture
{
protected:
    // Waits for the window's next refresh, which sets the Play button's colour
    // on every tick whatever it was; answers the time in milliseconds.
    double waitForRefresh()
    {
        // The magenta marker is painted first, so any later change of the colour can only come
        // from a refresh. The wait gives up after 2000 ms; on timeout the EXPECT fails but a time
        // is still returned.
        auto& play = button (playButton);
        const auto id = juce::TextButton::buttonColourId;
        const auto marker = juce::Colours::magenta;
        play.setColour (id, marker);
        EXPECT_TRUE (MessageLoop::runUntil ([&] { return play.findColour (id) != marker; }, 2000));
        return juce::Time::getMillisecondCounterHiRes();
    }
};

// The child count must equal numChildren, so the Child enum lines up with the editor's add order
// and every index in the table below reaches the intended control.
TEST_F (EditorWindow, LaysOutEveryChildAtItsFixedSize)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_FALSE (editor->isResizable());
    // A fatal check, because a different count would make every index lookup below point at the
    // wrong child.
    ASSERT_EQ (editor->getNumChildComponents(), (int) numChildren);

    // Rows are in layout order, not Child order; each row is looked up by its index, so the order
    // here does not matter.
    expectBounds (*editor, {
                               { importButton, "Import Audio File...", 10, 12, 200, 20 },
                               { sampleLabel, nullptr, 10, 36, 700, 16 },
                               { notesButton, "i", 686, 12, 24, 20 },
                               { sensitivitySlider, nullptr, 10, 56, 250, 20 },
                               { autoDetectButton, "Auto Detect", 270, 56, 120, 20 },
                               { clearSlicesButton, "Clear Slices", 170, 80, 110, 20 },
                               { addSliceButton, "Add Slice (0-1s)", 10, 80, 150, 20 },
                               { slicesLabel, nullptr, 10, 104, 700, 16 },
                               { waveformDisplay, nullptr, 10, 124, 700, 136 },
                               { midiModeBox, nullptr, 110, 270, 150, 20 },
                               { midiModeLabel, "MIDI Mode", 10, 270, 100, 20 },
                               { noteOffsetSlider, nullptr, 110, 294, 250, 20 },
                               { noteOffsetLabel, "Note Offset", 10, 294, 100, 20 },
                               { masterVolumeSlider, nullptr, 110, 318, 250, 20 },
                               { masterVolumeLabel, "Master Volume", 10, 318, 100, 20 },
                               { sliceSelector, nullptr, 110, 348, 150, 20 },
                               { sliceSelectorLabel, "Editing Slice", 10, 348, 100, 20 },
                               { playButton, "Play", 10, 372, 100, 24 },
                               { stopButton, "Stop", 120, 372, 100, 24 },
                               { deleteSliceButton, "Delete Slice", 230, 372, 120, 24 },
                               { startSlider, nullptr, 110, 400, 300, 20 },
                               { startLabel, "Start (s)", 10, 400, 100, 20 },
                               { endSlider, nullptr, 110, 424, 300, 20 },
                               { endLabel, "End (s)", 10, 424, 100, 20 },
                               { pitchSlider, nullptr, 110, 448, 300, 20 },
                               { pitchLabel, "Pitch", 10, 448, 100, 20 },
                               { volumeSlider, nullptr, 110, 472, 300, 20 },
                               { volumeLabel, "Volume", 10, 472, 100, 20 },
                               { panSlider, nullptr, 110, 496, 300, 20 },
                               { panLabel, "Pan", 10, 496, 100, 20 },
                               { fadeInSlider, nullptr, 110, 520, 300, 20 },
                               { fadeInLabel, "Fade In (ms)", 10, 520, 100, 20 },
                               { fadeOutSlider, nullptr, 110, 544, 300, 20 },
                               { fadeOutLabel, "Fade Out (ms)", 10, 544, 100, 20 },
                               { loopToggle, "Loop", 350, 372, 70, 24 },
                               { enabledToggle, "Enabled", 410, 372, 90, 24 },
                           });
}

// At width 400 the first three transport buttons keep their full widths. Loop shrinks from 70 to
// 60, and Enabled keeps its x of 400 but is left with zero width.
TEST_F (EditorWindow, NarrowWindowSqueezesTheTransportRow)
{
    openEditor();
    editor->setSize (400, 640);

    expectBounds (*editor, {
                               { playButton, "Play", 10, 372, 100, 24 },
                               { stopButton, "Stop", 120, 372, 100, 24 },
                               { deleteSliceButton, "Delete Slice", 230, 372, 120, 24 },
                               { loopToggle, "Loop", 350, 372, 60, 24 },
                               { enabledToggle, "Enabled", 400, 372, 0, 24 },
                           });
}

// At 300 by 300, Auto Detect is cut from 120 to 30 wide so it ends at x 300. The MIDI Mode row
// gets 18 of its 20 pixels.
TEST_F (EditorWindow, ShortWindowRunsOutOfHeightInTheMidiModeRow)
{
    openEditor();
    editor->setSize (300, 300);

    expectBounds (*editor, {
                               { autoDetectButton, "Auto Detect", 270, 56, 30, 20 },
                               { midiModeLabel, "MIDI Mode", 10, 270, 100, 18 },
                               { midiModeBox, nullptr, 110, 270, 150, 18 },
                           });

    // Walks every child from Note Offset to the last by enum value. This relies on the Child
    // values being consecutive; each of these children must sit at y 292 with zero height.
    for (int later = noteOffsetSlider; later < numChildren; ++later)
    {
        SCOPED_TRACE ("child " + std::to_string (later));
        EXPECT_EQ (editor->getChildComponent (later)->getY(), 292);
        EXPECT_EQ (editor->getChildComponent (later)->getHeight(), 0);
    }
}

// A fresh processor has no slices and selection 0, so the slice selector's range collapses to a
// maximum of 0.
TEST_F (EditorWindow, OpensOnANewProcessorWithTheNewSliceSettings)
{
    openEditor();

    EXPECT_EQ (labelText (sampleLabel), "Sample: (none)  (0.00s)");
    EXPECT_EQ (labelText (slicesLabel), "Slices: 0");
    EXPECT_EQ (slider (sensitivitySlider).getValue(), 0.5);
    EXPECT_EQ (slider (sliceSelector).getMaximum(), 0.0);
    EXPECT_EQ (slider (sliceSelector).getValue(), 0.0);

    // Without a sample the bounds sliders run from 0 to 0.1, which clamps end.
    EXPECT_EQ (slider (startSlider).getMaximum(), 0.1);
    // With no sample the start and end sliders cannot exceed 0.1, so the slice end shows as 0.1.
    EXPECT_EQ (slider (startSlider).getValue(), 0.0);
    EXPECT_EQ (slider (endSlider).getValue(), 0.1);
    EXPECT_EQ (slider (pitchSlider).getValue(), 1.0);
    EXPECT_EQ (slider (volumeSlider).getValue(), 1.0);
    EXPECT_EQ (slider (panSlider).getValue(), 0.0);
    EXPECT_EQ (slider (fadeInSlider).getValue(), 1.0);
    EXPECT_EQ (slider (fadeOutSlider).getValue(), 50.0);
    EXPECT_FALSE (button (loopToggle).getToggleState());
    EXPECT_TRUE (button (enabledToggle).getToggleState());

    EXPECT_EQ (button (notesButton).getTooltip(), "About sample rate/bit depth handling and project recall");
    EXPECT_EQ (processor.slices.size(), 0);
    EXPECT_EQ (processor.selectedSlice.load(), 0);
}

// The parameters are set before the editor exists, so the test checks that the controls read their
// starting values from the parameters rather than only following later changes.
TEST_F (EditorWindow, ParameterControlsFollowTheParametersBothWays)
{
    processor.apvts.getParameter ("midiMode")->setValueNotifyingHost (1.0f);
    processor.apvts.getParameter ("noteOffset")
        ->setValueNotifyingHost (processor.apvts.getParameterRange ("noteOffset").convertTo0to1 (36.0f));
    openEditor();

    // The normalised midiMode value 1.0 selects the second choice. The combo box shows that as id
    // 2 because its ids here run one above the item index.
    auto& midiMode = child<juce::ComboBox> (midiModeBox);
    EXPECT_EQ (midiMode.getItemText (0), "Trigger");
    EXPECT_EQ (midiMode.getItemText (1), "Sampler");
    EXPECT_EQ (midiMode.getSelectedId(), 2);
    EXPECT_EQ (slider (noteOffsetSlider).getValue(), 36.0);
    EXPECT_EQ (slider (masterVolumeSlider).getValue(), 1.0);

    // Both changes notify synchronously, so the parameter values can be read straight away without
    // running the message loop. Selecting id 1 writes 0.
    moveSlider (masterVolumeSlider, 0.25);
    midiMode.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("masterVolume")->load(), 0.25f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("midiMode")->load(), 0.0f);
}

// addSlices gives slice i the span i to i+0.5 s, so slice 2 runs from 2 to 2.5. The panel must
// show that slice's edits: mode 1 appears as Loop on.
TEST_F (EditorWindow, OpensShowingTheSelectedSlice)
{
    addSlices (3);
    processor.updateSlice (
        2,
        [] (Slice& s)
        {
            s.pitch = 2.0f;
            s.mode = 1;
            s.enabled = false;
        },
        false);
    processor.selectedSlice = 2;
    // 176400 frames of silence, so the end of 2.5 s lies inside the sample and is not clamped.
    processor.sampleBuffer.setSize (1, 44100 * 4);
    processor.sampleBuffer.clear();

    openEditor();

    EXPECT_EQ (slider (startSlider).getValue(), 2.0);
    EXPECT_EQ (slider (endSlider).getValue(), 2.5);
    EXPECT_EQ (slider (pitchSlider).getValue(), 2.0);
    EXPECT_TRUE (button (loopToggle).getToggleState());
    EXPECT_FALSE (button (enabledToggle).getToggleState());
    EXPECT_EQ (slider (sliceSelector).getValue(), 2.0);
    EXPECT_EQ (processor.selectedSlice.load(), 2);
}

// A request below 0 becomes 0 and one past the end becomes the last index. With an empty list
// every request becomes 0. Each case clears the slices and reopens the editor, replacing the
// previous one.
TEST_F (EditorWindow, SelectionIsClampedToTheList)
{
    struct Case
    {
        int numSlices, requested, selected;
    };
    const Case cases[] = { { 3, -5, 0 }, { 3, 1, 1 }, { 3, 7, 2 }, { 0, 4, 0 }, { 0, -1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.numSlices) + " slices, select " + std::to_string (c.requested));
        processor.clearSlices();
        addSlices (c.numSlices);
        openEditor();

        editor->selectSlice (c.requested);

        EXPECT_EQ (processor.selectedSlice.load(), c.selected);
        EXPECT_EQ (slider (sliceSelector).getValue(), (double) c.selected);
    }
}

// addSlice answers index 3. Selecting it widens the selector's maximum at once, while the Slices
// label keeps the old count of 3 until the next refresh rewrites it to 4.
TEST_F (EditorWindow, SelectingASliceAddedBehindItsBackWidensTheSelector)
{
    addSlices (3);
    openEditor();

    // As when the waveform view creates a slice and selects it before a refresh.
    const int added = processor.addSlice (5.0f, 5.0f);
    editor->selectSlice (added);

    EXPECT_EQ (processor.selectedSlice.load(), 3);
    EXPECT_EQ (slider (sliceSelector).getValue(), 3.0);
    EXPECT_EQ (slider (sliceSelector).getMaximum(), 3.0);
    EXPECT_EQ (labelText (slicesLabel), "Slices: 3");

    MessageLoop::runUntil ([this] { return labelText (slicesLabel) == "Slices: 4"; });
    EXPECT_EQ (labelText (slicesLabel), "Slices: 4");
}

// 22050 frames show as 0.50 s. The slice's end of 1.0 s is shown clamped to 0.5 on the slider,
// while the stored slice keeps 1.0.
TEST_F (EditorWindow, BoundsSlidersSpanTheSampleAndShowFieldsClamped)
{
    processor.sampleBuffer.setSize (1, 22050);
    processor.sampleBuffer.clear();
    processor.sampleName = "half.wav";
    processor.addSlice (0.0f, 1.0f);

    openEditor();

    EXPECT_EQ (labelText (sampleLabel), "Sample: half.wav  (0.50s)");
    EXPECT_EQ (slider (endSlider).getMaximum(), 0.5);
    EXPECT_EQ (slider (endSlider).getValue(), 0.5);
    EXPECT_EQ (slicesNow()[0].end, 1.0f) << "mirroring must not write the clamped value back";
}

// The state comes from a second processor: a 2.5 s signal and three slices starting at 0, 0.5 and
// 1.0, with slice 1 at pitch 2. It is restored after the window is open, so only the refresh can
// bring the controls up to date, within 1000 ms here.
TEST_F (EditorWindow, RefreshCatchesUpWithAStateRestore)
{
    TeskAudioProcessor saved;
    saved.sampleBuffer = makeFourHits (44100.0, 2.5);
    saved.sampleSourceRate = 44100.0;
    saved.sampleName = "kick.wav";
    for (int i = 0; i < 3; ++i)
        saved.addSlice (0.5f * (float) i, 0.5f * (float) i + 0.4f);
    saved.updateSlice (
        1, [] (Slice& s) { s.pitch = 2.0f; }, false);
    saved.selectedSlice = 1;
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    openEditor();
    processor.setStateInformation (state.getData(), (int) state.getSize());

    MessageLoop::runUntil ([this] { return labelText (slicesLabel) == "Slices: 3"; }, 1000);
    EXPECT_EQ (labelText (sampleLabel), "Sample: kick.wav  (2.50s)");
    EXPECT_EQ (labelText (slicesLabel), "Slices: 3");
    // The selector's maximum is the slice count minus one, 3 - 1 = 2. The start slider's maximum
    // is the sample length of 2.5 s.
    EXPECT_EQ (slider (sliceSelector).getMaximum(), 2.0);
    EXPECT_EQ (slider (sliceSelector).getValue(), 1.0);
    EXPECT_EQ (slider (startSlider).getMaximum(), 2.5);
    EXPECT_EQ (slider (startSlider).getValue(), 0.5);
    EXPECT_EQ (slider (pitchSlider).getValue(), 2.0);
}

// Times six refreshes in a row, giving five gaps between them.
TEST_F (EditorWindow, RefreshesEveryTwoHundredMilliseconds)
{
    openEditor();
    std::vector<double> gaps;

    // The first refresh only sets the starting time and adds no gap.
    for (auto last = waitForRefresh(); gaps.size() < 5;)
    {
        const auto now = waitForRefresh();
        gaps.push_back (now - last);
        last = now;
    }

    // The median, so that one tick late on a busy machine does not count.
    std::sort (gaps.begin(), gaps.end());
    // With five sorted gaps, index 2 is the median.
    EXPECT_NEAR (gaps[2], 200.0, 40.0);
}

// A fresh editor shows slice 1. The selection is then moved outside the list, both one past the
// end and negative. The refresh must neither change the panel nor correct the selection.
TEST_F (EditorWindow, RefreshLeavesThePanelAloneWhenTheSelectionIsOutsideTheList)
{
    processor.sampleBuffer.setSize (1, 44100 * 4);
    processor.sampleBuffer.clear();
    addSlices (3);

    for (const auto selected : { 3, -1 })
    {
        SCOPED_TRACE ("selected " + std::to_string (selected));
        processor.selectedSlice = 1;
        openEditor(); // the panel shows slice 1, from 1 to 1.5 s
        processor.selectedSlice = selected;

        waitForRefresh();

        EXPECT_EQ (slider (startSlider).getValue(), 1.0);
        EXPECT_EQ (slider (endSlider).getValue(), 1.5);
        EXPECT_EQ (processor.selectedSlice.load(), selected);
    }
}

// Voice 7 is faked by writing its fields directly. Play is lime only while a voice is in state 1
// or 2 on the selected slice; another slice or state 0 gives the default colour.
TEST_F (EditorWindow, PlayLightsUpWhileTheSelectedSliceSounds)
{
    addSlices (2);
    openEditor();
    editor->selectSlice (1);

    const auto lime = juce::Colour (0xFF32CD32);
    const auto plain = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::TextButton::buttonColourId);
    auto playColour = [this] { return button (playButton).findColour (juce::TextButton::buttonColourId); };
    auto& voice = processor.voiceBank.voices[7];

    struct Step
    {
        int state, sliceIndex;
        juce::Colour expected;
        const char* what;
    };
    const Step steps[] = {
        { 1, 1, lime, "playing the selected slice" },
        { 2, 1, lime, "releasing the selected slice" },
        { 1, 0, plain, "playing another slice" },
        { 0, 1, plain, "idle" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        voice.sliceIndex = step.sliceIndex;
        voice.state = step.state;
        MessageLoop::runFor (300); // at least one refresh tick
        EXPECT_EQ (playColour(), step.expected);
    }
}
