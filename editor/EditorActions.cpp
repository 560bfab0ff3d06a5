/*
 * Button and dialog handlers of the editor. Each handler asks the processor to change the sample
 * or the slice list, then refreshes the labels, the selection and the waveform so the panel
 * matches. importSample works asynchronously: the chooser's completion runs later on the message
 * thread and must cope with the editor being gone. editSelectedSlice is the single path for slider
 * and toggle edits; it checks the shared selection index before the processor applies the change.
 */
#include "TeskAudioProcessorEditor.h"

namespace
{
// The text of the dialog that showNotes opens.
const char* const notesText =
    "Sample rate & bit depth: handled automatically. Any WAV/AIFF/FLAC plays back at the correct pitch "
    "regardless of its own sample rate or bit depth versus your project's - no need to convert files before "
    "importing.\n\n"
    "Project recall: your imported sample and every slice edit are saved inside your DAW project itself "
    "(not just a reference to the original file) - closing and reopening the project brings everything back, "
    "even if you move or delete the original file afterwards.\n\n"
    "If a reopened project ever shows \"Sample missing\": the slice positions are still intact, only the "
    "embedded audio failed to restore - just reimport the original file and your slices will line up again.\n\n"
    "This is a beta: please report anything that sounds wrong or behaves unexpectedly.";
} // namespace

void TeskAudioProcessorEditor::importSample()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Import audio file", juce::File(), "*.wav;*.aiff;*.flac");

    // The host may close the window while the dialog is open; the completion
    // then finds the editor gone and does nothing.
    juce::Component::SafePointer<TeskAudioProcessorEditor> editor (this);

    // The completion owns the chooser, which lives until the dialog has closed.
    auto onImportFileChosen = [editor, chooser] (const juce::FileChooser& finished)
    {
        const auto file = finished.getResult();

        // A cancelled dialog gives an empty File, which is ignored here like a closed editor.
        if (editor == nullptr || file == juce::File())
            return;

        // When loading fails, the view, labels and slice controls stay as they were.
        if (! editor->processorRef.loadSampleFile (file))
            return;

        // Reset first, so the view spans the new sample's length before anything is drawn.
        editor->waveformDisplay.resetView();
        editor->updateInfoLabels();
        editor->refreshSliceControls();
    };

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          std::move (onImportFileChosen));
}

void TeskAudioProcessorEditor::showNotes()
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::InfoIcon,
                                                                          "Tesk Vanu (Beta) - notes", notesText),
                                  nullptr);
}

void TeskAudioProcessorEditor::autoDetect()
{
    // The slider's value, between 0 and 1, is passed on as the detection sensitivity.
    processorRef.autoDetectSlices ((float) sensitivitySlider.getValue());
    updateInfoLabels();
    // selectSlice clamps the index, so this still works when detection found no slices.
    selectSlice (0);
    waveformDisplay.repaint();
}

void TeskAudioProcessorEditor::clearAllSlices()
{
    // The selection stays where it was; every use of it checks the range.
    processorRef.clearSlices();
    updateInfoLabels();
    waveformDisplay.repaint();
}

void TeskAudioProcessorEditor::addDefaultSlice()
{
    // The new slice spans 0 to 1 s; its returned index becomes the selection.
    const int index = processorRef.addSlice (0.0f, 1.0f);
    updateInfoLabels();
    selectSlice (index);
    waveformDisplay.repaint();
}

void TeskAudioProcessorEditor::deleteSelectedSlice()
{
    processorRef.removeSlice (processorRef.selectedSlice.load());
    updateInfoLabels();
    // Clamps the unchanged index to the shortened list.
    selectSlice (processorRef.selectedSlice.load());
    waveformDisplay.repaint();
}

void TeskAudioProcessorEditor::editSelectedSlice (const std::function<void (Slice&)>& edit, bool postSliceChanged)
{
    const int index = processorRef.selectedSlice.load();

    // A selection left out of range, for example after Clear Slices, turns the edit into a no-op.
    if (index < 0 || index >= processorRef.slices.size())
        return;

    processorRef.updateSlice (index, edit, postSliceChanged);
}
