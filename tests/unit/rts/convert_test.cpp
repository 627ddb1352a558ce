/*
 * Checks the bytes QV_Rts::copyBuffer produces when it copies one channel into another of a
 * different format. A table of single-sample cases gives source bytes, both format words and the
 * exact result, and convertOne runs each case. The later tests walk longer channels through
 * interleaved blocks, send the whole int16 range to float and back, and try copies that must
 * return nullptr instead of QV_OK. Both channels of each copy have equal lengths, because a
 * mismatch would make later copies in the process fail too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "qv/rts/rts.h"

namespace {

// The float and double overloads keep the host's byte order, and the literal picks one:
// bytesOf(1.0f) gives 4 bytes, bytesOf(1.0) gives 8.
std::vector<uint8_t> bytesOf(float f)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

std::vector<uint8_t> bytesOf(double x)
{
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &x, 8);
    return b;
}

// Takes the lowest size bytes of v, low byte first: -2 gives FE FF for size 2 and FE FF FF FF for
// size 4. Size must not exceed 4, as a shift by 32 or more is undefined.
std::vector<uint8_t> bytesOf(int32_t v, int size)
{
    std::vector<uint8_t> b(size);
    for (int i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    return b;
}

// Converts one sample; the destination starts out filled with 0xAA.
std::vector<uint8_t> convertOne(uint32_t dstFormat, uint32_t srcFormat, std::vector<uint8_t> src)
{
    // The low byte of a format word is the distance between samples, which for these
    // single-channel formats is also the sample size, so the buffer holds exactly one sample.
    // Bytes the copy leaves unwritten stay 0xAA and show in the comparison.
    std::vector<uint8_t> dst((dstFormat & 0xFF), 0xAA);
    QV_Rts::Chan from("src", srcFormat, 1), to("dst", dstFormat, 1);
    from.data = src.data();
    to.data = dst.data();
    EXPECT_EQ(QV_Rts::copyBuffer(&to, &from), QV_OK);
    return dst;
}

struct Case {
    const char* what;
    uint32_t srcFormat;
    std::vector<uint8_t> src;
    uint32_t dstFormat;
    std::vector<uint8_t> expected;
};

class OneSample : public testing::TestWithParam<Case> {};

TEST_P(OneSample, ConvertsAsStated)
{
    const Case& c = GetParam();
    // Bytes are compared, not values, so the fill of a wider container counts too: -2 as 16 bits
    // in 4 bytes must arrive as FE FF FF FF.
    EXPECT_EQ(convertOne(c.dstFormat, c.srcFormat, c.src), c.expected) << c.what;
}

// NaN fails every ordered comparison, so a clamp alone need not catch it; the table expects zero
// for it, while an infinity ends at full scale.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The integer expectations match a path through 32-bit full scale: shift the source up to the top,
// then down to the target's width. From 18 to 24 bits, -1 << 14 is -16384 and >> 8 gives -64.
// Floats are first multiplied by 2147483647 and truncated: 0.5 gives 1073741823, and -1.0 gives
// -2147483647, which >> 16 rounds down to -32768.
INSTANTIATE_TEST_SUITE_P(
    Formats, OneSample,
    testing::Values(
        // 0x8000 << 16 is -2^31, just below -1.0 at full scale 2^31 - 1: clamped.
        Case{"int16 0x8000 to float", QV_RTS_FORMAT_INT16, {0x00, 0x80}, QV_RTS_FORMAT_FLOAT32, bytesOf(-1.0f)},
        Case{"int32 minimum to double", QV_RTS_FORMAT_INT32, bytesOf(INT32_MIN, 4), QV_RTS_FORMAT_FLOAT64, bytesOf(-1.0)},
        Case{"int16 16384 to float", QV_RTS_FORMAT_INT16, bytesOf(16384, 2), QV_RTS_FORMAT_FLOAT32,
             bytesOf(static_cast<float>(1073741824.0 * 4.656612875245797e-10))},
        Case{"float +1.5 to packed 24", QV_RTS_FORMAT_FLOAT32, bytesOf(1.5f), QV_RTS_FORMAT_INT24_PACKED, {0xFF, 0xFF, 0x7F}},
        Case{"float -1.0 to packed 24", QV_RTS_FORMAT_FLOAT32, bytesOf(-1.0f), QV_RTS_FORMAT_INT24_PACKED, {0x00, 0x00, 0x80}},
        // Only the high byte of a packed sample carries the sign.
        Case{"packed 24 80 00 00 is +128", QV_RTS_FORMAT_INT24_PACKED, {0x80, 0x00, 0x00}, QV_RTS_FORMAT_INT32, bytesOf(128 << 8, 4)},
        Case{"packed 24 00 00 80 is negative", QV_RTS_FORMAT_INT24_PACKED, {0x00, 0x00, 0x80}, QV_RTS_FORMAT_INT16, bytesOf(-32768, 2)},
        Case{"int16 into 16 bits of 4 bytes", QV_RTS_FORMAT_INT16, bytesOf(0x1234, 2), QV_RTS_FORMAT_INT16_IN_32, bytesOf(0x1234, 4)},
        Case{"negative int16 into 16 bits of 4 bytes", QV_RTS_FORMAT_INT16, bytesOf(-2, 2), QV_RTS_FORMAT_INT16_IN_32, bytesOf(-2, 4)},
        Case{"24 bits of 4 bytes to int16", QV_RTS_FORMAT_INT24_IN_32, bytesOf(0x123456, 4), QV_RTS_FORMAT_INT16, bytesOf(0x1234, 2)},
        Case{"20 bits of 4 bytes to int32", QV_RTS_FORMAT_INT20_IN_32, bytesOf(0x7FFFF, 4), QV_RTS_FORMAT_INT32, bytesOf(0x7FFFF000, 4)},
        Case{"18 bits of 4 bytes to 24 bits of 4 bytes", QV_RTS_FORMAT_INT18_IN_32, bytesOf(-1, 4), QV_RTS_FORMAT_INT24_IN_32, bytesOf(-64, 4)},
        Case{"int32 to int16 keeps the top bits", QV_RTS_FORMAT_INT32, bytesOf(0x7FFFFFFF, 4), QV_RTS_FORMAT_INT16, bytesOf(0x7FFF, 2)},
        Case{"float +1.0 to int16", QV_RTS_FORMAT_FLOAT32, bytesOf(1.0f), QV_RTS_FORMAT_INT16, bytesOf(32767, 2)},
        Case{"float -1.0 to int16", QV_RTS_FORMAT_FLOAT32, bytesOf(-1.0f), QV_RTS_FORMAT_INT16, bytesOf(-32768, 2)},
        Case{"float +1.0 to int32", QV_RTS_FORMAT_FLOAT32, bytesOf(1.0f), QV_RTS_FORMAT_INT32, bytesOf(2147483647, 4)},
        Case{"float -1.0 to int32", QV_RTS_FORMAT_FLOAT32, bytesOf(-1.0f), QV_RTS_FORMAT_INT32, bytesOf(-2147483647, 4)},
        Case{"float 0.5 to int32 truncates", QV_RTS_FORMAT_FLOAT32, bytesOf(0.5f), QV_RTS_FORMAT_INT32, bytesOf(1073741823, 4)},
        Case{"float -0.5 to int32 truncates toward zero", QV_RTS_FORMAT_FLOAT32, bytesOf(-0.5f), QV_RTS_FORMAT_INT32, bytesOf(-1073741823, 4)},
        Case{"double 2.0 to float is clamped", QV_RTS_FORMAT_FLOAT64, bytesOf(2.0), QV_RTS_FORMAT_FLOAT32, bytesOf(1.0f)},
        Case{"float -inf to double is clamped", QV_RTS_FORMAT_FLOAT32, bytesOf(-kInf), QV_RTS_FORMAT_FLOAT64, bytesOf(-1.0)},
        Case{"float NaN to int16 is silence", QV_RTS_FORMAT_FLOAT32, bytesOf(kNaN), QV_RTS_FORMAT_INT16, bytesOf(0, 2)},
        Case{"float NaN to float is silence", QV_RTS_FORMAT_FLOAT32, bytesOf(kNaN), QV_RTS_FORMAT_FLOAT32, bytesOf(0.0f)},
        Case{"float -0.25 to 24 bits of 4 bytes", QV_RTS_FORMAT_FLOAT32, bytesOf(-0.25f), QV_RTS_FORMAT_INT24_IN_32,
             bytesOf(static_cast<int32_t>(-0.25 * 2147483647.0) >> 8, 4)},
        Case{"8-bit container", 0x00000801, {0x80}, QV_RTS_FORMAT_INT16, bytesOf(-32768, 2)}));

// Two channels of one interleaved 16-bit stereo block: each copy walks its own samples only.
TEST(CopyBuffer, WalksInterleavedChannelsByTheirStride)
{
    const uint32_t stereo16 = QV_Rts_interleaved_format(16, 2);
    // Two bytes times two channels make a stride of 4 in the low byte; 16 bits is 0x10 in the byte
    // above it.
    ASSERT_EQ(stereo16, 0x1004u);
    int16_t frames[4][2] = {{100, -100}, {200, -200}, {300, -300}, {400, -400}};
    float left[4], right[4];
    QV_Rts::Chan l("Left", stereo16, 4), r("Right", stereo16, 4), hostL("h", QV_RTS_FORMAT_FLOAT32, 4),
        hostR("h", QV_RTS_FORMAT_FLOAT32, 4);
    l.data = reinterpret_cast<uint8_t*>(&frames[0][0]);
    // Same block, one sample later: the 4-byte stride in the format then keeps each channel to its
    // own column.
    r.data = reinterpret_cast<uint8_t*>(&frames[0][1]);
    hostL.data = reinterpret_cast<uint8_t*>(left);
    hostR.data = reinterpret_cast<uint8_t*>(right);
    ASSERT_EQ(QV_Rts::copyBuffer(&hostL, &l), QV_OK);
    ASSERT_EQ(QV_Rts::copyBuffer(&hostR, &r), QV_OK);
    for (int i = 0; i < 4; ++i) {
        // An int16 enters at the top of 32 bits, so 100 becomes 6553600 / 2147483647, about
        // 0.00305.
        EXPECT_FLOAT_EQ(left[i], (i + 1) * 100 * 65536.0f / 2147483647.0f);
        EXPECT_FLOAT_EQ(right[i], -left[i]);
    }

    // Writing the right channel back leaves the left samples alone.
    float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    hostR.data = reinterpret_cast<uint8_t*>(ones);
    ASSERT_EQ(QV_Rts::copyBuffer(&r, &hostR), QV_OK);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i][0], (i + 1) * 100);
        EXPECT_EQ(frames[i][1], 32767);
    }
}

// The 24-bit interleaved quadro layout of the wave driver: 12-byte frames, unaligned samples.
TEST(CopyBuffer, WritesPacked24BitFramesOfFourChannels)
{
    const uint32_t quadro24 = QV_Rts_interleaved_format(24, 4);
    ASSERT_EQ(quadro24, 0x180Cu);
    uint8_t block[3 * 12];
    std::memset(block, 0x55, sizeof block);
    float src[3] = {1.0f, -1.0f, 0.0f};
    QV_Rts::Chan host("h", QV_RTS_FORMAT_FLOAT32, 3), back("Right back", quadro24, 3);
    host.data = reinterpret_cast<uint8_t*>(src);
    // Three 3-byte samples come first, so this channel writes at 9, 21 and 33. Its last sample
    // ends with the block at byte 36: a 4-byte store would run past the end there, and in earlier
    // frames would hit the next frame's 0x55.
    back.data = block + 9;
    ASSERT_EQ(QV_Rts::copyBuffer(&back, &host), QV_OK);
    const uint8_t expected[3][3] = {{0xFF, 0xFF, 0x7F}, {0x00, 0x00, 0x80}, {0x00, 0x00, 0x00}};
    for (int f = 0; f < 3; ++f) {
        for (int b = 0; b < 9; ++b) EXPECT_EQ(block[f * 12 + b], 0x55) << "frame " << f;
        EXPECT_EQ(0, std::memcmp(block + f * 12 + 9, expected[f], 3)) << "frame " << f;
    }
}

TEST(CopyBuffer, RoundTripsEveryInt16ThroughFloat)
{
    std::vector<int16_t> all(65536), back(65536);
    std::vector<float> real(65536);
    for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
    QV_Rts::Chan a("a", QV_RTS_FORMAT_INT16, 65536), f("f", QV_RTS_FORMAT_FLOAT32, 65536),
        b("b", QV_RTS_FORMAT_INT16, 65536);
    a.data = reinterpret_cast<uint8_t*>(all.data());
    f.data = reinterpret_cast<uint8_t*>(real.data());
    b.data = reinterpret_cast<uint8_t*>(back.data());
    ASSERT_EQ(QV_Rts::copyBuffer(&f, &a), QV_OK);
    ASSERT_EQ(QV_Rts::copyBuffer(&b, &f), QV_OK);
    // -32768 reads as just below -1.0 and comes back clamped to -32768; the others come
    // back within one step toward zero (the float keeps 24 bits, the way back truncates):
    // 32767 returns as 32766.
    for (int i = 0; i < 65536; ++i) {
        EXPECT_LE(std::abs(back[i]), std::abs(all[i])) << all[i];
        EXPECT_LE(std::abs(back[i] - all[i]), 1) << all[i];
    }
    EXPECT_EQ(back[0], -32768);
    // 32767 << 16 is 2147418112; scaled to float and back it falls just short, truncates to
    // 2147418111, and >> 16 leaves 32766.
    EXPECT_EQ(back[65535], 32766);
}

TEST(CopyBuffer, RefusesLayoutsNoDriverProducesWithoutWriting)
{
    // One sample at the widest stride listed below, 8 bytes, fits either array.
    uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8];
    std::memset(dst, 0xAA, sizeof dst);
    const uint32_t refused[] = {
        0x01001002,  // 16-bit float
        0x00002805,  // 5-byte container
        0x00000004,  // no significant bits
        0x00202008,  // 32 bits in a 7-byte container
    };
    for (uint32_t format : refused) {
        QV_Rts::Chan odd("odd", format, 1), ok("ok", QV_RTS_FORMAT_INT32, 1);
        odd.data = src;
        ok.data = dst;
        EXPECT_EQ(QV_Rts::copyBuffer(&ok, &odd), nullptr) << std::hex << format;
        EXPECT_EQ(QV_Rts::copyBuffer(&odd, &ok), nullptr) << std::hex << format;
    }
    for (uint8_t b : dst) EXPECT_EQ(b, 0xAA);
    // None of these latched: a good copy still works.
    QV_Rts::Chan a("a", QV_RTS_FORMAT_INT32, 1), b("b", QV_RTS_FORMAT_INT32, 1);
    a.data = src;
    b.data = dst;
    EXPECT_EQ(QV_Rts::copyBuffer(&b, &a), QV_OK);
    EXPECT_EQ(0, std::memcmp(dst, src, 4));
}

TEST(CopyBuffer, RefusesAChannelWithoutData)
{
    float x = 0.5f;
    // Nothing sets this channel's data, so it keeps the null it is constructed with; the copy has
    // to refuse it both as source and as destination.
    QV_Rts::Chan empty("in", QV_RTS_FORMAT_INT16, 1), host("h", QV_RTS_FORMAT_FLOAT32, 1);
    host.data = reinterpret_cast<uint8_t*>(&x);
    EXPECT_EQ(QV_Rts::copyBuffer(&host, &empty), nullptr);
    EXPECT_EQ(QV_Rts::copyBuffer(&empty, &host), nullptr);
    EXPECT_EQ(x, 0.5f);
}

}  // namespace
