#pragma once
// The tone ASIO device (vorn_tone_asio.dll), a COM in-process server that the host loads
// in its own process. A test process sets it up through a named shared block: it creates
// the block, fills in the device's configuration, and names the block in the environment
// variable VORN_TONE_ASIO of the host it starts. The device plays sine tones on its inputs
// and records its first two outputs into the block, where the test reads them while the
// host runs.
#include <windows.h>

#define TONE_ASIO_NAME "Vorn Tone ASIO"
#define TONE_ASIO_KEY "SOFTWARE\\ASIO\\VornToneAsio"
#define TONE_ASIO_CLSID_TEXT "{3C1F6E2A-7B4D-4F19-A0C5-2E8D9B6F1A34}"
#define TONE_ASIO_ENV "VORN_TONE_ASIO"

enum {
    TONE_ASIO_MAX_CHANNELS = 16,
    TONE_ASIO_TONES = 2,               // sine tones summed on each input
    TONE_ASIO_RECORD_FRAMES = 1 << 18, // a little over 5 s at 48 kHz
};

struct ToneAsioTone {
    double frequency;  // Hz
    double amplitude;  // of full scale
};

struct ToneAsioShared {
    // Written by the test before the host starts.
    long inputs, outputs;
    long sampleType;           // of every channel: 18 (32-bit integer) or 19 (32-bit float)
    double rates[4];
    int rateCount;
    long bufferSize;
    bool failInit;             // the device refuses to start
    double refusedRate;        // a rate the device offers but then cannot set, or 0
    ToneAsioTone tones[TONE_ASIO_MAX_CHANNELS][TONE_ASIO_TONES];

    // Written by the device.
    volatile LONG blocks;      // buffer switches since the device started
    volatile LONG recorded;    // frames recorded since the device started
    volatile LONG running;
    double rate;
    float record[2][TONE_ASIO_RECORD_FRAMES];  // outputs 1 and 2, frame f at f % frames
};
