// What came out of the playback side while Winmm.StreamsToneInAndOutForTenSeconds ran:
// winmm_stream.sh records the null sink's monitor (raw 16-bit stereo at 48 kHz) and names
// the file in QV_RTS_RECORDING.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/win/rts/tone.h"

namespace {

TEST(WinmmRecording, TheNotificationsToneCameOutOfThePlaybackSide)
{
    const char* path = std::getenv("QV_RTS_RECORDING");
    ASSERT_NE(path, nullptr) << "QV_RTS_RECORDING is not set: run through winmm_stream.sh";
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr) << "cannot open the recording " << path;
    std::vector<int16_t> raw;
    int16_t chunk[4096];
    for (size_t got; (got = std::fread(chunk, 2, 4096, f)) > 0;) raw.insert(raw.end(), chunk, chunk + got);
    std::fclose(f);
    const long frames = static_cast<long>(raw.size() / 2);
    std::vector<float> left(frames), right(frames);
    for (long i = 0; i < frames; ++i) {
        left[i] = raw[2 * i] / 32768.0f;
        right[i] = raw[2 * i + 1] / 32768.0f;
    }

    Dropouts l = findDropouts(left.data(), frames, 1, 48000, 0.05f);
    Dropouts r = findDropouts(right.data(), frames, 1, 48000, 0.05f);
    ASSERT_GE(l.first, 0) << "the recording of " << frames / 48000.0 << " s is silent";
    const long span = l.last - l.first;
    const float* L = left.data() + l.first;
    const float* R = right.data() + l.first;
    printf("[ measure  ] WinMM output: %.2f s of tone in %.2f s recorded, dropouts left %d (%.1f ms, longest %.1f, last at %.0f ms), right %d (%.1f ms)\n",
           span / 48000.0, frames / 48000.0, l.count, l.totalMs, l.longestMs, l.lastStartMs, r.count, r.totalMs);
    const ToneWindows l440 = toneWindows(L, span, 440, 48000, 50), r660 = toneWindows(R, span, 660, 48000, 50);
    const ToneWindows l660 = toneWindows(L, span, 660, 48000, 50), r440 = toneWindows(R, span, 440, 48000, 50);
    printf("[ measure  ] WinMM output: left 440 Hz %.3f (660 Hz %.4f), right 660 Hz %.3f (440 Hz %.4f); "
           "disturbed 50 ms windows left %d, right %d of %d\n",
           l440.median, l660.median, r660.median, r440.median, l440.disturbed, r660.disturbed, l440.windows);
    EXPECT_GT(span, 48000L * 9) << "about ten seconds of output";
    EXPECT_NEAR(l440.median, 0.5, 0.02);
    EXPECT_NEAR(r660.median, 0.25, 0.01);
    EXPECT_LT(l660.median, 0.01) << "the right tone leaks into the left channel";
    EXPECT_LT(r440.median, 0.01) << "the left tone leaks into the right channel";
    // The sound server leaves a few short gaps, more when the machine is busy: at most 5 %
    // of the stream, none longer than 100 ms.
    EXPECT_LE(l.totalMs, 500.0);
    EXPECT_LE(l.longestMs, 100.0);
    EXPECT_LE(r.totalMs, 500.0);
}

}  // namespace
