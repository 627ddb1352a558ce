/*
 * Checks that one copy between channels of different lengths makes copyBuffer fail from then on,
 * for unrelated channels too, so copy tests run later in the same process would fail as well.
 */
#include <gtest/gtest.h>

#include "qv/rts/rts.h"

TEST(CopyBufferLatch, OneLengthMismatchFailsEveryLaterCopy)
{
    int16_t a[4] = {1, 2, 3, 4}, b[4] = {0, 0, 0, 0};
    QV_Rts::Chan src("src", QV_RTS_FORMAT_INT16, 4), dst("dst", QV_RTS_FORMAT_INT16, 4),
        shorter("short", QV_RTS_FORMAT_INT16, 3);
    src.data = reinterpret_cast<uint8_t*>(a);
    dst.data = reinterpret_cast<uint8_t*>(b);
    shorter.data = reinterpret_cast<uint8_t*>(b);
    ASSERT_EQ(QV_Rts::copyBuffer(&dst, &src), QV_OK);
    // Clears the 1 the good copy wrote, so a refused copy that still writes b shows up.
    b[0] = 0;

    EXPECT_EQ(QV_Rts::copyBuffer(&shorter, &src), nullptr);
    EXPECT_EQ(b[0], 0);
    // Channels of equal length, even other ones, fail from now on without copying.
    EXPECT_EQ(QV_Rts::copyBuffer(&dst, &src), nullptr);
    int32_t c = 7, d = 0;
    QV_Rts::Chan x("x", QV_RTS_FORMAT_INT32, 1), y("y", QV_RTS_FORMAT_INT32, 1);
    x.data = reinterpret_cast<uint8_t*>(&c);
    y.data = reinterpret_cast<uint8_t*>(&d);
    EXPECT_EQ(QV_Rts::copyBuffer(&y, &x), nullptr);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(b[0], 0);
}
