/*
 * Creates the plug-in through its entry point and gives tests short calls for requests, settings
 * and audio. The constructor empties the call record and then creates the effect, so the record
 * starts with what the plug-in asks during its creation. The record and the version answer are
 * static because the callback gets no pointer to a host, so hosts alive together share them. After
 * close() the effect is null, and dispatch(), app() and process() must not be called until a test
 * stores a new one.
 */
#pragma once
// A minimal VST 2 host for tests: records what the plug-in asks and drives it through its
// effect record only.
#include <vector>

#include "plugin/main_vst.h"
#include "vst2/aeffect.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
};

class PluginHost {
public:
    static std::vector<HostCall> calls;
    static VstIntPtr answerVersion;

    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                              float)
    {
        calls.push_back({opcode, index, value});
        return opcode == audioMasterVersion ? answerVersion : 0;
    }

    AEffect* effect = nullptr;

    PluginHost()
    {
        calls.clear();
        // Set before the entry point runs, which may already ask for the version; it also undoes a
        // value left by an earlier test.
        answerVersion = 2400;
        effect = VSTPluginMain(callback);
    }
    ~PluginHost() { close(); }

    // May be called repeatedly: the null pointer makes later calls, including the destructor's, do
    // nothing.
    void close()
    {
        if (effect) dispatch(effClose);
        effect = nullptr;
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    QV_Main_Vst& vst() { return *static_cast<QV_Main_Vst*>(effect->object); }
    QV_Application& app() { return vst().application; }

    // Runs mono input through the effect in blocks of the given size; returns both outputs.
    void process(const std::vector<float>& input, int block, std::vector<float>* left,
                 std::vector<float>* right);
    std::vector<float> processLeft(const std::vector<float>& input, int block = 512);
};

inline std::vector<HostCall> PluginHost::calls;
inline VstIntPtr PluginHost::answerVersion = 2400;

// The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488. The block size
// must be positive, or the loop would not advance.
inline void PluginHost::process(const std::vector<float>& input, int block,
                                std::vector<float>* left, std::vector<float>* right)
{
    left->assign(input.size(), 0.0f);
    right->assign(input.size(), 0.0f);
    std::vector<float> in(input);
    for (size_t p = 0; p < input.size(); p += block) {
        const int n = static_cast<int>(input.size() - p < size_t(block) ? input.size() - p : block);
        float* inputs[1] = {in.data() + p};
        float* outputs[2] = {left->data() + p, right->data() + p};
        effect->processReplacing(effect, inputs, outputs, n);
    }
}

inline std::vector<float> PluginHost::processLeft(const std::vector<float>& input, int block)
{
    std::vector<float> left, right;
    process(input, block, &left, &right);
    return left;
}
