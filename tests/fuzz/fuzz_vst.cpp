// The plug-in as a host drives it, through its entry point and effect record only: a
// sequence of dispatcher calls with well-formed pointers (a zeroed block for strings and
// answers, the input's own bytes for a chunk), parameters, processing, and the headless
// editor opened into a host window and operated with the mouse.
// Input: steps of 8 bytes (what, opcode, index, value, 4 bytes of a float); a chunk
// step hands over every byte after it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/headless/window.h"
#include "vst2/aeffect.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == 1 ? 2400 : 0;  // audioMasterVersion
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    AEffect* e = VSTPluginMain(host);
    if (!e) return 0;
    HWND__* parent = QV_headless_window_create(210, 236);
    std::vector<float> in(512), left(512), right(512);
    alignas(8) char block[512];

    for (size_t at = 0; at + 8 <= size; at += 8) {
        const uint8_t* s = data + at;
        float x;
        std::memcpy(&x, s + 4, 4);
        const VstInt32 index = static_cast<int8_t>(s[2]);
        const VstIntPtr value = static_cast<int8_t>(s[3]) * 64;
        std::memset(block, 0, sizeof block);
        switch (s[0] % 7) {
        case 0: {
            const VstInt32 opcode = s[1] % 80;
            if (opcode == effClose || opcode == effEditOpen || opcode == effSetChunk) break;
            e->dispatcher(e, opcode, index, value, block, x);
            break;
        }
        case 1:
            e->setParameter(e, index, x);
            break;
        case 2:
            e->getParameter(e, index);
            break;
        case 3: {
            const VstInt32 frames = s[1] * 2;
            for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.1f * i) * (std::isfinite(x) ? x : 1.0f);
            float* inputs[1] = {in.data()};
            float* outputs[2] = {left.data(), right.data()};
            e->processReplacing(e, inputs, outputs, frames);
            break;
        }
        case 4:
            e->dispatcher(e, s[1] % 2 ? effEditOpen : effEditClose, 0, 0, parent, 0.0f);
            break;
        case 5:
            if (HWND__* editor = QV_headless_window_child(parent)) {
                const int32_t px = s[2] % 210, py = s[3] % 236;
                QV_headless_send(editor, static_cast<QV_headless_message>(s[1] % 5), px, py);
            }
            break;
        default: {
            // The rest of the input is the chunk, handed over as a host hands a saved one.
            std::vector<uint8_t> chunk(data + at + 8, data + size);
            e->dispatcher(e, effSetChunk, s[1] % 2, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f);
            at = size;
            break;
        }
        }
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    QV_headless_window_delete(parent);
    return 0;
}
