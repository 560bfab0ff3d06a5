#include "../StateTestHelpers.h"

// Writes a few valid saved states into the folder given, as the fuzzer's
// starting points: the paths through the restore that real projects take.
using namespace stateTest;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();
    TeskAudioProcessor processor;
    const auto writeSeed = [&] (const char* name)
    {
        const auto state = save (processor);
        folder.getChildFile (name).replaceWithData (state.getData(), state.getSize());
    };

    writeSeed ("empty");

    processor.slices.assign ({ makeSlice (0.0f, 0.002f, 0), unusualSlice() });
    writeSeed ("slices-without-sample");

    giveSample (processor, rampSample (1, 300), 44100.0);
    writeSeed ("mono");

    giveSample (processor, rampSample (2, 200), 48000.0);
    processor.selectedSlice = 1;
    setParameter (processor, "midiMode", 1.0f);
    setParameter (processor, "masterVolume", 0.5f);
    writeSeed ("stereo-sampler-mode");

    // A project cut inside its sample, as a damaged file or a wrong size gives it.
    auto state = save (processor);
    state.setSize (state.getSize() / 2);
    folder.getChildFile ("cut-inside-the-sample").replaceWithData (state.getData(), state.getSize());
    return 0;
}
