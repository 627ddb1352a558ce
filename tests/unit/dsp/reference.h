#pragma once
// Plain restatements of the filters' arithmetic, for bit-exact and floating-point checks.
#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

constexpr double PI = 3.14159265358979323846;

inline int32_t low32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

inline int32_t clamp32(int64_t x) { return x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : static_cast<int32_t>(x); }

// a / d rounded toward minus infinity, for d > 0.
inline int64_t floorDiv(int64_t a, int64_t d) { return a / d - (a % d < 0 ? 1 : 0); }

// One-pole step: s moves by (x - s) k / 2^32, the difference saturated to 32 bits and
// the move rounded away from zero.
inline int32_t onepole(int32_t s, int32_t x, uint32_t k)
{
    const int64_t d = clamp32(static_cast<int64_t>(x) - s);
    const int64_t product = d * static_cast<int64_t>(k), unit = int64_t{1} << 32;
    const int64_t toward0 = product / unit;
    return static_cast<int32_t>(s + toward0 + (product % unit != 0 ? (d > 0 ? 1 : -1) : 0));
}

// Band-pass step with coefficients of the given fraction bits: the three products summed
// at half their scale, with the half taken off the input and the y2 terms, rounded to the
// nearest Q30 step (halves up), the remainders of the last two samples fed back as
// 2 r1 - r2, the difference x - x2 and the output saturated. A change of the design
// frequency (omega) scales the slope y1 - y2 by new / old, truncated.
struct Bandpass {
    int32_t c0, c1, c2;
    int bits = 31;
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int64_t r1 = 0, r2 = 0;
    uint32_t omega = 0;
    int32_t step(int32_t x)
    {
        const int64_t unit = int64_t{1} << (bits - 1);
        const int64_t input = static_cast<int64_t>(clamp32(static_cast<int64_t>(x) - x2)) * c2;
        const int64_t acc = floorDiv(input + static_cast<int64_t>(y2) * c1, 2) - static_cast<int64_t>(y1) * c0 + 2 * r1 - r2;
        const int64_t q = floorDiv(acc + unit / 2, unit);
        const int32_t y = clamp32(q + 2LL * y1 - y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        r2 = r1;
        r1 = acc - q * unit;
        return y;
    }
    void redesign(int32_t k0, int32_t k1, int32_t k2, int fraction, uint32_t newOmega)
    {
        if (omega != 0 && newOmega != omega)
            y2 = clamp32(y1 - (static_cast<int64_t>(y1) - y2) * newOmega / omega);
        c0 = k0;
        c1 = k1;
        c2 = k2;
        bits = fraction;
        omega = newOmega;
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

// (e + g) y[n] = gain e (x[n] - x[n-2]) + (2g - 1) y[n-1] - (g - e) y[n-2], in doubles.
struct FloatBandpass {
    Prototype p;
    double gain = 1.0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x)
    {
        const double y = (gain * p.e * (x - x2) + (2 * p.g - 1) * y1 - (p.g - p.e) * y2) / (p.e + p.g);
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

// The frequency the band-pass is designed for: the cutoff, held at 0.3 * clock; above
// that its gain falls as held / cutoff.
inline double bandpassDesign(double f, double fs) { return f < 0.3 * fs ? f : 0.3 * fs; }
inline double bandpassGain(double f, double fs) { return f < 0.3 * fs ? 1.0 : 0.3 * fs / f; }

// The product graph's transfer function at w (radians per sample) in floating point:
// the one-pole high-pass less the band-pass, both as their difference equations state.
inline std::complex<double> productResponse(float cutoff, double fs, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const double a = 2 * PI * cutoff / (2 * PI * cutoff + fs);
    const std::complex<double> hipass = 1.0 - a / (1.0 - (1 - a) * z1);
    const Prototype p = prototype(bandpassDesign(cutoff, fs), 0.618f, fs);
    const std::complex<double> bandpass = bandpassGain(cutoff, fs) * p.e * (1.0 - z2) / ((p.e + p.g) - (2 * p.g - 1) * z1 + (p.g - p.e) * z2);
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
