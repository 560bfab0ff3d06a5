/*
 * Acts as a read-only format that claims the Windows Media extensions but hands only .mp3 files to
 * a held JUCE MP3 decoder, refusing the rest. It reports no fixed rates or bit depths and makes no
 * writer.
 */
#include "WindowsMediaFormat.h"

WindowsMediaFormat::WindowsMediaFormat()
    : juce::AudioFormat ("Windows Media", juce::StringArray (".mp3", ".wmv", ".asf", ".wm", ".wma"))
{
}

juce::Array<int> WindowsMediaFormat::getPossibleSampleRates() { return {}; }
juce::Array<int> WindowsMediaFormat::getPossibleBitDepths() { return {}; }
bool WindowsMediaFormat::canDoStereo() { return true; }
bool WindowsMediaFormat::canDoMono() { return true; }
bool WindowsMediaFormat::isCompressed() { return true; }

// A stream of any other kind has no file name to check, so it goes to the MP3 decoder whatever it
// holds.
juce::AudioFormatReader* WindowsMediaFormat::createReaderFor (juce::InputStream* sourceStream,
                                                              bool deleteStreamIfOpeningFails)
{
    // Only a file stream tells which extension it was opened for.
    if (auto* fileStream = dynamic_cast<juce::FileInputStream*> (sourceStream))
    {
        if (! fileStream->getFile().hasFileExtension (".mp3"))
        {
            // Keeps the AudioFormat ownership rule: on failure the stream is deleted only if the
            // caller asked for that.
            if (deleteStreamIfOpeningFails)
                delete sourceStream;

            return nullptr;
        }
    }

    return mp3.createReaderFor (sourceStream, deleteStreamIfOpeningFails);
}

juce::AudioFormatWriter* WindowsMediaFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                              const juce::StringPairArray&, int)
{
    return nullptr;
}

void registerImportFormats (juce::AudioFormatManager& manager)
{
    // Only WAV is registered as the manager's default format.
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
    manager.registerFormat (new WindowsMediaFormat(), false);
}
