// Level meters on the built-in scales I91X17 and I41X89 in a real window: the recoloured
// segments reach the screen, and the window is kept as a PNG picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "qv/core/command.h"
#include "qv/gfx/wid/pal.h"
#include "qv/gfx/wid/pic.h"
#include "qv/gfx/win/win32.h"
#include "tests/win/gfx/host.h"

using namespace qvwin;

namespace {

const int W = 200, H = 110;
const uint32_t kBackground = 0xFF302828u;
const uint32_t kForeground = 0xFF20C040u;
const uint32_t kUpper = 0xFFE03020u;

// Within 1 in each byte of the screen's 0x00RRGGBB: opaque pixels blended with the
// divisor 256 keep a trace of what lay beneath.
bool nearly(uint32_t screen, uint32_t colour)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int s = static_cast<int>((screen >> shift) & 0xFF);
        const int c = static_cast<int>((colour >> shift) & 0xFF);
        if (s - c > 1 || c - s > 1) return false;
    }
    return true;
}

class MeterWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<Host>(W, H);
        ASSERT_NE(host->window, nullptr);
        win = std::make_unique<QV_Win_Win32>(W, H);
        ASSERT_EQ(win->hwnd(host->window), host->window);
        ASSERT_EQ(QV_command("QV_Wid_Pic -w %i -h %i -l 0 -t 0 -res bgnd", &ground, W, H), QV_OK);
        QV_command("QV_Wid %o -win %o", ground, win.get());
    }

    void TearDown() override
    {
        for (QV_Wid_Pal* m : meters) QV_command("%o -delete", m);
        QV_command("%o -delete", ground);
        win->hwnd(nullptr);
        win.reset();
        host.reset();
        pump();
    }

    // A meter of one line of the scale: key, segment range, and the colours above.
    QV_Wid_Pal* meter(const char* scale, int width, int height, int left, int top, int key, int highest)
    {
        lines.push_back(std::make_unique<QV_Wid_Pal_Line>());
        QV_Wid_Pal* m = nullptr;
        EXPECT_EQ(QV_command("QV_Wid_Pal -w %i -h %i -l %i -t %i -ln %o -res %s -cg %i -ch g -mn 0 -mx %i -bg %i -fg %i "
                             "-rg %i -rl 0.8",
                             &m, width, height, left, top, lines.back().get(), scale, key, highest, kBackground,
                             kForeground, kUpper),
                  QV_OK);
        QV_command("QV_Wid %o -win %o", m, win.get());
        meters.push_back(m);
        return m;
    }

    HWND child() const { return reinterpret_cast<HWND>(win->child); }

    std::unique_ptr<Host> host;
    std::unique_ptr<QV_Win_Win32> win;
    QV_Wid_Pic* ground = nullptr;
    std::vector<std::unique_ptr<QV_Wid_Pal_Line>> lines;
    std::vector<QV_Wid_Pal*> meters;
};

TEST_F(MeterWindow, RowAndColumnScalesShowTheirLevels)
{
    // I91X17: two rows of 30 segments of 2×7 pixels, segment s at x = 1 + 3s, key 0 at
    // y = 1..7 and key 1 at y = 9..15. I41X89: eight columns of 44 segments of 4×1 pixels,
    // key k at x = 1 + 5k .. 4 + 5k, segment s at y = 87 - 2s.
    QV_Wid_Pal* top = meter("i91x17", 91, 17, 10, 10, 0, 29);
    QV_Wid_Pal* bottom = meter("i91x17", 91, 17, 10, 40, 1, 29);
    QV_Wid_Pal* left = meter("i41x89", 41, 89, 110, 10, 2, 43);
    QV_Wid_Pal* right = meter("i41x89", 41, 89, 155, 10, 5, 43);
    ASSERT_EQ(top->picture.width, 91);
    ASSERT_EQ(left->picture.height, 89);
    QV_command("%o -level 0.5", top);
    QV_command("%o -level 0.9", bottom);
    QV_command("%o -level 0.75", left);
    QV_command("%o -level 1", right);
    QV_command("%o -level 0.2", right);

    const Screen screen(child());
    savePng(screen, std::string(QV_TEST_BINARY_DIR) + "/level_meters.png");

    // Row meter at 0.5: segments 0 .. 14 lit, 15 and up dark.
    EXPECT_TRUE(nearly(screen.at(10 + 1, 10 + 1), kForeground));
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 14, 10 + 7), kForeground));
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 15, 10 + 4), kBackground));
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 29, 10 + 1), kBackground));
    // Its other row keeps the scale's index colours: blue 1, segment number in green.
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 5, 10 + 9), 0x000501u));
    // Row meter at 0.9 on key 1: segments 0 .. 23 foreground, 24 .. 26 upper colour.
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 23, 40 + 12), kForeground));
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 24, 40 + 12), kUpper));
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 26, 40 + 9), kUpper));
    EXPECT_TRUE(nearly(screen.at(10 + 1 + 3 * 27, 40 + 9), kBackground));
    // Column meter at 0.75 on key 2: target 33.0, segments 0 .. 32 lit.
    EXPECT_TRUE(nearly(screen.at(110 + 1 + 10, 10 + 87), kForeground));
    EXPECT_TRUE(nearly(screen.at(110 + 4 + 10, 10 + 87 - 2 * 32), kForeground));
    EXPECT_TRUE(nearly(screen.at(110 + 2 + 10, 10 + 87 - 2 * 33), kBackground));
    // Full on key 5, then falling to 0.2 (target 8.8): 0 .. 7 stay lit, 8 is mixed and the
    // rest is dark again.
    EXPECT_TRUE(nearly(screen.at(155 + 1 + 25, 10 + 87 - 2 * 7), kForeground));
    EXPECT_TRUE(nearly(screen.at(155 + 1 + 25, 10 + 87 - 2 * 9), kBackground));
    EXPECT_TRUE(nearly(screen.at(155 + 1 + 25, 10 + 87 - 2 * 43), kBackground));
}

TEST_F(MeterWindow, TheSegmentAtTheLevelIsMixed)
{
    QV_Wid_Pal* m = meter("i91x17", 91, 17, 10, 10, 0, 29);
    QV_command("%o -level 0.5", m);
    QV_command("%o -level 0.51", m);
    // 70 % background and 30 % foreground, byte by byte.
    const Screen screen(child());
    const uint32_t seen = screen.at(10 + 1 + 3 * 15, 10 + 3);
    const int expected[3] = {static_cast<int>(0.7 * 0x28 + 0.3 * 0x40), static_cast<int>(0.7 * 0x28 + 0.3 * 0xC0),
                             static_cast<int>(0.7 * 0x30 + 0.3 * 0x20)};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<int>((seen >> (8 * i)) & 0xFF), expected[i], 2) << "byte " << i;
}

}  // namespace
