/*
 * Runs the audio thread's side of the processor. Each block takes one snapshot of the slice list
 * and drains the editor's queued commands against the voice bank. It then turns MIDI note-ons and
 * note-offs into voice starts and releases, renders, and scales by master volume. pushCommand
 * writes the command FIFO on the editor side, and only popCommand here reads it. In slice mode a
 * note picks slice note minus offset; in sampler mode every note plays the selected slice, pitched
 * relative to note 60.
 */
#include "TeskAudioProcessor.h"

#include <cmath>

namespace
{
constexpr int samplerRootNote = 60;

using Slices = std::vector<Slice>;

bool isInList (const Slices& slices, int index) { return index >= 0 && index < (int) slices.size(); }

void applyCommand (VoiceBank& bank, const Slices& slices, Command command)
{
    const int index = command.sliceIndex;

    switch (command.type)
    {
    case Command::play:
        // Auditions ignore the enabled flag.
        if (isInList (slices, index) && bank.sample != nullptr)
            bank.retriggerSlice (index, -1, slices[(size_t) index], slices[(size_t) index].pitch);
        break;

    case Command::stop:
        bank.releaseSlice (index);
        break;

    case Command::sliceChanged:
        if (isInList (slices, index) && bank.isSliceSounding (index))
            bank.retriggerSlice (index, -1, slices[(size_t) index], slices[(size_t) index].pitch);
        break;

    default:
        break;
    }
}

struct MidiSettings
{
    bool samplerMode;
    int noteOffset;
    int selectedSlice;
};

void applyNoteOn (VoiceBank& bank, const Slices& slices, const MidiSettings& settings, int note)
{
    if (bank.sample == nullptr)
        return;

    // Example: with noteOffset 36, note 38 picks slice 2 in slice mode, while sampler mode ignores
    // the note here and takes the selected slice.
    const int index = settings.samplerMode ? settings.selectedSlice : note - settings.noteOffset;

    if (! isInList (slices, index) || ! slices[(size_t) index].enabled)
        return;

    const auto& slice = slices[(size_t) index];

    if (! settings.samplerMode)
    {
        bank.retriggerSlice (index, note, slice, slice.pitch);
        return;
    }

    // Chromatic around the fixed root; the same note on the same slice retriggers.
    const float ratio = (float) std::pow (2.0, (note - samplerRootNote) / 12.0) * slice.pitch;
    // Example for the ratio above: note 72 on a slice with pitch 1.0 gives 2^(12/12) = 2.0, an
    // octave up; note 60 keeps the slice's own pitch.
    bank.releaseSliceNote (index, note);
    bank.startVoice (index, note, slice, ratio);
}

// Note-off mirrors note-on's mapping: sampler mode releases by note number, slice mode by the
// slice index note minus offset.
void applyNoteOff (VoiceBank& bank, const MidiSettings& settings, int note)
{
    if (settings.samplerMode)
        bank.releaseNote (note);
    else
        bank.releaseSlice (note - settings.noteOffset);
}
} // namespace

// An empty sample buffer is handed to the bank as null rather than as a zero-length buffer.
void TeskAudioProcessor::prepareToPlay (double sampleRate, int)
{
    voiceBank.hostRate = sampleRate;
    voiceBank.resetAll();
    voiceBank.setSample (sampleBuffer.getNumSamples() > 0 ? &sampleBuffer : nullptr, sampleSourceRate);
}

void TeskAudioProcessor::releaseResources() {}

void TeskAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Cleared first so that whatever the host left in the buffer never reaches the output.
    buffer.clear();

    // One snapshot serves every command and note of the block; if it holds
    // the last reference to a replaced list, that list is freed at the end.
    const SliceList::Snapshot snapshot = slices.snapshot();
    const Slices& list = *snapshot;

    Command command;
    // Every queued command is drained in each block, so an editor action waits at most one block
    // and acts before this block's MIDI.
    while (popCommand (command))
        applyCommand (voiceBank, list, command);

    // Mode, offset and selected slice are read once per block, so a change made mid-block takes
    // effect from the next block.
    const MidiSettings settings { (int) apvts.getRawParameterValue ("midiMode")->load() != 0,
                                  (int) apvts.getRawParameterValue ("noteOffset")->load(), selectedSlice.load() };

    // Every event acts at the start of the block, before anything renders.
    for (const auto event : midiMessages)
    {
        const auto message = event.getMessage();

        if (message.isNoteOn())
            applyNoteOn (voiceBank, list, settings, message.getNoteNumber());
        else if (message.isNoteOff())
            applyNoteOff (voiceBank, settings, message.getNoteNumber());
    }

    voiceBank.render (buffer, buffer.getNumSamples());

    // One gain for all channels, applied after rendering so that it scales every voice alike.
    const float masterVolume = apvts.getRawParameterValue ("masterVolume")->load();
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), masterVolume, buffer.getNumSamples());
}

void TeskAudioProcessor::pushCommand (Command command)
{
    // A full queue drops the command; the pending ones stay.
    const auto scope = commandFifo.write (1);

    // A one-element write lands in exactly one of the two ring blocks, depending on where the ring
    // wraps; both empty means the queue was full.
    if (scope.blockSize1 > 0)
        commands[(size_t) scope.startIndex1] = command;
    else if (scope.blockSize2 > 0)
        commands[(size_t) scope.startIndex2] = command;
}

bool TeskAudioProcessor::popCommand (Command& out)
{
    // Returns false once the queue is empty, which ends the drain loop in processBlock.
    const auto scope = commandFifo.read (1);

    if (scope.blockSize1 > 0)
        out = commands[(size_t) scope.startIndex1];
    else if (scope.blockSize2 > 0)
        out = commands[(size_t) scope.startIndex2];
    else
        return false;

    return true;
}

void TeskAudioProcessor::playSlice (int sliceIndex) { pushCommand ({ Command::play, sliceIndex }); }

void TeskAudioProcessor::stopSlice (int sliceIndex) { pushCommand ({ Command::stop, sliceIndex }); }

void TeskAudioProcessor::updateSlice (int index, const std::function<void (Slice&)>& edit, bool postSliceChanged)
{
    // The list changes first, so the block that sees the notice sees the edit.
    slices.update (index, edit);

    if (postSliceChanged)
        pushCommand ({ Command::sliceChanged, index });
}
