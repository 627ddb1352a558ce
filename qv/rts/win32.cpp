/*
 * Streams full-duplex audio through the Windows wave API with the input device as the clock. init
 * keeps the formats that open in both directions; mode opens both devices, carves one allocation
 * into the input and output buffers and queues the inputs. Each filled input buffer then drives
 * one pass of inputBlock, which requeues it, points the channels at input data and a finished
 * output buffer, calls the notification and queues the output. Stopping uses the same path: once
 * free shuts the block gate, returning buffers are recorded in stopMask instead of requeued, and
 * drainSignal wakes free when all are back.
 */
#include "qv/rts/win32.h"

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <new>

QV_Chain QV_Rts_Win32::instances;

namespace {

void (*notifyBlock)() = nullptr;

// The driver the input callback serves, and one bit per input buffer returned while
// the driver stops.
std::atomic<QV_Rts_Win32*> currentDriver{nullptr};
std::atomic<unsigned> stopMask{0};
// One bit for each of the kBuffers input buffers; the two must change together.
constexpr unsigned kAllReturned = 0xFF;

// Device 0 through the wave mapper, without format conversions.
constexpr DWORD kOpenFlags = WAVE_MAPPED | WAVE_FORMAT_DIRECT;

// The nesting and order of these tables fix the order of the modes chain, so its first entry is
// the first combination that opens.
const int kProbeWidths[] = {32, 24, 16};
const int kProbeRates[] = {48000, 96000, 192000, 44100};
const int kProbeOutputs[] = {4, 2};
const char* const kOutputNames[] = {"Left front", "Right front", "Left back", "Right back"};

constexpr int kTries = 10;
constexpr DWORD kRetryPauseMs = 500;
constexpr DWORD kDrainWaitMs = 10000;
constexpr DWORD kDrainSettleMs = 100;

// A device call that may fail while the device is busy: tried again after a pause.
template <class Call>
bool retried(Call call)
{
    // The pause comes before every try but the first, so a call that keeps failing costs nine
    // pauses, 4.5 s.
    for (int t = 0; t < kTries; ++t) {
        if (t) Sleep(kRetryPauseMs);
        if (call() == MMSYSERR_NOERROR) return true;
    }
    return false;
}

}  // namespace

QV_Rts_Win32::QV_Rts_Win32()
    : QV_Rts("Windows"),
      outBuf(),
      inBuf(),
      waveFormat(),
      hIn(nullptr),
      hOut(nullptr),
      drainSignal(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    for (int i = 0; i < kBuffers; ++i) cookie[i] = Cookie{this, i};
    resetHeaders();
}

QV_Rts_Win32::~QV_Rts_Win32()
{
    QV_Rts_Win32* self = this;
    // Clears the pointer only if it still names this instance, so another driver's registration
    // survives.
    currentDriver.compare_exchange_strong(self, nullptr);
    if (drainSignal) CloseHandle(drainSignal);
}

QV_status QV_Rts_Win32::classInit(void (*notify)())
{
    notifyBlock = notify;
    QV_Rts_Win32* driver = new (std::nothrow) QV_Rts_Win32();
    if (!driver) return QV_ERROR_MEMORY_CANNOT_ALLOCATE;
    driver->enlist(instances);
    return QV_OK;
}

// The loop ends because the base destructor takes each instance out of this chain.
void QV_Rts_Win32::classExit()
{
    while (instances.count) delete static_cast<QV_Rts_Win32*>(instances.first()->data);
}

void QV_Rts_Win32::resetHeaders()
{
    for (int i = 0; i < kBuffers; ++i) {
        for (WAVEHDR* h : {&inHdr[i], &outHdr[i]}) {
            *h = WAVEHDR();
            h->dwUser = reinterpret_cast<DWORD_PTR>(&cookie[i]);
            // Marks every output buffer as finished; inputBlock looks for this flag, and without
            // it would never find a buffer to queue.
            h->dwFlags = WHDR_DONE;
        }
        inHdr[i].dwLoops = 0;
        outHdr[i].dwLoops = 1;
    }
}

void QV_Rts_Win32::setFormat(int rate, int bits, int channels)
{
    waveFormat.wFormatTag = WAVE_FORMAT_PCM;
    waveFormat.nChannels = static_cast<WORD>(channels);
    waveFormat.nSamplesPerSec = rate;
    waveFormat.wBitsPerSample = static_cast<WORD>(bits);
    // Bytes per frame, needed by the byte rate below: 24 bit with 4 channels gives 12, and 576000
    // bytes per second at 48 kHz.
    waveFormat.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    waveFormat.nAvgBytesPerSec = rate * waveFormat.nBlockAlign;
    waveFormat.cbSize = 0;
}

QV_status QV_Rts_Win32::init()
{
    QV_Rts::init();
    for (int bits : kProbeWidths) {
        for (int rate : kProbeRates) {
            setFormat(rate, bits, 2);
            HWAVEIN probeIn;
            if (waveInOpen(&probeIn, 0, &waveFormat, 0, 0, kOpenFlags | CALLBACK_NULL) != MMSYSERR_NOERROR)
                continue;
            waveInClose(probeIn);
            for (int channels : kProbeOutputs) {
                setFormat(rate, bits, channels);
                HWAVEOUT probeOut;
                if (waveOutOpen(&probeOut, 0, &waveFormat, 0, 0, kOpenFlags | CALLBACK_NULL) !=
                    MMSYSERR_NOERROR)
                    continue;
                waveOutClose(probeOut);
                modes.insert(new Mode(rate, bits, rate / 100, channels));
            }
        }
    }
    // Format and length stay 0 until openStreaming fills them in for the chosen mode.
    inputs.insert(new Chan("Left", 0, 0));
    inputs.insert(new Chan("Right", 0, 0));
    currentDriver.store(this);
    return QV_OK;
}

QV_status QV_Rts_Win32::mode(Mode* m)
{
    QV_Rts::mode(m);
    // Channels a failed mode left behind describe no open device.
    deleteChans(outputs);
    hIn = nullptr;
    hOut = nullptr;
    // releaseDevices frees outBuf[0], so it must be null in case opening fails before the
    // allocation.
    outBuf[0] = nullptr;
    QV_status status = openStreaming(m);
    if (status != QV_OK) releaseDevices();
    return status;
}

QV_status QV_Rts_Win32::openStreaming(Mode* m)
{
    setFormat(m->rate, m->bits, 2);
    if (waveInOpen(&hIn, 0, &waveFormat, reinterpret_cast<DWORD_PTR>(&inputCallback), 0,
                   kOpenFlags | CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        hIn = nullptr;
        return QV_ERROR_AUDIO_CANNOT_OPEN;
    }
    setFormat(m->rate, m->bits, m->channels);
    if (waveOutOpen(&hOut, 0, &waveFormat, reinterpret_cast<DWORD_PTR>(&outputCallback), 0,
                    kOpenFlags | CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        hOut = nullptr;
        return QV_ERROR_AUDIO_CANNOT_OPEN;
    }

    // For 48 kHz, 16 bit, stereo: S is 960 bytes and n is 2, so output buffers lie 1920 bytes
    // apart, inputs start at byte 15360 and the whole block is 30720 bytes, zeroed to silence.
    const size_t S = static_cast<size_t>(m->bits / 8) * m->block;  // one channel's block
    const size_t n = m->channels;
    uint8_t* block = static_cast<uint8_t*>(std::calloc(kBuffers * S * (n + 2), 1));
    if (!block) return QV_ERROR_MEMORY_CANNOT_ALLOCATE;
    for (int i = 0; i < kBuffers; ++i) {
        outBuf[i] = block + i * S * n;
        inBuf[i] = block + kBuffers * S * n + i * 2 * S;
    }
    resetHeaders();

    for (QV_Chain_Item* i = inputs.first(); i != inputs.end(); i = i->next) {
        Chan* in = static_cast<Chan*>(i);
        in->format = QV_Rts_interleaved_format(m->bits, 2);
        in->length = m->block;
    }
    for (int k = 0; k < m->channels; ++k)
        outputs.insert(new Chan(k < 4 ? kOutputNames[k] : "",
                                QV_Rts_interleaved_format(m->bits, m->channels), m->block));

    for (int i = 0; i < kBuffers; ++i) {
        inHdr[i].lpData = reinterpret_cast<LPSTR>(inBuf[i]);
        inHdr[i].dwBufferLength = static_cast<DWORD>(2 * S);
        if (waveInPrepareHeader(hIn, &inHdr[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(hIn, &inHdr[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return QV_ERROR_AUDIO;
        outHdr[i].lpData = reinterpret_cast<LPSTR>(outBuf[i]);
        outHdr[i].dwBufferLength = static_cast<DWORD>(S * n);
    }

    // The gate must open before the input starts: a buffer arriving at a closed gate is not
    // requeued.
    openBlocks();
    if (waveInStart(hIn) != MMSYSERR_NOERROR) {
        closeBlocks();
        return QV_ERROR_AUDIO;
    }
    return QV_OK;
}

// After a failed mode. Input buffers already queued are handed back first, so that the
// device can close and no longer holds memory of the block.
void QV_Rts_Win32::releaseDevices()
{
    bool inputClosed = true;
    if (hIn) {
        waveInReset(hIn);
        inputClosed = waveInClose(hIn) == MMSYSERR_NOERROR;
        hIn = nullptr;
    }
    // No reset is needed here, because only inputBlock writes to the output and it has not passed
    // the gate when mode fails.
    if (hOut) {
        waveOutClose(hOut);
        hOut = nullptr;
    }
    // If the input did not close, the device may still hold these buffers, so the memory stays
    // allocated.
    if (inputClosed) std::free(outBuf[0]);
    for (int i = 0; i < kBuffers; ++i) outBuf[i] = inBuf[i] = nullptr;
}

QV_status QV_Rts_Win32::free()
{
    // Mask and event are cleared before the gate closes, since handlers start setting bits as soon
    // as it is shut.
    stopMask.store(0);
    ResetEvent(drainSignal);
    closeBlocks();
    // inputBlock reads curMode inside the gate, so it may only be cleared after closeBlocks has
    // waited for running handlers.
    curMode = nullptr;
    WaitForSingleObject(drainSignal, kDrainWaitMs);
    // The event is raised from inside the callback, which may still be returning when the wait
    // ends.
    Sleep(kDrainSettleMs);

    QV_Rts::free();
    if (!retried([&] { return waveInStop(hIn); })) return QV_ERROR_AUDIO_CANNOT_INPUT_STOP;
    if (!retried([&] { return waveOutReset(hOut); })) return QV_ERROR_AUDIO_CANNOT_OUTPUT_RESET;
    if (!retried([&] { return waveInClose(hIn); })) return QV_ERROR_AUDIO_CANNOT_INPUT_CLOSE;
    hIn = nullptr;
    if (!retried([&] { return waveOutClose(hOut); })) return QV_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE;
    hOut = nullptr;
    // Reached only when both devices are closed, as the headers of both point into this one block.
    std::free(outBuf[0]);
    for (int i = 0; i < kBuffers; ++i) outBuf[i] = inBuf[i] = nullptr;
    return QV_OK;
}

void CALLBACK QV_Rts_Win32::inputCallback(HWAVEIN, UINT message, DWORD_PTR, DWORD_PTR header, DWORD_PTR)
{
    // Open and close messages carry no header, so only WIM_DATA may go on to read the cookie.
    if (message != WIM_DATA || !currentDriver.load()) return;
    const Cookie* c = reinterpret_cast<const Cookie*>(reinterpret_cast<WAVEHDR*>(header)->dwUser);
    c->driver->inputBlock(c->index);
}

// Nothing to do: inputBlock finds finished output buffers by polling WHDR_DONE.
void CALLBACK QV_Rts_Win32::outputCallback(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

void QV_Rts_Win32::inputBlock(int b)
{
    if (!enterBlock()) {
        // enterBlock counts the handler even when it returns false, so this path must leave as
        // well.
        leaveBlock();
        const unsigned bit = 1u << b;
        // fetch_or returns the mask before the change, so the bit is added again to test the new
        // value; buffer 3 contributes 0x08.
        if ((stopMask.fetch_or(bit) | bit) == kAllReturned) SetEvent(drainSignal);
        return;
    }
    // The device gets the buffer back before anything else: it keeps seven to fill.
    waveInAddBuffer(hIn, &inHdr[b], sizeof(WAVEHDR));

    const int bytes = curMode->bits / 8;
    int k = 0;
    for (QV_Chain_Item* i = inputs.first(); i != inputs.end(); i = i->next, ++k)
        static_cast<Chan*>(i)->data = inBuf[b] + k * bytes;

    // d0 and d1 are the lowest-numbered finished output buffers, while done counts all of them.
    int done = 0, d0 = -1, d1 = -1;
    for (int i = 0; i < kBuffers; ++i) {
        if (!(outHdr[i].dwFlags & WHDR_DONE)) continue;
        if (done == 0) d0 = i;
        if (done == 1) d1 = i;
        ++done;
    }
    // With every output buffer queued the channels keep their last place; the block's
    // output is dropped below anyway.
    if (d0 >= 0) {
        k = 0;
        for (QV_Chain_Item* i = outputs.first(); i != outputs.end(); i = i->next, ++k)
            static_cast<Chan*>(i)->data = outBuf[d0] + k * bytes;
    }

    // Runs before the write below because the notification fills outBuf[d0].
    if (notifyBlock) notifyBlock();

    // One buffer per block; two while at most two are queued, to rebuild the cushion.
    if (done >= 2) {
        // On the first block all 8 are finished, so d0 and d1 both go out, d1 still holding
        // silence. With 6 finished two more follow; with 5 or fewer only d0 does. With just one
        // finished nothing is written and that buffer is offered again next block.
        for (int d : {d0, d1}) {
            // Overwriting the flags drops WHDR_DONE, so later scans treat the buffer as queued
            // until the device finishes it.
            outHdr[d].dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
            outHdr[d].dwLoops = 1;
            waveOutPrepareHeader(hOut, &outHdr[d], sizeof(WAVEHDR));
            waveOutWrite(hOut, &outHdr[d], sizeof(WAVEHDR));
            if (done < 6) break;
        }
    }
    leaveBlock();
}
