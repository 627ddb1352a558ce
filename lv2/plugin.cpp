// The LV2 adapter: one application behind one plug-in instance, its two host parameters
// reached through control ports. The graph runs as the VST 2 adapter runs it, so both
// formats give the same samples for the same settings.
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>
#include <new>

#include "lv2/ports.h"
#include "lv2/uri.h"
#include "plugin/application.h"
#include "plugin/process.h"
#include "qv/dsp/soundpipe.h"

namespace {

class Instance {
public:
    QV_Application application;
    const float* in = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    const float* filter = nullptr;
    const float* cutoff = nullptr;
    // The port values last applied; NaN until the first run applies them.
    float appliedFilter = NAN;
    float appliedCutoff = NAN;

    // Publishes the control ports that changed since the last run, as a VST 2 host's
    // setParameter (the filter) and a cutoff typed in hertz (effString2Parameter) do; the
    // graph takes them at the start of the block.
    void followPorts()
    {
        if (filter && !(*filter == appliedFilter)) {
            appliedFilter = *filter;
            application.publish(application.state, *filter > 0.5f ? 1 : 0);
        }
        if (cutoff && !(*cutoff == appliedCutoff)) {
            appliedCutoff = *cutoff;
            const float knob = application.knobOf(*cutoff);
            int32_t bits;
            std::memcpy(&bits, &knob, sizeof bits);
            application.publish(application.frequency, bits);
        }
    }

    void reset()
    {
        if (QV_Soundpipe* pipe = application.pipe()) pipe->clear();
    }
};

void cleanup(LV2_Handle handle)
{
    auto* instance = static_cast<Instance*>(handle);
    instance->application.destroy();
    delete instance;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*)
{
    auto* instance = new (std::nothrow) Instance;
    if (!instance) return nullptr;
    instance->application.build();
    // A rate no clock can hold is no rate: the host gets no instance.
    if (!QV_set_sample_rate(instance->application, static_cast<float>(rate))) {
        cleanup(instance);
        return nullptr;
    }
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto* instance = static_cast<Instance*>(handle);
    switch (port) {
    case QV_LV2_IN: instance->in = static_cast<const float*>(data); break;
    case QV_LV2_OUT_L: instance->left = static_cast<float*>(data); break;
    case QV_LV2_OUT_R: instance->right = static_cast<float*>(data); break;
    case QV_LV2_FILTER: instance->filter = static_cast<const float*>(data); break;
    case QV_LV2_CUTOFF: instance->cutoff = static_cast<const float*>(data); break;
    default: break;
    }
}

void activate(LV2_Handle handle)
{
    static_cast<Instance*>(handle)->reset();
}

void run(LV2_Handle handle, uint32_t frames)
{
    auto* instance = static_cast<Instance*>(handle);
    instance->followPorts();
    if (!instance->in || !instance->left || !instance->right) return;
    // Pieces a 32-bit frame count can hold, for hosts that run very long blocks.
    for (uint32_t p = 0; p < frames;) {
        const uint32_t n = frames - p < 0x40000000u ? frames - p : 0x40000000u;
        QV_process_block(instance->application, instance->in + p, instance->left + p,
                         instance->right + p, static_cast<int32_t>(n));
        p += n;
    }
}

void deactivate(LV2_Handle handle)
{
    static_cast<Instance*>(handle)->reset();
}

const LV2_Descriptor descriptor = {
    QV_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, nullptr,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
