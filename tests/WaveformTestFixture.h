#pragma once

#include "WaveformDisplay.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// A view of 200 x 100 pixels over a mono sample of 2 s at 1 kHz: with the
// whole sample visible one pixel is 10 ms. The first second holds +0.5, the
// second -0.5, so the waveform lies above the middle on the left half and
// below it on the right half.
class WaveformFixture : public ::testing::Test
{
protected:
    static constexpr int viewWidth = 200;
    static constexpr int viewHeight = 100;

    void SetUp() override
    {
        view.setSize (viewWidth, viewHeight);
        loadSample (2000, 1000.0, 0.5f, -0.5f);
    }

    void loadSample (int numSamples, double rate, float firstHalf, float secondHalf)
    {
        fillSample (numSamples, firstHalf, secondHalf);
        processor.sampleSourceRate = rate;
        view.resetView();
    }

    // Changes the sample behind the view's back, as a later resetView would see it.
    void fillSample (int numSamples, float firstHalf, float secondHalf)
    {
        processor.sampleBuffer.setSize (1, numSamples);

        for (int i = 0; i < numSamples; ++i)
            processor.sampleBuffer.setSample (0, i, i < numSamples / 2 ? firstHalf : secondHalf);
    }

    void unloadSample()
    {
        processor.sampleBuffer.setSize (0, 0);
        view.resetView();
    }

    void addSlices (const std::vector<std::pair<float, float>>& ranges)
    {
        for (const auto& [start, end] : ranges)
            processor.addSlice (start, end);
    }

    std::pair<float, float> sliceAt (int index) const
    {
        const auto& slice = processor.slices.snapshot()->at ((size_t) index);
        return { slice.start, slice.end };
    }

    float visibleStart() const { return view.xToSeconds (0.0f); }
    float visibleEnd() const { return view.xToSeconds ((float) view.getWidth()); }

    TeskAudioProcessor processor;
    WaveformDisplay view { processor };
};
