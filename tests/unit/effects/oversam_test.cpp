// The eightfold oversampler.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qv/dsp/oversam.h"
#include "tests/unit/effects/fx_pipe.h"

namespace {

// An oversampler from an input that follows the pipe to an output of its own length.
struct OversamRig {
    // Has to stay the first member: members are initialized in declaration order, and both buffers
    // are made by the rig.
    FxPipe rig;
    QV_Buffer* in;
    QV_Buffer* out;
    QV_Effect_Oversam* fx;

    OversamRig(int32_t block, int32_t outputLength)
        : rig(block), in(rig.buffer()), out(rig.buffer(outputLength))
    {
        fx = static_cast<QV_Effect_Oversam*>(rig.effect("QV_Effect_Oversam -i %o -o %o", in, out));
    }

    std::vector<int32_t> run(const std::vector<int32_t>& x)
    {
        fill(in, x);
        rig.run();
        return samplesOf(out);
    }
};

// Each input yields eight outputs, and the step itself shows up at output 16, two inputs late. The
// first group follows -62 * i * (8 - i), so i = 1 gives -434 and i = 4 gives -992; the third group
// adds the same curve to 8000 with the sign turned.
TEST(Oversam, StepFromSilence)
{
    OversamRig r(4, 32);
    const std::vector<int32_t> expected = {
        0,    -434, -744, -930, -992, -930, -744, -434,  // the slope at the step bends back first
        0,    1000, 2000, 3000, 4000, 5000, 6000, 7000,
        8000, 8434, 8744, 8930, 8992, 8930, 8744, 8434,  // and overshoots after it
        8000, 8000, 8000, 8000, 8000, 8000, 8000, 8000,
    };
    EXPECT_EQ(r.run({8000, 8000, 8000, 8000}), expected);
}

// The curve here is 6 * i * (8 - i). On the rising side it adds to the straight line from 0 to
// 800: at i = 1 that is 100 + 42 = 142. One input touches four groups, and the fifth is silent
// again.
TEST(Oversam, ImpulseFromSilence)
{
    OversamRig r(5, 40);
    const std::vector<int32_t> expected = {
        0,   -42, -72, -90, -96, -90, -72, -42,   //
        0,   142, 272, 390, 496, 590, 672, 742,   //
        800, 742, 672, 590, 496, 390, 272, 142,   //
        0,   -42, -72, -90, -96, -90, -72, -42,   //
        0,   0,   0,   0,   0,   0,   0,   0,
    };
    EXPECT_EQ(r.run({800, 0, 0, 0, 0}), expected);
}

TEST(Oversam, RampRisesByAnEighthPerOutputTwoInputsLate)
{
    OversamRig r(16, 128);
    std::vector<int32_t> x(16);
    for (int32_t j = 0; j < 16; ++j) x[j] = 1024 * j;
    // The first block only fills the oversampler's memory. Its output is dropped because the start
    // from silence would disturb the ramp.
    r.run(x);
    for (int32_t j = 0; j < 16; ++j) x[j] = 1024 * (16 + j);
    const std::vector<int32_t> y = r.run(x);
    // For i = 0 this is 128 * 112 = 14336 = 1024 * 14, the input two places before the 16 that
    // opens the second block.
    for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(y[i], 128 * (8 * 16 + i - 16)) << i;
}

TEST(Oversam, FactorOptionIsReportedOnly)
{
    OversamRig r(4, 32);
    int32_t k = 0;
    QV_command("%o -k 4 -k", r.fx, &k);
    EXPECT_EQ(k, 4);
    // The same value as in the step test at index 9: with -k 4 the run still makes eight outputs
    // per input.
    EXPECT_EQ(r.run({8000, 8000, 8000, 8000})[9], 1000);
}

TEST(Oversam, OutputShorterThanEightfoldTakesOnlyWhatItHolds)
{
    // 12 outputs take 2 input samples: one full group and half of the next.
    OversamRig r(4, 12);
    const std::vector<int32_t> y = r.run({8000, 8000, 8000, 8000});
    EXPECT_EQ(y, (std::vector<int32_t>{0, -434, -744, -930, -992, -930, -744, -434, 0, 1000, 2000, 3000}));
    EXPECT_EQ(r.fx->y2, 1000);
    EXPECT_EQ(r.fx->y1, 1000);
}

TEST(Oversam, OutputLongerThanEightfoldIsFilledOnlyThatFar)
{
    OversamRig r(2, 24);
    // The fives mark outputs that were not written: two inputs make 16 outputs, so indexes 16 to
    // 23 must keep them.
    fill(r.out, std::vector<int32_t>(24, 5));
    const std::vector<int32_t> y = r.run({8000, 8000});
    EXPECT_EQ(y[15], 7000);
    for (int32_t i = 16; i < 24; ++i) EXPECT_EQ(y[i], 5) << i;
}

TEST(Oversam, OutputFollowingThePipeGetsNothing)
{
    FxPipe rig(4);
    QV_Buffer* in = rig.buffer();
    // Made without a length of its own, unlike the output in OversamRig.
    QV_Buffer* out = rig.buffer();
    QV_Effect_Oversam* fx = static_cast<QV_Effect_Oversam*>(rig.effect("QV_Effect_Oversam -i %o -o %o", in, out));
    fill(in, {8000, 8000, 8000, 8000});
    fill(out, {5, 5, 5, 5});
    rig.run();
    EXPECT_EQ(samplesOf(out), (std::vector<int32_t>{5, 5, 5, 5}));
    EXPECT_EQ(fx->y2, 0);
}

TEST(Oversam, ResetStartsFromSilenceAgain)
{
    OversamRig r(4, 32);
    r.run({8000, 8000, 8000, 8000});
    r.fx->reset();
    // Without the reset the second run would go on from a settled 8000, and this output would be
    // 8000 as well.
    EXPECT_EQ(r.run({8000, 8000, 8000, 8000})[1], -434);
}

TEST(Oversam, FullScaleInputsWrapWithoutFault)
{
    OversamRig r(4, 32);
    // Neighbouring inputs differ by 2^32 - 1, which 32 bits cannot hold as a signed difference.
    // The test fixes no sample values, just that the run completes.
    const std::vector<int32_t> y = r.run({INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN});
    EXPECT_EQ(y.size(), 32u);
}

}  // namespace
