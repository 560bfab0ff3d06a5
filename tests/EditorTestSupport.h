/*
 * Shared fixture and helpers for the editor tests. The Child enum numbers the window's children by
 * add order. EditorFixture owns a processor and an editor that each test opens when it is ready,
 * and its typed accessors fetch children by those numbers. It also offers helpers to click, move
 * sliders, add slices and read back the processor's slices and queued commands. makeFourHits
 * builds a stereo test signal with known onsets.
 */
#pragma once

#include "MessageLoop.h"
#include "SliceEquality.h"
#include "TeskAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace editortest
{
// The window's children in the order it adds them, bottom to top.
enum Child
{
    importButton,
    sampleLabel,
    notesButton,
    sensitivitySlider,
    autoDetectButton,
    clearSlicesButton,
    addSliceButton,
    slicesLabel,
    waveformDisplay,
    midiModeBox,
    midiModeLabel,
    noteOffsetSlider,
    noteOffsetLabel,
    masterVolumeSlider,
    masterVolumeLabel,
    sliceSelector,
    sliceSelectorLabel,
    playButton,
    stopButton,
    deleteSliceButton,
    startSlider,
    startLabel,
    endSlider,
    endLabel,
    pitchSlider,
    pitchLabel,
    volumeSlider,
    volumeLabel,
    panSlider,
    panLabel,
    fadeInSlider,
    fadeInLabel,
    fadeOutSlider,
    fadeOutLabel,
    loopToggle,
    enabledToggle,
    // Equals the number of children, because the values above run from 0 without gaps.
    numChildren
};

// A processor with the window open on it, reached through its controls.
class EditorFixture : public ::testing::Test
{
protected:
    // Destroys the window while the processor it was opened on still exists.
    void TearDown() override { editor.reset(); }

    // Calling it again builds the new editor before the old one is destroyed, so two editors
    // briefly share the processor.
    void openEditor() { editor = std::make_unique<TeskAudioProcessorEditor> (processor); }

    template <typename ComponentType>
    ComponentType& child (Child which)
    {
        // A reference cannot be null, so a wrong type throws; the test framework reports the
        // uncaught exception as a failure.
        auto* component = dynamic_cast<ComponentType*> (editor->getChildComponent (which));
        if (component == nullptr)
            throw std::runtime_error ("unexpected child type at index " + std::to_string (which));
        return *component;
    }

    juce::Slider& slider (Child which) { return child<juce::Slider> (which); }
    juce::Button& button (Child which) { return child<juce::Button> (which); }
    juce::String labelText (Child which) { return child<juce::Label> (which).getText(); }

    // The click reaches the button through the message queue, so pending messages are delivered
    // before returning.
    void click (Child which)
    {
        button (which).triggerClick();
        MessageLoop::deliverPending();
    }

    // The notification is synchronous, so the slider's listeners have run by the time this
    // returns.
    void moveSlider (Child which, double value) { slider (which).setValue (value, juce::sendNotificationSync); }

    // Slice i spans i to i+0.5 s; for example, three slices cover 0–0.5, 1–1.5 and 2–2.5.
    void addSlices (int count)
    {
        for (int i = 0; i < count; ++i)
            processor.addSlice ((float) i, (float) i + 0.5f);
    }

    std::vector<Slice> slicesNow() { return *processor.slices.snapshot(); }

    // Pops until popCommand fails, leaving the processor's command queue empty.
    std::vector<Command> drainCommands()
    {
        std::vector<Command> drained;
        Command command;
        while (processor.popCommand (command))
            drained.push_back (command);
        return drained;
    }

    TeskAudioProcessor processor;
    std::unique_ptr<TeskAudioProcessorEditor> editor;
};

// A short test signal: four decaying tones at 0.25, 0.75, 1.25 and 1.75 s, each
// starting with a jump from silence, as a drum hit does.
inline juce::AudioBuffer<float> makeFourHits (double sampleRate, double seconds = 2.0)
{
    // The length is truncated to whole frames; 2 s at 44100 gives 88200.
    juce::AudioBuffer<float> buffer (2, (int) (sampleRate * seconds));
    buffer.clear();

    for (int hit = 0; hit < 4; ++hit)
    {
        // Hits start at 0.25 + 0.5·hit seconds, for example frame 33075 for hit 1 at 44100.
        const int first = (int) ((0.25 + hit * 0.5) * sampleRate);
        // Each tone lasts 0.24 s and is cut short if it would run past the buffer's end.
        for (int i = 0; first + i < buffer.getNumSamples() && i < (int) (0.24 * sampleRate); ++i)
        {
            const double t = i / sampleRate;
            // Tones rise by 55 Hz per hit: 110, 165, 220 and 275 Hz.
            const double frequency = 110.0 + 55.0 * hit;
            const auto value =
                (float) (0.8 * std::exp (-t * 12.0) * std::cos (juce::MathConstants<double>::twoPi * frequency * t));
            buffer.setSample (0, first + i, value);
            // The right channel is the left scaled by 0.7.
            buffer.setSample (1, first + i, value * 0.7f);
        }
    }

    return buffer;
}
} // namespace editortest
