#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/deline.h"
#include "qv/dsp/fourier.h"
#include "qv/dsp/noisegate.h"
#include "qv/dsp/soundpipe.h"
#include "tests/unit/fourier/reference.h"

using namespace qvtest;

namespace {

constexpr int32_t kSpectrum = 512;  // L: N = 256 complex values
constexpr int32_t kBlock = 512;     // samples of signal per block
constexpr int32_t kUnity = 2097151;

// A gate on an input spectrum of 512 samples and a signal of 512, made by commands
// outside any pipe and run by calling process() directly.
class Gate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QV_command("QV_Buffer -l %i", &spectrum, kSpectrum), QV_OK);
        ASSERT_EQ(QV_command("QV_Buffer -l %i", &signal, kBlock), QV_OK);
        ASSERT_EQ(QV_command("QV_Fourier_Noisegate -i %o -s %o -o1 -o2", &gate, spectrum, signal, &first, &second),
                  QV_OK);
    }

    void TearDown() override
    {
        QV_command("%o -delete", gate);
        QV_command("%o -delete", spectrum);
        QV_command("%o -delete", signal);
    }

    static void fillRandom(QV_Buffer* b, int32_t amplitude, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int32_t> sample(-amplitude, amplitude);
        for (int32_t i = 0; i < b->length(); ++i) b->main[i] = sample(random);
    }

    // A periodic signal whose every block is the same, so that its spectrum is too.
    void fillSteadyTone()
    {
        for (int32_t j = 0; j < kBlock; ++j)
            signal->main[j] = static_cast<int32_t>(std::lround(3.0e8 * std::cos(2 * M_PI * 16 * j / 256.0)));
    }

    QV_Buffer* spectrum = nullptr;
    QV_Buffer* signal = nullptr;
    QV_Fourier_Noisegate* gate = nullptr;
    QV_Buffer* first = nullptr;
    QV_Buffer* second = nullptr;
};

TEST_F(Gate, SizesEverythingFromTheInputSpectrum)
{
    QV_Buffer* profile = nullptr;
    int32_t profileLength = 0;
    ASSERT_EQ(QV_command("%o -w", gate, &profile), QV_OK);
    ASSERT_EQ(QV_command("%o -l", profile, &profileLength), QV_OK);
    EXPECT_EQ(profileLength, 129);
    for (QV_Fourier_Transform* t :
         {gate->kernel, gate->firstHalf, gate->secondHalf, gate->analysis, gate->delayedSpectrum}) {
        EXPECT_EQ(t->exponent, 7);
        EXPECT_EQ(t->size(), 256);
        EXPECT_EQ(t->spectrum->length(), kSpectrum);
    }
    EXPECT_EQ(gate->gain->length(), kSpectrum);
    EXPECT_EQ(gate->delayed->length(), kBlock);
    EXPECT_EQ(first->length(), kSpectrum);
    EXPECT_EQ(second->length(), kSpectrum);
    for (int32_t i = 0; i < profileLength; ++i) EXPECT_EQ(profile->main[i], 0);
    for (int32_t i = 0; i < kSpectrum; i += 2) {
        EXPECT_EQ(gate->gain->main[i], kUnity);
        EXPECT_EQ(gate->gain->main[i + 1], 0);
    }
}

TEST_F(Gate, BeforeLearningBothOutputsAreTheInputSpectrum)
{
    fillRandom(spectrum, 1 << 28, 11);
    fillRandom(signal, 1 << 28, 12);
    gate->process();

    // Unity gains make the kernel an impulse at its first value (about N times the gain),
    // with only rounding after it; the second half's spectrum is nothing but rounding.
    const int32_t* kernel = gate->kernel->spectrum->main;
    EXPECT_NEAR(kernel[0], 256.0 * kUnity, 256.0 * kUnity * 1e-5);
    for (int32_t j = 1; j < kSpectrum; ++j) EXPECT_NEAR(kernel[j], 0, 256) << "integer " << j;
    for (int32_t j = 0; j < kSpectrum; ++j)
        EXPECT_NEAR(gate->secondHalf->spectrum->main[j], 0, 16) << "integer " << j;

    // 2097151 * 1024 / (2^31 - 1) is 1 less 5 parts in ten million; the fixed-point kernel
    // adds a few parts in a million of the largest value.
    auto equalsInput = [&](const QV_Buffer* out) {
        for (int32_t j = 0; j < kSpectrum; ++j)
            EXPECT_NEAR(out->main[j], spectrum->main[j], (1 << 28) * 1e-5) << "integer " << j;
    };
    equalsInput(second);
    // The first output used the previous block's kernel: none yet.
    for (int32_t j = 0; j < kSpectrum; ++j) EXPECT_EQ(first->main[j], 0);

    fillRandom(signal, 1 << 28, 13);
    gate->process();
    equalsInput(first);
    equalsInput(second);
}

TEST_F(Gate, LearningMovesTheProfileTowardASteadyMagnitude)
{
    ASSERT_EQ(QV_command("%o -a 1", gate), QV_OK);
    fillSteadyTone();
    const int32_t bin = 16;
    std::vector<double> magnitudes;
    for (int32_t block = 0; block < 60; ++block) {
        const int32_t p = gate->profile->main[bin];
        gate->process();
        const int32_t* a = gate->analysis->spectrum->main;
        const double m = std::hypot(a[2 * bin], a[2 * bin + 1]);
        magnitudes.push_back(m);
        // A tenth of the way from the profile before the block to this block's magnitude.
        EXPECT_EQ(gate->profile->main[bin], static_cast<int32_t>(p + 0.1 * (m - p))) << "block " << block;
    }
    const double m0 = magnitudes.back();
    EXPECT_NEAR(magnitudes.front(), m0, m0 * 1e-6);
    EXPECT_GT(m0, 1e6);
    EXPECT_NEAR(gate->profile->main[bin], m0, m0 * 0.01);
    // The gain of the bin and of its mirror falls toward 0.
    EXPECT_LT(gate->gain->main[2 * bin], kUnity / 50);
    EXPECT_EQ(gate->gain->main[2 * (256 - bin)], gate->gain->main[2 * bin]);
    EXPECT_EQ(gate->gain->main[2 * bin + 1], 0);
}

TEST_F(Gate, SilentBinsKeepUnityGain)
{
    ASSERT_EQ(QV_command("%o -a 1", gate), QV_OK);
    for (int32_t block = 0; block < 3; ++block) gate->process();
    for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(gate->profile->main[i], 0);
    for (int32_t j = 0; j < kSpectrum; j += 2) EXPECT_EQ(gate->gain->main[j], kUnity) << "integer " << j;
}

TEST_F(Gate, LearningOptionAnswersOneOrZero)
{
    struct Case { int32_t given; int32_t answer; };
    for (const Case c : {Case{5, 1}, Case{0, 0}, Case{-1, 1}}) {
        int32_t answer = -7;
        ASSERT_EQ(QV_command("%o -a %i -a", gate, c.given, &answer), QV_OK);
        EXPECT_EQ(answer, c.answer) << c.given;
    }
}

TEST_F(Gate, DelayLineDelaysTheSignalByItsTap)
{
    // The one tap of 512 reads the sample stored 513 samples earlier.
    std::memset(signal->main, 0, sizeof(int32_t) * kBlock);
    signal->main[0] = 1 << 29;
    gate->process();
    for (int32_t j = 0; j < kBlock; ++j) EXPECT_EQ(gate->delayed->main[j], 0) << "sample " << j;
    signal->main[0] = 0;
    gate->process();
    EXPECT_NEAR(gate->delayed->main[1], 1 << 29, 1 << 8);
    EXPECT_EQ(gate->delayed->main[0], 0);
    EXPECT_EQ(gate->delayed->main[2], 0);
}

TEST(GateSetup, ProcessesOnlyOnceInputSignalAndOutputsAreSet)
{
    QV_Buffer* spectrum = nullptr;
    QV_Buffer* signal = nullptr;
    QV_Buffer* out = nullptr;
    QV_Fourier_Noisegate* gate = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer -l 64", &spectrum), QV_OK);
    ASSERT_EQ(QV_command("QV_Buffer -l 64", &signal), QV_OK);
    ASSERT_EQ(QV_command("QV_Fourier_Noisegate", &gate), QV_OK);
    for (int32_t j = 0; j < 64; ++j) spectrum->main[j] = 1000 + j;

    // Asked before -i, the outputs have no length to be made with.
    void* o1 = reinterpret_cast<void*>(1);
    ASSERT_EQ(QV_command("%o -o1", gate, &o1), QV_OK);
    EXPECT_EQ(o1, nullptr);
    gate->process();

    ASSERT_EQ(QV_command("%o -i %o", gate, spectrum), QV_OK);
    gate->process();
    ASSERT_EQ(QV_command("%o -s %o", gate, signal), QV_OK);
    gate->process();
    ASSERT_EQ(QV_command("%o -o1 -o2 %o", gate, &o1, nullptr), QV_OK);
    gate->process();
    EXPECT_EQ(static_cast<QV_Buffer*>(o1)->main[0], 0);

    ASSERT_EQ(QV_command("QV_Buffer -l 64", &out), QV_OK);
    ASSERT_EQ(QV_command("%o -o2 %o", gate, out), QV_OK);
    gate->process();
    EXPECT_NEAR(out->main[0], 1000, 2);
    QV_command("%o -delete", gate);
    QV_command("%o -delete", out);
    QV_command("%o -delete", spectrum);
    QV_command("%o -delete", signal);
}

TEST(GateSetup, RefusesInputSpectraThatAreNoPowerOfTwoFrom4To8192)
{
    QV_Fourier_Noisegate* gate = nullptr;
    ASSERT_EQ(QV_command("QV_Fourier_Noisegate", &gate), QV_OK);
    QV_Buffer* good = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer -l 16", &good), QV_OK);
    ASSERT_EQ(QV_command("%o -i %o", gate, good), QV_OK);
    for (int32_t length : {0, 2, 500, 16384, 12}) {
        QV_Buffer* bad = nullptr;
        ASSERT_EQ(QV_command("QV_Buffer -l %i", &bad, length), QV_OK);
        void* input = nullptr;
        ASSERT_EQ(QV_command("%o -i %o -i", gate, bad, &input), QV_OK);
        EXPECT_EQ(input, good) << length;
        EXPECT_EQ(gate->kernel->exponent, 2) << length;
        EXPECT_EQ(gate->profile->length(), 5) << length;
        QV_command("%o -delete", bad);
    }
    ASSERT_EQ(QV_command("%o -i %o", gate, nullptr), QV_OK);
    EXPECT_EQ(gate->input, good);

    QV_Buffer* smallest = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer -l 4", &smallest), QV_OK);
    ASSERT_EQ(QV_command("%o -i %o", gate, smallest), QV_OK);
    EXPECT_EQ(gate->kernel->size(), 2);
    EXPECT_EQ(gate->profile->length(), 2);
    QV_command("%o -delete", gate);
    QV_command("%o -delete", good);
    QV_command("%o -delete", smallest);
}

TEST(GateSetup, SubEffectsStayOutOfTheCurrentPipe)
{
    QV_Soundpipe* pipe = nullptr;
    QV_Buffer* signal = nullptr;
    QV_Buffer* spectrum = nullptr;
    QV_Fourier_Noisegate* gate = nullptr;
    QV_Buffer* first = nullptr;
    QV_Buffer* second = nullptr;
    ASSERT_EQ(QV_command("QV_Soundpipe -bl 64", &pipe), QV_OK);
    ASSERT_EQ(QV_command("QV_Buffer", &signal), QV_OK);
    ASSERT_EQ(QV_command("QV_Buffer -l 128", &spectrum), QV_OK);
    ASSERT_EQ(QV_command("QV_Fourier_Noisegate -i %o -s %o -o1 -o2", &gate, spectrum, signal, &first, &second),
              QV_OK);
    EXPECT_EQ(pipe->effects.count, 1);
    EXPECT_EQ(pipe->effects.first()->data, gate);
    for (QV_Effect* e : {static_cast<QV_Effect*>(gate->kernel), static_cast<QV_Effect*>(gate->firstHalf),
                         static_cast<QV_Effect*>(gate->secondHalf), static_cast<QV_Effect*>(gate->analysis),
                         static_cast<QV_Effect*>(gate->delayedSpectrum), static_cast<QV_Effect*>(gate->delay)})
        EXPECT_EQ(e->pipe, nullptr);
    // The signal, the spectrum and the two outputs made by the queries; none of the gate's
    // own buffers.
    EXPECT_EQ(pipe->buffers.count, 4);
    EXPECT_EQ(QV_Soundpipe::current, pipe);

    for (int32_t j = 0; j < 128; ++j) spectrum->main[j] = 5000;
    pipe->process();
    pipe->process();
    // Run once per block: every half transform saw exactly its own half once.
    EXPECT_EQ(gate->firstHalf->history->position, 0);
    EXPECT_NEAR(first->main[0], 5000, 2);
    EXPECT_NEAR(second->main[0], 5000, 2);

    QV_command("%o -delete", gate);
    QV_command("%o -delete", spectrum);
    QV_command("%o -delete", signal);
    QV_command("%o -delete", pipe);
}

TEST(GateSetup, HandedInOutputsStayWithTheirMaker)
{
    // The outputs the -o1 and -o2 queries make go with the gate (the fixture never deletes
    // them); buffers handed in, also replaced ones and one in both slots, stay alive.
    QV_Buffer* spectrum = nullptr;
    QV_Buffer* both = nullptr;
    QV_Buffer* replaced = nullptr;
    QV_Buffer* made = nullptr;
    QV_Fourier_Noisegate* gate = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer -l 32", &spectrum), QV_OK);
    ASSERT_EQ(QV_command("QV_Buffer -l 32", &both), QV_OK);
    ASSERT_EQ(QV_command("QV_Buffer -l 32", &replaced), QV_OK);
    ASSERT_EQ(QV_command("QV_Fourier_Noisegate -i %o -o1 -o1 %o -o1 %o -o2 %o", &gate, spectrum, &made, replaced,
                         both, both),
              QV_OK);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(gate->madeOutputs.size(), 1u);
    QV_command("%o -delete", gate);
    EXPECT_EQ(replaced->length(), 32);
    EXPECT_EQ(both->length(), 32);
    QV_command("%o -delete", both);
    QV_command("%o -delete", replaced);
    QV_command("%o -delete", spectrum);
}


// The gate as its steps are stated, built on the reference transform: N = 32 bins over
// 24 blocks of 32 signal samples (the delayed signal arrives after 16), learning on,
// then off, then on again, so that gains fall below 1 and stay there. Bit for bit.
TEST(GateReference, BlocksMatchTheStatedStepsBitForBit)
{
    constexpr int32_t L = 64, N = L / 2, M = N / 2 + 1, S = 4;  // S: the transforms' exponent
    QV_Buffer* in = nullptr;
    QV_Buffer* signal = nullptr;
    QV_Fourier_Noisegate* gate = nullptr;
    QV_Buffer* first = nullptr;
    QV_Buffer* second = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer -l %i", &in, L), QV_OK);
    ASSERT_EQ(QV_command("QV_Buffer -l %i", &signal, N), QV_OK);
    ASSERT_EQ(QV_command("QV_Fourier_Noisegate -i %o -s %o -o1 -o2", &gate, in, signal, &first, &second), QV_OK);

    const double k = 1024.0 / 2147483647.0;
    auto filter = [&](const std::vector<int32_t>& x, const std::vector<int32_t>& h1, const std::vector<int32_t>& d,
                      const std::vector<int32_t>& h2) {
        std::vector<int32_t> out(L);
        for (int32_t i = 0; i < N; ++i) {
            const double ar = x[2 * i], ai = x[2 * i + 1], br = h1[2 * i], bi = -double(h1[2 * i + 1]);
            const double cr = d[2 * i], ci = d[2 * i + 1], er = h2[2 * i], ei = -double(h2[2 * i + 1]);
            out[2 * i] = static_cast<int32_t>((ar * br - ai * bi) * k + (cr * er - ci * ei) * k);
            out[2 * i + 1] = static_cast<int32_t>((ar * bi + ai * br) * k + (cr * ei + ci * er) * k);
        }
        return out;
    };

    std::vector<int32_t> profile(M, 0), gains(L, 0), h1(L, 0), h2(L, 0);
    for (int32_t i = 0; i < N; ++i) gains[2 * i] = 2097151;
    std::mt19937 random(23);
    int32_t belowOne = 0;
    for (int32_t block = 0; block < 24; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        const bool learning = block < 8 || block >= 16;
        QV_command("%o -a %i", gate, learning ? 1 : 0);
        std::vector<int32_t> x(L), y(N);
        for (int32_t& v : x) v = static_cast<int32_t>(random()) >> 6;
        // A steady tone under noise: the profile learns the noise, the tone keeps its gain.
        for (int32_t j = 0; j < N; ++j)
            y[j] = static_cast<int32_t>(4.0e8 * std::cos(2 * M_PI * 3 * j / N)) + (static_cast<int32_t>(random()) >> 3);
        std::copy(x.begin(), x.end(), in->main);
        std::copy(y.begin(), y.end(), signal->main);
        gate->process();

        // The delay line is an effect of its own with its own arithmetic (a tap of 512 at
        // an amplitude just under 1): its output is taken as it is.
        const std::vector<int32_t> delayed(gate->delayed->main, gate->delayed->main + N);
        const std::vector<int32_t> d = referenceTransform(delayed, S, false, false);
        const std::vector<int32_t> expectedFirst = filter(x, h1, d, h2);
        const std::vector<int32_t> a = referenceTransform(y, S, false, true);
        for (int32_t i = 0; i < M; ++i) {
            double m = std::sqrt(double(a[2 * i]) * a[2 * i] + double(a[2 * i + 1]) * a[2 * i + 1]);
            const double p = profile[i];
            if (learning) profile[i] = static_cast<int32_t>(p + 0.1 * (m - p));
            if (m < p) m = p;
            const double g = m == 0 ? 1.0 : (m - p) / m;
            const int32_t G = static_cast<int32_t>(g * 2147483647 / 1024);
            belowOne += G < 2097151;
            gains[2 * i] = G;
            gains[2 * i + 1] = 0;
            if (i > 0) {
                gains[2 * (N - i)] = G;
                gains[2 * (N - i) + 1] = 0;
            }
        }
        std::vector<int32_t> kernel = referenceTransform(gains, S, true, false);
        for (int32_t j = 0; j < N / 2; ++j) {
            kernel[j] = kernel[2 * j];
            kernel[N + j] = kernel[N + 2 * j];
        }
        for (int32_t j = N / 2; j < N; ++j) kernel[j] = kernel[N + j] = 0;
        h1 = referenceTransform(std::vector<int32_t>(kernel.begin(), kernel.begin() + N), S, false, false);
        h2 = referenceTransform(std::vector<int32_t>(kernel.begin() + N, kernel.end()), S, false, false);
        const std::vector<int32_t> expectedSecond = filter(x, h1, d, h2);

        EXPECT_EQ(std::vector<int32_t>(first->main, first->main + L), expectedFirst);
        EXPECT_EQ(std::vector<int32_t>(second->main, second->main + L), expectedSecond);
        QV_Buffer* w = nullptr;
        QV_command("%o -w", gate, &w);
        EXPECT_EQ(std::vector<int32_t>(w->main, w->main + M), profile);
    }
    EXPECT_GT(belowOne, 24 * M / 2);  // most gains were below 1
    QV_command("%o -delete", gate);
    QV_command("%o -delete", in);
    QV_command("%o -delete", signal);
}

}  // namespace
