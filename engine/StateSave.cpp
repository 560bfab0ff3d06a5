#include "TeskAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The FLAC writer converts the rate to an unsigned int; anything it cannot
// hold is a rate FLAC cannot carry, so the sample is saved without audio.
bool flacCanCarryRate (double rate) { return rate >= 1.0 && rate <= (double) std::numeric_limits<juce::uint32>::max(); }

// A 16-bit value, rounded to nearest and clamped, at the top of the 32 bits
// that the writer takes (it keeps the top 16 bits). The writer's own float
// conversion truncates where the reader scales, so a restored sample saved
// through it would lose a step on every save; these values come back exact.
int leftJustified16Bit (float sample)
{
    if (std::isnan (sample))
        return 0;

    const auto value = (int) std::lround (juce::jlimit (-32768.0f, 32767.0f, sample * 32768.0f));
    return value * 65536;
}

// Converts a chunk at a time, so a long sample is not duplicated whole.
void writeAs16Bit (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& sample)
{
    constexpr int framesPerChunk = 4096;
    const auto numChannels = sample.getNumChannels();
    std::vector<int> chunk ((size_t) (numChannels * framesPerChunk));
    std::vector<const int*> channels ((size_t) numChannels + 1, nullptr);
    for (int ch = 0; ch < numChannels; ++ch)
        channels[(size_t) ch] = chunk.data() + ch * framesPerChunk;

    for (int start = 0; start < sample.getNumSamples(); start += framesPerChunk)
    {
        const auto numFrames = juce::jmin (framesPerChunk, sample.getNumSamples() - start);
        for (int ch = 0; ch < numChannels; ++ch)
            std::transform (sample.getReadPointer (ch, start), sample.getReadPointer (ch, start) + numFrames,
                            chunk.begin() + ch * framesPerChunk, leftJustified16Bit);

        writer.write (channels.data(), numFrames);
    }
}

// The whole sample as the bytes of a 16-bit FLAC file, or nothing when no
// writer can be made for it (more than 8 channels, an impossible rate).
std::optional<juce::MemoryBlock> encodeAsFlac (const juce::AudioBuffer<float>& sample, double rate)
{
    if (! flacCanCarryRate (rate))
        return std::nullopt;

    juce::MemoryBlock image;
    juce::FlacAudioFormat flac;
    auto stream = std::make_unique<juce::MemoryOutputStream> (image, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream.get(), rate, (unsigned int) sample.getNumChannels(), 16, {}, 0));

    if (writer == nullptr)
        return std::nullopt;

    stream.release(); // the writer owns it now
    writeAs16Bit (*writer, sample);
    writer.reset(); // completes the stream and cuts the block to the bytes written
    return image;
}

juce::ValueTree sliceTree (const Slice& slice)
{
    juce::ValueTree tree ("Slice");
    tree.setProperty ("start", (double) slice.start, nullptr);
    tree.setProperty ("end", (double) slice.end, nullptr);
    tree.setProperty ("pitch", (double) slice.pitch, nullptr);
    tree.setProperty ("volume", (double) slice.volume, nullptr);
    tree.setProperty ("pan", (double) slice.pan, nullptr);
    tree.setProperty ("enabled", slice.enabled, nullptr);
    tree.setProperty ("mode", slice.mode == 1 ? "loop" : "shot", nullptr);
    tree.setProperty ("fadeInMs", (double) slice.fadeInMs, nullptr);
    tree.setProperty ("fadeOutMs", (double) slice.fadeOutMs, nullptr);
    return tree;
}
} // namespace

void TeskAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto* sample = sampleBuffer.getNumSamples() > 0 ? &sampleBuffer : nullptr;
    const auto tree = createStateTree (apvts, slices, selectedSlice.load(), sampleName, sample, sampleSourceRate);

    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

juce::ValueTree TeskAudioProcessor::createStateTree (juce::AudioProcessorValueTreeState& parameters,
                                                     SliceList& sliceList, int selected, const juce::String& name,
                                                     const juce::AudioBuffer<float>* sample, double sampleRate)
{
    juce::ValueTree root ("TeskPluginState");
    root.appendChild (parameters.copyState(), nullptr);
    root.setProperty ("selectedSlice", selected, nullptr);
    root.setProperty ("sampleName", name, nullptr);
    root.setProperty ("sampleSourceRate", sampleRate, nullptr);

    if (sample != nullptr && sample->getNumSamples() > 0)
        if (auto image = encodeAsFlac (*sample, sampleRate))
            root.setProperty ("sampleAudio", juce::var (std::move (*image)), nullptr);

    juce::ValueTree sliceTrees ("Slices");
    for (const auto& slice : *sliceList.snapshot())
        sliceTrees.appendChild (sliceTree (slice), nullptr);

    root.appendChild (sliceTrees, nullptr);
    return root;
}
