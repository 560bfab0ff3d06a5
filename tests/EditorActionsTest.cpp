/*
 * Drives the plug-in editor as a user would, by clicking buttons, moving sliders and answering
 * modal dialogs. It then checks the processor's slices, selection and posted commands alongside
 * the labels and controls on screen. EditorActions opens the window over a silent four-second
 * sample with numbered slices. EditorImport adds a temporary folder of audio files and a way to
 * open the import dialog. Modal windows are awaited by running the message loop, and pending
 * messages are delivered after a dialog closes so its completion has run before anything is
 * checked.
 */
#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "RepaintRecorder.h"

using namespace editortest;

namespace
{
const char* const expectedNotes =
    "Sample rate & bit depth: handled automatically. Any WAV/AIFF/FLAC plays back at the correct pitch "
    "regardless of its own sample rate or bit depth versus your project's - no need to convert files before "
    "importing.\n\n"
    "Project recall: your imported sample and every slice edit are saved inside your DAW project itself "
    "(not just a reference to the original file) - closing and reopening the project brings everything back, "
    "even if you move or delete the original file afterwards.\n\n"
    "If a reopened project ever shows \"Sample missing\": the slice positions are still intact, only the "
    "embedded audio failed to restore - just reimport the original file and your slices will line up again.\n\n"
    "This is a beta: please report anything that sounds wrong or behaves unexpectedly.";

// Four hits at 0.25, 0.75, 1.25 and 1.75 s of a 1 kHz sample, each a jump from
// silence to its height, then a slow fall. The detector takes a jump for a hit
// when it is above 0.15 times the sensitivity, so the lower hits drop out as the
// sensitivity rises.
juce::AudioBuffer<float> hitsOfRisingHeight()
{
    // At 1000 samples a second, each hit starts at sample 250 + 500 × hit, giving 0.25 to 1.75 s.
    // Each falls linearly toward zero over 240 samples, so no two hits overlap.
    const float heights[] = { 0.05f, 0.1f, 0.13f, 0.8f };
    juce::AudioBuffer<float> buffer (1, 2000);
    buffer.clear();

    for (int hit = 0; hit < 4; ++hit)
        for (int i = 0; i < 240; ++i)
            buffer.setSample (0, 250 + 500 * hit + i, heights[hit] * (1.0f - (float) i / 240.0f));

    return buffer;
}

// Starts are kept in list order, so comparing them also checks the order.
std::vector<float> startsOf (const std::vector<Slice>& slices)
{
    std::vector<float> starts;
    for (const auto& slice : slices)
        starts.push_back (slice.start);
    return starts;
}

// Depth-first: each child is tested before its own children, and the first match in that order is
// returned, or nullptr when none matches.
template <typename ComponentType>
ComponentType* findDescendant (juce::Component& root, const std::function<bool (ComponentType&)>& matches)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* found = findDescendant (*child, matches))
            return found;
    }
    return nullptr;
}

template <typename ComponentType>
ComponentType* waitForModal()
{
    // The condition stores what it found, so the modal can be returned once the loop stops;
    // callers still check for null.
    ComponentType* modal = nullptr;
    MessageLoop::runUntil (
        [&modal]
        { return (modal = dynamic_cast<ComponentType*> (juce::Component::getCurrentlyModalComponent())) != nullptr; });
    return modal;
}

// Answers the open file dialog as a user would: types the path and presses
// the dialog's button, then lets the completion run.
void answerFileDialog (juce::FileChooserDialogBox& dialog, const juce::File& file, const juce::String& buttonText)
{
    // The first file browser found gets the path; a dialog without one is answered by its button
    // alone.
    if (auto* browser = findDescendant<juce::FileBrowserComponent> (dialog, [] (auto&) { return true; }))
        browser->setFileName (file.getFullPathName());

    auto* dialogButton =
        findDescendant<juce::TextButton> (dialog, [&] (auto& b) { return b.getButtonText() == buttonText; });
    // A failed ASSERT_NE ends only this helper; the calling test carries on.
    ASSERT_NE (dialogButton, nullptr);
    dialogButton->triggerClick();
    MessageLoop::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    // The dialog's completion may arrive as a message, so pending messages are delivered before
    // the test looks at the processor.
    MessageLoop::deliverPending();
}

class EditorActions : public EditorFixture
{
protected:
    // Four seconds of sample, slices [i, i + 0.5) and the window open on them.
    void openWithSlices (int count, int selected)
    {
        // One channel of four seconds at 44100 samples a second, cleared, so slice bounds up to 4
        // s fall inside it.
        processor.sampleBuffer.setSize (1, 44100 * 4);
        processor.sampleBuffer.clear();
        addSlices (count);
        processor.selectedSlice = selected;
        openEditor();
    }
};

class EditorImport : public EditorActions
{
protected:
    juce::File hitsFile()
    {
        juce::WavAudioFormat wav;
        return fixtures.write (wav, "hits.wav", makeFourHits (44100.0), 44100.0);
    }

    // Throws instead of asserting because gtest's ASSERT macros can only be used in functions
    // returning void.
    juce::FileChooserDialogBox& clickImport()
    {
        click (importButton);
        auto* dialog = waitForModal<juce::FileChooserDialogBox>();
        if (dialog == nullptr)
            throw std::runtime_error ("no file dialog");
        return *dialog;
    }

    AudioFixtures fixtures;
};
} // namespace

TEST_F (EditorActions, AddSliceAddsTheDefaultSliceAndSelectsIt)
{
    openWithSlices (2, 0);

    click (addSliceButton);

    Slice expected;
    expected.start = 0.0f;
    expected.end = 1.0f;
    ASSERT_EQ (processor.slices.size(), 3);
    EXPECT_EQ (slicesNow()[2], expected);
    EXPECT_EQ (processor.selectedSlice.load(), 2);
    EXPECT_EQ (slider (sliceSelector).getValue(), 2.0);
    EXPECT_EQ (labelText (slicesLabel), "Slices: 3");
    // Adding a slice posts no command to the processor.
    EXPECT_TRUE (drainCommands().empty());
}

TEST_F (EditorActions, AddSliceWorksWithoutASample)
{
    openEditor();

    click (addSliceButton);

    // Without a sample, the new slice still gets the default end of 1.
    ASSERT_EQ (processor.slices.size(), 1);
    EXPECT_EQ (slicesNow()[0].end, 1.0f);
    EXPECT_EQ (processor.selectedSlice.load(), 0);
}

TEST_F (EditorActions, DeleteSliceRemovesTheSelectedOneAndClampsTheSelection)
{
    struct Case
    {
        const char* what;
        int numSlices, selected;
        std::vector<float> remainingStarts;
        int selectedAfter;
    };
    // A slice is deleted only when the selection lies inside the list; afterwards the selection is
    // clamped to the last index, or 0 for an empty list. Slice i starts at i. So for 3 slices with
    // selection 7, nothing is removed and the selection becomes 2. Deleting slice 2 of 5 leaves
    // the selection at 2, now on the slice that started at 3.
    const Case cases[] = {
        { "the last slice", 5, 4, { 0, 1, 2, 3 }, 3 },
        { "a middle slice", 5, 2, { 0, 1, 3, 4 }, 2 },
        { "the only slice", 1, 0, {}, 0 },
        { "past the end", 3, 7, { 0, 1, 2 }, 2 },
        { "past the end of an empty list", 0, 3, {}, 0 },
        { "a negative index", 3, -2, { 0, 1, 2 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Emptying the list first lets openWithSlices build each case from nothing.
        processor.clearSlices();
        openWithSlices (c.numSlices, c.selected);

        click (deleteSliceButton);

        EXPECT_EQ (startsOf (slicesNow()), c.remainingStarts);
        EXPECT_EQ (processor.selectedSlice.load(), c.selectedAfter);
        EXPECT_EQ (slider (sliceSelector).getValue(), (double) c.selectedAfter);
        EXPECT_EQ (labelText (slicesLabel), "Slices: " + juce::String ((int) c.remainingStarts.size()));
    }
}

TEST_F (EditorActions, ClearSlicesKeepsTheSelectionAndItsPanel)
{
    openWithSlices (4, 3);
    // Sets slice 3's pitch to 4 outside the editor, so the panel check below shows slice 3's own
    // value.
    processor.updateSlice (
        3, [] (Slice& s) { s.pitch = 4.0f; }, false);
    editor->selectSlice (3);

    click (clearSlicesButton);

    EXPECT_EQ (processor.slices.size(), 0);
    EXPECT_EQ (processor.selectedSlice.load(), 3);
    EXPECT_EQ (slider (sliceSelector).getMaximum(), 0.0);
    EXPECT_EQ (slider (sliceSelector).getValue(), 0.0);
    EXPECT_EQ (slider (pitchSlider).getValue(), 4.0);
    EXPECT_EQ (slider (startSlider).getValue(), 3.0);

    // With the list empty, the added slice lands at index 0 and the selection follows it there.
    click (addSliceButton);
    EXPECT_EQ (processor.selectedSlice.load(), 0);
}

TEST_F (EditorActions, AutoDetectWithoutASampleKeepsTheSlicesAndSelectsTheFirst)
{
    openWithSlices (3, 2);
    // The sample is emptied after the editor opens, so detection runs with no audio at all.
    processor.sampleBuffer.setSize (0, 0);

    click (autoDetectButton);

    EXPECT_EQ (startsOf (slicesNow()), (std::vector<float> { 0, 1, 2 }));
    EXPECT_EQ (processor.selectedSlice.load(), 0);
    EXPECT_EQ (slider (sliceSelector).getValue(), 0.0);
}

TEST_F (EditorActions, AutoDetectFindsTheHitsThatTheSensitivityLetsThroughAndSelectsTheFirst)
{
    // The threshold is 0.15 × sensitivity. At 0.5 it is 0.075, so only the 0.05 hit drops out. At
    // 0.75 it is 0.1125, dropping the 0.1 hit too. At 1.0 it is 0.15, leaving only the 0.8 hit at
    // 1.75 s.
    const struct
    {
        double sensitivity;
        std::vector<float> starts;
    } cases[] = {
        { 0.0, { 0.25f, 0.75f, 1.25f, 1.75f } },
        { 0.5, { 0.75f, 1.25f, 1.75f } },
        { 0.75, { 1.25f, 1.75f } },
        { 1.0, { 1.75f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("sensitivity " + std::to_string (c.sensitivity));
        processor.clearSlices();
        processor.sampleBuffer = hitsOfRisingHeight();
        // A rate of 1000 makes sample index / 1000 the time in seconds, matching the expected
        // starts.
        processor.sampleSourceRate = 1000.0;
        // Selecting 3 beforehand shows that detection resets the selection to 0.
        processor.selectedSlice = 3;
        openEditor();
        moveSlider (sensitivitySlider, c.sensitivity);

        click (autoDetectButton);

        EXPECT_EQ (startsOf (slicesNow()), c.starts);
        EXPECT_EQ (labelText (slicesLabel), "Slices: " + juce::String ((int) c.starts.size()));
        EXPECT_EQ (slider (sliceSelector).getMaximum(), (double) c.starts.size() - 1.0);
        EXPECT_EQ (processor.selectedSlice.load(), 0);
    }
}

TEST_F (EditorActions, AutoDetectRedrawsTheSelectorWhoseRangeGrewAroundItsValue)
{
    processor.sampleBuffer = makeFourHits (44100.0);
    processor.sampleSourceRate = 44100.0;
    openEditor();
    auto& selectorRepaints = RepaintRecorder::attachTo (slider (sliceSelector));

    click (autoDetectButton);

    // The value stays 0 while the range grows from 0 to 0 to 0 to 3, so the
    // thumb moves from the middle of the bar to its left end.
    EXPECT_EQ (slider (sliceSelector).getMaximum(), 3.0);
    EXPECT_EQ (slider (sliceSelector).getValue(), 0.0);
    // The selector must ask for a repaint even though its value never changed.
    EXPECT_TRUE (selectorRepaints.takeRequest());
}

TEST_F (EditorActions, SliceControlsEditTheSelectedSlice)
{
    // Each case works on slice 1 of three and reads back the one field it edits.
    struct Case
    {
        const char* what;
        std::function<void()> userAction;
        std::function<float (const Slice&)> field;
        float expected;
        bool postsSliceChanged;
    };
    // Each helper returns a deferred action or reader, so the table is built once and each row
    // runs against a freshly opened editor.
    auto move = [this] (Child control, double value)
    { return [this, control, value] { moveSlider (control, value); }; };
    auto clickTimes = [this] (Child control, int times)
    {
        return [this, control, times]
        {
            for (int i = 0; i < times; ++i)
                click (control);
        };
    };
    // A pointer to a float member of Slice reads that field from any slice.
    auto read = [] (float Slice::*field) { return [field] (const Slice& s) { return s.*field; }; };
    auto mode = [] (const Slice& s) { return (float) s.mode; };
    auto enabled = [] (const Slice& s) { return s.enabled ? 1.0f : 0.0f; };

    const Case cases[] = {
        { "start", move (startSlider, 1.25), read (&Slice::start), 1.25f, true },
        { "start past end, which nothing prevents", move (startSlider, 3.0), read (&Slice::start), 3.0f, true },
        { "end", move (endSlider, 2.75), read (&Slice::end), 2.75f, true },
        { "pitch", move (pitchSlider, 0.5), read (&Slice::pitch), 0.5f, false },
        { "volume", move (volumeSlider, 0.3), read (&Slice::volume), 0.3f, false },
        { "pan", move (panSlider, -0.75), read (&Slice::pan), -0.75f, false },
        { "fade in", move (fadeInSlider, 20.0), read (&Slice::fadeInMs), 20.0f, false },
        { "fade out", move (fadeOutSlider, 300.0), read (&Slice::fadeOutMs), 300.0f, false },
        { "loop on", clickTimes (loopToggle, 1), mode, 1.0f, false },
        { "loop off again", clickTimes (loopToggle, 2), mode, 0.0f, false },
        { "disabled", clickTimes (enabledToggle, 1), enabled, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.clearSlices();
        openWithSlices (3, 1);
        const auto before = slicesNow();

        c.userAction();

        const auto after = slicesNow();
        EXPECT_EQ (c.field (after[1]), c.expected);
        // The neighbours at 0 and 2 must be untouched, so each edit reaches only the selected
        // slice.
        EXPECT_EQ (after[0], before[0]);
        EXPECT_EQ (after[2], before[2]);

        const auto commands = drainCommands();
        // Only start and end edits post sliceChanged, naming the edited slice; the other controls
        // post nothing.
        if (c.postsSliceChanged)
        {
            ASSERT_EQ (commands.size(), 1u);
            EXPECT_EQ (commands[0].type, Command::sliceChanged);
            EXPECT_EQ (commands[0].sliceIndex, 1);
        }
        else
        {
            EXPECT_TRUE (commands.empty());
        }
    }
}

TEST_F (EditorActions, EveryValueChangeOfABoundPostsItsOwnNotice)
{
    openWithSlices (1, 0);

    // The slice's end starts at 0.5, so each of the four moves, to 1.0, 1.25, 1.5 and 1.75, is a
    // real change and posts its own notice.
    for (double end = 1.0; end < 2.0; end += 0.25)
        moveSlider (endSlider, end);

    EXPECT_EQ (drainCommands().size(), 4u);
    EXPECT_EQ (slicesNow()[0].end, 1.75f);
}

TEST_F (EditorActions, AFullQueueDropsNoticesButEveryEditLands)
{
    openWithSlices (1, 0);

    // No block drains the queue meanwhile; it holds 63 commands.
    for (int step = 1; step <= 100; ++step)
    {
        moveSlider (endSlider, 1.0 + 0.01 * step);
        EXPECT_FLOAT_EQ (slicesNow()[0].end, (float) (1.0 + 0.01 * step));
    }

    // The queue holds 63 of the 100 notices, so 37 are dropped, while every end value was already
    // checked as set.
    EXPECT_EQ (drainCommands().size(), 63u);
}

TEST_F (EditorActions, SliceControlsChangeNothingWhenTheSelectionIsOutsideTheList)
{
    openWithSlices (3, 0);
    // Index 3 is one past the last of the three slices.
    processor.selectedSlice = 3;
    const auto before = slicesNow();

    for (auto control : { startSlider, endSlider, pitchSlider, volumeSlider, panSlider, fadeInSlider, fadeOutSlider })
        moveSlider (control, slider (control).getMinimum());
    click (loopToggle);
    click (enabledToggle);

    EXPECT_EQ (slicesNow(), before);
    EXPECT_TRUE (drainCommands().empty());
    // 0.125 is the pitch slider's minimum, where the loop moved it; the slider keeps that value
    // though no slice took it.
    EXPECT_EQ (slider (pitchSlider).getValue(), 0.125) << "the control keeps the user's value";
}

TEST_F (EditorActions, PlayAndStopAddressTheSelectionWhateverItIs)
{
    struct Case
    {
        Child control;
        int selected, type;
    };
    // Selections 5 and -1 lie outside the three-slice list, yet play and stop still send them
    // unchanged.
    const Case cases[] = {
        { playButton, 1, Command::play },
        { stopButton, 1, Command::stop },
        { playButton, 5, Command::play },
        { stopButton, -1, Command::stop },
    };

    openWithSlices (3, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.control) + " with " + std::to_string (c.selected));
        processor.selectedSlice = c.selected;

        click (c.control);

        const auto commands = drainCommands();
        ASSERT_EQ (commands.size(), 1u);
        EXPECT_EQ (commands[0].type, c.type);
        EXPECT_EQ (commands[0].sliceIndex, c.selected);
        EXPECT_EQ (processor.slices.size(), 3);
    }
}

TEST_F (EditorActions, SliceSelectorMovesTheSelectionAndThePanel)
{
    openWithSlices (3, 0);
    processor.updateSlice (
        2, [] (Slice& s) { s.volume = 0.25f; }, false);

    // Moving the selector loads slice 2 into the panel: its start of 2 and the volume of 0.25 set
    // above.
    moveSlider (sliceSelector, 2.0);

    EXPECT_EQ (processor.selectedSlice.load(), 2);
    EXPECT_EQ (slider (startSlider).getValue(), 2.0);
    EXPECT_EQ (slider (volumeSlider).getValue(), 0.25);
    // Changing the selection posts no command to the processor.
    EXPECT_TRUE (drainCommands().empty());
}

TEST_F (EditorActions, NotesButtonShowsTheNotes)
{
    openEditor();

    click (notesButton);
    auto* notes = waitForModal<juce::AlertWindow>();

    ASSERT_NE (notes, nullptr);
    // Pins the length of the expected text, so an unintended edit to the constant itself is
    // noticed.
    EXPECT_EQ (juce::String (expectedNotes).length(), 757);
    EXPECT_EQ (notes->getName(), "Tesk Vanu (Beta) - notes");
    // The alert's description is its title, a full stop and a space, then the notes.
    EXPECT_EQ (notes->getDescription(), "Tesk Vanu (Beta) - notes. " + juce::String (expectedNotes));
    ASSERT_EQ (notes->getNumButtons(), 1);

    notes->getButton (0)->triggerClick();
    MessageLoop::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (EditorImport, DialogOffersAudioFilesAndTheChosenOneShowsAtOnce)
{
    const auto file = hitsFile();
    openWithSlices (3, 2);
    auto& view = child<WaveformDisplay> (waveformDisplay);
    // A zoom into 1 to 3 s, which the import must replace with a view of the whole new sample.
    view.setVisibleRange (1.0, 3.0);

    auto& dialog = clickImport();
    EXPECT_EQ (dialog.getName(), "Import audio file");

    auto* browser = findDescendant<juce::FileBrowserComponent> (dialog, [] (auto&) { return true; });
    ASSERT_NE (browser, nullptr);
    const struct
    {
        const char* name;
        bool offered;
    } files[] = { { "a.wav", true },  { "a.aiff", true }, { "a.flac", true },
                  { "a.aif", false }, { "a.mp3", false }, { "a.wav.txt", false } };
    // Only the exact extensions .wav, .aiff and .flac are offered; .aif, .mp3 and a name that
    // merely contains .wav are not.
    for (const auto& f : files)
        EXPECT_EQ (browser->isFileSuitable (fixtures.file (f.name)), f.offered) << f.name;

    answerFileDialog (dialog, file, "Open");

    // The new sample of 2 s, whole, in place of a zoom into the old one.
    EXPECT_EQ (view.xToSeconds (0.0f), 0.0f);
    // The right edge now maps to the new sample's end at 2 s, within rounding.
    EXPECT_NEAR (view.xToSeconds ((float) view.getWidth()), 2.0f, 1e-6);
    EXPECT_EQ (processor.sampleName, "hits.wav");
    EXPECT_EQ (labelText (sampleLabel), "Sample: hits.wav  (2.00s)");
    EXPECT_EQ (labelText (slicesLabel), "Slices: 0");
    // The end slider's range follows the new sample's length of 2 s.
    EXPECT_EQ (slider (endSlider).getMaximum(), 2.0);
    EXPECT_EQ (processor.selectedSlice.load(), 0);
}

TEST_F (EditorImport, CancelledDialogChangesNothing)
{
    openWithSlices (3, 2);

    answerFileDialog (clickImport(), hitsFile(), "Cancel");

    // Still the four-second buffer that openWithSlices made.
    EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 44100 * 4);
    EXPECT_EQ (processor.slices.size(), 3);
    EXPECT_EQ (processor.selectedSlice.load(), 2);
}

TEST_F (EditorImport, FileThatDoesNotLoadChangesNothing)
{
    // Fifteen bytes of text under a .wav name, which the import must fail to load.
    const auto notAudio = fixtures.writeBytes ("notes.wav", juce::MemoryBlock ("not a wave file", 15));
    openWithSlices (3, 2);

    answerFileDialog (clickImport(), notAudio, "Open");

    EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 44100 * 4);
    EXPECT_EQ (processor.slices.size(), 3);
    // The name stays (none) because openWithSlices set the buffer directly, while the length still
    // reads 4.00 s from that buffer.
    EXPECT_EQ (labelText (sampleLabel), "Sample: (none)  (4.00s)");
}

TEST_F (EditorImport, CompletionAfterTheWindowClosedDoesNothing)
{
    const auto file = hitsFile();
    openEditor();
    auto& dialog = clickImport();

    editor.reset(); // the host closes the plug-in window; the dialog stays open
    answerFileDialog (dialog, file, "Open");

    // With the editor gone, choosing a file loads nothing: the processor keeps its empty sample
    // and empty name.
    EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 0);
    EXPECT_TRUE (processor.sampleName.isEmpty());
}
