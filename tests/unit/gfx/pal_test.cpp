/*
 * Checks a level meter that recolours its own copy of a scale image. Scale pixels name a segment
 * in one colour channel and a meter key in the others, and the level decides which segments take
 * the on, upper or background colour. The fixture registers a small synthetic image and builds the
 * meter with a QV_Wid_Pal_Line, which holds range, key, level and segment boxes and has to be
 * attached before the options stored in it. Tests then set a level and compare the copy with the
 * untouched scale or with colours worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/resource.h"
#include "qv/core/command.h"
#include "qv/gfx/win/win.h"
#include "qv/gfx/wid/pal.h"

namespace {

constexpr int32_t kWidth = 34;
constexpr int32_t kHeight = 3;
constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kForeground = 0xFF00FF00u;
constexpr uint32_t kUpper = 0xFFFF0000u;

// Packs a pixel as 0xAARRGGBB, blue in the lowest byte, which is also the layout of the numbers
// given to the colour options.
uint32_t word(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
{
    return blue | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(red) << 16 |
           static_cast<uint32_t>(alpha) << 24;
}

// A scale of 30 segments numbered in the green byte. Row 0: key 0, opaque; row 1: key 1
// (blue 1), opaque; row 2: key 0 at half opacity. Columns 30 .. 33 carry segment 200,
// which no line of 0 .. 29 owns.
const std::vector<uint8_t>& scaleImage()
{
    // Being static, the bytes stay at one address for the whole run while each SetUp registers
    // them again.
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(12 + 4 * kWidth * kHeight);
        std::memcpy(bytes.data(), "QVIF", 4);
        const uint32_t size[2] = {kWidth, kHeight};
        std::memcpy(bytes.data() + 4, size, 8);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t segment = x < 30 ? static_cast<uint8_t>(x) : 200;
                const uint32_t w = word(y == 1 ? 1 : 0, segment, 0, y == 2 ? 128 : 255);
                std::memcpy(bytes.data() + 12 + 4 * (y * kWidth + x), &w, 4);
            }
        return bytes;
    }();
    return image;
}

class LevelMeter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name is registered in capitals and requested as paltest, so the lookup has to ignore
        // case.
        QV_add_resource("PALTEST", scaleImage().data(), static_cast<uint32_t>(scaleImage().size()));
        // -ln stands before -ch, -mn and -mx because these are stored in the line and are lost
        // while there is none.
        ASSERT_EQ(QV_command("QV_Wid_Pal -w 34 -h 3 -ln %o -res paltest -ch g -cg 0 -mn 0 -mx 29 "
                             "-bg %i -fg %i -rg %i -rl 0.8",
                             &meter, &line, kBackground, kForeground, kUpper),
                  QV_OK);
    }

    // The meter holds a pointer to line. As a fixture member, line is destroyed after TearDown, so
    // it outlives the meter.
    void TearDown() override { QV_command("%o -delete", meter); }

    uint32_t copy(int32_t x, int32_t y) const
    {
        const QV_Pix_A32 p = meter->picture.row(y)[x];
        return word(p.blue, p.green, p.red, p.alpha);
    }

    uint32_t scale(int32_t x, int32_t y) const
    {
        const QV_Pix_A32 p = meter->scale.row(y)[x];
        return word(p.blue, p.green, p.red, p.alpha);
    }

    // The colour a segment of key 0 shows, from its opaque pixel in row 0.
    uint32_t segment(int32_t i) const { return copy(i, 0); }

    bool copyEqualsScale() const
    {
        return std::memcmp(meter->picture.pixels, meter->scale.pixels, 4 * kWidth * kHeight) == 0;
    }

    QV_Wid_Pal_Line line;
    QV_Wid_Pal* meter = nullptr;
};

TEST_F(LevelMeter, ResourceGivesTheCopyTheScaleWithoutChangingTheSize)
{
    EXPECT_EQ(meter->picture.width, kWidth);
    EXPECT_EQ(meter->picture.height, kHeight);
    EXPECT_TRUE(meter->picture.writable());
    EXPECT_TRUE(copyEqualsScale());

    QV_Wid_Pal* sized = nullptr;
    ASSERT_EQ(QV_command("QV_Wid_Pal -w 10 -h 50 -res paltest", &sized), QV_OK);
    EXPECT_EQ(sized->width, 10);
    EXPECT_EQ(sized->height, 50);
    EXPECT_EQ(sized->picture.width, kWidth);
    QV_command("%o -delete", sized);
}

TEST_F(LevelMeter, HalfLevelFillsTheLowerHalf)
{
    meter->level(0.5f, false);
    for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(segment(i), kForeground) << "segment " << i;
    for (int32_t i = 15; i < 30; ++i) EXPECT_EQ(segment(i), kBackground) << "segment " << i;
    EXPECT_FLOAT_EQ(line.level, 0.5f);
    EXPECT_TRUE(line.scanned);
    // Box edges are inclusive and span the segment's pixels that carry the line's key. Segment 3
    // has them in rows 0 and 2, so its box also covers row 1, whose key differs and which painting
    // must skip.
    EXPECT_EQ(line.boxes[3].minX, 3);
    EXPECT_EQ(line.boxes[3].maxX, 3);
    EXPECT_EQ(line.boxes[3].minY, 0);
    EXPECT_EQ(line.boxes[3].maxY, 2);
}

TEST_F(LevelMeter, SegmentAtTheLevelMixesBackgroundAndOnColour)
{
    meter->level(0.5f, false);
    meter->level(0.51f, false);
    // Target 15.3: segment 15 is 70 % background and 30 % foreground.
    const uint32_t mixed = segment(15);
    // 0.3 * 255 = 76.5, with one step of room for rounding.
    EXPECT_NEAR((mixed >> 8) & 0xFF, 76, 1);
    EXPECT_EQ(mixed & 0xFF, 0u);
    EXPECT_EQ((mixed >> 16) & 0xFF, 0u);
    EXPECT_GE(mixed >> 24, 254u);
    EXPECT_EQ(segment(14), kForeground);
    EXPECT_EQ(segment(16), kBackground);

    // Falling to target 6.0: 15 down to 7 take the background, and 6 the mix with
    // fraction 0, which is the background too.
    meter->level(0.2f, false);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(segment(i), kForeground) << "segment " << i;
    for (int32_t i = 6; i < 30; ++i) EXPECT_EQ(segment(i), kBackground) << "segment " << i;
}

TEST_F(LevelMeter, UpperColourFromTheThresholdOn)
{
    meter->level(1.0f, false);
    // The upper colour starts at segment 0.8 * 30 = 24.
    for (int32_t i = 0; i <= 23; ++i) EXPECT_EQ(segment(i), kForeground) << "segment " << i;
    for (int32_t i = 24; i < 30; ++i) EXPECT_EQ(segment(i), kUpper) << "segment " << i;
}

TEST_F(LevelMeter, AlphaIsWeightedByTheScaleAndOtherPixelsStay)
{
    ASSERT_EQ(QV_command("%o -fg %i", meter, 0xC800FF00u), QV_OK);
    meter->level(0.5f, false);
    // Half-opaque scale pixels: 200 * 128 / 255 = 100.
    EXPECT_EQ(copy(0, 2), word(0, 255, 0, 100));
    // Segment 20 is off and takes the opaque background: 255 * 128 / 255 = 128.
    EXPECT_EQ(copy(20, 2), word(0, 0, 0, 128));
    // Another key and another segment range keep the scale's own pixels.
    for (int32_t x = 0; x < kWidth; ++x) EXPECT_EQ(copy(x, 1), scale(x, 1)) << "column " << x;
    for (int32_t x = 30; x < kWidth; ++x) EXPECT_EQ(copy(x, 0), scale(x, 0)) << "column " << x;
}

TEST_F(LevelMeter, ColourWithAlphaZeroPaintsTransparent)
{
    // Alpha 0 doesn't mean that a pixel is left alone: the colour replaces the whole word,
    // including the blue, green and red bytes.
    ASSERT_EQ(QV_command("%o -fg %i -bg %i", meter, 0x0000FF00u, 0x00123456u), QV_OK);
    meter->level(0.5f, false);
    EXPECT_EQ(segment(0), 0x0000FF00u);
    EXPECT_EQ(segment(20), 0x00123456u);
}

TEST_F(LevelMeter, KeySelectsTheMeter)
{
    QV_Wid_Pal_Line second;
    // Range, colour and threshold are given again because they belong to the new line. A threshold
    // of 2 lies above the highest level, 1, so the upper colour stays out of play.
    ASSERT_EQ(QV_command("%o -ln %o -cg 1 -ch g -mn 0 -mx 29 -fg %i -rl 2", meter, &second, kUpper), QV_OK);
    meter->level(1.0f, false);
    for (int32_t x = 0; x < 30; ++x) {
        EXPECT_EQ(copy(x, 1), word(0, 0, 255, 255)) << "column " << x;
        EXPECT_EQ(copy(x, 0), scale(x, 0)) << "column " << x;
    }
}

TEST_F(LevelMeter, ChannelLetterClearsTheKeysChannelAndAlphaBytes)
{
    // The rows run in order on one meter. The first letter picks the channel, and an unknown one
    // keeps the channel chosen before, so row x still works on red: 0xFFFFFFFF loses its alpha and
    // red bytes and becomes 0x0000FFFF.
    struct Step { const char* letter; int32_t keyBefore; const char* reported; uint32_t keyAfter; };
    const Step steps[] = {
        {"g", static_cast<int32_t>(0xFF123456u), "g", 0x00120056u},
        {"red", static_cast<int32_t>(0xFF123456u), "r", 0x00003456u},
        {"x", static_cast<int32_t>(0xFFFFFFFFu), "r", 0x0000FFFFu},
        {"blue", static_cast<int32_t>(0xFFFFFFFFu), "b", 0x00FFFF00u},
        {"", static_cast<int32_t>(0xAA00FF00u), "b", 0x0000FF00u},
    };
    for (const Step& s : steps) {
        const char* reported = nullptr;
        ASSERT_EQ(QV_command("%o -cg %i -ch %s -ch", meter, s.keyBefore, s.letter, &reported), QV_OK);
        EXPECT_STREQ(reported, s.reported) << s.letter;
        EXPECT_EQ(static_cast<uint32_t>(line.key), s.keyAfter) << s.letter;
    }
}

TEST_F(LevelMeter, OptionsBeforeTheLineStoreNothing)
{
    QV_Wid_Pal* bare = nullptr;
    // The -5 reveals a write: with no line attached, the report has to leave the variable alone.
    int32_t lowest = -5;
    ASSERT_EQ(QV_command("QV_Wid_Pal -mn 3 -mx 9 -ch r -level 0.5 -mn", &bare, &lowest), QV_OK);
    EXPECT_EQ(lowest, -5);
    QV_Wid_Pal_Line fresh;
    ASSERT_EQ(QV_command("%o -ln %o -mn", bare, &fresh, &lowest), QV_OK);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(fresh.highest, 0);
    EXPECT_EQ(fresh.channel, 0);
    QV_command("%o -delete", bare);
}

TEST_F(LevelMeter, OptionsReportTheirSettings)
{
    int32_t lowest = 0, highest = 0, colour = 0;
    float threshold = 0;
    // An option with a value sets and one without reports; 2.9 is cut to 2.
    ASSERT_EQ(QV_command("%o -mn 2.9 -mx 28 -mn -mx -rl -fg", meter, &lowest, &highest, &threshold, &colour), QV_OK);
    EXPECT_EQ(lowest, 2);
    EXPECT_EQ(highest, 28);
    EXPECT_FLOAT_EQ(threshold, 0.8f);
    EXPECT_EQ(static_cast<uint32_t>(colour), kForeground);
    void* reported = nullptr;
    ASSERT_EQ(QV_command("%o -ln", meter, &reported), QV_OK);
    EXPECT_EQ(reported, &line);
}

TEST_F(LevelMeter, HoldsLevelsOutsideTheRangeAtItsEnds)
{
    // Comparisons with NaN are false, so it can slip through a clamp; the call must end before it
    // scans or paints. It comes first, while the copy still equals the scale.
    meter->level(std::nanf(""), false);
    EXPECT_FALSE(line.scanned);
    EXPECT_TRUE(copyEqualsScale());

    meter->level(1.5f, false);
    EXPECT_FLOAT_EQ(line.level, 1.0f);
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(segment(i), i < 24 ? kForeground : kUpper) << "segment " << i;
    meter->level(-0.1f, false);
    EXPECT_FLOAT_EQ(line.level, 0.0f);
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(segment(i), kBackground) << "segment " << i;
}

TEST_F(LevelMeter, RefusesOversizedLines)
{
    line.highest = 256;  // 257 segments
    meter->level(0.5f, false);
    line.highest = -1;  // none
    meter->level(0.5f, false);
    EXPECT_FALSE(line.scanned);
    EXPECT_TRUE(copyEqualsScale());

    // The largest line, 0 .. 255, reaches past its last box at full level.
    line.highest = 255;
    // The target 1.0 * 256 = 256 is one past the last segment, so painting has to stop at 255. The
    // threshold lies at 0.8 * 256 = 204.8, hence the foreground colour in the columns checked.
    meter->level(1.0f, false);
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(segment(i), kForeground) << "segment " << i;
}

TEST_F(LevelMeter, LevelOptionRecoloursAndRedrawsAnAttachedMeter)
{
    QV_Win window(64, 64);
    ASSERT_EQ(QV_command("%o -win %o -level 0.5", meter, &window), QV_OK);
    EXPECT_EQ(segment(0), kForeground);

    QV_Pic<QV_Pix_A32> target;
    target.resize(kWidth, kHeight);
    meter->draw(&target, 0, 0, QV_rect{0, 0, kWidth, kHeight});
    EXPECT_EQ(target.row(0)[0].green, 254);  // opaque over black, divisor 256
    EXPECT_EQ(target.row(0)[20].green, 0);
    // window is destroyed at the end of this test, before TearDown deletes the meter, so the meter
    // has to let go of it here.
    QV_command("%o -win 0", meter);
}

}  // namespace
