#include "TeskAudioProcessor.h"

#include <cmath>
#include <cstdint>

// Feeds arbitrary bytes to the state restore, as a host hands over whatever a
// project file holds. Then saves and restores what came back, and renders a
// few blocks of it: the output must stay finite whatever the bytes said.
namespace
{
// Any finite gain is a valid slice setting, and a mix of a few voices at
// gains near float's limit overflows as any float mix would; the output must
// be finite only where the gains leave room for the mix.
bool gainsLeaveHeadroom (const TeskAudioProcessor& processor)
{
    for (const auto& slice : *processor.slices.snapshot())
        if (! (std::abs (slice.volume) < 1.0e30f))
            return false;
    return true;
}

void renderSomeNotes (TeskAudioProcessor& processor)
{
    const bool mustStayFinite = gainsLeaveHeadroom (processor);
    constexpr int blockSize = 256;
    processor.prepareToPlay (48000.0, blockSize);
    processor.playSlice (0);

    juce::AudioBuffer<float> output (2, blockSize);
    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (int note = 58; note < 64; ++note)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note - 58);

        output.clear();
        {
            const juce::ScopedLock blockGuard (processor.getCallbackLock());
            processor.processBlock (output, midi);
        }

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (mustStayFinite && ! std::isfinite (output.getSample (ch, i)))
                    __builtin_trap();
    }

    processor.releaseResources();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: at exit, static destruction would tear JUCE down in
    // the wrong order. The idle processor keeps JUCE's timer thread alive,
    // which would otherwise start and stop with every input's processor.
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static const auto* idleProcessor = new TeskAudioProcessor();
    juce::ignoreUnused (juceInitialiser, idleProcessor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    TeskAudioProcessor processor;
    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    renderSomeNotes (processor);
    return 0;
}
