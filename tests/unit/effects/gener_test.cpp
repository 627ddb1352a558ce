// The noise and exponential-decay generators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qv/dsp/gener.h"
#include "tests/unit/effects/fx_pipe.h"

namespace {

// Repeats the generator by hand on a copy of the pipe's state. The last sample of the block takes
// the first draw, so the loop that builds the expected values has to run downward too.
TEST(White, DrawsFromItsPipesGeneratorFromTheEndOfTheBlock)
{
    FxPipe rig(3);
    QV_Buffer* out = rig.buffer();
    rig.effect("QV_Gener_White -o %o", out);
    // Must be read before run(), which moves the state on by one step per sample.
    uint64_t z = rig.pipe->randomState;
    std::vector<int32_t> expected(3);
    for (int j = 2; j >= 0; --j) {
        z = z * 22695477u + 1u;
        // The mask clears the sign bit, so the remainder below cannot be negative.
        const int32_t r = static_cast<int32_t>((z >> 32) & 0x7fffffff);
        // The remainder 0 gives -16384 * 65536 = -2^30 and 32767 gives 16383 * 65536 = 2^30 -
        // 65536; the low 16 bits stay zero.
        expected[j] = ((r % 32768) - 16384) * 65536;
    }
    rig.run();
    EXPECT_EQ(samplesOf(out), expected);
    // The advanced state goes back to the pipe, so the next draw continues the sequence.
    EXPECT_EQ(rig.pipe->randomState, z);
}

TEST(White, TwoGeneratorsDifferAndStayInRange)
{
    FxPipe rig(256);
    QV_Buffer* a = rig.buffer();
    QV_Buffer* b = rig.buffer();
    rig.effect("QV_Gener_White -o %o", a);
    rig.effect("QV_Gener_White -o %o", b);
    rig.run();
    EXPECT_NE(samplesOf(a), samplesOf(b));
    for (QV_Buffer* buf : {a, b}) {
        for (int32_t s : samplesOf(buf)) {
            EXPECT_GE(s, -(1 << 30));
            EXPECT_LE(s, (1 << 30) - 65536);
            EXPECT_EQ(s % 65536, 0);
        }
    }
}

TEST(White, PipesDrawFromSourcesOfTheirOwn)
{
    // Noise of one pipe does not depend on what another pipe drew before it.
    std::vector<int32_t> first, second;
    // Each pass builds a new rig, so equal blocks mean that a new pipe starts from the same state
    // whatever was drawn earlier.
    for (std::vector<int32_t>* seen : {&first, &second}) {
        FxPipe rig(64);
        QV_Buffer* out = rig.buffer();
        rig.effect("QV_Gener_White -o %o", out);
        QV_command("%o -e", rig.pipe, nullptr);
        rig.run();
        *seen = samplesOf(out);
    }
    EXPECT_EQ(first, second);
}

TEST(White, GenerClassAddressesAnyGenerator)
{
    FxPipe rig(1);
    QV_Buffer* out = rig.buffer();
    QV_Effect* g = rig.effect("QV_Gener_White -o %o", out);
    int32_t on = -1;
    // Options act from left to right: the first -on takes the value 0, the last one has no value
    // and reports into the variable. That starts at -1 to show that the 0 was really written.
    EXPECT_EQ(QV_command("QV_Gener %o -on 0 -clock 44100 -on", g, &on), QV_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(g->clock, 44100);
    EXPECT_NE(QV_command("QV_Gener"), QV_OK);
}

TEST(Exp, HoldsUntilBeginThenDecays)
{
    FxPipe rig(480);
    QV_Buffer* out = rig.buffer();
    rig.effect("QV_Gener_Exp -o %o -beg 0.5 -time 0.1", out);
    rig.clock(48000);
    std::vector<int32_t> y;
    // 51 blocks of 480 are 24480 samples, which leaves 479 decaying ones after count 24000.
    for (int b = 0; b < 51; ++b) {
        rig.run();
        const std::vector<int32_t> block = samplesOf(out);
        y.insert(y.end(), block.begin(), block.end());
    }
    // t = count / 48000 <= 0.5 for the counts 0 .. 24000.
    for (size_t j = 0; j <= 24000; ++j) ASSERT_EQ(y[j], 33554432) << j;
    // The float 0.1f widened to double, not the double 0.1: the exact comparison below needs the
    // same rounding as the option value.
    const double time = 0.1f;
    for (size_t j = 24001; j < y.size(); ++j) {
        const double t = static_cast<double>(j) / 48000.0;
        ASSERT_EQ(y[j], static_cast<int32_t>(std::exp(-(t - 0.5) / time) * 33554432.0)) << j;
    }
    // Neighbours lie 1/48000 s apart, and divided by the time constant 0.1 that is 1/4800.
    EXPECT_NEAR(static_cast<double>(y[24400]) / y[24399], std::exp(-1.0 / 4800.0), 1e-6);
}

TEST(Exp, TimeZeroDropsRightAfterBegin)
{
    FxPipe rig(8);
    QV_Buffer* out = rig.buffer();
    rig.effect("QV_Gener_Exp -o %o -beg 0.0001", out);
    rig.clock(48000);
    rig.run();
    // Counts 0 to 4 lie at or before 0.0001 s (4.8 samples).
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{33554432, 33554432, 33554432, 33554432, 33554432, 0, 0, 0}));
}

TEST(Exp, WithoutClockLeavesTheBlockAndTheCount)
{
    FxPipe rig(4);
    QV_Buffer* out = rig.buffer();
    QV_Gener_Exp* g = static_cast<QV_Gener_Exp*>(rig.effect("QV_Gener_Exp -o %o -beg 0 -time 0.01", out));
    fill(out, {7, 7, 7, 7});
    rig.run();
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{7, 7, 7, 7}));
    EXPECT_EQ(g->count, 0);
    // The first clocked sample still has count 0, hence t = 0, which is not past the begin time
    // and gives the held level.
    rig.clock(100);
    rig.run();
    EXPECT_EQ(samplesOf(out)[0], 33554432);
    EXPECT_EQ(g->count, 4);
}

TEST(Exp, SwitchingOffRestartsAndTheCountNeverWraps)
{
    FxPipe rig(4);
    QV_Buffer* out = rig.buffer();
    QV_Gener_Exp* g = static_cast<QV_Gener_Exp*>(rig.effect("QV_Gener_Exp -o %o -beg 0 -time 0.0001", out));
    rig.clock(48000);
    rig.run();
    EXPECT_EQ(g->count, 4);
    QV_command("QV_Effect %o -on 0", g);
    rig.run();
    EXPECT_EQ(g->count, 0);

    // Two below the maximum with a block of four: the count would pass INT32_MAX within this run
    // if it were not held there.
    g->count = INT32_MAX - 2;
    QV_command("QV_Effect %o -on 1", g);
    rig.run();
    EXPECT_EQ(g->count, INT32_MAX);
    rig.run();  // the run that switched it on wrote the work half
    EXPECT_EQ(g->count, INT32_MAX);
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(Exp, NegativeTimeConstantSaturatesInsteadOfOverflowing)
{
    FxPipe rig(2);
    QV_Buffer* out = rig.buffer();
    QV_Gener_Exp* g = static_cast<QV_Gener_Exp*>(rig.effect("QV_Gener_Exp -o %o -beg 0 -time -0.00001", out));
    rig.clock(48000);
    // Count 48000 is t = 1 s, so the exponent is -1 / -0.00001 = 100000 and the exponential is
    // infinite. An infinite double has no defined conversion to int32_t, so the result has to be
    // limited first.
    g->count = 48000;
    rig.run();
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{INT32_MAX, INT32_MAX}));
}

}  // namespace
