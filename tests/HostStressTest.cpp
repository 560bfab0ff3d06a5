/*
 * Loads the built bundle and pushes it the way hosts do: several instances at once, every pairing
 * of common rates and block sizes, parameters moved between blocks, state swapped and the editor
 * opened while a second thread renders. Most tests start from loadWithProject, which restores the
 * shared project and then prepares the instance, so a sample is present unless a test restores the
 * empty state. Rendering runs either inline through renderFor or on AudioThread, whose block
 * counter lets the main thread wait on the message loop for real progress.
 */
#include "HostedPlugin.h"
#include "MessageLoop.h"
#include "TeskAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// What strict validators and DAWs do to a plug-in, through the built bundle.
namespace
{
enum Parameter
{
    midiMode = 0,
    noteOffset = 1,
    masterVolume = 2
};

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

// Reads channels 0 and 1 only, so the buffer needs at least two channels; every buffer here is
// stereo.
float peak (const juce::AudioBuffer<float>& buffer)
{
    return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                     buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}

// Renders blocks as a host's audio thread does, with the notes given for the
// first block; reports whether every sample was finite and the loudest one.
struct Rendered
{
    bool finite = true;
    float loudest = 0.0f;
};

// Runs whole blocks until at least numSamples are done, so the total rounds up: 4800 samples in
// blocks of 7 take 686 blocks, 4802 samples. The events reach only the first processBlock because
// midi is cleared after it. Clearing the buffer first means any sound is the plug-in's own.
Rendered renderFor (juce::AudioPluginInstance& plugin, int numSamples, int blockSize, juce::MidiBuffer firstEvents = {})
{
    Rendered result;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi (firstEvents);

    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        midi.clear();
        result.finite = result.finite && isFinite (buffer);
        result.loudest = std::max (result.loudest, peak (buffer));
    }

    return result;
}

juce::MidiBuffer chord (bool on)
{
    juce::MidiBuffer midi;
    for (int note = 60; note < 68; ++note)
        midi.addEvent (
            on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note), 0);
    return midi;
}

// What a new instance saves: no sample, no slices.
juce::MemoryBlock emptyProjectState()
{
    // Built in-process rather than loaded from the bundle, so the bytes are what the processor
    // saves with its defaults.
    TeskAudioProcessor fresh;
    juce::MemoryBlock state;
    fresh.getStateInformation (state);
    return state;
}

// Restores the state before prepareToPlay, so the instance renders the project from its first
// block; on a failed load it returns null, and load has already recorded the failure.
std::unique_ptr<juce::AudioPluginInstance> loadWithProject (double rate, int blockSize)
{
    auto plugin = HostedPlugin::load (rate, blockSize);
    if (plugin != nullptr)
    {
        HostedPlugin::restoreState (*plugin, HostedPlugin::projectState());
        plugin->prepareToPlay (rate, blockSize);
    }
    return plugin;
}

// A host's audio thread: renders blocks with notes coming and going until
// stopped, and remembers whether anything but finite numbers came out.
class AudioThread
{
public:
    // The thread starts inside the initializer list, so it must stay the last member: every field
    // run reads, including running and the public counters, is declared earlier and so is built
    // before run begins.
    AudioThread (juce::AudioPluginInstance& pluginToRender, int blockSizeToUse)
        : plugin (pluginToRender), blockSize (blockSizeToUse), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> sawNonFinite { false };
    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // The note pattern repeats every 8 blocks: block 0 plays note 60 and block 5 releases it,
        // blocks 8 and 13 do the same for 61, and after 64 blocks it wraps back to 60.
        for (int n = 0; running; ++n)
        {
            midi.clear();
            const int note = 60 + (n / 8) % 8;
            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (n % 8 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

            plugin.processBlock (buffer, midi);
            if (! isFinite (buffer))
                sawNonFinite = true;
            ++blocks;
        }
    }

    juce::AudioPluginInstance& plugin;
    const int blockSize;
    std::atomic<bool> running { true };
    std::thread thread;
};

void waitForBlocks (const AudioThread& audio, int count)
{
    // Counts from where the thread is now, so earlier blocks don't satisfy the wait; messages keep
    // being dispatched meanwhile, for up to 10 s.
    const int target = audio.blocks + count;
    MessageLoop::runUntil ([&] { return audio.blocks >= target; }, 10000);
}
} // namespace

TEST (HostStress, InstancesComeAndGo)
{
    // Each round keeps three instances alive together and drops them all when alive goes out of
    // scope, so loading and unloading both repeat four times.
    for (int round = 0; round < 4; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> alive;
        for (int i = 0; i < 3; ++i)
        {
            alive.push_back (loadWithProject (48000.0, 256));
            ASSERT_NE (alive.back(), nullptr);
        }

        for (auto& plugin : alive)
        {
            const auto sounding = renderFor (*plugin, 4096, 256, chord (true));
            EXPECT_TRUE (sounding.finite);
            EXPECT_GT (sounding.loudest, 0.0f);
            plugin->releaseResources();
        }
    }
}

TEST (HostStress, EveryRateAndBlockSizeSoundsFiniteAndEndsInSilence)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int blockSize : { 1, 7, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            auto plugin = loadWithProject (rate, blockSize);
            ASSERT_NE (plugin, nullptr);

            // Also the render length for each phase; with blocks of 4096 at 22050 Hz, 2205 samples
            // still take one whole block.
            const int tenthOfASecond = (int) (rate / 10);
            const auto sounding = renderFor (*plugin, tenthOfASecond, blockSize, chord (true));
            EXPECT_TRUE (sounding.finite);
            EXPECT_GT (sounding.loudest, 0.0f);

            // Fade-outs are 50 ms; after them every voice, loops included, is idle.
            const auto released = renderFor (*plugin, tenthOfASecond, blockSize, chord (false));
            EXPECT_TRUE (released.finite);
            EXPECT_EQ (renderFor (*plugin, blockSize, blockSize).loudest, 0.0f);

            // A host may prepare again mid-stream: the voices stop at once.
            renderFor (*plugin, blockSize, blockSize, chord (true));
            // Always a different rate from the one loaded: 44100 after 48000, 48000 after any
            // other.
            plugin->prepareToPlay (rate == 48000.0 ? 44100.0 : 48000.0, blockSize);
            EXPECT_EQ (renderFor (*plugin, blockSize, blockSize).loudest, 0.0f);
            plugin->releaseResources();
        }
    }
}

TEST (HostStress, ParametersAutomatedFromTheAudioSideWhileNotesPlay)
{
    constexpr int blockSize = 64;
    auto plugin = loadWithProject (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    auto& parameters = plugin->getParameters();

    renderFor (*plugin, blockSize, blockSize, chord (true));
    for (int block = 0; block < 2000; ++block)
    {
        // ramp climbs from 0 to 1 over each 100 blocks (block 49 gives 49/99, about 0.49) while
        // the volume falls by the same amount; the mode flips every 150 blocks.
        const float ramp = (float) (block % 100) / 99.0f;
        parameters[midiMode]->setValue (block % 300 < 150 ? 0.0f : 1.0f);
        parameters[noteOffset]->setValue (ramp);
        parameters[masterVolume]->setValue (1.0f - ramp);

        juce::MidiBuffer midi;
        if (block % 10 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 90), 0);
        const auto out = renderFor (*plugin, blockSize, blockSize, midi);
        ASSERT_TRUE (out.finite) << "block " << block;
    }

    parameters[masterVolume]->setValue (0.0f);
    EXPECT_EQ (renderFor (*plugin, 4 * blockSize, blockSize, chord (true)).loudest, 0.0f);
}

TEST (HostStress, StateSavedAndRestoredWhileAnotherThreadRenders)
{
    auto plugin = loadWithProject (48000.0, 128);
    ASSERT_NE (plugin, nullptr);
    const auto project = HostedPlugin::projectState();
    const auto empty = emptyProjectState();

    {
        AudioThread audio (*plugin, 128);
        // Restores the empty state when round % 3 is 2, otherwise the project on even rounds and
        // what was just saved on odd ones: round 0 project, 1 saved, 2 empty, 3 the empty state
        // saved in round 2, 4 project, 5 empty.
        for (int round = 0; round < 20; ++round)
        {
            const auto saved = HostedPlugin::saveState (*plugin);
            HostedPlugin::restoreState (*plugin, round % 3 == 2 ? empty : (round % 2 == 0 ? project : saved));
            // Two more blocks after each restore make sure each state is actually played before
            // the next swap.
            waitForBlocks (audio, 2);
        }

        HostedPlugin::restoreState (*plugin, project);
        waitForBlocks (audio, 2);
        // Stopped first, so sawNonFinite covers every block that will ever run.
        audio.stop();
        EXPECT_FALSE (audio.sawNonFinite);
    }

    HostedPlugin::expectSameState (HostedPlugin::saveState (*plugin), project);

    // With no sample restored, nothing can sound.
    HostedPlugin::restoreState (*plugin, empty);
    EXPECT_EQ (renderFor (*plugin, 1024, 128, chord (true)).loudest, 0.0f);
}

TEST (HostStress, EditorOpensAndClosesWhileAudioRuns)
{
    auto plugin = loadWithProject (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    AudioThread audio (*plugin, 256);

    for (int round = 0; round < 6; ++round)
    {
        // A new editor each round, owned here so that reset destroys it while the audio thread
        // keeps rendering.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 720);
        EXPECT_EQ (editor->getHeight(), 640);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Gives the visible editor 250 ms of message-loop time; the 20 ms after reset delivers
        // messages posted while it was destroyed.
        MessageLoop::runFor (250);
        editor.reset();
        MessageLoop::runFor (20);
    }

    audio.stop();
    EXPECT_FALSE (audio.sawNonFinite);
    EXPECT_GT (audio.blocks.load(), 0);
}
