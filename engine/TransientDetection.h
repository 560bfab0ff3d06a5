#pragma once

#include "Slice.h"

#include <vector>

// One slice per transient of a channel: a slice opens where the signal jumps
// by more than sensitivity x 0.15 from one sample to the next and closes at
// the first quiet sample more than 0.2 s later. A region still open at the end
// gives no slice.
std::vector<Slice> detectTransients (const float* samples, int numSamples, double sampleRate, float sensitivity);
