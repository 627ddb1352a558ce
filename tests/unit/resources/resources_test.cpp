// The pictures the editor finds in the headless resource store: each under its name, in its
// format, size and frame count, mapped by the framework's own picture classes; the look the
// editor relies on (knob travel, lit button, hit areas, repeating edges); and the committed
// files, which must be what the generator makes now.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "qv/core/cfuncs.h"
#include "qv/core/command.h"
#include "qv/gfx/pic/pic.h"
#include "qv/gfx/vid.h"
#include "qv/gfx/wid/pal.h"
#include "tools/artgen/icon_file.h"
#include "tools/artgen/resource_set.h"

namespace {

struct Expected {
    const char* name;  // as the editor's -res options give it
    bool frames;       // "QVVF" rather than "QVIF"
    int width, height, frameCount;
};

// The frame count is compared only for multi-frame pictures; the 0 in the other rows is a filler.
const Expected kPictures[] = {
    {"bgnd", false, 63, 63, 0},    {"banner", false, 160, 30, 0}, {"alt", false, 10, 10, 0},
    {"amt", false, 10, 10, 0},     {"art", false, 10, 10, 0},     {"alm", false, 10, 10, 0},
    {"arm", false, 10, 10, 0},     {"alb", false, 10, 10, 0},     {"amb", false, 10, 10, 0},
    {"arb", false, 10, 10, 0},     {"glt", false, 10, 10, 0},     {"gmt", false, 10, 10, 0},
    {"grt", false, 10, 10, 0},     {"glm", false, 10, 10, 0},     {"grm", false, 10, 10, 0},
    {"glb", false, 10, 10, 0},     {"gmb", false, 10, 10, 0},     {"grb", false, 10, 10, 0},
    {"gmm", false, 128, 128, 0},   {"but", true, 40, 24, 2},      {"big", true, 64, 64, 265},
    {"knob", true, 32, 32, 100},   {"load", true, 40, 24, 2},     {"save", true, 40, 24, 2},
    {"peek", true, 40, 24, 2},     {"tune", true, 120, 24, 100},  {"i41x89", false, 41, 89, 0},
    {"i91x17", false, 91, 17, 0},
};

// A plain view of bytes that belong to the store: nothing in these tests frees them. A null
// pointer means there is nothing to map.
struct Resource {
    const unsigned char* bytes = nullptr;
    uint32_t size = 0;
};

Resource resourceNamed(const char* name)
{
    Resource r;
    r.bytes = static_cast<const unsigned char*>(QV_resource(name, &r.size));
    return r;
}

// The top byte is made unsigned before the shift, since a value of 128 or more shifted by 24 does
// not fit a signed int.
uint32_t le32(const unsigned char* b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24; }

// A multi-frame picture mapped by the framework, kept alive with its resource.
QV_Vid mappedFrames(const char* name)
{
    const Resource r = resourceNamed(name);
    QV_Vid v;
    // An ASSERT cannot be used in a function that returns a value, so after a failure the caller
    // receives an unmapped picture. The pointer is tested first to keep map away from null.
    EXPECT_TRUE(r.bytes && v.map(r.bytes, r.size)) << name;
    return v;
}

// Accent pixels are at least half opaque and strongly red, with limited green and some blue. The
// pointer and lit button tests both count by this rule, so a new accent colour has to stay inside
// these limits.
bool isAccent(const QV_Pix_A32& p) { return p.alpha >= 128 && p.red >= 200 && p.green <= 160 && p.blue >= 80; }

TEST(Pictures, EveryPictureIsInTheStoreInItsFormatSizeAndFrameCount)
{
    for (const Expected& e : kPictures) {
        SCOPED_TRACE(e.name);
        const Resource r = resourceNamed(e.name);
        ASSERT_NE(r.bytes, nullptr);
        // 20 bytes is the length of the multi-frame header, so the reads up to offset 19 below
        // stay inside the resource.
        ASSERT_GE(r.size, 20u);
        EXPECT_EQ(std::memcmp(r.bytes, e.frames ? "QVVF" : "QVIF", 4), 0);
        EXPECT_EQ(le32(r.bytes + 4), static_cast<uint32_t>(e.width));
        EXPECT_EQ(le32(r.bytes + 8), static_cast<uint32_t>(e.height));
        if (!e.frames) {
            // A 12-byte header and four bytes per pixel: 63 by 63 makes 12 + 15876 = 15888.
            EXPECT_EQ(r.size, 12u + 4u * e.width * e.height);
            QV_Pic<QV_Pix_A32> p;
            EXPECT_TRUE(p.map(r.bytes, r.size));
            continue;
        }
        const uint32_t tiles = le32(r.bytes + 12);
        // Tiles are 4 by 4 pixels and partial ones count as whole, so the division rounds up: 63
        // pixels need 16 tiles, 40 need 10.
        const uint32_t tx = (e.width - 1) / 4 + 1, ty = (e.height - 1) / 4 + 1;
        EXPECT_EQ(le32(r.bytes + 16), static_cast<uint32_t>(e.frameCount));
        EXPECT_LE(tiles, 65536u);
        // Header, then 64 bytes per tile, then a two-byte tile number for each tile position of
        // each frame. For "but" that last part is 2 · 2 · 10 · 6 = 240 bytes.
        EXPECT_EQ(r.size, 20 + 64 * tiles + 2u * e.frameCount * tx * ty);
        QV_Vid v;
        ASSERT_TRUE(v.map(r.bytes, r.size));
        EXPECT_EQ(v.frameCount, e.frameCount);
        // Each distinct tile is stored once.
        std::set<std::string> pool;
        // The explicit length keeps zero bytes inside a tile from ending the string early.
        // Duplicates collapse in the set, so its size falls below the tile count if one was stored
        // twice.
        for (uint32_t t = 0; t < tiles; ++t) pool.emplace(reinterpret_cast<const char*>(r.bytes + 20 + 64 * t), 64);
        EXPECT_EQ(pool.size(), tiles);
    }
}

TEST(Pictures, KnobPointerTurnsClockwiseFromLowerLeftToLowerRight)
{
    const QV_Vid big = mappedFrames("big");
    ASSERT_EQ(big.frameCount, 265);
    for (int f = 0; f < big.frameCount; ++f) {
        // The pointer is the accent on the cap's top, within 17 pixels of the centre.
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Half a pixel is added to measure from pixel centres; 32 is the middle of the
                // 64-pixel picture.
                const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
                if (std::hypot(dx, dy) > 17 || !isAccent(*big.pixel(f, x, y))) continue;
                // The sums are not divided by the count because atan2 needs only the direction of
                // the centroid, not its distance.
                sx += dx;
                sy += dy;
                ++n;
            }
        // Without an accent pixel both sums are 0 and the bearing would mean nothing.
        ASSERT_GT(n, 0) << "frame " << f;
        // Rows run downwards, so -sy points up, and passing x first measures clockwise from there:
        // a pointer straight to the right gives 90.
        const double bearing = std::atan2(sx, -sy) * 180 / 3.14159265358979;  // clockwise from up
        // Frame 0 points to -135 degrees, frame 132 straight up and frame 264 to 135. One frame is
        // about 1.02 degrees, so the tolerance is nearly four frames. The sweep stays clear of
        // 180, where atan2 jumps.
        EXPECT_NEAR(bearing, -135.0 + 270.0 * f / 264, 4.0) << "frame " << f;
    }
}

TEST(Pictures, ControlsAreHitOnTheirBodyAndNotInTheirCorners)
{
    const QV_Vid big = mappedFrames("big");
    const QV_Vid but = mappedFrames("but");
    // Both ends of the travel and its middle.
    for (int f : {0, 132, 264}) {
        EXPECT_GE(big.pixel(f, 32, 32)->alpha, 128);
        // 12 pixels left of the centre and 12 below it, about 17 away, so the body has to reach
        // well beyond the middle.
        EXPECT_GE(big.pixel(f, 20, 44)->alpha, 128);
        EXPECT_LT(big.pixel(f, 0, 0)->alpha, 128);
        EXPECT_LT(big.pixel(f, 63, 63)->alpha, 128);
    }
    for (int f : {0, 1}) {
        EXPECT_GE(but.pixel(f, 20, 12)->alpha, 128);
        EXPECT_GE(but.pixel(f, 6, 6)->alpha, 128);
        EXPECT_LT(but.pixel(f, 0, 0)->alpha, 128);
    }
}

TEST(Pictures, OnOffButtonIsLitOnlyInFrameOne)
{
    const QV_Vid but = mappedFrames("but");
    int lit[2] = {0, 0};
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) lit[f] += isAccent(*but.pixel(f, x, y));
    EXPECT_EQ(lit[0], 0);
    // Asking for more than 20 pixels keeps a few stray ones from passing as a lit button.
    EXPECT_GT(lit[1], 20);
}

TEST(Pictures, SoftEdgesLeaveRoomForTheHighlight)
{
    // The hover highlight raises alpha up to 170 by half again: the controls need pixels in
    // that range, or highlighting would only brighten.
    for (const char* name : {"big", "but"}) {
        const QV_Vid v = mappedFrames(name);
        int soft = 0;
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                const int a = v.pixel(0, x, y)->alpha;
                // 170 and its half make 255, so anything above would run past full alpha. Fully
                // transparent pixels are left out because half of nothing adds nothing.
                soft += a > 0 && a <= 170;
            }
        EXPECT_GT(soft, 40) << name;
    }
}

TEST(Pictures, EdgePiecesRepeatWithoutSeams)
{
    // The long pieces are repeated along their length: every row (or column) is one colour.
    struct Piece {
        const char* name;
        bool alongX;
    };
    // Corners are missing from the list on purpose: only the pieces between them are repeated. Top
    // and bottom pieces run along x, left and right ones along y.
    for (const Piece p : {Piece{"amt", true}, Piece{"amb", true}, Piece{"gmt", true}, Piece{"gmb", true},
                          Piece{"alm", false}, Piece{"arm", false}, Piece{"glm", false}, Piece{"grm", false}}) {
        const Resource r = resourceNamed(p.name);
        QV_Pic<QV_Pix_A32> pic;
        ASSERT_TRUE(pic.map(r.bytes, r.size));
        for (int i = 0; i < 10; ++i)
            for (int j = 1; j < 10; ++j) {
                // The first pixel of the row or column is the reference for the other nine, and
                // all four bytes are compared, so a change in alpha alone counts as a seam.
                const QV_Pix_A32 a = p.alongX ? pic.row(i)[0] : pic.row(0)[i];
                const QV_Pix_A32 b = p.alongX ? pic.row(i)[j] : pic.row(j)[i];
                EXPECT_EQ(std::memcmp(&a, &b, 4), 0) << p.name << " " << i << "," << j;
            }
    }
}

TEST(Pictures, MeterScalesHoldEverySegmentOfEveryMeter)
{
    // Segment numbers in the green byte, the meter's key in the blue byte ("-ch g -cg key").
    struct Scale {
        const char* name;
        int keys, segments, segmentWidth, segmentHeight;
        bool vertical;  // meters side by side, segment 0 at the bottom
    };
    for (const Scale sc : {Scale{"i41x89", 8, 44, 4, 1, true}, Scale{"i91x17", 2, 30, 2, 7, false}})
        for (int key = 0; key < sc.keys; ++key) {
            SCOPED_TRACE(std::string(sc.name) + " key " + std::to_string(key));
            // A full level in the foreground colour (the threshold lies above every segment).
            QV_Wid_Pal_Line line;
            QV_Wid_Pal* meter = nullptr;
            // Segments count from 0, hence a maximum of one less than their number. The colours
            // are cast because values such as 0xFF00FF00 do not fit an int; that one is opaque
            // green, the colour searched for below.
            ASSERT_EQ(QV_command("QV_Wid_Pal -w 10 -h 10 -ln %o -res %s -ch g -cg %i -mn 0 -mx %i -bg %i -fg %i -rl 2", &meter, &line,
                                 sc.name, key, sc.segments - 1, static_cast<int>(0xFF101010), static_cast<int>(0xFF00FF00)),
                      QV_OK);
            meter->level(1.0f, true);
            for (int i = 0; i < sc.segments; ++i) {
                const QV_Wid_Pal_Line::Box& b = line.boxes[i];
                // A box with its minimum above its maximum is empty, meaning that no pixel of the
                // scale carries this segment number for this key.
                ASSERT_LE(b.minX, b.maxX) << "segment " << i;
                // Box edges are inclusive, so the width needs the extra one.
                EXPECT_EQ(b.maxX - b.minX + 1, sc.segmentWidth);
                EXPECT_EQ(b.maxY - b.minY + 1, sc.segmentHeight);
                if (i > 0) {
                    const QV_Wid_Pal_Line::Box& below = line.boxes[i - 1];
                    if (sc.vertical) {
                        // Rows run downwards, so a higher segment of an upright meter has the
                        // smaller y.
                        EXPECT_LT(b.maxY, below.minY);
                        EXPECT_EQ(b.minX, below.minX);
                    } else {
                        EXPECT_GT(b.minX, below.maxX);
                        EXPECT_EQ(b.minY, below.minY);
                    }
                }
            }
            // Only segment pixels changed colour: the housing keeps the scale's own pixels.
            int lit = 0;
            for (int y = 0; y < meter->scale.height; ++y)
                for (int x = 0; x < meter->scale.width; ++x) {
                    const QV_Pix_A32 c = meter->picture.row(y)[x];
                    const QV_Pix_A32 s = meter->scale.row(y)[x];
                    if (c.green == 0xFF && c.red == 0 && c.blue == 0) {
                        ++lit;
                        // The scale pixel under a lit one must carry this meter's key; otherwise a
                        // neighbour sharing the picture was lit too.
                        EXPECT_EQ(s.blue, key);
                    } else {
                        EXPECT_EQ(std::memcmp(&c, &s, 4), 0) << "pixel " << x << "," << y;
                    }
                }
            // The total must match the area of all boxes, so none is filled only in part: 44 · 4 ·
            // 1 = 176 pixels for "i41x89" and 30 · 2 · 7 = 420 for "i91x17".
            EXPECT_EQ(lit, sc.segments * sc.segmentWidth * sc.segmentHeight);
            QV_command("%o -delete", meter);
        }
}

TEST(Icon, FourSquare24BitImages)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/vorn.ico", std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<artgen::Picture> images;
    std::string error;
    ASSERT_TRUE(artgen::decodeIco(bytes, images, error)) << error;
    ASSERT_EQ(images.size(), 4u);
    // The order is part of the check: largest image first.
    const int sizes[] = {48, 32, 24, 16};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(images[i].width, sizes[i]);
}

TEST(Generator, CommittedFilesAreWhatTheGeneratorMakes)
{
    for (const artgen::ResourceFile& f : artgen::generateResources()) {
        // A file that cannot be opened reads as empty and is then reported as different.
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/" + f.path, std::ios::binary);
        const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Comparing inside EXPECT_TRUE keeps a failure to one readable message instead of a dump
        // of both byte vectors, and the loop goes on to report further files that differ.
        EXPECT_TRUE(committed == f.bytes) << "resources/" << f.path
                                          << " is not what tools/artgen makes: build the target artgen and commit";
    }
}

}  // namespace
