#include "TeskAudioProcessor.h"

#include <cmath>

// Writes a few valid saved states into the folder given, as the fuzzer's
// starting points: the paths through the restore that real projects take.
namespace
{
juce::AudioBuffer<float> sineSample (int numChannels, int numFrames)
{
    juce::AudioBuffer<float> sample (numChannels, numFrames);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            sample.setSample (ch, i, 0.5f * std::sin ((float) i * 0.05f * (float) (ch + 1)));
    return sample;
}

Slice sliceOf (float start, float end, int mode)
{
    Slice slice;
    slice.start = start;
    slice.end = end;
    slice.mode = mode;
    return slice;
}

void writeState (const juce::File& folder, const juce::String& name, const juce::ValueTree& tree)
{
    juce::FileOutputStream out (folder.getChildFile (name));
    out.truncate();
    tree.writeToStream (out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    TeskAudioProcessor processor;
    const auto save = [&processor] (const juce::AudioBuffer<float>* sample, double rate)
    {
        return TeskAudioProcessor::createStateTree (processor.apvts, processor.slices, processor.selectedSlice.load(),
                                                    "seed.wav", sample, rate);
    };

    writeState (folder, "empty", save (nullptr, 44100.0));

    processor.slices.assign ({ sliceOf (0.0f, 0.002f, 0), sliceOf (0.002f, 0.004f, 1) });
    writeState (folder, "slices-without-sample", save (nullptr, 44100.0));

    const auto mono = sineSample (1, 300);
    writeState (folder, "mono", save (&mono, 44100.0));

    processor.selectedSlice = 1;
    processor.apvts.getParameter ("midiMode")->setValueNotifyingHost (1.0f);
    processor.apvts.getParameter ("masterVolume")->setValueNotifyingHost (0.5f);
    const auto stereo = sineSample (2, 200);
    writeState (folder, "stereo-sampler-mode", save (&stereo, 48000.0));
    return 0;
}
