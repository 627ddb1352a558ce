// QV_Rts_Asio against the test driver, through the registry and COM: the instances, the
// modes and channels init and mode find, streaming through the notification, the message
// answers, the reports of every failing device call, and stopping and restarting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "qv/rts/asio.h"
#include "tests/win/rts/report_capture.h"
#include "tests/win/rts/test_driver.h"

namespace {

// The application side: what the notification saw, checked as it runs.
struct Host {
    // SetUp fills this in after classInit has already registered notify, and before a test can
    // start a device, so notify may use it without a null check.
    QV_Rts* driver = nullptr;
    // Cleared by open before the device starts and set by close once free() has returned. In
    // between, notifications are legitimate.
    std::atomic<bool> freed{false};
    std::atomic<long> blocks{0};
    std::atomic<long> afterFree{0};       // notifications running after free() returned: never
    std::atomic<long> spinMicros{0};      // time each notification takes
    std::atomic<long> inputSamples{0};
    std::atomic<long> inputMismatches{0};
    std::atomic<long> badLength{0};
    // Position in the test signal of the block's first frame. It is a plain integer because open
    // resets it before the device starts, and from then on notify alone advances it.
    long long frame = 0;                  // frames delivered since mode()
    // Work buffers for one channel at a time, reused from channel to channel. Their 4096 frames
    // are the longest block notify accepts; a longer one is counted in badLength and left alone.
    float in[4096];
    int32_t out[4096];
};
// The notification takes no arguments, so its state has to be global. One driver streams at a time
// in these tests.
Host host;

// Inputs go to floats as the standalone host converts them; outputs come from exact
// 32-bit values, so that the device can check every bit it gets.
void notify()
{
    // Checked here and again at the end: a block that begins before free() returns but finishes
    // after it is caught only by the second check.
    if (host.freed.load()) host.afterFree.fetch_add(1);
    QV_Rts* d = host.driver;
    long length = 0;
    for (QV_Chain_Item* i = d->inputs.first(); i != d->inputs.end(); i = i->next) {
        auto* c = static_cast<QV_Rts_Asio::Chan*>(i);
        // All channels of a block share one length, so the last one seen also serves to advance
        // the frame counter. With no channels at all it stays 0 and the position does not move.
        length = c->length;
        if (length > 4096) {
            host.badLength.fetch_add(1);
            return;
        }
        // A temporary channel that points at the host's own buffer. copyBuffer takes the
        // destination first, so this call converts from the device's format to float.
        QV_Rts::Chan floats("host", QV_RTS_FORMAT_FLOAT32, c->length);
        floats.data = reinterpret_cast<uint8_t*>(host.in);
        QV_Rts::copyBuffer(&floats, c);
        long bad = 0;
        // The test signal has 16-bit values, so scaling by 32768 gets the integer back: 0.5
        // becomes 16384. Each comparison adds 0 or 1 to the count of bad samples.
        for (int k = 0; k < c->length; ++k)
            bad += std::lround(host.in[k] * 32768.0) != testAsioInput(c->index, host.frame + k);
        host.inputMismatches.fetch_add(bad);
        host.inputSamples.fetch_add(c->length);
    }
    for (QV_Chain_Item* i = d->outputs.first(); i != d->outputs.end(); i = i->next) {
        auto* c = static_cast<QV_Rts_Asio::Chan*>(i);
        length = c->length;
        if (length > 4096) {
            host.badLength.fetch_add(1);
            return;
        }
        // The same wrapping in the other direction: here the device's channel is the destination
        // and the host's 32-bit buffer the source.
        QV_Rts::Chan ints("host", QV_RTS_FORMAT_INT32, c->length);
        ints.data = reinterpret_cast<uint8_t*>(host.out);
        // The 16-bit value goes into the upper half of the 32-bit sample. The detour through
        // unsigned types avoids shifting a negative number: -1 becomes 0xFFFF, then 0xFFFF0000,
        // which is -65536.
        for (int k = 0; k < c->length; ++k)
            host.out[k] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(testAsioOutput(c->index, host.frame + k))) << 16);
        QV_Rts::copyBuffer(c, &ints);
    }
    // Advance only after both directions are done, since inputs and outputs of one block are
    // computed from the same position. The early returns above skip this, so a rejected block
    // moves neither counter.
    host.frame += length;
    host.blocks.fetch_add(1);
    // A slow notification widens the window in which free meets a block in flight.
    if (const long us = host.spinMicros.load()) {
        // Spins on the performance counter instead of sleeping, because a sleep could last far
        // longer than the few hundred or thousand microseconds asked for.
        LARGE_INTEGER f, t0, t;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        do QueryPerformanceCounter(&t);
        while ((t.QuadPart - t0.QuadPart) * 1000000 / f.QuadPart < us);
    }
    if (host.freed.load()) host.afterFree.fetch_add(1);
}

// These helpers flatten a chain into a vector in chain order, so that a test compares content,
// order and count in one expectation. An empty chain gives an empty vector.
std::vector<std::string> names(QV_Chain& chain)
{
    std::vector<std::string> out;
    for (QV_Chain_Item* i = chain.first(); i != chain.end(); i = i->next)
        out.push_back(static_cast<QV_Rts::Chan*>(i)->name);
    return out;
}

std::vector<std::string> modeTexts(QV_Rts* d)
{
    std::vector<std::string> out;
    for (QV_Chain_Item* i = d->modes.first(); i != d->modes.end(); i = i->next)
        out.push_back(static_cast<QV_Rts::Mode*>(i)->text);
    return out;
}

// The index is the device's own channel number, not the position in the chain. The two differ as
// soon as a channel has been skipped.
std::vector<int> indices(QV_Chain& chain)
{
    std::vector<int> out;
    for (QV_Chain_Item* i = chain.first(); i != chain.end(); i = i->next)
        out.push_back(static_cast<QV_Rts_Asio::Chan*>(i)->index);
    return out;
}

std::vector<uint32_t> formats(QV_Chain& chain)
{
    std::vector<uint32_t> out;
    for (QV_Chain_Item* i = chain.first(); i != chain.end(); i = i->next)
        out.push_back(static_cast<QV_Rts::Chan*>(i)->format);
    return out;
}

// Returns the first mode of that rate, or null when the device offers none. The pointer belongs to
// the driver's mode chain, which deinit empties, so look it up again after another init.
QV_Rts::Mode* modeAt(QV_Rts* d, int rate)
{
    for (QV_Chain_Item* i = d->modes.first(); i != d->modes.end(); i = i->next)
        if (static_cast<QV_Rts::Mode*>(i)->rate == rate) return static_cast<QV_Rts::Mode*>(i);
    return nullptr;
}

QV_Rts_Asio* instanceNamed(const std::string& name)
{
    // Entries of the instance chains are separate links whose data points to the driver, unlike
    // modes and channels, which are chain items themselves and are cast directly.
    for (QV_Chain_Item* i = QV_Rts_Asio::instances.first(); i != QV_Rts_Asio::instances.end(); i = i->next)
        if (name == static_cast<QV_Rts_Asio*>(i->data)->name) return static_cast<QV_Rts_Asio*>(i->data);
    return nullptr;
}

// Gives each test a freshly configured device and a registered driver that is not yet initialized.
// Tests change config, call device(), then init, open and close; TearDown checks that nothing is
// left behind.
class AsioDriver : public testing::Test {
protected:
    void SetUp() override
    {
        dll = TestDriverDll::get();
        ASSERT_NE(dll, nullptr);
        // Start from the defaults every time: the DLL object is shared through get(), so settings
        // of an earlier test could otherwise carry over.
        config = dll->defaults();
        dll->configure(config);
        ASSERT_EQ(QV_Rts_Asio::classInit(&notify), QV_OK);
        driver = instanceNamed(TEST_ASIO_NAME);
        ASSERT_NE(driver, nullptr);
        host.driver = driver;
        // These two counters run over the whole test, across several streams, and are judged in
        // TearDown. The counters for a single stream are reset in open.
        host.afterFree = 0;
        host.badLength = 0;
    }
    void TearDown() override
    {
        // Must come before the checks below: it is what has to empty the instance list and release
        // a device that the test left loaded.
        QV_Rts_Asio::classExit();
        EXPECT_EQ(QV_Rts_instances.count, 0);
        EXPECT_EQ(dll->stats().liveObjects, 0);
        EXPECT_EQ(host.afterFree.load(), 0);
        EXPECT_EQ(host.badLength.load(), 0);
    }

    // The device as the test configures it, fresh statistics.
    void device() { dll->configure(config); }

    // Resets the counters of one stream and starts it. All of this has to precede mode(), because
    // the device may deliver its first block before mode() returns.
    QV_status open(QV_Rts::Mode* m, long spinMicros = 0)
    {
        host.spinMicros = spinMicros;
        host.freed = false;
        host.frame = 0;
        host.blocks = 0;
        host.inputSamples = host.inputMismatches = 0;
        return driver->mode(m);
    }

    QV_status close()
    {
        // The flag goes up only after free() has returned. Blocks still in flight while free()
        // runs are allowed; one that runs later shows up in afterFree.
        QV_status s = driver->free();
        host.freed = true;
        return s;
    }

    bool streamed(long blocks, DWORD timeoutMs = 5000)
    {
        // Waits for at least this many notifications. More may arrive before the caller goes on,
        // so exact counts are compared only after close.
        return waitFor([&] { return host.blocks.load() >= blocks; }, timeoutMs);
    }

    ReportCapture reports;
    TestDriverDll* dll = nullptr;
    TestAsioConfig config;
    QV_Rts_Asio* driver = nullptr;
};

TEST_F(AsioDriver, OneInstancePerListedDriver)
{
    std::vector<std::string> listed;
    // Walks the list common to all driver kinds, not the ASIO one, to show that the instances are
    // registered where an application looks for them.
    for (QV_Chain_Item* i = QV_Rts_instances.first(); i != QV_Rts_instances.end(); i = i->next)
        listed.push_back(static_cast<QV_Rts*>(i->data)->name);
    EXPECT_EQ(static_cast<int>(listed.size()), QV_Rts_Asio::instances.count);
    auto has = [&](const std::string& n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };
    EXPECT_TRUE(has(TEST_ASIO_NAME));
    // A long registered name is cut to its first 31 characters.
    EXPECT_TRUE(has(std::string(TEST_ASIO_LONG_NAME).substr(0, 31)));
    // A driver that cannot be loaded is still listed, because listing does not load it. The
    // failure appears at init, as ADriverThatCannotBeLoadedFailsAtInit shows.
    EXPECT_TRUE(has(TEST_ASIO_MISSING_NAME));
    EXPECT_FALSE(has(TEST_ASIO_BROKEN_NAME));
    EXPECT_EQ(driver->curMode, nullptr);
    EXPECT_EQ(driver->modes.count, 0);
}

TEST_F(AsioDriver, InitFindsModesAndInputs)
{
    ASSERT_EQ(driver->init(), QV_OK);
    // The rates in the driver's order, of those the device can run at.
    EXPECT_EQ(modeTexts(driver), (std::vector<std::string>{" 48.0 kHz, 32 bit, stereo", " 44.1 kHz, 32 bit, stereo"}));
    for (QV_Chain_Item* i = driver->modes.first(); i != driver->modes.end(); i = i->next) {
        // The block length of a mode is the device's preferred size, not its minimum or maximum.
        EXPECT_EQ(static_cast<QV_Rts::Mode*>(i)->block, 512);
        EXPECT_EQ(static_cast<QV_Rts::Mode*>(i)->bits, 32);
    }
    EXPECT_EQ(names(driver->inputs), (std::vector<std::string>{"Test In 1", "Test In 2"}));
    EXPECT_EQ(indices(driver->inputs), (std::vector<int>{0, 1}));
    EXPECT_EQ(formats(driver->inputs), (std::vector<uint32_t>{QV_RTS_FORMAT_INT32, QV_RTS_FORMAT_INT32}));
    EXPECT_EQ(static_cast<QV_Rts::Chan*>(driver->inputs.first())->length, 512);
    // Output channels are created by mode and removed by free, so none exist yet, although
    // outChannels below already holds the device's count.
    EXPECT_EQ(driver->outputs.count, 0);
    EXPECT_EQ(driver->inChannels, 2);
    EXPECT_EQ(driver->outChannels, 2);
    EXPECT_EQ(driver->minSize, 64);
    EXPECT_EQ(driver->maxSize, 4096);
    EXPECT_EQ(driver->preferredSize, 512);
    EXPECT_EQ(driver->granularity, -1);
    EXPECT_EQ(dll->stats().liveObjects, 1);

    EXPECT_EQ(driver->deinit(), QV_OK);
    EXPECT_EQ(driver->modes.count, 0);
    EXPECT_EQ(driver->inputs.count, 0);
    EXPECT_EQ(dll->stats().liveObjects, 0) << "deinit unloads the device";
    EXPECT_TRUE(reports.reports().empty());
}

TEST_F(AsioDriver, ADeviceOfOneRateGetsOneMode)
{
    // Replaces the first default rate and shortens the list to one entry; the remaining default
    // rates are then ignored.
    config.rates[0] = 44100;
    config.rateCount = 1;
    config.inputs = 4;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    EXPECT_EQ(modeTexts(driver), (std::vector<std::string>{" 44.1 kHz, 32 bit, quadro"}));
}

TEST_F(AsioDriver, UsesAtMostSixteenChannelsEachWay)
{
    config.inputs = 24;
    config.outputs = 20;
    config.rates[0] = 192000;
    config.rateCount = 1;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    // The rate is padded to a fixed width, so 192.0 has no leading space while 48.0 has one. The
    // 24 inputs are already limited to 16 in the text.
    EXPECT_EQ(modeTexts(driver), (std::vector<std::string>{"192.0 kHz, 32 bit, 16 ch"}));
    EXPECT_EQ(driver->inputs.count, 16);
    EXPECT_EQ(indices(driver->inputs).back(), 15);
    ASSERT_EQ(open(modeAt(driver, 192000)), QV_OK);
    EXPECT_EQ(driver->outputs.count, 16);
    EXPECT_EQ(driver->outChannels, 16);
    TestAsioStats s = dll->stats();
    // 16 inputs and 16 outputs in one call, inputs first. The test driver records an input as 1000
    // plus its number and an output as its plain number, so entry 15 is 1015 and entry 16 is
    // output 0.
    EXPECT_EQ(s.createCount, 32);
    EXPECT_EQ(s.createChannels[0], 1000);
    EXPECT_EQ(s.createChannels[15], 1015);
    EXPECT_EQ(s.createChannels[16], 0);
    EXPECT_EQ(s.createChannels[31], 15);
    EXPECT_TRUE(streamed(3));
    EXPECT_EQ(close(), QV_OK);
}

struct TypeCase {
    long type;
    uint32_t format;  // 0: the channel is skipped
};
// The nine usable types come first, then twelve that are skipped. The streaming test below relies
// on the number of entries being odd.
const TypeCase kTypes[] = {
    {QV_ASIO_INT16_LSB, QV_RTS_FORMAT_INT16},
    {QV_ASIO_INT24_LSB, QV_RTS_FORMAT_INT24_PACKED},
    {QV_ASIO_INT32_LSB, QV_RTS_FORMAT_INT32},
    {QV_ASIO_FLOAT32_LSB, QV_RTS_FORMAT_FLOAT32},
    {QV_ASIO_FLOAT64_LSB, QV_RTS_FORMAT_FLOAT64},
    {QV_ASIO_INT32_LSB16, QV_RTS_FORMAT_INT16_IN_32},
    {QV_ASIO_INT32_LSB18, QV_RTS_FORMAT_INT18_IN_32},
    {QV_ASIO_INT32_LSB20, QV_RTS_FORMAT_INT20_IN_32},
    {QV_ASIO_INT32_LSB24, QV_RTS_FORMAT_INT24_IN_32},
    {QV_ASIO_INT16_MSB, 0},
    {QV_ASIO_INT24_MSB, 0},
    {QV_ASIO_INT32_MSB, 0},
    {QV_ASIO_FLOAT32_MSB, 0},
    {QV_ASIO_FLOAT64_MSB, 0},
    {QV_ASIO_INT32_MSB16, 0},
    {QV_ASIO_INT32_MSB18, 0},
    {QV_ASIO_INT32_MSB20, 0},
    {QV_ASIO_INT32_MSB24, 0},
    {QV_ASIO_DSD_INT8_LSB1, 0},
    {QV_ASIO_DSD_INT8_MSB1, 0},
    {QV_ASIO_DSD_INT8_NER8, 0},
};

TEST_F(AsioDriver, MapsEachSampleTypeOrSkipsItsChannel)
{
    for (const TypeCase& t : kTypes) EXPECT_EQ(QV_Rts_Asio::formatOf(t.type), t.format) << "type " << t.type;
    // Numbers that name no known type are treated like the unusable ones instead of being mapped
    // to a guess.
    EXPECT_EQ(QV_Rts_Asio::formatOf(5), 0u);
    EXPECT_EQ(QV_Rts_Asio::formatOf(-1), 0u);
}

// Every type on a channel of its own, inputs and outputs, interleaved with unusable ones;
// then ten seconds of streaming through all of them, checked sample by sample both ways.
TEST_F(AsioDriver, StreamsEveryUsableTypeBothWaysForTenSeconds)
{
    // Stepping by two through 21 types meets each type once, because 21 is odd. Within the first
    // 16 channels all nine usable types occur both ways: inputs 0 to 4 and 11 to 14, outputs 0 to
    // 3 and 10 to 14.
    const int count = sizeof kTypes / sizeof kTypes[0];
    config.inputs = config.outputs = count;  // 21: only the first 16 are looked at
    for (int c = 0; c < count; ++c) {
        config.inTypes[c] = kTypes[(c * 2) % count].type;        // usable and unusable mixed
        config.outTypes[c] = kTypes[(c * 2 + 1) % count].type;
    }
    // At 44100 Hz this gives exactly 100 blocks a second. It is also odd and no power of two, so
    // conversions have to cope with an uneven length.
    config.preferredSize = 441;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    std::vector<int> usableIn, usableOut;
    std::vector<uint32_t> inFormats, outFormats;
    for (int c = 0; c < 16; ++c) {
        // The comma keeps both pushes under the one condition, so the list of channel numbers and
        // the list of formats stay in step.
        if (uint32_t f = QV_Rts_Asio::formatOf(config.inTypes[c])) usableIn.push_back(c), inFormats.push_back(f);
        if (uint32_t f = QV_Rts_Asio::formatOf(config.outTypes[c])) usableOut.push_back(c), outFormats.push_back(f);
    }
    ASSERT_GE(usableIn.size(), 5u);
    ASSERT_GE(usableOut.size(), 5u);
    EXPECT_EQ(indices(driver->inputs), usableIn);
    EXPECT_EQ(formats(driver->inputs), inFormats);
    EXPECT_EQ(driver->inChannels, static_cast<int>(usableIn.size()));
    EXPECT_EQ(modeTexts(driver).front(), " 48.0 kHz, 32 bit, 16 ch") << "modes count the device's inputs";

    ASSERT_EQ(open(modeAt(driver, 44100)), QV_OK);
    EXPECT_EQ(indices(driver->outputs), usableOut);
    EXPECT_EQ(formats(driver->outputs), outFormats);
    EXPECT_EQ(driver->outChannels, static_cast<int>(usableOut.size()));
    TestAsioStats s = dll->stats();
    ASSERT_EQ(s.createCount, static_cast<long>(usableIn.size() + usableOut.size()));
    // Buffers are requested for usable channels only, inputs before outputs, and under the
    // device's own numbers. Channel 11, the sixth usable input, must therefore appear as 1011 in
    // entry 5.
    for (size_t i = 0; i < usableIn.size(); ++i) EXPECT_EQ(s.createChannels[i], 1000 + usableIn[i]);
    for (size_t i = 0; i < usableOut.size(); ++i) EXPECT_EQ(s.createChannels[usableIn.size() + i], usableOut[i]);
    EXPECT_EQ(s.createSize, 441);
    EXPECT_EQ(s.rate, 44100.0);

    const DWORD t0 = GetTickCount();
    // 441000 frames in blocks of 441 make 1000 blocks. The timeout of 15 seconds leaves room for a
    // slow machine; the tighter limit on the elapsed time is checked separately.
    const long tenSeconds = 44100 * 10 / 441;
    EXPECT_TRUE(streamed(tenSeconds, 15000));
    const DWORD elapsed = GetTickCount() - t0;
    EXPECT_EQ(close(), QV_OK);
    // Read again after close: while the device runs, its block count and the host's could differ
    // by a block in progress.
    s = dll->stats();
    printf("[ measure  ] ASIO: %ld blocks of 441 frames in %lu ms, %ld input and %ld output samples checked\n",
           s.blocks, elapsed, host.inputSamples.load(), s.outputSamples);
    EXPECT_NEAR(static_cast<double>(elapsed), 10000.0, 500.0) << "paced at the device's rate";
    EXPECT_EQ(host.blocks.load(), s.blocks) << "every switch reached the notification once";
    EXPECT_EQ(host.inputMismatches.load(), 0);
    // A full count matters as much as zero mismatches, since a channel that was never visited
    // would produce no mismatch either.
    EXPECT_EQ(host.inputSamples.load(), s.blocks * 441 * static_cast<long>(usableIn.size()));
    EXPECT_EQ(s.outputMismatches, 0) << "first at block " << s.firstMismatchBlock;
    EXPECT_EQ(s.outputSamples, s.blocks * 441 * static_cast<long>(usableOut.size()));
    EXPECT_TRUE(reports.reports().empty());
}

TEST_F(AsioDriver, AllBigEndianChannelsGiveModesButNoChannels)
{
    for (int c = 0; c < TEST_ASIO_MAX_CHANNELS; ++c) config.inTypes[c] = config.outTypes[c] = QV_ASIO_INT32_MSB;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    EXPECT_EQ(driver->modes.count, 2);
    EXPECT_EQ(modeTexts(driver).front(), " 48.0 kHz, 32 bit, stereo");
    EXPECT_EQ(driver->inputs.count, 0);
    EXPECT_EQ(driver->inChannels, 0);
    // Without a single channel the device refuses to create buffers.
    EXPECT_EQ(open(modeAt(driver, 48000)), QV_ERROR_AUDIO);
    // The outputs are gone although free was never called, so mode itself cleans up when it fails.
    EXPECT_EQ(driver->outputs.count, 0);
    EXPECT_EQ(reports.summaries(), (std::vector<std::string>{"ASIOCreateBuffers @ QV_Rts_Asio::mode"}));
}

TEST_F(AsioDriver, AChannelWithoutInformationIsDropped)
{
    config.inputs = config.outputs = 4;
    // One bit per channel: bit 1 makes the query fail for input 1, named "Test In 2". The outputs
    // lose channels 0 and 3, which leaves 1 and 2.
    config.inInfoFails = 1u << 1;
    config.outInfoFails = 1u << 0 | 1u << 3;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    // The remaining channels keep their device numbers; the gap is not closed up.
    EXPECT_EQ(indices(driver->inputs), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(names(driver->inputs), (std::vector<std::string>{"Test In 1", "Test In 3", "Test In 4"}));
    ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
    EXPECT_EQ(indices(driver->outputs), (std::vector<int>{1, 2}));
    EXPECT_EQ(names(driver->outputs), (std::vector<std::string>{"Test Out 2", "Test Out 3"}));
    EXPECT_TRUE(streamed(5));
    EXPECT_EQ(close(), QV_OK);
    EXPECT_EQ(host.inputMismatches.load(), 0);
    EXPECT_EQ(dll->stats().outputMismatches, 0);
    EXPECT_TRUE(reports.reports().empty());
}

// The usable outputs need not be the lowest numbers: every mode finds the same ones.
TEST_F(AsioDriver, EveryModeFindsTheSameOutputs)
{
    config.outputs = 4;
    config.outTypes[0] = config.outTypes[1] = QV_ASIO_INT32_MSB;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    // Returns to 48000 at the end, so that a choice of outputs altered by an earlier mode would
    // show up.
    for (int rate : {48000, 44100, 48000}) {
        ASSERT_EQ(open(modeAt(driver, rate)), QV_OK) << rate;
        EXPECT_EQ(indices(driver->outputs), (std::vector<int>{2, 3})) << rate;
        EXPECT_TRUE(streamed(3));
        EXPECT_EQ(close(), QV_OK);
        EXPECT_EQ(driver->outputs.count, 0);
    }
    EXPECT_EQ(dll->stats().outputMismatches, 0);
}

TEST_F(AsioDriver, AnswersTheDevicesMessages)
{
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
    EXPECT_EQ(close(), QV_OK);
    TestAsioStats s = dll->stats();
    // Selector 1: is value a supported selector?
    for (long v = 0; v < TEST_ASIO_MESSAGES; ++v) {
        // The selectors the host claims to support. 8 and 10 are among them although their own
        // answer below is 0, so support and answer have to be checked separately.
        const bool yes = v == 2 || v == 3 || v == 5 || v == 6 || v == 7 || v == 8 || v == 10;
        EXPECT_EQ(s.supported[v], yes ? 1 : 0) << "selector supported? " << v;
    }
    // Indexed by selector. Entries 0 and 1 are placeholders: the loop starts at 2, and selector 1
    // was covered above, once for each value.
    const long answers[TEST_ASIO_MESSAGES] = {0, 0, 2, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (long sel = 2; sel < TEST_ASIO_MESSAGES; ++sel) EXPECT_EQ(s.answers[sel], answers[sel]) << "selector " << sel;
    EXPECT_EQ(s.engineVersion, 2);
}

// The host announces time information; a device that then switches only through
// bufferSwitchTimeInfo still delivers every block.
TEST_F(AsioDriver, DeliversBlocksSwitchedWithTimeInformation)
{
    config.timeInfo = true;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
    EXPECT_TRUE(streamed(10));
    EXPECT_EQ(close(), QV_OK);
    TestAsioStats s = dll->stats();
    // Shows that the device really used the other callback for all its blocks; otherwise the
    // checks below would prove nothing about it.
    EXPECT_EQ(s.timeInfoSwitches, s.blocks);
    EXPECT_EQ(host.blocks.load(), s.blocks);
    EXPECT_EQ(host.inputMismatches.load(), 0);
    EXPECT_EQ(s.outputMismatches, 0);
}

TEST_F(AsioDriver, SwitchesModesWithNewBuffersEachTime)
{
    ASSERT_EQ(driver->init(), QV_OK);
    ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
    EXPECT_TRUE(streamed(3));
    EXPECT_EQ(close(), QV_OK);
    ASSERT_EQ(open(modeAt(driver, 44100)), QV_OK);
    EXPECT_TRUE(streamed(3));
    EXPECT_EQ(close(), QV_OK);
    TestAsioStats s = dll->stats();
    // After two closes there is only one dispose: free stops the device but keeps its buffers. The
    // next mode disposes of them before creating its own, and deinit disposes of the last set.
    EXPECT_EQ(s.creates, 2);
    EXPECT_EQ(s.disposes, 1);
    EXPECT_EQ(s.rate, 44100.0);
    EXPECT_EQ(driver->deinit(), QV_OK);
    EXPECT_EQ(dll->stats().disposes, 2);
}

// After a failed mode the host picks another without free: the channels of the failed one
// are gone, the new ones stream.
TEST_F(AsioDriver, AModeAfterAFailedOneStartsClean)
{
    ASSERT_EQ(driver->init(), QV_OK);
    // Set after init, so that the device has modes to choose from and only the start fails.
    config.failing = TEST_ASIO_FAIL_START;
    device();
    EXPECT_EQ(open(modeAt(driver, 48000)), QV_ERROR_AUDIO);
    EXPECT_EQ(driver->curMode, modeAt(driver, 48000)) << "the base part ran first";
    config.failing = 0;
    device();
    ASSERT_EQ(open(modeAt(driver, 44100)), QV_OK);
    // Two, not four: the outputs of the failed attempt were not left in the chain.
    EXPECT_EQ(driver->outputs.count, 2);
    EXPECT_TRUE(streamed(5));
    EXPECT_EQ(close(), QV_OK);
    EXPECT_EQ(host.inputMismatches.load(), 0);
    EXPECT_EQ(dll->stats().outputMismatches, 0);
    EXPECT_EQ(reports.summaries(), (std::vector<std::string>{"ASIOStart @ QV_Rts_Asio::mode"}));
}

// The device call made to fail, the text expected in the report, and the operation that must be
// named in it. The test also uses proc to decide which operation to run.
struct FailureCase {
    unsigned failing;
    const char* message;
    const char* proc;
};

class AsioFailure : public AsioDriver, public testing::WithParamInterface<FailureCase> {};

// Each failing call is reported once, naming the call and the operation, and the operation
// answers QV_ERROR_AUDIO.
TEST_P(AsioFailure, IsReportedWithTheCallAndTheOperation)
{
    const FailureCase& f = GetParam();
    const std::string proc = f.proc;
    // Everything before the operation under test has to succeed, so init runs here with a healthy
    // device and the failure is switched on afterwards.
    if (proc != "QV_Rts_Asio::init") {
        ASSERT_EQ(driver->init(), QV_OK);
    }
    config.failing = f.failing;
    device();
    QV_status status = QV_OK;
    if (proc == "QV_Rts_Asio::init") {
        status = driver->init();
    } else if (proc == "QV_Rts_Asio::mode") {
        status = open(modeAt(driver, 48000));
    } else {
        // For a failing stop, opening and streaming still work although the failure is already
        // switched on. Only close meets it.
        ASSERT_EQ(open(modeAt(driver, 48000)), QV_OK);
        EXPECT_TRUE(streamed(2));
        status = close();
    }
    EXPECT_EQ(status, QV_ERROR_AUDIO);
    std::vector<ReportCapture::Report> r = reports.reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].caption, "ERROR");
    EXPECT_EQ(r[0].field("Error"), f.message);
    EXPECT_EQ(r[0].field("Proc"), f.proc);
    EXPECT_EQ(r[0].field("File"), "QV/Rts/Asio");
    EXPECT_GT(std::stoi(r[0].field("Line")), 0);
    EXPECT_EQ(r[0].field("Date"), __DATE__);

    // Whatever failed, deinit unloads the device.
    EXPECT_EQ(driver->deinit(), QV_OK);
    EXPECT_EQ(dll->stats().liveObjects, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AsioFailure,
    testing::Values(FailureCase{TEST_ASIO_FAIL_INIT, "ASIOInit", "QV_Rts_Asio::init"},
                    FailureCase{TEST_ASIO_FAIL_GET_CHANNELS, "ASIOGetChannels", "QV_Rts_Asio::init"},
                    FailureCase{TEST_ASIO_FAIL_GET_BUFFER_SIZE, "ASIOGetBufferSize", "QV_Rts_Asio::init"},
                    FailureCase{TEST_ASIO_FAIL_SET_SAMPLE_RATE, "ASIOSetSampleRate", "QV_Rts_Asio::mode"},
                    FailureCase{TEST_ASIO_FAIL_CREATE_BUFFERS, "ASIOCreateBuffers", "QV_Rts_Asio::mode"},
                    FailureCase{TEST_ASIO_FAIL_START, "ASIOStart", "QV_Rts_Asio::mode"},
                    FailureCase{TEST_ASIO_FAIL_STOP, "ASIOStop", "QV_Rts_Asio::free"}));

TEST_F(AsioDriver, ADriverThatCannotBeLoadedFailsAtInit)
{
    QV_Rts_Asio* missing = instanceNamed(TEST_ASIO_MISSING_NAME);
    ASSERT_NE(missing, nullptr);
    // Failing to load the driver is reported under the same text as a driver whose init refuses,
    // and deinit still succeeds with no device loaded.
    EXPECT_EQ(missing->init(), QV_ERROR_AUDIO);
    EXPECT_EQ(reports.summaries(), (std::vector<std::string>{"ASIOInit @ QV_Rts_Asio::init"}));
    EXPECT_EQ(missing->deinit(), QV_OK);
}

// A device that goes on switching although its stop failed: free still deletes the
// outputs, and no switch reaches the notification or the deleted channels after that.
TEST_F(AsioDriver, ADeviceThatDoesNotStopNeverReachesFreedChannels)
{
    config.paced = false;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    // Each notification takes 2 ms and the device does not wait between blocks, so free is very
    // likely to meet one in progress.
    ASSERT_EQ(open(modeAt(driver, 48000), 2000), QV_OK);
    EXPECT_TRUE(streamed(20));
    config.failing = TEST_ASIO_FAIL_STOP;
    device();
    EXPECT_EQ(close(), QV_ERROR_AUDIO);
    EXPECT_EQ(driver->outputs.count, 0);
    // Taken after close has returned. From here the device's count must keep rising while the
    // host's stays where it is.
    const long seen = host.blocks.load();
    const long switched = dll->stats().blocks;
    // Waiting for 1000 further switches makes the next check meaningful: an unchanged host count
    // would prove nothing if the device had stopped after all.
    EXPECT_TRUE(waitFor([&] { return dll->stats().blocks > switched + 1000; }, 5000)) << "the device runs on";
    EXPECT_EQ(host.blocks.load(), seen);
    EXPECT_EQ(host.afterFree.load(), 0);
    config.failing = 0;
    device();
    EXPECT_EQ(driver->deinit(), QV_OK);
    EXPECT_EQ(dll->stats().liveObjects, 0);
}

// Busy threads (up to four) while the driver opens and frees 200 times with a device
// that switches as fast as it can: free must hand the channels over cleanly each time.
TEST_F(AsioDriver, StopsAndRestartsRepeatedlyUnderLoad)
{
    config.paced = false;
    config.preferredSize = 64;
    config.inputs = config.outputs = 8;
    device();
    ASSERT_EQ(driver->init(), QV_OK);
    std::atomic<bool> quit{false};
    std::vector<std::thread> load;
    // At least two threads and at most four. hardware_concurrency may answer 0 when it does not
    // know, which gives two; eight cores give four.
    for (unsigned i = 0; i < std::min(4u, std::max(2u, std::thread::hardware_concurrency())); ++i)
        load.emplace_back([&] {
            // Volatile keeps the compiler from dropping a computation whose result nobody reads.
            volatile double x = 1.0;
            while (!quit.load()) x = std::sqrt(x + 1.0);
        });
    long total = 0;
    for (int round = 0; round < 200; ++round) {
        // Alternates the two rates. In rounds 3, 7, 11 and so on, 50 of the 200, each notification
        // also takes 500 microseconds, so free is tried against both quick and slow blocks.
        ASSERT_EQ(open(modeAt(driver, round % 2 ? 44100 : 48000), round % 4 == 3 ? 500 : 0), QV_OK) << round;
        ASSERT_TRUE(streamed(3)) << round;
        ASSERT_EQ(close(), QV_OK) << round;
        ASSERT_EQ(driver->outputs.count, 0);
        // open sets the block count back to 0, so each round is added up here, after close, when
        // the number no longer changes.
        total += host.blocks.load();
        ASSERT_EQ(host.inputMismatches.load(), 0) << round;
        ASSERT_EQ(dll->stats().outputMismatches, 0) << round;
    }
    quit = true;
    // Join before quit and the other locals go out of scope, since the threads hold a reference to
    // the flag.
    for (std::thread& t : load) t.join();
    printf("[ measure  ] ASIO restart: 200 rounds, %ld blocks\n", total);
    EXPECT_EQ(host.afterFree.load(), 0);
    EXPECT_TRUE(reports.reports().empty());
}

}  // namespace
