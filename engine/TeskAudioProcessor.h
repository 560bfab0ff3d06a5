/*
 * Declares the sampler processor. It holds the host parameters, the slice list, the voices, the
 * loaded sample and a fixed-size command queue. The message thread adds, edits and detects slices,
 * loads files and pushes commands; the audio thread pops those commands while rendering. Sample,
 * rate, slices and selection are replaced together only through the private installSample.
 */
#pragma once

#include "Command.h"
#include "LoadedState.h"
#include "SliceList.h"
#include "VoiceBank.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

class TeskAudioProcessor : public juce::AudioProcessor
{
public:
    // This single capacity sizes both commandFifo and the commands array, so the fifo's indices
    // always fall inside the array.
    static constexpr int commandQueueSize = 64;

    TeskAudioProcessor();
    ~TeskAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Static so that apvts can be built from it in the constructor's initialiser list.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Slices (message thread)
    int addSlice (float startSeconds, float endSeconds);
    void clearSlices();
    void removeSlice (int index);
    double getSampleLengthSeconds() const;

    // Command queue: the message thread pushes, the audio thread pops
    void pushCommand (Command command);
    bool popCommand (Command& out);
    void playSlice (int sliceIndex);
    void stopSlice (int sliceIndex);
    void updateSlice (int index, const std::function<void (Slice&)>& edit, bool postSliceChanged);

    // Import and detection (message thread)
    bool loadSampleFile (const juce::File& file);
    void autoDetectSlices (float sensitivity);

    // Saved state
    static juce::ValueTree createStateTree (juce::AudioProcessorValueTreeState& parameters, SliceList& sliceList,
                                            int selected, const juce::String& name,
                                            const juce::AudioBuffer<float>* sample, double sampleRate);
    // Static like createStateTree; it reads parameter values into the given state and returns the
    // rest as a LoadedState.
    static LoadedState parseStateTree (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

    juce::AudioProcessorValueTreeState apvts;
    SliceList slices;
    VoiceBank voiceBank;
    juce::AudioFormatManager formatManager;
    // installSample replaces this under the callback lock and gives voiceBank its address, or null
    // when the sample is empty.
    juce::AudioBuffer<float> sampleBuffer;
    // Holds 44100 until a sample is installed; getSampleLengthSeconds returns 0 for any rate that
    // is not positive.
    double sampleSourceRate = 44100.0;
    juce::String sampleName;
    // Atomic because the audio thread can read it while the message thread stores a new selection.
    std::atomic<int> selectedSlice { 0 };
    juce::AbstractFifo commandFifo { commandQueueSize };
    // Slots are addressed by the positions commandFifo hands out, each written by pushCommand and
    // read by popCommand.
    std::array<Command, commandQueueSize> commands {};

private:
    // Hands a new sample, its rate, slices and selection to the audio thread
    // as one change between two blocks, with every voice reset.
    void installSample (juce::AudioBuffer<float>&& newSample, double rate, SliceList::Snapshot newSlices, int selection,
                        bool handOverEmptySample);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskAudioProcessor)
};
