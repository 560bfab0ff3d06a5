/*
 * Draws the sample as one peak bar per pixel column, with the slices as shaded regions on top of a
 * zoomable time view. The view is viewStart to viewEnd in seconds inside 0 to totalSeconds;
 * resetView sets it from the processor's buffer. Wheel zoom and middle-button panning move the
 * view through setVisibleRange. The peak cache is rebuilt in paint only when the width or the view
 * changes. A mouse press picks a gesture and stores it in dragMode and dragSliceIndex; mouseDrag
 * carries it out and mouseUp ends it. Slice edits go through the processor's slice list and a
 * sliceChanged command, and selection goes out through onSliceSelected.
 */
#include "WaveformDisplay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Zooming in stops at a 5 ms view.
constexpr double shortestSpan = 0.005;      // seconds
constexpr double sameRangeTolerance = 1e-9; // seconds
// A press within 6 px on either side of a slice edge grabs that edge.
constexpr float edgeGrabDistance = 6.0f;    // pixels
// Dragged edges keep slices at least 10 ms long, and a shorter new slice is dropped on release.
constexpr float minimumSliceLength = 0.01f; // seconds

const juce::Colour backgroundColour { 0xFF14161A };
const juce::Colour missingSampleColour { 0xFFFFA500 };
const juce::Colour noSampleColour { 0xFF808080 };
const juce::Colour regionColour { 0x30FFFFFF };
const juce::Colour selectedRegionColour { 0x552F8FFF };
const juce::Colour edgeColour { 0xFF808080 };
const juce::Colour selectedEdgeColour { 0xFF00BFFF };
const juce::Colour waveformColour { 0xFF7FD0FF };

// Narrowing a double beyond float's range is undefined, and a restored
// sample rate or slice time can put one there; such values become infinities.
float narrowToFloat (double value)
{
    // For example, 1e40 becomes +infinity, while values inside float's range are simply converted.
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    if (value > largest)
        return std::numeric_limits<float>::infinity();

    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}

// A whole sample position clamped to [0, numSamples] before it is converted,
// so an infinite position from a zero sample rate clamps instead of overflowing.
int clampToSamples (double position, int numSamples)
{
    // Written as not-greater-than so that NaN also returns 0, as negatives do; 1e300 clamps to
    // numSamples.
    if (! (position > 0.0))
        return 0;

    return position < (double) numSamples ? (int) position : numSamples;
}

// Min and max (each including 0) of every channel over one pixel column's
// time range; the range reaches one sample past its end so neighbours share it.
// A position that is not a number (a broken sample rate) leaves the column empty.
std::pair<float, float> columnPeak (const juce::AudioBuffer<float>& buffer, double rate, double t0, double t1)
{
    // Example at 44100 Hz: a column from 0 to 0.001 s gives s0 = 0 and s1 = trunc(44.1) + 1 = 45,
    // so it reads samples 0 to 44, and the next column starts at 44.
    const auto first = t0 * rate;
    const auto last = t1 * rate;

    if (std::isnan (first) || std::isnan (last))
        return { 0.0f, 0.0f };

    const auto numSamples = buffer.getNumSamples();
    const auto s0 = clampToSamples (std::trunc (first), numSamples);
    auto s1 = clampToSamples (std::trunc (last) + 1.0, numSamples);

    // Happens when both ends clamp to the same place, such as numSamples past the end of the
    // sample; the loop then reads nothing there.
    if (s1 <= s0)
        s1 = std::min (s0 + 1, numSamples);

    // Starting both at 0 means every bar touches the centre line.
    auto low = 0.0f;
    auto high = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* data = buffer.getReadPointer (channel);

        for (int i = s0; i < s1; ++i)
        {
            if (data[i] > high)
                high = data[i];

            if (data[i] < low)
                low = data[i];
        }
    }

    return { low, high };
}

// Keeps a coordinate within a pixel of the view's extent (0 to extent): far-off
// values would overflow the renderer's integer coordinates. NaN clamps as well.
float clampToExtent (float value, float extent) { return std::min (extent + 1.0f, std::max (-1.0f, value)); }

// At least one pixel wide, so a slice of zero length still shows.
juce::Rectangle<float> sliceRegion (float x1, float x2, float width, float height)
{
    const auto left = clampToExtent (x1, width);
    const auto right = clampToExtent (std::max (x2, x1 + 1.0f), width);
    return { left, 0.0f, right - left, height };
}

void drawSliceEdge (juce::Graphics& g, float x, float width, float height)
{
    // Compared before truncating: an edge outside the view has no column to convert to.
    if (height > 0.0f && x > -1.0f && x < width)
        g.drawVerticalLine ((int) x, 0.0f, height);
}
} // namespace

WaveformDisplay::WaveformDisplay (TeskAudioProcessor& processorToShow) : processor (processorToShow) {}

WaveformDisplay::~WaveformDisplay() = default;

// For example, 441000 samples at 44100 Hz give a 10 s view. A peaksWidth of -1 forces the next
// paint to rebuild the peak cache.
void WaveformDisplay::resetView()
{
    const auto numSamples = processor.sampleBuffer.getNumSamples();
    totalSeconds = numSamples > 0 ? numSamples / processor.sampleSourceRate : 0.0;
    viewStart = 0.0;
    viewEnd = totalSeconds;
    peaksWidth = -1;
}

// With 10 s loaded, 0.001 s becomes 0.005 s and 20 s becomes 10 s.
double WaveformDisplay::clampSpan (double span) const
{
    return span < shortestSpan ? shortestSpan : std::min (span, totalSeconds);
}

// Keeps the length and slides the view back inside the sample. With 10 s loaded, a request for 8
// to 12 s becomes 6 to 10 s, and a negative start becomes 0.
void WaveformDisplay::setVisibleRange (double startSeconds, double endSeconds)
{
    if (totalSeconds <= 0.0)
        return;

    const auto length = clampSpan (endSeconds - startSeconds);
    const auto start = startSeconds < 0.0 ? 0.0 : std::min (totalSeconds - length, startSeconds);
    viewStart = start;
    viewEnd = start + length;
    repaint();
}

// Maps a pixel to seconds within the view; secondsToX is its inverse.
float WaveformDisplay::xToSeconds (float x) const
{
    const auto width = getWidth();

    if (width <= 0)
        return 0.0f;

    return narrowToFloat (viewStart + (viewEnd - viewStart) * ((double) x / width));
}

float WaveformDisplay::secondsToX (float seconds) const
{
    const auto span = viewEnd - viewStart;

    if (span <= 0.0)
        return 0.0f;

    return narrowToFloat ((seconds - viewStart) / span * getWidth());
}

void WaveformDisplay::resized() { peaksWidth = -1; }

// The cache stays valid while the width matches and neither end of the view has moved by more than
// 1e-9 s. A zero width is treated as one column.
void WaveformDisplay::rebuildPeakCache()
{
    const auto width = std::max (getWidth(), 1);

    if (peaksWidth == width && std::abs (viewStart - peaksViewStart) <= sameRangeTolerance &&
        std::abs (viewEnd - peaksViewEnd) <= sameRangeTolerance)
        return;

    peaks.assign ((size_t) width, { 0.0f, 0.0f });

    const auto& buffer = processor.sampleBuffer;

    if (buffer.getNumSamples() > 0 && viewStart < viewEnd)
    {
        const auto span = viewEnd - viewStart;

        for (int column = 0; column < width; ++column)
        {
            const auto t0 = ((double) column / width) * span + viewStart;
            const auto t1 = ((double) (column + 1) / width) * span + viewStart;
            peaks[(size_t) column] = columnPeak (buffer, processor.sampleSourceRate, t0, t1);
        }
    }

    peaksViewStart = viewStart;
    peaksViewEnd = viewEnd;
    peaksWidth = width;
}

// The cache is refreshed before the early return, so it always follows the current view. Slices
// are drawn before the waveform, so the waveform stays on top.
void WaveformDisplay::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    rebuildPeakCache();

    if (totalSeconds <= 0.0)
    {
        paintMessage (g);
        return;
    }

    paintSlices (g);
    paintWaveform (g);
}

void WaveformDisplay::paintMessage (juce::Graphics& g)
{
    const auto count = processor.slices.size();

    // Slices without a sample mean the slices were restored but the audio was not.
    if (count >= 1)
    {
        g.setColour (missingSampleColour);
        g.drawText (juce::String::formatted ("Sample missing - please reimport the audio file (%d slice%s saved)",
                                             count, count == 1 ? "" : "s"),
                    getLocalBounds().reduced (10).toFloat(), juce::Justification::centred, true);
    }
    else
    {
        g.setColour (noSampleColour);
        g.drawText ("No sample loaded", getLocalBounds().toFloat(), juce::Justification::centred, true);
    }
}

void WaveformDisplay::paintSlices (juce::Graphics& g)
{
    const auto snapshot = processor.slices.snapshot();
    const auto selected = processor.selectedSlice.load();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    for (size_t i = 0; i < snapshot->size(); ++i)
    {
        const auto x1 = secondsToX ((*snapshot)[i].start);
        const auto x2 = secondsToX ((*snapshot)[i].end);

        // A slice time that is not a number (from a restored state) has no place on screen.
        if (std::isnan (x1) || std::isnan (x2) || x2 < 0.0f || x1 > width)
            continue;

        const auto isSelected = (int) i == selected;
        g.setColour (isSelected ? selectedRegionColour : regionColour);
        g.fillRect (sliceRegion (x1, x2, width, height));

        g.setColour (isSelected ? selectedEdgeColour : edgeColour);
        drawSliceEdge (g, x1, width, height);
        drawSliceEdge (g, x2, width, height);
    }
}

// With height 140, mid is 70; a peak of 0.5 puts the top at 35, and a low of -0.5 puts the bottom
// at 105. Bottom is kept at least 1 px below top, so silence still draws a line.
void WaveformDisplay::paintWaveform (juce::Graphics& g)
{
    const auto height = (float) getHeight();
    const auto mid = height * 0.5f;
    g.setColour (waveformColour);

    for (size_t column = 0; column < peaks.size(); ++column)
    {
        const auto [low, high] = peaks[column];
        const auto top = mid - high * mid;
        const auto bottom = std::max (mid - low * mid, top + 1.0f);
        g.drawVerticalLine ((int) column, clampToExtent (top, height), clampToExtent (bottom, height));
    }
}

// Returns the first slice in list order that has an edge within reach, checking its start before
// its end. isStart is written only on a hit, and the result is -1 when no edge is near.
int WaveformDisplay::findSliceEdgeAt (float x, bool& isStart) const
{
    const auto snapshot = processor.slices.snapshot();

    for (size_t i = 0; i < snapshot->size(); ++i)
    {
        if (std::abs (x - secondsToX ((*snapshot)[i].start)) <= edgeGrabDistance)
        {
            isStart = true;
            return (int) i;
        }

        if (std::abs (x - secondsToX ((*snapshot)[i].end)) <= edgeGrabDistance)
        {
            isStart = false;
            return (int) i;
        }
    }

    return -1;
}

// Both ends count as inside; where slices overlap, the earlier one in the list wins.
int WaveformDisplay::findSliceAt (float seconds) const
{
    const auto snapshot = processor.slices.snapshot();

    for (size_t i = 0; i < snapshot->size(); ++i)
        if ((*snapshot)[i].start <= seconds && seconds <= (*snapshot)[i].end)
            return (int) i;

    return -1;
}

// Tries each gesture in order: a middle-button pan, then grabbing an edge, then selecting the
// slice under the pointer, and finally creating a slice. Presses do nothing while no sample is
// loaded.
void WaveformDisplay::mouseDown (const juce::MouseEvent& event)
{
    if (totalSeconds <= 0.0)
        return;

    if (event.mods.isMiddleButtonDown())
    {
        dragViewStart = viewStart;
        dragViewEnd = viewEnd;
        dragMode = pan;
        return;
    }

    const auto x = event.position.x;
    auto isStart = false;

    if (const auto edge = findSliceEdgeAt (x, isStart); edge >= 0)
    {
        dragSliceIndex = edge;
        dragMode = isStart ? startEdge : endEdge;
        notifySliceSelected (edge);
        return;
    }

    const auto seconds = xToSeconds (x);

    if (const auto inside = findSliceAt (seconds); inside >= 0)
    {
        // Selecting without grabbing an edge, so a following drag does nothing.
        dragMode = none;
        notifySliceSelected (inside);
        return;
    }

    // The new slice starts with no length at the pointer. Because dragEdge treats every mode other
    // than startEdge like endEdge, dragging moves its end.
    dragSliceIndex = processor.addSlice (seconds, seconds);
    dragMode = create;
    notifySliceSelected (dragSliceIndex);
}

void WaveformDisplay::mouseDrag (const juce::MouseEvent& event)
{
    if (dragMode == none)
        return;

    if (dragMode == pan)
    {
        // Measured from the press, so the sample follows the pointer.
        const auto secondsPerPixel = (dragViewEnd - dragViewStart) / std::max (getWidth(), 1);
        // Dragging 100 px right at 0.01 s per pixel moves the view 1 s earlier.
        const auto shift = secondsPerPixel * -event.getDistanceFromDragStartX();
        setVisibleRange (dragViewStart + shift, dragViewEnd + shift);
        return;
    }

    dragEdge (event);
}

void WaveformDisplay::dragEdge (const juce::MouseEvent& event)
{
    const auto snapshot = processor.slices.snapshot();
    const auto index = dragSliceIndex;

    // The list may have changed under the gesture (a host state restore).
    if (index < 0 || index >= (int) snapshot->size())
        return;

    const auto& slice = (*snapshot)[(size_t) index];
    const auto pointer = xToSeconds (event.position.x);
    // The pointer's time is kept between 0 and the sample's end.
    const auto seconds = pointer < 0.0f ? 0.0f : std::min (pointer, narrowToFloat (totalSeconds));

    if (dragMode == startEdge)
    {
        // The start stays at least 10 ms before the end. With the end at 2.0, dragging the start
        // to 3.0 stops it at 1.99.
        const auto value = std::min (slice.end - minimumSliceLength, seconds);
        processor.slices.update (index, [value] (Slice& s) { s.start = value; });
    }
    else
    {
        // The end stays at least 10 ms after the start, so dragging a new slice to the left of its
        // press leaves it 10 ms long.
        const auto value = std::max (slice.start + minimumSliceLength, seconds);
        processor.slices.update (index, [value] (Slice& s) { s.end = value; });
    }

    // Bounds changes post sliceChanged, as the start and end sliders do in the editor.
    processor.pushCommand ({ Command::sliceChanged, index });
    repaint();
}

void WaveformDisplay::mouseUp (const juce::MouseEvent&)
{
    if (dragMode == create && dragSliceIndex >= 0)
    {
        // A plain click creates a slice of no length; it goes again here.
        const auto snapshot = processor.slices.snapshot();

        if (dragSliceIndex < (int) snapshot->size())
        {
            const auto& slice = (*snapshot)[(size_t) dragSliceIndex];

            if (slice.end - slice.start < minimumSliceLength)
                processor.slices.remove (dragSliceIndex);
        }
    }

    // Every gesture ends here, so the next press starts without a drag state.
    dragMode = none;
    dragSliceIndex = -1;
}

void WaveformDisplay::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (totalSeconds <= 0.0)
        return;

    const auto pointer = (double) xToSeconds (event.position.x);
    const auto span = viewEnd - viewStart;
    // A positive deltaY shrinks the span to 0.8 of its size; any other wheel event widens it by
    // 1.25.
    const auto factor = wheel.deltaY > 0.0f ? 0.8 : 1.25;
    const auto newSpan = clampSpan (span * factor);

    // Keeps the time under the pointer in place on screen.
    const auto lead = (pointer - viewStart) / std::max (span, 1e-9) * newSpan;
    setVisibleRange (pointer - lead, pointer - lead + newSpan);
}

void WaveformDisplay::notifySliceSelected (int index)
{
    // The callback is optional; without one, a selection is not reported.
    if (onSliceSelected)
        onSliceSelected (index);
}
