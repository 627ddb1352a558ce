// vorn-render as a user runs it: files in, files out, exit codes.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string scratch(const std::string& name)
{
    return std::string(QV_TEST_BINARY_DIR) + "/render-" + name;
}

void writeTone(const std::string& path, double hertz, int rate, int frames, int channels, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i) * channels + c] =
                c == 0 ? static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * hertz * i / rate)) : 0.9f;
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

struct Rendered {
    SF_INFO info{};
    std::vector<float> left, right;
};

Rendered readStereo(const std::string& path)
{
    Rendered r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    EXPECT_NE(f, nullptr) << path;
    if (!f) return r;
    std::vector<float> data(static_cast<size_t>(r.info.frames) * r.info.channels);
    sf_readf_float(f, data.data(), r.info.frames);
    sf_close(f);
    for (sf_count_t i = 0; i < r.info.frames; ++i) {
        r.left.push_back(data[i * r.info.channels]);
        r.right.push_back(data[i * r.info.channels + (r.info.channels > 1 ? 1 : 0)]);
    }
    return r;
}

double settledPeak(const std::vector<float>& s)
{
    double peak = 0;
    for (size_t i = s.size() / 2; i < s.size(); ++i) peak = std::fmax(peak, std::fabs(s[i]));
    return peak;
}

int run(const std::string& arguments)
{
    const std::string command = std::string(VORN_RENDER_PATH) + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VornRender, CutsTheLowToneAndPassesTheHighOneOnBothChannels)
{
    const std::string low = scratch("low.wav"), high = scratch("high.wav");
    writeTone(low, 50, 44100, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeTone(high, 4000, 44100, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(run(low + " " + scratch("low-out.wav")), 0);
    ASSERT_EQ(run(high + " " + scratch("high-out.wav") + " --block 1000"), 0);
    const Rendered l = readStereo(scratch("low-out.wav"));
    const Rendered h = readStereo(scratch("high-out.wav"));
    EXPECT_EQ(l.info.channels, 2);
    EXPECT_EQ(l.info.frames, 44100);
    EXPECT_EQ(l.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(l.info.samplerate, 44100);
    EXPECT_LT(settledPeak(l.left), 0.01);
    EXPECT_GT(settledPeak(h.left), 0.48);
    EXPECT_EQ(h.left, h.right);
}

TEST(VornRender, KnobParamAndOffSettings)
{
    const std::string in = scratch("mid.wav");
    writeTone(in, 1000, 48000, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(run(in + " " + scratch("knob.wav") + " --knob 10000"), 0);
    ASSERT_EQ(run(in + " " + scratch("param.wav") + " --param 1"), 0);
    ASSERT_EQ(run(in + " " + scratch("off.wav") + " --off --knob 10000 --rate 96000 --block 7"), 0);
    const Rendered knob = readStereo(scratch("knob.wav"));
    EXPECT_LT(settledPeak(knob.left), 0.02);  // a 10 kHz cutoff holds back 1 kHz
    EXPECT_EQ(readStereo(scratch("param.wav")).left, knob.left);
    const Rendered off = readStereo(scratch("off.wav"));
    EXPECT_NEAR(settledPeak(off.left), 0.5, 1e-6);
}

TEST(VornRender, RefusesBadArguments)
{
    const std::string in = scratch("args.wav");
    writeTone(in, 1000, 8000, 800, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string out = scratch("args-out.wav");
    for (const std::string& args :
         {std::string(""), in, in + " " + out + " --knob 5", in + " " + out + " --knob 20000",
          in + " " + out + " --param 1.5", in + " " + out + " --param nan",
          in + " " + out + " --knob 100 --param 0.5", in + " " + out + " --block 0",
          in + " " + out + " --block 2.5", in + " " + out + " --rate", in + " " + out + " --loud"})
        EXPECT_EQ(run(args), 2) << args;
    EXPECT_EQ(run(scratch("does-not-exist.wav") + " " + out), 1);
    EXPECT_EQ(run(in + " " + scratch("no-folder/out.wav")), 1);
}

}  // namespace
