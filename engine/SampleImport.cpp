#include "TeskAudioProcessor.h"

// Placeholder until import and detection land.
bool TeskAudioProcessor::loadSampleFile (const juce::File&) { return false; }
void TeskAudioProcessor::autoDetectSlices (float) {}
