// QV_Rts_Win32 on the rig's virtual sound device (a PulseAudio server with two null sinks,
// reached through Wine's wave devices): probing, opening, the blocks the notification
// sees, the output cushion, free with its drain, and every failure the driver returns.
// Device answers that the virtual device cannot give come from doubles in the program's
// import table (wave_fakes.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "qv/rts/win32.h"
#include "tests/win/rts/tone.h"
#include "tests/win/rts/wait.h"
#include "tests/win/rts/wave_fakes.h"

namespace {

// Twelve seconds at 48 kHz, 576000 frames a channel: room for the ten-second test and some blocks
// beyond it.
constexpr long kCaptureFrames = 48000 * 12;
// Blocks with a time stamp and a header count, 20 s at 10 ms each. Later blocks still run and are
// counted, so readers of the arrays limit themselves to this number.
constexpr long kMaxBlocks = 2000;

// The application side, run on the wave callback thread.
struct Host {
    QV_Rts_Win32* driver = nullptr;
    // Set by close() once free() has returned, whatever its status.
    std::atomic<bool> freed{false};
    std::atomic<long> blocks{0};
    std::atomic<long> afterFree{0};   // notifications running after free() returned: never
    // Also counts blocks with fewer than two outputs or too long for the arrays; one block can add
    // several.
    std::atomic<long> wrongLength{0};
    std::atomic<long> spinMicros{0};  // time each notification takes
    int expectedLength = 0;
    bool capture = false;
    long captured = 0;
    float left[kCaptureFrames], right[kCaptureFrames];
    long long stamps[kMaxBlocks];
    // The tones written to the first two outputs.
    double rate = 48000, phase = 0;
    // 1920 frames is the largest block in use, 10 ms at 192 kHz; notify() rejects longer ones
    // before it writes here.
    float outLeft[1920], outRight[1920], scratch[1920];
    // Done output headers as the block saw them, for the cushion test.
    int doneSeen[kMaxBlocks];
};
// Global because the notification takes no argument that could carry it, and because the capture
// arrays alone take over 4 MB, too much for a usual stack.
Host host;

// Frequency and amplitude both differ between the sides, so swapped or mixed channels show up in
// the recording.
constexpr double kOutLeftHz = 440, kOutRightHz = 660, kOutLeftAmp = 0.5, kOutRightAmp = 0.25;

// Wraps the plain array in a temporary float channel so that copyBuffer, which takes the
// destination first, does the conversion from the device's format. The array must hold
// from->length floats.
void copyInto(float* to, QV_Rts::Chan* from)
{
    QV_Rts::Chan f("host", QV_RTS_FORMAT_FLOAT32, from->length);
    f.data = reinterpret_cast<uint8_t*>(to);
    QV_Rts::copyBuffer(&f, from);
}

void copyOut(QV_Rts::Chan* to, float* from)
{
    QV_Rts::Chan f("host", QV_RTS_FORMAT_FLOAT32, to->length);
    f.data = reinterpret_cast<uint8_t*>(from);
    QV_Rts::copyBuffer(to, &f);
}

// One block of the application: notes time and free output headers, checks the lengths, captures
// the input, writes the two tones, and only then counts the block. A block of the wrong shape
// returns early and is not counted, so a test waiting in streamed() runs into its timeout.
void notify()
{
    // Asked here and again at the end: the first check finds a block that starts after free()
    // returned, the second one that was still running at that moment.
    if (host.freed.load()) host.afterFree.fetch_add(1);
    QV_Rts_Win32* d = host.driver;
    // The number of this block, from 0; the counter moves on only after the outputs are written.
    const long b = host.blocks.load();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (b < kMaxBlocks) {
        host.stamps[b] = now.QuadPart;
        int done = 0;
        // Taken before this block's own buffers are queued, so it is the number of free headers
        // the driver can choose from: 8 in the first block.
        for (const WAVEHDR& h : d->outHdr) done += (h.dwFlags & WHDR_DONE) != 0;
        host.doneSeen[b] = done;
    }
    auto* in0 = static_cast<QV_Rts::Chan*>(d->inputs.first());
    auto* in1 = static_cast<QV_Rts::Chan*>(in0->next);
    const int n = in0->length;
    if (n != host.expectedLength || n > 1920 || d->outputs.count < 2) {
        host.wrongLength.fetch_add(1);
        return;
    }
    for (QV_Chain_Item* i = d->outputs.first(); i != d->outputs.end(); i = i->next)
        if (static_cast<QV_Rts::Chan*>(i)->length != n) host.wrongLength.fetch_add(1);
    // A block is captured whole or not at all; once the arrays are full the stream goes on without
    // capture.
    if (host.capture && host.captured + n <= kCaptureFrames) {
        copyInto(host.left + host.captured, in0);
        copyInto(host.right + host.captured, in1);
        host.captured += n;
    }
    // The phase is time in seconds and carries on from block to block. Restarting it for each
    // block would put a jump at every border where the block does not hold whole periods, as with
    // 4.4 periods of 440 Hz in 10 ms.
    for (int k = 0; k < n; ++k, host.phase += 1.0 / host.rate) {
        host.outLeft[k] = static_cast<float>(kOutLeftAmp * std::sin(2 * kPi * kOutLeftHz * host.phase));
        host.outRight[k] = static_cast<float>(kOutRightAmp * std::sin(2 * kPi * kOutRightHz * host.phase));
    }
    // Only the first two outputs are written. With four, the back channels keep what the buffer
    // held, which FourOutputsWithSilentBackChannels relies on.
    copyOut(static_cast<QV_Rts::Chan*>(d->outputs.first()), host.outLeft);
    copyOut(static_cast<QV_Rts::Chan*>(d->outputs.first()->next), host.outRight);
    // Counted before the delay below, so that a test woken by this count can call free() while the
    // notification is still running.
    host.blocks.fetch_add(1);
    // A slow notification widens the window in which free meets a block in flight.
    if (const long us = host.spinMicros.load()) {
        LARGE_INTEGER f, t0, t;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        // Spins instead of sleeping, to hold the callback thread for a time given in microseconds.
        // With 3000 it takes 3 ms of a 10 ms block.
        do QueryPerformanceCounter(&t);
        while ((t.QuadPart - t0.QuadPart) * 1000000 / f.QuadPart < us);
    }
    if (host.freed.load()) host.afterFree.fetch_add(1);
}

std::vector<std::string> modeTexts(QV_Rts* d)
{
    std::vector<std::string> out;
    for (QV_Chain_Item* i = d->modes.first(); i != d->modes.end(); i = i->next)
        out.push_back(static_cast<QV_Rts::Mode*>(i)->text);
    return out;
}

std::vector<std::string> chanNames(QV_Chain& chain)
{
    std::vector<std::string> out;
    for (QV_Chain_Item* i = chain.first(); i != chain.end(); i = i->next)
        out.push_back(static_cast<QV_Rts::Chan*>(i)->name);
    return out;
}

// The first mode with this rate and channel count, whatever its bit width, or null when the device
// offers none.
QV_Rts::Mode* modeAt(QV_Rts* d, int rate, int channels = 2)
{
    for (QV_Chain_Item* i = d->modes.first(); i != d->modes.end(); i = i->next) {
        auto* m = static_cast<QV_Rts::Mode*>(i);
        if (m->rate == rate && m->channels == channels) return m;
    }
    return nullptr;
}

// Each test gets a freshly registered driver that is not yet initialised; init() is left to the
// test. A test opens with open(), waits with streamed() and ends with close(), which keep the
// shared host in step with the driver. TearDown then checks that no block ran late or had the
// wrong shape, so every test covers this without asking for it.
class Winmm : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(waveInGetNumDevs(), 0u) << "no wave input device: the rig's PulseAudio server is not running";
        ASSERT_GT(waveOutGetNumDevs(), 0u) << "no wave output device: the rig's PulseAudio server is not running";
        ASSERT_EQ(QV_Rts_Win32::classInit(&notify), QV_OK);
        ASSERT_EQ(QV_Rts_Win32::instances.count, 1);
        // The driver comes from the class's own chain of instances; the fixture keeps a plain
        // pointer to it and does not delete it.
        driver = static_cast<QV_Rts_Win32*>(QV_Rts_Win32::instances.first()->data);
        host.driver = driver;
        // The host outlives the tests, so counts left by an earlier one would fail this one in
        // TearDown.
        host.afterFree = 0;
        host.wrongLength = 0;
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no driver
        // yet.
        if (driver) driver->deinit();
        QV_Rts_Win32::classExit();
        EXPECT_EQ(QV_Rts_instances.count, 0);
        // Checked after deinit and classExit, so that blocks arriving as late as that are counted
        // too.
        EXPECT_EQ(host.afterFree.load(), 0) << "a block reached the notification after free";
        EXPECT_EQ(host.wrongLength.load(), 0);
    }

    // Prepares the host completely before mode() is called: the first block can arrive on the
    // callback thread before mode() returns, and it reads the length, rate and phase set here.
    QV_status open(QV_Rts::Mode* m, bool capture = false, long spinMicros = 0)
    {
        host.spinMicros = spinMicros;
        host.freed = false;
        host.blocks = 0;
        host.captured = 0;
        host.capture = capture;
        host.phase = 0;
        host.rate = m->rate;
        // With 48 kHz this is 480 frames; notify() compares the first input and every output with
        // it.
        host.expectedLength = m->block;
        return driver->mode(m);
    }

    QV_status close()
    {
        QV_status s = driver->free();
        // Must follow free(): blocks that run while free() drains the buffers are legitimate, and
        // setting the flag earlier would count them as late.
        host.freed = true;
        return s;
    }

    // True once that many blocks have written their outputs. The last of them may still be in its
    // notification, and its buffers need not be queued yet.
    bool streamed(long blocks, DWORD timeoutMs = 5000)
    {
        return waitFor([&] { return host.blocks.load() >= blocks; }, timeoutMs);
    }

    // After a free that failed half-way: what it left open is closed here.
    void closeWhatFreeLeft()
    {
        // Reset comes before close because winmm refuses to close a device that still holds queued
        // buffers.
        if (driver->hIn) {
            waveInReset(driver->hIn);
            waveInClose(driver->hIn);
            driver->hIn = nullptr;
        }
        if (driver->hOut) {
            waveOutReset(driver->hOut);
            waveOutClose(driver->hOut);
            driver->hOut = nullptr;
        }
        // One allocation holds all output and input buffers and starts at outBuf[0], so this frees
        // them all. It has to wait until both devices are closed, as they may still use the
        // memory.
        std::free(driver->outBuf[0]);
        driver->outBuf[0] = nullptr;
    }

    QV_Rts_Win32* driver = nullptr;
};

// ---- probing ----------------------------------------------------------------------

// Idle headers, each with its cookie, after construction and after every mode.
TEST_F(Winmm, HeadersStartIdleWithTheirCookies)
{
    auto expectIdle = [&](const char* when) {
        for (int i = 0; i < QV_Rts_Win32::kBuffers; ++i) {
            for (const WAVEHDR* h : {&driver->inHdr[i], &driver->outHdr[i]}) {
                EXPECT_EQ(h->lpData, nullptr) << when << " " << i;
                EXPECT_EQ(h->dwBufferLength, 0u) << when << " " << i;
                EXPECT_EQ(h->dwBytesRecorded, 0u) << when << " " << i;
                // WHDR_DONE marks a header as free to use, so an idle driver has all eight of its
                // output headers on offer.
                EXPECT_EQ(h->dwFlags, static_cast<DWORD>(WHDR_DONE)) << when << " " << i;
                // dwUser leads from a bare header to its cookie, and the cookie to the driver and
                // the buffer number.
                EXPECT_EQ(h->dwUser, reinterpret_cast<DWORD_PTR>(&driver->cookie[i])) << when << " " << i;
            }
            EXPECT_EQ(driver->inHdr[i].dwLoops, 0u);
            EXPECT_EQ(driver->outHdr[i].dwLoops, 1u);
            EXPECT_EQ(driver->cookie[i].driver, driver);
            EXPECT_EQ(driver->cookie[i].index, i);
        }
    };
    expectIdle("constructed");
    // The format record is still blank after construction; init() fills in the PCM tag.
    EXPECT_EQ(driver->waveFormat.wFormatTag, 0);
    ASSERT_EQ(driver->init(), QV_OK);
    EXPECT_EQ(driver->waveFormat.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(driver->waveFormat.cbSize, 0);

    // The block of the mode: eight output buffers of S * n bytes, then eight input
    // buffers of 2 * S, with S = 2 bytes * 441 frames.
    QV_Rts::Mode* m = modeAt(driver, 44100);
    ASSERT_EQ(open(m), QV_OK);
    // 882 bytes for one channel of one buffer, so a stereo buffer takes 1764. The eight output
    // buffers fill 14112 bytes, and inBuf[1] lies at 14112 + 1764 = 15876 from the start.
    const size_t S = 2 * 441;
    for (int i = 0; i < QV_Rts_Win32::kBuffers; ++i) {
        EXPECT_EQ(driver->outBuf[i], driver->outBuf[0] + i * S * 2);
        EXPECT_EQ(driver->inBuf[i], driver->outBuf[0] + 8 * S * 2 + i * 2 * S);
        EXPECT_EQ(driver->inHdr[i].dwBufferLength, 2 * S);
        EXPECT_EQ(driver->outHdr[i].dwBufferLength, 2 * S);
    }
    EXPECT_TRUE(streamed(3));
    EXPECT_EQ(close(), QV_OK);
}

// Wine's wave devices take plain PCM records of 8 or 16 bits and one or two channels only;
// through them the null sinks offer 16-bit stereo at every rate the driver asks for.
TEST_F(Winmm, ListsTheModesOfTheVirtualDevice)
{
    EXPECT_STREQ(driver->name, "Windows");
    ASSERT_EQ(driver->init(), QV_OK);
    // The order is that of the probing, not of the rates: 44.1 kHz comes last.
    EXPECT_EQ(modeTexts(driver), (std::vector<std::string>{" 48.0 kHz, 16 bit, stereo", " 96.0 kHz, 16 bit, stereo",
                                                            "192.0 kHz, 16 bit, stereo", " 44.1 kHz, 16 bit, stereo"}));
    std::vector<int> blocks;
    for (QV_Chain_Item* i = driver->modes.first(); i != driver->modes.end(); i = i->next)
        blocks.push_back(static_cast<QV_Rts::Mode*>(i)->block);
    // Each block is 10 ms, a hundredth of the rate: 44100 gives 441.
    EXPECT_EQ(blocks, (std::vector<int>{480, 960, 1920, 441}));
    EXPECT_EQ(chanNames(driver->inputs), (std::vector<std::string>{"Left", "Right"}));
    // init() lists the inputs, while the output channels appear only when a mode is opened, since
    // their number depends on the mode.
    EXPECT_EQ(driver->outputs.count, 0);
    EXPECT_EQ(driver->deinit(), QV_OK);
    EXPECT_EQ(driver->modes.count, 0);
    EXPECT_EQ(driver->inputs.count, 0);
}

// With the filter every format but one is accepted without a device, so the full sequence of
// requests can be compared. The refused 96 kHz input shows that a rate without input is dropped
// before its outputs are asked for.
TEST_F(Winmm, ProbesWidthsRatesAndOutputCountsInOrder)
{
    std::vector<WaveOpenRequest> seen;
    WaveDeviceFilter filter({[](const WaveOpenRequest& r) { return !(r.input && r.format.nSamplesPerSec == 96000); },
                             [&](const WaveOpenRequest& r) { seen.push_back(r); }, nullptr});
    ASSERT_EQ(driver->init(), QV_OK);

    std::vector<std::string> expectedModes;
    size_t at = 0;
    // For each width and rate the stereo input is asked first, then four and two outputs: three
    // requests, or one at 96 kHz. That makes 3 * (3 * 3 + 1) = 30 in all.
    for (int bits : {32, 24, 16}) {
        for (int rate : {48000, 96000, 192000, 44100}) {
            ASSERT_LT(at, seen.size());
            const std::vector<int> outs = rate == 96000 ? std::vector<int>{} : std::vector<int>{4, 2};
            std::vector<std::pair<bool, int>> asked = {{true, 2}};
            for (int c : outs) asked.push_back({false, c});
            for (auto [input, channels] : asked) {
                ASSERT_LT(at, seen.size());
                const WaveOpenRequest& r = seen[at++];
                EXPECT_EQ(r.input, input);
                EXPECT_EQ(r.device, 0u);
                // WAVE_FORMAT_QUERY is not among the flags, so a probe really opens the device and
                // gets a handle that has to be closed.
                EXPECT_EQ(r.flags, static_cast<DWORD>(WAVE_MAPPED | WAVE_FORMAT_DIRECT | CALLBACK_NULL));
                EXPECT_EQ(r.format.wFormatTag, WAVE_FORMAT_PCM);
                EXPECT_EQ(r.format.nChannels, channels);
                EXPECT_EQ(r.format.nSamplesPerSec, static_cast<DWORD>(rate));
                EXPECT_EQ(r.format.wBitsPerSample, bits);
                // Four channels of 24 bits make 12 bytes a frame, and at 48 kHz 576000 bytes a
                // second.
                EXPECT_EQ(r.format.nBlockAlign, channels * bits / 8);
                EXPECT_EQ(r.format.nAvgBytesPerSec, static_cast<DWORD>(rate * channels * bits / 8));
                EXPECT_EQ(r.format.cbSize, 0);
                // Every accepted output gives one mode: three widths, three rates and two channel
                // counts make the 18 expected below.
                if (!input) expectedModes.push_back(QV_Rts::Mode(rate, bits, rate / 100, channels).text);
            }
        }
    }
    // Nothing may have been asked beyond the expected sequence.
    EXPECT_EQ(at, seen.size());
    EXPECT_EQ(modeTexts(driver), expectedModes);
    EXPECT_EQ(expectedModes.size(), 18u);
    EXPECT_EQ(expectedModes.front(), " 48.0 kHz, 32 bit, quadro");
    EXPECT_EQ(expectedModes.back(), " 44.1 kHz, 16 bit, stereo");
}

// Judges inputs and outputs, probes and streaming opens alike. Outputs of four channels are
// refused by the channel count.
bool only16BitStereoAt44k(const WaveOpenRequest& r)
{
    return r.format.nSamplesPerSec == 44100 && r.format.wBitsPerSample == 16 && r.format.nChannels == 2;
}

TEST_F(Winmm, ADeviceOfOneFormatGivesOneModeThatStreams)
{
    // Without a play function the accepted streaming opens go on to the real device, so the mode
    // found by the rules has to work there.
    WaveDeviceFilter filter({&only16BitStereoAt44k, nullptr, nullptr});
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(modeTexts(driver), (std::vector<std::string>{" 44.1 kHz, 16 bit, stereo"}));
    QV_Rts::Mode* m = static_cast<QV_Rts::Mode*>(driver->modes.first());
    EXPECT_EQ(m->block, 441);
    ASSERT_EQ(open(m), QV_OK);
    EXPECT_EQ(driver->curMode, m);
    EXPECT_EQ(chanNames(driver->outputs), (std::vector<std::string>{"Left front", "Right front"}));
    for (QV_Chain* chain : {&driver->inputs, &driver->outputs})
        for (QV_Chain_Item* i = chain->first(); i != chain->end(); i = i->next) {
            EXPECT_EQ(static_cast<QV_Rts::Chan*>(i)->format, 0x1004u);
            EXPECT_EQ(static_cast<QV_Rts::Chan*>(i)->length, 441);
        }
    EXPECT_TRUE(streamed(20));
    EXPECT_EQ(close(), QV_OK);
    EXPECT_EQ(driver->curMode, nullptr);
    EXPECT_EQ(driver->outputs.count, 0);
    EXPECT_EQ(driver->hIn, nullptr);
    EXPECT_EQ(driver->hOut, nullptr);
}

// Four outputs: the host writes the first two; the back channels keep the zeros of the
// fresh block. The device behind the outputs is a stand-in that takes each buffer at once.
TEST_F(Winmm, FourOutputsWithSilentBackChannels)
{
    // Atomic because play() is called wherever the driver writes its output, while the test's own
    // thread reads the totals.
    std::atomic<long> played{0}, backNoise{0}, frontTone{0};
    auto quadro = [](const WaveOpenRequest& r) {
        // The channel count depends on the direction: the input has to be stereo while the output
        // has to have four channels.
        return r.format.nSamplesPerSec == 48000 && r.format.wBitsPerSample == 16 &&
               r.format.nChannels == (r.input ? 2 : 4);
    };
    auto play = [&](const WAVEHDR& h) {
        const int16_t* frames = reinterpret_cast<const int16_t*>(h.lpData);
        // Eight bytes a frame, four channels of 16 bits: a full buffer of 3840 bytes gives 480
        // frames.
        const long n = h.dwBufferLength / 8;
        EXPECT_EQ(n, 480);
        bool front = false;
        for (long f = 0; f < n; ++f) {
            // Adds one for each frame in which either back channel is not zero.
            backNoise += frames[4 * f + 2] != 0 || frames[4 * f + 3] != 0;
            front = front || frames[4 * f] != 0;
        }
        // Counts buffers, not samples. A silent cushion buffer adds nothing, so this total can be
        // about half of played.
        frontTone += front;
        ++played;
    };
    WaveDeviceFilter filter({quadro, nullptr, play});
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(modeTexts(driver), (std::vector<std::string>{" 48.0 kHz, 16 bit, quadro"}));
    ASSERT_EQ(open(modeAt(driver, 48000, 4)), QV_OK);
    EXPECT_EQ(chanNames(driver->outputs),
              (std::vector<std::string>{"Left front", "Right front", "Left back", "Right back"}));
    for (QV_Chain_Item* i = driver->outputs.first(); i != driver->outputs.end(); i = i->next)
        EXPECT_EQ(static_cast<QV_Rts::Chan*>(i)->format, 0x1008u);
    EXPECT_TRUE(streamed(20));
    EXPECT_EQ(close(), QV_OK);
    // The stand-in is done with every buffer at once, so each block also queues its
    // cushion buffer (number 1, never handed to the host: silent).
    EXPECT_GE(played.load(), 40);
    // Half the number above, because only the host's own buffer of each block carries the tone.
    EXPECT_GE(frontTone.load(), 20);
    EXPECT_EQ(backNoise.load(), 0);
}

// ---- streaming ----------------------------------------------------------------------

// The rig plays 997 Hz into the left and 1499 Hz into the right capture channel (see
// winmm_stream.sh); the notification writes 440 Hz left and 660 Hz right, which the rig
// records from the playback side and checks afterwards (WinmmRecording).
TEST_F(Winmm, StreamsToneInAndOutForTenSeconds)
{
    ASSERT_EQ(driver->init(), QV_OK);
    QV_Rts::Mode* m = modeAt(driver, 48000);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(open(m, true), QV_OK);
    // A thousand blocks of 10 ms.
    const long tenSeconds = 1000;
    ASSERT_TRUE(streamed(tenSeconds, 15000));
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    ASSERT_EQ(close(), QV_OK);
    QueryPerformanceCounter(&t1);
    const double freeMs = 1000.0 * (t1.QuadPart - t0.QuadPart) / freq.QuadPart;

    // notify() stamps no more than kMaxBlocks blocks; reading beyond that would leave the arrays.
    const long blocks = std::min(host.blocks.load(), kMaxBlocks);
    std::vector<double> gaps;
    for (long b = 1; b < blocks; ++b) gaps.push_back(1000.0 * (host.stamps[b] - host.stamps[b - 1]) / freq.QuadPart);
    // First to last stamp over the number of intervals, one less than the blocks: 1000 blocks have
    // 999. Jitter inside the run cancels out, which allows the narrow tolerance below.
    const double meanMs = 1000.0 * (host.stamps[blocks - 1] - host.stamps[0]) / freq.QuadPart / (blocks - 1);
    std::sort(gaps.begin(), gaps.end());

    long cushions = 0, dropped = 0;
    for (long b = 1; b < blocks; ++b) {
        // Six or more of the eight headers free means at most two are queued, and the driver then
        // adds a second buffer. With fewer than two free it queues none. Block 0 is left out
        // because it finds all eight free.
        cushions += host.doneSeen[b] >= 6;
        dropped += host.doneSeen[b] < 2;
    }
    // Read after close(), when no further block can add to the capture.
    const long n = host.captured;
    // The threshold is a tenth of the expected amplitude of 0.5: well below the peaks of the tone,
    // yet above faint noise.
    Dropouts left = findDropouts(host.left, n, 1, 48000, 0.05f);
    Dropouts right = findDropouts(host.right, n, 1, 48000, 0.05f);
    ASSERT_GE(left.first, 0) << "no tone on the capture side: the rig plays none into insink";
    // The left channel sets the stretch for both sides, so the silence before the tone begins and
    // after it ends does not enter the amplitudes.
    const long from = left.first, span = left.last - left.first;
    printf("[ measure  ] WinMM: %ld blocks of %d frames, mean interval %.3f ms (median %.2f, 99%% %.2f, max %.2f)\n",
           blocks, m->block, meanMs, gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100], gaps.back());
    printf("[ measure  ] WinMM: free took %.1f ms; after the first block %ld blocks queued two buffers, %ld dropped theirs\n",
           freeMs, cushions, dropped);
    printf("[ measure  ] WinMM input: %.2f s of tone, dropouts left %d (%.1f ms, longest %.1f), right %d (%.1f ms)\n",
           span / 48000.0, left.count, left.totalMs, left.longestMs, right.count, right.totalMs);
    // Windows of 2400 samples. Each channel is measured at its own frequency, and below at the
    // other one's, where anything found is leakage.
    const ToneWindows l997 = toneWindows(host.left + from, span, 997, 48000, 50);
    const ToneWindows r1499 = toneWindows(host.right + from, span, 1499, 48000, 50);
    printf("[ measure  ] WinMM input: left 997 Hz %.3f (1499 Hz %.4f), right 1499 Hz %.3f (997 Hz %.4f); "
           "disturbed 50 ms windows left %d, right %d of %d\n",
           l997.median, toneWindows(host.left + from, span, 1499, 48000, 50).median, r1499.median,
           toneWindows(host.right + from, span, 997, 48000, 50).median, l997.disturbed, r1499.disturbed, l997.windows);

    EXPECT_NEAR(meanMs, 10.0, 0.2) << "10 ms blocks, paced by the input device";
    EXPECT_LT(freeMs, 1000.0) << "eight buffers of 10 ms drain, then 100 ms";
    // The fixed wait of 100 ms at the end of free() sets this lower bound.
    EXPECT_GT(freeMs, 100.0);
    EXPECT_GT(span, 48000L * 9);
    EXPECT_NEAR(l997.median, 0.5, 0.02);
    EXPECT_NEAR(r1499.median, 0.5, 0.02);
    EXPECT_LT(toneWindows(host.left + from, span, 1499, 48000, 50).median, 0.01) << "right tone leaks into left";
    EXPECT_LT(toneWindows(host.right + from, span, 997, 48000, 50).median, 0.01) << "left tone leaks into right";
    // Five per cent of the ten seconds, the same limits as for the recorded playback side.
    EXPECT_LE(left.totalMs, 500.0);
    EXPECT_LE(left.longestMs, 100.0);
    EXPECT_LE(right.totalMs, 500.0);
}

// The first block queues its own buffer and one of silence; from then on a block queues
// one buffer while three or more are queued, two while at most two are, none when fewer
// than two are free.
struct OutputWrite {
    long block;
    int header;
    bool silent;
};
// Globals, because the replacement has to be a plain function with the signature of waveOutWrite
// and can carry no state of its own.
std::vector<OutputWrite> outputWrites;
decltype(&waveOutWrite) realOutputWrite;

// Notes each buffer before passing it on to the system. The test reads the list only after
// close().
MMRESULT WINAPI recordOutputWrite(HWAVEOUT h, WAVEHDR* header, UINT size)
{
    const int16_t* s = reinterpret_cast<const int16_t*>(header->lpData);
    // The length is in bytes and the samples have 16 bits, hence the halving.
    const bool silent = std::all_of(s, s + header->dwBufferLength / 2, [](int16_t v) { return v == 0; });
    // notify() has already counted the block whose output is being queued, so its number is one
    // less. The distance from outHdr is the buffer number, 0 to 7.
    outputWrites.push_back({host.blocks.load() - 1, static_cast<int>(header - host.driver->outHdr), silent});
    return realOutputWrite(h, header, size);
}

TEST_F(Winmm, QueuesOutputWithACushion)
{
    std::vector<OutputWrite>& writes = outputWrites;
    writes.clear();
    // Room for 8000 entries up front, so that recording does not have to allocate while the stream
    // runs.
    writes.reserve(4 * kMaxBlocks);
    // Fetched before the patch goes in: the recorder calls through this pointer from its first
    // use.
    realOutputWrite = reinterpret_cast<decltype(&waveOutWrite)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("winmm.dll"), "waveOutWrite")));
    ImportPatch patch("winmm.dll", "waveOutWrite", reinterpret_cast<void*>(&recordOutputWrite));
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
    EXPECT_TRUE(streamed(200));
    EXPECT_EQ(close(), QV_OK);

    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].block, 0);
    EXPECT_EQ(writes[0].header, 0);
    EXPECT_FALSE(writes[0].silent);
    // The second write of block 0 is the cushion: buffer 1, which the host was never given and
    // which still holds zeros.
    EXPECT_EQ(writes[1].block, 0);
    EXPECT_EQ(writes[1].header, 1);
    EXPECT_TRUE(writes[1].silent);
    EXPECT_EQ(host.doneSeen[0], 8);
    const long blocks = std::min(host.blocks.load(), kMaxBlocks);
    std::vector<int> perBlock(blocks, 0);
    // Leaves out writes whose block number has no entry in doneSeen.
    for (const OutputWrite& w : writes)
        if (w.block >= 0 && w.block < blocks) ++perBlock[w.block];
    long wrong = 0, doubles = 0;
    for (long b = 0; b < blocks; ++b) {
        const int c = host.doneSeen[b];
        // The rule in terms of free headers c: with 1 free nothing is queued, with 5 free (three
        // queued) one buffer, with 6 free (two queued) two.
        wrong += perBlock[b] != (c < 2 ? 0 : c < 6 ? 1 : 2);
        doubles += perBlock[b] == 2;
    }
    printf("[ measure  ] WinMM cushion: %ld blocks, %ld queued two buffers\n", blocks, doubles);
    EXPECT_EQ(wrong, 0);
}

// Modes switched back and forth beside busy threads (up to four): each opens, delivers
// blocks of its own length and frees cleanly.
TEST_F(Winmm, SwitchesModesRepeatedlyUnderLoad)
{
    ASSERT_EQ(driver->init(), QV_OK);
    std::atomic<bool> quit{false};
    std::vector<std::thread> load;
    // At least two threads and at most four; hardware_concurrency() may return 0 when the number
    // is unknown.
    for (unsigned i = 0; i < std::min(4u, std::max(2u, std::thread::hardware_concurrency())); ++i)
        load.emplace_back([&] {
            // volatile keeps the compiler from removing the calculation that makes the load.
            volatile double x = 1.0;
            while (!quit.load()) x = std::sqrt(x + 1.0);
        });
    const int rates[] = {48000, 44100, 96000, 192000};
    // Twelve rounds take each rate three times. The odd rounds, which are those at 44.1 and 192
    // kHz, hold every notification for 3 ms, so that close() is likely to meet one in progress.
    for (int round = 0; round < 12; ++round) {
        QV_Rts::Mode* m = modeAt(driver, rates[round % 4]);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(open(m, false, round % 2 ? 3000 : 0), QV_OK) << round;
        ASSERT_TRUE(streamed(8)) << round;
        ASSERT_EQ(close(), QV_OK) << round;
        ASSERT_EQ(driver->outputs.count, 0);
    }
    quit = true;
    for (std::thread& t : load) t.join();
}

// ---- failures -----------------------------------------------------------------------

// The retry pause of free is 500 ms: shortened here, and counted.
std::atomic<int> retryPauses{0};
decltype(&Sleep) realSleep;
void WINAPI countedSleep(DWORD ms)
{
    // The retry pause is recognised by its length alone. Other sleeps, such as the 1 ms steps of
    // waitFor, pass unchanged and uncounted.
    if (ms == 500) {
        ++retryPauses;
        ms = 1;
    }
    realSleep(ms);
}

class QuickRetries {
public:
    // prepared() is evaluated as an argument of the patch, so the real Sleep is known and the
    // count cleared before the replacement can be called.
    QuickRetries() : patch("kernel32.dll", "Sleep", prepared()) {}

private:
    static void* prepared()
    {
        realSleep = reinterpret_cast<decltype(&Sleep)>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Sleep")));
        retryPauses = 0;
        return reinterpret_cast<void*>(&countedSleep);
    }
    ImportPatch patch;
};

struct ModeFailure {
    const char* call;
    QV_status status;
};

class WinmmModeFailure : public Winmm, public testing::WithParamInterface<ModeFailure> {};

// Hides the type of the failing call behind a void pointer, so that calls of different signatures
// can come out of one function. The deleter casts back to the real type, and deleting the object
// ends the patch.
template <int Tag, class... A>
std::unique_ptr<void, void (*)(void*)> failOnce(const char* call)
{
    return {new FailingWaveCall<Tag, A...>(call, 1), [](void* p) { delete static_cast<FailingWaveCall<Tag, A...>*>(p); }};
}

// Each call has its own tag because the counters are static members: waveInPrepareHeader and
// waveInAddBuffer share a signature and would otherwise share their counts.
std::unique_ptr<void, void (*)(void*)> failingCall(const std::string& call)
{
    if (call == "waveInOpen") return failOnce<1, HWAVEIN*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD>("waveInOpen");
    if (call == "waveOutOpen") return failOnce<2, HWAVEOUT*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD>("waveOutOpen");
    if (call == "waveInPrepareHeader") return failOnce<3, HWAVEIN, WAVEHDR*, UINT>("waveInPrepareHeader");
    if (call == "waveInAddBuffer") return failOnce<4, HWAVEIN, WAVEHDR*, UINT>("waveInAddBuffer");
    if (call == "waveInStart") return failOnce<5, HWAVEIN>("waveInStart");
    // "calloc" ends up here, as the test sets up that failure itself. A null unique_ptr does not
    // call its deleter.
    return {nullptr, [](void*) {}};
}

// The block's allocation: refused once for the size the mode needs.
std::atomic<size_t> refusedSize{0};
decltype(&calloc) realCalloc;
void* __cdecl refusingCalloc(size_t count, size_t size)
{
    size_t want = refusedSize.load();
    // Only a request of exactly the wanted size is refused, so other allocations go through. The
    // exchange clears the size in the same step, which keeps the refusal to a single call even
    // with several threads.
    if (want && count * size == want && refusedSize.compare_exchange_strong(want, 0)) return nullptr;
    return realCalloc(count, size);
}

// A failing step of mode returns its status and leaves no device open; the next mode
// (without free) opens cleanly.
TEST_P(WinmmModeFailure, ReturnsItsStatusAndReleasesTheDevices)
{
    const ModeFailure& f = GetParam();
    ASSERT_EQ(driver->init(), QV_OK);
    QV_Rts::Mode* m = modeAt(driver, 48000);
    {
        // The failure lives only in this block; the second open below runs against the real
        // functions.
        auto failing = failingCall(f.call);
        std::unique_ptr<ImportPatch> allocation;
        if (std::string(f.call) == "calloc") {
            realCalloc = reinterpret_cast<decltype(&calloc)>(
                reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "calloc")));
            // Eight buffers of 960 bytes (480 frames of 2 bytes) for each of the two output and
            // two input channels.
            refusedSize = 8 * 960 * (2 + 2);  // 30720 bytes at 48 kHz, 16 bit, stereo
            allocation.reset(new ImportPatch("msvcrt.dll", "calloc", reinterpret_cast<void*>(&refusingCalloc)));
        }
        EXPECT_EQ(open(m), f.status);
        // Zero again only if the refusal was really used, so a change in the size of the block
        // shows here. In the other cases it was zero all along.
        EXPECT_EQ(refusedSize.load(), 0u);
    }
    EXPECT_EQ(driver->curMode, m) << "the base part runs first";
    EXPECT_EQ(driver->hIn, nullptr);
    EXPECT_EQ(driver->hOut, nullptr);
    // The buffers are gone too, also when the failing step comes after their allocation.
    EXPECT_EQ(driver->outBuf[0], nullptr);

    // No close() in between: mode() itself has to cope with what the failed attempt left, such as
    // curMode and the channel lists.
    ASSERT_EQ(open(modeAt(driver, 44100)), QV_OK);
    EXPECT_EQ(driver->outputs.count, 2) << "channels of the failed mode are gone";
    EXPECT_TRUE(streamed(10));
    EXPECT_EQ(close(), QV_OK);
}

INSTANTIATE_TEST_SUITE_P(Steps, WinmmModeFailure,
                         testing::Values(ModeFailure{"waveInOpen", QV_ERROR_AUDIO_CANNOT_OPEN},
                                         ModeFailure{"waveOutOpen", QV_ERROR_AUDIO_CANNOT_OPEN},
                                         ModeFailure{"calloc", QV_ERROR_MEMORY_CANNOT_ALLOCATE},
                                         ModeFailure{"waveInPrepareHeader", QV_ERROR_AUDIO},
                                         ModeFailure{"waveInAddBuffer", QV_ERROR_AUDIO},
                                         ModeFailure{"waveInStart", QV_ERROR_AUDIO}),
                         [](const testing::TestParamInfo<ModeFailure>& i) { return std::string(i.param.call); });

struct FreeFailure {
    const char* call;
    int failures;
    QV_status status;
};

class WinmmFreeFailure : public Winmm, public testing::WithParamInterface<FreeFailure> {};

// The counterpart of failingCall for the steps of free(), with a chosen number of failures. The
// tags differ from those above, since waveInStop and waveInClose have the signature of
// waveInStart. A name not listed is taken as waveOutClose.
std::unique_ptr<void, void (*)(void*)> failingFreeCall(const std::string& call, int failures)
{
    // The generic lambda learns the concrete type from its argument and builds the matching
    // deleter, so the type need not be repeated for each call.
    auto owned = [](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        return std::unique_ptr<void, void (*)(void*)>(p, [](void* q) { delete static_cast<T*>(q); });
    };
    if (call == "waveInStop") return owned(new FailingWaveCall<11, HWAVEIN>("waveInStop", failures));
    if (call == "waveOutReset") return owned(new FailingWaveCall<12, HWAVEOUT>("waveOutReset", failures));
    if (call == "waveInClose") return owned(new FailingWaveCall<13, HWAVEIN>("waveInClose", failures));
    return owned(new FailingWaveCall<14, HWAVEOUT>("waveOutClose", failures));
}

// Ten tries 500 ms apart; the status of the step that never succeeded, the later steps
// undone. Nine failures and the tenth try succeeds.
TEST_P(WinmmFreeFailure, TriesTenTimes)
{
    const FreeFailure& f = GetParam();
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
    ASSERT_TRUE(streamed(5));
    QV_status status;
    {
        // Both patches cover close() alone. They are gone again before closeWhatFreeLeft() needs
        // the real calls.
        QuickRetries quick;
        auto failing = failingFreeCall(f.call, f.failures);
        status = close();
        // Ten tries have nine pauses between them, so ten failures and nine failures both give 9.
        EXPECT_EQ(retryPauses.load(), std::min(f.failures, 9));
    }
    EXPECT_EQ(status, f.status);
    EXPECT_EQ(driver->outputs.count, 0) << "the channels go before the device calls";
    // After a failure free() leaves devices or memory behind, and the test has to release them
    // before TearDown.
    if (status != QV_OK) closeWhatFreeLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WinmmFreeFailure,
    testing::Values(FreeFailure{"waveInStop", 10, QV_ERROR_AUDIO_CANNOT_INPUT_STOP},
                    FreeFailure{"waveOutReset", 10, QV_ERROR_AUDIO_CANNOT_OUTPUT_RESET},
                    FreeFailure{"waveInClose", 10, QV_ERROR_AUDIO_CANNOT_INPUT_CLOSE},
                    FreeFailure{"waveOutClose", 10, QV_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE},
                    FreeFailure{"waveInStop", 9, QV_OK}, FreeFailure{"waveOutClose", 9, QV_OK}),
    [](const testing::TestParamInfo<FreeFailure>& i) {
        // The number of failures is part of the name because waveInStop and waveOutClose appear
        // twice, and test names have to be unique.
        return std::string(i.param.call) + "_fails_" + std::to_string(i.param.failures);
    });

// A buffer that could not be queued again never comes back: free waits its 10 s for the
// drain (shortened here) and goes on.
std::atomic<DWORD> drainWait{0};
decltype(&WaitForSingleObject) realWait;
DWORD WINAPI shortDrainWait(HANDLE h, DWORD ms)
{
    // Only the drain wait is shortened, recognised by its 10 s. The value asked for is kept, so
    // that the test can tell that this wait took place.
    if (ms == 10000) {
        drainWait = ms;
        ms = 300;
    }
    return realWait(h, ms);
}

TEST_F(Winmm, FreeGoesOnWhenTheDrainDoesNotCome)
{
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
    ASSERT_TRUE(streamed(5));
    realWait = reinterpret_cast<decltype(&WaitForSingleObject)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WaitForSingleObject")));
    ImportPatch wait("kernel32.dll", "WaitForSingleObject", reinterpret_cast<void*>(&shortDrainWait));
    {
        // Put in while the stream is running, so it hits the next input buffer on its way back to
        // the device. That buffer is lost, and the later ones are queued as usual.
        FailingWaveCall<21, HWAVEIN, WAVEHDR*, UINT> lose("waveInAddBuffer", 1);
        ASSERT_TRUE(waitFor([&] { return lose.calls() >= 1; }, 2000));
        const DWORD t0 = GetTickCount();
        EXPECT_EQ(close(), QV_OK);
        // The shortened wait of 300 ms and the fixed 100 ms make about 400; the margin allows for
        // the coarse steps of GetTickCount.
        EXPECT_GE(GetTickCount() - t0, 350u);
    }
    EXPECT_EQ(drainWait.load(), 10000u);
    // The missing buffer does not keep the input device from being closed.
    EXPECT_EQ(driver->hIn, nullptr);
}

}  // namespace
