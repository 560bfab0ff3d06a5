#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Small audio files written by the tests themselves into a folder that is
// deleted afterwards.
class AudioFixtures
{
public:
    AudioFixtures();
    ~AudioFixtures();

    juce::File file (const juce::String& name) const;

    // Writes the audio with the format's own writer; bitsPerSample 32 gives
    // float WAV and AIFF files that keep every value exactly.
    juce::File write (juce::AudioFormat& format, const juce::String& name, const juce::AudioBuffer<float>& audio,
                      double sampleRate, int bitsPerSample = 16) const;

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const;

    // An MP3 file made from the audio by Debian's lame encoder; no file when
    // lame is not installed.
    juce::File writeMp3 (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate) const;

    // Values that 16-bit files keep exactly, different in every channel.
    static juce::AudioBuffer<float> steps (int numChannels, int numFrames);

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (AudioFixtures)
};
