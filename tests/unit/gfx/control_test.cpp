// Knob and button: values, frames, drags, presses, bound variables and callbacks.
#include <gtest/gtest.h>

#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/knob.h"
#include "tests/unit/gfx/window_fixture.h"

using namespace qvtest;

namespace {

// A bound value that remembers the calls of changed.
class Variable : public QV_value {
public:
    // Both members keep the last notification, so a test can check that a control called changed
    // and which pointer it passed along.
    int calls = 0;
    void* context = nullptr;
    void changed(void* c) override
    {
        ++calls;
        context = c;
    }
};

// These are plain globals because the callback is a bare function that receives nothing but the
// data pointer. SetUp clears both, so one test's calls don't count in the next.
int callbacks = 0;
void* callbackData = nullptr;
void countCallback(void* data)
{
    ++callbacks;
    callbackData = data;
}

class ControlTest : public WindowTest {
protected:
    void SetUp() override
    {
        addResource("big", frames(64, 64, 265));
        // The two left columns and two top rows are fully transparent. Elsewhere frame 0 has alpha
        // 128 and frame 1 has alpha 255, which gives the hit tests both a border to miss and a
        // half-opaque area to hit.
        addResource("but", qvvf(40, 24, 2, [](int f, int x, int y) {
                        return x < 2 || y < 2 ? QV_Pix_A32{} : f ? pix(250, 250, 250, 255) : pix(10, 10, 10, 127 + 1);
                    }));
        callbacks = 0;
        callbackData = nullptr;
        open(210, 236);
    }
    QV_Wid_Knob* editorKnob(int left = 71, int top = 126)
    {
        QV_Wid_Knob* knob = nullptr;
        QV_command("QV_Wid_Knob -w 64 -h 64 -l %i -t %i -res big -mn 20 -mx 10000", &knob, left, top);
        return adopt(knob);
    }
    float value(QV_Wid_Knob* knob)
    {
        float v = 0;
        QV_command("QV_Wid_Knob %o -val", knob, &v);
        return v;
    }
};

TEST_F(ControlTest, KnobValuesAreSpreadOverItsFrames)
{
    QV_Wid_Knob* knob = editorKnob();
    struct Case {
        int frame;
        float value;
    };
    // 265 frames leave 264 steps, so a value is 20 + frame * 9980 / 264. Frame 1 gives 20 +
    // 37.80303, and frame 132, the middle, gives 5010.
    for (const Case& c : {Case{0, 20.0f}, Case{1, 57.80303f}, Case{132, 5010.0f}, Case{263, 9962.197f},
                          Case{264, 10000.0f}})
        EXPECT_FLOAT_EQ(knob->valueOf(c.frame), c.value) << c.frame;
    float reported = 0;
    // 1480 / 9980 * 264 = 39.15 is cut to 39. The 1500 itself is not kept: reading back gives that
    // frame's value, 20 + 39 * 37.80303 = 1494.3182.
    QV_command("QV_Wid_Knob %o -val %f", knob, 1500.0);
    EXPECT_EQ(knob->frame, 39);
    QV_command("QV_Wid_Knob %o -val", knob, &reported);
    EXPECT_FLOAT_EQ(reported, 1494.3182f);
}

TEST_F(ControlTest, EveryFramesValueLeadsBackToThatFrame)
{
    QV_Wid_Knob* knob = editorKnob();
    // The frame is cut, not rounded to the nearest, so a float error just below a whole number
    // would land one frame too low. Hence the run through all 265 frames.
    for (int f = 0; f < 265; ++f) {
        QV_command("QV_Wid_Knob %o -val %f", knob, static_cast<double>(knob->valueOf(f)));
        ASSERT_EQ(knob->frame, f);
    }
}

TEST_F(ControlTest, CreationSequenceEndsAtFrameZero)
{
    QV_Wid_Knob* knob = nullptr;
    QV_command("QV_Wid_Knob -w 64 -h 64 -res big -mn 20", &knob);
    // Setting -mn keeps the value 0 and moves the frame. The -66 fits a starting maximum of 100:
    // -20 / 80 * 264 = -66.
    EXPECT_EQ(knob->frame, -66);
    EXPECT_FLOAT_EQ(knob->valueOf(knob->frame), 0.0f);
    QV_command("QV_Wid_Knob %o -mx 10000", knob);
    // The kept value 0 now lies at -20 / 9980 * 264 = -0.53, which is cut toward zero; rounding
    // down would give -1.
    EXPECT_EQ(knob->frame, 0);
    float mn = 0, mx = 0;
    QV_command("QV_Wid_Knob %o -mn -mx", knob, &mn, &mx);
    EXPECT_EQ(mn, 20.0f);
    EXPECT_EQ(mx, 10000.0f);
    QV_command("%o -delete", knob);
}

TEST_F(ControlTest, ValuesOutsideTheRangeGiveFramesOutsideThePicture)
{
    QV_Wid_Knob* knob = editorKnob();
    knob->callback = countCallback;
    // 10080 / 9980 * 264 = 266.6 is cut to 266 and stored without clamping, although the last
    // frame is 264.
    QV_command("QV_Wid_Knob %o -val %f", knob, 10100.0);
    EXPECT_EQ(knob->frame, 266);
    EXPECT_EQ(callbacks, 0);  // no redraw, no callback
    QV_command("QV_Wid_Knob %o -val %f", knob, 19.0);
    EXPECT_EQ(knob->frame, 0);
    EXPECT_EQ(callbacks, 1);
    // The scaled frame no longer fits an int32. It has to stop at the limits of the type, because
    // converting such a float directly is undefined in C++.
    QV_command("QV_Wid_Knob %o -val %f", knob, 1e30);
    EXPECT_EQ(knob->frame, INT32_MAX);
    QV_command("QV_Wid_Knob %o -val %f", knob, -1e30);
    EXPECT_EQ(knob->frame, INT32_MIN);
}

TEST_F(ControlTest, AKnobWithoutPictureIgnoresValues)
{
    QV_Wid_Knob* knob = nullptr;
    float reported = -1;
    // Options run from left to right, so the second -val reports after the first has tried to set
    // 1500. With no frames to hold that value, frame 0 reports the minimum.
    QV_command("QV_Wid_Knob -mn 20 -mx 10000 -val %f -val", &knob, 1500.0, &reported);
    EXPECT_EQ(knob->frame, 0);
    EXPECT_FLOAT_EQ(reported, 20.0f);
    QV_command("%o -delete", knob);
}

TEST_F(ControlTest, DragsMoveAFramePerPixelAndClampAtTheEnds)
{
    QV_Wid_Knob* knob = editorKnob();
    QV_command("QV_Wid_Knob %o -val %f", knob, static_cast<double>(knob->valueOf(100)));
    ASSERT_EQ(knob->frame, 100);
    knob->mouseDown(10, 10);
    // A drag adds the pixels moved right and subtracts those moved down: 100 + 30 - 10 = 120.
    knob->mouseMove(40, 20);  // 30 right, 10 down
    EXPECT_EQ(knob->frame, 120);
    knob->mouseUp();

    QV_command("QV_Wid_Knob %o -val %f", knob, static_cast<double>(knob->valueOf(5)));
    knob->mouseDown(10, 10);
    // 5 - 10 = -5 is held at 0 and the anchor moves here. Without that, the pointer would have to
    // travel back five pixels before the knob turned again.
    knob->mouseMove(10, 20);  // ten down: clamped, anchored there
    EXPECT_EQ(knob->frame, 0);
    EXPECT_EQ(knob->anchorY, 20);
    EXPECT_EQ(knob->anchorFrame, 0);
    knob->mouseMove(10, 19);  // one up turns back at once
    EXPECT_EQ(knob->frame, 1);
    knob->mouseMove(500, -500);
    EXPECT_EQ(knob->frame, 264);
    knob->mouseMove(499, -500);
    EXPECT_EQ(knob->frame, 263);
}

TEST_F(ControlTest, ADragWritesTheBoundVariableAndLeavesTheRedrawToItsOwner)
{
    QV_Wid_Knob* knob = editorKnob();
    Variable frequency;
    int application = 0;
    QV_command("QV_Wid_Knob %o -var %o -dat %o", knob, &frequency, &application);
    // Dropping the earlier requests lets the last check see the drag alone.
    win->redraws.clear();
    knob->mouseDown(0, 0);
    knob->mouseMove(1, 0);
    EXPECT_EQ(knob->frame, 1);
    EXPECT_EQ(frequency.kind, QV_KIND_REAL);
    EXPECT_EQ(frequency.length, -1);
    EXPECT_FLOAT_EQ(frequency.value.f, 57.80303f);
    EXPECT_EQ(frequency.calls, 1);
    EXPECT_EQ(frequency.context, &application);
    EXPECT_TRUE(win->redraws.empty());
}

TEST_F(ControlTest, AKnobCallsItsCallbackOnEveryRepaintRequest)
{
    QV_Wid_Knob* knob = editorKnob();
    int data = 0;
    QV_command("QV_Wid_Knob %o -com %o -dat %o", knob, reinterpret_cast<void*>(&countCallback), &data);
    QV_command("QV_Wid_Knob %o -val %f", knob, 1500.0);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(callbackData, &data);
    knob->mouseDown(0, 0);
    // Three pixels up from frame 39 give 42, and an unbound knob repaints itself, so the callback
    // runs for a drag as it does for -val.
    knob->mouseMove(0, -3);
    EXPECT_EQ(knob->frame, 42);
    EXPECT_EQ(callbacks, 2);
    QV_command("QV_Wid %o -win 0", knob);
    QV_command("QV_Wid_Knob %o -val %f", knob, 20.0);  // detached: no repaint, no callback
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(knob->frame, 0);
}

TEST_F(ControlTest, KnobHitTestFollowsTheCurrentFramesAlpha)
{
    // Alpha 127 in columns 0 .. 3 and 128 in 4 .. 7 put the limit between miss and hit between
    // columns 3 and 4.
    addResource("ct_ring", qvvf(8, 8, 2, [](int f, int x, int) { return f == 0 ? pix(0, 0, 0, x < 4 ? 127 : 128) : pix(0, 0, 0, 0); }));
    QV_Wid_Knob* knob = nullptr;
    QV_command("QV_Wid_Knob -w 8 -h 8 -res ct_ring", &knob);
    EXPECT_FALSE(knob->hitTest(3, 3));
    EXPECT_TRUE(knob->hitTest(4, 3));
    EXPECT_FALSE(knob->hitTest(8, 3));  // outside the picture
    EXPECT_FALSE(knob->hitTest(-1, 3));
    knob->frame = 1;
    EXPECT_FALSE(knob->hitTest(4, 3));
    QV_Wid_Knob* empty = nullptr;
    QV_command("QV_Wid_Knob -w 8 -h 8", &empty);
    EXPECT_FALSE(empty->hitTest(0, 0));
    QV_command("%o -delete", knob);
    QV_command("%o -delete", empty);
}

TEST_F(ControlTest, ABoundButtonAsksItsVariableAndWaitsForTheAnswer)
{
    QV_Wid_Butt* button = nullptr;
    Variable state;
    int application = 0;
    QV_command("QV_Wid_Butt -w 40 -h 24 -l 21 -t 67 -res but -var %o -dat %o", &button, &state, &application);
    adopt(button);
    QV_command("QV_Wid_Butt %o -val %i", button, 1);
    ASSERT_EQ(button->shownFrame, 1);
    // This marks length, which a press must leave alone; a knob's drag sets it to -1.
    state.length = 77;
    // The press writes the opposite of the current state, here 0, and calls changed. The button's
    // own value and shownFrame wait until -val brings the answer.
    button->mouseDown(5, 5);
    EXPECT_EQ(state.value.i, 0);
    EXPECT_EQ(state.kind, QV_KIND_INT);
    EXPECT_EQ(state.length, 77);
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(state.context, &application);
    EXPECT_TRUE(button->value);
    EXPECT_EQ(button->shownFrame, 1);
    QV_command("QV_Wid_Butt %o -val %i", button, 0);
    EXPECT_EQ(button->shownFrame, 0);
    button->mouseDown(5, 5);
    EXPECT_EQ(state.value.i, 1);
}

TEST_F(ControlTest, AnUnboundButtonTogglesRedrawsAndCallsBackOnce)
{
    QV_Wid_Butt* button = nullptr;
    int data = 0;
    QV_command("QV_Wid_Butt -w 40 -h 24 -l 21 -t 67 -res but -com %o -dat %o", &button,
               reinterpret_cast<void*>(&countCallback), &data);
    adopt(button);
    win->redraws.clear();
    button->mouseDown(0, 0);
    EXPECT_TRUE(button->value);
    EXPECT_EQ(button->shownFrame, 1);
    EXPECT_EQ(win->redraws.size(), 1u);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(callbackData, &data);
    float reported = -1;
    QV_command("QV_Wid_Butt %o -val %i -val", button, 1, &reported);  // equal: nothing happens
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(win->redraws.size(), 1u);
    EXPECT_EQ(reported, 1.0f);
    // The button is on already, so 0.25 is no change either; the second callback comes from the
    // -val 0 below.
    QV_command("QV_Wid_Butt %o -val %f -val", button, 0.25, &reported);  // any nonzero real is on
    EXPECT_EQ(reported, 1.0f);
    QV_command("QV_Wid_Butt %o -val 0 -val", button, &reported);
    EXPECT_EQ(reported, 0.0f);
    EXPECT_EQ(callbacks, 2);
}

TEST_F(ControlTest, ButtonHitTestFollowsTheShownFramesAlpha)
{
    QV_Wid_Butt* button = nullptr;
    QV_command("QV_Wid_Butt -w 40 -h 24 -res but", &button);
    EXPECT_FALSE(button->hitTest(1, 10));
    EXPECT_TRUE(button->hitTest(2, 10));  // alpha 128
    EXPECT_FALSE(button->hitTest(40, 10));
    // It starts as a non-null pointer, so finding null proves that the command wrote it.
    void* reported = &button;
    QV_command("QV_Wid_Butt %o -com -dat -var", button, &reported, &reported, &reported);
    EXPECT_EQ(reported, nullptr);
    QV_command("%o -delete", button);
}

}  // namespace
