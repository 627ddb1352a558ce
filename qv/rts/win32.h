#pragma once
// The Windows multimedia (wave) driver: one instance, "Windows", on wave device 0.
//
//   QV_Rts_Win32::classInit(notify);   // creates and registers the instance
//   init()   probes device 0: modes at 32, 24 and 16 bit (in that order), 48/96/192/44.1 kHz,
//            4 then 2 output channels; block = 10 ms of frames; inputs "Left", "Right"
//   mode(m)  opens stereo input and m->channels outputs ("Left front", "Right front",
//            "Left back", "Right back") and streams; the input device paces the blocks
//   free()   drains the eight input buffers (at most 10 s), stops and closes both devices
// Channels are interleaved integer PCM: the format word is
// QV_Rts_interleaved_format(m->bits, 2) for inputs and (m->bits, m->channels) for outputs,
// and data of channel k points k * bits / 8 bytes into the frame. notify runs on the wave
// system's callback thread; what it writes to the outputs is queued after it returns.
#include <windows.h>
#include <mmsystem.h>

#include "qv/rts/rts.h"

class QV_Rts_Win32 : public QV_Rts {
public:
    static constexpr int kBuffers = 8;

    // Lets a header's callback find its driver and buffer number.
    struct Cookie {
        QV_Rts_Win32* driver;
        int index;
    };

    uint8_t* outBuf[kBuffers];  // outBuf[0] also starts the one block holding all sixteen
    uint8_t* inBuf[kBuffers];
    WAVEHDR inHdr[kBuffers];
    WAVEHDR outHdr[kBuffers];
    WAVEFORMATEX waveFormat;
    HWAVEIN hIn;
    HWAVEOUT hOut;
    Cookie cookie[kBuffers];
    HANDLE drainSignal;  // raised when all input buffers came back after free began

    QV_status init() override;
    QV_status mode(Mode* m) override;
    QV_status free() override;
    ~QV_Rts_Win32() override;

    // Records notify for the class and creates the one instance.
    QV_API static QV_status classInit(void (*notify)());
    // Deletes the instance; call after free and deinit.
    static void classExit();

    static QV_Chain instances;

private:
    QV_Rts_Win32();
    void resetHeaders();
    void setFormat(int rate, int bits, int channels);
    QV_status openStreaming(Mode* m);
    void releaseDevices();
    void inputBlock(int b);

    static void CALLBACK inputCallback(HWAVEIN, UINT message, DWORD_PTR, DWORD_PTR header, DWORD_PTR);
    static void CALLBACK outputCallback(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
};
