#pragma once

#include "Voice.h"

#include <array>

// The 32 voices and the sample that new voices read. While blocks run only the
// audio thread touches it; reset and sample hand-over happen between blocks.
class VoiceBank
{
public:
    static constexpr int numVoices = 32;

    void startVoice (int sliceIndex, int midiNote, const Slice& slice, float pitchRatio);
    void retriggerSlice (int sliceIndex, int midiNote, const Slice& slice, float pitchRatio);
    void releaseSlice (int sliceIndex);
    void releaseNote (int midiNote);
    void releaseSliceNote (int sliceIndex, int midiNote);
    bool isSliceSounding (int sliceIndex) const;
    void resetAll();
    void setSample (const juce::AudioBuffer<float>* newSample, double newSourceRate);
    void render (juce::AudioBuffer<float>& out, int numSamples);

    std::array<Voice, numVoices> voices;
    const juce::AudioBuffer<float>* sample = nullptr;
    double sourceRate = 44100.0;
    double hostRate = 44100.0;

private:
    Voice& freeSlot();

    template <typename Predicate>
    void releaseWhere (Predicate shouldRelease)
    {
        for (auto& voice : voices)
            if (voice.isActive() && shouldRelease (voice))
                voice.release();
    }
};
