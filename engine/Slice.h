#pragma once

// One time range of the loaded sample with its own playback settings.
// No invariant is enforced: start may lie after end, bounds may lie outside
// the sample and slices may overlap.
struct Slice
{
    float start = 0.0f;  // seconds from the beginning of the sample
    float end = 0.0f;    // seconds from the beginning of the sample
    float pitch = 1.0f;  // playback-rate ratio
    float volume = 1.0f; // linear gain
    float pan = 0.0f;    // -1 left, 0 centre, +1 right
    bool enabled = true; // false: MIDI notes skip it, auditions still play it
    int mode = 0;        // 0 one-shot, 1 loop
    float fadeInMs = 1.0f;
    float fadeOutMs = 50.0f;
};
