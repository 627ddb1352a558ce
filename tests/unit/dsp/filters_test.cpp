/*
 * Checks the one-pole and band-pass filters against separate reference arithmetic: bit for bit for
 * the integer kernels, and within a tolerance against floating point where the coefficients lose
 * fraction bits. The fixture sends samples through a real pipe in blocks of 64: it refills both
 * buffers, lets the pipe run the filter and collects the output, while the filter's history
 * carries over from block to block. The later tests do without the fixture and work on the design
 * function, the reference recursion and the whole product graph, near the top of the band where c0
 * outgrows a 31-bit fraction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "product_graph.h"
#include "reference.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/filters.h"
#include "qv/dsp/soundpipe.h"

namespace {

// A pipe with an input and an output buffer, one filter between them.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_command("QV_Soundpipe -bl %i", &pipe, 64);
        QV_command("QV_Buffer", &in);
        QV_command("QV_Buffer", &out);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its filter here; tests that delete their own
        // set the pointer to null so that it is not deleted twice.
        if (filter) QV_command("%o -delete", filter);
        QV_command("%o -delete", in);
        QV_command("%o -delete", out);
        QV_command("%o -delete", pipe);
    }
    // The cast is unchecked, so the command must create a T or a class derived from it. A filter
    // made earlier has to be deleted first, as its pointer is overwritten.
    template <class T>
    T* make(const char* command)
    {
        QV_command(command, &filter, in, out);
        return static_cast<T*>(filter);
    }
    // Runs the samples through block by block; returns what the output holds after each.
    std::vector<int32_t> run(const std::vector<int32_t>& x, int32_t outputStart = 0)
    {
        std::vector<int32_t> y;
        // The length of x must be a multiple of 64, since each pass reads a whole block.
        for (size_t p = 0; p < x.size(); p += 64) {
            for (int32_t j = 0; j < 64; ++j) {
                in->main[j] = x[p + j];
                // Refilled for each block, so that modes add and sub act on a known value and not
                // on the previous block's result.
                out->main[j] = outputStart;
            }
            pipe->process();
            y.insert(y.end(), out->main, out->main + 64);
        }
        return y;
    }

    QV_Soundpipe* pipe = nullptr;
    QV_Buffer* in = nullptr;
    QV_Buffer* out = nullptr;
    QV_Effect* filter = nullptr;
};

TEST_F(FilterTest, OnepoleCoefficientFromFrequencyAndClock)
{
    auto* hp = make<QV_Effect_Hipass>("QV_Effect_Hipass -i %o -o %o");
    QV_command("%o -f 1000", hp);
    EXPECT_EQ(hp->k, 0u);  // no clock yet
    QV_command("QV_Effect %o -clock 44100", hp);
    // The value is w / (1 + w) in units of 2^-32, with w = 2 pi f / clock: 1000 Hz at 44100 gives
    // w = 0.14248 and a quotient of 0.12471.
    EXPECT_EQ(hp->k, 535616699u);
    int32_t f = 0;
    // The fraction is dropped before the coefficient is computed, so k below is that of 1500 Hz,
    // not of 1500.9.
    QV_command("%o -f 1500.9 -f", hp, &f);
    EXPECT_EQ(f, 1500);
    EXPECT_EQ(hp->k, 756268678u);
    // A frequency or a clock of 0 gives no design; the last valid coefficient stays in force.
    QV_command("%o -f 0", hp);
    EXPECT_EQ(hp->k, 756268678u);
    QV_command("%o -f 1000", hp);
    QV_command("QV_Effect %o -clock 0", hp);
    EXPECT_EQ(hp->k, 535616699u);
}

TEST_F(FilterTest, OnepoleKernelsAreBitExact)
{
    const std::vector<int32_t> x = noise(64 * 40, 1.9, 1);  // beyond full scale: saturates
    for (const bool high : {true, false}) {
        const char* command = high ? "QV_Effect_Hipass -i %o -o %o" : "QV_Effect_Lopass -i %o -o %o";
        auto* f = make<QV_Effect_Onepole>(command);
        QV_command("QV_Effect %o -clock 48000", f);
        QV_command("%o -f 2345", f);
        const std::vector<int32_t> y = run(x);
        int32_t s = 0;
        for (size_t j = 0; j < x.size(); ++j) {
            // Both filters advance the same low-pass state. The high-pass is the input minus that
            // state, taken in 64 bits because two samples of opposite sign near 1.9 differ by more
            // than 32 bits hold; the clamp affects the output and not the state.
            s = reference::onepole(s, x[j], f->k);
            const int32_t expected = high ? reference::clamp32(static_cast<int64_t>(x[j]) - s) : s;
            ASSERT_EQ(y[j], expected) << command << " sample " << j;
        }
        QV_command("%o -delete", f);
        filter = nullptr;
    }
}

// The tolerance of 8 follows from k, about 0.1247 here: a remaining difference of 8 would move the
// state by 0.998, less than one count, so an integer recursion can stop that far from its target.
TEST_F(FilterTest, LowpassSettlesOnAConstantAndHighpassDecays)
{
    const std::vector<int32_t> x(64 * 100, static_cast<int32_t>(0.5 * FULL));
    for (const bool high : {true, false}) {
        const char* command = high ? "QV_Effect_Hipass -i %o -o %o" : "QV_Effect_Lopass -i %o -o %o";
        auto* f = make<QV_Effect_Onepole>(command);
        QV_command("QV_Effect %o -clock 44100", f);
        QV_command("%o -f 1000", f);
        const int32_t last = run(x).back();
        if (high)
            EXPECT_LE(std::abs(last), 8) << command;
        else
            EXPECT_LE(std::abs(last - x.back()), 8) << command;
        QV_command("%o -delete", f);
        filter = nullptr;
    }
}

TEST_F(FilterTest, ZeroCoefficientHoldsTheLowpassAndPassesTheHighpass)
{
    // Without a frequency and a clock k is 0, so the low-pass state stays at its initial 0 and the
    // high-pass subtracts nothing.
    make<QV_Effect_Hipass>("QV_Effect_Hipass -i %o -o %o");
    const std::vector<int32_t> x = noise(64, 1.0, 2);
    EXPECT_EQ(run(x), x);
}

TEST_F(FilterTest, ModeAddAddsForLowpassAndBandpassButNotHighpass)
{
    // Noise at half scale leaves room for the added 1000, so no sample saturates and the sums
    // compare exactly.
    const std::vector<int32_t> x = noise(64, 0.5, 3);
    const int32_t start = 1000;
    struct Case {
        const char* command;
        bool adds;
    } cases[] = {{"QV_Effect_Lopass -i %o -o %o -mode add", true},
                 {"QV_Effect_Bapass -i %o -o %o -q .618 -mode add", true},
                 {"QV_Effect_Hipass -i %o -o %o -mode add", false}};
    for (const Case& c : cases) {
        QV_command(c.command, &filter, in, out);
        QV_command("QV_Effect %o -clock 44100", filter);
        QV_command("%o -f 1500", filter);
        const std::vector<int32_t> plain = [&] {
            QV_command("QV_Effect %o -mode set", filter);
            return run(x, start);
        }();
        // Clears the history left by the first run; otherwise the second would start from another
        // state and differ for reasons other than the mode.
        filter->reset();
        QV_command("QV_Effect %o -mode add", filter);
        const std::vector<int32_t> added = run(x, start);
        for (size_t j = 0; j < x.size(); ++j)
            ASSERT_EQ(added[j], c.adds ? plain[j] + start : plain[j]) << c.command << " sample " << j;
        QV_command("%o -delete", filter);
        filter = nullptr;
    }
}

TEST_F(FilterTest, BandpassCoefficientsAt1500Hz)
{
    auto* bp = make<QV_Effect_Bapass>("QV_Effect_Bapass -i %o -o %o -q .618 -mode sub");
    QV_command("QV_Effect %o -clock 44100", bp);
    QV_command("%o -f 1500", bp);
    const QV_Effect_Bapass::Coefficients c = bp->coefficients();
    EXPECT_EQ(c.fraction, 31);
    EXPECT_NEAR(c.c0 / 2147483648.0, 0.11718, 5e-6);
    EXPECT_NEAR(c.c1 / 2147483648.0, 0.19310, 5e-6);
    EXPECT_NEAR(c.c2 / 2147483648.0, 0.09655, 5e-6);
    // Truncated from the stated expressions.
    const reference::Prototype p = reference::prototype(1500.0, 0.618f, 44100.0);
    // Scaled by 2^30 where the other two use 2^31: with 31 fraction bits c0 holds half of (2e + 1)
    // / (e + g).
    EXPECT_EQ(c.c0, static_cast<int32_t>((2 * p.e + 1) / (p.e + p.g) * 1073741824.0));
    EXPECT_EQ(c.c1, static_cast<int32_t>(2 * p.e / (p.e + p.g) * 2147483648.0));
    EXPECT_EQ(c.c2, static_cast<int32_t>(p.e / (p.e + p.g) * 2147483648.0));
}

TEST_F(FilterTest, BandpassKeepsItsCoefficientsWithoutADesign)
{
    auto* bp = make<QV_Effect_Bapass>("QV_Effect_Bapass -i %o -o %o -f 1500 -q .618");
    EXPECT_EQ(bp->coefficients().c2, 0);  // no clock yet
    QV_command("QV_Effect %o -clock 44100", bp);
    const QV_Effect_Bapass::Coefficients c = bp->coefficients();
    float q = 0;
    // Neither q = 1 nor q = 0 yields a design, so the coefficients for .618 must survive both.
    for (const char* command : {"%o -q 1 -q", "%o -q 0.0 -q"}) {
        QV_command(command, bp, &q);
        EXPECT_EQ(bp->coefficients().c0, c.c0) << command;
        EXPECT_EQ(bp->coefficients().c2, c.c2) << command;
    }
    // The valid q comes first and restores the earlier design, so the frequency of 0 is the one
    // setting left to be refused. The next command does the same with the clock.
    QV_command("%o -q .618 -f 0", bp);
    EXPECT_EQ(bp->coefficients().c1, c.c1);
    QV_command("%o -f 1500 -clock 0", bp);
    EXPECT_EQ(bp->coefficients().c1, c.c1);
}

// Beyond full scale, in mode sub, through changes of the design in the plain range, in
// the narrower-fraction range and back.
TEST_F(FilterTest, BandpassKernelIsBitExact)
{
    auto* bp = make<QV_Effect_Bapass>("QV_Effect_Bapass -i %o -o %o -q .618 -mode sub");
    QV_command("QV_Effect %o -clock 44100", bp);
    // 2560 samples make four parts of 640, ten whole blocks for each frequency below.
    const std::vector<int32_t> x = noise(64 * 40, 1.99, 4);
    const int32_t start = static_cast<int32_t>(0.9 * FULL);
    reference::Bandpass r{0, 0, 0};
    std::vector<int32_t> y;
    size_t at = 0;
    for (const float f : {3000.0f, 40.0f, 9990.0f, 1500.0f}) {
        QV_command("%o -f %f", bp, static_cast<double>(f));
        const QV_Effect_Bapass::Coefficients c = bp->coefficients();
        // One reference filter serves all four frequencies, so its history passes through each
        // change of design as the tested filter's does. A fresh one for each part would miss
        // errors at the changes.
        r.redesign(c.c0, c.c1, c.c2, c.fraction, c.omega);
        const std::vector<int32_t> part(x.begin() + at, x.begin() + at + 640);
        const std::vector<int32_t> got = run(part, start);
        // Mode sub takes the filter's output from what the buffer held, in 64 bits before
        // clamping: from a start of 0.9, an output below -1.1 already goes past the 2.0 that 32
        // bits can hold.
        for (size_t j = 0; j < part.size(); ++j)
            ASSERT_EQ(got[j], reference::clamp32(int64_t{start} - r.step(part[j]))) << f << " Hz, sample " << j;
        at += part.size();
    }
}

TEST_F(FilterTest, SwitchedBackOnAFilterStartsFromSilence)
{
    auto* bp = make<QV_Effect_Bapass>("QV_Effect_Bapass -i %o -o %o -q .618");
    QV_command("QV_Effect %o -clock 44100", bp);
    QV_command("%o -f 700", bp);
    const std::vector<int32_t> x = noise(64 * 4, 0.5, 5);
    const std::vector<int32_t> fresh = run(x);
    QV_command("QV_Effect %o -on 0", bp);
    run(x);
    // The history is cleared once the filter has gone off, and the second run below must not fill
    // it again.
    EXPECT_EQ(bp->y1, 0);
    EXPECT_EQ(bp->x1, 0);
    run(x);
    QV_command("QV_Effect %o -on 1", bp);
    // Real signal in this block would leave history behind and be blended by the switch, and the
    // next run could not match the fresh one.
    run(std::vector<int32_t>(64, 0));  // the switching block: silence keeps the state clear
    EXPECT_EQ(run(x), fresh);
}

TEST_F(FilterTest, NullBuffersAreNeitherReadNorWritten)
{
    // No -o is given, so the output is null. If the noise reached the recursion, y1 would be
    // expected to move away from 0.
    QV_command("QV_Effect_Bapass -i %o -f 1000 -q .5 -clock 44100", &filter, in);
    out->main[0] = 77;
    run(noise(64, 0.5, 6));
    EXPECT_EQ(static_cast<QV_Effect_Bapass*>(filter)->y1, 0);
}

// ---- the band-pass near and above 0.2251 * clock ----------------------------------

// Literally keeping the low 32 bits of c0 once C0 reaches 1 turns the coefficient
// negative, and the recursion runs away.
TEST(BandpassTopOfBand, LowBitsOfC0WouldDiverge)
{
    const reference::Prototype p = reference::prototype(10000.0, 0.618f, 44100.0);
    const double c0 = (2 * p.e + 1) / (p.e + p.g) * 1073741824.0;
    // The premise of the test: c0 does not fit in 32 bits here, so keeping the low bits changes
    // its sign.
    ASSERT_GT(c0, 2147483647.0);
    reference::Bandpass literal{reference::low32(static_cast<int64_t>(c0)),
                                static_cast<int32_t>(2 * p.e / (p.e + p.g) * 2147483648.0),
                                static_cast<int32_t>(p.e / (p.e + p.g) * 2147483648.0)};
    double peak = 0;
    // One sample of 0.25 followed by silence: a stable filter would die away, while this one must
    // pass full scale, four times its input.
    literal.step(static_cast<int32_t>(0.25 * FULL));
    for (int j = 0; j < 200; ++j) peak = std::fmax(peak, std::fabs(literal.step(0)));
    EXPECT_GT(peak, FULL);
}

// Above the plain range the coefficients lose fraction bits but compute the same
// difference equation as the floating-point filter; above 0.3 * clock the design is held
// there, where the equation is still stable, and the gain falls as held / asked.
TEST(BandpassTopOfBand, ComputesTheDifferenceEquationWithFewerFractionBits)
{
    // designed is the smaller of f and 0.3 * clock. For 10000 Hz at 32000 that is 9600, and the
    // ideal filter's gain is scaled by 9600 / 10000 = 0.96.
    struct Case {
        double f;
        int32_t clock;
        double designed;
    } cases[] = {{9927.9, 44100, 9927.9}, {10000, 44100, 10000}, {10000, 32000, 9600}, {6000, 22050, 6000},
                 {10000, 22050, 6615}, {10000, 24000, 7200}};
    for (const Case& c : cases) {
        const QV_Effect_Bapass::Coefficients k = QV_Effect_Bapass::design(static_cast<float>(c.f), 0.618f, c.clock, {});
        EXPECT_LT(k.fraction, 31) << c.f << " Hz at " << c.clock;
        reference::FloatBandpass ideal{reference::prototype(static_cast<float>(c.designed), 0.618f, c.clock),
                                       c.designed / c.f};
        reference::Bandpass fixed{k.c0, k.c1, k.c2, k.fraction};
        double worst = 0;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> d(-0.9, 0.9);
        for (int j = 0; j < 20000; ++j) {
            // Noise for the first half, then silence, so that the state left at the end shows
            // whether the filter rings on.
            const double x = j < 10000 ? d(random) : 0.0;
            const int32_t xi = static_cast<int32_t>(x * FULL);
            // The ideal filter gets the input already rounded to an integer, so the difference
            // measures the filter's own arithmetic and not the rounding of x.
            worst = std::fmax(worst, std::fabs(fixed.step(xi) / FULL - ideal.step(xi / FULL)));
        }
        EXPECT_LT(worst, 1e-6) << c.f << " Hz at " << c.clock;
        // Rounded to nearest, the narrower fraction may keep a limit cycle of a few steps.
        EXPECT_LE(std::abs(fixed.y1) + std::abs(fixed.y2), 16) << "rings on at " << c.f << " Hz, " << c.clock;
    }
}

// Every cutoff the knob reaches, at every clock from 22050 Hz to 192 kHz: an impulse
// dies away, a constant is removed, and a sinusoid high in the band comes out as the
// floating-point transfer function of the same difference equations says.
TEST(BandpassTopOfBand, ProductGraphIsStableOverTheWholeKnobAtEveryClock)
{
    const int32_t clocks[] = {22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    const float knob[] = {20, 500, 2000, 4000, 6000, 8000, 9000, 9500, 9800, 9950, 9990, 10000};
    for (int32_t clock : clocks) {
        for (float v : knob) {
            const float f = knobCutoff(v);
            ProductGraph graph(clock);
            graph.setCutoff(f);
            const std::string where = std::to_string(f) + " Hz at " + std::to_string(clock);

            // The impulse, the constant and the sinusoid go through the same graph in turn, so
            // each starts on what the one before left behind.
            std::vector<int32_t> impulse(clock, 0);
            impulse[0] = static_cast<int32_t>(0.9 * FULL);
            const std::vector<int32_t> response = graph.run(impulse);
            const auto tail = std::minmax_element(response.end() - 512, response.end());
            // The minimum is negated to get the peak magnitude of either sign over the last 512
            // samples of one second; the limit is -120 dB, about 1073 counts.
            EXPECT_LT(std::max(-*tail.first, *tail.second), 1e-6 * FULL) << where;

            const std::vector<int32_t> constant = graph.run(std::vector<int32_t>(clock, static_cast<int32_t>(0.5 * FULL)));
            EXPECT_LT(std::abs(constant.back()), 1e-6 * FULL) << where;

            // The sinusoid lies at 0.45 of the clock, in radians per sample, so it stays just
            // below half the clock at every rate.
            const double w = 2 * reference::PI * 0.45;
            const std::vector<int32_t> high = graph.run(reference::sine(8192, 0.5, w));
            const double expected = 0.5 * FULL * std::abs(reference::productResponse(f, clock, w));
            // The tolerance is 0.1 percent of the expected amplitude, so it tightens along with
            // the level where the graph attenuates strongly.
            EXPECT_NEAR(reference::amplitudeAt(high, 4096, w), expected, 0.001 * expected) << where;
        }
    }
}

}  // namespace
