#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS
# include <emmintrin.h>
#endif

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double smallestIncrement = 1e-9;
constexpr int loopMode = 1;

// A run of samples below the steady limit: the same arithmetic as the exact
// path, with every decision it would take already known. Passed by value so
// that the compiler keeps it in registers across the stores.
struct SteadyMix
{
    const float* left;
    const float* right;
    float* outLeft;
    float* outRight;
    float level;
    float panLeft;
    float panRight;
    double step;
    double limit;
};

int mixOneAtATime (SteadyMix mix, int k, int numSamples, double& pos)
{
    for (; k < numSamples && pos < mix.limit; ++k)
    {
        const int index = (int) pos;
        const float frac = (float) (pos - index);
        const float l = (mix.left[index + 1] - mix.left[index]) * frac + mix.left[index];
        const float r = (mix.right[index + 1] - mix.right[index]) * frac + mix.right[index];
        mix.outLeft[k] += (l * mix.level) * mix.panLeft;
        mix.outRight[k] += (r * mix.level) * mix.panRight;
        pos += mix.step;
    }

    return k;
}

#if JUCE_USE_SSE_INTRINSICS
// Interpolates one channel at four positions: two neighbouring frames per
// position come in one 8-byte load, then split into the a and b lanes.
__m128 interpolateFour (const float* data, const int (&index)[4], __m128 frac)
{
    // memcpy, not a double* load: the pair is only float-aligned.
    const auto pair = [data] (int i)
    {
        double both;
        std::memcpy (&both, data + i, sizeof (both));
        return both;
    };
    const __m128 pairs01 = _mm_castpd_ps (_mm_set_pd (pair (index[1]), pair (index[0])));
    const __m128 pairs23 = _mm_castpd_ps (_mm_set_pd (pair (index[3]), pair (index[2])));
    const __m128 a = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, a), frac), a);
}

void addFour (float* out, __m128 value, __m128 level, __m128 panGain)
{
    _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), _mm_mul_ps (_mm_mul_ps (value, level), panGain)));
}

// Four samples per step, lane for lane the same operations as one at a time.
// Positions still advance by one addition each; they only grow, so the fourth
// being below the limit vouches for all four.
int mixFourAtATime (SteadyMix mix, int k, int numSamples, double& pos)
{
    const __m128 level = _mm_set1_ps (mix.level);
    const __m128 panLeft = _mm_set1_ps (mix.panLeft);
    const __m128 panRight = _mm_set1_ps (mix.panRight);

    for (; k + 4 <= numSamples; k += 4)
    {
        const double p[4] = { pos, pos + mix.step, p[1] + mix.step, p[2] + mix.step };
        if (! (p[3] < mix.limit))
            break;

        const int index[4] = { (int) p[0], (int) p[1], (int) p[2], (int) p[3] };
        const __m128d low = _mm_set_pd (p[1], p[0]);
        const __m128d high = _mm_set_pd (p[3], p[2]);
        const __m128 frac = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (low)))),
                                           _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (high)))));

        // Left first, then right: with a mono output both land on one channel in that order.
        addFour (mix.outLeft + k, interpolateFour (mix.left, index, frac), level, panLeft);
        addFour (mix.outRight + k, interpolateFour (mix.right, index, frac), level, panRight);
        pos = p[3] + mix.step;
    }

    return k;
}
#else
int mixFourAtATime (SteadyMix, int k, int, double&) { return k; }
#endif
} // namespace

// The channels one voice reads and writes during one block.
struct Voice::BlockContext
{
    const float* sourceLeft;
    const float* sourceRight;
    int rightChannel;
    float* outLeft;
    float* outRight;
};

void Voice::start (const Slice& slice, int newSliceIndex, int newMidiNote, const juce::AudioBuffer<float>* newSource,
                   double newSourceRate, double newHostRate, float pitchRatio)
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
    prepareBlockConstants();
    state.store (playing, std::memory_order_relaxed);
}

// Pan gains and the steady range depend only on what start set, so they are
// worked out once here instead of in every block; the values are the same.
void Voice::prepareBlockConstants()
{
    const double angle = (double) (pan + 1.0f) * pi * 0.25;
    leftGain = (float) std::cos (angle);
    rightGain = (float) std::sin (angle);
    steadyEnd = source != nullptr ? steadyLimit() : -std::numeric_limits<double>::infinity();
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
    // A position in (-1, 0) truncates to frame 0, which an empty source lacks.
    if (length == 0 || ! (readPosition > -1.0 && readPosition < (double) length))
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

    BlockContext context;
    context.sourceLeft = source->getReadPointer (0);
    context.sourceRight = source->getReadPointer (rightChannel);
    context.rightChannel = rightChannel;
    context.outLeft = out.getWritePointer (0);
    context.outRight = out.getNumChannels() > 1 ? out.getWritePointer (1) : context.outLeft;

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
    context.outLeft[k] += (l * gain) * leftGain;
    context.outRight[k] += (r * gain) * rightGain;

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

    const SteadyMix mix { context.sourceLeft, context.sourceRight, context.outLeft, context.outRight, volume,
                          leftGain,           rightGain,           increment,       steadyEnd };
    const int first = k;
    double pos = position;
    k = mixFourAtATime (mix, k, numSamples, pos);
    k = mixOneAtATime (mix, k, numSamples, pos);

    if (k > first)
    {
        position = pos;
        gain = volume;
        samplesPlayed += (double) (k - first);
        finishStep();
    }

    return k;
}
