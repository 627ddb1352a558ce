// The adapter's editor on headless windows: opened into a host window, operated with the
// mouse, closed, and requests in unusual orders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/headless/window_record.h"
#include "platform/headless/window.h"
#include "plugin_host.h"
#include "qv/gfx/wid/knob.h"
#include "qv/gfx/win/win.h"

namespace {

// One plug-in host and one headless parent window for each test. The parent has the editor's size,
// 210 by 236, and starts filled with 0xFF00FF00, so a pixel that still has that value was not
// painted. Mouse messages go to the child window that open() returns, while pixels are read from
// the parent.
class EditorTest : public ::testing::Test {
protected:
    PluginHost host;
    HWND__* parent = QV_headless_window_create(210, 236, 0xFF00FF00);

    // The effect closes before its parent window is deleted, because an editor left open still has
    // its child there. A test that closed the host itself loses nothing: close() does nothing the
    // second time.
    void TearDown() override
    {
        host.close();
        QV_headless_window_delete(parent);
    }

    HWND__* open()
    {
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
        return QV_headless_window_child(parent);
    }

    size_t children() const { return parent->children.size(); }

    // The text is at most seven characters and a zero: "1154.23" fills the buffer exactly.
    std::string display(VstInt32 index)
    {
        char text[8];
        host.dispatch(effGetParamDisplay, index, 0, text);
        return text;
    }

    uint32_t pixel(int x, int y) { return QV_headless_window_pixel(parent, x, y); }
};

TEST_F(EditorTest, OpenPaintsTheWholeEditorIntoTheHostWindow)
{
    HWND__* child = open();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(host.app().window, static_cast<QV_Win*>(host.app().dialog.owner));
    int painted = 0;
    // All 49560 pixels must differ from the fill colour, so a single gap fails the test.
    for (int y = 0; y < 236; ++y)
        for (int x = 0; x < 210; ++x) painted += pixel(x, y) != 0xFF00FF00;
    EXPECT_EQ(painted, 210 * 236);
}

TEST_F(EditorTest, DraggingTheKnobSetsTheFrequency)
{
    HWND__* child = open();
    const int x = 71 + 32, y = 126 + 32;
    uint32_t knobBefore[64];
    // Samples a slanted line across the knob, from (71, 136) to (134, 167), one row down for every
    // two columns.
    for (int i = 0; i < 64; ++i) knobBefore[i] = pixel(71 + i, 126 + 10 + i / 2);
    QV_headless_send(child, QV_HEADLESS_MOUSEMOVE, x, y);
    QV_headless_send(child, QV_HEADLESS_LBUTTONDOWN, x, y);
    // Fifty pixels up is fifty frames: the knob starts at frame 39 and ends at 89. The release
    // comes at the same point, so it adds no travel.
    QV_headless_send(child, QV_HEADLESS_MOUSEMOVE, x, y - 50);
    QV_headless_send(child, QV_HEADLESS_LBUTTONUP, x, y - 50);

    auto* knob = static_cast<QV_Wid_Knob*>(host.app().widgets[QV_Application::KNOB]);
    EXPECT_EQ(knob->frame, 89);
    // The parameter is linear in the knob's value, not in hertz. Frame 89 of 264 is 0.3371 of the
    // travel, and 20 + 9980 * 0.3371 squared gives the 1154.23 Hz shown below.
    EXPECT_NEAR(host.effect->getParameter(host.effect, 1), (knob->valueOf(89) - 20.0f) / 9980.0f, 1e-6f);
    EXPECT_EQ(display(1), "1154.23");
    EXPECT_STREQ(host.app().readout, "1154 Hz");
    EXPECT_EQ(host.app().frequency.kind, QV_KIND_REAL);
    int changed = 0;
    for (int i = 0; i < 64; ++i) changed += pixel(71 + i, 126 + 10 + i / 2) != knobBefore[i];
    EXPECT_GT(changed, 0);
}

TEST_F(EditorTest, ClickingTheButtonSwitchesOffAndDimsTheControls)
{
    HWND__* child = open();
    const uint32_t knobCentre = pixel(71 + 32, 126 + 32);
    QV_headless_send(child, QV_HEADLESS_MOUSEMOVE, 41, 79);
    QV_headless_send(child, QV_HEADLESS_LBUTTONDOWN, 41, 79);
    QV_headless_send(child, QV_HEADLESS_LBUTTONUP, 41, 79);
    EXPECT_EQ(host.effect->getParameter(host.effect, 0), 0.0f);
    EXPECT_EQ(display(0), "Off");
    for (int slot : {QV_Application::CUTOFF_LABEL, QV_Application::KNOB, QV_Application::VALUE_TEXT})
        EXPECT_EQ(host.app().widgets[slot]->enabled, 0);
    EXPECT_NE(pixel(71 + 32, 126 + 32), knobCentre);
}

TEST_F(EditorTest, OpeningTwiceKeepsOneChildAndOneRegistration)
{
    open();
    // A second open still answers 1 but must not add a child or register the widgets again, which
    // would raise the count above 25.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
    EXPECT_EQ(children(), 1u);
    QV_Win* window = host.app().window;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->widgets.count, 25);
    host.dispatch(effEditClose);
    EXPECT_EQ(QV_headless_window_child(parent), nullptr);
    EXPECT_EQ(host.app().window, nullptr);
    // Closing an editor that is already closed must leave the next open working.
    host.dispatch(effEditClose);
    open();
    EXPECT_EQ(host.app().window->widgets.count, 25);
}

TEST_F(EditorTest, ClosingTheEffectWithItsEditorOpenTakesTheEditorAway)
{
    open();
    // Sends effClose with no effEditClose before it. The effect pointer is null afterwards, so
    // only the parent window can still be examined.
    host.close();
    EXPECT_EQ(QV_headless_window_child(parent), nullptr);
}

TEST_F(EditorTest, ANullParentOpensNothing)
{
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(host.app().window, nullptr);
    host.dispatch(effEditIdle);
}

TEST_F(EditorTest, HostChangesReachTheOpenEditorOnItsOwnThread)
{
    HWND__* child = open();
    // This pointer is used again after the editor has closed and reopened, so the test relies on
    // the widgets outliving the window.
    auto* knob = static_cast<QV_Wid_Knob*>(host.app().widgets[QV_Application::KNOB]);
    EXPECT_GT(QV_headless_tick_period(child), 0u);
    // The host's call only publishes; the editor's idle or its window's tick follows.
    const std::function<void()> follows[] = {
        [&] { host.dispatch(effEditIdle); },
        [&] { QV_headless_send(child, QV_HEADLESS_TICK); },
    };
    for (const auto& follow : follows) {
        host.effect->setParameter(host.effect, 1, 1.0f);
        host.effect->setParameter(host.effect, 0, 0.0f);
        // Still the old setting, since nothing has followed yet: 20 + 9980 * 0.1483 squared is
        // about 239 Hz.
        EXPECT_STREQ(host.app().readout, "239 Hz");
        EXPECT_EQ(knob->frame, 39);
        follow();
        EXPECT_STREQ(host.app().readout, "10000 Hz");
        EXPECT_EQ(knob->frame, 264);
        EXPECT_EQ(knob->enabled, 0);
        // This is (1500 - 20) / 9980, the knob's starting value, so the second route begins from
        // the same state as the first.
        host.effect->setParameter(host.effect, 1, 0.14829659f);
        host.effect->setParameter(host.effect, 0, 1.0f);
        follow();
        EXPECT_EQ(knob->frame, 39);
        EXPECT_EQ(knob->enabled, 1);
    }
    // Changes made while the editor was closed show when it opens again.
    host.dispatch(effEditClose);
    host.effect->setParameter(host.effect, 1, 1.0f);
    open();
    EXPECT_EQ(knob->frame, 264);
}

}  // namespace
