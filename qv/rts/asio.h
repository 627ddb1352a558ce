#pragma once
// The ASIO driver: one instance per installed ASIO driver (named by the driver list);
// one of them is loaded at a time.
//
//   QV_Rts_Asio::classInit(notify);   // reads the installed drivers, starts COM
//   init()   loads and initialises the device: modes at 48/96/192/44.1 kHz (those the
//            device can run at), each "32 bit" with the device's preferred buffer size and
//            its input count; inputs are the device's first 16 usable input channels
//   mode(m)  sets the rate, creates outputs (the first 16 usable output channels) and the
//            device's buffers, and starts the device
//   free()   stops the device; deinit() also unloads it
//   QV_Rts_Asio::classExit();         // deletes the instances, unloads, ends COM
// Channels point straight into the device's non-interleaved double buffers: one format
// word per channel after its sample type (QV_Rts_Asio::formatOf), data moving between the
// two halves. notify runs on the device's own thread. Failing device calls are reported
// (QV_error_func, module "QV/Rts/Asio") and returned as QV_ERROR_AUDIO.
#include "qv/asio/iasio.h"
#include "qv/rts/rts.h"

class QV_Rts_Asio : public QV_Rts {
public:
    class Chan : public QV_Rts::Chan {
    public:
        int index;  // the device's number of the channel

        Chan(const char* name, uint32_t format, int length, int index);
    };

    static constexpr int kMaxChannels = 16;

    int inChannels;   // the device's inputs, at most 16; after init the usable ones
    int outChannels;  // the device's outputs, at most 16; after mode the usable ones
    int minSize, maxSize, preferredSize, granularity;  // frames, as the device reports them
    QV_AsioBufferInfo bufferInfos[2 * kMaxChannels];   // inputs first, then outputs
    QV_AsioCallbacks callbacks;

    QV_status init() override;
    QV_status deinit() override;
    QV_status mode(Mode* m) override;
    QV_status free() override;
    ~QV_Rts_Asio() override;

    QV_API static QV_status classInit(void (*notify)());
    static void classExit();

    // The format word of a device sample type; 0 for the types the converter does not
    // read (big-endian and DSD), whose channels are skipped.
    static uint32_t formatOf(long sampleType);

    static QV_Chain instances;

private:
    explicit QV_Rts_Asio(const char* name);
    void switchBlock(long index);

    int deviceOutChannels;  // the device's outputs as init found them, at most 16

    static void bufferSwitch(long index, QV_AsioBool directProcess);
    static void sampleRateDidChange(double rate);
    static long asioMessage(long selector, long value, void* message, double* opt);
    static void* bufferSwitchTimeInfo(void* time, long index, QV_AsioBool directProcess);
};
