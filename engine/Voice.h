#pragma once

#include "Slice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// One sounding slice. Everything it needs is copied from the slice at start,
// so later edits of the slice list never change a voice that already sounds.
// Positions are in source samples, envelope lengths and counters in output
// samples.
struct Voice
{
    enum State : int
    {
        idle = 0,
        playing = 1,
        releasing = 2
    };

    void start (const Slice& slice, int newSliceIndex, int newMidiNote, const juce::AudioBuffer<float>* newSource,
                double newSourceRate, double newHostRate, float pitchRatio);
    void release();
    void reset();
    float readSample (int channel, double readPosition) const;
    void render (juce::AudioBuffer<float>& out, int numSamples);

    bool isActive() const { return state.load (std::memory_order_relaxed) != idle; }

    const juce::AudioBuffer<float>* source = nullptr;
    double sourceRate = 44100.0;
    double hostRate = 44100.0;
    // Written by the audio thread, read by the editor for display.
    std::atomic<int> state { idle };
    std::atomic<int> sliceIndex { -1 };
    int midiNote = -1;
    int mode = 0;
    double startSample = 0.0;
    double endSample = 0.0;
    double position = 0.0;
    double increment = 1.0;
    float volume = 1.0f;
    float pan = 0.0f;
    float gain = 0.0f;
    double fadeInSamples = 0.0;
    double fadeOutSamples = 0.0;
    double samplesPlayed = 0.0;
    double releaseStartGain = 0.0;
    double releaseSamples = 0.0;

private:
    struct BlockContext;

    // Worked out at start from the fields above.
    float leftGain = 1.0f;
    float rightGain = 0.0f;
    double steadyEnd = 0.0;

    void prepareBlockConstants();

    bool renderOneSample (const BlockContext& context, int k);
    int renderSteadyRun (const BlockContext& context, int k, int numSamples);
    float playingGain() const;
    void finishStep();
    double steadyLimit() const;
    double endFadeStart() const;
};
