// The LV2 bundle's library loaded as an LV2 host loads it, side by side with the VST 2
// library: the same settings must give the same samples, whatever the host's run lengths.
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vst2/aeffect.h"

namespace {

constexpr double kRate = 48000.0;

VstIntPtr answerVersion(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

std::vector<float> noise(size_t frames)
{
    std::mt19937 random(15);
    std::uniform_real_distribution<float> sample(-1.2f, 1.2f);  // some beyond full scale
    std::vector<float> in(frames);
    for (float& x : in) x = sample(random);
    return in;
}

class Libraries : public ::testing::Test {
protected:
    void* lv2 = nullptr;
    void* vst = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    AEffect* (*entry)(audioMasterCallback) = nullptr;

    void SetUp() override
    {
        // Kept loaded, as most hosts keep plug-ins: the FreeType and fontconfig state the
        // library holds for its process stays reachable for the leak checker.
        lv2 = dlopen(VORN_LV2_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lv2, nullptr) << dlerror();
        vst = dlopen(VORN_NATIVE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(vst, nullptr) << dlerror();
        auto lv2Entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(lv2, "lv2_descriptor"));
        ASSERT_NE(lv2Entry, nullptr);
        descriptor = lv2Entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(lv2Entry(1), nullptr);
        entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(vst, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
    }

    // Runs in through a new LV2 instance with the given control values, in runs of the
    // given lengths (repeated); returns the two outputs one after the other.
    std::vector<float> runLv2(const std::vector<float>& in, float filter, float cutoff,
                              const std::vector<uint32_t>& lengths)
    {
        LV2_Handle h = descriptor->instantiate(descriptor, kRate, "", nullptr);
        EXPECT_NE(h, nullptr);
        if (!h) return {};
        std::vector<float> left(in.size()), right(in.size());
        descriptor->connect_port(h, 3, &filter);
        descriptor->connect_port(h, 4, &cutoff);
        descriptor->activate(h);
        size_t piece = 0;
        for (size_t p = 0; p < in.size();) {
            const size_t n = std::min<size_t>(lengths[piece++ % lengths.size()], in.size() - p);
            descriptor->connect_port(h, 0, const_cast<float*>(in.data() + p));
            descriptor->connect_port(h, 1, left.data() + p);
            descriptor->connect_port(h, 2, right.data() + p);
            descriptor->run(h, static_cast<uint32_t>(n));
            p += n;
        }
        descriptor->deactivate(h);
        descriptor->cleanup(h);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    // The same through a new VST 2 effect, in process calls of the same lengths.
    // The cutoff is typed in hertz, as a host's generic editor does (effString2Parameter).
    std::vector<float> runVst(const std::vector<float>& in, float state, float cutoff,
                              const std::vector<uint32_t>& lengths)
    {
        AEffect* effect = entry(answerVersion);
        EXPECT_NE(effect, nullptr);
        if (!effect) return {};
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->setParameter(effect, 0, state);
        char hertz[32];
        std::snprintf(hertz, sizeof hertz, "%.9g", static_cast<double>(cutoff));  // the float exactly
        EXPECT_EQ(effect->dispatcher(effect, effString2Parameter, 1, 0, hertz, 0.0f), 1);
        std::vector<float> input(in), left(in.size()), right(in.size());
        size_t piece = 0;
        for (size_t p = 0; p < in.size();) {
            const size_t n = std::min<size_t>(lengths[piece++ % lengths.size()], in.size() - p);
            float* inputs[1] = {input.data() + p};
            float* outputs[2] = {left.data() + p, right.data() + p};
            effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(n));
            p += n;
        }
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_F(Libraries, SameSettingsGiveTheVstSamplesBitForBitInRunsOfAnyLength)
{
    const std::vector<float> in = noise(5000);
    struct Case {
        float filter;
        float cutoff;  // Hz on the LV2 port
    };
    // The product's start, both ends, mid-range cutoffs, the filter off; out-of-range
    // port values are clamped to the ends as the VST 2 parameter clamps its values.
    const Case cases[] = {{1, 239.478973f}, {1, 20}, {1, 10000}, {1, 1000}, {1, 2515},
                          {0, 1000},        {1, 5}, {0.4f, 239.478973f}};
    const std::vector<std::vector<uint32_t>> runs = {{1}, {7, 1}, {512}, {1000, 3, 4096}};
    for (const Case& c : cases) {
        // Switching the filter off fades over the first block, so the blocks must match.
        for (const auto& lengths : runs)
            EXPECT_TRUE(sameBits(runLv2(in, c.filter, c.cutoff, lengths),
                                 runVst(in, c.filter > 0.5f ? 1.0f : 0.0f, c.cutoff, lengths)))
                << "filter " << c.filter << ", cutoff " << c.cutoff << ", first run "
                << lengths[0];
    }
}

TEST_F(Libraries, ActivateStartsFromSilenceAgain)
{
    const std::vector<float> in = noise(3000);
    float filter = 1, cutoff = 1000;
    std::vector<float> first(in.size()), second(in.size()), right(in.size());
    LV2_Handle h = descriptor->instantiate(descriptor, kRate, "", nullptr);
    ASSERT_NE(h, nullptr);
    descriptor->connect_port(h, 0, const_cast<float*>(in.data()));
    descriptor->connect_port(h, 2, right.data());
    descriptor->connect_port(h, 3, &filter);
    descriptor->connect_port(h, 4, &cutoff);
    for (std::vector<float>* out : {&first, &second}) {
        descriptor->activate(h);
        descriptor->connect_port(h, 1, out->data());
        descriptor->run(h, static_cast<uint32_t>(in.size()));
        descriptor->deactivate(h);
    }
    descriptor->cleanup(h);
    EXPECT_TRUE(sameBits(first, second));
}

TEST_F(Libraries, RefusesSampleRatesThatAreNotRates)
{
    for (double rate : {0.0, -44100.0, static_cast<double>(NAN), 1e12})
        EXPECT_EQ(descriptor->instantiate(descriptor, rate, "", nullptr), nullptr) << rate;
}

}  // namespace
