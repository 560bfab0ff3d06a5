#include "TeskAudioProcessor.h"

#include "SampleBudget.h"
#include "TransientDetection.h"

namespace
{
// The most frames the file's bytes can decode to. A compressed file's header
// is believed only as far as its codec could go (see SampleBudget). WAV and
// AIFF store every frame whole: a header announcing more (a truncated file, or
// a placeholder length left by a recorder) is believed only as far as the
// bytes go, so the sample is not padded out with silence that was never in
// the file. A header without a frame width is refused unless it announces no
// frames: JUCE's readers would divide by it, but never for an empty read.
juce::int64 framesBackedByFile (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto& format = reader.getFormatName();

    if (format == "FLAC file")
        return SampleBudget::framesBackedBy (fileBytes, SampleBudget::flacFile);
    if (format == "Ogg-Vorbis file")
        return SampleBudget::framesBackedBy (fileBytes, SampleBudget::vorbisFile);
    if (format == "MP3 file")
        return SampleBudget::framesBackedBy (fileBytes, SampleBudget::mp3File);

    const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);

    if (bytesPerFrame == 0)
        return reader.lengthInSamples == 0 ? 0 : SampleBudget::refused;

    return fileBytes / bytesPerFrame;
}
} // namespace

bool TeskAudioProcessor::loadSampleFile (const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
        return false;

    const auto numFrames = SampleBudget::framesToLoad (reader->numChannels, reader->lengthInSamples,
                                                       framesBackedByFile (*reader, file.getSize()),
                                                       SampleBudget::machineMemoryMegabytes());

    if (numFrames == SampleBudget::refused)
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
