// Extreme signals through the plug-in binary: a full-scale square, jumps of the cutoff
// under noise, and silence after sound at every rate a host may choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "plugin_host.h"

namespace {

constexpr VstInt32 BLOCK = 512;
constexpr VstInt32 CUTOFF = 1;
constexpr double MINUS_120_DB = 1e-6;

std::vector<float> noise(size_t n, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v) x = d(random);
    return v;
}

float peak(const std::vector<float>& y, size_t from = 0)
{
    float p = 0;
    for (size_t j = from; j < y.size(); ++j) p = std::max(p, std::fabs(y[j]));
    return p;
}

// An instance at a rate with the cutoff parameter set.
struct Started {
    abuse::Instance plugin;
    Started(const char* path, float rate, float cutoff) : plugin(path)
    {
        plugin.start(rate, BLOCK);
        setCutoff(cutoff);
    }
    void setCutoff(float cutoff) { plugin.effect()->setParameter(plugin.effect(), CUTOFF, cutoff); }
};

class Signal : public ::testing::TestWithParam<abuse::PluginFile> {};

// A +-1.0 square at 344 Hz, then 2 s of silence: the output never flips sign by wrapping
// (a step of about 4), and is silent at the end.
TEST_P(Signal, FullScaleSquareThenSilence)
{
    const float rate = 44100;
    for (float cutoff : {0.0f, 0.1f, 0.5f, 1.0f}) {
        Started s(GetParam().path, rate, cutoff);
        std::vector<float> square(22050);
        for (size_t j = 0; j < square.size(); ++j) square[j] = std::fmod(j * 344.0 / rate, 1.0) < 0.5 ? 1.0f : -1.0f;
        const std::vector<float> y = s.plugin.process(square, BLOCK);
        float step = 0;
        for (size_t j = 1; j < y.size(); ++j) step = std::max(step, std::fabs(y[j] - y[j - 1]));
        EXPECT_LE(step, 2.0f) << "cutoff " << cutoff;
        const std::vector<float> silence = s.plugin.process(std::vector<float>(88200 + 4096, 0.0f), BLOCK);
        EXPECT_LT(peak(silence, 88200), MINUS_120_DB) << "cutoff " << cutoff;
    }
}

// Noise at 0.3 while the cutoff jumps between its ends and quarters: nothing goes past
// full scale, and the jump adds less to the output than a step of the noise's range (0.6).
TEST_P(Signal, CutoffJumpsStayWithinFullScale)
{
    const float positions[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (float rate : {44100.0f, 96000.0f}) {
        const std::vector<float> x = noise(static_cast<size_t>(rate * 1.1f), 0.3f, 5);
        const std::vector<float> settle(x.begin(), x.begin() + static_cast<size_t>(rate)),
            rest(x.begin() + static_cast<size_t>(rate), x.end());
        for (float to : positions) {
            Started steady(GetParam().path, rate, to);
            steady.plugin.process(settle, BLOCK);
            const std::vector<float> expected = steady.plugin.process(rest, BLOCK);
            for (float from : positions) {
                if (from == to) continue;
                Started s(GetParam().path, rate, from);
                s.plugin.process(settle, BLOCK);
                s.setCutoff(to);
                const std::vector<float> y = s.plugin.process(rest, BLOCK);
                float added = 0;
                for (size_t j = 0; j < y.size(); ++j) added = std::max(added, std::fabs(y[j] - expected[j]));
                const std::string where = std::to_string(from) + " -> " + std::to_string(to) + " at " + std::to_string(rate);
                EXPECT_LE(peak(y), 1.0f) << where;
                EXPECT_LE(added, 0.6f) << where;
            }
        }
    }
}

// Noise, then silence: 2 s later the output is below -120 dBFS, at the lowest and highest
// cutoff and every rate from 22.05 to 384 kHz.
TEST_P(Signal, SilenceAfterSoundAtEveryRate)
{
    const float rates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    for (float rate : rates) {
        for (float cutoff : {0.0f, 1.0f}) {
            Started s(GetParam().path, rate, cutoff);
            const size_t n = static_cast<size_t>(rate);
            s.plugin.process(noise(n / 2, 0.5f, 7), BLOCK);
            const std::vector<float> y = s.plugin.process(std::vector<float>(2 * n + 4096, 0.0f), BLOCK);
            float mean = 0;
            for (size_t j = 2 * n; j < y.size(); ++j) mean += y[j] / 4096;
            EXPECT_LT(peak(y, 2 * n), MINUS_120_DB) << "cutoff " << cutoff << " at " << rate;
            EXPECT_LT(std::fabs(mean), MINUS_120_DB) << "cutoff " << cutoff << " at " << rate;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Binaries, Signal, ::testing::ValuesIn(abuse::pluginFiles()),
                         [](const ::testing::TestParamInfo<abuse::PluginFile>& i) { return std::string(i.param.label); });

}  // namespace
