/*
 * Drives a TeskAudioProcessor through processBlock the way a host does and checks which voices
 * sound afterwards. It covers the command queue fed by playSlice, stopSlice and updateSlice, the
 * Trigger and Sampler MIDI modes, slice pitch, master volume and prepareToPlay. Each test builds a
 * fresh Engine, which loads a one-second stereo test signal, prepares at 48 kHz with 64-sample
 * blocks and adds slices. Commands and parameter changes made between blocks are only acted on by
 * the next block call. Results are read back from the voice bank's slots, whose state and
 * sliceIndex are atomics, and from the rendered buffers.
 */
#include "TeskAudioProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <optional>

using TestSignals::slice;

namespace
{
// Host rate, equal to the sample's source rate set in Engine, so no rate conversion enters the
// increment: a slice pitch of 1.5 gives an increment of exactly 1.5 in the SlicePitch test.
constexpr double rate = 48000.0;
// Every block is this long, and isSilent and expectSameAudio scan exactly this many samples.
constexpr int blockSize = 64;

// Note-ons go out on MIDI channel 1 at velocity 100 unless one is given; velocity 0 is read by the
// processor as a note-off, as VelocityZeroNoteOnIsANoteOff checks.
juce::MidiMessage noteOn (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }

// A processor holding one second of a stereo 48 kHz sample and a few slices,
// driven the way a host drives it.
struct Engine
{
    // Slice i starts at 0.01 * i of the sample and shares the other settings. With the default
    // four slices and Trigger mode's default offset of 60, notes 60 to 63 reach slices 0 to 3.
    // Without a sample the buffer stays empty, and the processor then starts nothing.
    explicit Engine (int numSlices = 4, bool withSample = true)
    {
        if (withSample)
            processor.sampleBuffer = TestSignals::wobble (2, 48000);
        processor.sampleSourceRate = rate;
        // Must come after the sample is assigned: prepareToPlay points the voice bank at
        // sampleBuffer, or at nullptr when it is empty, as the PrepareToPlay test checks.
        processor.prepareToPlay (rate, blockSize);

        for (int i = 0; i < numSlices; ++i)
            processor.slices.add (slice (0.01f * (float) i, 0.5f, 1.0f, 50.0f));
    }

    // All events share one position, and the processor acts on them at the block start whatever
    // that position is, so the position only matters to
    // EventsActAtTheStartOfTheBlockWhateverTheirPosition.
    juce::AudioBuffer<float> block (std::initializer_list<juce::MidiMessage> events = {}, int eventPosition = 0)
    {
        juce::MidiBuffer midi;
        for (const auto& event : events)
            midi.addEvent (event, eventPosition);

        juce::AudioBuffer<float> buffer (2, blockSize);
        // Holding the callback lock mirrors a host's call, so anything else waiting on that lock
        // cannot run during the render.
        const juce::ScopedLock hostGuard (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
        return buffer;
    }

    // Goes through the normalised, host-notifying path. For example, setParameter("noteOffset",
    // 10) sends convertTo0to1(10), and the raw value the block reads becomes 10.
    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Slots are bank positions, not slice numbers; the tests expect each new voice to take the
    // lowest free slot, so the first start lands in slot 0.
    const Voice& voice (int slot) const { return processor.voiceBank.voices[(size_t) slot]; }

    // Returns the first slot in the playing state, or nullptr; releasing voices are skipped.
    const Voice* playingVoice() const
    {
        for (const auto& v : processor.voiceBank.voices)
            if (v.state.load() == Voice::playing)
                return &v;
        return nullptr;
    }

    // Keeps the slice of the last playing slot, so the answer is only unique when at most one
    // voice plays, which is how the tests use it; nullopt means none plays.
    std::optional<int> onlySoundingSlice() const
    {
        std::optional<int> found;
        for (const auto& v : processor.voiceBank.voices)
            if (v.state.load() == Voice::playing)
                found = v.sliceIndex.load();
        return found;
    }

    // getMagnitude with a start and length takes the peak over all channels, so any nonzero sample
    // on either channel makes the block non-silent.
    bool isSilent (const juce::AudioBuffer<float>& buffer) const
    {
        return juce::exactlyEqual (buffer.getMagnitude (0, blockSize), 0.0f);
    }

    TeskAudioProcessor processor;
};

// Demands bit-exact equality with the expected buffer times scale on both channels. ASSERT stops
// at the first mismatch, naming its channel and sample.
void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, float scale)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int k = 0; k < blockSize; ++k)
            ASSERT_EQ (actual.getSample (channel, k), expected.getSample (channel, k) * scale)
                << "channel " << channel << ", sample " << k;
}
} // namespace

TEST (CommandQueue, SixtyThreeCommandsWaitAndApplyInOrderTheSixtyFourthIsLost)
{
    Engine engine (64);
    for (int i = 0; i < 64; ++i)
        engine.processor.playSlice (i);

    // The sixty-four commands were queued before this first block; the queue holds sixty-three, so
    // the last playSlice is dropped and slices 0 to 62 are applied in order.
    engine.block();

    // 32 auditions fill the bank, the later ones keep cutting slot 0.
    EXPECT_EQ (engine.voice (0).sliceIndex.load(), 62);
    for (int slot = 1; slot < VoiceBank::numVoices; ++slot)
        EXPECT_EQ (engine.voice (slot).sliceIndex.load(), slot);
    // Slice 63 was the sixty-fourth command, the one the full queue dropped.
    EXPECT_FALSE (engine.processor.voiceBank.isSliceSounding (63));
    // One block drains the whole queue.
    EXPECT_EQ (engine.processor.commandFifo.getNumReady(), 0);
}

TEST (CommandQueue, PlayStopAndSliceChangedActOnTheBlocksSnapshot)
{
    struct Case
    {
        const char* name;
        std::vector<Command> commands;
        bool expectSounding;
    };
    // Index 4 lies past the four slices, and types 7 and -1 are not known commands. A sliceChanged
    // notice only restarts a slice that is already sounding, so on its own it starts nothing.
    const Case cases[] = {
        { "play auditions", { { Command::play, 1 } }, true },
        { "play out of range is ignored", { { Command::play, 4 } }, false },
        { "stop releases", { { Command::play, 1 }, { Command::stop, 1 } }, false },
        { "slice changed does not start a silent slice", { { Command::sliceChanged, 1 } }, false },
        { "unknown types are ignored", { { 7, 1 }, { -1, 1 } }, false },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        for (const auto& command : c.commands)
            engine.processor.pushCommand (command);

        engine.block();

        EXPECT_EQ (engine.onlySoundingSlice().has_value(), c.expectSounding) << c.name;
    }
}

TEST (CommandQueue, SliceChangedRestartsASoundingSliceAsAnAuditionWithItsNewSettings)
{
    Engine engine;
    // In Trigger mode note 61 starts slice 1 in slot 0.
    engine.block ({ noteOn (61) });

    // The true flag queues a sliceChanged notice. The block fades the note's voice and starts an
    // audition, marked by midiNote -1, at the new start: 0.25 of 48000 Hz is sample 12000.
    engine.processor.updateSlice (
        1, [] (Slice& s) { s.start = 0.25f; }, true);
    engine.block();

    EXPECT_EQ (engine.voice (0).state.load(), Voice::releasing);
    EXPECT_EQ (engine.voice (1).state.load(), Voice::playing);
    EXPECT_EQ (engine.voice (1).midiNote, -1);
    EXPECT_EQ (engine.voice (1).startSample, (double) 0.25f * rate);
}

TEST (CommandQueue, UpdateSliceOutsideTheListStillPostsANoticeThatTheBlockIgnores)
{
    Engine engine;
    // Index 9 lies past the four slices. The list is untouched, yet the notice is queued, and the
    // block discards it.
    engine.processor.updateSlice (
        9, [] (Slice& s) { s.start = 0.3f; }, true);

    EXPECT_EQ (engine.processor.slices.size(), 4);
    EXPECT_EQ (engine.processor.commandFifo.getNumReady(), 1);
    engine.block();
    EXPECT_EQ (engine.onlySoundingSlice(), std::nullopt);
}

TEST (Releases, StopAndTriggerNoteOffReachAnIndexNoLongerInTheList)
{
    const struct
    {
        const char* name;
        void (*release) (Engine&);
    } cases[] = {
        { "stop",
          [] (Engine& e)
          {
              e.processor.stopSlice (3);
              e.block();
          } },
        { "Trigger note-off", [] (Engine& e) { e.block ({ noteOff (63) }); } },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        engine.processor.playSlice (3);
        engine.block();
        // The list now holds three slices, but the voice keeps sliceIndex 3, and both stopSlice(3)
        // and note-off 63 still find it by that index.
        engine.processor.removeSlice (3);

        c.release (engine);

        EXPECT_EQ (engine.voice (0).state.load(), Voice::releasing) << c.name;
    }
}

TEST (SlicePitch, EveryStartPlaysAtTheSlicesOwnPitch)
{
    const struct
    {
        const char* name;
        void (*start) (Engine&);
        double increment;
    } cases[] = {
        { "Trigger note", [] (Engine& e) { e.block ({ noteOn (62) }); }, 1.5 },
        { "play",
          [] (Engine& e)
          {
              e.processor.playSlice (2);
              e.block();
          },
          1.5 },
        { "slice changed",
          [] (Engine& e)
          {
              e.block ({ noteOn (62) });
              e.processor.updateSlice (
                  2, [] (Slice& s) { s.pitch = 1.25f; }, true);
              e.block();
          },
          1.25 },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        // The false flag edits the slice without queuing a notice, so nothing restarts here.
        engine.processor.updateSlice (
            2, [] (Slice& s) { s.pitch = 1.5f; }, false);

        c.start (engine);

        const auto* voice = engine.playingVoice();
        ASSERT_NE (voice, nullptr) << c.name;
        EXPECT_EQ (voice->increment, c.increment) << c.name;
    }
}

TEST (TriggerMode, NotesFromTheOffsetPlayOneSliceEach)
{
    const struct
    {
        int note;
        std::optional<int> slice;
    } cases[] = { { 59, std::nullopt }, { 60, 0 }, { 61, 1 }, { 62, 2 }, { 63, 3 }, { 64, std::nullopt } };

    for (const auto& c : cases)
    {
        Engine engine;
        // Note n plays slice n - 60, so 59 and 64 fall outside the four slices and start nothing.
        engine.block ({ noteOn (c.note) });
        EXPECT_EQ (engine.onlySoundingSlice(), c.slice) << "note " << c.note;
    }
}

TEST (TriggerMode, NoteOffOutsideTheSlicesReleasesNothing)
{
    Engine engine;
    engine.block ({ noteOn (60), noteOn (61), noteOn (62), noteOn (63) });

    // Note 64 maps to slice 4, which does not exist, so none of the four voices is released.
    engine.block ({ noteOff (64) });

    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (engine.voice (slot).state.load(), Voice::playing);
}

TEST (TriggerMode, NoteReleasesEveryVoiceOfItsSliceWhateverStartedIt)
{
    Engine engine;
    engine.processor.playSlice (0);
    engine.block();

    // The note releases every voice on slice 0, including the audition in slot 0, and then starts
    // its own voice in slot 1.
    engine.block ({ noteOn (60) });

    EXPECT_EQ (engine.voice (0).state.load(), Voice::releasing);
    EXPECT_EQ (engine.voice (1).state.load(), Voice::playing);
}

TEST (TriggerMode, RepeatedNoteFadesThePreviousVoiceAndStartsANewOne)
{
    Engine engine;
    engine.block ({ noteOn (60) });

    // The same note again fades its earlier voice and starts a new one in the next slot instead of
    // reusing the old one.
    engine.block ({ noteOn (60) });

    EXPECT_EQ (engine.voice (0).state.load(), Voice::releasing);
    EXPECT_EQ (engine.voice (1).state.load(), Voice::playing);
    EXPECT_EQ (engine.voice (1).sliceIndex.load(), 0);
}

TEST (MidiNotes, DisabledSliceIgnoresNotesInEitherModeButCanBeAuditioned)
{
    for (const float midiMode : { 0.0f, 1.0f })
    {
        Engine engine;
        // 0 selects Trigger and 1 Sampler. selectedSlice defaults to 0, so in Sampler mode note 60
        // would also reach slice 0.
        engine.setParameter ("midiMode", midiMode);
        engine.processor.updateSlice (
            0, [] (Slice& s) { s.enabled = false; }, false);

        engine.block ({ noteOn (60) });
        EXPECT_EQ (engine.onlySoundingSlice(), std::nullopt) << "midiMode " << midiMode;

        // Auditions ignore the enabled flag.
        engine.processor.playSlice (0);
        engine.block();
        EXPECT_EQ (engine.onlySoundingSlice(), 0) << "midiMode " << midiMode;
    }
}

TEST (SamplerMode, NotesTransposeTheSelectedSliceAroundNote60)
{
    const struct
    {
        int note;
        double increment;
    } cases[] = {
        { 72, 3.0 }, { 48, 0.75 }, { 60, 1.5 }, { 67, 2.2474606037139893 }, // 1.5f times 2^(7/12) as a float
    };

    for (const auto& c : cases)
    {
        Engine engine;
        engine.setParameter ("midiMode", 1.0f);
        engine.setParameter ("noteOffset", 10.0f);
        engine.processor.updateSlice (
            2, [] (Slice& s) { s.pitch = 1.5f; }, false);
        engine.processor.selectedSlice = 2;

        engine.block ({ noteOn (c.note) });

        EXPECT_EQ (engine.onlySoundingSlice(), 2) << "note " << c.note;
        EXPECT_EQ (engine.voice (0).increment, c.increment) << "note " << c.note;
    }
}

TEST (SamplerMode, SameNoteRetriggersOnlyItsOwnVoiceOnThatSlice)
{
    Engine engine;
    engine.setParameter ("midiMode", 1.0f);
    engine.processor.playSlice (0);
    engine.block ({ noteOn (60), noteOn (64) });
    engine.processor.selectedSlice = 1;
    engine.block ({ noteOn (60) });
    engine.processor.selectedSlice = 0;

    // In Sampler mode a note retriggers only the voice holding the same note on the same slice.
    // Only slot 1 fades; the audition, note 64 and the slice 1 note keep playing, and the new note
    // takes slot 4.
    engine.block ({ noteOn (60) });

    // Slot by slot: the audition, notes 60 and 64 on slice 0, note 60 on slice 1, the new note 60.
    const int expected[] = { Voice::playing, Voice::releasing, Voice::playing, Voice::playing, Voice::playing };
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ (engine.voice (slot).state.load(), expected[slot]) << "slot " << slot;
}

TEST (SamplerMode, SelectionOutsideTheListIgnoresNotes)
{
    Engine engine;
    engine.setParameter ("midiMode", 1.0f);
    // Selection 4 lies past the four slices.
    engine.processor.selectedSlice = 4;

    engine.block ({ noteOn (60) });

    EXPECT_EQ (engine.onlySoundingSlice(), std::nullopt);
}

TEST (SamplerMode, EditedSliceBecomesAnAuditionThatItsNoteOffNoLongerStops)
{
    Engine engine;
    engine.setParameter ("midiMode", 1.0f);
    engine.processor.updateSlice (
        0, [] (Slice& s) { s.mode = 1; }, false);
    // selectedSlice is still 0, so in Sampler mode note 67 plays slice 0 in slot 0.
    engine.block ({ noteOn (67) });

    engine.processor.updateSlice (
        0, [] (Slice& s) { s.end = 0.4f; }, true);
    engine.block();
    // The restart turned the voice into an audition with midiNote -1, so this note-off matches
    // nothing.
    engine.block ({ noteOff (67) });

    EXPECT_EQ (engine.voice (1).state.load(), Voice::playing);
    EXPECT_EQ (engine.voice (1).midiNote, -1);
}

// Note-offs are matched by the current mode, not by the mode that started the voice. In Sampler
// mode note-off 62 finds the voice by its note, although the selection is slice 0. In Trigger mode
// note-off 63 maps to slice 3 and releases the voice that note 50 started there.
TEST (MidiModes, SwitchingModeChangesHowNoteOffsMatch)
{
    Engine triggerStarted;
    triggerStarted.block ({ noteOn (62) });
    triggerStarted.setParameter ("midiMode", 1.0f);
    triggerStarted.block ({ noteOff (62) });
    EXPECT_EQ (triggerStarted.voice (0).state.load(), Voice::releasing);

    Engine samplerStarted;
    samplerStarted.setParameter ("midiMode", 1.0f);
    samplerStarted.processor.selectedSlice = 3;
    samplerStarted.block ({ noteOn (50) });
    samplerStarted.setParameter ("midiMode", 0.0f);
    samplerStarted.block ({ noteOff (63) });
    EXPECT_EQ (samplerStarted.voice (0).state.load(), Voice::releasing);
}

TEST (MidiNotes, VelocityZeroNoteOnIsANoteOff)
{
    Engine engine;
    engine.block ({ noteOn (60) });

    engine.block ({ noteOn (60, 0) });

    EXPECT_EQ (engine.voice (0).state.load(), Voice::releasing);
    // Slot 1 staying idle shows the zero-velocity event started nothing.
    EXPECT_EQ (engine.voice (1).state.load(), Voice::idle);
}

TEST (MidiNotes, NoteOnAndOffInOneBlockAreSilent)
{
    Engine engine;

    const auto out = engine.block ({ noteOn (60), noteOff (60) });

    EXPECT_TRUE (engine.isSilent (out));
    // The voice ends the block at gain 0 and wrote no output.
    EXPECT_EQ (engine.voice (0).gain, 0.0f);
}

TEST (MidiNotes, EventsActAtTheStartOfTheBlockWhateverTheirPosition)
{
    Engine atStart, atEnd;

    const auto expected = atStart.block ({ noteOn (61) }, 0);
    const auto actual = atEnd.block ({ noteOn (61) }, blockSize - 1);

    EXPECT_FALSE (atStart.isSilent (expected));
    expectSameAudio (actual, expected, 1.0f);
}

// Both the queued audition and the note are refused while sampleBuffer is empty.
TEST (MidiNotes, NothingStartsWithoutASample)
{
    Engine engine (4, false);
    engine.processor.playSlice (0);

    const auto out = engine.block ({ noteOn (60) });

    EXPECT_TRUE (engine.isSilent (out));
    EXPECT_FALSE (engine.processor.voiceBank.isSliceSounding (0));
}

TEST (MidiNotes, VoiceOfADeletedSliceKeepsPlayingItsCopiedSettings)
{
    Engine reference, engine;
    reference.block ({ noteOn (60) });
    engine.block ({ noteOn (60) });

    // The list is now empty, yet the voice renders exactly what the untouched reference renders.
    engine.processor.clearSlices();

    expectSameAudio (engine.block(), reference.block(), 1.0f);
}

TEST (MasterVolume, ScalesEverySample)
{
    // Volume 0 must give exact zeros, and 0.5 and 0.3 an exact product with the reference output.
    for (const float volume : { 0.5f, 0.0f, 0.3f })
    {
        Engine reference, engine;
        engine.setParameter ("masterVolume", volume);

        const auto expected = reference.block ({ noteOn (60), noteOn (62) });
        const auto actual = engine.block ({ noteOn (60), noteOn (62) });

        expectSameAudio (actual, expected, volume);
    }
}

TEST (PrepareToPlay, SilencesVoicesAndHandsOverRateAndSample)
{
    Engine engine;
    engine.block ({ noteOn (60) });

    engine.processor.prepareToPlay (96000.0, 256);

    EXPECT_EQ (engine.processor.voiceBank.hostRate, 96000.0);
    EXPECT_EQ (engine.processor.voiceBank.sample, &engine.processor.sampleBuffer);
    EXPECT_EQ (engine.onlySoundingSlice(), std::nullopt);

    // An empty buffer is handed to the bank as nullptr, not as a pointer to zero frames.
    engine.processor.sampleBuffer.setSize (0, 0);
    engine.processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (engine.processor.voiceBank.sample, nullptr);
}
