/*
 * Checks the waveform view by painting it into an offscreen image and probing pixel colours, and
 * by reading back its pixel-to-seconds mapping and its clamped visible range. The fixture supplies
 * the view, its processor, and helpers that load, refill or drop the sample and add slices. Most
 * probes assume the default size, where 2 s span 200 columns and the middle row is 50. Some tests
 * change the sample without telling the view, to check that painting uses a cached per-column scan
 * and reads nothing past a shortened buffer. Expected colours come from the palette below, with
 * translucent fills blended onto the background in advance.
 */
#include "TestSignals.h"
#include "WaveformTestFixture.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Colour background { 0xFF14161A };
const juce::Colour waveform { 0xFF7FD0FF };
const juce::Colour edge { 0xFF808080 };
const juce::Colour selectedEdge { 0xFF00BFFF };
// Regions are translucent fills, so the colour to expect is the fill blended over the background,
// not the fill's own colour.
const juce::Colour region = background.overlaidWith (juce::Colour (0x30FFFFFF));
const juce::Colour selectedRegion = background.overlaidWith (juce::Colour (0x552F8FFF));

// Used as slice bounds and sample values, to check that the view copes with non-finite input.
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The image starts fully transparent and paint is called directly, so every pixel reflects only
// what paint draws.
juce::Image paintToImage (WaveformDisplay& view)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (image);
    view.paint (g);
    return image;
}

// Translucent fills are blended in 8-bit steps, so allow a little rounding.
::testing::AssertionResult colourNear (const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto actual = image.getPixelAt (x, y);
    // Every channel, alpha included, may differ by up to 2 out of 255.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed()) &&
        near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    // The failure message names the pixel and shows both colours with their alpha, so a failing
    // EXPECT_TRUE explains itself.
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// An exact per-pixel comparison over a's size; b is expected to be at least as large.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Counts exact matches only, so blended edge pixels of drawn text are left out of the count.
int pixelsOfColour (const juce::Image& image, juce::Colour colour)
{
    auto count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;

    return count;
}
} // namespace

using WaveformDisplayTest = WaveformFixture;

// The map extends linearly past both edges of the view without clamping: x -20 gives 0.4 s and x
// 300 gives 2.0 s.
TEST_F (WaveformDisplayTest, MapsBetweenPixelsAndSecondsOverTheVisibleRange)
{
    view.setVisibleRange (0.5, 1.5); // 5 ms per pixel

    const struct
    {
        float x, seconds;
    } cases[] = { { 0.0f, 0.5f }, { 100.0f, 1.0f }, { 200.0f, 1.5f }, { -20.0f, 0.4f }, { 300.0f, 2.0f } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (view.xToSeconds (c.x), c.seconds, 1e-6) << "x " << c.x;
        EXPECT_NEAR (view.secondsToX (c.seconds), c.x, 1e-4) << "seconds " << c.seconds;
    }
}

// Both conversions return 0 when they have nothing to scale by: no width for xToSeconds, and no
// sample for secondsToX.
TEST_F (WaveformDisplayTest, MapsAnswerZeroWithoutWidthOrWithoutVisibleRange)
{
    view.setSize (0, viewHeight);
    EXPECT_EQ (view.xToSeconds (50.0f), 0.0f);

    view.setSize (viewWidth, viewHeight);
    unloadSample();
    EXPECT_EQ (view.secondsToX (1.0f), 0.0f);
}

TEST_F (WaveformDisplayTest, VisibleRangeIsClampedToTheSampleAndAMinimumSpan)
{
    const struct
    {
        const char* name;
        int numSamples; // at 1 kHz
        double requestStart, requestEnd;
        double expectedStart, expectedEnd;
    } cases[] = {
        { "inside the sample", 2000, 0.5, 1.5, 0.5, 1.5 },
        { "end before start", 2000, 1.0, 0.5, 1.0, 1.005 },
        { "negative start", 2000, -0.3, 0.7, 0.0, 1.0 },
        { "longer than the sample", 2000, -1.0, 5.0, 0.0, 2.0 },
        { "past the end", 2000, 1.5, 2.5, 1.0, 2.0 },
        { "below the minimum at the end", 2000, 1.999, 1.9995, 1.995, 2.0 },
        { "short sample, long request", 2, 0.0, 0.01, 0.0, 0.002 },
        { "short sample, short request", 2, 0.0005, 0.001, -0.003, 0.002 },
        { "short sample, negative start", 2, -0.1, -0.099, 0.0, 0.005 },
    };

    for (const auto& c : cases)
    {
        // Reloading starts each case from the whole-sample view, so no requested range carries
        // over.
        loadSample (c.numSamples, 1000.0, 0.5f, -0.5f);
        view.setVisibleRange (c.requestStart, c.requestEnd);
        EXPECT_NEAR (visibleStart(), c.expectedStart, 1e-6) << c.name;
        EXPECT_NEAR (visibleEnd(), c.expectedEnd, 1e-6) << c.name;
    }
}

// A freshly loaded 2 ms sample is shown whole, even though that is under the 5 ms minimum span
// that setVisibleRange keeps.
TEST_F (WaveformDisplayTest, ResetShowsTheWholeSampleHoweverShort)
{
    loadSample (2, 1000.0, 0.5f, -0.5f);
    EXPECT_NEAR (visibleStart(), 0.0, 1e-9);
    EXPECT_NEAR (visibleEnd(), 0.002, 1e-9);
}

// Without a sample, a requested range is ignored and the range stays at 0 to 0.
TEST_F (WaveformDisplayTest, VisibleRangeStaysWithoutASample)
{
    unloadSample();
    view.setVisibleRange (0.5, 1.5);
    EXPECT_EQ (visibleStart(), 0.0f);
    EXPECT_EQ (visibleEnd(), 0.0f);
}

// The cache is judged by what it draws: the sample is silenced behind the
// view's back, and only a rebuilt cache shows the silence.
TEST_F (WaveformDisplayTest, PeakCacheIsRebuiltOnlyWhenWidthOrRangeChange)
{
    // Only a change of the visible range by more than 1e-9 s, any change of size (height
    // included), or a reset rebuilds the column scan; repainting or setting the same range reuses
    // it.
    const struct
    {
        const char* name;
        std::function<void (WaveformDisplay&)> betweenPaints;
        bool expectRescan;
    } cases[] = {
        { "nothing", [] (WaveformDisplay&) {}, false },
        { "same range again", [] (WaveformDisplay& v) { v.setVisibleRange (0.0, 2.0); }, false },
        { "range within 1e-9 s", [] (WaveformDisplay& v) { v.setVisibleRange (0.0, 2.0 - 5e-10); }, false },
        { "range change", [] (WaveformDisplay& v) { v.setVisibleRange (0.0, 1.9); }, true },
        { "wider", [] (WaveformDisplay& v) { v.setSize (viewWidth + 1, viewHeight); }, true },
        { "taller only", [] (WaveformDisplay& v) { v.setSize (viewWidth, viewHeight + 20); }, true },
        { "reset", [] (WaveformDisplay& v) { v.resetView(); }, true },
    };

    for (const auto& c : cases)
    {
        view.setSize (viewWidth, viewHeight);
        loadSample (2000, 1000.0, 0.5f, -0.5f);
        // The first paint scans the 0.5 / -0.5 sample; fillSample then silences that sample
        // without notifying the view.
        paintToImage (view);

        fillSample (2000, 0.0f, 0.0f);
        c.betweenPaints (view);
        const auto image = paintToImage (view);

        // Column 50 shows the +0.5 half from the old scan (y 25 to 50, or 30 to
        // 60 when taller); silence is a one-pixel line at the middle.
        EXPECT_EQ (image.getPixelAt (50, 40) == waveform, ! c.expectRescan) << c.name;
    }
}

// At the 5 ms minimum, a 2 ms sample leaves columns before time 0; each of these takes the first
// frame's value, and the last column, which reaches the sample end, takes the last frame's value.
TEST_F (WaveformDisplayTest, ColumnsOutsideAShortSampleShowItsNearestValue)
{
    loadSample (2, 1000.0, 0.5f, -0.5f);
    view.setVisibleRange (0.0005, 0.001); // the minimum span, from -3 ms to 2 ms
    const auto image = paintToImage (view);

    // Before the start: the first value (+0.5, above the middle).
    EXPECT_TRUE (colourNear (image, 10, 40, waveform));
    EXPECT_TRUE (colourNear (image, 10, 60, background));

    // The last column reaches up to the end, clamped to the last value (-0.5).
    EXPECT_TRUE (colourNear (image, 199, 60, waveform));
    EXPECT_TRUE (colourNear (image, 199, 40, background));
}

// A host state restore can shorten the sample without telling the view.
TEST_F (WaveformDisplayTest, ColumnsPastAShortenedSampleReadNothingBeyondIt)
{
    // A taller view moves the middle to row 60. Column 2 lies inside the shortened 0.1 s and still
    // shows +0.5, while column 150, near 1.5 s, lies past it and shows background on both sides of
    // the middle.
    fillSample (100, 0.5f, -0.5f); // 0.1 s; the view still shows 2 s
    view.setSize (viewWidth, viewHeight + 20);
    const auto image = paintToImage (view);

    EXPECT_TRUE (colourNear (image, 2, 50, waveform)); // +0.5 over the middle (60)
    EXPECT_TRUE (colourNear (image, 150, 50, background));
    EXPECT_TRUE (colourNear (image, 150, 70, background));
}

// Each column draws one span from the lowest to the highest value found in any channel, so one
// channel at +0.5 is enough to reach row 30, and +0.5 on one channel with -0.5 on another covers
// both sides of the middle.
TEST_F (WaveformDisplayTest, EachColumnSpansItsLowestToItsHighestValueOverEveryChannel)
{
    // Column 50 of the whole sample; the middle is y 50, and +0.5 reaches up to y 25.
    const struct
    {
        const char* name;
        std::vector<float> channelValues;
        std::vector<std::pair<int, juce::Colour>> probes; // y and colour
    } cases[] = {
        { "silence: one pixel just below the middle",
          { 0.0f },
          { { 49, background }, { 50, waveform }, { 51, background } } },
        { "peaks on the right channel only", { 0.0f, 0.5f }, { { 30, waveform }, { 60, background } } },
        { "channels of opposite sign", { 0.5f, -0.5f }, { { 30, waveform }, { 70, waveform } } },
    };

    for (const auto& c : cases)
    {
        // The buffer is replaced directly, and resetView then shows the whole of the new buffer.
        processor.sampleBuffer = TestSignals::constant (c.channelValues, 2000);
        view.resetView();
        const auto image = paintToImage (view);

        for (const auto& [y, colour] : c.probes)
            EXPECT_TRUE (colourNear (image, 50, y, colour)) << c.name;
    }
}

// Any magnitude of 1 or more, infinity included, is clipped to the view: column 50 expects the
// positive value to reach row 0 and column 150 the negative value to reach the last row, while the
// bottom of column 50 stays background.
TEST_F (WaveformDisplayTest, ValuesBeyondFullScaleAreClippedToTheView)
{
    for (const auto value : { 1.0f, 4.0f, 1e30f, infinity })
    {
        loadSample (2000, 1000.0, value, -value);
        const auto image = paintToImage (view);
        EXPECT_TRUE (colourNear (image, 50, 0, waveform)) << value;
        EXPECT_TRUE (colourNear (image, 150, viewHeight - 1, waveform)) << value;
        EXPECT_TRUE (colourNear (image, 50, viewHeight - 1, background)) << value;
    }
}

// Slices are drawn first and the waveform over them, so region colours show only where the
// waveform does not reach. selectedSlice counts from 0, so 1 picks the second slice and gives it
// the selected colours.
TEST_F (WaveformDisplayTest, PaintsSlicesUnderTheWaveform)
{
    addSlices ({ { 0.2f, 0.5f }, { 1.2f, 1.6f } }); // x 20 to 50 and 120 to 160
    processor.selectedSlice = 1;
    const auto image = paintToImage (view);

    // +0.5 reaches from y 25 down to the middle, -0.5 from the middle to y 75.
    const struct
    {
        const char* what;
        int x, y;
        juce::Colour colour;
    } probes[] = {
        { "background", 10, 5, background },
        { "region", 35, 5, region },
        { "selected region", 140, 5, selectedRegion },
        { "start edge", 20, 5, edge },
        { "end edge", 50, 5, edge },
        { "selected start edge", 120, 5, selectedEdge },
        { "selected end edge", 160, 5, selectedEdge },
        { "waveform over a region", 35, 30, waveform },
        { "region below the positive half", 35, 60, region },
        { "selected region above the negative half", 140, 30, selectedRegion },
        { "waveform over the selected region", 140, 70, waveform },
        { "background above the waveform", 10, 24, background },
        { "background below the waveform", 180, 76, background },
    };

    for (const auto& probe : probes)
        EXPECT_TRUE (colourNear (image, probe.x, probe.y, probe.colour)) << probe.what;
}

// Indexes -1 and 2 both fall outside the two slices, so both slices keep the plain region and edge
// colours.
TEST_F (WaveformDisplayTest, SelectionOutsideTheListHighlightsNoSlice)
{
    addSlices ({ { 0.2f, 0.5f }, { 1.2f, 1.6f } });

    for (const auto selected : { -1, 2 })
    {
        processor.selectedSlice = selected;
        const auto image = paintToImage (view);
        EXPECT_TRUE (colourNear (image, 140, 5, region)) << "selected " << selected;
        EXPECT_TRUE (colourNear (image, 120, 5, edge)) << "selected " << selected;
    }
}

// With only one slice, selectedSlice 1 is out of range, so every edge uses the plain colour.
// Bounds are clipped to the view: a reversed slice draws an edge at each end with nothing between
// them, infinite or huge bounds fill the whole width, and a NaN at either end draws nothing.
TEST_F (WaveformDisplayTest, SlicesAreDrawnOnlyWhereTheyMeetTheView)
{
    const struct
    {
        const char* name;
        float start, end;
        int probeX;          // a column at y 5 to look at
        juce::Colour colour; // what it shows
    } cases[] = {
        { "left of the view", -1.0f, -0.5f, 0, background },
        { "right of the view", 2.5f, 3.0f, 199, background },
        { "start after end: edge at the start", 1.0f, 0.5f, 100, edge },
        { "start after end: edge at the end", 1.0f, 0.5f, 50, edge },
        { "start after end: region one pixel wide", 1.0f, 0.5f, 101, background },
        { "start after end: nothing between", 1.0f, 0.5f, 75, background },
        { "far beyond both ends", -1e30f, 1e30f, 100, region },
        { "infinite at both ends", -infinity, infinity, 100, region },
        { "starts far right", 1e30f, 2e30f, 199, background },
        { "start not a number", notANumber, 1.0f, 50, background },
        { "end not a number", 0.5f, notANumber, 50, background },
    };

    for (const auto& c : cases)
    {
        processor.clearSlices();
        addSlices ({ { c.start, c.end } });
        processor.selectedSlice = 1;
        EXPECT_TRUE (colourNear (paintToImage (view), c.probeX, 5, c.colour)) << c.name;
    }
}

// A zero, NaN, negative or tiny sample rate must not stop paint, and the top-right pixel is
// expected to be plain background.
TEST_F (WaveformDisplayTest, BrokenSampleRatesPaintWithoutCrashing)
{
    addSlices ({ { 0.2f, 0.5f } });

    for (const auto rate : { 0.0, std::numeric_limits<double>::quiet_NaN(), -1000.0, 1e-300 })
    {
        loadSample (2000, rate, 0.5f, -0.5f);
        const auto image = paintToImage (view);
        EXPECT_TRUE (colourNear (image, 199, 0, background)) << "rate " << rate;
    }
}

// With no sample, an empty slice list shows a grey notice over the whole view, while saved slices
// show an orange notice inset by 10 pixels with the count, in singular or plural. The expected
// image is drawn with the same calls and compared pixel for pixel.
TEST_F (WaveformDisplayTest, ShowsAMessageWithoutASample)
{
    const struct
    {
        int slices;
        juce::String text;
        juce::Colour colour;
        juce::Rectangle<float> area;
    } cases[] = {
        { 0, "No sample loaded", juce::Colour (0xFF808080), { 0.0f, 0.0f, 700.0f, 136.0f } },
        { 1,
          "Sample missing - please reimport the audio file (1 slice saved)",
          juce::Colour (0xFFFFA500),
          { 10.0f, 10.0f, 680.0f, 116.0f } },
        { 3,
          "Sample missing - please reimport the audio file (3 slices saved)",
          juce::Colour (0xFFFFA500),
          { 10.0f, 10.0f, 680.0f, 116.0f } },
    };

    // The expected images are 700 by 136, so the view is sized to match.
    view.setSize (700, 136);
    unloadSample();

    for (const auto& c : cases)
    {
        processor.clearSlices();

        for (int i = 0; i < c.slices; ++i)
            processor.addSlice (0.0f, 1.0f);

        juce::Image expected (juce::Image::ARGB, 700, 136, true);
        {
            juce::Graphics g (expected);
            g.fillAll (background);
            g.setColour (c.colour);
            g.drawText (c.text, c.area, juce::Justification::centred, true);
        }

        // Without a usable font, both images would be plain background and would match trivially,
        // so the expected image must contain at least one text-coloured pixel.
        ASSERT_GT (pixelsOfColour (expected, c.colour), 0) << "no font to draw with";
        EXPECT_TRUE (sameImages (paintToImage (view), expected)) << c.text;
    }
}
