#pragma once
// The audio driver model: one QV_Rts object per selectable full-duplex sound device.
//
// How an application uses a driver class (all on its user-interface thread):
//   QV_Rts_Asio::classInit(notify);         // one instance per installed ASIO driver
//   QV_Rts_Win32::classInit(notify);        // the one "Windows" instance
//   for (QV_Chain_Item* i = QV_Rts_instances.first(); i != QV_Rts_instances.end(); i = i->next)
//       list(static_cast<QV_Rts*>(i->data)->name);
//   driver->init();                         // fills modes and inputs
//   driver->mode(static_cast<QV_Rts::Mode*>(driver->modes.first()));   // opens and streams
//   ...                                     // notify() runs once per block
//   driver->free();                         // stops; back to the state after init
//   driver->deinit();                       // empties modes, inputs, outputs
//   QV_Rts_Asio::classExit(); QV_Rts_Win32::classExit();
// After a failed mode() the driver is not open: call mode() again for another mode, not free().
// Modes and channels are their own chain items: static_cast<QV_Rts::Chan*>(item), or the
// item's data, which points at the object; a channel's own `data` (its sample pointer)
// hides the item's.
//
// The notification runs on the driver's streaming thread. When it is called, data of every
// channel in inputs points at the block just captured and data of every channel in outputs at
// the place for the block to be played; both hold length samples laid out as the channel's
// format word says (see below). Move samples with QV_Rts::copyBuffer; the notification must
// not block, allocate or call into the driver.
#include <atomic>
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/cfuncs.h"
#include "qv/core/chain.h"

// Sample-format word of a channel:
//   bits 0-7   stride: bytes from one sample of the channel to its next (a whole frame when
//              the block is interleaved)
//   bits 8-15  width: significant bits of a sample
//   bits 16-23 spare: container bits above the significant ones; the container holds
//              (width + spare) / 8 bytes
//   bits 24-31 non-zero for IEEE floating point
// Integers are signed, little-endian and right-aligned in their container.
enum : uint32_t {
    QV_RTS_FORMAT_FLOAT32 = 0x01002004,  // the host's own buffers
    QV_RTS_FORMAT_FLOAT64 = 0x01004008,
    QV_RTS_FORMAT_INT16 = 0x00001002,
    QV_RTS_FORMAT_INT24_PACKED = 0x00001803,
    QV_RTS_FORMAT_INT32 = 0x00002004,
    QV_RTS_FORMAT_INT16_IN_32 = 0x00101004,
    QV_RTS_FORMAT_INT18_IN_32 = 0x000E1204,
    QV_RTS_FORMAT_INT20_IN_32 = 0x000C1404,
    QV_RTS_FORMAT_INT24_IN_32 = 0x00081804,
};

// One channel of interleaved integer PCM with `channels` channels of `bits` bits each.
constexpr uint32_t QV_Rts_interleaved_format(int bits, int channels)
{
    return static_cast<uint32_t>(bits / 8 * channels + bits * 256);
}

class QV_Rts {
public:
    // One way the device can run; the text is what the Mode menu shows.
    class Mode : public QV_Chain_Item {
    public:
        int rate;      // Hz
        int block;     // frames per notification
        int bits;      // sample width shown to the user
        int channels;  // channel count shown to the user (the driver decides what it counts)
        char text[64]; // e.g. " 48.0 kHz, 16 bit, stereo"

        Mode(int rate, int bits, int block, int channels);
    };

    // One hardware channel; data moves with every block.
    class Chan : public QV_Chain_Item {
    public:
        char name[64];
        uint8_t* data;    // first sample of the current block; null until the first block
        int length;       // samples per block
        uint32_t format;  // sample-format word

        Chan(const char* name, uint32_t format, int length);
        virtual ~Chan();
    };

    Mode* curMode;      // the mode the device is open in, or null
    QV_Chain modes;     // of Mode, filled by init; owned
    bool running;       // remembered for the host by start and stop
    char name[64];
    QV_Chain inputs;    // of Chan, usable inputs, filled by init; owned
    QV_Chain outputs;   // of Chan, filled by mode; owned
    QV_Chain_Item classItem;     // in the driver class's own chain of instances
    QV_Chain_Item instanceItem;  // in QV_Rts_instances

    QV_Rts(const QV_Rts&) = delete;
    QV_Rts& operator=(const QV_Rts&) = delete;

    // Probes the device: fills modes and inputs.
    virtual QV_status init();
    // Deletes every mode, input and output.
    virtual QV_status deinit();
    // Opens the device in m and starts streaming; the base only records m in curMode.
    virtual QV_status mode(Mode* m);
    // Stops streaming and releases what mode acquired; the base clears curMode and deletes
    // the outputs.
    virtual QV_status free();
    // start and stop only remember, in running, whether the host wants the device to stream.
    virtual QV_status start();
    virtual QV_status stop();

    virtual ~QV_Rts();

    // Converts src->length samples from src to dst, destination first. Returns QV_OK, or a
    // null status without copying when the lengths differ; from the first mismatch on every
    // later call fails the same way for the rest of the process. Floats are clamped to
    // [-1, +1] with full scale 2^31 - 1; integer to integer moves the bits without clamping.
    // Also null (without latching) for a null data pointer or a format no driver produces.
    QV_API static QV_status copyBuffer(Chan* dst, Chan* src);

protected:
    explicit QV_Rts(const char* name);

    // Appends the driver to its class's chain and to QV_Rts_instances.
    void enlist(QV_Chain& classInstances);
    // Removes and deletes every Mode or Chan item of the chain.
    static void deleteModes(QV_Chain& chain);
    static void deleteChans(QV_Chain& chain);

    // The hand-over of the channels between the user-interface thread and the streaming
    // thread. A block handler calls enterBlock first and leaveBlock when done; it may use
    // the channels and curMode only when enterBlock returned true. mode() calls openBlocks
    // once the channels are ready, free() calls closeBlocks before it deletes them:
    // closeBlocks returns when no block handler can use them any more.
    bool enterBlock();
    void leaveBlock();
    void openBlocks();
    void closeBlocks();

private:
    std::atomic<bool> blocksOpen;
    std::atomic<int> blocksInside;
};

// Every driver instance of every class, in registration order.
QV_API extern QV_Chain QV_Rts_instances;
