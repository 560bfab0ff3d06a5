#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double smallestIncrement = 1e-9;
constexpr int loopMode = 1;
} // namespace

// What stays fixed for one voice over one block: channels, pan gains and the
// range of positions that can be rendered without any per-sample decision.
struct Voice::BlockContext
{
    const float* sourceLeft;
    const float* sourceRight;
    int rightChannel;
    float* outLeft;
    float* outRight;
    float leftGain;
    float rightGain;
    double steadyLimit;
};

void Voice::start (const Slice& slice,
                   int newSliceIndex,
                   int newMidiNote,
                   const juce::AudioBuffer<float>* newSource,
                   double newSourceRate,
                   double newHostRate,
                   float pitchRatio)
{
    source = newSource;
    sourceRate = newSourceRate;
    hostRate = newHostRate;
    sliceIndex.store (newSliceIndex, std::memory_order_relaxed);
    midiNote = newMidiNote;
    mode = slice.mode;

    startSample = (double) slice.start * sourceRate;
    position = startSample;
    endSample = (double) slice.end * sourceRate;
    increment = sourceRate / hostRate * (double) pitchRatio;

    volume = slice.volume;
    pan = slice.pan;
    gain = 0.0f;
    fadeInSamples = std::max ((double) slice.fadeInMs * 0.001 * hostRate, 1.0);
    fadeOutSamples = std::max ((double) slice.fadeOutMs * 0.001 * hostRate, 1.0);

    samplesPlayed = 0.0;
    state.store (playing, std::memory_order_relaxed);
}

void Voice::release()
{
    if (! isActive())
        return;

    state.store (releasing, std::memory_order_relaxed);
    releaseStartGain = (double) gain;
    releaseSamples = 0.0;
}

void Voice::reset()
{
    state.store (idle, std::memory_order_relaxed);
    source = nullptr;
}

float Voice::readSample (int channel, double readPosition) const
{
    const int length = source->getNumSamples();

    // Tested before the conversion to int, so NaN and huge positions read 0.
    if (! (readPosition > -1.0 && readPosition < (double) length))
        return 0.0f;

    const int index = (int) readPosition;
    const float* data = source->getReadPointer (channel);
    const float a = data[index];
    const float b = index + 1 < length ? data[index + 1] : a;
    const float frac = (float) (readPosition - index);
    return (b - a) * frac + a;
}

void Voice::render (juce::AudioBuffer<float>& out, int numSamples)
{
    if (! isActive() || source == nullptr || source->getNumChannels() == 0 || out.getNumChannels() == 0)
        return;

    const int rightChannel = std::min (source->getNumChannels() - 1, 1);
    const double angle = (double) (pan + 1.0f) * pi * 0.25;

    BlockContext context;
    context.sourceLeft = source->getReadPointer (0);
    context.sourceRight = source->getReadPointer (rightChannel);
    context.rightChannel = rightChannel;
    context.outLeft = out.getWritePointer (0);
    context.outRight = out.getNumChannels() > 1 ? out.getWritePointer (1) : context.outLeft;
    context.leftGain = (float) std::cos (angle);
    context.rightGain = (float) std::sin (angle);
    context.steadyLimit = steadyLimit();

    for (int k = 0; k < numSamples; ++k)
    {
        k = renderSteadyRun (context, k, numSamples);

        if (k == numSamples || ! renderOneSample (context, k))
            break;
    }
}

bool Voice::renderOneSample (const BlockContext& context, int k)
{
    const int current = state.load (std::memory_order_relaxed);

    if (current == idle)
        return false;

    if (current == releasing)
    {
        const double t = releaseSamples / fadeOutSamples;
        releaseSamples += 1.0;
        const float tf = (float) std::min (t, 1.0);
        gain = (1.0f - tf) * (float) releaseStartGain;

        // The voice still renders this last sample, at gain 0.
        if (tf >= 1.0f)
            state.store (idle, std::memory_order_relaxed);
    }
    else
    {
        gain = playingGain();
        samplesPlayed += 1.0;
    }

    const float l = readSample (0, position);
    const float r = readSample (context.rightChannel, position);
    context.outLeft[k] += (l * gain) * context.leftGain;
    context.outRight[k] += (r * gain) * context.rightGain;

    position += increment;
    finishStep();
    return true;
}

float Voice::playingGain() const
{
    if (fadeInSamples > samplesPlayed)
        return (float) (samplesPlayed / fadeInSamples) * volume;

    if (mode != loopMode)
    {
        const double remaining = (endSample - position) / std::max (increment, smallestIncrement);

        if (fadeOutSamples > remaining)
            return (float) (remaining / fadeOutSamples) * volume;
    }

    return volume;
}

void Voice::finishStep()
{
    if (mode == loopMode)
    {
        const double length = endSample - startSample;

        // Keeps the overshoot past the loop end.
        if (length > 0.0 && position >= endSample)
            position -= std::floor ((position - startSample) / length) * length;
    }
    else if (position >= endSample)
    {
        state.store (idle, std::memory_order_relaxed);
    }
}

// Below the returned position a playing voice past its fade-in renders at
// exactly its volume, reads two samples inside the source and neither ends
// nor wraps. Conservative: positions at or above it take the exact path.
double Voice::steadyLimit() const
{
    if (! (increment > 0.0))
        return -std::numeric_limits<double>::infinity();

    double limit = std::min (endSample, (double) source->getNumSamples() - 1.0);

    if (mode != loopMode)
        limit = std::min (limit, endFadeStart());

    return limit;
}

// A position from which on the one-shot end fade certainly has not begun.
// The remaining length only shrinks as the position grows, so every position
// below one that passes the test passes it too.
double Voice::endFadeStart() const
{
    const double step = std::max (increment, smallestIncrement);
    double candidate = endSample - fadeOutSamples * step;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        if (! (fadeOutSamples > (endSample - candidate) / step))
            return candidate;

        candidate = std::nextafter (candidate, -std::numeric_limits<double>::infinity());
    }

    return -std::numeric_limits<double>::infinity();
}

int Voice::renderSteadyRun (const BlockContext& context, int k, int numSamples)
{
    if (state.load (std::memory_order_relaxed) != playing || fadeInSamples > samplesPlayed || ! (position >= 0.0))
        return k;

    // The same arithmetic as the exact path, with every decision it would
    // take already known for the whole run.
    const float* left = context.sourceLeft;
    const float* right = context.sourceRight;
    const double limit = context.steadyLimit;
    const double step = increment;
    const float level = volume;
    const int first = k;
    double pos = position;

    while (k < numSamples && pos < limit)
    {
        const int index = (int) pos;
        const float frac = (float) (pos - index);
        const float l = (left[index + 1] - left[index]) * frac + left[index];
        const float r = (right[index + 1] - right[index]) * frac + right[index];
        context.outLeft[k] += (l * level) * context.leftGain;
        context.outRight[k] += (r * level) * context.rightGain;
        pos += step;
        ++k;
    }

    if (k > first)
    {
        position = pos;
        gain = level;
        samplesPlayed += (double) (k - first);
        finishStep();
    }

    return k;
}
