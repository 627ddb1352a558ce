// The host side of the plug-in interface: the callback every instance gets and the audio
// callback that runs each block through every connected channel's plug-in.
#include <cstring>

#include "host/host.h"

namespace {

constexpr VstIntPtr kHostVersion = 2400;
const char kHostVendor[] = "Steinberg Media Technologies";

void addInto(float* sum, const float* x, int n)
{
    for (int i = 0; i < n; ++i) sum[i] += x[i];
}

// One block, with hostMutex held.
void mixBlock()
{
    float* input = host.blockBuffer;
    const int n = host.hostChannel.length;
    if (!input || n <= 0) return;
    float* left = input + n;
    float* right = left + n;
    float* mix[2] = {right + n, right + 2 * n};
    std::memset(mix[0], 0, 2 * sizeof(float) * n);

    float* inputs[1] = {input};
    float* outputs[2] = {left, right};
    for (int k = 0; k < host.numChannels; ++k) {
        const Instance* channel = host.channelTable[k];
        if (channel->input < 0 || channel->input >= host.numInputs) continue;
        QV_Rts::Chan* source = host.inputTable[channel->input].chan;
        if (!source->data) continue;
        host.hostChannel.data = reinterpret_cast<uint8_t*>(input);
        QV_Rts::copyBuffer(&host.hostChannel, source);
        channel->effect->processReplacing(channel->effect, inputs, outputs, n);
        addInto(mix[0], left, n);
        addInto(mix[1], right, n);
    }

    if (host.curDriver < 0) return;
    QV_Rts* driver = host.driverTable[host.curDriver];
    int side = 0;
    for (QV_Chain_Item* o = driver->outputs.first(); o != driver->outputs.end() && side < 2;
         o = o->next, ++side) {
        host.hostChannel.data = reinterpret_cast<uint8_t*>(mix[side]);
        QV_Rts::copyBuffer(static_cast<QV_Rts::Chan*>(o), &host.hostChannel);
    }
}

}  // namespace

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return kHostVersion;
    case audioMasterGetVendorString:
        if (!ptr) return 0;
        std::memcpy(ptr, kHostVendor, sizeof kHostVendor);
        return 1;
    default:
        return 0;
    }
}

void notify()
{
    // A menu command is changing what the block would use: the block is skipped.
    if (!host.hostMutex.tryLock()) return;
    mixBlock();
    host.hostMutex.unlock();
}
