#pragma once

#include "TeskAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// The editor's waveform view: the sample over a zoomable, scrollable time
// range with every slice drawn on top, and the mouse gestures that select,
// create and resize slices, pan and zoom. It reads the processor whenever it
// paints and keeps one min/max pair per pixel column so that repaints stay cheap.
class WaveformDisplay : public juce::Component
{
public:
    explicit WaveformDisplay (TeskAudioProcessor& processor);
    ~WaveformDisplay() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Re-reads the sample's length and shows the whole sample.
    void resetView();
    void setVisibleRange (double startSeconds, double endSeconds);

    float xToSeconds (float x) const;
    float secondsToX (float seconds) const;

    int findSliceEdgeAt (float x, bool& isStart) const;
    int findSliceAt (float seconds) const;

    std::function<void (int)> onSliceSelected;

private:
    enum DragMode
    {
        none = 0,
        pan = 1,
        startEdge = 2,
        endEdge = 3,
        create = 4
    };

    double clampSpan (double span) const;
    void rebuildPeakCache();
    void paintMessage (juce::Graphics& g);
    void paintSlices (juce::Graphics& g);
    void paintWaveform (juce::Graphics& g);
    void dragEdge (const juce::MouseEvent& event);
    void notifySliceSelected (int index);

    TeskAudioProcessor& processor;
    std::vector<std::pair<float, float>> peaks;
    int peaksWidth = -1;
    double peaksViewStart = -1.0, peaksViewEnd = -1.0;
    double totalSeconds = 0.0;
    double viewStart = 0.0, viewEnd = 0.0;
    int dragMode = none;
    int dragSliceIndex = -1;
    double dragViewStart = 0.0, dragViewEnd = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
