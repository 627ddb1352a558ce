// Windows: the cell grid, composition cell by cell, highlight and dim, hit tests, the
// mouse, the child window's life and the paint lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/window.h"
#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/knob.h"
#include "qv/gfx/wid/pic.h"
#include "tests/unit/gfx/window_fixture.h"

using namespace qvtest;

namespace {

// Opaque, so as a bottom layer it gives a known colour to blend over and covers the unpainted
// surface.
const QV_Pix_A32 kBlack = pix(0, 0, 0, 255);

TEST(WinGrid, CellsCoverTheSurface)
{
    struct Case {
        int w, h, cols, rows;
    };
    // The number of cells is the size divided by 64, rounded up: 210 needs 4 columns because 3
    // cover only 192, and 65 needs 2. A zero or negative size gives 0 on its own axis only, so {0,
    // 10} still has one row.
    for (const Case& c : {Case{210, 236, 4, 4}, Case{200, 170, 4, 3}, Case{64, 64, 1, 1},
                          Case{65, 1, 2, 1}, Case{0, 10, 0, 1}, Case{-5, -5, 0, 0}}) {
        QV_Win win(c.w, c.h);
        EXPECT_EQ(win.cols, c.cols) << c.w;
        EXPECT_EQ(win.rows, c.rows) << c.h;
        EXPECT_EQ(win.cellSize, 64);
        // The two cell-sized buffers exist even when the grid is empty.
        EXPECT_EQ(win.cellBuffer.width, 64);
        EXPECT_EQ(win.scratch.height, 64);
    }
}

TEST_F(WindowTest, RedrawComposesOnlyTheCellsTheRectangleCovers)
{
    struct Case {
        QV_rect area;
        std::vector<QV_rect> pieces;  // in widget (= surface) coordinates, in compose order
    };
    // The last area touches four cells around the corner (64, 64). Its pieces are listed with the
    // lower row first, and from left to right within a row, which is the order in which the cells
    // are composed.
    const Case cases[] = {
        {{0, 0, 64, 64}, {{0, 0, 64, 64}}},
        {{0, 0, 65, 64}, {{0, 0, 64, 64}, {64, 0, 65, 64}}},
        {{63, 63, 65, 65}, {{63, 64, 64, 65}, {64, 64, 65, 65}, {63, 63, 64, 64}, {64, 63, 65, 64}}},
    };
    for (const Case& c : cases) {
        // A new window for each case brings back the unpainted colour that the pixel check depends
        // on.
        open(200, 170);
        SolidWidget* background = solid({0, 0, 200, 170}, pix(10, 20, 30, 255));
        win->redraw(c.area);
        ASSERT_EQ(background->calls.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const QV_rect& r = background->calls[i].rect;
            EXPECT_EQ(r.left, c.pieces[i].left);
            EXPECT_EQ(r.top, c.pieces[i].top);
            EXPECT_EQ(r.right, c.pieces[i].right);
            EXPECT_EQ(r.bottom, c.pieces[i].bottom);
            // Drawing goes to a buffer of one cell, so the target is the place within the cell:
            // surface column 63 lands at 63, and column 64 at 0 of the next cell.
            EXPECT_EQ(background->calls[i].dx, r.left % 64);
            EXPECT_EQ(background->calls[i].dy, r.top % 64);
            // A widget that is enabled and not hovered draws straight into the cell buffer,
            // without passing through the scratch picture.
            EXPECT_EQ(background->calls[i].destination, &win->cellBuffer);
        }
        const QV_Pix_A32 painted = background->colour;
        for (int y = 0; y < 170; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool inside = x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom;
                // The colours can be compared exactly because the background copies its pixels,
                // and everything outside the area must still show the host's colour.
                ASSERT_EQ(at(x, y), inside ? word(painted) : kUnpainted) << x << "," << y;
            }
        // Closes this case's window before the next one opens. The framework calls TearDown once
        // more at the end, which is harmless because the lists are empty and host is null by then.
        TearDown();
    }
}

TEST_F(WindowTest, WidgetsAreComposedInAttachOrderAndThePaintMessageCoversAll)
{
    open(128, 64);
    solid({0, 0, 128, 64}, pix(0, 0, 255, 255));
    // Columns 60 to 69 lie on both sides of the cell border at 64, so two cells have to agree on
    // the order of the layers.
    solid({60, 10, 70, 20}, pix(255, 0, 0, 255));
    QV_headless_send(child, QV_HEADLESS_PAINT);
    // pix takes blue first, so pix(0, 0, 255, 255) is red, and its word is 0xFFFF0000.
    EXPECT_EQ(at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(65, 15), 0xFF0000FFu);  // the later widget lies on top, across cells
    EXPECT_EQ(at(127, 63), 0xFFFF0000u);
}

TEST_F(WindowTest, HoverAndDisabledWidgetsAreAdjustedPixelByPixel)
{
    struct Case {
        QV_Pix_A32 pixel;
        bool hover, enabled;
        QV_Pix_A32 adjusted;
    };
    // Highlighting multiplies by 1.5. It goes to the alpha if the result fits in a byte (170 gives
    // 255), otherwise to the colours, each capped at 255 (200 gives 300, so 255). Disabling takes
    // 40 % of the alpha and wins over the highlight.
    const Case cases[] = {
        {pix(100, 200, 50, 255), true, true, pix(150, 255, 75, 255)},  // opaque: brighter
        {pix(100, 200, 50, 100), true, true, pix(100, 200, 50, 150)},  // soft: more opaque
        {pix(100, 200, 50, 170), true, true, pix(100, 200, 50, 255)},  // 255 exactly
        {pix(100, 200, 50, 171), true, true, pix(150, 255, 75, 171)},  // 256.5: colour instead
        {pix(100, 200, 50, 255), false, false, pix(100, 200, 50, 102)},  // disabled: 40 %
        {pix(100, 200, 50, 255), true, false, pix(100, 200, 50, 102)},   // disabled hover too
    };
    for (const Case& c : cases) {
        open(64, 64);
        solid({0, 0, 64, 64}, kBlack);
        SolidWidget* w = solid({10, 10, 20, 20}, c.pixel);
        w->enabled = c.enabled;
        // Set directly, because a plain widget would not become the hover widget through the
        // mouse.
        if (c.hover) win->hover = w;
        win->redraw({0, 0, 64, 64});
        // The bottom widget is opaque black, so blending the adjusted pixel over black predicts
        // the surface exactly.
        QV_Pix_A32 expected = kBlack;
        QV_blend_pixel(expected, c.adjusted);
        EXPECT_EQ(at(15, 15), word(expected));
        ASSERT_EQ(w->calls.size(), 1u);
        // An adjusted widget is drawn into the scratch picture first, so that the change touches
        // its own pixels and not the layers already composed below it.
        EXPECT_EQ(w->calls[0].destination, &win->scratch);
        TearDown();
    }
}

TEST_F(WindowTest, InvisibleWidgetsAreNotDrawn)
{
    open(64, 64);
    solid({0, 0, 64, 64}, kBlack);
    SolidWidget* hidden = solid({0, 0, 10, 10}, pix(255, 255, 255, 255));
    // Writing the field paints nothing, so each state is followed by an explicit redraw.
    hidden->visible = 0;
    win->redraw({0, 0, 64, 64});
    EXPECT_TRUE(hidden->calls.empty());
    hidden->enabled = 0;  // the dimmed path skips it as well
    win->redraw({0, 0, 64, 64});
    EXPECT_TRUE(hidden->calls.empty());
    // The mask drops the alpha and compares only the colours.
    EXPECT_EQ(at(5, 5) & 0xFFFFFF, 0u);
}

class Picky : public SolidWidget {
public:
    using SolidWidget::SolidWidget;
    // x counts from the widget's own left edge: with left at 60, surface column 61 arrives as 1
    // and is refused, while 65 arrives as 5 and is accepted.
    bool hitTest(int32_t x, int32_t) override { return x >= 5; }
};

TEST_F(WindowTest, HitTestFindsTheTopmostVisibleWidgetThatAccepts)
{
    open(210, 236);
    SolidWidget* bottom = solid({0, 0, 210, 236}, kBlack);
    SolidWidget* middle = solid({50, 50, 100, 100}, kBlack);
    auto* top = new Picky({60, 60, 70, 70}, kBlack);
    adopt(top);
    EXPECT_EQ(win->hitTest(65, 65), top);
    EXPECT_EQ(win->hitTest(61, 65), middle);  // top refuses its own left part
    EXPECT_EQ(win->hitTest(10, 10), bottom);
    // Hiding it must open the way to the widget below at a point it accepted a moment ago.
    top->visible = 0;
    EXPECT_EQ(win->hitTest(65, 65), middle);
    // The points lie one pixel outside each side. 210 and 236 are still inside the last cells,
    // which reach to 256, so the hit test has to go by the window's size and not by the grid.
    for (auto p : {std::pair<int, int>{-1, 0}, {0, -1}, {210, 0}, {0, 236}}) EXPECT_EQ(win->hitTest(p.first, p.second), nullptr);
}

TEST_F(WindowTest, WidgetsAreRegisteredOnlyInCellsInsideTheGrid)
{
    open(210, 236);
    struct Case {
        QV_rect r;
        int cells;
    };
    // The grid is 4 by 4. A widget from (190, 200) to (290, 300) would span columns 2 to 4 and
    // rows 3 and 4, but only columns 2 and 3 of row 3 exist, hence 2 cells. A width of zero covers
    // none.
    for (const Case& c : {Case{{0, 0, 64, 64}, 1}, Case{{63, 0, 65, 1}, 2}, Case{{-10, -10, 20, 20}, 1},
                          Case{{190, 200, 290, 300}, 2}, Case{{300, 300, 310, 310}, 0},
                          Case{{-100, -100, -50, -50}, 0}, Case{{5, 5, 5, 50}, 0},
                          Case{{0, 0, 210, 236}, 16}}) {
        SolidWidget* w = solid(c.r, kBlack);
        EXPECT_EQ(w->cellEntryCount, c.cells) << c.r.left << "," << c.r.top;
        // A widget without a single cell still belongs to the window.
        EXPECT_EQ(w->window, win.get());
    }
    // Drawing widgets that hang over the edges stays inside the surface.
    win->redraw({-1000, -1000, 1000, 1000});
    // The width of this rectangle doesn't fit in 32 bits, so it has to be cut to the window before
    // any size is worked out.
    win->redraw({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    // The widget attached last covers the whole window, so black lies on top everywhere.
    EXPECT_EQ(at(0, 0), 0xFF000000u);
}

TEST_F(WindowTest, DetachUndoesTheRegistrationAndForgetsHoverAndCapture)
{
    open(128, 128);
    SolidWidget* w = solid({0, 0, 128, 128}, kBlack);
    EXPECT_EQ(win->widgets.count, 1);
    // A window of 128 by 128 has four cells, and index 3 is the last one.
    EXPECT_EQ(win->cells[3].count, 1);
    // The window also points to widgets through hover and captured; detaching has to clear both,
    // or they would outlive the widget.
    win->hover = w;
    win->captured = w;
    win->detach(w);
    EXPECT_EQ(w->window, nullptr);
    EXPECT_EQ(w->cellEntryCount, 0);
    EXPECT_EQ(w->cellEntries, nullptr);
    EXPECT_EQ(win->widgets.count, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(win->cells[i].count, 0);
    EXPECT_EQ(win->hover, nullptr);
    EXPECT_EQ(win->captured, nullptr);
    win->detach(w);  // not attached: nothing happens
    // Attaching to another window takes the widget off the first one.
    QV_Win other(64, 64);
    win->attach(w);
    other.attach(w);
    EXPECT_EQ(win->widgets.count, 0);
    EXPECT_EQ(other.widgets.count, 1);
    other.detach(w);
}

TEST_F(WindowTest, DestroyingTheWindowDetachesItsWidgets)
{
    open(64, 64);
    SolidWidget* w = solid({0, 0, 10, 10}, kBlack);
    // The reverse of the usual order, in which widgets go first. The window must clear their back
    // pointers, because TearDown deletes this widget after the window is gone.
    win.reset();
    EXPECT_EQ(w->window, nullptr);
    EXPECT_EQ(w->cellEntryCount, 0);
    EXPECT_EQ(QV_headless_window_child(host), nullptr);
}

TEST_F(WindowTest, ChildWindowComesAndGoesWithTheParent)
{
    open(64, 64);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(win->child, child);
    EXPECT_NE(win->cellBuffer.dc, nullptr);
    EXPECT_EQ(win->hwnd(host), host);  // the same parent: nothing changes
    EXPECT_EQ(QV_headless_window_child(host), child);
    SolidWidget* w = solid({0, 0, 64, 64}, kBlack);
    // A null parent removes the child window and the buffers' device contexts but keeps the
    // widgets attached, which is why they show again under the next parent.
    EXPECT_EQ(win->hwnd(nullptr), nullptr);
    EXPECT_EQ(win->child, nullptr);
    EXPECT_EQ(win->cellBuffer.dc, nullptr);
    EXPECT_EQ(QV_headless_window_child(host), nullptr);
    win->redraw({0, 0, 64, 64});  // no child window: nothing is painted
    EXPECT_TRUE(w->calls.empty());
    EXPECT_EQ(at(0, 0), kUnpainted);
    // It can be shown again under another parent.
    HWND__* other = QV_headless_window_create(64, 64, kUnpainted);
    EXPECT_EQ(win->hwnd(other), other);
    win->redraw({0, 0, 64, 64});
    EXPECT_EQ(QV_headless_window_pixel(other, 0, 0), 0xFF000000u);
    // The window leaves this host before the host is deleted; TearDown only deals with the first
    // one.
    win->hwnd(nullptr);
    QV_headless_window_delete(other);
}

TEST_F(WindowTest, APaintThatCannotGetTheLockIsDropped)
{
    open(64, 64);
    SolidWidget* w = solid({0, 0, 64, 64}, kBlack);
    std::atomic<bool> held{false}, done{false};
    // The lock has to be held by another thread, because the painting thread would be let in
    // again.
    std::thread holder([&] {
        QV_platform_lock_wait(win->paintLock, 1000);
        // Raised only once the lock is taken, so the redraw below can't slip in before it.
        held = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QV_platform_lock_release(win->paintLock);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returns without painting while the other thread still holds the lock, and nothing is queued
    // for later.
    win->redraw({0, 0, 64, 64});
    EXPECT_TRUE(w->calls.empty());
    done = true;
    holder.join();
    // The painting thread may take the lock again while it holds it.
    ASSERT_TRUE(QV_platform_lock_wait(win->paintLock, 0));
    win->redraw({0, 0, 64, 64});
    QV_platform_lock_release(win->paintLock);
    // Exactly one call: the redraw made under this thread's own lock painted, and the dropped one
    // was not made up for.
    EXPECT_EQ(w->calls.size(), 1u);
}

// Mouse routing with a knob, a button, a picture and a label made by command.
class MouseTest : public WindowTest {
protected:
    // Resources come first because the commands look them up by name. The order of the adopt calls
    // is the stacking order: background, knob, button, label.
    void SetUp() override
    {
        addResource("mt_back", qvif(4, 4, kBlack));
        addResource("mt_knob", frames(64, 64, 265));
        // The button's left four columns are transparent.
        addResource("mt_butt", qvvf(40, 24, 2, [](int f, int x, int) {
                        // Frame 0 is dark and frame 1 light, so a toggled button can be seen on
                        // the surface.
                        return x < 4 ? QV_Pix_A32{} : f ? pix(250, 250, 250, 255) : pix(10, 10, 10, 255);
                    }));
        open(210, 236);
        QV_Wid_Pic* picture = nullptr;
        QV_command("QV_Wid_Pic -w 210 -h 236 -res mt_back", &picture);
        background = adopt(picture);
        QV_command("QV_Wid_Knob -w 64 -h 64 -l 71 -t 126 -res mt_knob -mn 20 -mx 10000", &knob);
        adopt(knob);
        QV_command("QV_Wid_Butt -w 40 -h 24 -l 21 -t 67 -res mt_butt", &button);
        adopt(button);
        QV_command("QV_Wid_Pic -w 80 -h 16 -l 62 -t 70 -res mt_back", &label);
        adopt(label);
        // Redraw counts in the tests start from here, whatever the setup has painted.
        win->redraws.clear();
    }
    // Mouse messages go to the child window, not the host, with coordinates counted from its top
    // left corner.
    void move(int x, int y) { QV_headless_send(child, QV_HEADLESS_MOUSEMOVE, x, y); }
    void press(int x, int y) { QV_headless_send(child, QV_HEADLESS_LBUTTONDOWN, x, y); }
    void release() { QV_headless_send(child, QV_HEADLESS_LBUTTONUP); }

    QV_Wid* background = nullptr;
    QV_Wid_Knob* knob = nullptr;
    QV_Wid_Butt* button = nullptr;
    QV_Wid_Pic* label = nullptr;
};

TEST_F(MouseTest, OnlyKnobsAndButtonsBecomeTheHoverWidget)
{
    // The knob covers columns 71 to 134 and rows 126 to 189, so its redraw rectangle ends at 126 +
    // 64 = 190.
    move(100, 150);
    EXPECT_EQ(win->hover, knob);
    ASSERT_EQ(win->redraws.size(), 1u);
    EXPECT_EQ(win->redraws[0].left, 71);
    EXPECT_EQ(win->redraws[0].bottom, 190);
    move(101, 151);  // still on the knob: nothing to redraw
    EXPECT_EQ(win->redraws.size(), 1u);
    move(5, 5);  // onto the background picture
    EXPECT_EQ(win->hover, nullptr);
    // The second redraw is for the knob, which has to lose its highlight; the picture entered
    // doesn't ask for one.
    ASSERT_EQ(win->redraws.size(), 2u);
    EXPECT_EQ(win->redraws[1].left, 71);
    move(100, 75);  // onto the label
    EXPECT_EQ(win->hover, nullptr);
    EXPECT_EQ(win->redraws.size(), 2u);
    move(30, 70);  // the button's opaque part
    EXPECT_EQ(win->hover, button);
    // Column 22 is 22 - 21 = 1 within the button, one of its four transparent columns, so the
    // background takes the hit.
    move(22, 70);  // its transparent edge hits what lies below
    EXPECT_EQ(win->hover, nullptr);
    EXPECT_EQ(QV_headless_leave_requests(child), 1);  // asked for once in the window's life
}

TEST_F(MouseTest, HoverSwitchesStraightFromOneControlToAnother)
{
    move(100, 150);
    // Only the redraws of the switch itself are to be counted.
    win->redraws.clear();
    win->hover = knob;
    move(30, 70);
    EXPECT_EQ(win->hover, button);
    ASSERT_EQ(win->redraws.size(), 2u);
    EXPECT_EQ(win->redraws[0].left, 71);  // the knob loses its highlight first
    EXPECT_EQ(win->redraws[1].left, 21);
}

TEST_F(MouseTest, NegativeCoordinatesHitTestAtTheEdge)
{
    QV_Wid_Knob* corner = nullptr;
    QV_command("QV_Wid_Knob -w 64 -h 64 -l 0 -t 0 -res mt_knob", &corner);
    adopt(corner);
    // Both coordinates are raised to 0 before the hit test, which puts the pointer on the knob in
    // the corner.
    move(-40, -3);
    EXPECT_EQ(win->hover, corner);
    move(5000, 5000);  // clamped to the last pixel: the background
    EXPECT_EQ(win->hover, nullptr);
}

TEST_F(MouseTest, APressCapturesTheHoverKnobWhichFollowsTheMouseOutsideTheWindow)
{
    QV_command("QV_Wid_Knob %o -val %f", knob, 5010.0);
    // The value lies at (5010 - 20) / (10000 - 20) = 0.5 of the range, and half of the last frame
    // number, 264, is 132.
    ASSERT_EQ(knob->frame, 132);
    move(100, 150);
    press(100, 150);
    EXPECT_EQ(win->captured, knob);
    EXPECT_EQ(QV_headless_capture(), child);
    // The anchor is the pointer's place within the knob: 100 - 71 = 29 and 150 - 126 = 24.
    EXPECT_EQ(knob->anchorX, 29);
    EXPECT_EQ(knob->anchorY, 24);
    move(130, 160);  // 30 right, 10 down
    // Moving right adds frames and moving down takes them away: 132 + 30 - 10 = 152.
    EXPECT_EQ(knob->frame, 152);
    move(-500, 900);  // far outside: raw coordinates, clamped at frame 0
    EXPECT_EQ(knob->frame, 0);
    // The anchor follows each move even when the frame is already at its limit: -500 - 71 = -571
    // and 900 - 126 = 774. The next move is therefore measured from here.
    EXPECT_EQ(knob->anchorX, -571);
    EXPECT_EQ(knob->anchorY, 774);
    // While a widget is captured the hover stays with it, even with the pointer far outside.
    EXPECT_EQ(win->hover, knob);
    release();
    EXPECT_EQ(win->captured, nullptr);
    EXPECT_EQ(QV_headless_capture(), nullptr);
}

TEST_F(MouseTest, ADisabledControlTakesNoPressButStillHovers)
{
    QV_command("QV_Wid %o -enabled %i", button, 0);
    move(30, 70);
    EXPECT_EQ(win->hover, button);
    press(30, 70);
    EXPECT_EQ(win->captured, nullptr);
    // Holding the mouse and capturing a widget are separate: the first happens on any press, the
    // second needs an enabled hover widget.
    EXPECT_EQ(QV_headless_capture(), child);  // the window still holds the mouse
    EXPECT_FALSE(button->value);
    release();
    EXPECT_EQ(QV_headless_capture(), nullptr);
    EXPECT_FALSE(button->value);
}

TEST_F(MouseTest, PressesWithoutHoverAndLeavingTheWindowEndTheDrag)
{
    // No move came first, so there is no hover widget to capture.
    press(5, 5);
    EXPECT_EQ(win->captured, nullptr);
    release();
    move(100, 150);
    press(100, 150);
    ASSERT_EQ(win->captured, knob);
    win->redraws.clear();
    // Leaving ends the drag as a release would, and clears the hover as well.
    QV_headless_send(child, QV_HEADLESS_MOUSELEAVE);
    EXPECT_EQ(win->captured, nullptr);
    EXPECT_EQ(QV_headless_capture(), nullptr);
    // The knob no longer shows the pointer over it, and the next visit is tracked again.
    EXPECT_EQ(win->hover, nullptr);
    // One redraw, for the knob that loses its highlight.
    ASSERT_EQ(win->redraws.size(), 1u);
    EXPECT_EQ(win->redraws[0].left, 71);
    EXPECT_EQ(QV_headless_leave_requests(child), 1);
    move(100, 150);
    EXPECT_EQ(win->hover, knob);
    // The leave message uses up the request, so the first move afterwards has to ask again.
    EXPECT_EQ(QV_headless_leave_requests(child), 2);
}

TEST_F(MouseTest, ButtonPressTogglesAnUnboundButtonAndRepaintsAtOnce)
{
    move(30, 70);
    // Column 40 is 19 within the button, so it is opaque and clear of the label. It is read after
    // the move, so the highlight is already there and a change can only come from the new frame.
    const uint32_t before = at(40, 80);
    press(30, 70);
    EXPECT_TRUE(button->value);
    EXPECT_EQ(button->shownFrame, 1);
    // The test asks for no redraw, so the press itself must have painted the new frame.
    EXPECT_NE(at(40, 80), before);
    release();
}

}  // namespace
