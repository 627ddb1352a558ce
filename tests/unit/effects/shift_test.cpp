// The two pitch shifters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qv/dsp/shift.h"
#include "tests/unit/effects/fx_pipe.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// 7919 and 20011 have no common factor, so no value repeats within 20011 samples and a read at a
// wrong delay cannot match by chance. The values run from -40000000 to 40040000.
std::vector<int32_t> distinctSamples(size_t length)
{
    std::vector<int32_t> v(length);
    for (size_t j = 0; j < length; ++j) v[j] = static_cast<int32_t>((j * 7919) % 20011) * 4000 - 40000000;
    return v;
}

std::vector<int32_t> sine(size_t length, double hz, double clock, double amplitude)
{
    std::vector<int32_t> v(length);
    for (size_t j = 0; j < length; ++j) v[j] = static_cast<int32_t>(amplitude * std::sin(2 * PI * hz * j / clock));
    return v;
}

// One shifter in a pipe of 512-sample blocks, from "in" to "out".
struct ShiftRig {
    // Must come before the buffers, whose initializers call it in declaration order.
    FxPipe rig{512};
    QV_Buffer* in = rig.buffer();
    QV_Buffer* out = rig.buffer();
    QV_Pitch_Shifter* fx;

    explicit ShiftRig(const char* cls)
    {
        // Both shifters are used through their common base, so the class name is all that differs
        // between them.
        const std::string command = std::string(cls) + " -i %o -o %o";
        fx = static_cast<QV_Pitch_Shifter*>(rig.effect(command.c_str(), in, out));
    }
    std::vector<int32_t> stream(const std::vector<int32_t>& x) { return rig.stream(in, out, x); }
};

// Window, phase and speed count in 1/16384 of a sample: the starting window of 8388608 is 512
// samples, one block of this rig.
TEST(Shift, SpeedZeroDelaysByOneWindow)
{
    const std::vector<int32_t> x = distinctSamples(4096);
    for (const char* cls : {"QV_Effect_Shift", "QV_Effect_Nshift"}) {
        ShiftRig r(cls);
        const bool coarse = std::string(cls) == "QV_Effect_Nshift";
        const std::vector<int32_t> y = r.stream(x);
        for (size_t j = 0; j < 512; ++j) ASSERT_EQ(y[j], 0) << cls << j;
        for (size_t j = 512; j < y.size(); ++j) {
            // The plain shifter's reads drop each sample's low 14 bits.
            const int32_t d = x[j - 512];
            // The shift rounds down, also for negative samples: -40000000 comes back as -40009728.
            ASSERT_EQ(y[j], coarse ? (d >> 14) * 16384 : d) << cls << " " << j;
        }
    }
}

TEST(Shift, WindowAt44100IsAbout470Samples)
{
    ShiftRig r("QV_Effect_Shift");
    r.rig.clock(44100);
    // 8388608 * 44100 / 48000, truncated. Divided by 16384 it leaves 470 and a remainder of 6553.
    EXPECT_EQ(r.fx->window, 7707033u);
    // 470 samples and the fraction 6553 / 16384 (0.4) toward the next older one.
    const std::vector<int32_t> x = distinctSamples(2048);
    const std::vector<int32_t> y = r.stream(x);
    // From 471 on both neighbours of the blend exist; before that the older one would lie ahead of
    // the input.
    for (size_t j = 471; j < y.size(); ++j) {
        const int64_t blend = static_cast<int64_t>(x[j - 471]) * 6553 + static_cast<int64_t>(x[j - 470]) * (16384 - 6553);
        ASSERT_EQ(y[j], static_cast<int32_t>(blend >> 14)) << j;
    }
}

TEST(Shift, WindowFollowsTheClock)
{
    ShiftRig r("QV_Effect_Nshift");
    struct Case {
        int32_t clock;
        uint32_t window;
    };
    // Clocks of 0 or below keep the window; from 384000 Hz on two windows no longer fit
    // into the history and the window stays at 4096 samples.
    const Case cases[] = {{48000, 8388608}, {96000, 16777216}, {44100, 7707033}, {0, 7707033},
                          {-5, 7707033},    {1, 174},           {384000, 67108864}, {2000000000, 67108864}};
    // The cases share one shifter and build on each other: the window kept at clocks 0 and -5 is
    // the one set by 44100. Clock 1 gives 8388608 / 48000 = 174.76, truncated to 174.
    for (const Case& c : cases) {
        QV_command("QV_Effect %o -clock %i", r.fx, c.clock);
        EXPECT_EQ(r.fx->window, c.window) << c.clock;
    }
}

TEST(Shift, HalfWindowPhaseMixesTwoDelays)
{
    const std::vector<int32_t> x = distinctSamples(4096);
    ShiftRig plain("QV_Effect_Nshift");
    // 4194304 is 256 samples, half a window. The second tap lies one window further back, at 768,
    // and both count one half.
    QV_command("%o -p 4194304", plain.fx);
    const std::vector<int32_t> y = plain.stream(x);
    for (size_t j = 768; j < y.size(); ++j) {
        const double mean = 0.5 * ((x[j - 256] >> 14) * 16384.0) + 0.5 * ((x[j - 768] >> 14) * 16384.0);
        ASSERT_NEAR(y[j], mean, 1.0) << j;
    }
}

TEST(Shift, HalfWindowPhaseSubtractsOwnOutputOneWindowBack)
{
    const std::vector<int32_t> x = distinctSamples(4096);
    ShiftRig r("QV_Effect_Shift");
    QV_command("%o -p 4194304", r.fx);
    const std::vector<int32_t> y = r.stream(x);
    // At 1280 even the output read 512 samples back, number 768, already had both of its inputs.
    // Using the measured y[j - 512] keeps rounding errors from adding up over the stream.
    for (size_t j = 1280; j < y.size(); ++j) {
        const double expected = static_cast<double>(x[j - 256]) + x[j - 768] - y[j - 512];
        ASSERT_NEAR(y[j], expected, 2.0) << j;
    }
}

// The expected values fit window / (1 - speed / 16384): speed -16384 halves the window and 8192
// doubles it. At 16384 the divisor is zero, so the delay is capped.
TEST(Shift, OctaveUpAndDownHaveTheirCorrectionDelays)
{
    EXPECT_EQ(QV_Effect_Shift::correctionDelay(8388608, -16384), 4194304);
    EXPECT_EQ(QV_Effect_Shift::correctionDelay(8388608, 8192), 16777216);
    EXPECT_EQ(QV_Effect_Shift::correctionDelay(8388608, 0), 8388608);
    // A replay rate of zero or below reads the oldest sample of the history.
    EXPECT_EQ(QV_Effect_Shift::correctionDelay(8388608, 16384), 8191 * 16384);
    EXPECT_EQ(QV_Effect_Shift::correctionDelay(8388608, 8388607), 8191 * 16384);
}

TEST(Shift, OctaveUpPhaseWrapsOncePerWindow)
{
    ShiftRig r("QV_Effect_Nshift");
    QV_command("%o -s -16384", r.fx);
    r.stream(std::vector<int32_t>(512, 0));
    EXPECT_EQ(r.fx->phase, 0);  // 512 steps of one sample back through a 512-sample window
    r.stream(std::vector<int32_t>(512, 0));
    EXPECT_EQ(r.fx->phase, 0);
}

TEST(Shift, OctaveUpAndDownChangeThePitch)
{
    struct Case {
        const char* cls;
        int32_t speed;
        double ratio;
    };
    const Case cases[] = {{"QV_Effect_Nshift", -16384, 2.0}, {"QV_Effect_Nshift", 8192, 0.5},
                          {"QV_Effect_Shift", -16384, 2.0},  {"QV_Effect_Shift", 8192, 0.5}};
    const std::vector<int32_t> x = sine(48000, 500.0, 48000.0, 1 << 28);
    for (const Case& c : cases) {
        ShiftRig r(c.cls);
        QV_command("%o -s %i", r.fx, c.speed);
        r.rig.clock(48000);
        const std::vector<int32_t> y = r.stream(x);
        // Counting starts after 4800 samples to leave out the beginning. 500 Hz gives about 450
        // upward crossings in the rest, so an octave up has to give about 900, within 90.
        const double crossings = upwardCrossings(y, 4800, y.size());
        const double expected = upwardCrossings(x, 4800, x.size()) * c.ratio;
        EXPECT_NEAR(crossings, expected, expected * 0.1) << c.cls << " " << c.speed;
    }
}

TEST(Shift, SpeedAndPhaseAreHeldWithinTheWindow)
{
    ShiftRig r("QV_Effect_Shift");
    struct Case {
        const char* command;
        int32_t speed, phase;
    };
    // Speed is limited to one unit less than the window in either direction, while the phase wraps
    // around it: -1 becomes 8388607, and 25165829 = 3 * 8388608 + 5 becomes 5.
    const Case cases[] = {
        {"%o -s 100000000 -p -1", 8388607, 8388607},
        {"%o -s -100000000 -p 25165829", -8388607, 5},
        {"%o -s 16384 -p -8388608", 16384, 0},
    };
    for (const Case& c : cases) {
        QV_command(c.command, r.fx);
        EXPECT_EQ(r.fx->speed, c.speed) << c.command;
        EXPECT_EQ(r.fx->phase, c.phase) << c.command;
        // Runs without leaving the histories, whatever the replay rate.
        r.stream(distinctSamples(1024));
        EXPECT_GE(r.fx->phase, 0);
        EXPECT_LT(r.fx->phase, 8388608);
    }
    // Half the clock halves the window, so speed and phase have to be brought inside the new
    // limits although no option sets them again.
    QV_command("QV_Effect %o -clock 24000", r.fx);
    EXPECT_EQ(r.fx->window, 4194304u);
    EXPECT_LT(r.fx->phase, 4194304);
    EXPECT_LE(r.fx->speed, 4194303);
}

TEST(Shift, ResetClearsBothHistoriesAndKeepsTheTaps)
{
    ShiftRig r("QV_Effect_Nshift");
    QV_command("%o -s 100 -p 77", r.fx);
    // Nonzero marks are written straight into the histories, so the zeros below can only come from
    // reset(). The write index is not rewound, as cleared histories read the same from any
    // position.
    r.fx->inputHistory[5] = 9;
    r.fx->outputHistory[6] = 9;
    r.fx->writeIndex = 3;
    r.fx->reset();
    EXPECT_EQ(r.fx->inputHistory[5], 0);
    EXPECT_EQ(r.fx->outputHistory[6], 0);
    EXPECT_EQ(r.fx->writeIndex, 3);
    EXPECT_EQ(r.fx->speed, 100);
    EXPECT_EQ(r.fx->phase, 77);
}

}  // namespace
