#pragma once
// The common part of the simulated ASIO devices: a COM object whose class id is also its
// interface id, a device without clock sources, and a thread that switches buffers in real
// time as a sound card would. asio_device.cpp also holds the COM server (DllGetClassObject,
// DllCanUnloadNow) for the one class a DLL names in asioDeviceClass.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "qv/asio/iasio.h"

class AsioDevice : public QV_IAsio {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    QV_AsioError QV_ASIO_METHOD getSampleRate(double* r) override;
    QV_AsioError QV_ASIO_METHOD getClockSources(void*, long* count) override;
    QV_AsioError QV_ASIO_METHOD setClockSource(long) override;
    QV_AsioError QV_ASIO_METHOD getSamplePosition(QV_AsioWide* position, QV_AsioWide* stamp) override;
    QV_AsioError QV_ASIO_METHOD controlPanel() override;
    QV_AsioError QV_ASIO_METHOD future(long, void*) override;
    QV_AsioError QV_ASIO_METHOD outputReady() override;

    // Device objects of this DLL not yet released.
    static long live();

protected:
    struct Channel {
        long number = 0;
        bool input = false;
        long type = 0;
        std::vector<uint8_t> halves[2];
    };

    AsioDevice(REFCLSID clsid, double rate);
    virtual ~AsioDevice();

    // The checks real drivers make before createBuffers, so that a careless host fails here
    // as it would there.
    bool acceptsBuffers(long count, long size, const QV_AsioCallbacks* cb) const;
    // Takes the channels made for createBuffers and hands their halves to the host.
    void lendBuffers(std::vector<Channel> made, QV_AsioBufferInfo* infos, long size, const QV_AsioCallbacks& cb);
    bool canStart() const;
    void startStreaming();
    void stopStreaming();

    // One buffer switch on the streaming thread: fill the inputs of half index, tell the host,
    // read the outputs. frame is the first frame of the block.
    virtual void switchBuffers(long index) = 0;
    // Whether the thread waits for the block's time before the next switch.
    virtual bool paced() const { return true; }

    double rate;
    long blockSize = 0;
    long long frame = 0;
    QV_AsioCallbacks callbacks = {};
    std::vector<Channel> channels;

private:
    void stream();

    LONG refs = 1;
    const CLSID clsid;
    std::thread streaming;
    std::atomic<bool> quit{false};
};

// The class a DLL serves, defined by that DLL.
struct AsioDeviceClass {
    CLSID clsid;
    AsioDevice* (*create)();  // null when out of memory
};
extern const AsioDeviceClass asioDeviceClass;
