// The widget base and the picture widget, through commands.
#include <gtest/gtest.h>

#include <cmath>

#include "qv/gfx/wid/knob.h"
#include "qv/gfx/wid/pic.h"
#include "tests/unit/gfx/window_fixture.h"

using namespace qvtest;

namespace {

// Registers the pictures but opens no window, because many checks need only commands; a test that
// draws calls open with its own size first. Widgets handed to adopt are deleted by TearDown, the
// others by a -delete command.
class WidgetTest : public WindowTest {
protected:
    void SetUp() override
    {
        addResource("banner", qvif(160, 30, pix(1, 2, 3, 255)));
        // Blue tells the column and green the row, up to 90 each, so a drawn pixel shows which
        // source pixel it came from.
        addResource("alm", qvif(10, 10, [](int x, int y) { return pix(static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 0, 255); }));
        // More than 256 frames, so the frame number spills from the blue byte into the green one.
        addResource("wt_frames", frames(64, 64, 265));
        // A well-formed "QVVF" picture, which the picture widget must refuse because it reads
        // "QVIF".
        addResource("wt_notqvif", frames(8, 8, 1));
    }
};

TEST_F(WidgetTest, PictureWidgetTakesThePictureSize)
{
    QV_Wid_Pic* banner = nullptr;
    // No -w or -h is given, so the size has to come from the picture.
    ASSERT_EQ(QV_command("QV_Wid_Pic -l 25 -t 8 -res banner", &banner), QV_OK);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->width, 160);
    EXPECT_EQ(banner->height, 30);
    EXPECT_STREQ(banner->resourceName, "banner");
    const char* name = nullptr;
    // An option at the end without a value is a question: the answer is written to the address
    // passed for it.
    EXPECT_EQ(QV_command("%o -res", banner, &name), QV_OK);
    EXPECT_STREQ(name, "banner");
    EXPECT_EQ(QV_command("%o -delete", banner), QV_OK);
}

TEST_F(WidgetTest, PictureWidgetGivenASizeRepeatsThePicture)
{
    open(64, 236);
    QV_Wid_Pic* edge = nullptr;
    QV_command("QV_Wid_Pic -w 10 -h 200 -l 0 -t 10 -res alm", &edge);
    ASSERT_EQ(edge->width, 10);
    ASSERT_EQ(edge->height, 200);
    adopt(edge);
    win->redraw({0, 0, 64, 236});
    for (int y = 10; y < 210; ++y)
        for (int x = 0; x < 10; ++x) {
            // The picture starts again every 10 rows from the widget's top: y = 25 shows source
            // row (25 - 10) % 10 = 5, so green is 50.
            const uint32_t expected = word(pix(static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * ((y - 10) % 10)), 0, 255));
            ASSERT_TRUE(nearPixel(at(x, y), expected)) << x << "," << y;
        }
    EXPECT_EQ(at(0, 210), at(0, 230));  // below it: what the cell buffer held, not the edge
}

TEST_F(WidgetTest, GeometryOptionsStoreAndReport)
{
    QV_Wid_Pic* w = nullptr;
    QV_command("QV_Wid_Pic -l %f", &w, 12.9);
    EXPECT_EQ(w->left, 12);
    QV_command("QV_Wid %o -l %f", w, -3.5);
    // Fractions are cut towards zero, so -3.5 becomes -3, where rounding down would give -4.
    EXPECT_EQ(w->left, -3);
    QV_command("QV_Wid %o -l 30 -w 64 -t 7 -h 9", w);
    int32_t l = 0, t = 0, width = 0, h = 0, vis = 0, enabled = 0;
    // Starts as a non-null pointer, so the null checked below must have been written by the
    // command.
    void* window = &l;
    EXPECT_EQ(QV_command("QV_Wid %o -l -t -w -h -vis -enabled -win", w, &l, &t, &width, &h, &vis, &enabled, &window), QV_OK);
    EXPECT_EQ(l, 30);
    EXPECT_EQ(t, 7);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(vis, 1);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(window, nullptr);
    QV_command("%o -delete", w);
}

TEST_F(WidgetTest, WinAttachesAndDetaches)
{
    open(64, 64);
    QV_Wid_Pic* w = nullptr;
    QV_command("QV_Wid_Pic -w 10 -h 10 -res alm", &w);
    QV_command("QV_Wid %o -win 0", w);  // not attached: nothing changes
    EXPECT_EQ(w->window, nullptr);
    QV_command("QV_Wid %o -win %o", w, win.get());
    EXPECT_EQ(w->window, win.get());
    EXPECT_EQ(win->widgets.count, 1);
    void* reported = nullptr;
    QV_command("QV_Wid %o -win", w, &reported);
    EXPECT_EQ(reported, win.get());
    QV_command("QV_Wid %o -win 0", w);
    EXPECT_EQ(w->window, nullptr);
    EXPECT_EQ(win->widgets.count, 0);
    // Attached again so that the deletion happens while the window still lists the widget, both in
    // its widget list and in its cell.
    QV_command("QV_Wid %o -win %o", w, win.get());
    QV_command("%o -delete", w);  // deleting detaches
    EXPECT_EQ(win->widgets.count, 0);
    EXPECT_EQ(win->cells[0].count, 0);
}

TEST_F(WidgetTest, HidingAWidgetRedrawsWithoutItAndHitTestsPastIt)
{
    open(64, 64);
    QV_Wid_Pic* back = nullptr;
    QV_command("QV_Wid_Pic -w 64 -h 64 -res banner", &back);
    adopt(back);
    QV_Wid_Knob* knob = nullptr;
    QV_command("QV_Wid_Knob -w 64 -h 64 -res wt_frames", &knob);
    adopt(knob);
    win->redraw({0, 0, 64, 64});
    EXPECT_TRUE(nearPixel(at(5, 5), word(framePixel(0))));
    // Forgets the redraw above, so that the count below belongs to the -vis command alone.
    win->redraws.clear();
    QV_command("QV_Wid %o -vis 0", knob);
    ASSERT_EQ(win->redraws.size(), 1u);
    EXPECT_EQ(win->redraws[0].right, 64);
    // The test asks for no redraw after hiding the knob; the command itself has already painted
    // the picture beneath.
    EXPECT_TRUE(nearPixel(at(5, 5), word(pix(1, 2, 3, 255))));
    EXPECT_EQ(win->hitTest(5, 5), back);
}

TEST_F(WidgetTest, DisablingTheKnobDimsItButItStillHovers)
{
    open(64, 64);
    QV_Wid_Pic* back = nullptr;
    QV_command("QV_Wid_Pic -w 64 -h 64 -res banner", &back);
    adopt(back);
    QV_Wid_Knob* knob = nullptr;
    QV_command("QV_Wid_Knob -w 64 -h 64 -res wt_frames -mn 20 -mx 10000", &knob);
    adopt(knob);
    QV_command("QV_Wid %o -enabled %i", knob, 0);
    QV_Pix_A32 expected{};
    // Repeats the composition by hand: first the background over an empty pixel, then the knob's
    // frame 0 with its alpha cut to 102, which is 40 % of 255.
    QV_blend_pixel(expected, pix(1, 2, 3, 255));
    QV_Pix_A32 dimmed = framePixel(0);
    dimmed.alpha = 102;
    QV_blend_pixel(expected, dimmed);
    EXPECT_TRUE(nearPixel(at(5, 5), word(expected)));
    QV_headless_send(child, QV_HEADLESS_MOUSEMOVE, 5, 5);
    EXPECT_EQ(win->hover, knob);
    QV_headless_send(child, QV_HEADLESS_LBUTTONDOWN, 5, 5);
    // A drag of 45 pixels to the right would turn an enabled knob; this one has to stay at frame
    // 0.
    QV_headless_send(child, QV_HEADLESS_MOUSEMOVE, 50, 5);
    EXPECT_EQ(knob->frame, 0);
    // The window holds the mouse after any press, so it is given back before the test ends.
    QV_headless_send(child, QV_HEADLESS_LBUTTONUP);
}

TEST_F(WidgetTest, AMissingOrMalformedResourceIsReportedAndChangesNothing)
{
    for (const char* command : {"QV_Wid_Pic -res wt_missing", "QV_Wid_Pic -res wt_notqvif"}) {
        // Made anew in each round, so it holds only the report of this command.
        ReportCapture capture;
        QV_Wid_Pic* w = nullptr;
        QV_command(command, &w);
        ASSERT_EQ(capture.texts().size(), 1u) << command;
        // The widget is created even though its picture can't be loaded; it is merely left without
        // size and pixels.
        EXPECT_EQ(w->width, 0);
        EXPECT_EQ(w->height, 0);
        EXPECT_FALSE(w->picture.hasPixels());
        QV_command("%o -delete", w);
    }
    ReportCapture capture;
    QV_Wid_Pic* w = nullptr;
    QV_command("QV_Wid_Pic -res banner", &w);
    QV_command("%o -res wt_notqvif", w);  // keeps the banner
    // rfind from position 0 compares only the beginning, so the rest of the message may vary.
    EXPECT_EQ(capture.texts()[0].rfind("Error: Invalid QVIF header", 0), 0u);
    EXPECT_EQ(w->picture.width, 160);
    QV_command("%o -delete", w);
}

TEST_F(WidgetTest, OddGeometryNeverDrawsOutsideThePictures)
{
    open(210, 236);
    QV_Wid_Pic* back = nullptr;
    QV_command("QV_Wid_Pic -w 210 -h 236 -res alm", &back);
    adopt(back);
    // The rectangles hang over the top left, reach far beyond the bottom right, or are negative or
    // empty. The third takes the integer limits, where left + width is -2147483648 + 2147483647 =
    // -1.
    const char* commands[] = {
        "QV_Wid_Pic -l -300 -t -300 -w 320 -h 320 -res banner",
        "QV_Wid_Pic -l 200 -t 220 -w 4000 -h 4000 -res banner",
        "QV_Wid_Pic -l -2147483648 -t 5 -w 2147483647 -h 5 -res banner",
        "QV_Wid_Pic -l 5 -t 5 -w -20 -h 30 -res banner",
        "QV_Wid_Pic -l 5 -t 5 -w 0 -h 0",
    };
    for (const char* command : commands) {
        QV_Wid_Pic* w = nullptr;
        QV_command(command, &w);
        adopt(w);
    }
    QV_Wid_Knob* knob = nullptr;
    QV_command("QV_Wid_Knob -l -30 -t 200 -w 64 -h 64 -res wt_frames", &knob);
    adopt(knob);
    // Values far outside the range, and one that is not a number, have to end up as a frame that
    // can still be drawn.
    for (double v : {1e30, -1e30, static_cast<double>(NAN), 1e9}) QV_command("QV_Wid_Knob %o -val %f", knob, v);
    QV_headless_send(child, QV_HEADLESS_PAINT);
    // Set by hand so that the knob, which hangs over the left edge, is drawn through the highlight
    // path as well.
    win->hover = knob;
    win->redraw({-50, -50, 5000, 5000});
    // No pixel is compared; the test passes by getting here without a crash.
    SUCCEED();
}

}  // namespace
