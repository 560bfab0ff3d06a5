/*
 * Scans one channel for sample-to-sample jumps and returns the regions they open as slices in
 * seconds. For example, at sensitivity 1 and 44100 Hz, a jump at sample 100 closes at the first
 * quiet sample from 8921 on, giving 0.0023–0.2023 s.
 */
#include "TransientDetection.h"

#include <cmath>

std::vector<Slice> detectTransients (const float* samples, int numSamples, double sampleRate, float sensitivity)
{
    const float threshold = sensitivity * 0.15f;
    const double minimumLength = sampleRate * 0.2;
    std::vector<Slice> found;
    int regionStart = -1;

    for (int i = 1; i < numSamples; ++i)
    {
        // A NaN jump compares false and so counts as quiet.
        if (std::abs (samples[i] - samples[i - 1]) > threshold)
        {
            if (regionStart < 0)
                regionStart = i;
        }
        else if (regionStart >= 0 && (double) (i - regionStart) > minimumLength)
        {
            Slice slice;
            slice.start = (float) (regionStart / sampleRate);
            slice.end = (float) (i / sampleRate);
            found.push_back (slice);
            regionStart = -1;
        }
    }

    return found;
}
