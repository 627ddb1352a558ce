// The ASIO host library against the test driver: the installed-driver list from the
// registry, loading through COM, the host calls and the one current driver.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "qv/asio/drivers.h"
#include "qv/asio/host.h"
#include "tests/win/rts/test_driver.h"

namespace {

// Each test starts with the driver's default settings and a new driver list. A test that changes
// config must pass it to configure() again for the change to reach the driver's DLL.
class AsioHost : public testing::Test {
protected:
    void SetUp() override
    {
        dll = TestDriverDll::get();
        ASSERT_NE(dll, nullptr);
        config = dll->defaults();
        dll->configure(config);
        list = new QV_AsioDriverList();
    }
    void TearDown() override
    {
        // The list goes first because deleting it unloads a driver the test left loaded; counting
        // before that would report a leak. Deleting null does nothing, so a test may delete the
        // list itself if it then sets the pointer to null.
        delete list;
        EXPECT_EQ(dll->stats().liveObjects, 0) << "a driver object outlived the list";
    }

    QV_AsioDriverInfo info()
    {
        QV_AsioDriverInfo i = QV_AsioDriverInfo();
        i.asioVersion = 2;
        return i;
    }

    TestDriverDll* dll = nullptr;
    TestAsioConfig config;
    QV_AsioDriverList* list = nullptr;
};

TEST_F(AsioHost, ListsTheRegisteredDriversByDescription)
{
    std::set<std::string> names;
    int refused = 0;
    for (int i = 0; i < list->count(); ++i) {
        char name[32];
        if (list->driverName(i, name, sizeof name)) {
            names.insert(name);
        } else {
            EXPECT_STREQ(name, "") << "a refused name is empty";
            ++refused;
        }
    }
    EXPECT_TRUE(names.count(TEST_ASIO_NAME));
    EXPECT_TRUE(names.count(std::string(TEST_ASIO_LONG_NAME).substr(0, 31)));
    EXPECT_TRUE(names.count(TEST_ASIO_MISSING_NAME));
    EXPECT_FALSE(names.count(TEST_ASIO_BROKEN_NAME)) << "its class id does not parse";
    EXPECT_FALSE(names.count("VornTestAsio")) << "the Description names a driver, not the key";
    // count() includes entries whose name is refused, so a caller has to check the result for each
    // index instead of taking count() as the number of usable drivers.
    EXPECT_GE(refused, 1);

    // The buffer starts as "x" so that the last check proves a refused index clears it. Valid
    // indexes run from 0 to count() - 1.
    char name[32] = "x";
    EXPECT_FALSE(list->driverName(-1, name, sizeof name));
    EXPECT_FALSE(list->driverName(list->count(), name, sizeof name));
    EXPECT_STREQ(name, "");
}

TEST_F(AsioHost, CallsWithoutADriverAnswerNotPresent)
{
    long a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(ASIOGetChannels(&a, &b), QV_ASE_NOT_PRESENT);
    EXPECT_EQ(ASIOGetBufferSize(&a, &b, &c, &d), QV_ASE_NOT_PRESENT);
    EXPECT_EQ(ASIOCanSampleRate(44100), QV_ASE_NOT_PRESENT);
    EXPECT_EQ(ASIOStart(), QV_ASE_NOT_PRESENT);
    EXPECT_EQ(ASIOStop(), QV_ASE_NOT_PRESENT);
    QV_AsioDriverInfo i = info();
    EXPECT_EQ(ASIOInit(&i), QV_ASE_NOT_PRESENT);
    EXPECT_STRNE(i.errorMessage, "");
    EXPECT_EQ(ASIOExit(), QV_ASE_OK);
}

TEST_F(AsioHost, ADriverWithoutComClassDoesNotLoad)
{
    EXPECT_FALSE(loadAsioDriver(TEST_ASIO_MISSING_NAME));
    EXPECT_FALSE(loadAsioDriver(TEST_ASIO_BROKEN_NAME));
    EXPECT_FALSE(loadAsioDriver("No Such Driver"));
    // The failed loads must leave no current driver behind, so ASIOInit answers as if nothing had
    // been tried.
    QV_AsioDriverInfo i = info();
    EXPECT_EQ(ASIOInit(&i), QV_ASE_NOT_PRESENT);
}

TEST_F(AsioHost, LoadsInitialisesAndQueriesTheDriver)
{
    ASSERT_TRUE(loadAsioDriver(TEST_ASIO_NAME));
    EXPECT_EQ(dll->stats().liveObjects, 1);
    long in = 0, out = 0;
    EXPECT_EQ(ASIOGetChannels(&in, &out), QV_ASE_NOT_PRESENT) << "not initialised yet";

    QV_AsioDriverInfo i = info();
    ASSERT_EQ(ASIOInit(&i), QV_ASE_OK);
    EXPECT_STREQ(i.name, TEST_ASIO_NAME);
    EXPECT_EQ(i.driverVersion, 7);
    ASSERT_EQ(ASIOGetChannels(&in, &out), QV_ASE_OK);
    EXPECT_EQ(in, 2);
    EXPECT_EQ(out, 2);
    // The values come in the order minimum, maximum, preferred and granularity. A granularity of
    // -1 is ASIO's way of saying that sizes go by powers of two, here 64, 128 and so on up to
    // 4096.
    long sizes[4];
    ASSERT_EQ(ASIOGetBufferSize(&sizes[0], &sizes[1], &sizes[2], &sizes[3]), QV_ASE_OK);
    EXPECT_EQ(sizes[0], 64);
    EXPECT_EQ(sizes[1], 4096);
    EXPECT_EQ(sizes[2], 512);
    EXPECT_EQ(sizes[3], -1);
    EXPECT_EQ(ASIOCanSampleRate(44100.0), QV_ASE_OK);
    EXPECT_NE(ASIOCanSampleRate(96000.0), QV_ASE_OK);
    EXPECT_EQ(ASIOSetSampleRate(48000.0), QV_ASE_OK);
    EXPECT_EQ(dll->stats().rate, 48000.0);

    QV_AsioChannelInfo ci = QV_AsioChannelInfo();
    // Channels count from 0 while the driver's names count from 1, so channel 1 is "Test In 2",
    // and with two inputs channel 2 is already out of range.
    ci.channel = 1;
    ci.isInput = 1;
    ASSERT_EQ(ASIOGetChannelInfo(&ci), QV_ASE_OK);
    EXPECT_EQ(ci.type, QV_ASIO_INT32_LSB);
    EXPECT_STREQ(ci.name, "Test In 2");
    ci.channel = 2;
    EXPECT_NE(ASIOGetChannelInfo(&ci), QV_ASE_OK);

    // The long name is listed cut to 31 characters and loads by that name.
    ASSERT_TRUE(loadAsioDriver(std::string(TEST_ASIO_LONG_NAME).substr(0, 31).c_str()));
    EXPECT_EQ(dll->stats().liveObjects, 1) << "loading another driver unloads the current one";
    EXPECT_EQ(ASIOExit(), QV_ASE_OK);
    EXPECT_EQ(dll->stats().liveObjects, 0);
}

TEST_F(AsioHost, ARefusingDriverStaysLoadedUntilExit)
{
    config.failing = TEST_ASIO_FAIL_INIT;
    dll->configure(config);
    ASSERT_TRUE(loadAsioDriver(TEST_ASIO_NAME));
    QV_AsioDriverInfo i = info();
    // The result code is the same as with no driver loaded, so the message has to tell the two
    // apart. The driver object is still held after the failure, and ASIOExit is what releases it.
    EXPECT_EQ(ASIOInit(&i), QV_ASE_NOT_PRESENT);
    EXPECT_STREQ(i.errorMessage, "The test device refuses to start");
    EXPECT_EQ(dll->stats().liveObjects, 1);
    EXPECT_EQ(ASIOExit(), QV_ASE_OK);
    EXPECT_EQ(dll->stats().liveObjects, 0);
}

void noSwitch(long, QV_AsioBool) {}
void noRate(double) {}
long noMessage(long, long, void*, double*) { return 0; }
void* noTime(void*, long, QV_AsioBool) { return nullptr; }

// A driver refuses a second createBuffers; the library disposes of the first buffers (and
// stops the device first) so that a host can switch modes.
TEST_F(AsioHost, CreatesBuffersAgainForAnotherMode)
{
    config.paced = false;
    dll->configure(config);
    ASSERT_TRUE(loadAsioDriver(TEST_ASIO_NAME));
    QV_AsioDriverInfo i = info();
    ASSERT_EQ(ASIOInit(&i), QV_ASE_OK);
    QV_AsioCallbacks callbacks = {&noSwitch, &noRate, &noMessage, &noTime};
    // The first entry asks for input 0 and the second for output 1. Their pointers start null, so
    // non-null values afterwards must come from ASIOCreateBuffers.
    QV_AsioBufferInfo infos[2] = {{1, 0, {nullptr, nullptr}}, {0, 1, {nullptr, nullptr}}};
    ASSERT_EQ(ASIOCreateBuffers(infos, 2, 256, &callbacks), QV_ASE_OK);
    EXPECT_NE(infos[0].buffers[0], nullptr);
    EXPECT_NE(infos[1].buffers[1], nullptr);
    ASSERT_EQ(ASIOStart(), QV_ASE_OK);
    // Waiting for blocks makes sure the device is really running, so the next call has to stop it
    // before it disposes of the buffers.
    ASSERT_TRUE(waitFor([&] { return dll->stats().blocks > 2; }, 2000));

    ASSERT_EQ(ASIOCreateBuffers(infos, 1, 128, &callbacks), QV_ASE_OK);
    TestAsioStats s = dll->stats();
    EXPECT_EQ(s.creates, 2);
    EXPECT_EQ(s.disposes, 1);
    EXPECT_EQ(s.stops, 1);
    EXPECT_EQ(s.createSize, 128);
    ASSERT_EQ(ASIOStart(), QV_ASE_OK);
    // ASIOExit finds the device running again, so it stops it, disposes of the second buffers and
    // releases the driver: both counters go from 1 to 2 and no object is left.
    EXPECT_EQ(ASIOExit(), QV_ASE_OK);
    s = dll->stats();
    EXPECT_EQ(s.stops, 2);
    EXPECT_EQ(s.disposes, 2);
    EXPECT_EQ(s.liveObjects, 0);
}

TEST_F(AsioHost, DeletingTheListUnloadsTheDriver)
{
    ASSERT_TRUE(loadAsioDriver(TEST_ASIO_NAME));
    QV_AsioDriverInfo i = info();
    ASSERT_EQ(ASIOInit(&i), QV_ASE_OK);
    delete list;
    list = nullptr;
    EXPECT_EQ(dll->stats().liveObjects, 0);
    EXPECT_FALSE(loadAsioDriver(TEST_ASIO_NAME)) << "no list, no driver";
}

}  // namespace
