#pragma once
// Plain restatements of the filters' arithmetic, for bit-exact and floating-point checks.
#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

constexpr double PI = 3.14159265358979323846;

inline int32_t low32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// One-pole step as stated: u = (x - s) + 2^31 unsigned; p = upper word of u * k;
// s = s + (p - floor(k / 2)).
inline int32_t onepole(int32_t s, int32_t x, uint32_t k)
{
    const uint64_t u = static_cast<uint32_t>(low32(static_cast<int64_t>(x) - s) + 2147483648LL);
    const int64_t p = static_cast<int64_t>((u * k) >> 32);
    return low32(s + p - k / 2);
}

// The product over 2^bits rounded toward minus infinity, as a division: with 31 bits the
// upper 32 bits of twice the signed 64-bit product.
inline int32_t scaled(int32_t a, int32_t c, int bits = 31)
{
    const int64_t product = static_cast<int64_t>(a) * c, d = int64_t{1} << bits;
    const int64_t quotient = product / d - (product % d < 0 ? 1 : 0);
    return low32(quotient);
}

struct Bandpass {
    int32_t c0, c1, c2;
    int bits = 31;
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int32_t step(int32_t x)
    {
        const int32_t t = scaled(low32(static_cast<int64_t>(x) - x2), c2, bits);
        const int32_t y = low32(static_cast<int64_t>(t) - y2 + scaled(y2, c1, bits) + 2LL * y1 -
                                2LL * scaled(y1, c0, bits));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The analog prototype of the band-pass in sample units.
struct Prototype {
    double e, g;
};

inline Prototype prototype(double f, double q, double fs)
{
    const double wa = 2 * PI * f * q, wb = 2 * PI * f / q;
    return {fs * ((wb - wa) / (wb * wa)) * 0.5, fs * (1 / (wb * wa)) * fs};
}

// (e + g) y[n] = e (x[n] - x[n-2]) + (2g - 1) y[n-1] - (g - e) y[n-2], in doubles.
struct FloatBandpass {
    Prototype p;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x)
    {
        const double y = (p.e * (x - x2) + (2 * p.g - 1) * y1 - (p.g - p.e) * y2) / (p.e + p.g);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace reference

#include <complex>

namespace reference {

// The frequency the band-pass is designed for: the cutoff, held at 0.3 * clock.
inline double bandpassDesign(double f, double fs) { return f < 0.3 * fs ? f : 0.3 * fs; }

// The product graph's transfer function at w (radians per sample) in floating point:
// the one-pole high-pass less the band-pass, both as their difference equations state.
inline std::complex<double> productResponse(float cutoff, double fs, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const double a = 2 * PI * cutoff / (2 * PI * cutoff + fs);
    const std::complex<double> hipass = 1.0 - a / (1.0 - (1 - a) * z1);
    const Prototype p = prototype(bandpassDesign(cutoff, fs), 0.618f, fs);
    const std::complex<double> bandpass = p.e * (1.0 - z2) / ((p.e + p.g) - (2 * p.g - 1) * z1 + (p.g - p.e) * z2);
    return hipass - bandpass;
}

// Amplitude of the sinusoid at w in y[from ...], by a least-squares fit of a sine, a
// cosine and a constant.
inline double amplitudeAt(const std::vector<int32_t>& y, size_t from, double w)
{
    double m[3][4] = {};
    for (size_t j = from; j < y.size(); ++j) {
        const double basis[3] = {std::sin(w * j), std::cos(w * j), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * y[j];
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 3; ++r) {
            if (r == p) continue;
            const double f = m[r][p] / m[p][p];
            for (int c = 0; c < 4; ++c) m[r][c] -= f * m[p][c];
        }
    const double s = m[0][3] / m[0][0], c = m[1][3] / m[1][1];
    return std::sqrt(s * s + c * c);
}

// A sinusoid of the given amplitude (of full scale) at w, in Q30.
inline std::vector<int32_t> sine(size_t n, double amplitude, double w)
{
    std::vector<int32_t> v(n);
    for (size_t j = 0; j < n; ++j) v[j] = static_cast<int32_t>(amplitude * 1073741824.0 * std::sin(w * j));
    return v;
}

}  // namespace reference
