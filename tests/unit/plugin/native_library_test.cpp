// The native shared object: a host that knows only the entry point and the effect record.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vst2/aeffect.h"

namespace {

VstIntPtr answerVersion(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

TEST(NativeLibrary, ExportsOnlyTheEntryPointAndFiltersThroughTheRecord)
{
    void* library = dlopen(VORN_NATIVE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    typedef AEffect* (*Entry)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(dlsym(library, "_MAIN"), nullptr);
    EXPECT_EQ(dlsym(library, "QV_command"), nullptr);

    AEffect* effect = entry(answerVersion);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::vector<float> in(8192), left(in.size()), right(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(0.5 * std::sin(0.0057 * i));
    float* inputs[1] = {in.data()};
    float* outputs[2] = {left.data(), right.data()};
    effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(in.size()));
    double peak = 0;
    for (size_t i = in.size() / 2; i < in.size(); ++i) peak = std::fmax(peak, std::fabs(left[i]));
    EXPECT_LT(peak, 0.02);  // 40 Hz, well below the cutoff
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    // The library stays loaded: the headless text keeps its font engine for the process.
}

}  // namespace
