#pragma once
// Analysis of the test tones that travel through the virtual sound device.

constexpr double kPi = 3.14159265358979323846;

// Amplitude of the component at freq Hz in x (n samples at rate Hz), by the Goertzel sum.
double toneAmplitude(const float* x, long n, double freq, int rate);

struct Dropouts {
    long first = -1;     // first sample of the first loud window, -1 when all is quiet
    long last = -1;      // one past the last loud window
    int count = 0;       // quiet stretches between first and last
    double totalMs = 0;  // their length
    double longestMs = 0;
    double lastStartMs = 0;  // where the last of them began, from first
};

// Counts the quiet stretches (1 ms windows whose peak stays below threshold) inside the
// stretch of x between its first and its last loud window. A channel of interleaved
// frames is read with stride.
Dropouts findDropouts(const float* x, long n, int stride, int rate, float threshold);

struct ToneWindows {
    double median = 0;  // median amplitude over the windows
    int windows = 0;
    int disturbed = 0;  // windows below 90 % of the median: a gap or a jump of the phase
};

// toneAmplitude over consecutive windows of windowMs: robust against the phase jumps that
// a dropped or repeated block leaves, which a sum over the whole stretch would average away.
ToneWindows toneWindows(const float* x, long n, double freq, int rate, int windowMs);
