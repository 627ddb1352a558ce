#pragma once
// The signals the plug-in benchmarks run on, as host floats at 48 kHz: white noise (which
// makes libsox's rounding branch unpredictable), two steady tones (which make it
// predictable) and a synthesized piece of music (notes with harmonics and decays, a bass
// line and noisy percussion).
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace signals {

constexpr int32_t RATE = 48000;
constexpr size_t LENGTH = 3 << 14;  // about 1 s, a whole number of blocks of 512
constexpr double PI = 3.14159265358979323846;

enum Kind { NOISE, TWO_TONE, MUSIC };
constexpr const char* NAMES[] = {"noise", "two_tone", "music"};

inline std::vector<float> make(Kind kind)
{
    std::vector<float> x(LENGTH);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (size_t j = 0; j < LENGTH; ++j) {
        const double t = static_cast<double>(j) / RATE;
        double v = 0;
        if (kind == NOISE) {
            v = 0.5 * d(random);
        } else if (kind == TWO_TONE) {
            v = 0.25 * std::sin(2 * PI * 440 * t) + 0.25 * std::sin(2 * PI * 1000 * t);
        } else {
            // A chord every quarter second (three notes of a progression, six harmonics
            // each), a bass note under it, and a hi-hat on every eighth.
            static const double roots[] = {220.0, 174.6, 261.6, 196.0};
            const int beat = static_cast<int>(t * 4);
            const double since = t - beat / 4.0;
            const double root = roots[beat % 4];
            for (double ratio : {1.0, 1.26, 1.5}) {
                for (int h = 1; h <= 6; ++h)
                    v += 0.06 / h * std::exp(-since * (2.0 + h)) * std::sin(2 * PI * root * ratio * h * t);
            }
            v += 0.2 * std::exp(-since * 3) * std::sin(2 * PI * root / 4 * t);
            const double hat = t * 8 - std::floor(t * 8);
            v += 0.08 * std::exp(-hat * 40) * d(random);
        }
        x[j] = static_cast<float>(v);
    }
    return x;
}

}  // namespace signals
