/*
 * Makes malformed audio files, some built byte by byte and some patched from files written by JUCE
 * or lame, and loads each into a fresh processor. A case whose maxFrames is refused must fail and
 * leave a snapshot of a processor with slices and a sounding voice unchanged. Any other case must
 * load two channels, at most maxFrames long, with every value finite and within ±1. Its first
 * intactFrames frames must equal the audio written.
 */
#include "AudioFixtures.h"
#include "FlacClaims.h"
#include "ProcessorSnapshot.h"
#include "SampleBudget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Files whose headers lie, or which end early: each is refused, leaving the
// processor as it was, or loads only what its bytes can hold. None may crash,
// hang, or allocate what it announces.
namespace
{
// Interleaved little-endian 16-bit frames. The steps values lie from -0.5 to 31/64, so they scale
// to -16384..15872 and never overflow a short.
juce::MemoryBlock pcm16 (const juce::AudioBuffer<float>& audio, int numFrames)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < numFrames; ++i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            out.writeShort ((short) std::lround (audio.getSample (channel, i) * 32768.0f));
    return out.getMemoryBlock();
}

juce::MemoryBlock wavFile (int channels, int bits, juce::uint32 announcedDataBytes, const juce::MemoryBlock& data)
{
    // Two 16-bit channels give 4 bytes per frame, which also sets the byte-rate and block-align
    // fields below.
    const auto bytesPerFrame = channels * bits / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size is the 36 header bytes after it plus the announced data, clamped so a claim
    // near 4 GiB cannot wrap around in 32 bits.
    out.writeInt ((int) juce::jmin<juce::uint64> (0xffffffff, 36 + (juce::uint64) announcedDataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    // The announced size is written as given; the bytes that follow may be fewer or more than it
    // says.
    out.writeInt ((int) announcedDataBytes);
    out << data;
    return out.getMemoryBlock();
}

// A COMM chunk at 44100 Hz, and an SSND chunk only when there is data.
juce::MemoryBlock aiffFile (int channels, int bits, juce::int32 announcedFrames, const juce::MemoryBlock& data)
{
    const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    juce::MemoryOutputStream body;
    body.write ("AIFFCOMM", 8);
    body.writeIntBigEndian (18);
    body.writeShortBigEndian ((short) channels);
    body.writeIntBigEndian (announcedFrames);
    body.writeShortBigEndian ((short) bits);
    body.write (rate44100, sizeof (rate44100));
    if (data.getSize() > 0)
    {
        body.write ("SSND", 4);
        // The SSND size counts the offset and block-size words as well as the sample bytes.
        body.writeIntBigEndian ((int) data.getSize() + 8);
        body.writeIntBigEndian (0); // offset
        body.writeIntBigEndian (0); // block size
        body << data;
    }

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

// An MP3 whose VBR tag ("Xing" or "Info", as lame writes) counts this many MPEG frames.
juce::MemoryBlock withMp3FrameCount (juce::MemoryBlock mp3, juce::uint32 frames)
{
    auto* bytes = static_cast<juce::uint8*> (mp3.getData());
    for (size_t i = 0; i + 12 <= mp3.getSize(); ++i)
    {
        // The flags word sits at bytes 4 to 7 after the tag, and bit 0 of its last byte marks a
        // frame count, which follows as a big-endian 32-bit value. The bound i + 12 <= size keeps
        // all these bytes inside the block.
        if ((memcmp (bytes + i, "Xing", 4) == 0 || memcmp (bytes + i, "Info", 4) == 0) && (bytes[i + 7] & 1) != 0)
        {
            for (int b = 0; b < 4; ++b)
                bytes[i + 8 + (size_t) b] = (juce::uint8) (frames >> (24 - 8 * b));
            return mp3;
        }
    }
    // An empty block when no tag carrying a frame count is found, as when lame did not run and the
    // MP3 bytes are empty.
    return {};
}

// An Ogg stream whose last page claims to end at this sample, its checksum redone.
juce::MemoryBlock withOggEndPosition (juce::MemoryBlock ogg, juce::int64 position)
{
    auto* bytes = static_cast<juce::uint8*> (ogg.getData());
    // Searches back from the last possible start for the OggS capture pattern; the file's last
    // page runs to its end.
    auto page = ogg.getSize() - 4;
    while (page > 0 && memcmp (bytes + page, "OggS", 4) != 0)
        --page;

    // The granule position is 8 little-endian bytes at offset 6 of the page header.
    for (int b = 0; b < 8; ++b)
        bytes[page + 6 + (size_t) b] = (juce::uint8) (position >> (8 * b));
    // The checksum field must read zero while the page's CRC is computed over it.
    memset (bytes + page + 22, 0, 4);

    // The Ogg page CRC-32: polynomial 0x04c11db7, no bit reflection, starting at 0, stored
    // little-endian in the field just cleared.
    juce::uint32 crc = 0;
    for (auto i = page; i < ogg.getSize(); ++i)
    {
        crc ^= (juce::uint32) bytes[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int b = 0; b < 4; ++b)
        bytes[page + 22 + (size_t) b] = (juce::uint8) (crc >> (8 * b));
    return ogg;
}

// Zeros after the last frame: bytes that back a longer claim but hold nothing.
juce::MemoryBlock paddedTo (juce::MemoryBlock bytes, size_t numBytes)
{
    // Grows the block with zero bytes; a block already this large is left as it is.
    bytes.ensureSize (numBytes, true);
    return bytes;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock firstBytes (juce::MemoryBlock bytes, size_t numBytes)
{
    // Every call here asks for fewer bytes than the block holds, so this only truncates.
    bytes.setSize (numBytes);
    return bytes;
}

juce::AudioBuffer<float> firstFrames (const juce::AudioBuffer<float>& audio, int numFrames)
{
    juce::AudioBuffer<float> head (audio.getNumChannels(), numFrames);
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        head.copyFrom (channel, 0, audio, channel, 0, numFrames);
    return head;
}

// The most frames SampleBudget allows a file of this many bytes in this codec to yield; cases use
// it as their maxFrames.
int framesBacked (const juce::MemoryBlock& bytes, SampleBudget::FramesPerBytes codec)
{
    return (int) SampleBudget::framesBackedBy ((juce::int64) bytes.getSize(), codec);
}

// Eight channels of FLAC claiming more frames than an int holds, padded until
// its bytes back more float data than half of this machine's memory (or, on a
// machine beyond 128 GiB, more frames than an int holds).
juce::MemoryBlock flacBackingMoreThanThisMachineHolds (const juce::MemoryBlock& eightChannelFlac)
{
    const auto framesOverBudget =
        juce::jmin (FlacClaims::eightChannelFramesOverThisMachine(), (juce::int64) std::numeric_limits<int>::max() + 1);
    // Bytes that back framesOverBudget frames at the budget's FLAC ratio. Integer division rounds
    // down, and the extra byte makes the padded file back strictly more than that.
    const auto bytes = framesOverBudget * SampleBudget::flacFile.bytes / SampleBudget::flacFile.frames + 1;
    return paddedTo (FlacClaims::withTotalSamples (eightChannelFlac, 0xffffffffu), (size_t) bytes);
}

// A maxFrames of -1 marks a case that must be refused; no real frame bound is negative.
constexpr int refused = -1;

struct BadFile
{
    const char* what;
    juce::File file;
    int maxFrames;    // refused, or the most frames the import may hold
    int intactFrames; // leading frames that must equal the audio written
};

void expectRefusedLeavingAllAsItWas (const juce::File& file, const AudioFixtures& fixtures)
{
    TeskAudioProcessor processor;
    loadSampleWithSlicesAndASoundingVoice (processor, fixtures);
    ASSERT_TRUE (processor.voiceBank.isSliceSounding (0));
    // Taken after setup, so a refused load that touched the sample, slices or voices would make
    // the two snapshots differ.
    const ProcessorSnapshot before (processor);

    EXPECT_FALSE (processor.loadSampleFile (file));
    EXPECT_TRUE (ProcessorSnapshot (processor) == before);
}

void expectLoadsOnlyWhatItHolds (const BadFile& c, const juce::AudioBuffer<float>& audio)
{
    TeskAudioProcessor processor;
    ASSERT_TRUE (processor.loadSampleFile (c.file));
    const auto& sample = processor.sampleBuffer;
    ASSERT_EQ (sample.getNumChannels(), 2);
    EXPECT_LE (sample.getNumSamples(), c.maxFrames);
    ASSERT_GE (sample.getNumSamples(), c.intactFrames);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < sample.getNumSamples(); ++i)
        {
            const auto value = sample.getSample (channel, i);
            // Every loaded frame, not only the intact ones, must be a finite value within ±1,
            // whatever the decoder made of the damaged bytes.
            ASSERT_TRUE (std::isfinite (value) && std::abs (value) <= 1.0f) << "frame " << i;
            if (i < c.intactFrames)
            {
                // Exact equality holds because the steps values pass through 16-bit PCM and FLAC
                // unchanged. Only the first intactFrames frames are compared, since later ones may
                // come from padding or a cut.
                ASSERT_EQ (value, audio.getSample (channel, i)) << "frame " << i;
            }
        }
    }
}
} // namespace

TEST (BadSampleFile, IsRefusedOrLoadsOnlyWhatItHolds)
{
    AudioFixtures fixtures;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // Most damaged files are made from this audio or its first 100 frames, so their leading frames
    // can be compared with it directly.
    const auto audio = AudioFixtures::steps (2, 1000);
    const auto goodFlac = bytesOf (fixtures.write (flac, "good.flac", audio, 44100.0));
    const auto goodOgg = bytesOf (fixtures.write (ogg, "good.ogg", audio, 44100.0));
    const auto shortFlac = bytesOf (fixtures.write (flac, "short.flac", firstFrames (audio, 100), 44100.0));
    const auto eightChannelFlac = bytesOf (fixtures.write (flac, "eight.flac", AudioFixtures::steps (8, 100), 44100.0));
    // Long enough for two audio pages: with one, the reader measures the length from the packets.
    const auto twoPageOgg = bytesOf (fixtures.write (ogg, "twopages.ogg", AudioFixtures::steps (2, 30000), 44100.0));
    // Empty when lame is missing, since writeMp3 then leaves no file.
    const auto goodMp3 = bytesOf (fixtures.writeMp3 ("good.mp3", audio, 44100.0));

    // Bounds count the header bytes too. For the cut WAV, 44 + 250 × 4 = 1044 bytes hold at most
    // 261 frames of 4 bytes. Lossy and cut cases use intactFrames 0 because their decoded values
    // need not match.
    const BadFile cases[] = {
        // 44 header bytes + 400 data bytes hold at most 111 frames of 4 bytes.
        { "a WAV announcing four billion bytes but holding 100 frames",
          fixtures.writeBytes ("huge.wav", wavFile (2, 16, 0xfffffff0u, pcm16 (audio, 100))), 111, 100 },
        { "a WAV announcing 1000 frames but cut off after 250",
          fixtures.writeBytes ("truncated.wav", wavFile (2, 16, 4000, pcm16 (audio, 250))), 261, 250 },
        { "a WAV announcing 3000 channels",
          fixtures.writeBytes ("channels.wav", wavFile (3000, 16, 60000, juce::MemoryBlock (60000, true))), refused,
          0 },
        { "a WAV cut off inside its header",
          fixtures.writeBytes ("header.wav", firstBytes (wavFile (2, 16, 400, pcm16 (audio, 100)), 30)), refused, 0 },
        { "an AIFF announcing a negative number of frames",
          fixtures.writeBytes ("negative.aiff", aiffFile (2, 16, -2147483647 - 1, pcm16 (audio, 100))), refused, 0 },
        { "an AIFF with 0-bit samples and no sound chunk",
          fixtures.writeBytes ("nobits.aiff", aiffFile (2, 0, 1000, {})), refused, 0 },
        { "an AIFF with 0-bit samples announcing no frames",
          fixtures.writeBytes ("nobitsempty.aiff", aiffFile (2, 0, 0, {})), 0, 0 },
        { "a FLAC announcing more frames than an int holds",
          fixtures.writeBytes ("long.flac", FlacClaims::withTotalSamples (shortFlac, 0xffffffffu)),
          framesBacked (shortFlac, SampleBudget::flacFile), 100 },
        { "a FLAC announcing 2 GiB of float samples",
          fixtures.writeBytes ("big.flac", FlacClaims::withTotalSamples (shortFlac, juce::uint64 { 1 } << 28)),
          framesBacked (shortFlac, SampleBudget::flacFile), 100 },
        { "a FLAC whose bytes back more than this machine can hold",
          fixtures.writeBytes ("heavy.flac", flacBackingMoreThanThisMachineHolds (eightChannelFlac)), refused, 0 },
        { "a FLAC cut in half", fixtures.writeBytes ("half.flac", firstBytes (goodFlac, goodFlac.getSize() / 2)), 1000,
          0 },
        { "an Ogg Vorbis file cut in half",
          fixtures.writeBytes ("half.ogg", firstBytes (goodOgg, goodOgg.getSize() / 2)), refused, 0 },
        { "an Ogg Vorbis file claiming to end after 50 million frames",
          fixtures.writeBytes ("long.ogg", withOggEndPosition (twoPageOgg, 50000000)),
          framesBacked (twoPageOgg, SampleBudget::vorbisFile), 0 },
        { "an MP3 whose tag counts 20000 MPEG frames",
          fixtures.writeBytes ("long.mp3", withMp3FrameCount (goodMp3, 20000)),
          framesBacked (goodMp3, SampleBudget::mp3File), 0 },
    };

    // SCOPED_TRACE tags each failure with the case's description; refused cases and bounded ones
    // go to their own check.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.maxFrames == refused)
            expectRefusedLeavingAllAsItWas (c.file, fixtures);
        else
            expectLoadsOnlyWhatItHolds (c, audio);
    }
}
