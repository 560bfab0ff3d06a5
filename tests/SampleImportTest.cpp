/*
 * Tests importing a sample file through loadSampleFile. Each supported format is written as a 48
 * kHz stereo fixture and read back, lossless ones frame for frame. Further tests check that an
 * import resets slices, selection and voices, and that a zero-frame file still installs. They also
 * check that every unreadable or missing file returns false and leaves the processor equal to a
 * ProcessorSnapshot taken beforehand.
 */
#include "AudioFixtures.h"
#include "ProcessorSnapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// 4800 frames, a tenth of a second at the fixtures' 48 kHz.
constexpr int fixtureFrames = 4800;

struct FormatCase
{
    const char* fileName;
    // Writes the audio as this case's file and returns it. The MP3 writer depends on an external
    // encoder, so the returned file may not exist.
    std::function<juce::File (const AudioFixtures&, const juce::AudioBuffer<float>&)> write;
    bool lossless;
};

// The name is captured by value as a pointer, which stays valid because every caller passes a
// string literal.
template <typename Format>
auto writeWith (const char* name)
{
    return [name] (const AudioFixtures& fixtures, const juce::AudioBuffer<float>& audio)
    {
        Format format;
        return fixtures.write (format, name, audio, 48000.0);
    };
}

// Stops at the first differing frame. ASSERT_EQ returns only from this helper, so the calling test
// goes on to its next case.
void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int numFrames)
{
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < numFrames; ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
                << "channel " << channel << ", frame " << i;
}
} // namespace

TEST (SampleImport, EveryFormatLoadsAtItsOwnRateWithAllChannels)
{
    AudioFixtures fixtures;
    const auto audio = AudioFixtures::steps (2, fixtureFrames);

    const FormatCase cases[] = {
        { "stereo48k.wav", writeWith<juce::WavAudioFormat> ("stereo48k.wav"), true },
        { "stereo48k.aiff", writeWith<juce::AiffAudioFormat> ("stereo48k.aiff"), true },
        { "stereo48k.flac", writeWith<juce::FlacAudioFormat> ("stereo48k.flac"), true },
        { "stereo48k.ogg", writeWith<juce::OggVorbisAudioFormat> ("stereo48k.ogg"), false },
        { "stereo48k.mp3",
          [] (const AudioFixtures& f, const juce::AudioBuffer<float>& a)
          { return f.writeMp3 ("stereo48k.mp3", a, 48000.0); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = c.write (fixtures, audio);
        // A missing fixture counts as a failure, but the loop moves on so that one absent encoder
        // does not hide the other formats.
        if (! file.existsAsFile())
        {
            ADD_FAILURE() << "fixture not written (is lame installed?)";
            continue;
        }

        TeskAudioProcessor processor;
        ASSERT_TRUE (processor.loadSampleFile (file));
        // The file's own rate is kept, not converted, and the voice bank is handed the same buffer
        // and rate.
        EXPECT_EQ (processor.sampleSourceRate, 48000.0);
        EXPECT_EQ (processor.sampleBuffer.getNumChannels(), 2);
        EXPECT_EQ (processor.sampleName, c.fileName);
        EXPECT_EQ (processor.voiceBank.sample, &processor.sampleBuffer);
        EXPECT_EQ (processor.voiceBank.sourceRate, 48000.0);

        if (c.lossless)
        {
            ASSERT_EQ (processor.sampleBuffer.getNumSamples(), fixtureFrames);
            expectSameAudio (processor.sampleBuffer, audio, fixtureFrames);
        }
        else
        {
            // Lossy coders add their own delay and padding.
            EXPECT_GE (processor.sampleBuffer.getNumSamples(), fixtureFrames);
            // Lossy output is not compared frame by frame; a magnitude above 0.1 only shows that
            // real audio arrived.
            EXPECT_GT (processor.sampleBuffer.getMagnitude (0, processor.sampleBuffer.getNumSamples()), 0.1f);
        }
    }
}

TEST (SampleImport, AnImportEmptiesTheSliceListSelectsTheFirstSliceAndSilencesTheVoices)
{
    AudioFixtures fixtures;
    juce::WavAudioFormat wav;
    TeskAudioProcessor processor;
    loadSampleWithSlicesAndASoundingVoice (processor, fixtures);
    // Ten more slices and selection 7 make the reset visible: the import must empty a long list
    // and bring the selection back from above zero.
    for (int i = 2; i < 12; ++i)
        processor.addSlice ((float) i * 0.1f, (float) i * 0.1f + 0.1f);
    processor.selectedSlice = 7;
    ASSERT_TRUE (processor.voiceBank.isSliceSounding (0));

    ASSERT_TRUE (processor.loadSampleFile (fixtures.write (wav, "mono.wav", AudioFixtures::steps (1, 100), 44100.0)));

    EXPECT_EQ (processor.slices.size(), 0);
    EXPECT_EQ (processor.selectedSlice.load(), 0);
    for (const auto& voice : processor.voiceBank.voices)
        EXPECT_FALSE (voice.isActive());
}

TEST (SampleImport, AFileWithoutFramesIsInstalledAsAnEmptySample)
{
    AudioFixtures fixtures;
    juce::WavAudioFormat wav;
    TeskAudioProcessor processor;

    // A stereo buffer of zero frames at 22050 Hz still imports, and its rate and name are taken
    // although there is no audio.
    ASSERT_TRUE (
        processor.loadSampleFile (fixtures.write (wav, "empty.wav", juce::AudioBuffer<float> (2, 0), 22050.0)));

    EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.sampleSourceRate, 22050.0);
    EXPECT_EQ (processor.sampleName, "empty.wav");
    EXPECT_EQ (processor.voiceBank.sample, &processor.sampleBuffer);
}

TEST (SampleImport, AFileNoFormatCanReadAnswersFalseAndChangesNothing)
{
    AudioFixtures fixtures;
    juce::WavAudioFormat wav;
    const auto audio = AudioFixtures::steps (2, 100);
    juce::MemoryBlock wavBytes;
    fixtures.write (wav, "source.wav", audio, 48000.0).loadFileAsData (wavBytes);
    // Bytes no audio format parses, stored below under each audio extension.
    const juce::MemoryBlock text ("not audio at all, just a few words of text\n", 44);

    // WAV bytes under a .txt or .wma name fail, which shows the extension picks the reader and the
    // content alone does not.
    const struct
    {
        const char* what;
        juce::File file;
    } cases[] = {
        { "an extension no format claims", fixtures.writeBytes ("audio.txt", wavBytes) },
        { "WAV content under a Windows Media extension", fixtures.writeBytes ("audio.wma", wavBytes) },
        { "text under a WAV extension", fixtures.writeBytes ("text.wav", text) },
        { "text under an AIFF extension", fixtures.writeBytes ("text.aiff", text) },
        { "text under a FLAC extension", fixtures.writeBytes ("text.flac", text) },
        { "text under an Ogg extension", fixtures.writeBytes ("text.ogg", text) },
        { "text under an MP3 extension", fixtures.writeBytes ("text.mp3", text) },
        { "an empty file", fixtures.writeBytes ("nothing.wav", {}) },
        { "a file that does not exist", fixtures.file ("missing.wav") },
    };

    TeskAudioProcessor processor;
    loadSampleWithSlicesAndASoundingVoice (processor, fixtures);
    ASSERT_TRUE (processor.voiceBank.isSliceSounding (0));
    // Captured once the sample, slices and a sounding voice are in place; each failed import is
    // compared against it.
    const ProcessorSnapshot before (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (processor.loadSampleFile (c.file));
        // One processor goes through every case, so a change left behind by one failed import also
        // shows in all later cases.
        EXPECT_TRUE (ProcessorSnapshot (processor) == before);
    }
}
