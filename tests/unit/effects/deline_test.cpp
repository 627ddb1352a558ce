// The multi-tap delay line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qv/dsp/deline.h"
#include "tests/unit/effects/fx_pipe.h"

namespace {

// A pipe with an input and an output buffer and one delay line reading the input.
struct DelayRig {
    // Declared before in and out because both are initialised from rig.buffer(). Its destructor
    // deletes the buffers and the line, so the pointers below own nothing.
    FxPipe rig;
    QV_Buffer* in;
    QV_Buffer* out;
    QV_Effect_Deline* line;

    explicit DelayRig(int32_t block, int32_t clock = 44100) : rig(block), in(rig.buffer()), out(rig.buffer())
    {
        line = static_cast<QV_Effect_Deline*>(rig.effect("QV_Effect_Deline -i %o", in));
        // Must follow the creation of the line: clock() only reaches effects already in the pipe,
        // and taps given in seconds depend on it.
        rig.clock(clock);
    }

    // Runs exactly one block and leaves the impulse in the input buffer, so a test that runs on
    // must clear that buffer first.
    std::vector<int32_t> impulse(int32_t height)
    {
        std::vector<int32_t> x(rig.pipe->blockLength, 0);
        x[0] = height;
        fill(in, x);
        rig.run();
        return samplesOf(out);
    }
};

TEST(Deline, OneSampleDelayAtUnityGain)
{
    DelayRig d(4);
    // The pointers follow the order of the options: -g and -d without a value each take an
    // out-pointer, while -go takes the buffer itself.
    EXPECT_EQ(QV_command("%o -g -go %o -ga 1 -gf 0 -d -dt 0 -da 1", d.line, skip, d.out, skip), QV_OK);
    QV_Effect_Deline_Group* g = d.line->currentGroup;
    ASSERT_NE(g, nullptr);
    // Unity is the largest value of each format, 2^23 - 1 here and 2^31 - 1 for the tap, so both
    // products lose a little: 2^30 - 0.5 truncates to 2^30 - 1, then the output factor takes off
    // just under 128 more, which truncates to 2^30 - 129.
    EXPECT_EQ(g->outputFactor, 8388607);
    EXPECT_EQ(g->currentTap->amplitude, 2147483647);
    // 2^30 - 1 after the tap, then 2^30 - 129 after the output factor.
    EXPECT_EQ(d.impulse(1 << 30), (std::vector<int32_t>{0, (1 << 30) - 129, 0, 0}));
}

TEST(Deline, TapTimesInSecondsAndSamples)
{
    DelayRig d(1);
    // A time written with a point is in seconds, one without in samples: 0.25 gives 0.25 * 44100 =
    // 11025 and 441 stays 441. 10.0 means 441000 samples, so it meets the upper limit too.
    QV_command("%o -g -go %o -d -dt 0.25 -d -dt 0.01 -d -dt 441 -d -dt 100000 -d -dt 10.0 -d -dt -5", d.line, skip, d.out,
               skip, skip, skip, skip, skip, skip);
    // The slots point into the table, which is built when a block runs, so they are read only
    // afterwards.
    d.rig.run();
    std::vector<int32_t> delays;
    QV_Chain& taps = d.line->currentGroup->taps;
    for (QV_Chain_Item* i = taps.first(); i != taps.end(); i = i->next)
        delays.push_back(*static_cast<QV_Effect_Deline_Group_Delay*>(i->data)->timeSlot);
    // 0.01 as a 32-bit real lies just below one hundredth; delays beyond the memory
    // are held at 65534 samples, negative ones at 0.
    EXPECT_EQ(delays, (std::vector<int32_t>{11025, 440, 441, 65534, 65534, 0}));
}

// A tap of 65534 is heard 65535 samples later, and 16 blocks of 4096 end at stream sample 65535,
// so the echo falls on the very last sample of the sixteenth block.
TEST(Deline, LongestTapReadsTheOldestSample)
{
    DelayRig d(4096);
    QV_command("%o -g -go %o -d -dt 65534 -da 1", d.line, skip, d.out, skip);
    d.impulse(1 << 20);
    // Without this the impulse would enter again at the start of each block.
    fill(d.in, std::vector<int32_t>(4096, 0));
    for (int b = 1; b < 15; ++b) {
        d.rig.run();
        for (int32_t s : samplesOf(d.out)) ASSERT_EQ(s, 0);
    }
    d.rig.run();
    // Stream sample 65535 is the last of block 15: 2^20 - 1 after the tap, 2^20 - 2 out.
    std::vector<int32_t> expected(4096, 0);
    expected[4095] = (1 << 20) - 2;
    EXPECT_EQ(samplesOf(d.out), expected);
}

// The tap of 99 sounds after 100 samples, so echoes fall on multiples of 100, the first at full
// height and each later one halved by the feedback.
TEST(Deline, FeedbackHalvesEveryHundredSamples)
{
    DelayRig d(1000);
    QV_command("%o -g -go %o -ga 1 -gf 0.5 -d -dt 99 -da 1", d.line, skip, d.out, skip);
    const std::vector<int32_t> y = d.impulse(1 << 30);
    for (int32_t j = 0; j < 1000; ++j) {
        if (j % 100 != 0 || j == 0) {
            ASSERT_EQ(y[j], 0) << j;
        }
    }
    for (int32_t j = 200; j < 1000; j += 100)
        EXPECT_NEAR(static_cast<double>(y[j]) / y[j - 100], 0.5, 1e-6) << j;
    // The tolerance leaves room for the 129 lost in the two near-unity factors.
    EXPECT_NEAR(y[100], 1 << 30, 300);
}

TEST(Deline, ClearingTapsSilencesButStillWritesInModeSet)
{
    DelayRig d(4);
    QV_command("%o -g -go %o -d -da 1 -d -da 1 -d -da 1", d.line, skip, d.out, skip, skip, skip);
    // A group takes four words of the table and each tap two.
    EXPECT_EQ(d.line->tableLength, 4 + 3 * 2);
    EXPECT_EQ(QV_command("%o -gc", d.line), QV_OK);
    EXPECT_EQ(d.line->tableLength, 4);
    EXPECT_EQ(d.line->currentGroup->currentTap, nullptr);
    // The nines show whether a group without taps still writes: they must be replaced by zeros,
    // not left standing.
    fill(d.out, {9, 9, 9, 9});
    EXPECT_EQ(d.impulse(1 << 30), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(Deline, AmplitudeWithoutValueIsZero)
{
    DelayRig d(1);
    // Starts at -1 so that an answer of 0 differs from no answer at all.
    int32_t amplitude = -1;
    QV_command("%o -g -d -da 0.5 -da", d.line, skip, skip, &amplitude);
    EXPECT_EQ(amplitude, 0);
    EXPECT_EQ(d.line->currentGroup->currentTap->amplitude, 0);
}

TEST(Deline, GroupWithoutOutputStillFeedsBack)
{
    DelayRig d(32);
    // Group A only feeds back, half of what it hears 10 samples back; group B listens.
    QV_command("%o -g -gf 0.5 -d -dt 9 -da 1 -g -go %o -d -dt 9 -da 1", d.line, skip, skip, skip, d.out, skip);
    // Both groups share one memory: what A writes back at sample 10 reaches B at 20, and again
    // halved at 30, so the block of 32 holds all three echoes.
    const std::vector<int32_t> y = d.impulse(1 << 30);
    EXPECT_NEAR(y[10], 1 << 30, 300);
    EXPECT_NEAR(y[20], 1 << 29, 300);
    EXPECT_NEAR(y[30], 1 << 28, 300);
}

TEST(Deline, ModesFollowTheSharedRuleIncludingAdnAndSbn)
{
    struct Case {
        const char* mode;
        int32_t result;  // with o = 100 and y = 999 (1001 less one after the tap, one after the factor)
    };
    const Case cases[] = {{"set", 999},      {"add", 100 + 999}, {"sub", 100 - 999},
                          {"stn", -999},     {"adn", -(100 + 999)}, {"sbn", 999 - 100}};
    for (const Case& c : cases) {
        // A new rig for each mode keeps earlier signal and groups out of the result.
        DelayRig d(2);
        QV_command("%o -mode %s -g -go %o -d -dt 0 -da 1", d.line, c.mode, skip, d.out, skip);
        // Has to precede impulse(), which runs the block that combines these values with the
        // delayed signal at index 1.
        fill(d.out, {100, 100});
        const std::vector<int32_t> y = d.impulse(1001);
        EXPECT_EQ(y[1], c.result) << c.mode;
    }
}

TEST(Deline, TableHoldsNoMoreGroupsThanFit)
{
    DelayRig d(1);
    QV_Effect_Deline* line = d.line;
    for (int g = 0; g < QV_Effect_Deline::MAX_GROUPS; ++g) QV_Effect_Deline::m_g(line, QV_EMPTY);
    EXPECT_EQ(line->tableLength, QV_Effect_Deline::TABLE_WORDS);
    QV_Effect_Deline_Group* last = line->currentGroup;
    // With the table full, a further request answers the current group and adds nothing.
    EXPECT_EQ(QV_Effect_Deline::m_g(line, QV_EMPTY).value.p, last);
    EXPECT_EQ(line->groups.count, QV_Effect_Deline::MAX_GROUPS);
    // The last group has no tap to fall back on, so the answer is null.
    EXPECT_EQ(QV_Effect_Deline::m_d(line, QV_EMPTY).value.p, nullptr);
    d.rig.run();  // builds the full table and runs it
}

TEST(Deline, TableHoldsNoMoreTapsThanFit)
{
    DelayRig taps(1);
    QV_Effect_Deline::m_g(taps.line, QV_EMPTY);
    // One group's four words are taken off first; the rest is filled with two-word taps, leaving
    // no room for another tap or group.
    for (int t = 0; t < (QV_Effect_Deline::TABLE_WORDS - 4) / 2; ++t) QV_Effect_Deline::m_d(taps.line, QV_EMPTY);
    QV_Effect_Deline_Group_Delay* lastTap = taps.line->currentGroup->currentTap;
    EXPECT_EQ(QV_Effect_Deline::m_d(taps.line, QV_EMPTY).value.p, lastTap);
    EXPECT_EQ(taps.line->currentGroup->taps.count, (QV_Effect_Deline::TABLE_WORDS - 4) / 2);
    EXPECT_EQ(QV_Effect_Deline::m_g(taps.line, QV_EMPTY).value.p, taps.line->currentGroup);
    taps.rig.run();
}

TEST(Deline, OnlyItsOwnGroupsAndTapsBecomeCurrent)
{
    DelayRig d(1);
    QV_Effect_Deline_Group* first = nullptr;
    QV_Effect_Deline_Group_Delay* tap = nullptr;
    QV_command("%o -g", d.line, &first);
    QV_command("%o -d", d.line, &tap);
    QV_command("%o -g", d.line, skip);
    QV_Effect_Deline_Group* second = d.line->currentGroup;
    EXPECT_NE(first, second);

    QV_command("%o -g %o", d.line, d.in);  // a buffer is no group
    EXPECT_EQ(d.line->currentGroup, second);
    QV_command("%o -d %o", d.line, tap);  // a tap of the first group
    EXPECT_EQ(second->currentTap, nullptr);
    // Options apply from left to right, so the first group is current again by the time its tap is
    // named.
    QV_command("%o -g %o -d %o", d.line, first, tap);
    EXPECT_EQ(d.line->currentGroup, first);
    EXPECT_EQ(first->currentTap, tap);
}

TEST(Deline, OptionsWithoutCurrentGroupOrTapDoNothing)
{
    DelayRig d(1);
    // No out-pointers are needed, as no -g or -d appears to create or answer anything.
    EXPECT_EQ(QV_command("%o -go %o -ga 2 -gf 1 -gc -dt 5 -da 1", d.line, d.out), QV_OK);
    EXPECT_EQ(d.line->tableLength, 0);
    QV_command("%o -g -dt 5 -da 1", d.line, skip);
    EXPECT_EQ(d.line->currentGroup->taps.count, 0);
}

TEST(Deline, OutputShorterThanTheBlockIsNotWrittenLongerGetsItsEnd)
{
    FxPipe rig(4);
    QV_Buffer* in = rig.buffer();
    QV_Buffer* shortOut = rig.buffer(2);
    QV_Buffer* longOut = rig.buffer(6);
    rig.effect("QV_Effect_Deline -i %o -g -go %o -d -dt 0 -da 1 -g -go %o -d -dt 0 -da 1", in, skip, shortOut, skip,
               skip, longOut, skip);
    fill(shortOut, {5, 5});
    fill(longOut, {5, 5, 5, 5, 5, 5});
    fill(in, {1000000, 2000000, 0, 0});
    rig.run();
    EXPECT_EQ(samplesOf(shortOut), (std::vector<int32_t>{5, 5}));
    // The block goes to the last four of six samples, leaving the first two alone. The one-sample
    // delay puts 0 first, and each value loses one in the tap and one in the output factor.
    EXPECT_EQ(samplesOf(longOut), (std::vector<int32_t>{5, 5, 0, 999998, 1999998, 0}));
}

TEST(Deline, WithoutInputItDoesNotInitialise)
{
    FxPipe rig(4);
    QV_Buffer* out = rig.buffer();
    QV_Effect_Deline* line = static_cast<QV_Effect_Deline*>(rig.effect("QV_Effect_Deline -g -go %o -d -da 1", skip, out, skip));
    fill(out, {3, 3, 3, 3});
    rig.run();
    EXPECT_FALSE(line->initialized);
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{3, 3, 3, 3}));
}

TEST(Deline, SettingsBetweenBlocksApplyToTheNextBlockAndResetSilences)
{
    DelayRig d(2);
    // The strong feedback keeps echoes alive over the blocks below, so silence at the end must
    // come from the reset and not from decay.
    QV_command("%o -g -go %o -gf 0.99 -d -dt 1 -da 1", d.line, skip, d.out, skip);
    d.impulse(1 << 28);
    QV_Effect_Deline_Group_Delay* tap = d.line->currentGroup->currentTap;
    QV_command("%o -da 0.5", d.line);
    fill(d.in, {0, 0});
    d.rig.run();
    // Half of 2^31 - 1, truncated, and visible in the table only once the next block has run.
    EXPECT_EQ(*tap->amplitudeSlot, 1073741823);
    QV_command("QV_Effect %o -on 0", d.line);
    d.rig.run();
    QV_command("QV_Effect %o -on 1", d.line);
    d.rig.run();
    // The tap sounds after two samples, a whole block, so a second run is needed to show that
    // nothing from before the switch comes back.
    d.rig.run();
    EXPECT_EQ(samplesOf(d.out), (std::vector<int32_t>{0, 0}));
}

}  // namespace
