// Threshold clamps, the soft-knee clipper and the envelope follower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qv/dsp/ampdet.h"
#include "qv/dsp/dist.h"
#include "qv/dsp/threshold.h"
#include "tests/unit/effects/fx_pipe.h"

namespace {

// Gtzero gives the larger of sample and level, Ltzero the smaller, so at level 0 they split the
// signal into its positive and negative half.
TEST(Threshold, LevelZeroKeepsOneHalf)
{
    FxPipe rig(4);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* gt = rig.buffer();
    QV_Buffer* lt = rig.buffer();
    rig.effect("QV_Effect_Gtzero -i %o -o %o", in, gt);
    rig.effect("QV_Effect_Ltzero -i %o -o %o", in, lt);
    fill(in, {-5, 7, 0, -1});
    rig.run();
    EXPECT_EQ(samplesOf(gt), (std::vector<int32_t>{0, 7, 0, 0}));
    EXPECT_EQ(samplesOf(lt), (std::vector<int32_t>{-5, 0, 0, -1}));
}

TEST(Threshold, LevelIsTruncatedAndClampsAtIt)
{
    FxPipe rig(3);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* out = rig.buffer();
    // The option is given as a real but held as an integer: 0.9 becomes 0, not 1.
    QV_Effect* gt = rig.effect("QV_Effect_Gtzero -i %o -o %o -l 0.9", in, out);
    EXPECT_EQ(static_cast<QV_Effect_Gtzero*>(gt)->level, 0);
    QV_command("%o -l 100", gt);
    fill(in, {50, 150, 100});
    rig.run();
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{100, 150, 100}));
}

TEST(Threshold, WithoutOutputNothingIsTouched)
{
    FxPipe rig(2);
    QV_Buffer* in = rig.buffer();
    // No -o is given, and the input must not serve as a fallback output.
    rig.effect("QV_Effect_Ltzero -i %o", in);
    fill(in, {5, -5});
    rig.run();
    EXPECT_EQ(samplesOf(in), (std::vector<int32_t>{5, -5}));
}

TEST(Threshold, ShorterOutputGetsOnlyItsLength)
{
    FxPipe rig(8);
    QV_Buffer* in = rig.buffer();
    // Three samples against the pipe's block of eight: the shorter buffer sets how many are
    // processed.
    QV_Buffer* out = rig.buffer(3);
    rig.effect("QV_Effect_Gtzero -i %o -o %o", in, out);
    fill(in, {1, -2, 3, -4, 5, -6, 7, -8});
    rig.run();
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{1, 0, 3}));
}

// One Dist over a one-block input, outside any pipe.
struct DistRun {
    // The buffers live in the struct and dist points at them, so a DistRun must not be copied or
    // moved: the pointers would still lead to the old object.
    QV_Buffer in, out;
    QV_Effect_Dist dist;
    explicit DistRun(int32_t n) : in(n), out(n)
    {
        // The effect is constructed directly and not by a command, so its option table and buffers
        // are set by hand. The tests still send it option commands by address.
        dist.options = QV_Effect_Dist_options;
        dist.input = &in;
        dist.output = &out;
    }
    std::vector<int32_t> run(const std::vector<int32_t>& x)
    {
        fill(&in, x);
        dist.process();
        return samplesOf(&out);
    }
};

// The input is shifted right twice and the result multiplied by 4, which is where the low bits go:
// 12345 becomes 3086 and then 12344, while -12345 rounds down to -3087 and gives -12348. The
// threshold 2^23 therefore corresponds to an input of 2^25.
TEST(Dist, DefaultsGiveKneeAtTwoToThe25)
{
    DistRun r(1);
    EXPECT_EQ(r.dist.threshold, 1 << 23);
    EXPECT_EQ(r.dist.halfKnee, 1 << 22);
    EXPECT_EQ(r.dist.rate, 1 << 26);
    struct Case {
        int32_t x, y;
    };
    // Below the knee the input passes within 3 units (its two lowest bits cleared);
    // above it, it is bent toward 4 * (T + 2H) = 2^26: 2^27 gives
    // 4 * (2^23 + 2^23 * 3 * 2^23 / (4 * 2^23)).
    const Case cases[] = {
        {1 << 25, 1 << 25}, {-(1 << 25), -(1 << 25)}, {12345, 12344}, {-12345, -12348},
        {1 << 27, 4 * ((1 << 23) + 6291456)}, {2147483647, 4 * ((1 << 23) + 8257535)},
    };
    for (const Case& c : cases) {
        // The bias left by one case would shift the input of the next, so each case starts from
        // zero.
        r.dist.reset();
        const int32_t y = r.run({c.x})[0];
        EXPECT_EQ(y, c.y) << c.x;
        EXPECT_LT(y, 1 << 26);
    }
}

TEST(Dist, BiasFollowsTheClippedPart)
{
    DistRun r(2);
    // The first sample moves the bias to 18874368 / 64 = 294912. The second, 0 less that bias,
    // stays inside the threshold, leaves no residual and so does not change it.
    r.run({1 << 27, 0});
    // s += upper word of (a - y) * 2^26 with a = 2^25, y = 2^23 + 6291456.
    EXPECT_EQ(r.dist.bias, (33554432 - 14680064) / 64);
    r.dist.reset();
    EXPECT_EQ(r.dist.bias, 0);
}

// The rate starts at 2^26 without any clock. The first clock derives it anew from the -k setting,
// which is still zero here, and the bias then stands still even for clipped input.
TEST(Dist, FirstClockWithRateSettingZeroStopsTheBias)
{
    DistRun r(4);
    QV_command("QV_Effect %o -clock 48000", &r.dist);
    EXPECT_EQ(r.dist.rate, 0);
    r.run({1 << 29, 1 << 29, -(1 << 29), 1 << 28});
    EXPECT_EQ(r.dist.bias, 0);
    QV_command("%o -k 0.5", &r.dist);
    // 0.5 * (2^31 - 1), truncated. At twice the clock the rate halves to 536870911, so the bias
    // moves at the same speed in seconds.
    EXPECT_EQ(r.dist.rate, 1073741823);
    QV_command("QV_Effect %o -clock 96000", &r.dist);
    EXPECT_EQ(r.dist.rate, 536870911);
}

TEST(Dist, CeilingReportsAndIsHeldWhereOutputsFit)
{
    FxPipe rig(1);
    QV_Effect* d = rig.effect("QV_Effect_Dist");
    float reported = 0;
    // The first -d sets the value and the second reports what was kept, so a limited setting can
    // be read back in the same command.
    QV_command("%o -d 0.25 -d", d, &reported);
    EXPECT_EQ(reported, 0.25f);
    // Above 0.25 the output 4 * y would leave 32 bits; below 0 the bounds turn over.
    QV_command("%o -d 2 -d", d, &reported);
    EXPECT_EQ(reported, 0.25f);
    QV_command("%o -d -1 -d", d, &reported);
    EXPECT_EQ(reported, 0.0f);
    QV_command("%o -s 3 -s", d, &reported);
    EXPECT_EQ(reported, 1.0f);
    QV_command("%o -s -1 -s", d, &reported);
    EXPECT_EQ(reported, 0.0f);
}

TEST(Dist, LargestSettingsKeepTheSignOfFullScaleInputs)
{
    DistRun r(4);
    QV_command("%o -d 0.25 -s 1", &r.dist);
    // Alternating extremes, because an output beyond 32 bits would wrap and show up as a changed
    // sign.
    const std::vector<int32_t> y = r.run({2147483647, INT32_MIN, 2147483647, INT32_MIN});
    for (size_t j = 0; j < y.size(); j += 2) {
        EXPECT_GT(y[j], 0);
        EXPECT_LT(y[j + 1], 0);
    }
    // A rate setting far above 1 is held at half the residual per sample.
    QV_command("%o -k 1000 -clock 48000", &r.dist);
    EXPECT_EQ(r.dist.rate, 2147483647);
    // A negative setting is held at zero, so the bias stops instead of running away from the
    // residual.
    QV_command("%o -k -3", &r.dist);
    EXPECT_EQ(r.dist.rate, 0);
}

TEST(Dist, HardClipWithoutKneeDoesNotDivideByZero)
{
    DistRun r(3);
    QV_command("%o -s 0", &r.dist);
    EXPECT_EQ(r.dist.halfKnee, 0);
    // With no knee the threshold is 2^24. The input 2^20 has no excess either, so knee plus excess
    // is 0 + 0, the divisor that must be skipped. The other two inputs are cut hard at 4 * 2^24 =
    // 2^26.
    EXPECT_EQ(r.run({1 << 20, 1 << 27, -(1 << 27)}), (std::vector<int32_t>{1 << 20, 1 << 26, -(1 << 26)}));
}

TEST(Dist, AsymmetricLowerBoundFollowsTheBias)
{
    DistRun r(1);
    QV_command("%o -l 1", &r.dist);
    // With s = 0 the lower bound is 0; -2^25 is a quarter-size excess of -2^23 bent
    // toward the narrow knee 2H / 8 = 2^20: 2^20 * -2^23 / (2^20 + 2^23).
    EXPECT_EQ(r.run({-(1 << 25)})[0], 4 * -932067);
}

// Dist as its steps are stated, one plain loop over 32-bit words (wrapping), both lower
// bounds, with a bias that moves: full-range input over several blocks, bit for bit.
TEST(Dist, MatchesTheStatedStepsBitForBit)
{
    // Keeps the low 32 bits of a 64-bit value, so that sums past the range wrap as 32-bit words
    // do: 2^31 becomes -2^31.
    auto w = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    for (int32_t flags : {0, 1}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        DistRun r(64);
        QV_command("%o -l %i -d 0.1 -s 0.4", &r.dist, flags);
        // Written after the command so that no option replaces it. Each sample adds a quarter of
        // the residual to the bias, since 2^30 / 2^32 = 1/4.
        r.dist.rate = 1 << 30;  // a bias that follows fast
        const int32_t T = r.dist.threshold, H = r.dist.halfKnee, K = r.dist.rate;
        // Declared outside the block loop: the effect is not reset between blocks, so the model
        // has to carry its bias along too.
        int32_t s = 0;
        std::mt19937 random(17 + flags);
        for (int block = 0; block < 8; ++block) {
            std::vector<int32_t> x(64), expected(64);
            // Blocks far below and far above zero take the bias past both ends of the
            // lower bound (below -T - H, above T).
            for (int32_t& v : x) {
                // An offset from 0 to 2^30 - 1. Blocks 0 and 4 use the full range, blocks 1 to 3
                // the lowest quarter of it and blocks 5 to 7 the highest.
                const int32_t offset = static_cast<int32_t>(random() >> 2);
                v = block % 4 == 0 ? static_cast<int32_t>(random()) : block < 4 ? INT32_MIN + offset : INT32_MAX - offset;
            }
            // Both extremes are put in by hand, as random values would hardly hit them.
            x[0] = INT32_MIN;
            x[1] = INT32_MAX;
            for (size_t j = 0; j < x.size(); ++j) {
                const int32_t a = w(static_cast<int64_t>(x[j] >> 1) - s) >> 1;
                // The moving bound never exceeds T, so the two limits below cannot cross.
                const int32_t L = flags & 1 ? std::max(-T - H, std::min(s, T)) : -T;
                const int32_t c = std::max(std::min(a, T), L);
                const int32_t e = w(static_cast<int64_t>(a) - c);
                // & binds tighter than &&, so this reads (flags & 1) && e <= 0. Only the lower
                // side gets the knee of one eighth.
                const int32_t D = flags & 1 && e <= 0 ? (2 * H) >> 3 : 2 * H;
                const int64_t den = static_cast<int64_t>(D) + (e < 0 ? -static_cast<int64_t>(e) : e);
                // The excess e is bent to D * e / (D + |e|): e = D gives D / 2, and a large e
                // approaches D without reaching it. A zero divisor needs both D and e to be zero,
                // and then nothing is added.
                const int32_t y = w(c + (den ? static_cast<int64_t>(D) * e / den : 0));
                // The difference is wrapped to 32 bits before it is multiplied; wrapping later
                // would give a different upper word.
                const int64_t residual = static_cast<int64_t>(w(static_cast<int64_t>(a) - y)) * K;
                // The shift takes the upper word and rounds down, so even a small negative
                // residual moves the bias by -1.
                s = w(s + (residual >> 32));
                expected[j] = w(static_cast<int64_t>(y) * 4);
            }
            EXPECT_EQ(r.run(x), expected) << "block " << block;
            // Also compares the state, since an error in it could stay hidden until a later block.
            EXPECT_EQ(r.dist.bias, s);
        }
    }
}

// Ampdet as stated: the magnitude of -2^31 stays -2^31, which compared as an unsigned
// word is above every envelope, so it attacks.
TEST(Ampdet, MatchesTheStatedStepsBitForBitAtMinusTwoToThe31)
{
    FxPipe rig(32);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* env = rig.buffer();
    QV_Effect_Ampdet* a = static_cast<QV_Effect_Ampdet*>(rig.effect("QV_Effect_Ampdet -i %o -o %o -f1 300 -f2 5", in, env));
    rig.clock(48000);
    std::mt19937 random(5);
    // Carried from block to block, as the effect keeps its envelope between runs.
    int32_t v = 0;
    for (int block = 0; block < 4; ++block) {
        std::vector<int32_t> x(32), expected(32);
        // Every third sample is -2^31. The others are shifted by 0 to 4 bits, so the input both
        // rises above the envelope and falls below it.
        for (size_t j = 0; j < x.size(); ++j) x[j] = j % 3 ? static_cast<int32_t>(random()) >> (j % 5) : INT32_MIN;
        for (size_t j = 0; j < x.size(); ++j) {
            // Negating -2^31 would overflow, so it is passed on unchanged.
            const int32_t r = x[j] == INT32_MIN ? INT32_MIN : x[j] < 0 ? -x[j] : x[j];
            const int32_t k = static_cast<uint32_t>(r) >= static_cast<uint32_t>(v) ? a->k1 : a->k2;
            // Unsigned subtraction wraps without overflow. For r = -2^31 and v = 1000 the result
            // is 2^31 - 1000, a positive step up.
            const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(r) - static_cast<uint32_t>(v));
            // The coefficient is a fraction of 2^31, and doubling the product before taking the
            // upper word equals a shift by 31. Even d = -2^31 with k = 2^31 - 1 still fits into 64
            // bits.
            v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>((2 * static_cast<int64_t>(d) * k) >> 32));
            expected[j] = v;
        }
        fill(in, x);
        rig.run();
        EXPECT_EQ(samplesOf(env), expected) << "block " << block;
    }
}

TEST(Ampdet, AttackAtFrequencyZeroIsImmediateReleaseDecays)
{
    FxPipe rig(4);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* env = rig.buffer();
    QV_Buffer* rect = rig.buffer();
    QV_Effect_Ampdet* a = static_cast<QV_Effect_Ampdet*>(
        rig.effect("QV_Effect_Ampdet -i %o -o %o -a %o -f1 0 -f2 10", in, env, rect));
    EXPECT_EQ(a->k1, 0);  // no clock yet
    rig.clock(48000);
    // Frequency zero is a case of its own: the formula checked below for 10 Hz would give 0 here,
    // but the coefficient is the largest possible one.
    EXPECT_EQ(a->k1, 2147483647);
    EXPECT_EQ(a->k2, QV_Effect_Ampdet::coefficient(10.0f, 48000));
    EXPECT_EQ(a->k2, static_cast<int32_t>(10.0 * 3.14159265358979323846 * 2147483648.0 /
                                          (10.0 * 3.14159265358979323846 + 24000.0)));

    fill(in, {-(1 << 29), 0, 0, 0});
    rig.run();
    EXPECT_EQ(samplesOf(rect), (std::vector<int32_t>{1 << 29, 0, 0, 0}));
    std::vector<int32_t> expected;
    int64_t v = (1 << 29) - 1;  // floor(2^29 * (2^31 - 1) / 2^31)
    expected.push_back(static_cast<int32_t>(v));
    for (int j = 1; j < 4; ++j) {
        // The product is negative and the shift rounds down, so a positive envelope falls by at
        // least 1 per sample.
        const int64_t p = (0 - v) * a->k2;
        v += p >> 31;
        expected.push_back(static_cast<int32_t>(v));
    }
    EXPECT_EQ(samplesOf(env), expected);
    EXPECT_EQ(a->envelope, expected.back());
}

TEST(Ampdet, ModeCombinesOutputButNotEnvelope)
{
    FxPipe rig(2);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* out = rig.buffer();
    QV_Effect_Ampdet* a = static_cast<QV_Effect_Ampdet*>(rig.effect("QV_Effect_Ampdet -i %o -o %o -mode add", in, out));
    rig.clock(48000);
    fill(in, {1000, 1000});
    fill(out, {5, 5});
    rig.run();
    // 1000 * (2^31 - 1) / 2^31 rounds down to 999. On the second sample the remaining difference
    // of 1 rounds to 0, so the envelope stays there. The 5 already in the output does not enter
    // it.
    EXPECT_EQ(a->envelope, 999);
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{5 + 999, 5 + 999}));
}

TEST(Ampdet, WithoutOutputEnvelopeStaysEvenWithRectifiedBuffer)
{
    FxPipe rig(2);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* rect = rig.buffer();
    QV_Effect_Ampdet* a = static_cast<QV_Effect_Ampdet*>(rig.effect("QV_Effect_Ampdet -i %o -a %o", in, rect));
    rig.clock(48000);
    fill(in, {-7, INT32_MIN});
    rig.run();
    // The rectified buffer is still written, but without an output the envelope does not advance.
    EXPECT_EQ(a->envelope, 0);
    EXPECT_EQ(samplesOf(rect), (std::vector<int32_t>{7, INT32_MIN}));
}

TEST(Ampdet, CoefficientsStayBetweenZeroAndOne)
{
    EXPECT_EQ(QV_Effect_Ampdet::coefficient(0.0f, 44100), 2147483647);
    // Pi * f is about -3142 and the divisor about 20858, so the quotient is negative and is held
    // at 0.
    EXPECT_EQ(QV_Effect_Ampdet::coefficient(-1000.0f, 48000), 0);
    // The quotient rounds to 1, which would be 2^31 and one too many for int32_t.
    EXPECT_EQ(QV_Effect_Ampdet::coefficient(1e30f, 48000), 2147483647);
    EXPECT_EQ(QV_Effect_Ampdet::coefficient(100.0f, -48000), 0);
    // f pi close to -fs / 2: the quotient runs toward infinity of either sign.
    for (float f : {-7639.4f, -7639.437f, -7639.5f}) {
        // Near f = -7639.437 the divisor pi * f + 24000 changes its sign, so the quotient may be
        // huge in either direction and has to be limited before it is converted.
        const int32_t k = QV_Effect_Ampdet::coefficient(f, 48000);
        EXPECT_GE(k, 0) << f;
    }
}

}  // namespace
