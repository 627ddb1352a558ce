// The product's skin in a real window: the editor's pieces laid out as the editor lays them
// out, painted under Wine, read back and saved as skin_on.png and skin_off.png in the
// build tree.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "qv/core/command.h"
#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/knob.h"
#include "qv/gfx/wid/pic.h"
#include "qv/gfx/wid/text.h"
#include "qv/gfx/win/win32.h"
#include "tests/win/gfx/host.h"

using namespace qvwin;

namespace {

// Rebuilds the editor from command strings in a 210×236 window, then reads the painted pixels back
// to compare its on and off states. SetUp creates the host, the framework window inside it and the
// widgets, and attaches those in creation order before one full redraw. The test switches state
// through setState and takes a Screen of win->child after each switch. Literal positions in the
// test follow from the layout constants here, so a change of layout has to be carried over to
// them.
const int W = 210, H = 236;
// The group frame ends at 10 + 190 = 200 across and 56 + 170 = 226 down, that is W - 10 and H -
// 10, so it meets the inside of the 10-pixel outer border.
const int g = 10, gx = 10, gy = 56, gw = 190, gh = 170;

class Skin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing picture would open a report box: make sure every one is there first.
        for (const char* name : {"BGND", "BANNER", "ALT", "AMT", "ART", "ALM", "ARM", "ALB", "AMB", "ARB", "GLT",
                                 "GMT", "GRT", "GLM", "GMM", "GRM", "GLB", "GMB", "GRB", "BUT", "BIG"})
            ASSERT_NE(FindResourceA(QV_platform_module(), name, "DATA"), nullptr) << name;
        host = std::make_unique<Host>(W, H);
        win = std::make_unique<QV_Win_Win32>(W, H);
        win->hwnd(host->window);
        build();
        for (QV_Wid* w : widgets) QV_command("QV_Wid %o -win %o", w, win.get());
        win->redraw(QV_rect{0, 0, W, H});
    }
    void TearDown() override
    {
        // Widgets go in reverse order of creation while win still exists. After that win lets go
        // of the host's handle, and the host window is destroyed last.
        for (auto i = widgets.rbegin(); i != widgets.rend(); ++i) QV_command("%o -delete", *i);
        win->hwnd(nullptr);
        win.reset();
        host.reset();
    }
    // A widget made by command; its placeholders' values follow the command.
    template <class T, class... Args>
    T* add(const char* command, Args... args)
    {
        // The address of made is passed ahead of args because the creating command hands the new
        // widget back through its first value.
        T* made = nullptr;
        EXPECT_EQ(QV_command(command, &made, args...), QV_OK) << command;
        widgets.push_back(made);
        return made;
    }

    void build()
    {
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l 0 -t 0 -res bgnd", W, H);
        // No size is given, so the 160 used for centring (left = 25) has to match the picture's
        // own width; the test checks banner->width for this.
        banner = add<QV_Wid_Pic>("QV_Wid_Pic -l %i -t 8 -res banner", (W - 160) / 2);
        add<QV_Wid_Text>("QV_Wid_Text -l 10 -t 35 -h 20 -w %i -text %s -font %s -size 12", W - 20,
                         "3-rd order Butterworth high-pass", "Tahoma");
        // Eight pieces form the outer border: 10×10 corners, with edges of 210 - 20 = 190 across
        // and 236 - 20 = 216 down filling the gaps.
        add<QV_Wid_Pic>("QV_Wid_Pic -w 10 -h 10 -l 0 -t 0 -res alt");
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h 10 -l 10 -t 0 -res amt", W - 20);
        add<QV_Wid_Pic>("QV_Wid_Pic -w 10 -h 10 -l %i -t 0 -res art", W - 10);
        add<QV_Wid_Pic>("QV_Wid_Pic -w 10 -h %i -l 0 -t 10 -res alm", H - 20);
        add<QV_Wid_Pic>("QV_Wid_Pic -w 10 -h %i -l %i -t 10 -res arm", H - 20, W - 10);
        add<QV_Wid_Pic>("QV_Wid_Pic -w 10 -h 10 -l 0 -t %i -res alb", H - 10);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h 10 -l 10 -t %i -res amb", W - 20, H - 10);
        add<QV_Wid_Pic>("QV_Wid_Pic -w 10 -h 10 -l %i -t %i -res arb", W - 10, H - 10);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res glt", g, g, gx, gy);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res gmt", gw - 2 * g, g, gx + g, gy);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res grt", g, g, gx + gw - g, gy);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res glm", g, gh - 2 * g, gx, gy + g);
        // The centre piece is 178×158 at (16, 62) where the frame leaves 170×150 at (20, 66), so
        // it overlaps the surrounding pieces by 4 pixels on each side.
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res gmm", gw - 2 * g + 8, gh - 2 * g + 8, gx + g - 4, gy + g - 4);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res grm", g, gh - 2 * g, gx + gw - g, gy + g);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res glb", g, g, gx, gy + gh - g);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res gmb", gw - 2 * g, g, gx + g, gy + gh - g);
        add<QV_Wid_Pic>("QV_Wid_Pic -w %i -h %i -l %i -t %i -res grb", g, g, gx + gw - g, gy + gh - g);
        button = add<QV_Wid_Butt>("QV_Wid_Butt -w 40 -h 24 -l %i -t %i -res but", gx + 11, gy + 11);
        add<QV_Wid_Text>("QV_Wid_Text -l %i -t %i -w 80 -h 16 -color 0x00A57BBD -horz -1 -text Filter", gx + 52, gy + 14);
        label = add<QV_Wid_Text>("QV_Wid_Text -font %s -size %i -color %i -text %s -l %i -t %i -w 96 -h 18", "Tahoma", 12,
                                 0xE0C0C0, "Cutoff frequency", gx + 45, gy + 48);
        // The knob covers x 71..134 and y 126..189. Label, knob and value share the centre line x
        // = 103: 55 + 48 for the label, 71 + 32 for the other two.
        knob = add<QV_Wid_Knob>("QV_Wid_Knob -w 64 -h 64 -l %i -t %i -res big -mn 20 -mx 10000", gx + 61, gy + 70);
        value = add<QV_Wid_Text>("QV_Wid_Text -font %s -size %i -color %i -text %s -l %i -t %i -w 64 -h 18", "Tahoma", 12,
                                 0xB0B0B0, "239 Hz", gx + 61, gy + 138);
    }
    void setState(int on)
    {
        QV_command("QV_Wid_Butt %o -val %i", button, on);
        // The casts give the list one element type. The button and the "Filter" text stay enabled,
        // so the switch itself does not go off with the controls it governs.
        for (QV_Wid* w : {static_cast<QV_Wid*>(label), static_cast<QV_Wid*>(knob), static_cast<QV_Wid*>(value)})
            QV_command("QV_Wid %o -enabled %i", w, on);
    }
    std::string artifact(const char* name) { return std::string(QV_TEST_BINARY_DIR) + "/" + name; }

    std::unique_ptr<Host> host;
    std::unique_ptr<QV_Win_Win32> win;
    // Raw pointers in creation order, which TearDown deletes by command. The named pointers below
    // refer to entries of this list and must not be deleted separately.
    std::vector<QV_Wid*> widgets;
    QV_Wid_Pic* banner = nullptr;
    QV_Wid_Butt* button = nullptr;
    QV_Wid_Text* label = nullptr;
    QV_Wid_Knob* knob = nullptr;
    QV_Wid_Text* value = nullptr;
};

TEST_F(Skin, TheEditorIsDrawnEverywhereAndDimmedWhenOff)
{
    setState(1);
    // On a linear scale (1500 - 20) / (10000 - 20) is about 0.148, and 0.148 of the 264 steps
    // between 265 frames is about 39.15, hence frame 39.
    QV_command("QV_Wid_Knob %o -val %f", knob, 1500.0);
    EXPECT_EQ(knob->frame, 39);
    EXPECT_EQ(banner->width, 160);
    EXPECT_EQ(banner->height, 30);
    EXPECT_EQ(knob->picture.frameCount, 265);
    EXPECT_EQ(button->picture.frameCount, 2);
    const Screen on(reinterpret_cast<HWND>(win->child));
    // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(savePng(on, artifact("skin_on.png")));
    // Something is drawn everywhere: no part of the window is left black.
    int black = 0;
    // The top byte is masked off because it carries no colour. The limit is 49560 / 100 = 495
    // pixels, which leaves room for a few dark ones in the artwork.
    for (uint32_t p : on.pixels) black += (p & 0xFFFFFF) == 0;
    EXPECT_LT(black, W * H / 100);

    // Off, with the mouse over the knob: the controls below the label are dimmed.
    setState(0);
    // (100, 150) lies inside the knob. post() pumps the queue before it returns, so hover is up to
    // date on the next line, and a disabled knob still has to count as hovered.
    post(reinterpret_cast<HWND>(win->child), WM_MOUSEMOVE, 100, 150);
    EXPECT_EQ(win->hover, knob);
    const Screen off(reinterpret_cast<HWND>(win->child));
    ASSERT_TRUE(savePng(off, artifact("skin_off.png")));
    int changed = 0;
    // Exactly the knob's 64×64 rectangle. Its value is the same in both pictures, so the
    // differences come from the state; more than 500 of 4096 pixels must change.
    for (int y = 126; y < 190; ++y)
        for (int x = 71; x < 135; ++x) changed += on.at(x, y) != off.at(x, y);
    EXPECT_GT(changed, 500);
    // A point in the top left corner piece, which the switch must leave alone: dimming may not
    // spread to the whole window.
    EXPECT_EQ(on.at(5, 5), off.at(5, 5));
}

}  // namespace
