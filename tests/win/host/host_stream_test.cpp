// Live input through the running vorn.exe, end to end: the tone device's inputs (ASIO) or
// the virtual sound device's capture side (Windows multimedia) carry a tone below and a
// tone above the cutoff, and what the host plays is read back and measured against the
// plug-in's own response, through every channel arrangement that matters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/host.h"
#include "plugin/main_vst.h"
#include "tests/win/host/host_fixtures.h"
#include "tests/win/rts/tone.h"

namespace {

constexpr double kLow = 60;     // well below the 239 Hz cutoff
constexpr double kHigh = 2000;  // well above it
constexpr double kOther = 700;  // on the second input only
constexpr double kAmplitude = 0.25;

double dB(double ratio)
{
    return 20.0 * std::log10(ratio > 1e-12 ? ratio : 1e-12);
}

// What the plug-in does to the low and the high tone at a rate, found by running it here.
struct Response {
    double low, high;  // gains
};

Response pluginResponse(int rate)
{
    AEffect* effect = QV_create_effect(hostCallback);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    const long n = 2L * rate, block = 256;
    std::vector<float> in(n), left(n), right(n);
    for (long i = 0; i < n; ++i)
        in[i] = static_cast<float>(kAmplitude * (std::sin(2 * kPi * kLow * i / rate) + std::sin(2 * kPi * kHigh * i / rate)));
    for (long at = 0; at < n; at += block) {
        float* ins[1] = {&in[at]};
        float* outs[2] = {&left[at], &right[at]};
        effect->processReplacing(effect, ins, outs, static_cast<VstInt32>(std::min(block, n - at)));
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    const float* tail = &left[n / 2];
    return {toneAmplitude(tail, n / 2, kLow, rate) / kAmplitude, toneAmplitude(tail, n / 2, kHigh, rate) / kAmplitude};
}

// One second of what the host played on its first two outputs.
struct Played {
    std::vector<float> left, right;
    int rate = 0;
    // The tone's amplitude as the median of its amplitudes in tenths of a second: a
    // dropout shifts the phase of what follows it, which a single sum over the second
    // would count against the tone. Every test tone fills a tenth with whole periods.
    double level(const std::vector<float>& x, double f) const
    {
        const long window = rate / 10;
        std::vector<double> levels;
        for (long at = 0; at + window <= static_cast<long>(x.size()); at += window)
            levels.push_back(toneAmplitude(x.data() + at, window, f, rate));
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        return levels[levels.size() / 2];
    }
    double peak() const
    {
        double p = 0;
        for (float v : left) p = std::fmax(p, std::fabs(v));
        for (float v : right) p = std::fmax(p, std::fabs(v));
        return p;
    }
};

class Capture {
public:
    virtual ~Capture() = default;
    // Waits for what a change just made to reach the output, then records a second.
    virtual Played take() = 0;
};

// The tone device's recording of its outputs.
class AsioCapture : public Capture {
public:
    explicit AsioCapture(ToneAsioShared* device) : device(device) {}
    Played take() override
    {
        Sleep(300);
        Played p;
        p.rate = static_cast<int>(device->rate);
        const LONG n = p.rate, from = device->recorded;
        for (int i = 0; i < 400 && device->recorded - from < n; ++i) Sleep(10);
        EXPECT_GE(device->recorded - from, n) << "the device stopped streaming";
        for (LONG f = from; f < from + n; ++f) {
            p.left.push_back(device->record[0][f % TONE_ASIO_RECORD_FRAMES]);
            p.right.push_back(device->record[1][f % TONE_ASIO_RECORD_FRAMES]);
        }
        return p;
    }

private:
    ToneAsioShared* device;
};

// The virtual sound device's playback side, recorded by the script that runs these tests
// into a growing file of 16-bit stereo frames at 48 kHz.
class RecordingCapture : public Capture {
public:
    explicit RecordingCapture(const char* path) : path(path) {}
    Played take() override
    {
        Sleep(700);
        Played p;
        p.rate = 48000;
        const long bytes = 4L * p.rate;
        const long from = size() & ~3L;
        for (int i = 0; i < 400 && size() < from + bytes; ++i) Sleep(10);
        FILE* f = std::fopen(path, "rb");
        EXPECT_NE(f, nullptr) << path;
        if (!f) return p;
        std::vector<int16_t> frames(2 * p.rate);
        std::fseek(f, from, SEEK_SET);
        const size_t got = std::fread(frames.data(), 4, p.rate, f);
        std::fclose(f);
        EXPECT_EQ(got, static_cast<size_t>(p.rate)) << "the recording stopped growing";
        for (size_t i = 0; i < got; ++i) {
            p.left.push_back(frames[2 * i] / 32768.0f);
            p.right.push_back(frames[2 * i + 1] / 32768.0f);
        }
        return p;
    }

private:
    long size() const
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        return GetFileAttributesExA(path, GetFileExInfoStandard, &data) ? static_cast<long>(data.nFileSizeLow) : 0;
    }
    const char* path;
};

void report(const char* driver, const char* what, const Played& p, double scale)
{
    std::printf("[ measure  ] %s, %s: left %g Hz %.2f dB, %g Hz %.2f dB; right %.2f dB, %.2f dB (relative to %g x "
                "the input tone); second input's %g Hz %.1f dB\n",
                driver, what, kLow, dB(p.level(p.left, kLow) / (scale * kAmplitude)), kHigh,
                dB(p.level(p.left, kHigh) / (scale * kAmplitude)), dB(p.level(p.right, kLow) / (scale * kAmplitude)),
                dB(p.level(p.right, kHigh) / (scale * kAmplitude)), scale, kOther,
                dB(p.level(p.left, kOther) / kAmplitude));
}

// Both outputs carry `scale` times the filtered first input and nothing of the second.
void expectFiltered(const char* driver, const char* what, const Played& p, const Response& r, double scale,
                    double passTolerance, double cutTolerance)
{
    report(driver, what, p, scale);
    for (const std::vector<float>* side : {&p.left, &p.right}) {
        EXPECT_NEAR(dB(p.level(*side, kHigh) / (scale * kAmplitude)), dB(r.high), passTolerance) << what;
        EXPECT_NEAR(dB(p.level(*side, kLow) / (scale * kAmplitude)), dB(r.low), cutTolerance) << what;
        EXPECT_LT(p.level(*side, kOther), 0.001) << what << ": the second input leaked in";
    }
}

// The same arrangements on any driver whose first two inputs carry the test tones:
// one channel, two channels on the first input, no connected channel, the filter off.
void playsTheFilteredInputInEveryArrangement(const char* driver, HostProcess& host, Capture& capture,
                                             double passTolerance, double cutTolerance)
{
    Played p = capture.take();
    const Response r = pluginResponse(p.rate);
    std::printf("[ measure  ] %s at %d Hz: the plug-in's own response %.2f dB at %g Hz, %.2f dB at %g Hz "
                "(analog third-order Butterworth: %.2f dB, %.2f dB)\n",
                driver, p.rate, dB(r.low), kLow, dB(r.high), kHigh,
                -10 * std::log10(1 + std::pow(239.479 / kLow, 6)), -10 * std::log10(1 + std::pow(239.479 / kHigh, 6)));
    EXPECT_LT(dB(r.low), -30.0);
    EXPECT_GT(dB(r.high), -0.5);
    expectFiltered(driver, "one channel", p, r, 1.0, passTolerance, cutTolerance);

    host.command(0x3000);  // channel 2 takes the second input ...
    host.command(0x6000);  // ... and is moved to the first
    expectFiltered(driver, "two channels on the first input", capture.take(), r, 2.0, passTolerance, cutTolerance);

    host.command(0x3000);  // 3: the second input
    host.command(0x3000);  // 4: unconnected
    for (int i = 0; i < 3; ++i) {
        host.command(0x5000);
        host.command(0x4000);
    }
    p = capture.take();
    std::printf("[ measure  ] %s, no channel connected: peak %.6f\n", driver, p.peak());
    EXPECT_LT(p.peak(), 1e-4) << "silence while no channel is connected";

    host.command(0x6000);
    expectFiltered(driver, "one channel again", capture.take(), r, 1.0, passTolerance, cutTolerance);

    pressOnOffButton(host);
    p = capture.take();
    report(driver, "filter off", p, 1.0);
    for (const std::vector<float>* side : {&p.left, &p.right}) {
        EXPECT_NEAR(dB(p.level(*side, kLow) / kAmplitude), 0.0, passTolerance) << "the filter is off: the input passes";
        EXPECT_NEAR(dB(p.level(*side, kHigh) / kAmplitude), 0.0, passTolerance);
    }
}

class HostAsioStream : public ToneAsioTest {};

TEST_F(HostAsioStream, PlaysTheFilteredInputInEveryArrangement)
{
    tone->inputs = 2;
    auto host = startHost();
    AsioCapture capture(tone.get());
    playsTheFilteredInputInEveryArrangement("ASIO", *host, capture, 0.2, 1.0);
    EXPECT_TRUE(host->picture(artifact("host_asio_stream.png")));
}

TEST_F(HostAsioStream, StaysCorrectWhileDriversModesAndChannelsChangeUnderIt)
{
    auto host = startHost();
    const UINT windows = host->itemId({"&Audio"}, "Windows");
    const UINT device = host->itemId({"&Audio"}, TONE_ASIO_NAME);
    for (int round = 0; round < 6; ++round) {
        host->command(0x2001);
        host->command(0x3000);
        host->command(0x5000);
        host->command(0x2000);
        host->command(0x6001);
        host->command(windows);
        host->command(device);
        host->command(0x5001);
        host->command(0x4000);
        host->command(0x6000);
    }
    host->command(0x5000);
    host->command(0x6000);
    ASSERT_EQ(host->channels().size(), 1u);
    ASSERT_EQ(host->channels()[0].label, std::string("1. Tone In 1"));
    AsioCapture capture(tone.get());
    const Played p = capture.take();
    expectFiltered("ASIO", "after 60 switches", p, pluginResponse(p.rate), 1.0, 0.2, 1.0);
    EXPECT_EQ(host->close(), 0u);
}

class HostWinmmStream : public ::testing::Test {};

TEST_F(HostWinmmStream, PlaysTheFilteredInputInEveryArrangement)
{
    const char* recording = std::getenv("VORN_HOST_RECORDING");
    ASSERT_NE(recording, nullptr) << "run through host_rig.sh winmm, which records the playback side";
    HostProcess host;
    ASSERT_TRUE(host.waitForWindow());
    ASSERT_THAT(host.menu({"&Audio"}), ::testing::ElementsAre("Windows [x]", "---", "&Mode >"));
    const UINT stereo = host.itemId({"&Audio", "&Mode"}, " 48.0 kHz, 16 bit, stereo");
    ASSERT_NE(stereo, 0u) << "the virtual device offers no 48 kHz 16-bit stereo mode";
    host.command(stereo);
    RecordingCapture capture(recording);
    playsTheFilteredInputInEveryArrangement("WinMM", host, capture, 1.0, 3.0);
    EXPECT_TRUE(host.picture(artifact("host_winmm_stream.png")));
}

}  // namespace
