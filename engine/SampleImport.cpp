#include "TeskAudioProcessor.h"

#include "SampleBudget.h"
#include "TransientDetection.h"

namespace
{
bool isUncompressed (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader)
{
    for (auto* format : formats)
        if (format->getFormatName() == reader.getFormatName())
            return ! format->isCompressed();

    return false;
}

// An uncompressed file cannot hold more frames than its bytes allow. A header
// announcing more (a truncated file, or a placeholder length left by a
// recorder) is believed only that far, so the sample is not padded out with
// silence that was never in the file. A header without a frame width is
// refused (-1) unless it announces no frames: JUCE's readers would divide by
// it, but never for an empty read.
juce::int64 framesToRead (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                          const juce::File& file)
{
    if (! isUncompressed (formats, reader))
        return reader.lengthInSamples;

    const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);

    if (bytesPerFrame == 0)
        return reader.lengthInSamples == 0 ? 0 : -1;

    return juce::jmin (reader.lengthInSamples, file.getSize() / bytesPerFrame);
}
} // namespace

bool TeskAudioProcessor::loadSampleFile (const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
        return false;

    const auto numFrames = framesToRead (formatManager, *reader, file);

    if (! SampleBudget::allows (reader->numChannels, numFrames))
        return false;

    // Decoding happens here, before anything the audio thread reads is touched.
    // Cleared first: frames a reader skips (an unsupported bit depth) stay
    // silent instead of holding whatever the heap held.
    juce::AudioBuffer<float> decoded ((int) reader->numChannels, (int) numFrames);
    decoded.clear();
    reader->read (&decoded, 0, (int) numFrames, 0, true, true);

    installSample (std::move (decoded), reader->sampleRate, SliceList::share ({}), 0, true);
    sampleName = file.getFileName();
    return true;
}

void TeskAudioProcessor::autoDetectSlices (float sensitivity)
{
    if (sampleBuffer.getNumChannels() == 0 || sampleBuffer.getNumSamples() == 0)
        return;

    slices.assign (detectTransients (sampleBuffer.getReadPointer (0), sampleBuffer.getNumSamples(), sampleSourceRate,
                                     sensitivity));
}
