#pragma once

#include "SliceEquality.h"
#include "TeskAudioProcessor.h"
#include "TreeBlockReader.h"

// Small helpers shared by the saved-state tests.
namespace stateTest
{
inline juce::MemoryBlock save (TeskAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (TeskAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock toBlock (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

inline juce::ValueTree toTree (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

inline Slice makeSlice (float start, float end, int mode)
{
    Slice slice;
    slice.start = start;
    slice.end = end;
    slice.mode = mode;
    return slice;
}

// A slice with every field away from its default, none of them exact in binary.
inline Slice unusualSlice()
{
    auto slice = makeSlice (0.1f, 0.3f, 1);
    slice.pitch = 0.7f;
    slice.volume = 1.9f;
    slice.pan = -0.33f;
    slice.enabled = false;
    slice.fadeInMs = 0.2f;
    slice.fadeOutMs = 7.7f;
    return slice;
}

// Channel c, frame i holds (i + 1) / 64 * (c odd ? -1 : 1): values on the
// 16-bit grid, different in every channel, so order and scaling both show.
inline juce::AudioBuffer<float> rampSample (int numChannels, int numFrames)
{
    juce::AudioBuffer<float> sample (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            sample.setSample (c, i, (float) ((i % 64) + 1) / 64.0f * (c % 2 == 1 ? -1.0f : 1.0f));
    return sample;
}

// A processor holding a sample, as an import would leave it (no audio thread runs in these tests).
inline void giveSample (TeskAudioProcessor& processor, juce::AudioBuffer<float> sample, double rate,
                        const juce::String& name = "drums.wav")
{
    processor.sampleBuffer = std::move (sample);
    processor.sampleSourceRate = rate;
    processor.sampleName = name;
}

inline std::unique_ptr<juce::AudioFormatReader> flacReaderFor (const juce::MemoryBlock& image)
{
    juce::FlacAudioFormat flac;
    return std::unique_ptr<juce::AudioFormatReader> (
        flac.createReaderFor (new juce::MemoryInputStream (image, false), true));
}

inline float parameterValue (TeskAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline void setParameter (TeskAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace stateTest
