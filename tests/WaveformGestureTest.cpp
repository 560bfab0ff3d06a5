/*
 * Tests how WaveformDisplay turns mouse presses, drags, releases and wheel steps into slice edits,
 * selections, posted commands, view ranges and repaint requests. Gesture builds the framework's
 * mouse events and feeds them to the view in press, drag, release order. WaveformGestureTest
 * records every slice the view reports as selected and drains the processor's command queue so
 * tests can check both. With WaveformFixture's 200 px view over a 2 s sample, one pixel is 10 ms:
 * x 50 is 0.5 s and x 150 is 1.5 s, which is how each case's pixel positions map to its expected
 * seconds.
 */
#include "RepaintRecorder.h"
#include "WaveformTestFixture.h"

namespace
{
// Passed as the event's modifiers, so the view sees which button is held throughout a gesture.
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys middleButton { juce::ModifierKeys::middleButtonModifier };

// Drives the view with the events the framework would send for one press,
// its drag steps and the release.
class Gesture
{
public:
    // Constructing a Gesture already sends the press, so a test can check the view's state between
    // press and release.
    Gesture (WaveformDisplay& viewToDrive, float pressX, juce::ModifierKeys buttons = leftButton)
        : view (viewToDrive), downX (pressX), lastX (pressX), mods (buttons)
    {
        view.mouseDown (eventAt (pressX));
    }

    Gesture& dragTo (float x)
    {
        // Remembered so release() reports the pointer where the last drag left it, or at the press
        // point if there was no drag.
        lastX = x;
        view.mouseDrag (eventAt (x));
        return *this;
    }

    void release() { view.mouseUp (eventAt (lastX)); }

    // Every event sits at y 50, the view's vertical middle, and carries the press point as its
    // mouse-down position. It counts as dragged whenever x differs from that point, so a drag back
    // onto the press point reads as not dragged.
    static juce::MouseEvent eventAt (juce::Component& c, float x, float pressX, juce::ModifierKeys buttons)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 { x, 50.0f },
                 buttons,
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &c,
                 &c,
                 now,
                 { pressX, 50.0f },
                 now,
                 1,
                 ! juce::exactlyEqual (x, pressX) };
    }

private:
    // Uses the stored press point and buttons, so each event of one gesture agrees on where and
    // how it began.
    juce::MouseEvent eventAt (float x) const { return eventAt (view, x, downX, mods); }

    WaveformDisplay& view;
    float downX, lastX;
    juce::ModifierKeys mods;
};
} // namespace

class WaveformGestureTest : public WaveformFixture
{
protected:
    void SetUp() override
    {
        WaveformFixture::SetUp();
        // The callback also writes the index to processor.selectedSlice, so tests can read the
        // selection from the processor as well as from selections.
        view.onSliceSelected = [this] (int index)
        {
            selections.push_back (index);
            processor.selectedSlice = index;
        };
    }

    void wheel (float x, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        // Press point equals x and no buttons are held, so the view gets a plain hover event;
        // every other field of details stays zero.
        view.mouseWheelMove (Gesture::eventAt (view, x, x, {}), details);
    }

    std::vector<Command> postedCommands()
    {
        std::vector<Command> posted;

        // Drains the queue, so a later call returns only commands posted after this one.
        for (Command command; processor.popCommand (command);)
            posted.push_back (command);

        return posted;
    }

    std::vector<int> selections;
};

// One slice from 0.5 s to 1.5 s: its edges lie at x 50 and 150. Each press is
// followed by a drag to x 100 (1.0 s) and a release.
TEST_F (WaveformGestureTest, PressGrabsAnEdgeWithinSixPixelsOrSelectsOrCreates)
{
    const struct
    {
        const char* name;
        float pressX;
        // The index the view reports through onSliceSelected; a created slice is appended, so it
        // gets index 1.
        int selected;
        std::vector<std::pair<float, float>> slicesAfter;
    } cases[] = {
        { "6.0 px left of the start", 44.0f, 0, { { 1.0f, 1.5f } } },
        { "6.0 px right of the start", 56.0f, 0, { { 1.0f, 1.5f } } },
        { "6.1 px left of the start: creates", 43.9f, 1, { { 0.5f, 1.5f }, { 0.439f, 1.0f } } },
        { "6.1 px right of the start: selects", 56.1f, 0, { { 0.5f, 1.5f } } },
        { "6.0 px right of the end", 156.0f, 0, { { 0.5f, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        processor.clearSlices();
        addSlices ({ { 0.5f, 1.5f } });
        selections.clear();

        // The temporary lives until the end of the full expression, so press, drag and release all
        // reach the view in order.
        Gesture (view, c.pressX).dragTo (100.0f).release();

        EXPECT_EQ (selections, std::vector<int> { c.selected }) << c.name;
        ASSERT_EQ (processor.slices.size(), (int) c.slicesAfter.size()) << c.name;

        for (size_t i = 0; i < c.slicesAfter.size(); ++i)
        {
            // With 10 ms per pixel, a press at 43.9 creates a slice at 0.439 s, and the drag to x
            // 100 makes its end 1.0 s.
            EXPECT_NEAR (sliceAt ((int) i).first, c.slicesAfter[i].first, 1e-6) << c.name;
            EXPECT_NEAR (sliceAt ((int) i).second, c.slicesAfter[i].second, 1e-6) << c.name;
        }
    }
}

TEST_F (WaveformGestureTest, PressGrabsTheFirstEdgeInListOrderNotTheNearest)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<float, float>> slices;
        float pressX, dragX;
        std::vector<std::pair<float, float>> slicesAfter;
    } cases[] = {
        { "where edges meet, the earlier slice by its end",
          { { 0.2f, 0.8f }, { 0.8f, 1.4f } },
          80.0f,
          70.0f,
          { { 0.2f, 0.7f }, { 0.8f, 1.4f } } },
        // 8 px wide: the press is 5 px from the start and 3 px from the end.
        { "a narrow slice by its start", { { 0.5f, 0.58f } }, 55.0f, 30.0f, { { 0.3f, 0.58f } } },
    };

    for (const auto& c : cases)
    {
        processor.clearSlices();
        addSlices (c.slices);
        selections.clear();

        // At x 80 the first slice's end meets the second's start, and slice 0 wins by coming
        // first. In the narrow slice, x 55 is within 6 px of both edges, and the start wins; the
        // drag to x 30 puts it at 0.3 s.
        Gesture (view, c.pressX).dragTo (c.dragX).release();

        EXPECT_EQ (selections, std::vector<int> { 0 }) << c.name;
        ASSERT_EQ (processor.slices.size(), (int) c.slicesAfter.size()) << c.name;

        for (size_t i = 0; i < c.slicesAfter.size(); ++i)
        {
            EXPECT_NEAR (sliceAt ((int) i).first, c.slicesAfter[i].first, 1e-6) << c.name;
            EXPECT_NEAR (sliceAt ((int) i).second, c.slicesAfter[i].second, 1e-6) << c.name;
        }
    }
}

TEST_F (WaveformGestureTest, ClickOnEmptySpaceCreatesASliceThatTheReleaseDropsAgain)
{
    addSlices ({ { 0.2f, 0.5f } });

    Gesture click (view, 180.0f);
    EXPECT_EQ (processor.slices.size(), 2);
    // x 180 is 1.8 s, so the new slice starts with zero length at 1.8 s.
    EXPECT_EQ (sliceAt (1), std::make_pair (1.8f, 1.8f));
    EXPECT_EQ (processor.selectedSlice.load(), 1);

    click.release();
    EXPECT_EQ (processor.slices.size(), 1);
    // The slice count has dropped back to 1 while the selection still reads 1.
    EXPECT_EQ (processor.selectedSlice.load(), 1); // one past the end, as the release leaves it
}

TEST_F (WaveformGestureTest, CreatingDragGivesTheNewSliceItsEnd)
{
    const struct
    {
        const char* name;
        float pressX, dragX;
        bool kept;
        float end;
    } cases[] = {
        { "to the right", 40.0f, 90.0f, true, 0.9f },
        { "past the sample's end", 150.0f, 300.0f, true, 2.0f },
        { "to the left", 100.0f, 50.0f, (1.0f + 0.01f) - 1.0f >= 0.01f, 1.0f + 0.01f },
        // From 0 s the length is exactly the 0.01 s minimum, which is kept.
        { "to the left from 0 s", 0.0f, -10.0f, true, 0.01f },
    };

    for (const auto& c : cases)
    {
        processor.clearSlices();
        Gesture create (view, c.pressX);
        create.dragTo (c.dragX);
        // Checked before release, which may still drop a slice shorter than the minimum.
        EXPECT_NEAR (sliceAt (0).second, c.end, 1e-6) << c.name;

        create.release();
        EXPECT_EQ (processor.slices.size(), c.kept ? 1 : 0) << c.name;
    }
}

TEST_F (WaveformGestureTest, ClickInsideASliceSelectsWithoutMovingAndMiddleButtonSelectsNothing)
{
    const struct
    {
        const char* name;
        juce::ModifierKeys buttons;
        std::vector<int> selections;
    } cases[] = {
        { "left", leftButton, { 0 } },
        { "right", rightButton, { 0 } },
        { "middle", middleButton, {} },
    };

    for (const auto& c : cases)
    {
        processor.clearSlices();
        // Both slices cover x 70 (0.7 s). Only slice 0 is expected in the selection, and neither
        // slice may move.
        addSlices ({ { 0.2f, 1.0f }, { 0.4f, 1.2f } }); // overlapping; x 70 lies in both
        selections.clear();

        Gesture (view, 70.0f, c.buttons).dragTo (75.0f).release();

        EXPECT_EQ (selections, c.selections) << c.name;
        EXPECT_EQ (sliceAt (0), std::make_pair (0.2f, 1.0f)) << c.name;
        EXPECT_EQ (sliceAt (1), std::make_pair (0.4f, 1.2f)) << c.name;
        EXPECT_EQ (processor.slices.size(), 2) << c.name;
    }
}

TEST_F (WaveformGestureTest, EdgeDragsStayInsideTheSampleAndClearOfTheOtherEdge)
{
    const struct
    {
        const char* name;
        std::pair<float, float> slice;
        float pressX, dragX;
        std::pair<float, float> expected;
    } cases[] = {
        { "start past the end", { 0.5f, 1.5f }, 50.0f, 180.0f, { 1.5f - 0.01f, 1.5f } },
        { "start left of 0", { 0.5f, 1.5f }, 50.0f, -30.0f, { 0.0f, 1.5f } },
        { "start of a very short slice", { 0.0f, 0.005f }, 0.0f, -30.0f, { 0.005f - 0.01f, 0.005f } },
        { "end past the sample", { 0.5f, 1.5f }, 150.0f, 250.0f, { 0.5f, 2.0f } },
        { "end before the start", { 0.5f, 1.5f }, 150.0f, 10.0f, { 0.5f, 0.5f + 0.01f } },
    };

    for (const auto& c : cases)
    {
        processor.clearSlices();
        addSlices ({ c.slice });

        Gesture (view, c.pressX).dragTo (c.dragX).release();

        EXPECT_EQ (sliceAt (0), c.expected) << c.name;
    }
}

TEST_F (WaveformGestureTest, EveryEdgeDragStepPostsSliceChanged)
{
    // x 150 is slice 1's end; slice 0's edges lie at x 10 and x 30, far out of reach.
    addSlices ({ { 0.1f, 0.3f }, { 0.5f, 1.5f } });

    Gesture drag (view, 150.0f);
    drag.dragTo (160.0f).dragTo (160.0f).dragTo (170.0f);
    drag.release();

    const auto posted = postedCommands();
    // Exactly three commands, one per drag step, including the repeated 160, while the press and
    // release post none.
    ASSERT_EQ (posted.size(), 3u);

    for (const auto& command : posted)
    {
        EXPECT_EQ (command.type, Command::sliceChanged);
        EXPECT_EQ (command.sliceIndex, 1);
    }
}

TEST_F (WaveformGestureTest, MiddleDragPansFromThePressAndStopsAtTheSampleEnds)
{
    // 0.5 s of view over 200 px gives 2.5 ms per pixel.
    view.setVisibleRange (0.5, 1.0); // 2.5 ms per pixel

    const struct
    {
        float dragX;
        float expectedStart, expectedEnd;
    } steps[] = {
        { 250.0f, 0.25f, 0.75f }, // right by 100 px shows earlier times
        { -50.0f, 1.0f, 1.5f },   // left by one view width shifts by one view length
        { -450.0f, 1.5f, 2.0f },  // stops at the sample's end
        { 2000.0f, 0.0f, 0.5f },  // and at its start
    };

    Gesture pan (view, 150.0f, middleButton);

    for (const auto& step : steps)
    {
        pan.dragTo (step.dragX);
        EXPECT_NEAR (visibleStart(), step.expectedStart, 1e-6) << "drag to " << step.dragX;
        EXPECT_NEAR (visibleEnd(), step.expectedEnd, 1e-6) << "drag to " << step.dragX;
    }

    pan.release();
}

TEST_F (WaveformGestureTest, WheelZoomsOneStepAboutThePointer)
{
    const struct
    {
        const char* name;
        double fromStart, fromEnd;
        float x, deltaY;
        float expectedStart, expectedEnd;
    } cases[] = {
        { "up at the middle zooms in", 0.0, 2.0, 100.0f, 1.0f, 0.2f, 1.8f },
        { "a large step is still one step", 0.0, 2.0, 100.0f, 40.0f, 0.2f, 1.8f },
        { "down zooms out", 0.5, 1.5, 100.0f, -1.0f, 0.375f, 1.625f },
        { "no vertical delta zooms out", 0.5, 1.5, 100.0f, 0.0f, 0.375f, 1.625f },
        { "about the pointer", 0.0, 1.0, 50.0f, 1.0f, 0.05f, 0.85f },
        { "out to the whole sample", 0.1, 1.9, 100.0f, -1.0f, 0.0f, 2.0f },
        { "in stops at 5 ms", 1.0, 1.006, 0.0f, 1.0f, 1.0f, 1.005f },
    };

    for (const auto& c : cases)
    {
        view.setVisibleRange (c.fromStart, c.fromEnd);
        wheel (c.x, c.deltaY);
        EXPECT_NEAR (visibleStart(), c.expectedStart, 1e-6) << c.name;
        EXPECT_NEAR (visibleEnd(), c.expectedEnd, 1e-6) << c.name;
    }
}

// The view is drawn from what it holds, so nothing may wait for the editor's
// next refresh tick.
TEST_F (WaveformGestureTest, RangeChangesAndDragStepsRepaintAtOnce)
{
    addSlices ({ { 0.5f, 1.5f } }); // edges at x 50 and 150
    auto& repaints = RepaintRecorder::attachTo (view);

    view.setVisibleRange (0.0, 2.0);
    // A request is expected even though the range does not change.
    EXPECT_TRUE (repaints.takeRequest()) << "the same visible range again";

    wheel (100.0f, 1.0f);
    EXPECT_TRUE (repaints.takeRequest()) << "wheel";

    const struct
    {
        const char* name;
        float pressX;
        juce::ModifierKeys buttons;
    } drags[] = {
        { "start edge", 50.0f, leftButton },
        { "end edge", 150.0f, leftButton },
        { "creating", 180.0f, leftButton },
        { "pan", 100.0f, middleButton },
    };

    for (const auto& d : drags)
    {
        view.setVisibleRange (0.0, 2.0);
        Gesture gesture (view, d.pressX, d.buttons);
        // Discards the request left by the range reset or the press, so only the drag step is
        // judged.
        repaints.takeRequest();

        gesture.dragTo (d.pressX - 5.0f);

        EXPECT_TRUE (repaints.takeRequest()) << d.name;
        gesture.release();
    }

    unloadSample();
    view.setVisibleRange (0.5, 1.5);
    // Once the sample is unloaded, a range change requests no repaint.
    EXPECT_FALSE (repaints.takeRequest()) << "without a sample";
}

TEST_F (WaveformGestureTest, WithoutASampleTheMouseIsIgnored)
{
    unloadSample();

    Gesture (view, 100.0f).dragTo (150.0f).release();
    wheel (100.0f, 1.0f);

    EXPECT_EQ (processor.slices.size(), 0);
    EXPECT_TRUE (selections.empty());
    // With no sample loaded, the view's right edge maps to 0 s, so the wheel left the range empty.
    EXPECT_EQ (visibleEnd(), 0.0f);
}

TEST_F (WaveformGestureTest, DragOfASliceThatLeftTheListChangesNothing)
{
    addSlices ({ { 0.5f, 1.5f } });

    Gesture drag (view, 150.0f);
    // The gesture's press grabbed slice 0's end before the list emptied, so the drag and release
    // must neither edit the list nor post commands.
    processor.clearSlices(); // as a host state restore might, mid-gesture
    drag.dragTo (180.0f);
    drag.release();

    EXPECT_EQ (processor.slices.size(), 0);
    EXPECT_TRUE (postedCommands().empty());
}
