/*
 * Implements the shared half of a simulated ASIO driver and the COM entry points that hand it out.
 * DllGetClassObject returns a static factory, which makes devices through asioDeviceClass.create.
 * A derived device gives its channels to lendBuffers, then startStreaming runs stream() on a
 * thread that calls the derived switchBuffers until stopStreaming joins it. Two atomic counters,
 * of live devices and of server locks, decide whether the DLL may be unloaded.
 */
#include "tests/win/asio_common/asio_device.h"

#include <new>
#include <utility>

namespace {

std::atomic<long> liveDevices{0};
std::atomic<long> serverLocks{0};

}  // namespace

AsioDevice::AsioDevice(REFCLSID clsid, double rate) : rate(rate), clsid(clsid) { ++liveDevices; }

AsioDevice::~AsioDevice() { --liveDevices; }

long AsioDevice::live() { return liveDevices.load(); }

HRESULT STDMETHODCALLTYPE AsioDevice::QueryInterface(REFIID riid, void** object)
{
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, clsid)) {
        *object = this;
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AsioDevice::AddRef() { return InterlockedIncrement(&refs); }

ULONG STDMETHODCALLTYPE AsioDevice::Release()
{
    const ULONG left = InterlockedDecrement(&refs);
    if (!left) delete this;
    return left;
}

QV_AsioError QV_ASIO_METHOD AsioDevice::getSampleRate(double* r)
{
    *r = rate;
    return QV_ASE_OK;
}

QV_AsioError QV_ASIO_METHOD AsioDevice::getClockSources(void*, long* count)
{
    *count = 0;
    return QV_ASE_OK;
}

QV_AsioError QV_ASIO_METHOD AsioDevice::setClockSource(long) { return QV_ASE_OK; }

QV_AsioError QV_ASIO_METHOD AsioDevice::getSamplePosition(QV_AsioWide* position, QV_AsioWide* stamp)
{
    position->hi = stamp->hi = stamp->lo = 0;
    position->lo = static_cast<unsigned long>(frame);
    return QV_ASE_OK;
}

QV_AsioError QV_ASIO_METHOD AsioDevice::controlPanel() { return QV_ASE_OK; }

QV_AsioError QV_ASIO_METHOD AsioDevice::future(long, void*) { return QV_ASE_INVALID_PARAMETER; }

QV_AsioError QV_ASIO_METHOD AsioDevice::outputReady() { return QV_ASE_NOT_PRESENT; }

bool AsioDevice::acceptsBuffers(long count, long size, const QV_AsioCallbacks* cb) const
{
    return channels.empty() && count >= 1 && size >= 1 && cb && cb->bufferSwitch;
}

void AsioDevice::lendBuffers(std::vector<Channel> made, QV_AsioBufferInfo* infos, long size,
                             const QV_AsioCallbacks& cb)
{
    // Moved before the pointers are taken; channels must then keep its elements untouched for as
    // long as the host holds them. infos needs an entry for each channel, in the same order.
    channels = std::move(made);
    for (size_t i = 0; i < channels.size(); ++i) {
        infos[i].buffers[0] = channels[i].halves[0].data();
        infos[i].buffers[1] = channels[i].halves[1].data();
    }
    blockSize = size;
    callbacks = cb;
}

bool AsioDevice::canStart() const { return !channels.empty() && !streaming.joinable(); }

void AsioDevice::startStreaming()
{
    // Cleared before the thread exists, or the true left by an earlier stop would end the new loop
    // at once.
    quit.store(false);
    streaming = std::thread(&AsioDevice::stream, this);
}

void AsioDevice::stopStreaming()
{
    quit.store(true);
    if (streaming.joinable()) streaming.join();
}

void AsioDevice::stream()
{
    LARGE_INTEGER freq, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&now);
    // Block length in counter ticks: 512 frames at 48000 Hz with a 10 MHz counter give about
    // 106667 ticks, or 10.7 ms.
    const double period = static_cast<double>(blockSize) / rate * freq.QuadPart;
    double due = static_cast<double>(now.QuadPart);
    long index = 0;
    frame = 0;
    while (!quit.load()) {
        switchBuffers(index);
        // Advanced only after the switch, so that switchBuffers sees the first frame of its own
        // block.
        frame += blockSize;
        index ^= 1;
        if (!paced()) continue;
        // Added to the previous due time, not to now, so a late block shortens the next wait and
        // the delay does not build up.
        due += period;
        for (;;) {
            QueryPerformanceCounter(&now);
            const double ahead = due - static_cast<double>(now.QuadPart);
            if (ahead <= 0 || quit.load()) break;
            // Sleeps a millisecond while more than 2 ms remain, then only yields, to land close to
            // the due time.
            Sleep(ahead > freq.QuadPart / 500 ? 1 : 0);
        }
    }
}

// ---- the COM server ----

namespace {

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
    // The factory is a static object: counting references would not keep it alive any longer.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        AsioDevice* device = asioDeviceClass.create();
        if (!device) return E_OUTOFMEMORY;
        const HRESULT hr = device->QueryInterface(riid, object);
        // Drops the creator's reference: after a successful QueryInterface the caller holds the
        // only one, after a failed one the device is deleted here.
        device->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        serverLocks += lock ? 1 : -1;
        return S_OK;
    }
};
Factory factory;

}  // namespace

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!IsEqualCLSID(clsid, asioDeviceClass.clsid)) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(riid, object);
}

HRESULT WINAPI DllCanUnloadNow()
{
    return liveDevices.load() == 0 && serverLocks.load() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
