// Writes the input the example scripts run on in the tests: one second of a 220 Hz tone
// with its third harmonic, swelling from silence to 0.9 of full scale, mono float.
//   fx_tone_wav FILE.wav [RATE]
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: fx_tone_wav FILE.wav [RATE]\n", stderr);
        return 2;
    }
    const int rate = argc > 2 ? std::atoi(argv[2]) : 44100;
    if (rate <= 0) return 2;
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "fx_tone_wav: %s\n", sf_strerror(nullptr));
        return 1;
    }
    const double pi = 3.14159265358979323846;
    std::vector<float> samples(rate);
    for (int j = 0; j < rate; ++j) {
        const double t = static_cast<double>(j) / rate;
        const double tone = 0.75 * std::sin(2 * pi * 220 * t) + 0.25 * std::sin(2 * pi * 660 * t);
        samples[j] = static_cast<float>(0.9 * t * tone);
    }
    const bool written = sf_writef_float(file, samples.data(), rate) == rate;
    return sf_close(file) == 0 && written ? 0 : 1;
}
