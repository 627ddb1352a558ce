// The art generator's encoders, checked byte by byte against the two picture formats and the
// icon file layout, on small pictures whose every pixel is known.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tools/artgen/canvas.h"
#include "tools/artgen/icon_file.h"
#include "tools/artgen/picture_formats.h"

using namespace artgen;

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// A picture whose pixel (x, y) is (x, y, seed, 255 - x) as blue, green, red, alpha.
Picture numbered(int w, int h, uint8_t seed)
{
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.bgra.insert(p.bgra.end(), {uint8_t(x), uint8_t(y), seed, uint8_t(255 - x)});
    return p;
}

TEST(Qvif, HeaderThenRowsOfBlueGreenRedAlpha)
{
    const Picture p = numbered(3, 2, 7);
    const std::vector<uint8_t> b = encodeQvif(p);
    ASSERT_EQ(b.size(), 12u + 4 * 3 * 2);
    EXPECT_EQ(std::memcmp(b.data(), "QVIF", 4), 0);
    EXPECT_EQ(le32(b, 4), 3u);
    EXPECT_EQ(le32(b, 8), 2u);
    // Pixel (2, 1) is the sixth, at 12 + 4·(1·3 + 2).
    const size_t at = 12 + 4 * 5;
    EXPECT_EQ(b[at + 0], 2);    // blue
    EXPECT_EQ(b[at + 1], 1);    // green
    EXPECT_EQ(b[at + 2], 7);    // red
    EXPECT_EQ(b[at + 3], 253);  // alpha
}

TEST(Canvas, StraightAlphaBytesInBlueGreenRedAlphaOrder)
{
    Canvas c(2, 1);
    Plane left(2, 1);
    left.at(0, 0) = 1.0;
    c.paint(left, rgb(255, 0, 0));
    Plane half(2, 1);
    half.at(1, 0) = 0.5;
    c.paint(half, rgb(0, 255, 0));
    const std::vector<uint8_t> b = c.bgra();
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 128}), b);  // colour not premultiplied
}

TEST(Qvvf, EveryPixelFoundThroughItsTileAsTheFormatDescribes)
{
    // 9×6 pixels: TX = 3, TY = 2; the last tile column holds one pixel column, the last tile
    // row two pixel rows.
    const std::vector<Picture> frames = {numbered(9, 6, 1), numbered(9, 6, 2), numbered(9, 6, 1)};
    const std::vector<uint8_t> b = encodeQvvf(frames);
    ASSERT_EQ(std::memcmp(b.data(), "QVVF", 4), 0);
    EXPECT_EQ(le32(b, 4), 9u);
    EXPECT_EQ(le32(b, 8), 6u);
    const uint32_t tiles = le32(b, 12);
    EXPECT_EQ(le32(b, 16), 3u);
    const uint32_t tx = 3, ty = 2;
    ASSERT_EQ(b.size(), 20 + 64 * tiles + 2 * 3 * tx * ty);
    // Frame 2 repeats frame 0, so its tiles are the ones already stored.
    EXPECT_EQ(tiles, 2 * tx * ty);
    const size_t index = 20 + 64 * tiles;
    for (uint32_t f = 0; f < 3; ++f)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                const uint32_t tile = le16(b, index + 2 * (f * tx * ty + (y / 4) * tx + x / 4));
                ASSERT_LT(tile, tiles);
                const size_t px = 20 + 64 * tile + 16 * (y % 4) + 4 * (x % 4);
                const uint8_t* expected = &frames[f].bgra[(y * 9 + x) * 4];
                EXPECT_EQ(std::memcmp(&b[px], expected, 4), 0) << "frame " << f << " pixel " << x << "," << y;
            }
}

TEST(Qvvf, EqualTilesAreStoredOnce)
{
    Picture flat{8, 8, std::vector<uint8_t>(8 * 8 * 4, 0)};
    for (size_t i = 0; i < flat.bgra.size(); i += 4) flat.bgra[i + 3] = 255;
    const std::vector<uint8_t> b = encodeQvvf(std::vector<Picture>(5, flat));
    EXPECT_EQ(le32(b, 12), 1u);
    Frames back;
    std::string error;
    ASSERT_TRUE(decodeQvvf(b, back, error)) << error;
    EXPECT_EQ(back.frames.size(), 5u);
    EXPECT_EQ(back.frames[4].bgra, flat.bgra);
}

TEST(Qvvf, MoreThan65536DistinctTilesIsRefused)
{
    // 4×4 frames of one tile each, every frame different.
    std::vector<Picture> frames;
    for (int i = 0; i <= 65536; ++i) {
        Picture p{4, 4, std::vector<uint8_t>(64, 0)};
        p.bgra[0] = static_cast<uint8_t>(i);
        p.bgra[1] = static_cast<uint8_t>(i >> 8);
        p.bgra[2] = static_cast<uint8_t>(i >> 16);
        frames.push_back(std::move(p));
    }
    EXPECT_THROW(encodeQvvf(frames), std::runtime_error);
    frames.pop_back();
    EXPECT_EQ(le32(encodeQvvf(frames), 12), 65536u);
}

TEST(Decode, RefusesWrongMagicAndWrongSizes)
{
    std::string error;
    Picture p;
    Frames f;
    const std::vector<uint8_t> image = encodeQvif(numbered(2, 2, 0));
    const std::vector<uint8_t> frames = encodeQvvf({numbered(2, 2, 0)});
    EXPECT_FALSE(decodeQvif(frames, p, error));
    EXPECT_FALSE(decodeQvvf(image, f, error));
    EXPECT_FALSE(decodeQvif(std::vector<uint8_t>(image.begin(), image.end() - 1), p, error));
    EXPECT_FALSE(decodeQvvf(std::vector<uint8_t>(frames.begin(), frames.end() - 1), f, error));
    EXPECT_TRUE(decodeQvif(image, p, error));
    EXPECT_TRUE(decodeQvvf(frames, f, error));
}

TEST(Ico, DirectoryAndBitmapsOf24BitImagesWithMask)
{
    Picture small{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
    // Opaque blue at the top left pixel, the rest transparent.
    small.bgra[0] = 200;
    small.bgra[3] = 255;
    const Picture big = numbered(32, 32, 9);
    const std::vector<uint8_t> b = encodeIco({big, small});
    EXPECT_EQ(le16(b, 0), 0u);
    EXPECT_EQ(le16(b, 2), 1u);
    EXPECT_EQ(le16(b, 4), 2u);
    // Second entry: 16×16, 24 bits, 40 + 16·48 colour bytes + 16·4 mask bytes.
    const size_t e = 6 + 16;
    EXPECT_EQ(b[e], 16);
    EXPECT_EQ(b[e + 1], 16);
    EXPECT_EQ(le16(b, e + 6), 24u);
    EXPECT_EQ(le32(b, e + 8), 40u + 16 * 48 + 16 * 4);
    const size_t at = le32(b, e + 12);
    EXPECT_EQ(le32(b, at + 4), 16u);
    EXPECT_EQ(le32(b, at + 8), 32u);  // colour and mask rows together
    // Rows run bottom to top: the top-left pixel is the first of the last colour row.
    const size_t topRow = at + 40 + 15 * 48;
    EXPECT_EQ(b[topRow], 200);
    const size_t maskTopRow = at + 40 + 16 * 48 + 15 * 4;
    EXPECT_EQ(b[maskTopRow], 0x7F);  // first pixel shown, the rest transparent
    ASSERT_EQ(at + le32(b, e + 8), b.size());

    std::vector<Picture> back;
    std::string error;
    ASSERT_TRUE(decodeIco(b, back, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].bgra[0], 200);
    EXPECT_EQ(back[1].bgra[3], 255);
    EXPECT_EQ(back[1].bgra[7], 0);
}

}  // namespace
