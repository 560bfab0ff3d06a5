/*
 * Gives each instance its own new folder under the system temp directory and deletes it, with all
 * it holds, on destruction. Audio goes in through a JUCE writer, as raw bytes, or via lame run on
 * a WAV copy. Every writer returns the path whether or not a file was produced.
 */
#include "AudioFixtures.h"

// With numbers in brackets turned off, getNonexistentChildFile still picks a name not yet in use,
// so fixtures alive at the same time get separate folders.
AudioFixtures::AudioFixtures()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("tesk-fixtures", {}, false))
{
    folder.createDirectory();
}

AudioFixtures::~AudioFixtures() { folder.deleteRecursively(); }

juce::File AudioFixtures::file (const juce::String& name) const { return folder.getChildFile (name); }

juce::File AudioFixtures::write (juce::AudioFormat& format, const juce::String& name,
                                 const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample) const
{
    auto target = file (name);
    auto stream = target.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

    // Without a writer the stream remains owned by the unique_ptr and is closed when the function
    // returns.
    if (writer != nullptr)
    {
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    return target;
}

juce::File AudioFixtures::writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
{
    auto target = file (name);
    target.replaceWithData (bytes.getData(), bytes.getSize());
    return target;
}

juce::File AudioFixtures::writeMp3 (const juce::String& name, const juce::AudioBuffer<float>& audio,
                                    double sampleRate) const
{
    juce::WavAudioFormat wav;
    const auto source = write (wav, name + ".source.wav", audio, sampleRate);
    const auto target = file (name);
    juce::ChildProcess lame;

    // The intermediate WAV stays beside the MP3. If lame cannot start, the target is never
    // written, and the wait is capped at 20 seconds.
    if (lame.start (juce::StringArray { "lame", "--quiet", source.getFullPathName(), target.getFullPathName() }))
        lame.waitForProcessToFinish (20000);

    return target;
}

juce::AudioBuffer<float> AudioFixtures::steps (int numChannels, int numFrames)
{
    juce::AudioBuffer<float> audio (numChannels, numFrames);

    // Each channel steps by channel + 3 per frame through 64 levels from -0.5 to 31/64, all
    // multiples of 1/64. For frame 11, channel 0 gives (33 - 32) / 64 and channel 1 gives (44 -
    // 32) / 64 = 0.1875.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numFrames; ++i)
            audio.setSample (channel, i, (float) ((i * (channel + 3)) % 64 - 32) / 64.0f);

    return audio;
}
