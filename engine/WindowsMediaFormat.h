#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Stands in for the Windows Media runtime's audio format, which Linux lacks.
// It claims the same extensions; of them it decodes ".mp3" (with JUCE's own
// MP3 decoder) and yields no reader for the others, as a Windows machine
// without that runtime would.
class WindowsMediaFormat : public juce::AudioFormat
{
public:
    WindowsMediaFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;

private:
    juce::MP3AudioFormat mp3;
};

// WAV, AIFF, FLAC, Ogg Vorbis, then Windows Media: the order in which an
// import tries them. JUCE's own registerBasicFormats would put its MP3 format
// ahead of Windows Media on this platform.
void registerImportFormats (juce::AudioFormatManager& manager);
