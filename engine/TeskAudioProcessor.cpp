/*
 * Sets up a stereo-output, MIDI-input processor with three host parameters, keeps the slice list
 * that the message thread edits, and swaps in new samples. installSample takes the host's callback
 * lock so that the sample buffer, its rate, the slice snapshot and the selection all change
 * together between two blocks. Every voice is reset inside that same lock.
 */
#include "TeskAudioProcessor.h"

#include "TeskAudioProcessorEditor.h"
#include "WindowsMediaFormat.h"

#include <cmath>

TeskAudioProcessor::TeskAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // This runs in the constructor body, after formatManager and the other members are built.
    registerImportFormats (formatManager);
}

TeskAudioProcessor::~TeskAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TeskAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    // Choice index 0 is the default, so a new instance starts in "Trigger" mode.
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "midiMode", 1 }, "MIDI Mode", juce::StringArray { "Trigger", "Sampler" }, 0));
    // Ranges over the full MIDI note span 0 to 127, with middle C (60) as the default.
    parameters.push_back (
        std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "noteOffset", 1 }, "Note Offset", 0, 127, 60));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "masterVolume", 1 }, "Master Volume", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
    return { parameters.begin(), parameters.end() };
}

const juce::String TeskAudioProcessor::getName() const { return "Tesk Vanu (Beta)"; }
double TeskAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TeskAudioProcessor::acceptsMidi() const { return true; }
bool TeskAudioProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* TeskAudioProcessor::createEditor() { return new TeskAudioProcessorEditor (*this); }
bool TeskAudioProcessor::hasEditor() const { return true; }
int TeskAudioProcessor::getNumPrograms() { return 1; }
int TeskAudioProcessor::getCurrentProgram() { return 0; }
void TeskAudioProcessor::setCurrentProgram (int) {}
const juce::String TeskAudioProcessor::getProgramName (int) { return {}; }
void TeskAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TeskAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The input side is never checked; any main output other than stereo is rejected.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

int TeskAudioProcessor::addSlice (float startSeconds, float endSeconds)
{
    Slice slice;
    slice.start = startSeconds;
    slice.end = endSeconds;
    // Returns the index that slices.add reports. The order of start and end is not checked, and
    // the other Slice fields keep their defaults.
    return slices.add (slice);
}

void TeskAudioProcessor::clearSlices() { slices.replaceAll ({}); }

void TeskAudioProcessor::removeSlice (int index) { slices.remove (index); }

double TeskAudioProcessor::getSampleLengthSeconds() const
{
    // The negated test makes a zero, negative or NaN rate give 0 instead of dividing. For example,
    // 88200 samples at 44100 Hz gives 2.0 s.
    if (! (sampleSourceRate > 0.0))
        return 0.0;

    return sampleBuffer.getNumSamples() / sampleSourceRate;
}

void TeskAudioProcessor::installSample (juce::AudioBuffer<float>&& newSample, double rate,
                                        SliceList::Snapshot newSlices, int selection, bool handOverEmptySample)
{
    // These are declared outside the lock, so the old buffer and slices are destroyed only after
    // the lock is released.
    juce::AudioBuffer<float> previousSample;
    SliceList::Snapshot previousSlices;

    {
        // The host holds this lock around every block, so no block sees the
        // new slices with the old sample or the reverse. Only moves, stores
        // and resets happen inside it.
        const juce::ScopedLock blockGuard (getCallbackLock());
        // Voices are reset before the buffer's contents change, so no voice goes on with a
        // position taken from the old sample.
        voiceBank.resetAll();
        selectedSlice.store (selection);
        sampleSourceRate = rate;
        previousSample = std::move (sampleBuffer);
        sampleBuffer = std::move (newSample);
        previousSlices = slices.exchange (std::move (newSlices));
        // With handOverEmptySample an empty buffer is still passed to the voices; otherwise an
        // empty sample passes null.
        const bool hasSample = handOverEmptySample || sampleBuffer.getNumSamples() > 0;
        voiceBank.setSample (hasSample ? &sampleBuffer : nullptr, sampleSourceRate);
    }
    // The previous sample and slices are freed here, off the audio thread.
}

// Factory the plugin wrapper calls for each new instance; the caller owns the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TeskAudioProcessor(); }
