/*
 * Stress tests for replacing the sample while audio renders on another thread. RenderThread acts
 * as the host: it calls processBlock in a loop under the processor's callback lock and sends a
 * note-on every block. It latches whether any output went non-finite and counts blocks, so the
 * test thread can wait for the audio side to move on. The first test imports files over and over
 * while blocks run. The second holds the callback lock as if mid-block, and checks that a restore
 * or import on another thread leaves slices, selection and sample untouched until the lock is
 * released.
 */
#include "AudioFixtures.h"
#include "TeskAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Renders blocks as a host does, holding the callback lock around each, with
// a note-on in every block so that voices keep sounding.
class RenderThread
{
public:
    // The thread starts in the initializer list, so it must stay the last member declared: running
    // and blocks are initialized before it, and run reads them at once.
    explicit RenderThread (TeskAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}

    // Clearing running ends the loop after the current block, and the join keeps run from
    // outliving the members it reads.
    ~RenderThread()
    {
        running = false;
        thread.join();
    }

    // Waits for count more finished blocks, but gives up silently after 5 seconds so a stalled
    // render thread cannot hang the test.
    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (blocks.load() < target && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
    }

    // Latches false for good once any rendered sample is NaN or infinite.
    std::atomic<bool> outputStayedFinite { true };

private:
    void run()
    {
        juce::AudioBuffer<float> output (2, 128);
        juce::MidiBuffer midi;

        for (int block = 0; running; ++block)
        {
            midi.clear();
            // Notes 60 to 63 cycle, so each block starts another voice while earlier ones still
            // sound.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 4, 1.0f), 0);
            {
                // Taken around each block as a host does; the sample hand-over has to wait on this
                // same lock.
                const juce::ScopedLock hostLock (processor.getCallbackLock());
                processor.processBlock (output, midi);
            }

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    if (! std::isfinite (output.getSample (channel, i)))
                        outputStayedFinite = false;

            ++blocks;
        }
    }

    TeskAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (SampleHandOver, ImportingAgainAndAgainWhileBlocksRenderKeepsTheAudioThreadOnOneWholeSample)
{
    AudioFixtures fixtures;
    juce::WavAudioFormat wav;
    const juce::File files[] = {
        fixtures.write (wav, "stereo.wav", AudioFixtures::steps (2, 22050), 44100.0),
        fixtures.write (wav, "mono.wav", AudioFixtures::steps (1, 9600), 48000.0),
    };

    TeskAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    RenderThread render (processor);

    // The rounds alternate the 44.1 kHz stereo and the 48 kHz mono file. Round 99 is odd, so the
    // mono file is the one left installed, which is why the voice bank ends at 48000.
    for (int round = 0; round < 100; ++round)
    {
        ASSERT_TRUE (processor.loadSampleFile (files[round % 2]));
        // Four overlapping slices, e.g. 0.12 s to 0.22 s for i = 3, and one played, so voices are
        // reading the sample when the next import replaces it.
        for (int i = 0; i < 4; ++i)
            processor.addSlice (0.04f * (float) i, 0.04f * (float) i + 0.1f);
        processor.playSlice (round % 4);
        render.waitForBlocks (3);
    }

    EXPECT_TRUE (render.outputStayedFinite.load());
    EXPECT_EQ (processor.voiceBank.sample, &processor.sampleBuffer);
    EXPECT_EQ (processor.voiceBank.sourceRate, 48000.0);
}

TEST (SampleHandOver, NoBlockSeesTheNewSlicesOrSelectionWithTheOldSample)
{
    AudioFixtures fixtures;
    juce::WavAudioFormat wav;
    const auto file = fixtures.write (wav, "new.wav", AudioFixtures::steps (1, 4800), 48000.0);

    TeskAudioProcessor saved;
    saved.loadSampleFile (file);
    saved.addSlice (0.0f, 0.05f);
    saved.addSlice (0.05f, 0.1f);
    saved.selectedSlice = 1;
    juce::MemoryBlock project;
    saved.getStateInformation (project);

    struct Case
    {
        const char* what;
        std::function<void (TeskAudioProcessor&)> replaceSample;
    };
    const Case cases[] = {
        { "restore",
          [&] (TeskAudioProcessor& p) { p.setStateInformation (project.getData(), (int) project.getSize()); } },
        { "import", [&] (TeskAudioProcessor& p) { p.loadSampleFile (file); } },
    };
    for (const auto& c : cases)
    {
        TeskAudioProcessor processor;
        // The old sample is set directly, as 100 stereo frames, and selection 5 points past the
        // single slice; neither matches what either replacement installs.
        processor.sampleBuffer = AudioFixtures::steps (2, 100);
        processor.addSlice (0.0f, 0.001f);
        processor.selectedSlice = 5;
        const auto oldSlices = processor.slices.snapshot();
        const auto* oldSample = processor.sampleBuffer.getReadPointer (0);

        std::thread other;
        {
            // A block in progress: while it holds the lock, whatever the other
            // thread changes outside the hand-over shows here.
            const juce::ScopedLock block (processor.getCallbackLock());
            // The replacement runs on another thread while this one holds the callback lock.
            other = std::thread ([&] { c.replaceSample (processor); });
            // Spins for up to 500 ms. If the replacement published anything early, the loop exits
            // at once and the checks below fail.
            const auto giveUp = juce::Time::getMillisecondCounter() + 500;
            while (processor.slices.snapshot() == oldSlices && processor.selectedSlice.load() == 5 &&
                   juce::Time::getMillisecondCounter() < giveUp)
                std::this_thread::yield();

            EXPECT_EQ (processor.slices.snapshot(), oldSlices) << c.what;
            EXPECT_EQ (processor.selectedSlice.load(), 5) << c.what;
            EXPECT_EQ (processor.sampleBuffer.getReadPointer (0), oldSample) << c.what;
        }
        // Once the lock is released the replacement can finish; afterwards the slices differ and
        // the 4800-frame file is installed.
        other.join();

        EXPECT_NE (processor.slices.snapshot(), oldSlices) << c.what;
        EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 4800) << c.what;
    }
}
