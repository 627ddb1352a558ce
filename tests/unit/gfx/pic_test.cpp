// Pixels, pictures and multi-frame pictures: the blending arithmetic, wrapping, frames,
// and what map accepts.
#include <gtest/gtest.h>

#include "platform/surface.h"
#include "qv/gfx/pic/pic.h"
#include "qv/gfx/vid.h"
#include "tests/unit/gfx/fixture.h"

using namespace qvtest;

namespace {

struct BlendCase {
    QV_Pix_A32 source;
    QV_Pix_A32 destination;
    QV_Pix_A32 expected;
};

TEST(BlendPixel, DividesBy256AndRoundsDown)
{
    // Each channel, alpha included, moves by (source - destination) * alpha >> 8. White over black
    // gives 255 * 255 >> 8 = 254 and falls short of 255, while black over white gives -65025 >> 8
    // = -255, because the shift rounds down, and does reach 0.
    const BlendCase cases[] = {
        {pix(255, 255, 255, 255), pix(0, 0, 0, 0), pix(254, 254, 254, 254)},      // white over black
        {pix(0, 0, 0, 255), pix(255, 255, 255, 255), pix(0, 0, 0, 255)},          // black over white
        {pix(9, 99, 199, 0), pix(10, 20, 30, 40), pix(10, 20, 30, 40)},           // alpha 0 keeps
        {pix(200, 0, 100, 128), pix(0, 200, 100, 0), pix(100, 100, 100, 64)},     // half way
        {pix(0, 0, 0, 1), pix(255, 255, 255, 255), pix(254, 254, 254, 254)},      // -255 >> 8 = -1
    };
    for (const BlendCase& c : cases) {
        QV_Pix_A32 d = c.destination;
        QV_blend_pixel(d, c.source);
        EXPECT_EQ(word(d), word(c.expected));
    }
}


TEST(Pic, ResizeGivesZeroedPixelsAndRefusesEmptySizes)
{
    QV_Pic<QV_Pix_A32> p;
    EXPECT_FALSE(p.hasPixels());
    p.resize(3, 2);
    ASSERT_TRUE(p.writable());
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(word(p.pixels[i]), 0u);
    // Rows follow each other without padding, so row 1 starts three pixels in.
    EXPECT_EQ(p.row(1), p.pixels + 3);
    // The first round also drops the 3 x 2 pixels held so far: a size of zero or less leaves an
    // empty picture behind, not the old one.
    for (auto size : {std::pair<int, int>{0, 5}, {5, 0}, {-3, 4}}) {
        p.resize(size.first, size.second);
        EXPECT_FALSE(p.hasPixels());
        EXPECT_EQ(p.width, 0);
    }
}

TEST(Surface, BitmapBeyondMemoryIsNull)
{
    QV_Bitmap_Description d = {};
    d.biSize = sizeof d;
    d.biWidth = 0x7FFFFFFF;
    // A negative height means top-down rows by the Windows convention. At 4 bytes a pixel the size
    // comes to nearly 2^64, far beyond what a 32-bit product can hold.
    d.biHeight = -0x7FFFFFFF;
    d.biPlanes = 1;
    d.biBitCount = 32;
    // bits starts non-null, so the null found later shows that the call cleared it.
    void* bits = &d;
    EXPECT_EQ(QV_platform_bitmap_create(d, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
}

TEST(Pic, SmallPictureRepeatsOverALargerRectangle)
{
    const Bytes& bytes = keep(qvif(10, 10, [](int x, int y) { return pix(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255); }));
    QV_Pic<QV_Pix_A32> edge;
    ASSERT_TRUE(edge.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    Canvas target(10, 300);
    // The ten rows repeat 30 times, which y % 10 follows below. Even an opaque source loses a
    // little to the divisor 256: 9 becomes 9 * 255 >> 8 = 8.
    edge.blend(target, 0, 0, QV_rect{0, 0, 10, 300});
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 10; ++x) {
            const QV_Pix_A32 p = target.row(y)[x];
            ASSERT_EQ(p.blue, x * 255 >> 8);
            ASSERT_EQ(p.green, (y % 10) * 255 >> 8);
        }
}

TEST(Pic, WrapsAtItsOwnSize)
{
    // Column 63 has to show column 0 again, and likewise for rows. As 63 is no power of two,
    // wrapping with a bit mask would fail here.
    const Bytes& bytes = keep(qvif(63, 63, [](int x, int y) { return pix(static_cast<uint8_t>(x + 1), static_cast<uint8_t>(y + 1), 0, 255); }));
    QV_Pic<QV_Pix_A32> background;
    ASSERT_TRUE(background.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    Canvas target(64, 64);
    background.blend(target, 0, 0, QV_rect{0, 0, 64, 64});
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(word(target.row(i)[63]), word(target.row(i)[0]));
        EXPECT_EQ(word(target.row(63)[i]), word(target.row(0)[i]));
    }
    // A rectangle that starts inside the picture wraps from there.
    Canvas small(2, 1);
    // The right edge is exclusive, so columns 62 and 63 are asked for: 62 holds blue 63, and 63
    // wraps to column 0, which holds blue 1.
    background.blend(small, 0, 0, QV_rect{62, 5, 64, 6});
    EXPECT_EQ(small.row(0)[0].blue, 63 * 255 >> 8);
    EXPECT_EQ(small.row(0)[1].blue, 1 * 255 >> 8);
}

TEST(Pic, BlendDrawsOnlyInsideTheDestination)
{
    const Bytes& bytes = keep(qvif(4, 4, pix(255, 255, 255, 255)));
    QV_Pic<QV_Pix_A32> white;
    ASSERT_TRUE(white.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    Canvas target(8, 8);
    white.blend(target, -2, -3, QV_rect{0, 0, 4, 4});     // hangs over the top left
    white.blend(target, 6, 7, QV_rect{0, 0, 100, 100});   // over the bottom right
    white.blend(target, 50, 50, QV_rect{0, 0, 4, 4});     // wholly outside
    white.blend(target, 0, 0, QV_rect{5, 5, 2, 2});       // empty rectangle
    int drawn = 0;
    for (int i = 0; i < 64; ++i) drawn += target.pixels[i].alpha != 0;
    // At (-2, -3) two columns and one row of the 4 x 4 picture remain inside. At (6, 7) columns 6
    // and 7 of row 7 are left, however large the source rectangle is. The other two calls add
    // nothing.
    EXPECT_EQ(drawn, 2 * 1 + 2 * 1);
    EXPECT_EQ(target.row(0)[0].alpha, 254);
    EXPECT_EQ(target.row(0)[2].alpha, 0);
    EXPECT_EQ(target.row(7)[7].alpha, 254);
}

TEST(Pic, NothingIsBlendedFromOrIntoPicturesWithoutWritablePixels)
{
    QV_Pic<QV_Pix_A32> empty;
    Canvas target(4, 4);
    empty.blend(target, 0, 0, QV_rect{0, 0, 4, 4});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(word(target.pixels[i]), 0u);
    // A mapped picture views read-only resource bytes.
    const Bytes& bytes = keep(qvif(4, 4, pix(1, 2, 3, 4)));
    QV_Pic<QV_Pix_A32> mapped;
    ASSERT_TRUE(mapped.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // The source is opaque white, so even one blended pixel would show. Drawing has to be refused
    // because the mapped pixels are the resource's own bytes.
    Canvas source(4, 4, pix(255, 255, 255, 255));
    source.blend(mapped, 0, 0, QV_rect{0, 0, 4, 4});
    EXPECT_EQ(word(mapped.pixels[0]), word(pix(1, 2, 3, 4)));
}

TEST(PicMap, ViewsTheResourceInPlace)
{
    const Bytes& bytes = keep(qvif(63, 63, pix(1, 2, 3, 4)));
    EXPECT_EQ(bytes.size(), 15888u);  // 12 + 4 · 63 · 63
    QV_Pic<QV_Pix_A32> p;
    ASSERT_TRUE(p.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(p.width, 63);
    EXPECT_EQ(p.height, 63);
    // The pixels begin right after the 12 header bytes and no copy is made, so the resource has to
    // outlive the picture.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(p.pixels), bytes.data() + 12);
    EXPECT_FALSE(p.writable());
}

void expectOneReport(const ReportCapture& capture, const char* message, const char* file, const char* line,
                     const char* proc)
{
    ASSERT_EQ(capture.texts().size(), 1u);
    const std::string& text = capture.texts()[0];
    // With position 0, rfind can match at the start alone, which makes this a prefix check;
    // whatever the report says after the Proc line is left open.
    EXPECT_EQ(text.rfind(std::string("Error: ") + message + "\nFile: " + file + "\nLine: " + line +
                             "\nProc: " + proc + "\n",
                         0),
              0u)
        << text;
}

// Takes the bytes by value, so the caller's image stays as it was, and writes the low byte first:
// 0x40000000 is stored as 0, 0, 0, 0x40. Calls can be nested to change two words.
Bytes withWord(Bytes bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

TEST(PicMap, RefusesBytesThatDoNotHoldTheImageAndKeepsThePicture)
{
    const Bytes good = qvif(3, 2, pix(1, 1, 1, 1));
    Bytes truncated = good;
    truncated.pop_back();
    // In the overflow row 0x40000000 * 2 * 4 is 2^33, which is 0 in 32 bits and would pass a size
    // check done there. The last row has height 0 and so needs no pixel bytes, which leaves the
    // width itself as the reason to refuse it.
    const Bytes cases[] = {
        qvvf(4, 4, 1, [](int, int, int) { return QV_Pix_A32{}; }),  // the other format
        Bytes{'Q', 'V', 'I'},                                        // shorter than the magic
        Bytes{'Q', 'V', 'I', 'F', 1, 0, 0, 0},                       // shorter than the header
        truncated,                                                   // one byte short
        withWord(good, 4, 0x40000000u),                              // width·height overflows
        withWord(withWord(good, 4, 0x80000000u), 8, 0),              // width beyond int32
    };
    const Bytes& kept = keep(qvif(5, 5, pix(9, 9, 9, 9)));
    QV_Pic<QV_Pix_A32> p;
    ASSERT_TRUE(p.map(kept.data(), static_cast<uint32_t>(kept.size())));
    for (const Bytes& bad : cases) {
        // A new capture for each case empties the list, so the one report expected below comes
        // from this call.
        ReportCapture capture;
        EXPECT_FALSE(p.map(bad.data(), static_cast<uint32_t>(bad.size())));
        expectOneReport(capture, "Invalid QVIF header", "QV/Pic/Base", "21", "QV_Pic_Base<TPix>::map");
        EXPECT_EQ(p.width, 5);
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(p.pixels), kept.data() + 12);
    }
    ReportCapture capture;
    EXPECT_FALSE(p.map(nullptr, 100));
    EXPECT_EQ(capture.texts().size(), 1u);
    // Exactly the size the header implies is enough; extra bytes are allowed.
    EXPECT_TRUE(p.map(good.data(), static_cast<uint32_t>(good.size())));
    EXPECT_EQ(p.width, 3);
}

TEST(Vid, SizesFollowTheTileFormula)
{
    // 40×24 with two frames of distinct tiles: 10 × 6 positions a frame.
    const Bytes button = qvvf(40, 24, 2, [](int f, int x, int y) {
        return pix(static_cast<uint8_t>(x / 4), static_cast<uint8_t>(y / 4), static_cast<uint8_t>(f), 255);
    });
    // The parts are 20 header bytes, 64 bytes for each tile of 16 pixels, and a 16-bit tile number
    // for each of the 60 positions in both frames: 20 + 7680 + 240 = 7940.
    EXPECT_EQ(button.size(), 20u + 64u * 120u + 2u * 2u * 60u);
    QV_Vid v;
    ASSERT_TRUE(v.map(button.data(), static_cast<uint32_t>(button.size())));
    EXPECT_EQ(v.tileCount, 120);
    EXPECT_EQ(v.frameCount, 2);
    EXPECT_EQ(v.tileColumns(), 10);
    EXPECT_EQ(v.tileRows(), 6);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(v.pool), button.data() + 20);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(v.index), button.data() + 20 + 64 * 120);
}

TEST(Vid, LastTileColumnOfAnOddWidthDrawsOnlyItsFirstColumn)
{
    const Bytes& bytes = keep(qvvf(41, 17, 1, [](int, int x, int y) {
        return pix(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255);
    }));
    QV_Vid v;
    ASSERT_TRUE(v.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // Both counts round up: 41 / 4 gives 11 and 17 / 4 gives 5. The tiles cover 44 x 20 pixels,
    // but drawing has to stop at 41 x 17.
    EXPECT_EQ(v.tileColumns(), 11);
    EXPECT_EQ(v.tileRows(), 5);
    Canvas target(48, 20);
    v.drawFrame(0, target, 0, 0, QV_rect{0, 0, 48, 20});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 48; ++x) {
            const QV_Pix_A32 p = target.row(y)[x];
            if (x < 41 && y < 17) {
                ASSERT_EQ(p.alpha, 254) << x << "," << y;
                ASSERT_EQ(p.blue, x * 255 >> 8);
                ASSERT_EQ(p.green, y * 255 >> 8);
            } else {
                ASSERT_EQ(word(p), 0u) << x << "," << y;
            }
        }
}

TEST(Vid, DrawsTheRequestedPartOfTheRequestedFrame)
{
    const Bytes& bytes = keep(frames(8, 8, 3));
    QV_Vid v;
    ASSERT_TRUE(v.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    Canvas target(8, 8);
    // Source columns 3 .. 5 and rows 3 .. 4 land at (1, 2). Tiles meet at 4 in both directions, so
    // four of them contribute.
    v.drawFrame(2, target, 1, 2, QV_rect{3, 3, 6, 5});  // 3 × 2 pixels across tile edges
    int drawn = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            drawn += target.row(y)[x].alpha != 0;
            if (inside) {
                EXPECT_EQ(target.row(y)[x].blue, 2 * 255 >> 8);
            }
        }
    EXPECT_EQ(drawn, 6);
    // Three frames are numbered 0 .. 2, so 3 is the first number past the end.
    for (int frame : {-1, 3, 1000}) {
        Canvas untouched(8, 8);
        v.drawFrame(frame, untouched, 0, 0, QV_rect{0, 0, 8, 8});
        for (int i = 0; i < 64; ++i) ASSERT_EQ(word(untouched.pixels[i]), 0u);
    }
    // Parts of the rectangle outside the frame or the destination are left out.
    Canvas corner(4, 4);
    // Source pixel (0, 0) lands at -2 + 3 = 1, so columns and rows 1 .. 3 of the target are filled
    // and its first row and column stay empty.
    v.drawFrame(0, corner, -2, -2, QV_rect{-3, -3, 20, 20});
    int cornerDrawn = 0;
    for (int i = 0; i < 16; ++i) cornerDrawn += corner.pixels[i].alpha != 0;
    EXPECT_EQ(cornerDrawn, 3 * 3);
    EXPECT_EQ(corner.row(0)[0].alpha, 0);
    EXPECT_EQ(corner.row(1)[1].alpha, 254);
}

TEST(Vid, IndexEntriesAreSixteenBit)
{
    // 256 × 256 pixels of distinct tiles: 4096 tiles, tile numbers beyond 255.
    const Bytes& bytes = keep(qvvf(256, 256, 1, [](int, int x, int y) {
        return pix(static_cast<uint8_t>(x / 4), static_cast<uint8_t>(y / 4), 7, 255);
    }));
    QV_Vid v;
    ASSERT_TRUE(v.map(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(v.tileCount, 4096);
    // pixel returns null outside the frame or past the last frame, as the last two checks show, so
    // its result is tested before it is used.
    ASSERT_NE(v.pixel(0, 255, 255), nullptr);
    EXPECT_EQ(v.pixel(0, 255, 255)->blue, 63);
    EXPECT_EQ(v.pixel(0, 255, 255)->green, 63);
    EXPECT_EQ(v.pixel(0, 256, 0), nullptr);
    EXPECT_EQ(v.pixel(1, 0, 0), nullptr);
}

TEST(VidMap, RefusesBytesThatDoNotHoldTheImageAndKeepsThePicture)
{
    const Bytes good = frames(8, 4, 2);  // 2 tiles, 2 frames of 2 × 1 positions
    ASSERT_EQ(good.size(), 20u + 64u * 2 + 2u * 4);
    Bytes shortIndex = good;
    shortIndex.pop_back();
    Bytes beyondPool = good;
    // Offset 154 is the low byte of the fourth and last entry, after 20 header bytes, 128 pool
    // bytes and three entries. Tile numbers start at 0, so 2 is one too high.
    beyondPool[20 + 128 + 6] = 2;  // the last entry names tile 2 of 2
    // The words changed are width at 4, height at 8, tile count at 12 and frame count at 16. The
    // row with the huge width also sets zero frames: no index entries are needed then, so the
    // width has to be refused for its own sake.
    const Bytes cases[] = {
        qvif(4, 4, pix(0, 0, 0, 0)),                                  // the other format
        Bytes{'Q', 'V', 'V', 'F', 8, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0},  // shorter than the header
        shortIndex,
        Bytes(good.begin(), good.begin() + 20 + 100),                 // pool cut short
        beyondPool,
        withWord(good, 12, 0xFFFFFFFFu),                              // tile count beyond the bytes
        withWord(good, 16, 0x7FFFFFFFu),                              // frame count beyond the bytes
        withWord(withWord(good, 4, 0xFFFFFFF0u), 16, 0),              // width beyond int32
        withWord(withWord(good, 4, 0x7FFFFFF0u), 8, 0x7FFFFFF0u),     // positions overflow
        withWord(good, 12, 0),                                        // entries with no pool
    };
    const Bytes& kept = keep(frames(4, 4, 5));
    QV_Vid v;
    ASSERT_TRUE(v.map(kept.data(), static_cast<uint32_t>(kept.size())));
    for (const Bytes& bad : cases) {
        ReportCapture capture;
        EXPECT_FALSE(v.map(bad.data(), static_cast<uint32_t>(bad.size())));
        expectOneReport(capture, "Invalid QVVF header", "QV/Vid", "14", "QV_Vid::map");
        EXPECT_EQ(v.frameCount, 5);
        EXPECT_EQ(v.width, 4);
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(v.pool), kept.data() + 20);
    }
    // The unchanged bytes are accepted, so the cases built from them were refused for their
    // changes.
    EXPECT_TRUE(v.map(good.data(), static_cast<uint32_t>(good.size())));
    EXPECT_EQ(v.frameCount, 2);
}

TEST(Vid, EmptyPictureDrawsNothing)
{
    QV_Vid v;
    EXPECT_EQ(v.frameCount, 0);
    Canvas target(4, 4);
    // Frame 0 is already out of range when there are no frames, so a picture that was never mapped
    // can be drawn without a check by the caller.
    v.drawFrame(0, target, 0, 0, QV_rect{0, 0, 4, 4});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(word(target.pixels[i]), 0u);
}

}  // namespace
