#pragma once
// The binary interface between an ASIO host and an ASIO driver on 32- and 64-bit Windows:
// the driver's COM interface, the records passed through it, its codes and sample types.
// Written from the published layout; every record is checked against its size below.
#include <windows.h>
#include <unknwn.h>

#include <cstddef>

// On 32-bit Windows the methods after the three of IUnknown take the object in ECX and pop
// their own stack arguments, as the drivers' compilers generate them. 64-bit Windows has
// one calling convention for every function, member or not, which is g++'s default there.
#if defined(__i386__)
#define QV_ASIO_METHOD __attribute__((thiscall))
#elif defined(__x86_64__)
#define QV_ASIO_METHOD
#else
#error "ASIO is declared for x86 and x86-64 Windows only"
#endif

typedef long QV_AsioError;  // QV_ASE_* below
typedef long QV_AsioBool;   // 0 false, 1 true

enum : long {
    QV_ASE_OK = 0,
    QV_ASE_SUCCESS = 0x3f4847a0,  // the answer of future() to a supported selector
    QV_ASE_NOT_PRESENT = -1000,
    QV_ASE_HW_MALFUNCTION = -999,
    QV_ASE_INVALID_PARAMETER = -998,
    QV_ASE_INVALID_MODE = -997,
    QV_ASE_SP_NOT_ADVANCING = -996,
    QV_ASE_NO_CLOCK = -995,
    QV_ASE_NO_MEMORY = -994,
};

// Sample types of a channel. The host converts the little-endian linear ones only.
enum : long {
    QV_ASIO_INT16_MSB = 0,
    QV_ASIO_INT24_MSB = 1,
    QV_ASIO_INT32_MSB = 2,
    QV_ASIO_FLOAT32_MSB = 3,
    QV_ASIO_FLOAT64_MSB = 4,
    QV_ASIO_INT32_MSB16 = 8,
    QV_ASIO_INT32_MSB18 = 9,
    QV_ASIO_INT32_MSB20 = 10,
    QV_ASIO_INT32_MSB24 = 11,
    QV_ASIO_INT16_LSB = 16,
    QV_ASIO_INT24_LSB = 17,  // packed in 3 bytes
    QV_ASIO_INT32_LSB = 18,
    QV_ASIO_FLOAT32_LSB = 19,
    QV_ASIO_FLOAT64_LSB = 20,
    QV_ASIO_INT32_LSB16 = 24,  // 16 significant bits in a 32-bit word
    QV_ASIO_INT32_LSB18 = 25,
    QV_ASIO_INT32_LSB20 = 26,
    QV_ASIO_INT32_LSB24 = 27,
    QV_ASIO_DSD_INT8_LSB1 = 32,
    QV_ASIO_DSD_INT8_MSB1 = 33,
    QV_ASIO_DSD_INT8_NER8 = 40,
};

// Selectors of the host's message callback.
enum : long {
    QV_ASIO_SELECTOR_SUPPORTED = 1,
    QV_ASIO_ENGINE_VERSION = 2,
    QV_ASIO_RESET_REQUEST = 3,
    QV_ASIO_BUFFER_SIZE_CHANGE = 4,
    QV_ASIO_RESYNC_REQUEST = 5,
    QV_ASIO_LATENCIES_CHANGED = 6,
    QV_ASIO_SUPPORTS_TIME_INFO = 7,
    QV_ASIO_SUPPORTS_TIME_CODE = 8,
    QV_ASIO_MMC_COMMAND = 9,
    QV_ASIO_SUPPORTS_INPUT_MONITOR = 10,
    QV_ASIO_SUPPORTS_INPUT_GAIN = 11,
    QV_ASIO_SUPPORTS_INPUT_METER = 12,
    QV_ASIO_SUPPORTS_OUTPUT_GAIN = 13,
    QV_ASIO_SUPPORTS_OUTPUT_METER = 14,
    QV_ASIO_OVERLOAD = 15,
};

// The published layout packs the records to 4 bytes on both sizes. The records that go to
// a driver lay out the same without it; the host's driver info would not on 64-bit, where
// its pointer lies at byte 164.
#pragma pack(push, 4)

struct QV_AsioDriverInfo {
    long asioVersion;     // in: the host's interface version
    long driverVersion;   // out
    char name[32];        // out
    char errorMessage[124];  // out, when init fails
    void* sysRef;         // in: the host's main window, or null
};

struct QV_AsioChannelInfo {
    long channel;   // in
    long isInput;   // in
    long isActive;  // out
    long channelGroup;
    long type;      // out: sample type
    char name[32];  // out
};

struct QV_AsioBufferInfo {
    long isInput;
    long channelNum;
    void* buffers[2];  // out: the two halves of the channel's double buffer
};

// A 64-bit sample position or time stamp: two unsigned 32-bit words, high first.
struct QV_AsioWide {
    unsigned long hi;
    unsigned long lo;
};

// Called by the driver, from its own thread, in the C calling convention.
struct QV_AsioCallbacks {
    void (*bufferSwitch)(long index, QV_AsioBool directProcess);
    void (*sampleRateDidChange)(double rate);
    long (*asioMessage)(long selector, long value, void* message, double* opt);
    void* (*bufferSwitchTimeInfo)(void* time, long index, QV_AsioBool directProcess);
};

#pragma pack(pop)

#if defined(__i386__)
static_assert(sizeof(QV_AsioDriverInfo) == 168, "driver info record");
static_assert(sizeof(QV_AsioBufferInfo) == 16, "buffer info record");
static_assert(sizeof(QV_AsioCallbacks) == 16, "callbacks record");
#else
static_assert(offsetof(QV_AsioDriverInfo, sysRef) == 164, "driver info record");
static_assert(sizeof(QV_AsioDriverInfo) == 172, "driver info record");
static_assert(offsetof(QV_AsioBufferInfo, buffers) == 8, "buffer info record");
static_assert(sizeof(QV_AsioBufferInfo) == 24, "buffer info record");
static_assert(sizeof(QV_AsioCallbacks) == 32, "callbacks record");
#endif
static_assert(sizeof(QV_AsioChannelInfo) == 52, "channel info record");
static_assert(sizeof(QV_AsioWide) == 8, "sample position");

// The driver object. The class id of a driver doubles as the id of this interface.
class QV_IAsio : public IUnknown {
public:
    virtual QV_AsioBool QV_ASIO_METHOD init(void* sysHandle) = 0;
    virtual void QV_ASIO_METHOD getDriverName(char* name32) = 0;
    virtual long QV_ASIO_METHOD getDriverVersion() = 0;
    virtual void QV_ASIO_METHOD getErrorMessage(char* text124) = 0;
    virtual QV_AsioError QV_ASIO_METHOD start() = 0;
    virtual QV_AsioError QV_ASIO_METHOD stop() = 0;
    virtual QV_AsioError QV_ASIO_METHOD getChannels(long* inputs, long* outputs) = 0;
    virtual QV_AsioError QV_ASIO_METHOD getLatencies(long* input, long* output) = 0;
    virtual QV_AsioError QV_ASIO_METHOD getBufferSize(long* minSize, long* maxSize,
                                                       long* preferredSize, long* granularity) = 0;
    virtual QV_AsioError QV_ASIO_METHOD canSampleRate(double rate) = 0;
    virtual QV_AsioError QV_ASIO_METHOD getSampleRate(double* rate) = 0;
    virtual QV_AsioError QV_ASIO_METHOD setSampleRate(double rate) = 0;
    virtual QV_AsioError QV_ASIO_METHOD getClockSources(void* clocks, long* count) = 0;
    virtual QV_AsioError QV_ASIO_METHOD setClockSource(long reference) = 0;
    virtual QV_AsioError QV_ASIO_METHOD getSamplePosition(QV_AsioWide* position, QV_AsioWide* stamp) = 0;
    virtual QV_AsioError QV_ASIO_METHOD getChannelInfo(QV_AsioChannelInfo* info) = 0;
    virtual QV_AsioError QV_ASIO_METHOD createBuffers(QV_AsioBufferInfo* infos, long count,
                                                       long bufferSize, QV_AsioCallbacks* callbacks) = 0;
    virtual QV_AsioError QV_ASIO_METHOD disposeBuffers() = 0;
    virtual QV_AsioError QV_ASIO_METHOD controlPanel() = 0;
    virtual QV_AsioError QV_ASIO_METHOD future(long selector, void* argument) = 0;
    virtual QV_AsioError QV_ASIO_METHOD outputReady() = 0;
};
