// The product graph's output stays bounded and falls silent: full-scale input, jumps of
// the cutoff, silence after sound at every rate, cutoffs beyond what a low rate carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "product_graph.h"
#include "reference.h"

namespace {

constexpr double MINUS_120_DB = 1e-6 * FULL;

// The knob's cutoff for a parameter value of 0 to 1.
float cutoffAt(float parameter) { return knobCutoff(20.0f + 9980.0f * parameter); }

double largestStep(const std::vector<int32_t>& y, int32_t before = 0)
{
    double step = 0;
    for (int32_t v : y) {
        step = std::max(step, std::fabs(static_cast<double>(v) - before));
        before = v;
    }
    return step;
}

// Peak and mean of the output 2 s after the input stops, over 4096 samples.
struct Tail {
    double peak = 0, mean = 0;
};

Tail tailAfterSilence(ProductGraph& graph, int32_t clock)
{
    const std::vector<int32_t> y = graph.run(std::vector<int32_t>(2 * clock + 4096, 0));
    Tail t;
    for (size_t j = 2 * static_cast<size_t>(clock); j < y.size(); ++j) {
        t.peak = std::max(t.peak, std::fabs(static_cast<double>(y[j])));
        t.mean += y[j] / 4096.0;
    }
    return t;
}

const float KNOB[] = {20, 100, 500, 1000, 2500, 5000, 7500, 10000};

TEST(OutputBounds, SilenceAfterSoundFallsBelowMinus120dBAtEveryRate)
{
    const int32_t clocks[] = {22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    for (int32_t clock : clocks) {
        for (float v : KNOB) {
            ProductGraph graph(clock);
            graph.setCutoff(knobCutoff(v));
            graph.run(noise(clock / 2, 0.5, 1));
            const Tail t = tailAfterSilence(graph, clock);
            const std::string where = std::to_string(knobCutoff(v)) + " Hz at " + std::to_string(clock);
            EXPECT_LT(t.peak, MINUS_120_DB) << where;
            EXPECT_LT(std::fabs(t.mean), MINUS_120_DB) << where;
        }
    }
}

// A +-1.0 square at 344 Hz: the output never wraps (it would step by about 4.0), and it
// falls silent when the square stops.
TEST(OutputBounds, FullScaleSquareNeitherWrapsNorLatches)
{
    for (int32_t clock : {44100, 384000}) {
        for (float v : {20.0f, 1000.0f, 5000.0f, 10000.0f}) {
            ProductGraph graph(clock);
            graph.setCutoff(knobCutoff(v));
            std::vector<int32_t> square(clock / 2);
            for (size_t j = 0; j < square.size(); ++j)
                square[j] = std::fmod(j * 344.0 / clock, 1.0) < 0.5 ? 1 << 30 : -(1 << 30);
            const std::string where = std::to_string(knobCutoff(v)) + " Hz at " + std::to_string(clock);
            EXPECT_LE(largestStep(graph.run(square)), 2.0 * FULL) << where;
            const Tail t = tailAfterSilence(graph, clock);
            EXPECT_LT(t.peak, MINUS_120_DB) << where;
        }
    }
}

// Noise at 0.3 while the cutoff jumps between knob positions: after the jump the output
// stays within full scale, and what the jump adds to it (the difference from a filter
// that ran at the new cutoff all along) is no larger than the response of the filter at
// either cutoff to a step of the noise's whole range (0.6).
TEST(OutputBounds, CutoffJumpsStayWithinFullScaleAndTheStepResponse)
{
    const float positions[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (int32_t clock : {22050, 44100, 48000, 96000}) {
        const std::vector<int32_t> x = noise(clock + clock / 10, 0.3, 3);
        const std::vector<int32_t> settle(x.begin(), x.begin() + clock), rest(x.begin() + clock, x.end());
        auto stepPeak = [clock](float cutoff) {
            ProductGraph graph(clock);
            graph.setCutoff(cutoff);
            const std::vector<int32_t> response = graph.run(std::vector<int32_t>(clock / 10, static_cast<int32_t>(0.6 * FULL)));
            return static_cast<double>(*std::max_element(response.begin(), response.end()));
        };
        for (float to : positions) {
            ProductGraph steady(clock);
            steady.setCutoff(cutoffAt(to));
            steady.run(settle);
            const std::vector<int32_t> expected = steady.run(rest);
            for (float from : positions) {
                if (from == to) continue;
                ProductGraph graph(clock);
                graph.setCutoff(cutoffAt(from));
                graph.run(settle);
                graph.setCutoff(cutoffAt(to));
                const std::vector<int32_t> after = graph.run(rest);
                double peak = 0, added = 0;
                for (size_t j = 0; j < after.size(); ++j) {
                    peak = std::max(peak, std::fabs(static_cast<double>(after[j])));
                    added = std::max(added, std::fabs(static_cast<double>(after[j]) - expected[j]));
                }
                const std::string where = std::to_string(from) + " -> " + std::to_string(to) + " at " + std::to_string(clock);
                EXPECT_LE(peak, FULL) << where;
                EXPECT_LE(added, std::max(stepPeak(cutoffAt(from)), stepPeak(cutoffAt(to)))) << where;
            }
        }
    }
}

// Where the knob asks for cutoffs the rate cannot carry, raising it never raises the
// level of a sinusoid below the cutoff, and no level rises above the input's.
TEST(OutputBounds, LowRatesKeepAttenuatingBeyondTheBand)
{
    for (int32_t clock : {8000, 11025, 16000, 22050}) {
        for (double ratio : {0.05, 0.15, 0.3, 0.45}) {
            const double w = 2 * reference::PI * ratio;
            double previous = 1.0;
            for (float v = 1000; v <= 10000; v += 500) {
                ProductGraph graph(clock);
                graph.setCutoff(knobCutoff(v));
                const std::vector<int32_t> y = graph.run(reference::sine(8192, 0.5, w));
                const double gain = reference::amplitudeAt(y, 4096, w) / (0.5 * FULL);
                const std::string where = std::to_string(ratio * clock) + " Hz through " +
                                          std::to_string(knobCutoff(v)) + " Hz at " + std::to_string(clock);
                EXPECT_LE(gain, previous * 1.0001) << where;
                previous = gain;
            }
        }
    }
}

}  // namespace
