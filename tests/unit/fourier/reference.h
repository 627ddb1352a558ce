#pragma once
// Independent references for the spectral tests: the arithmetic as it is stated, in plain
// loops that share nothing with the kernels.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace qvtest {

// The transform as its arithmetic is stated, written out plainly: the Q31 twiddles
// truncated, bit-reversed placement, upper product words (rounded down), halving by an
// arithmetic shift in the forward kernel, doubling in the backward one, and 32-bit wrap.
inline std::vector<int32_t> referenceTransform(const std::vector<int32_t>& x, int32_t s, bool backward, bool window)
{
    const int32_t n = 1 << (s + 1);
    auto rev = [s](int32_t i) {
        int32_t r = 0;
        for (int32_t b = 0; b <= s; ++b)
            if (i & (1 << b)) r |= 1 << (s - b);
        return r;
    };
    std::vector<uint32_t> v(2 * n);
    for (int32_t i = 0; i < n; ++i) {
        if (backward) {
            v[2 * rev(i)] = static_cast<uint32_t>(x[2 * i]);
            v[2 * rev(i) + 1] = static_cast<uint32_t>(x[2 * i + 1]);
        } else {
            double sample = x[i];
            if (window) {
                const double w = std::sin(M_PI * i / n);
                sample = sample * (w * w);
            }
            v[2 * rev(i)] = static_cast<uint32_t>(static_cast<int32_t>(sample));
        }
    }
    auto hi = [](uint32_t a, int32_t b) {
        const int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * b;
        return static_cast<uint32_t>(static_cast<int32_t>(p >= 0 ? p / 4294967296LL : -((-p + 4294967295LL) / 4294967296LL)));
    };
    for (int32_t j = 0; j <= s; ++j)
        for (int32_t g = (1 << (s - j)) - 1; g >= 0; --g)
            for (int32_t k = (1 << j) - 1; k >= 0; --k) {
                const int32_t a = g * (2 << j) + k, b = a + (1 << j), t = k << (11 - j);
                const int32_t c = static_cast<int32_t>(std::cos(t * M_PI / 2048) * 2147483647.0);
                const int32_t sn = static_cast<int32_t>(std::sin(t * M_PI / 2048) * 2147483647.0);
                uint32_t tr = hi(v[2 * b], c) - hi(v[2 * b + 1], sn);
                uint32_t ti = hi(v[2 * b], sn) + hi(v[2 * b + 1], c);
                uint32_t re = v[2 * a], im = v[2 * a + 1];
                if (backward) {
                    tr *= 2;
                    ti *= 2;
                } else {
                    re = static_cast<uint32_t>(static_cast<int32_t>(re) < 0 ? ~(~re / 2) : re / 2);
                    im = static_cast<uint32_t>(static_cast<int32_t>(im) < 0 ? ~(~im / 2) : im / 2);
                }
                v[2 * a] = re + tr;
                v[2 * b] = re - tr;
                v[2 * a + 1] = im + ti;
                v[2 * b + 1] = im - ti;
            }
    return std::vector<int32_t>(v.begin(), v.end());
}

inline std::vector<int32_t> fullRangeSamples(int32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int32_t> x(n);
    for (int32_t& v : x) v = static_cast<int32_t>(random());
    return x;
}

}  // namespace qvtest
