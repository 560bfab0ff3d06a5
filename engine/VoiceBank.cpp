/*
 * Holds a fixed set of voices and routes events to them. A start takes the first idle voice, and a
 * release reaches every active voice that matches a slice, a note or both. Render hands the same
 * output buffer to each voice in turn. New voices are given the bank's current sample pointer and
 * rates, which setSample and the public fields change between blocks.
 */
#include "VoiceBank.h"

namespace
{
int sliceOf (const Voice& voice) { return voice.sliceIndex.load (std::memory_order_relaxed); }
} // namespace

void VoiceBank::startVoice (int sliceIndex, int midiNote, const Slice& slice, float pitchRatio)
{
    freeSlot().start (slice, sliceIndex, midiNote, sample, sourceRate, hostRate, pitchRatio);
}

// With every voice busy, slot 0 is cut without a fade and reused.
Voice& VoiceBank::freeSlot()
{
    for (auto& voice : voices)
        if (! voice.isActive())
            return voice;

    voices[0].reset();
    return voices[0];
}

// Releasing first means releaseSlice cannot catch the voice that startVoice is about to start.
void VoiceBank::retriggerSlice (int sliceIndex, int midiNote, const Slice& slice, float pitchRatio)
{
    releaseSlice (sliceIndex);
    startVoice (sliceIndex, midiNote, slice, pitchRatio);
}

void VoiceBank::releaseSlice (int sliceIndex)
{
    releaseWhere ([sliceIndex] (const Voice& voice) { return sliceOf (voice) == sliceIndex; });
}

void VoiceBank::releaseNote (int midiNote)
{
    releaseWhere ([midiNote] (const Voice& voice) { return voice.midiNote == midiNote; });
}

void VoiceBank::releaseSliceNote (int sliceIndex, int midiNote)
{
    releaseWhere ([sliceIndex, midiNote] (const Voice& voice)
                  { return sliceOf (voice) == sliceIndex && voice.midiNote == midiNote; });
}

// A voice in its release still counts, since isActive is true for every state but idle.
bool VoiceBank::isSliceSounding (int sliceIndex) const
{
    for (const auto& voice : voices)
        if (voice.isActive() && sliceOf (voice) == sliceIndex)
            return true;

    return false;
}

void VoiceBank::resetAll()
{
    for (auto& voice : voices)
        voice.reset();
}

void VoiceBank::setSample (const juce::AudioBuffer<float>* newSample, double newSourceRate)
{
    sample = newSample;
    sourceRate = newSourceRate;
}

void VoiceBank::render (juce::AudioBuffer<float>& out, int numSamples)
{
    for (auto& voice : voices)
        voice.render (out, numSamples);
}
