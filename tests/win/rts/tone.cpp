/*
 * Measures float samples in two ways: the strength of one frequency, and the places where the
 * signal falls silent. The tone sum is also run window by window, so that the median describes the
 * steady tone and the count of weak windows its disturbances. Nothing is kept between calls.
 */
#include "tests/win/rts/tone.h"

#include <algorithm>
#include <cmath>
#include <vector>

double toneAmplitude(const float* x, long n, double freq, int rate)
{
    const double w = 2.0 * kPi * freq / rate, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (long i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // Rounding can push the sum slightly below zero when the tone is absent, hence the clamp
    // before the root.
    return 2.0 * std::sqrt(power > 0 ? power : 0) / n;
}

Dropouts findDropouts(const float* x, long n, int stride, int rate, float threshold)
{
    // Rounded down: 48 samples at 48 kHz, 44 at 44.1 kHz. A rate below 1000 would make the next
    // line divide by zero.
    const long window = rate / 1000;
    const long windows = n / window;
    auto loud = [&](long w) {
        float peak = 0;
        for (long i = w * window; i < (w + 1) * window; ++i) peak = std::fmax(peak, std::fabs(x[i * stride]));
        return peak >= threshold;
    };
    Dropouts d;
    long firstWindow = -1, lastWindow = -1;
    for (long w = 0; w < windows; ++w)
        if (loud(w)) {
            if (firstWindow < 0) firstWindow = w;
            lastWindow = w;
        }
    if (firstWindow < 0) return d;
    d.first = firstWindow * window;
    d.last = (lastWindow + 1) * window;
    long run = 0;
    for (long w = firstWindow; w <= lastWindow + 1; ++w) {
        if (w <= lastWindow && !loud(w)) {
            ++run;
            continue;
        }
        if (run) {
            const double ms = run * 1000.0 * window / rate;
            ++d.count;
            d.totalMs += ms;
            if (ms > d.longestMs) d.longestMs = ms;
            // Loud, quiet, quiet, loud: w is 3 and run 2, so the gap starts one window after the
            // first.
            d.lastStartMs = (w - run - firstWindow) * 1000.0 * window / rate;
            run = 0;
        }
    }
    return d;
}

ToneWindows toneWindows(const float* x, long n, double freq, int rate, int windowMs)
{
    const long window = static_cast<long>(rate) * windowMs / 1000;
    std::vector<double> amplitudes;
    // A tail shorter than a window is left out.
    for (long at = 0; at + window <= n; at += window) amplitudes.push_back(toneAmplitude(x + at, window, freq, rate));
    ToneWindows t;
    t.windows = static_cast<int>(amplitudes.size());
    if (amplitudes.empty()) return t;
    std::vector<double> sorted = amplitudes;
    std::sort(sorted.begin(), sorted.end());
    t.median = sorted[sorted.size() / 2];
    for (double a : amplitudes) t.disturbed += a < 0.9 * t.median;
    return t;
}
