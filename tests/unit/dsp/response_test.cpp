#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "product_graph.h"
#include "reference.h"

namespace {

constexpr double FULL = 1073741824.0;

// The measured magnitude response of the product graph matches the floating-point
// transfer function of its difference equations within 0.01 dB down to -60 dB.
TEST(ProductResponse, MatchesTheFloatingPointTransferFunction)
{
    for (int32_t clock : {44100, 48000, 96000}) {
        for (float cutoff : {100.0f, 1000.0f, 5000.0f}) {
            ProductGraph graph(clock);
            graph.setCutoff(cutoff);
            int measured = 0;
            for (double hz = 20; hz < 0.49 * clock; hz *= 1.25) {
                const double w = 2 * reference::PI * hz / clock;
                const double expected = std::abs(reference::productResponse(cutoff, clock, w));
                if (20 * std::log10(expected) < -60) continue;
                // Long enough to settle at 20 Hz, then whole periods are not needed: the fit
                // takes the sine, the cosine and the offset apart.
                const std::vector<int32_t> y = graph.run(reference::sine(clock / 2 + 16384, 0.5, w));
                const double gain = reference::amplitudeAt(y, clock / 2, w) / (0.5 * FULL);
                EXPECT_NEAR(20 * std::log10(gain), 20 * std::log10(expected), 0.01)
                    << hz << " Hz through " << cutoff << " Hz at " << clock;
                ++measured;
            }
            EXPECT_GE(measured, 15);
        }
    }
}

// Switched off, the graph passes its input unchanged from the block after the switch;
// the switching block itself is a crossfade from the filtered to the plain signal.
TEST(ProductResponse, SwitchedOffPassesTheInputAfterTheSwitchingBlock)
{
    ProductGraph graph(44100);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<int32_t> x(512 * 8);
    for (int32_t& v : x) v = static_cast<int32_t>(d(random) * FULL);

    const std::vector<int32_t> before(x.begin(), x.begin() + 512 * 4);
    const std::vector<int32_t> filtered = graph.run(before);
    graph.setOn(false);
    const std::vector<int32_t> switching(x.begin() + 512 * 4, x.begin() + 512 * 5);
    const std::vector<int32_t> faded = graph.run(switching);
    const std::vector<int32_t> after(x.begin() + 512 * 5, x.end());
    EXPECT_EQ(graph.run(after), after);

    // The filter's output for the switching block, as if it had stayed on.
    ProductGraph steady(44100);
    steady.run(before);
    const std::vector<int32_t> wouldBe = steady.run(switching);
    for (int32_t j = 0; j < 512; ++j) {
        const int64_t expected = (static_cast<int64_t>(wouldBe[j]) * (512 - j) + static_cast<int64_t>(switching[j]) * j) / 512;
        ASSERT_EQ(faded[j], expected) << "sample " << j;
    }
    EXPECT_NE(filtered, before);
}

// Switched back on, the filter starts from silence and fades in over one block.
TEST(ProductResponse, SwitchedOnFadesTheFilterIn)
{
    ProductGraph graph(48000);
    graph.setOn(false);
    const std::vector<int32_t> x = reference::sine(512 * 3, 0.5, 2 * reference::PI * 50 / 48000);
    graph.run(std::vector<int32_t>(x.begin(), x.begin() + 512));
    graph.setOn(true);
    const std::vector<int32_t> block(x.begin() + 512, x.begin() + 1024);
    const std::vector<int32_t> faded = graph.run(block);

    ProductGraph fresh(48000);
    const std::vector<int32_t> filtered = fresh.run(block);
    for (int32_t j = 0; j < 512; ++j) {
        const int64_t expected = (static_cast<int64_t>(block[j]) * (512 - j) + static_cast<int64_t>(filtered[j]) * j) / 512;
        ASSERT_EQ(faded[j], expected) << "sample " << j;
    }
    const std::vector<int32_t> rest(x.begin() + 1024, x.end());
    EXPECT_EQ(graph.run(rest), fresh.run(rest));
}

}  // namespace
