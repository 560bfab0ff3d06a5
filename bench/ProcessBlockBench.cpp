// 32 voices sounding from a stereo 44.1 kHz sample at a host rate of 48 kHz:
// the plug-in's processBlock against juce::Synthesiser with 32 SamplerVoices,
// the same 32 notes (48 ... 79, transposed around 60) and the same block sizes.
#include "TeskAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace
{
// Times how long each engine takes to render one stereo block while all 32 voices play, and
// compares the two. Both engines load the same 10 s two-channel sine sample, which is built once
// in memory as a WAV file. Each engine is driven through the same three calls: restart sends every
// note-on at once, process renders a block, and soundingVoices confirms that all voices started.
// renderBlocks runs each engine at block sizes 512 and 64. RatioReporter collects the
// per-voice-sample cost from each run and prints the two engines side by side after the normal
// table.
constexpr double sourceRate = 44100.0;
constexpr double hostRate = 48000.0;
constexpr int sampleSeconds = 10;
constexpr int numVoices = 32;
constexpr int firstNote = 48;
// The highest note reads 2.75 source samples per output sample; restart
// every voice well before it reaches the end of the sample.
constexpr int restartAfterSamples = 150000;

// The sample both engines play, as a float WAV file in memory.
const juce::MemoryBlock& sampleFile()
{
    // Built on first use and kept for the whole program, so both engines and every benchmark run
    // decode the same bytes; C++ guarantees this initialisation runs once.
    static const juce::MemoryBlock file = []
    {
        // 10 s at 44100 Hz is 441000 frames per channel.
        const int frames = sampleSeconds * (int) sourceRate;
        juce::AudioBuffer<float> audio (2, frames);
        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                audio.setSample (channel, frame, 0.5f * (float) std::sin (0.01 * frame * (channel + 1)));

        juce::MemoryBlock block;
        juce::WavAudioFormat wav;
        // The writer takes the output stream, which appends the encoded file to block.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), sourceRate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
        // Destroying the writer here, before block is returned, makes it finish writing the file
        // into the block.
        writer.reset();
        return block;
    }();
    return file;
}

std::unique_ptr<juce::AudioFormatReader> openSample()
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (sampleFile(), false), true));
}

juce::MidiBuffer allNotesOn()
{
    juce::MidiBuffer midi;
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + i, (juce::uint8) 127), 0);
    return midi;
}

struct TeskEngine
{
    explicit TeskEngine (int blockSize)
    {
        auto reader = openSample();
        processor.sampleBuffer.setSize (2, (int) reader->lengthInSamples);
        // Copies the whole sample into the processor's own buffer, both channels, starting at
        // frame 0.
        reader->read (&processor.sampleBuffer, 0, (int) reader->lengthInSamples, 0, true, true);
        processor.sampleSourceRate = sourceRate;
        processor.slices.add ({ 0.0f, (float) sampleSeconds, 1.0f, 1.0f, 0.0f, true, 0, 1.0f, 50.0f });
        auto* mode = processor.apvts.getParameter ("midiMode");
        mode->setValueNotifyingHost (1.0f); // Sampler: every note plays the selected slice
        // Prepared at the 48 kHz host rate while the sample stays at 44.1 kHz, so playback has to
        // convert between the two rates.
        processor.prepareToPlay (hostRate, blockSize);
    }

    // Silences every voice, then plays the 32 note-ons through one processBlock call, so every
    // voice starts again from the beginning of the sample.
    void restart (juce::AudioBuffer<float>& buffer)
    {
        processor.voiceBank.resetAll();
        auto midi = allNotesOn();
        process (buffer, midi);
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processor.processBlock (buffer, midi); }

    int soundingVoices() const
    {
        const auto& voices = processor.voiceBank.voices;
        return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.isActive(); });
    }

    TeskAudioProcessor processor;
};

struct JuceEngine
{
    // The block size is not used; the Synthesiser needs only the playback rate.
    explicit JuceEngine (int)
    {
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new juce::SamplerVoice());

        juce::BigInteger notes;
        notes.setRange (0, 128, true);
        auto reader = openSample();
        // The sound covers all 128 notes with root 60, so note 60 plays at the source pitch.
        // SamplerSound keeps at most sampleSeconds of audio from the reader.
        synth.addSound (new juce::SamplerSound ("sample", *reader, notes, 60, 0.001, 0.05, sampleSeconds));
        synth.setCurrentPlaybackSampleRate (hostRate);
    }

    void restart (juce::AudioBuffer<float>& buffer)
    {
        // Stops every voice at once, with no release tail, before the note-ons restart them.
        synth.allNotesOff (0, false);
        auto midi = allNotesOn();
        process (buffer, midi);
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        // renderNextBlock adds into the buffer, so the buffer is cleared first to stop blocks from
        // piling up.
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    }

    int soundingVoices() const
    {
        int count = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return count;
    }

    juce::Synthesiser synth;
};

template <typename Engine>
void renderBlocks (benchmark::State& state)
{
    // The benchmark argument is the block size, either 512 or 64.
    const int blockSize = (int) state.range (0);
    Engine engine (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer noMidi;
    engine.restart (buffer);
    int rendered = 0;

    // A run where some notes found no voice would measure less work; such a run is reported as an
    // error.
    if (engine.soundingVoices() != numVoices)
    {
        state.SkipWithError ("not every voice sounds");
        return;
    }

    for (auto _ : state)
    {
        // With 512-sample blocks, rendered first goes past 150000 at 293 × 512 = 150016, so about
        // every 293rd iteration restarts the voices with timing paused.
        if ((rendered += blockSize) > restartAfterSamples)
        {
            state.PauseTiming();
            engine.restart (buffer);
            rendered = 0;
            state.ResumeTiming();
        }

        engine.process (buffer, noMidi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // The counter's value is 32 × blockSize voice-samples per iteration, for example 16384 at 512.
    // The rate flag divides that by time and the invert flag turns it into seconds per
    // voice-sample.
    state.counters["ns_per_voice_sample"] = benchmark::Counter (
        (double) numVoices * blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE (renderBlocks, TeskEngine)->Arg (512)->Arg (64);
BENCHMARK_TEMPLATE (renderBlocks, JuceEngine)->Arg (512)->Arg (64);

// Prints the usual table, then both engines' ns per voice-sample and the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Keeps only plain iteration runs that carry the counter, keyed by name such as
    // "renderBlocks<TeskEngine>/512", and converts seconds to nanoseconds.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.counters.count ("ns_per_voice_sample") > 0)
                nsPerVoiceSample[run.benchmark_name()] = run.counters.at ("ns_per_voice_sample").value * 1e9;
    }

    // A block size is skipped unless both engines reported it. The factor is JUCE time over Tesk
    // time; for example, 2.0 ns against 1.0 ns prints 2.00x.
    void printRatios() const
    {
        for (const char* blockSize : { "512", "64" })
        {
            const auto tesk = nsPerVoiceSample.find (std::string ("renderBlocks<TeskEngine>/") + blockSize);
            const auto juce = nsPerVoiceSample.find (std::string ("renderBlocks<JuceEngine>/") + blockSize);
            if (tesk == nsPerVoiceSample.end() || juce == nsPerVoiceSample.end())
                continue;

            std::printf ("block %3s: Tesk Vanu %.3f ns/voice-sample, JUCE sampler %.3f ns/voice-sample, %.2fx faster\n",
                         blockSize, tesk->second, juce->second, juce->second / tesk->second);
        }
    }

private:
    std::map<std::string, double> nsPerVoiceSample;
};
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE initialised for the whole run, because the benchmarks create processors,
    // synthesisers and audio formats.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    // Printed only after every benchmark has finished, so that all runs have been collected.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
