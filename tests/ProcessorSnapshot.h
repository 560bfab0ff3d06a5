#pragma once

#include "AudioFixtures.h"
#include "SliceEquality.h"
#include "TeskAudioProcessor.h"

#include <vector>

// Everything an import may change, to show that a failed one changed none of it.
struct ProcessorSnapshot
{
    explicit ProcessorSnapshot (TeskAudioProcessor& processor)
        : name (processor.sampleName), rate (processor.sampleSourceRate),
          channels (processor.sampleBuffer.getNumChannels()), frames (processor.sampleBuffer.getNumSamples()),
          storage (processor.sampleBuffer.getReadPointer (0)), slices (*processor.slices.snapshot()),
          selected (processor.selectedSlice.load()), bankSample (processor.voiceBank.sample),
          bankRate (processor.voiceBank.sourceRate)
    {
        for (const auto& voice : processor.voiceBank.voices)
            voiceStates.push_back (voice.state.load());
    }

    bool operator== (const ProcessorSnapshot& other) const
    {
        return name == other.name && rate == other.rate && channels == other.channels && frames == other.frames &&
               storage == other.storage && slices == other.slices && selected == other.selected &&
               bankSample == other.bankSample && bankRate == other.bankRate && voiceStates == other.voiceStates;
    }

    juce::String name;
    double rate;
    int channels, frames;
    const float* storage;
    std::vector<Slice> slices;
    int selected;
    const juce::AudioBuffer<float>* bankSample;
    double bankRate;
    std::vector<int> voiceStates;
};

// A processor with a sample, two slices, a selection and a voice sounding: all
// that a failed import must leave as it was.
inline void loadSampleWithSlicesAndASoundingVoice (TeskAudioProcessor& processor, const AudioFixtures& fixtures)
{
    juce::WavAudioFormat wav;
    processor.loadSampleFile (fixtures.write (wav, "loaded.wav", AudioFixtures::steps (1, 32000), 32000.0));
    processor.addSlice (0.0f, 0.5f);
    processor.addSlice (0.5f, 1.0f);
    processor.selectedSlice = 1;

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    processor.playSlice (0);
    processor.processBlock (block, midi);
}
