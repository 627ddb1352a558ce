// A simulated ASIO device for the host's end-to-end tests: sine tones on the inputs, a
// recording of the first two outputs, both in a block shared with the test process (see
// tone_asio.h). It streams in real time on its own thread, as a sound card would.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "qv/asio/iasio.h"
#include "tests/win/host/tone_asio.h"

namespace {

const CLSID kClsid = {0x3C1F6E2A, 0x7B4D, 0x4F19, {0xA0, 0xC5, 0x2E, 0x8D, 0x9B, 0x6F, 0x1A, 0x34}};
constexpr double kTwoPi = 6.283185307179586;

std::atomic<long> liveObjects{0};

// The test's block, or a quiet stereo device when the host runs without one.
ToneAsioShared* openShared()
{
    static ToneAsioShared* shared = [] {
        char name[128];
        const DWORD length = GetEnvironmentVariableA(TONE_ASIO_ENV, name, sizeof name);
        if (length > 0 && length < sizeof name) {
            if (HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name))
                if (void* view = MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ToneAsioShared)))
                    return static_cast<ToneAsioShared*>(view);
        }
        ToneAsioShared* quiet = new ToneAsioShared();
        quiet->inputs = quiet->outputs = 2;
        quiet->sampleType = QV_ASIO_INT32_LSB;
        quiet->rates[0] = 48000;
        quiet->rateCount = 1;
        quiet->bufferSize = 256;
        return quiet;
    }();
    return shared;
}

float decode(long type, const void* p)
{
    if (type == QV_ASIO_FLOAT32_LSB) return *static_cast<const float*>(p);
    return static_cast<float>(*static_cast<const int32_t*>(p) / 2147483648.0);
}

void encode(long type, double x, void* p)
{
    if (type == QV_ASIO_FLOAT32_LSB) {
        *static_cast<float*>(p) = static_cast<float>(x);
        return;
    }
    const double v = std::floor(x * 2147483647.0 + 0.5);
    *static_cast<int32_t*>(p) = static_cast<int32_t>(v > 2147483647.0 ? 2147483647.0 : v < -2147483648.0 ? -2147483648.0 : v);
}

class ToneAsio final : public QV_IAsio {
public:
    ToneAsio() : config(openShared()) { ++liveObjects; }
    ~ToneAsio()
    {
        halt();
        --liveObjects;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kClsid)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = InterlockedDecrement(&refs);
        if (!left) delete this;
        return left;
    }

    QV_AsioBool QV_ASIO_METHOD init(void*) override { return config->failInit ? 0 : 1; }
    void QV_ASIO_METHOD getDriverName(char* name32) override { std::strcpy(name32, TONE_ASIO_NAME); }
    long QV_ASIO_METHOD getDriverVersion() override { return 1; }
    void QV_ASIO_METHOD getErrorMessage(char* text124) override
    {
        std::strcpy(text124, config->failInit ? "The tone device is switched off" : "");
    }
    QV_AsioError QV_ASIO_METHOD start() override
    {
        if (channels.empty() || streaming.joinable()) return QV_ASE_INVALID_MODE;
        config->blocks = 0;
        config->recorded = 0;
        config->rate = rate;
        config->running = 1;
        quit.store(false);
        streaming = std::thread(&ToneAsio::stream, this);
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD stop() override
    {
        halt();
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getChannels(long* inputs, long* outputs) override
    {
        *inputs = config->inputs;
        *outputs = config->outputs;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getLatencies(long* input, long* output) override
    {
        *input = *output = config->bufferSize;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                                              long* granularity) override
    {
        *minSize = *maxSize = *preferredSize = config->bufferSize;
        *granularity = 0;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD canSampleRate(double r) override
    {
        for (int i = 0; i < config->rateCount && i < 4; ++i)
            if (config->rates[i] == r) return QV_ASE_OK;
        return QV_ASE_NO_CLOCK;
    }
    QV_AsioError QV_ASIO_METHOD getSampleRate(double* r) override
    {
        *r = rate;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD setSampleRate(double r) override
    {
        if (canSampleRate(r) != QV_ASE_OK) return QV_ASE_NO_CLOCK;
        if (r == config->refusedRate) return QV_ASE_HW_MALFUNCTION;
        rate = r;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getClockSources(void*, long* count) override
    {
        *count = 0;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD setClockSource(long) override { return QV_ASE_OK; }
    QV_AsioError QV_ASIO_METHOD getSamplePosition(QV_AsioWide* position, QV_AsioWide* stamp) override
    {
        position->hi = stamp->hi = stamp->lo = 0;
        position->lo = static_cast<unsigned long>(frame);
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getChannelInfo(QV_AsioChannelInfo* info) override
    {
        const bool input = info->isInput != 0;
        if (info->channel < 0 || info->channel >= (input ? config->inputs : config->outputs))
            return QV_ASE_INVALID_PARAMETER;
        info->type = config->sampleType;
        info->isActive = 0;
        info->channelGroup = 0;
        std::snprintf(info->name, sizeof info->name, input ? "Tone In %ld" : "Tone Out %ld", info->channel + 1);
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD createBuffers(QV_AsioBufferInfo* infos, long count, long size,
                                              QV_AsioCallbacks* cb) override
    {
        if (!channels.empty() || count < 1 || size < 1 || !cb || !cb->bufferSwitch) return QV_ASE_INVALID_MODE;
        std::vector<Channel> made(count);
        for (long i = 0; i < count; ++i) {
            Channel& c = made[i];
            c.number = infos[i].channelNum;
            c.input = infos[i].isInput != 0;
            if (c.number < 0 || c.number >= (c.input ? config->inputs : config->outputs))
                return QV_ASE_INVALID_PARAMETER;
            for (auto& h : c.halves) h.assign(static_cast<size_t>(size) * 4, 0);
        }
        channels = std::move(made);
        for (long i = 0; i < count; ++i) {
            infos[i].buffers[0] = channels[i].halves[0].data();
            infos[i].buffers[1] = channels[i].halves[1].data();
        }
        blockSize = size;
        callbacks = *cb;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD disposeBuffers() override
    {
        halt();
        channels.clear();
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD controlPanel() override { return QV_ASE_OK; }
    QV_AsioError QV_ASIO_METHOD future(long, void*) override { return QV_ASE_INVALID_PARAMETER; }
    QV_AsioError QV_ASIO_METHOD outputReady() override { return QV_ASE_NOT_PRESENT; }

private:
    struct Channel {
        long number = 0;
        bool input = false;
        std::vector<uint8_t> halves[2];
    };

    void fillInputs(long index)
    {
        for (Channel& c : channels) {
            if (!c.input) continue;
            const ToneAsioTone* tones = config->tones[c.number % TONE_ASIO_MAX_CHANNELS];
            uint8_t* q = c.halves[index].data();
            for (long i = 0; i < blockSize; ++i, q += 4) {
                const double t = static_cast<double>(frame + i) / rate;
                double x = 0;
                for (int k = 0; k < TONE_ASIO_TONES; ++k)
                    x += tones[k].amplitude * std::sin(kTwoPi * tones[k].frequency * t);
                encode(config->sampleType, x, q);
            }
        }
    }

    void recordOutputs(long index)
    {
        for (Channel& c : channels) {
            if (c.input || c.number > 1) continue;
            const uint8_t* p = c.halves[index].data();
            float* to = config->record[c.number];
            for (long i = 0; i < blockSize; ++i, p += 4)
                to[(frame + i) % TONE_ASIO_RECORD_FRAMES] = decode(config->sampleType, p);
        }
    }

    void stream()
    {
        LARGE_INTEGER freq, now;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&now);
        const double period = static_cast<double>(blockSize) / rate * freq.QuadPart;
        double due = static_cast<double>(now.QuadPart);
        long index = 0;
        frame = 0;
        while (!quit.load()) {
            fillInputs(index);
            callbacks.bufferSwitch(index, 0);
            recordOutputs(index);
            frame += blockSize;
            InterlockedIncrement(&config->blocks);
            InterlockedExchange(&config->recorded, static_cast<LONG>(frame));
            index ^= 1;
            due += period;
            for (;;) {
                QueryPerformanceCounter(&now);
                const double ahead = due - static_cast<double>(now.QuadPart);
                if (ahead <= 0 || quit.load()) break;
                Sleep(ahead > freq.QuadPart / 500 ? 1 : 0);
            }
        }
    }

    void halt()
    {
        quit.store(true);
        if (streaming.joinable()) streaming.join();
        config->running = 0;
    }

    LONG refs = 1;
    ToneAsioShared* config;
    double rate = 48000;
    long blockSize = 0;
    long long frame = 0;
    QV_AsioCallbacks callbacks = {};
    std::vector<Channel> channels;
    std::thread streaming;
    std::atomic<bool> quit{false};
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ToneAsio* device = new (std::nothrow) ToneAsio();
        if (!device) return E_OUTOFMEMORY;
        const HRESULT hr = device->QueryInterface(riid, object);
        device->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};
Factory factory;

}  // namespace

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!IsEqualCLSID(clsid, kClsid)) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(riid, object);
}

HRESULT WINAPI DllCanUnloadNow()
{
    return liveObjects.load() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
