#pragma once
// Control of the test ASIO driver (vorn_test_asio.dll), shared by the driver and the tests.
// The tests load the DLL from the path registered for its class, which is the module that
// COM loads too, and configure it through TestAsio_configure before a driver object is
// initialised. The signal helpers say what the device puts on its inputs and what it
// expects back on its outputs.
#include <windows.h>

#include <cstdint>

// Names as they appear in HKLM\SOFTWARE\ASIO ("Description" values).
#define TEST_ASIO_NAME "Vorn Test ASIO"
#define TEST_ASIO_LONG_NAME "Vorn Test ASIO With A Very Long Name"  // listed cut to 31
#define TEST_ASIO_MISSING_NAME "Vorn Missing ASIO"  // no COM class behind its class id
#define TEST_ASIO_BROKEN_NAME "Vorn Broken ASIO"    // its class id is not one
#define TEST_ASIO_CLSID_TEXT "{5B0E3F4C-8A51-4C8E-9F0B-6D2A7C1E4B10}"

// Device calls that can be made to fail.
enum TestAsioCall : unsigned {
    TEST_ASIO_FAIL_INIT = 1u << 0,
    TEST_ASIO_FAIL_GET_CHANNELS = 1u << 1,
    TEST_ASIO_FAIL_GET_BUFFER_SIZE = 1u << 2,
    TEST_ASIO_FAIL_SET_SAMPLE_RATE = 1u << 3,
    TEST_ASIO_FAIL_CREATE_BUFFERS = 1u << 4,
    TEST_ASIO_FAIL_START = 1u << 5,
    TEST_ASIO_FAIL_STOP = 1u << 6,  // the device goes on switching buffers
};

enum { TEST_ASIO_MAX_CHANNELS = 32, TEST_ASIO_MAX_RATES = 8, TEST_ASIO_MESSAGES = 17 };

struct TestAsioConfig {
    long inputs, outputs;
    long inTypes[TEST_ASIO_MAX_CHANNELS];   // sample type per channel
    long outTypes[TEST_ASIO_MAX_CHANNELS];
    unsigned inInfoFails;   // bit c: the channel information of input c cannot be read
    unsigned outInfoFails;
    double rates[TEST_ASIO_MAX_RATES];
    int rateCount;
    long minSize, maxSize, preferredSize, granularity;
    unsigned failing;       // TestAsioCall bits
    bool paced;             // switch buffers in real time, else as fast as possible
    bool timeInfo;          // switch through bufferSwitchTimeInfo when the host supports it
};

struct TestAsioStats {
    long inits, starts, stops, creates, disposes, liveObjects;
    long blocks;              // buffer switches since the last start
    long outputSamples;       // output samples checked since the last start
    long outputMismatches;
    long firstMismatchBlock;  // -1 while none
    long createCount, createSize;  // the last createBuffers call
    long createChannels[2 * TEST_ASIO_MAX_CHANNELS];  // channel number, +1000 for inputs
    double rate;              // the rate last set
    long engineVersion;       // the host's answer to selector 2
    long supported[TEST_ASIO_MESSAGES];  // answer to selector 1 with value v, for v 0..16
    long answers[TEST_ASIO_MESSAGES];    // answer to selector s (value 0), for s 0..16
    long timeInfoSwitches;    // switches made through bufferSwitchTimeInfo
};

// Exports of the DLL: the configuration a fresh DLL starts with (2 inputs, 2 outputs,
// 32-bit integers, 44100 and 48000 Hz, 512 frames, paced); a new configuration, which also
// clears the statistics; the statistics.
typedef void (*TestAsioDefaults)(TestAsioConfig*);
typedef void (*TestAsioConfigure)(const TestAsioConfig*);
typedef void (*TestAsioReadStats)(TestAsioStats*);

// The sample the device puts on input channel ch at frame f, as a 16-bit value: every
// little-endian type carries it exactly.
inline int16_t testAsioInput(long ch, long long f)
{
    return static_cast<int16_t>((f * 37 + ch * 9973) & 0xFFFF);
}

// What the tests write to output channel ch at frame f.
inline int16_t testAsioOutput(long ch, long long f)
{
    return testAsioInput(100 + ch, f);
}
