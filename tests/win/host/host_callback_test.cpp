// The host's side of the plug-in interface in this process: the answers of its callback,
// and its audio callback on a driver of the test's own, one block at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host.h"

// The plug-in is linked into this program, so its entry point is called directly and no DLL is
// loaded.
extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

TEST(HostCallback, AnswersTheVersionAndTheVendorAndNothingElse)
{
    EXPECT_EQ(hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    char vendor[64];
    // With no zero byte in the buffer beforehand, the comparison holds only if the callback writes
    // the terminator too.
    std::memset(vendor, 'x', sizeof vendor);
    EXPECT_EQ(hostCallback(nullptr, audioMasterGetVendorString, 0, 0, vendor, 0.0f), 1);
    EXPECT_STREQ(vendor, "Steinberg Media Technologies");

    char untouched[64] = "untouched";
    // 1000 and -1 lie far outside the known opcodes; the buffer goes along each time to show that
    // an answer of 0 also writes nothing.
    for (VstInt32 opcode : {0, 3, 7, 13, 15, 16, 17, 23, 33, 34, 37, 43, 44, 1000, -1})
        EXPECT_EQ(hostCallback(nullptr, opcode, 1, 2, untouched, 3.0f), 0) << "opcode " << opcode;
    EXPECT_STREQ(untouched, "untouched");
}

// A driver whose one input holds floats and whose four outputs take 16-bit samples.
class BlockDriver : public QV_Rts {
public:
    static constexpr int kBlock = 64;
    BlockDriver() : QV_Rts("Block driver")
    {
        inputs.insert(&input);
        for (Chan& o : outs) outputs.insert(&o);
        input.data = reinterpret_cast<uint8_t*>(samples);
        for (int k = 0; k < 4; ++k) outs[k].data = reinterpret_cast<uint8_t*>(played[k]);
    }
    // Members are destroyed before the base class, so the base's lists have to let go of the
    // channels here, while these still exist.
    ~BlockDriver() override
    {
        while (inputs.count) inputs.remove(inputs.first());
        while (outputs.count) outputs.remove(outputs.first());
    }
    Chan input{"In", QV_RTS_FORMAT_FLOAT32, kBlock};
    Chan outs[4] = {{"Out 1", QV_RTS_FORMAT_INT16, kBlock}, {"Out 2", QV_RTS_FORMAT_INT16, kBlock},
                    {"Out 3", QV_RTS_FORMAT_INT16, kBlock}, {"Out 4", QV_RTS_FORMAT_INT16, kBlock}};
    float samples[kBlock] = {};
    int16_t played[4][kBlock] = {};
};

// Fills the global host by hand, as if start-up had found one driver with one input and one mode.
// The destructor empties it again, since the next test uses the same global.
class AudioCallback : public ::testing::Test {
protected:
    AudioCallback()
    {
        host.driverTable[0] = &driver;
        host.numDrivers = 1;
        host.curDriver = 0;
        host.inputTable[0].chan = &driver.input;
        host.numInputs = 1;
        host.modeTable[0] = &mode;
        host.numModes = 1;
        EXPECT_EQ(menu_mode(0), QV_OK);
        for (float& x : driver.samples) x = 0.6f;
        // 1234 marks a sample that nothing has written, which tells a skipped block from one of
        // silence.
        for (auto& o : driver.played)
            for (int16_t& v : o) v = 1234;
    }
    ~AudioCallback() override
    {
        for (int k = 0; k < host.numChannels; ++k) delete host.channelTable[k];
        std::free(host.blockBuffer);
        // The pointer and the length are reset together, so that the next test does not start from
        // a freed buffer or an old block length.
        host.blockBuffer = nullptr;
        host.hostChannel.length = 0;
        host.numChannels = host.numDrivers = host.numInputs = host.numModes = 0;
        host.curDriver = host.curModeIndex = -1;
    }

    // A channel on the input, with the filter switched off so that it passes the input.
    void addPassingChannel(int input)
    {
        Instance* channel = new Instance();
        channel->effect = VSTPluginMain(hostCallback);
        channel->effect->setParameter(channel->effect, 0, 0.0f);
        channel->input = input;
        host.channelTable[host.numChannels++] = channel;
    }

    BlockDriver driver;
    QV_Rts::Mode mode{48000, 16, BlockDriver::kBlock, 2};
};

TEST_F(AudioCallback, MixesTheChannelsIntoTheFirstTwoOutputsAndClampsTheSum)
{
    addPassingChannel(0);
    // The plug-in's off switch fades over one block: run a few before looking.
    for (int i = 0; i < 4; ++i) notify();
    // The last sample is the one furthest past the fade; 0.6 is about 19661 of 32768.
    EXPECT_NEAR(driver.played[0][BlockDriver::kBlock - 1] / 32768.0, 0.6, 0.002);
    EXPECT_EQ(driver.played[0][BlockDriver::kBlock - 1], driver.played[1][BlockDriver::kBlock - 1]);

    addPassingChannel(0);
    for (int i = 0; i < 4; ++i) notify();
    EXPECT_EQ(driver.played[0][BlockDriver::kBlock - 1], 32767) << "0.6 + 0.6, clamped to full scale";
    EXPECT_EQ(driver.played[1][BlockDriver::kBlock - 1], 32767);
    EXPECT_EQ(driver.played[2][0], 1234) << "outputs beyond the second are not written";
    EXPECT_EQ(driver.played[3][BlockDriver::kBlock - 1], 1234);
}

TEST_F(AudioCallback, PlaysSilenceWhenNoChannelIsConnected)
{
    addPassingChannel(-1);
    addPassingChannel(0);
    // One channel never had an input and the other loses it again; both are to give zeros, not an
    // untouched buffer.
    host.channelTable[1]->input = -1;
    notify();
    for (int k = 0; k < 2; ++k)
        for (int16_t v : driver.played[k]) ASSERT_EQ(v, 0);
}

TEST_F(AudioCallback, SkipsABlockWhileAMenuCommandHoldsTheLock)
{
    addPassingChannel(0);
    // The test holds the lock on the thread that calls notify(), so this works only with a lock
    // that its own holder cannot take twice.
    ASSERT_TRUE(host.hostMutex.lock(kCommandWaitMs));
    notify();
    EXPECT_EQ(driver.played[0][0], 1234) << "the block was not skipped";
    EXPECT_FALSE(host.hostMutex.lock(20)) << "a second command does not get the lock either";
    host.hostMutex.unlock();
    notify();
    EXPECT_NE(driver.played[0][0], 1234);
}

TEST_F(AudioCallback, SkipsInputsWithoutABlockYet)
{
    addPassingChannel(0);
    // The block is still played, as zeros and not 1234: only the channel is left out.
    driver.input.data = nullptr;
    notify();
    for (int16_t v : driver.played[0]) ASSERT_EQ(v, 0) << "the channel's input has no samples: it is left out";
}

}  // namespace
