// A simulated ASIO device as a COM in-process server: configurable channels, sample types,
// rates and buffer sizes, a streaming thread that puts a known signal on the inputs and
// checks what comes back on the outputs, and failure injection for the device calls.
#include <windows.h>
#include <olectl.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qv/asio/iasio.h"
#include "tests/win/asio_common/asio_device.h"
#include "tests/win/asio_driver/test_asio.h"

namespace {

// DllGetClassObject and the device's QueryInterface compare against this value, while registration
// writes TEST_ASIO_CLSID_TEXT, so the two must spell the same id.
const CLSID kClsid = {0x5B0E3F4C, 0x8A51, 0x4C8E, {0x9F, 0x0B, 0x6D, 0x2A, 0x7C, 0x1E, 0x4B, 0x10}};

HMODULE thisModule = nullptr;

// One configuration and one set of counters for the whole DLL: each device reads and writes these,
// whichever object the host created.
TestAsioConfig config;
TestAsioStats stats;

void defaultConfig()
{
    config = TestAsioConfig();
    config.inputs = 2;
    config.outputs = 2;
    for (int c = 0; c < TEST_ASIO_MAX_CHANNELS; ++c) config.inTypes[c] = config.outTypes[c] = QV_ASIO_INT32_LSB;
    config.rates[0] = 44100;
    config.rates[1] = 48000;
    config.rateCount = 2;
    config.minSize = 64;
    config.maxSize = 4096;
    config.preferredSize = 512;
    config.granularity = -1;
    config.paced = true;
}

void resetStreamStats()
{
    // The counters of a single run, cleared at each successful start; counts of calls such as
    // creates and stops carry on. Block numbers begin at 0, so -1 stands for no mismatch yet.
    stats.blocks = stats.outputSamples = stats.outputMismatches = stats.timeInfoSwitches = 0;
    stats.firstMismatchBlock = -1;
}

void resetStats()
{
    stats = TestAsioStats();
    resetStreamStats();
}

bool failing(TestAsioCall call)
{
    // The setting is a bit mask, so several calls can be made to fail at once.
    return (config.failing & call) != 0;
}

// ---- samples: what one 16-bit test value looks like in each device sample type ----

int bytesPerSample(long type)
{
    switch (type) {
    case QV_ASIO_INT16_LSB: case QV_ASIO_INT16_MSB: return 2;
    case QV_ASIO_INT24_LSB: case QV_ASIO_INT24_MSB: return 3;
    case QV_ASIO_FLOAT64_LSB: case QV_ASIO_FLOAT64_MSB: return 8;
    case QV_ASIO_DSD_INT8_LSB1: case QV_ASIO_DSD_INT8_MSB1: case QV_ASIO_DSD_INT8_NER8: return 1;
    default: return 4;
    }
}

// Significant bits of the little-endian integer types, 0 for the others.
int significantBits(long type)
{
    switch (type) {
    case QV_ASIO_INT16_LSB: case QV_ASIO_INT32_LSB16: return 16;
    case QV_ASIO_INT32_LSB18: return 18;
    case QV_ASIO_INT32_LSB20: return 20;
    case QV_ASIO_INT24_LSB: case QV_ASIO_INT32_LSB24: return 24;
    case QV_ASIO_INT32_LSB: return 32;
    // Big-endian and DSD types land here as well as the floats; linear() lets the floats back in
    // by name.
    default: return 0;
    }
}

bool linear(long type)
{
    return significantBits(type) || type == QV_ASIO_FLOAT32_LSB || type == QV_ASIO_FLOAT64_LSB;
}

// Writes k as a full-scale fraction of the type, so that decode gives back the same k for each
// type linear() accepts.
void encode(long type, int16_t k, uint8_t* q)
{
    const int n = bytesPerSample(type);
    if (type == QV_ASIO_FLOAT32_LSB) {
        float x = k / 32768.0f;
        std::memcpy(q, &x, 4);
    } else if (type == QV_ASIO_FLOAT64_LSB) {
        double x = k / 32768.0;
        std::memcpy(q, &x, 8);
    } else if (int bits = significantBits(type)) {
        // Puts k in the top 16 bits, then shifts down arithmetically so that the sign fills the
        // container. With 24 significant bits k = 1 becomes 0x10000 >> 8 = 256, bytes 00 01 00;
        // with 18 bits k = -1 becomes -4, bytes FC FF FF FF.
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(k)) << 16) >> (32 - bits);
        for (int b = 0; b < n; ++b) q[b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
    } else {
        // Types the host must not use: a pattern that would read as loud noise.
        std::memset(q, 0x5A, n);
    }
}

// Reads a sample back to the nearest 16-bit value. Call it only for types that linear() accepts:
// with 0 significant bits the shift below would be by 32, which is undefined.
int16_t decode(long type, const uint8_t* p)
{
    if (type == QV_ASIO_FLOAT32_LSB || type == QV_ASIO_FLOAT64_LSB) {
        double x;
        if (type == QV_ASIO_FLOAT32_LSB) {
            float f;
            std::memcpy(&f, p, 4);
            x = f;
        } else {
            std::memcpy(&x, p, 8);
        }
        long v = std::lround(x * 32768.0);
        // A host may write full scale as 1.0, which scales to 32768 and is held at 32767.
        return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
    const int n = bytesPerSample(type), bits = significantBits(type);
    uint32_t raw = 0;
    for (int b = 0; b < n; ++b) raw |= static_cast<uint32_t>(p[b]) << (8 * b);
    // Moves the sign bit of the significant part to bit 31, which also drops whatever the host
    // left in the container bits above it.
    int64_t top = static_cast<int32_t>(raw << (32 - bits));
    // Adds half a 16-bit step before the shift, so small conversion errors vanish: in 24 bits both
    // 255 and 256 read as 1. The sum is 64 bits wide because 0x7FFFFF00 + 0x8000 exceeds an
    // int32_t; it yields 32768, hence the upper limit below. The lowest input still gives -32768,
    // so no lower limit is needed.
    top = (top + 0x8000) >> 16;
    return static_cast<int16_t>(top > 32767 ? 32767 : top);
}

// ---- the device ----

class TestAsio final : public AsioDevice {
public:
    TestAsio() : AsioDevice(kClsid, 44100) {}
    // Stops the thread here, not in the base class: the thread calls this class's switchBuffers
    // and paced, and uses members that are gone once the base destructor runs.
    ~TestAsio() { stopStreaming(); }

    QV_AsioBool QV_ASIO_METHOD init(void*) override
    {
        ++stats.inits;
        if (failing(TEST_ASIO_FAIL_INIT)) {
            std::strcpy(error, "The test device refuses to start");
            return 0;
        }
        initialised = true;
        return 1;
    }
    void QV_ASIO_METHOD getDriverName(char* name32) override { std::strcpy(name32, TEST_ASIO_NAME); }
    long QV_ASIO_METHOD getDriverVersion() override { return 7; }
    void QV_ASIO_METHOD getErrorMessage(char* text124) override { std::strcpy(text124, error); }

    QV_AsioError QV_ASIO_METHOD start() override
    {
        if (failing(TEST_ASIO_FAIL_START)) return QV_ASE_HW_MALFUNCTION;
        if (!canStart()) return QV_ASE_INVALID_MODE;
        ++stats.starts;
        // Must precede startStreaming, because the new thread begins to count in these fields at
        // once.
        resetStreamStats();
        // Some drivers announce the rate although nothing changed; the host must cope.
        callbacks.sampleRateDidChange(rate);
        startStreaming();
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD stop() override
    {
        // An injected failure leaves the thread running; disposeBuffers or the destructor still
        // ends it.
        if (failing(TEST_ASIO_FAIL_STOP)) return QV_ASE_HW_MALFUNCTION;
        stopStreaming();
        ++stats.stops;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getChannels(long* inputs, long* outputs) override
    {
        if (!initialised || failing(TEST_ASIO_FAIL_GET_CHANNELS)) return QV_ASE_NOT_PRESENT;
        *inputs = config.inputs;
        *outputs = config.outputs;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getLatencies(long* input, long* output) override
    {
        *input = *output = config.preferredSize;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                                              long* granularity) override
    {
        if (failing(TEST_ASIO_FAIL_GET_BUFFER_SIZE)) return QV_ASE_NOT_PRESENT;
        *minSize = config.minSize;
        *maxSize = config.maxSize;
        *preferredSize = config.preferredSize;
        *granularity = config.granularity;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD canSampleRate(double r) override
    {
        for (int i = 0; i < config.rateCount; ++i)
            if (config.rates[i] == r) return QV_ASE_OK;
        return QV_ASE_NO_CLOCK;
    }
    QV_AsioError QV_ASIO_METHOD setSampleRate(double r) override
    {
        // The rate changes only when both checks pass. A running stream keeps the block period it
        // worked out when it started, so a new rate shows in the pacing from the next start.
        if (failing(TEST_ASIO_FAIL_SET_SAMPLE_RATE)) return QV_ASE_HW_MALFUNCTION;
        if (canSampleRate(r) != QV_ASE_OK) return QV_ASE_NO_CLOCK;
        rate = stats.rate = r;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getChannelInfo(QV_AsioChannelInfo* info) override
    {
        const bool input = info->isInput != 0;
        const long count = input ? config.inputs : config.outputs;
        if (info->channel < 0 || info->channel >= count) return QV_ASE_INVALID_PARAMETER;
        const unsigned fails = input ? config.inInfoFails : config.outInfoFails;
        // Bit n of the mask makes channel n fail: 5 fails channels 0 and 2. Channels from 32 up
        // have no bit and cannot be made to fail, and the test also keeps the shift within the
        // width of the mask.
        if (info->channel < 32 && (fails >> info->channel & 1)) return QV_ASE_INVALID_PARAMETER;
        // The type table repeats, so a configuration may have more channels than the table has
        // entries.
        info->type = (input ? config.inTypes : config.outTypes)[info->channel % TEST_ASIO_MAX_CHANNELS];
        info->isActive = 0;
        info->channelGroup = 0;
        wsprintfA(info->name, input ? "Test In %ld" : "Test Out %ld", info->channel + 1);
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD createBuffers(QV_AsioBufferInfo* infos, long count, long size,
                                              QV_AsioCallbacks* cb) override
    {
        if (failing(TEST_ASIO_FAIL_CREATE_BUFFERS)) return QV_ASE_NO_MEMORY;
        if (!acceptsBuffers(count, size, cb)) return QV_ASE_INVALID_MODE;
        // Built aside and lent only when complete: an invalid entry returns early and the device
        // still counts as having no buffers.
        std::vector<Channel> made;
        for (long i = 0; i < count; ++i) {
            Channel c;
            c.number = infos[i].channelNum;
            c.input = infos[i].isInput != 0;
            if (c.number < 0 || c.number >= (c.input ? config.inputs : config.outputs))
                return QV_ASE_INVALID_PARAMETER;
            c.type = (c.input ? config.inTypes : config.outTypes)[c.number % TEST_ASIO_MAX_CHANNELS];
            // Both halves start as zeros; 512 frames of a 24-bit type take 1536 bytes each.
            for (auto& h : c.halves) h.assign(static_cast<size_t>(size) * bytesPerSample(c.type), 0);
            made.push_back(std::move(c));
        }
        lendBuffers(std::move(made), infos, size, *cb);
        // Records the order the host asked for, with inputs offset by 1000: input 3 is stored as
        // 1003, output 3 as 3. Entries beyond the array are left out, though createCount still
        // gives the full number.
        for (long i = 0; i < count && i < 2 * TEST_ASIO_MAX_CHANNELS; ++i)
            stats.createChannels[i] = channels[i].number + (channels[i].input ? 1000 : 0);
        ++stats.creates;
        stats.createCount = count;
        stats.createSize = size;
        // Comes after lendBuffers, which stores the callbacks that askHost calls.
        askHost();
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD disposeBuffers() override
    {
        if (channels.empty()) return QV_ASE_INVALID_MODE;
        // The streaming thread walks channels and writes into their halves, so it has to be joined
        // before they are freed. This also covers a host that never called stop.
        stopStreaming();
        channels.clear();
        ++stats.disposes;
        return QV_ASE_OK;
    }

private:
    // What a driver asks its host before it streams.
    void askHost()
    {
        for (long v = 0; v < TEST_ASIO_MESSAGES; ++v)
            stats.supported[v] = callbacks.asioMessage(QV_ASIO_SELECTOR_SUPPORTED, v, nullptr, nullptr);
        // Sends each selector itself, whatever the first loop heard about its support, so a test
        // can see both answers.
        for (long s = 0; s < TEST_ASIO_MESSAGES; ++s)
            stats.answers[s] = callbacks.asioMessage(s, 0, nullptr, nullptr);
        stats.engineVersion = stats.answers[QV_ASIO_ENGINE_VERSION];
        // Takes the configuration, an answer of exactly 1 and a callback that is not null;
        // otherwise the stream uses plain bufferSwitch. Settled once per createBuffers.
        useTimeInfo = config.timeInfo && stats.answers[QV_ASIO_SUPPORTS_TIME_INFO] == 1 &&
                      callbacks.bufferSwitchTimeInfo;
    }

    void switchBuffers(long index) override
    {
        for (Channel& c : channels) {
            if (!c.input) continue;
            uint8_t* q = c.halves[index].data();
            const int n = bytesPerSample(c.type);
            // The signal depends on the channel number and the frame count since start, not on the
            // position in the buffer, so it runs on across blocks.
            for (long i = 0; i < blockSize; ++i, q += n) encode(c.type, testAsioInput(c.number, frame + i), q);
        }
        if (useTimeInfo) {
            callbacks.bufferSwitchTimeInfo(nullptr, index, 0);
            ++stats.timeInfoSwitches;
        } else {
            callbacks.bufferSwitch(index, 0);
        }
        // Runs as soon as the callback returns, so the host must have written its outputs for this
        // half by then.
        checkOutputs(index);
        ++stats.blocks;
    }

    bool paced() const override { return config.paced; }

    void checkOutputs(long index)
    {
        for (Channel& c : channels) {
            // Inputs are the device's own signal, and types that decode cannot read are not
            // counted at all.
            if (c.input || !linear(c.type)) continue;
            const uint8_t* p = c.halves[index].data();
            const int n = bytesPerSample(c.type);
            for (long i = 0; i < blockSize; ++i, p += n) {
                ++stats.outputSamples;
                if (decode(c.type, p) == testAsioOutput(c.number, frame + i)) continue;
                // blocks is raised only after this check, so a first mismatch in the third block
                // is recorded as 2.
                if (stats.outputMismatches++ == 0) stats.firstMismatchBlock = stats.blocks;
            }
        }
    }

    bool initialised = false;
    char error[124] = "";
    bool useTimeInfo = false;
};

// ---- the COM server ----

// HKLM\SOFTWARE\ASIO entries: key name, Description, CLSID text.
struct Listing {
    const char* key;
    const char* description;
    const char* clsid;
};
// What a host may find when it lists drivers: two names for this one class, an id that this DLL
// does not serve, and a CLSID text that cannot be parsed.
const Listing kListings[] = {
    {"VornTestAsio", TEST_ASIO_NAME, TEST_ASIO_CLSID_TEXT},
    {"VornTestAsioLong", TEST_ASIO_LONG_NAME, TEST_ASIO_CLSID_TEXT},
    {"VornMissingAsio", TEST_ASIO_MISSING_NAME, "{5B0E3F4C-8A51-4C8E-9F0B-6D2A7C1E4B11}"},
    {"VornBrokenAsio", TEST_ASIO_BROKEN_NAME, "not a class id"},
};
const char kClassKey[] = "CLSID\\" TEST_ASIO_CLSID_TEXT;

// Creates the key if needed and sets one string value; a null name sets the key's default value.
// The stored length includes the terminating zero.
bool setString(HKEY root, const char* path, const char* name, const char* value)
{
    HKEY key;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

}  // namespace

// The nothrow form returns null when memory runs out, which the factory turns into E_OUTOFMEMORY.
const AsioDeviceClass asioDeviceClass = {kClsid, [] { return static_cast<AsioDevice*>(new (std::nothrow) TestAsio()); }};

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = module;
        // Gives a host that never calls TestAsio_configure a working device with two inputs and
        // two outputs.
        defaultConfig();
        resetStreamStats();
    }
    return TRUE;
}

HRESULT WINAPI DllRegisterServer()
{
    char path[MAX_PATH];
    if (!GetModuleFileNameA(thisModule, path, MAX_PATH)) return SELFREG_E_CLASS;
    // The first failure skips the remaining writes; entries already made stay until
    // DllUnregisterServer removes them.
    bool ok = setString(HKEY_CLASSES_ROOT, kClassKey, nullptr, "Vorn test ASIO device") &&
              setString(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str(), nullptr, path) &&
              setString(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str(),
                        "ThreadingModel", "Apartment");
    for (const Listing& l : kListings) {
        std::string key = std::string("SOFTWARE\\ASIO\\") + l.key;
        ok = ok && setString(HKEY_LOCAL_MACHINE, key.c_str(), "CLSID", l.clsid) &&
             setString(HKEY_LOCAL_MACHINE, key.c_str(), "Description", l.description);
    }
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT WINAPI DllUnregisterServer()
{
    for (const Listing& l : kListings) RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string("SOFTWARE\\ASIO\\") + l.key).c_str());
    // The subkey goes first, since RegDeleteKeyA refuses a key that still has subkeys. Results are
    // ignored, so a partial registration can be cleared too.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey);
    return S_OK;
}

// Replaces the settings and clears the counters. Devices that already exist follow the new
// settings too, as they look them up at each call.
__declspec(dllexport) void TestAsio_configure(const TestAsioConfig* c)
{
    config = *c;
    resetStats();
}

__declspec(dllexport) void TestAsio_defaults(TestAsioConfig* c)
{
    // defaultConfig writes only to the global, so the active settings are set aside and put back;
    // the caller gets the defaults and nothing else changes.
    TestAsioConfig kept = config;
    defaultConfig();
    *c = config;
    config = kept;
}

__declspec(dllexport) void TestAsio_stats(TestAsioStats* s)
{
    *s = stats;
    // Filled in on the caller's copy from the base class's own counter, so TestAsio_configure does
    // not reset it and a leaked device stays visible.
    s->liveObjects = AsioDevice::live();
}

}  // extern "C"
