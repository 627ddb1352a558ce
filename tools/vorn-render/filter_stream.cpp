/*
 * Carries audio from one libsndfile stream to another, block by block, through one mono plug-in
 * instance per channel. filterStream creates the instances, checks that they all exist, starts
 * them and then loops: read a block, filter it in place, write it, report the frames done. A block
 * is taken apart into channel buffers and put together again in the same array, so one frame
 * buffer serves the whole render.
 */
#include "filter_stream.h"

#include <algorithm>
#include <vector>

#include "vst2/aeffect.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

// Tells the plug-in the interface version and answers 0 to every other request.
VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Every channel's own plug-in instance, opened, told the rate and block and set up.
class Instances {
public:
    // Entries may be null after this; made() has to be true before start() or process() runs, as
    // neither checks.
    explicit Instances(int count) : effects(count, nullptr)
    {
        for (AEffect*& e : effects) e = VSTPluginMain(hostCallback);
    }
    ~Instances()
    {
        for (AEffect* e : effects) {
            // A creation that failed for some channels still comes through here.
            if (!e) continue;
            dispatch(e, effMainsChanged, 0, 0);
            dispatch(e, effClose, 0, 0);
        }
    }
    Instances(const Instances&) = delete;
    Instances& operator=(const Instances&) = delete;

    bool made() const { return std::find(effects.begin(), effects.end(), nullptr) == effects.end(); }

    void start(const FilterSettings& s, float rate)
    {
        for (AEffect* e : effects) {
            dispatch(e, effOpen, 0, 0);
            // The rate travels in the float argument, the block size in the integer one. Both are
            // told before the effect is switched on.
            dispatch(e, effSetSampleRate, 0, rate);
            dispatch(e, effSetBlockSize, s.block, 0);
            dispatch(e, effMainsChanged, 1, 0);
            e->setParameter(e, 0, s.off ? 0.0f : 1.0f);
            if (s.cutoff >= 0) e->setParameter(e, 1, static_cast<float>(s.cutoff));
        }
    }

    // Filters n interleaved frames in place, channel c through instance c.
    void process(float* frames, long n)
    {
        const size_t channels = effects.size();
        mono.resize(n);
        left.resize(n);
        right.resize(n);
        for (size_t c = 0; c < channels; ++c) {
            // With two channels, frame 3 of channel 1 is frames[3 * 2 + 1], item 7.
            for (long i = 0; i < n; ++i) mono[i] = frames[i * channels + c];
            float* inputs[1] = {mono.data()};
            // Two output buffers are handed over, but only the first goes back into the frames.
            float* outputs[2] = {left.data(), right.data()};
            effects[c]->processReplacing(effects[c], inputs, outputs, static_cast<VstInt32>(n));
            for (long i = 0; i < n; ++i) frames[i * channels + c] = left[i];
        }
    }

private:
    static void dispatch(AEffect* e, VstInt32 opcode, VstIntPtr value, float opt)
    {
        e->dispatcher(e, opcode, 0, value, nullptr, opt);
    }

    std::vector<AEffect*> effects;
    std::vector<float> mono, left, right;
};

}  // namespace

FilterResult filterStream(SNDFILE* in, const SF_INFO& inInfo, SNDFILE* out, const FilterSettings& settings,
                          const FilterProgress& progress)
{
    Instances instances(inInfo.channels);
    if (!instances.made()) return FilterResult::noPlugin;
    instances.start(settings, static_cast<float>(settings.rate > 0 ? settings.rate : inInfo.samplerate));
    std::vector<float> frames(static_cast<size_t>(settings.block) * inInfo.channels);
    sf_count_t done = 0;
    for (;;) {
        const sf_count_t n = sf_readf_float(in, frames.data(), settings.block);
        // Zero is the end and also what a failed read gives; sf_error tells them apart after the
        // loop.
        if (n <= 0) break;
        instances.process(frames.data(), static_cast<long>(n));
        if (sf_writef_float(out, frames.data(), n) != n) return FilterResult::writeFailed;
        done += n;
        if (!progress(done)) return FilterResult::stopped;
    }
    return sf_error(in) == SF_ERR_NO_ERROR ? FilterResult::done : FilterResult::readFailed;
}
