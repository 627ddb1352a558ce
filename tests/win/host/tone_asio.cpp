// A simulated ASIO device for the host's end-to-end tests: sine tones on the inputs, a
// recording of the first two outputs, both in a block shared with the test process (see
// tone_asio.h). It streams in real time on its own thread, as a sound card would.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "qv/asio/iasio.h"
#include "tests/win/asio_common/asio_device.h"
#include "tests/win/host/tone_asio.h"

namespace {

// Stands in for a sound card whose settings come from a block of memory: channel counts, rates,
// buffer size and tones are all read from there. createBuffers makes the sample buffers and lends
// them to the host, start resets the counters and begins streaming, and each switchBuffers call
// then fills the inputs, runs the host's callback and copies its outputs into the record. The
// counters are published last, so a reader in another process finds finished samples behind them.
// stop, disposeBuffers and the destructor all end streaming through halt.
const CLSID kClsid = {0x3C1F6E2A, 0x7B4D, 0x4F19, {0xA0, 0xC5, 0x2E, 0x8D, 0x9B, 0x6F, 0x1A, 0x34}};
constexpr double kTwoPi = 6.283185307179586;

// The test's block, or a quiet stereo device when the host runs without one.
ToneAsioShared* openShared()
{
    // The lambda runs once, on the first call, so every device object in the process works on the
    // same block. Nothing unmaps the view, so the pointer stays valid until the process ends.
    static ToneAsioShared* shared = [] {
        char name[128];
        const DWORD length = GetEnvironmentVariableA(TONE_ASIO_ENV, name, sizeof name);
        // The call returns 0 for a missing variable and the size needed when the buffer is too
        // small. A name of 128 characters gives 129, so both cases fall through to the quiet
        // device.
        if (length > 0 && length < sizeof name) {
            if (HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name))
                if (void* view = MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ToneAsioShared)))
                    return static_cast<ToneAsioShared*>(view);
        }
        // The parentheses zero the whole block, so the tones are silent, failInit is false and no
        // rate is refused.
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
    // Dividing by 2^31 maps -2147483648 to -1.0 and 1073741824 to 0.5.
    return static_cast<float>(*static_cast<const int32_t*>(p) / 2147483648.0);
}

void encode(long type, double x, void* p)
{
    if (type == QV_ASIO_FLOAT32_LSB) {
        *static_cast<float*>(p) = static_cast<float>(x);
        return;
    }
    // Rounds to the nearest step and clamps before the cast, because converting an out-of-range
    // double to int32_t is undefined. Summed tones can pass full scale: 1.5 gives 3221225471,
    // which is stored as 2147483647.
    const double v = std::floor(x * 2147483647.0 + 0.5);
    *static_cast<int32_t*>(p) = static_cast<int32_t>(v > 2147483647.0 ? 2147483647.0 : v < -2147483648.0 ? -2147483648.0 : v);
}

class ToneAsio final : public AsioDevice {
public:
    ToneAsio() : AsioDevice(kClsid, 48000), config(openShared()) {}
    // Streaming has to end while the object is still a ToneAsio. Once the base destructor runs, a
    // call to switchBuffers would no longer reach this class.
    ~ToneAsio() { halt(); }

    QV_AsioBool QV_ASIO_METHOD init(void*) override { return config->failInit ? 0 : 1; }
    void QV_ASIO_METHOD getDriverName(char* name32) override { std::strcpy(name32, TONE_ASIO_NAME); }
    long QV_ASIO_METHOD getDriverVersion() override { return 1; }
    void QV_ASIO_METHOD getErrorMessage(char* text124) override
    {
        std::strcpy(text124, config->failInit ? "The tone device is switched off" : "");
    }
    QV_AsioError QV_ASIO_METHOD start() override
    {
        if (!canStart()) return QV_ASE_INVALID_MODE;
        // The reset comes before streaming starts, so it cannot wipe the counts of the first
        // block.
        config->blocks = 0;
        config->recorded = 0;
        config->rate = rate;
        config->running = 1;
        startStreaming();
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
        // The bound of 4 is the size of the rates array, which a larger rateCount must not
        // overrun. Rates are compared exactly, without a tolerance.
        for (int i = 0; i < config->rateCount && i < 4; ++i)
            if (config->rates[i] == r) return QV_ASE_OK;
        return QV_ASE_NO_CLOCK;
    }
    QV_AsioError QV_ASIO_METHOD setSampleRate(double r) override
    {
        if (canSampleRate(r) != QV_ASE_OK) return QV_ASE_NO_CLOCK;
        // Only a rate that canSampleRate accepted gets this far. The failure leaves the current
        // rate in force.
        if (r == config->refusedRate) return QV_ASE_HW_MALFUNCTION;
        rate = r;
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD getChannelInfo(QV_AsioChannelInfo* info) override
    {
        const bool input = info->isInput != 0;
        // Channels count from 0 within their own direction, while the names count from 1: input 0
        // is "Tone In 1".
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
        if (!acceptsBuffers(count, size, cb)) return QV_ASE_INVALID_MODE;
        // The set is built aside and handed over only when every entry has passed, so a bad
        // channel number leaves the device's own channels untouched.
        std::vector<Channel> made(count);
        for (long i = 0; i < count; ++i) {
            Channel& c = made[i];
            c.number = infos[i].channelNum;
            c.input = infos[i].isInput != 0;
            if (c.number < 0 || c.number >= (c.input ? config->inputs : config->outputs))
                return QV_ASE_INVALID_PARAMETER;
            // Both sample types take four bytes, and the zeros keep a half silent until it is
            // written.
            for (auto& h : c.halves) h.assign(static_cast<size_t>(size) * 4, 0);
        }
        lendBuffers(std::move(made), infos, size, *cb);
        return QV_ASE_OK;
    }
    QV_AsioError QV_ASIO_METHOD disposeBuffers() override
    {
        // The channels may be cleared only after streaming stops, since fillInputs and
        // recordOutputs walk them during a block.
        halt();
        channels.clear();
        return QV_ASE_OK;
    }

private:
    void fillInputs(long index)
    {
        for (Channel& c : channels) {
            if (!c.input) continue;
            // The modulo keeps the index inside the tone table: channel 16 would repeat the tones
            // of channel 0.
            const ToneAsioTone* tones = config->tones[c.number % TONE_ASIO_MAX_CHANNELS];
            uint8_t* q = c.halves[index].data();
            for (long i = 0; i < blockSize; ++i, q += 4) {
                // Time follows the running frame number, so the phase carries on across block
                // borders. At 48000 Hz, frame 24000 is 0.5 s.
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
            // The record has room for outputs 0 and 1 only. It is a ring of 262144 frames, so
            // frame 262145 overwrites slot 1.
            if (c.input || c.number > 1) continue;
            const uint8_t* p = c.halves[index].data();
            float* to = config->record[c.number];
            for (long i = 0; i < blockSize; ++i, p += 4)
                to[(frame + i) % TONE_ASIO_RECORD_FRAMES] = decode(config->sampleType, p);
        }
    }

    void switchBuffers(long index) override
    {
        // The inputs must be ready before the callback reads them, and the outputs are copied once
        // it has returned.
        fillInputs(index);
        callbacks.bufferSwitch(index, 0);
        recordOutputs(index);
        InterlockedIncrement(&config->blocks);
        InterlockedExchange(&config->recorded, static_cast<LONG>(frame + blockSize));
    }

    void halt()
    {
        // This may run when streaming has already ended, as when the destructor follows stop.
        stopStreaming();
        config->running = 0;
    }

    ToneAsioShared* config;
};

}  // namespace

// With std::nothrow a failed allocation of the device object gives null, which the caller has to
// check for.
const AsioDeviceClass asioDeviceClass = {kClsid, [] { return static_cast<AsioDevice*>(new (std::nothrow) ToneAsio()); }};
