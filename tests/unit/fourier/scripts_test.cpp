// The example scripts of the transform and the noise gate, run by qvrun on noise.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/qvrun_runner.h"

namespace {

const std::string DIR = QV_TEST_BINARY_DIR;
const std::string EXAMPLES = std::string(QV_SOURCE_DIR) + "/tools/qvrun/examples/";

// Each test names its own files, so that ctest may run the tests side by side.
QvrunResult qvrun(const std::string& tag, const std::string& args) { return runQvrun(DIR + "/" + tag, args); }

// A mono float file of noise at up to 0.9 of full scale.
std::string writeNoise(const std::string& name, int frames, uint32_t seed)
{
    const std::string path = DIR + "/" + name;
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-0.9f, 0.9f);
    std::vector<float> samples(frames);
    for (float& x : samples) x = d(random);
    sf_write_float(f, samples.data(), frames);
    sf_close(f);
    return path;
}


TEST(SpectralScripts, FourierExampleBuildsReportsAndRuns)
{
    const std::string noise = writeNoise("spectral_fourier.wav", 512 * 20, 1);
    const QvrunResult r = qvrun("spectral_fourier", "-v " + EXAMPLES + "fourier.qv --in " + noise + ":in --in " + noise + ":spectrum");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "forward\nsin\n7\nbackward\n");
}

TEST(SpectralScripts, NoisegateExamplePassesTheSpectrumWhileNotLearning)
{
    const int blocks = 20;
    const std::string spectrum = writeNoise("spectral_spectrum.wav", 512 * blocks, 2);
    const std::string signal = writeNoise("spectral_signal.wav", 512 * blocks, 3);
    const QvrunResult r = qvrun("spectral_noisegate", "-v " + EXAMPLES + "noisegate.qv --in " + spectrum + ":spectrum --in " + signal + ":signal --dump o2:" +
                           DIR + "/spectral_o2.txt --dump spectrum:" + DIR + "/spectral_spectrum.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
    const std::vector<int32_t> o2 = readDump(DIR + "/spectral_o2.txt");
    const std::vector<int32_t> in = readDump(DIR + "/spectral_spectrum.txt");
    ASSERT_EQ(o2.size(), static_cast<size_t>(512 * blocks));
    ASSERT_EQ(in.size(), o2.size());
    // Unity gains, up to the fixed-point kernel's few parts in a million of full scale.
    for (size_t j = 0; j < o2.size(); ++j) ASSERT_NEAR(o2[j], in[j], 1e-5 * (1 << 30)) << "sample " << j;
}

}  // namespace
