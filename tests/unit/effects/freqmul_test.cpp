// The two frequency multipliers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qv/dsp/freqmul.h"
#include "tests/unit/effects/fx_pipe.h"

namespace {

std::vector<int32_t> ramp(size_t length)
{
    std::vector<int32_t> v(length);
    for (size_t j = 0; j < length; ++j) v[j] = static_cast<int32_t>(j) * 1000 - 3000000;
    return v;
}

TEST(Freqmul, FactorOneIsAPlainDelay)
{
    struct Case {
        const char* command;
        size_t delay;
    };
    // D + 1 samples: 959 + 480 + 1 for the plain multiplier, 959 + 1 for the other.
    const Case cases[] = {{"QV_Effect_Freqmul -i %o -o %o -k 1", 1440}, {"QV_Effect_Nefreqmul -i %o -o %o -k 1", 960}};
    for (const Case& c : cases) {
        FxPipe rig(480);
        QV_Buffer* in = rig.buffer();
        QV_Buffer* out = rig.buffer();
        rig.effect(c.command, in, out);
        rig.clock(48000);
        const std::vector<int32_t> x = ramp(4800);
        const std::vector<int32_t> y = rig.stream(in, out, x);
        for (size_t j = 0; j < c.delay; ++j) ASSERT_EQ(y[j], 0) << c.command << " " << j;
        for (size_t j = c.delay; j < y.size(); ++j) ASSERT_EQ(y[j], x[j - c.delay]) << c.command << " " << j;
    }
}

TEST(Freqmul, FactorTwoDoublesASquareWave)
{
    FxPipe rig(480);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* out = rig.buffer();
    rig.effect("QV_Effect_Freqmul -i %o -o %o -k 2", in, out);
    rig.clock(48000);
    const std::vector<int32_t> x = square(48000, 96, 1 << 28);
    const std::vector<int32_t> y = rig.stream(in, out, x);
    // Once the reader is past the silent start, the output is the same square at half
    // the period: upward crossings exactly 48 samples apart.
    std::vector<size_t> crossings;
    for (size_t j = 9600; j < y.size(); ++j) {
        ASSERT_TRUE(y[j] == (1 << 28) || y[j] == -(1 << 28)) << j;
        if (y[j - 1] < 0 && y[j] >= 0) crossings.push_back(j);
    }
    ASSERT_GT(crossings.size(), 700u);
    for (size_t c = 1; c < crossings.size(); ++c) ASSERT_EQ(crossings[c] - crossings[c - 1], 48u) << c;
}

TEST(Freqmul, FactorIsTruncatedAndHeldWithinItsRange)
{
    FxPipe rig(1);
    QV_Effect* f = rig.effect("QV_Effect_Freqmul -k 2.9");
    struct Case {
        const char* command;
        int32_t k;
    };
    const Case cases[] = {{"%o -k 2.9 -k", 2}, {"%o -k 0 -k", 1}, {"%o -k -7 -k", 1}, {"%o -k 1000000 -k", 32}};
    for (const Case& c : cases) {
        int32_t k = 0;
        QV_command(c.command, f, &k);
        EXPECT_EQ(k, c.k) << c.command;
    }
}

// A multiplier outside any pipe whose ring holds the period 0, 300, 200, -100 in the
// slots 10 to 13, the last of them the previous sample, at a crossing to 50.
template <class E>
struct CrossingSetup {
    QV_Buffer in{1}, out{1};
    E fx;
    explicit CrossingSetup(int32_t k)
    {
        fx.in = &in;
        fx.out = &out;
        fx.k = k;
        fx.clock = 48000;
        const int32_t period[] = {0, 300, 200, -100};
        for (int i = 0; i < 4; ++i) fx.ring[10 + i] = period[i];
        fx.segStart = 10;
        fx.writePos = 13;
        fx.prev = -100;
        in.main[0] = 50;
    }
    std::vector<int32_t> slots(int32_t from, int32_t to) const
    {
        return std::vector<int32_t>(fx.ring + from, fx.ring + to);
    }
};

TEST(Freqmul, CrossingRepeatsThePeriod)
{
    CrossingSetup<QV_Effect_Freqmul> s(3);
    s.fx.process();
    EXPECT_EQ(s.slots(14, 23), (std::vector<int32_t>{0, 300, 200, -100, 0, 300, 200, -100, 50}));
    EXPECT_EQ(s.fx.writePos, 22);
    EXPECT_EQ(s.fx.segStart, 22);
}

TEST(Nefreqmul, CrossingAlternatesReversedAndForwardCopies)
{
    // k = 3: one reversed copy with the offset x + prev = -50 faded out, then the
    // forward period; t = x + prev - slot b over b = 13, 12, 11, 10.
    CrossingSetup<QV_Effect_Nefreqmul> s(3);
    s.fx.process();
    EXPECT_EQ(s.slots(14, 23), (std::vector<int32_t>{50, -237, -325, -12, 0, 300, 200, -100, 50}));
    EXPECT_EQ(s.fx.segStart, 22);
    EXPECT_NEAR(s.fx.avgSlope, 0.3 * 150.0, 1e-9);
}

TEST(Nefreqmul, LastEvenCopyFadesIntoTheForwardPeriod)
{
    CrossingSetup<QV_Effect_Nefreqmul> s(2);
    s.fx.process();
    // (i * slot f + (4 - i) * t) / 4
    EXPECT_EQ(s.slots(14, 19), (std::vector<int32_t>{50, -112, -75, -87, 50}));
}

TEST(Nefreqmul, SteepCrossingIsRejectedUnlessThePeriodIsLong)
{
    CrossingSetup<QV_Effect_Nefreqmul> s(2);
    s.fx.avgSlope = 75.0;  // the crossing's slope of 150 is twice as steep
    s.fx.process();
    EXPECT_EQ(s.fx.writePos, 14);
    EXPECT_EQ(s.fx.segStart, 10);
    EXPECT_EQ(s.fx.ring[14], 50);

    CrossingSetup<QV_Effect_Nefreqmul> longPeriod(2);
    longPeriod.fx.avgSlope = 75.0;
    longPeriod.fx.segStart = QV_Effect_Nefreqmul::RING - 987;  // 1001 > 48000 * 0.02 slots back
    longPeriod.fx.process();
    EXPECT_EQ(longPeriod.fx.writePos, 14 + 1001);
}

TEST(Nefreqmul, ModesSetAddAndLeave)
{
    struct Case {
        const char* mode;
        int32_t first;
    };
    // After 960 samples of delay the ramp's first sample arrives.
    const Case cases[] = {{"set", -3000000}, {"add", -3000000 + 11}, {"sub", 11}, {"sbn", 11}};
    for (const Case& c : cases) {
        FxPipe rig(960);
        QV_Buffer* in = rig.buffer();
        QV_Buffer* out = rig.buffer();
        QV_Effect* e = rig.effect("QV_Effect_Nefreqmul -i %o -o %o -k 1", in, out);
        QV_command("QV_Effect %o -mode %s", e, c.mode);
        rig.clock(48000);
        fill(in, ramp(960));
        for (int32_t j = 0; j < 960; ++j) out->main[j] = 11;
        rig.run();
        for (int32_t j = 0; j < 960; ++j) in->main[j] = 0;
        for (int32_t j = 0; j < 960; ++j) out->main[j] = 11;
        rig.run();
        EXPECT_EQ(out->main[0], c.first) << c.mode;
    }
}

TEST(Nefreqmul, ResetClearsTheRingAndTheAverage)
{
    CrossingSetup<QV_Effect_Nefreqmul> s(2);
    s.fx.avgSlope = 3.0;
    s.fx.reset();
    EXPECT_EQ(s.fx.avgSlope, 0.0);
    EXPECT_EQ(s.fx.ring[11], 0);
    EXPECT_EQ(s.fx.prev, -100);
    EXPECT_EQ(s.fx.writePos, 13);
}

TEST(Freqmul, LargestFactorOnALongPeriodStaysInTheRing)
{
    for (const char* command : {"QV_Effect_Freqmul -i %o -o %o -k 99", "QV_Effect_Nefreqmul -i %o -o %o -k 99"}) {
        FxPipe rig(512);
        QV_Buffer* in = rig.buffer();
        QV_Buffer* out = rig.buffer();
        rig.effect(command, in, out);
        rig.clock(48000);
        // One crossing after 40000 negative samples: 31 copies of a period longer than
        // either ring.
        std::vector<int32_t> x(40960, -1000);
        for (size_t j = 40000; j < x.size(); ++j) x[j] = 1000;
        const std::vector<int32_t> y = rig.stream(in, out, x);
        EXPECT_EQ(y.size(), x.size());
    }
}

}  // namespace
