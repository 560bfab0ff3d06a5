#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// Learns whether anything asked a component to repaint, without a window: JUCE
// hands every repaint of a visible component to its cached image first. Nothing
// is painted through it.
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    // The component owns the recorder from here on and is made visible, as
    // JUCE drops the repaints of a hidden component.
    static RepaintRecorder& attachTo (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder();
        component.setCachedComponentImage (recorder);
        component.setVisible (true);
        recorder->requested = false;
        return *recorder;
    }

    // Whether a repaint was asked for since the last call.
    bool takeRequest() { return std::exchange (requested, false); }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return record(); }
    bool invalidate (const juce::Rectangle<int>&) override { return record(); }
    void releaseResources() override {}

private:
    RepaintRecorder() = default;

    bool record()
    {
        requested = true;
        return true;
    }

    bool requested = false;
};
