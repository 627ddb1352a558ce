// The adapter's conversions between host floats and Q30, against the same arithmetic done
// on the bits in integers: equal on every target and floating-point unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "plugin/samples.h"

namespace {

float fromBits(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// |x| * 2^30 truncated, from the float's fields; NaN 0, beyond 1.0 (and infinities) 2^30.
int32_t expectedQ30(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    int64_t q;
    if (magnitude > 0x7F800000u) return 0;
    if (magnitude >= 0x3F800000u) {
        q = int64_t{1} << 30;
    } else {
        const int exponent = static_cast<int>(magnitude >> 23);
        const int64_t mantissa = (magnitude & 0x7FFFFF) | (exponent ? 0x800000 : 0);
        const int shift = (exponent ? exponent : 1) - 150 + 30;  // value * 2^30 = mantissa * 2^shift
        q = shift >= 0 ? mantissa << shift : shift > -40 ? mantissa >> -shift : 0;
    }
    return static_cast<int32_t>(bits >> 31 ? -q : q);
}

TEST(Samples, FloatsToQ30)
{
    std::vector<float> x = {0.0f, -0.0f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, 1.0000001f, -7.5f, 0.5f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            fromBits(0x7F800001u), fromBits(0xFFC00001u), std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::min(), 9.3132257e-10f, -9.3132251e-10f, 3e38f};
    std::mt19937 random(1);
    for (int j = 0; j < 4000; ++j) x.push_back(fromBits(static_cast<uint32_t>(random())));
    std::uniform_real_distribution<float> d(-1.2f, 1.2f);
    for (int j = 0; j < 4000; ++j) x.push_back(d(random));
    // Whole and from an odd place for an odd length, so that the vector loop and the
    // samples after it both see every kind of input.
    for (size_t from : {size_t{0}, size_t{3}}) {
        std::vector<int32_t> q(x.size() - from * 2);
        floatToQ30(x.data() + from, q.data(), static_cast<int32_t>(q.size()));
        for (size_t j = 0; j < q.size(); ++j)
            ASSERT_EQ(q[j], expectedQ30(x[from + j])) << "input " << x[from + j] << " at " << from + j;
    }
}

TEST(Samples, Q30ToFloatsOnBothOutputs)
{
    std::vector<int32_t> q = {0, 1, -1, 1 << 30, -(1 << 30), INT32_MAX, INT32_MIN, 16777217, -16777219, 0x7FFFFFC0};
    std::mt19937 random(2);
    for (int j = 0; j < 8000; ++j) q.push_back(static_cast<int32_t>(random()));
    std::vector<float> left(q.size()), right(q.size());
    q30ToFloatPair(q.data(), left.data(), right.data(), static_cast<int32_t>(q.size()));
    for (size_t j = 0; j < q.size(); ++j) {
        // The integer rounded once to 24 bits (the double holds it exactly), then scaled.
        const float expected = std::ldexp(static_cast<float>(static_cast<double>(q[j])), -30);
        ASSERT_EQ(left[j], expected) << q[j];
        ASSERT_EQ(right[j], expected) << q[j];
    }
    // A host that gives one buffer for both channels, for a length the vector loop does
    // not divide.
    std::vector<float> both(q.size() - 5);
    q30ToFloatPair(q.data(), both.data(), both.data(), static_cast<int32_t>(both.size()));
    for (size_t j = 0; j < both.size(); ++j) ASSERT_EQ(both[j], left[j]) << q[j];
}

}  // namespace
