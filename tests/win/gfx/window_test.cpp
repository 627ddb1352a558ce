// A framework window in a real Windows window: class, painting, read-back, and the mouse
// driving a knob and a button through posted messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>

#include "platform/win32/module.h"
#include "qv/core/command.h"
#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/knob.h"
#include "qv/gfx/wid/pic.h"
#include "qv/gfx/win/win32.h"
#include "tests/unit/gfx/pictures.h"
#include "tests/win/gfx/host.h"

using namespace qvtest;
using namespace qvwin;

namespace {

// One size serves the host, the framework window and the ground picture, so the last pixel is
// (209, 235).
const int W = 210, H = 236;
const QV_Pix_A32 kGround = pix(40, 50, 60, 255);

// Knob frame f is recognisable from its blue byte, 7 apart from its neighbours.
QV_Pix_A32 knobPixel(int f) { return pix(static_cast<uint8_t>(f * 7), 30, 120, 255); }

// Within 1 in each byte: opaque pixels blended with the divisor 256 keep a trace of what
// the cell buffer held.
::testing::AssertionResult nearly(uint32_t screen, QV_Pix_A32 expected)
{
    // The order matches the shifts below: blue is the lowest byte of the value read from the
    // screen, then green, then red. The top byte is not compared.
    const int e[3] = {expected.blue, expected.green, expected.red};
    for (int i = 0; i < 3; ++i) {
        const int s = static_cast<int>((screen >> (8 * i)) & 0xFF);
        if (s - e[i] > 1 || e[i] - s > 1)
            return ::testing::AssertionFailure() << std::hex << "screen " << screen << ", expected " << word(expected);
    }
    return ::testing::AssertionSuccess();
}

// An opaque pixel of the hover widget as the window shows it over the ground: drawn into
// the cleared scratch buffer (alpha 254), brightened by half, blended over the ground.
QV_Pix_A32 highlighted(QV_Pix_A32 p)
{
    QV_Pix_A32 scratch{};
    QV_blend_pixel(scratch, p);
    // Fractions are cut off and the top is capped: 30 becomes 45, 17 becomes 25 and 240, at 360,
    // becomes 255.
    const auto up = [](uint8_t c) { return static_cast<uint8_t>(c * 1.5 < 255 ? c * 1.5 : 255); };
    scratch = pix(up(scratch.blue), up(scratch.green), up(scratch.red), scratch.alpha);
    QV_Pix_A32 shown = kGround;
    QV_blend_pixel(shown, scratch);
    return shown;
}

// What the application does with the button's variable: it sets the button's value.
class StateParameter : public QV_value {
public:
    // Null until SetUp has made the button: the button's -var needs this object first, and only
    // then is there a pointer to store here.
    QV_Wid_Butt* button = nullptr;
    int calls = 0;
    void changed(void*) override
    {
        ++calls;
        QV_command("QV_Wid_Butt %o -val %i", button, value.i);
    }
};

// Each test gets a ground picture with a knob and a button above it, already painted. SetUp goes
// from the host window inwards, and TearDown goes back the other way.
class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<Host>(W, H);
        ASSERT_NE(host->window, nullptr);
        win = std::make_unique<QV_Win_Win32>(W, H);
        ASSERT_EQ(win->hwnd(host->window), host->window);
        ASSERT_NE(win->child, nullptr);

        QV_command("QV_Wid_Pic -w %i -h %i -l 0 -t 0", &ground, W, H);
        ASSERT_TRUE(ground->picture.map(groundBytes.data(), static_cast<uint32_t>(groundBytes.size())));
        QV_command("QV_Wid_Knob -w 64 -h 64 -l 71 -t 126", &knob);
        ASSERT_TRUE(knob->picture.map(knobBytes.data(), static_cast<uint32_t>(knobBytes.size())));
        knob->resourceName = "in memory";
        // On a straight scale over 265 frames, 1500 lies at 264 * (1500 - 20) / (10000 - 20) =
        // 39.15, which agrees with the frame 39 that the tests look for.
        QV_command("QV_Wid_Knob %o -mn 20 -mx 10000 -val 1500", knob);
        QV_command("QV_Wid_Butt -w 40 -h 24 -l 21 -t 67 -var %o", &button, &state);
        ASSERT_TRUE(button->picture.map(buttonBytes.data(), static_cast<uint32_t>(buttonBytes.size())));
        state.button = button;
        // The ground goes in first because it covers the whole window; the knob and the button
        // have to be drawn over it.
        for (QV_Wid* w : {static_cast<QV_Wid*>(ground), static_cast<QV_Wid*>(knob), static_cast<QV_Wid*>(button)})
            QV_command("QV_Wid %o -win %o", w, win.get());
        win->redraw(QV_rect{0, 0, W, H});
    }
    void TearDown() override
    {
        for (QV_Wid* w : {static_cast<QV_Wid*>(button), static_cast<QV_Wid*>(knob), static_cast<QV_Wid*>(ground)})
            if (w) QV_command("%o -delete", w);
        // Windows destroys children along with their parent, so the child goes while the host
        // window still exists.
        win->hwnd(nullptr);
        win.reset();
        host.reset();
        pump();
    }
    HWND child() const { return reinterpret_cast<HWND>(win->child); }

    const Bytes groundBytes = qvif(W, H, kGround);
    // The blue byte wraps at 256: frame 39 has 273 - 256 = 17 and frame 59 has 413 - 256 = 157.
    const Bytes knobBytes = qvvf(64, 64, 265, [](int f, int, int) { return knobPixel(f); });
    const Bytes buttonBytes = qvvf(40, 24, 2, [](int f, int, int) { return f ? pix(240, 240, 240, 255) : pix(10, 10, 10, 255); });
    std::unique_ptr<Host> host;
    std::unique_ptr<QV_Win_Win32> win;
    QV_Wid_Pic* ground = nullptr;
    QV_Wid_Knob* knob = nullptr;
    QV_Wid_Butt* button = nullptr;
    StateParameter state;
};

TEST_F(RealWindow, ChildWindowHasTheFrameworksClass)
{
    char expected[32];
    // The name ends in the low 32 bits of the module handle as eight upper-case hex digits, so
    // 0x7FF612340000 would give QVFRAMEx12340000.
    std::snprintf(expected, sizeof expected, "QVFRAMEx%8.8X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(QV_platform_module())));
    char name[64] = {};
    GetClassNameA(child(), name, sizeof name);
    EXPECT_STREQ(name, expected);
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExA(QV_platform_module(), expected, &info));
    EXPECT_EQ(info.style, 0u);
    EXPECT_EQ(info.hCursor, LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(info.hbrBackground, GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(GetParent(child()), host->window);
    const LONG style = GetWindowLongA(child(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    char title[16] = {};
    GetWindowTextA(child(), title, sizeof title);
    EXPECT_STREQ(title, "Window");
    RECT r;
    GetClientRect(child(), &r);
    EXPECT_EQ(r.right, W);
    EXPECT_EQ(r.bottom, H);
    // A nonzero answer tells Windows that the background is dealt with, so the class brush is not
    // painted before the widgets.
    EXPECT_EQ(SendMessageA(child(), WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(RealWindow, WidgetsArePaintedIntoTheWindow)
{
    const Screen screen(child());
    EXPECT_TRUE(nearly(screen.at(5, 5), kGround));
    EXPECT_TRUE(nearly(screen.at(209, 235), kGround));
    EXPECT_EQ(knob->frame, 39);
    EXPECT_TRUE(nearly(screen.at(100, 150), knobPixel(39)));
    EXPECT_TRUE(nearly(screen.at(40, 80), pix(10, 10, 10, 255)));
    // A WM_PAINT repaints what was invalidated.
    const Screen parentView(host->window);
    EXPECT_TRUE(nearly(parentView.at(100, 150), knobPixel(39)));
    InvalidateRect(child(), nullptr, FALSE);
    // UpdateWindow delivers the WM_PAINT before it returns, so the pixels can be read straight
    // away.
    UpdateWindow(child());
    EXPECT_TRUE(nearly(Screen(child()).at(100, 150), knobPixel(39)));
}

TEST_F(RealWindow, DraggingTheKnobRepaintsItAtOnce)
{
    post(child(), WM_MOUSEMOVE, 100, 150);
    EXPECT_EQ(win->hover, knob);
    EXPECT_EQ(win->trackingLeave, 1);
    EXPECT_TRUE(nearly(Screen(child()).at(100, 150), highlighted(knobPixel(39))));
    post(child(), WM_LBUTTONDOWN, 100, 150, MK_LBUTTON);
    EXPECT_EQ(win->captured, knob);
    EXPECT_EQ(GetCapture(), child());
    post(child(), WM_MOUSEMOVE, 110, 140, MK_LBUTTON);  // 10 right, 10 up
    // Right and up both add a frame per pixel: 39 + 10 + 10 = 59.
    EXPECT_EQ(knob->frame, 59);
    EXPECT_TRUE(nearly(Screen(child()).at(100, 150), highlighted(knobPixel(59))));
    post(child(), WM_MOUSEMOVE, 110, 400, MK_LBUTTON);  // below the window
    // 260 pixels down would lead to -201, so the knob stops at 0. The captured knob gets the move
    // although the point lies outside the window.
    EXPECT_EQ(knob->frame, 0);
    post(child(), WM_MOUSEMOVE, 111, 400, MK_LBUTTON);
    // Movement counts from the previous point, not from the press: one pixel right gives 1 at
    // once, with no need to make up the 201 lost below 0.
    EXPECT_EQ(knob->frame, 1);
    post(child(), WM_LBUTTONUP, 111, 400);
    EXPECT_EQ(win->captured, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    post(child(), WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(win->hover, nullptr);
    EXPECT_TRUE(nearly(Screen(child()).at(100, 150), knobPixel(1)));
}

TEST_F(RealWindow, PressingTheBoundButtonSwitchesItThroughItsVariable)
{
    post(child(), WM_MOUSEMOVE, 40, 80);
    ASSERT_EQ(win->hover, button);
    post(child(), WM_LBUTTONDOWN, 40, 80, MK_LBUTTON);
    // One press is one call: the -val command that changed() gives the button does not come back
    // as another change.
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(state.kind, QV_KIND_INT);
    EXPECT_EQ(state.value.i, 1);
    EXPECT_TRUE(button->value);
    EXPECT_TRUE(nearly(Screen(child()).at(40, 80), highlighted(pix(240, 240, 240, 255))));
    post(child(), WM_LBUTTONUP, 40, 80);
    post(child(), WM_LBUTTONDOWN, 40, 80, MK_LBUTTON);
    // The release left the value at 1, so the second press is what turns it to 0.
    EXPECT_EQ(state.value.i, 0);
    EXPECT_FALSE(button->value);
    post(child(), WM_LBUTTONUP, 40, 80);
}

TEST_F(RealWindow, ADisabledKnobIgnoresPresses)
{
    QV_command("QV_Wid %o -enabled %i", knob, 0);
    QV_Pix_A32 dimmed = kGround;
    QV_Pix_A32 faded = knobPixel(39);
    // 102 is 40 percent of 255, so the disabled knob is expected as a faint layer over the ground.
    // The command alone has to repaint it: no redraw follows.
    faded.alpha = 102;
    QV_blend_pixel(dimmed, faded);
    EXPECT_TRUE(nearly(Screen(child()).at(100, 150), dimmed));
    post(child(), WM_MOUSEMOVE, 100, 150);
    EXPECT_EQ(win->hover, knob);
    post(child(), WM_LBUTTONDOWN, 100, 150, MK_LBUTTON);
    EXPECT_EQ(win->captured, nullptr);
    // The window takes the system capture for this press although no widget captures it.
    EXPECT_EQ(GetCapture(), child());
    post(child(), WM_MOUSEMOVE, 150, 100, MK_LBUTTON);
    // An enabled knob would have gone 50 right and 50 up, to frame 139.
    EXPECT_EQ(knob->frame, 39);
    post(child(), WM_LBUTTONUP, 150, 100);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(RealWindow, LeavingTheWindowEndsTheDragAndCloseAsksToQuit)
{
    post(child(), WM_MOUSEMOVE, 100, 150);
    post(child(), WM_LBUTTONDOWN, 100, 150, MK_LBUTTON);
    ASSERT_EQ(win->captured, knob);
    SendMessageA(child(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(win->captured, nullptr);
    SendMessageA(child(), WM_CLOSE, 0, 0);
    MSG message;
    // Taking WM_QUIT out of the queue keeps it from ending a message loop in a later test.
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(RealWindow, TheWindowCanMoveToAnotherParent)
{
    Host other(W, H);
    HWND first = child();
    // The widgets are not added again: they stay with the framework window while its native child
    // is replaced.
    EXPECT_EQ(win->hwnd(other.window), other.window);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(GetParent(child()), other.window);
    win->redraw(QV_rect{0, 0, W, H});
    EXPECT_TRUE(nearly(Screen(child()).at(100, 150), knobPixel(39)));
    // The child has to go before this local host does, at the end of the test and ahead of
    // TearDown.
    win->hwnd(nullptr);
    EXPECT_EQ(win->child, nullptr);
    win->redraw(QV_rect{0, 0, W, H});  // no child window: nothing happens
}

}  // namespace
