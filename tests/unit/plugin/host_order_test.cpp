// Whatever a host sends, in whatever order, leaves the effect working: a long seeded run
// of random requests with well-formed arguments, checked for sane answers and audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/headless/window.h"
#include "plugin_host.h"

namespace {

// Values outside the range 0 to 1, infinities, a NaN and the smallest denormal, which lies inside
// the range.
const float oddValues[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 1e30f, -1e30f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::denorm_min()};

TEST(HostOrder, RandomRequestsNeverBreakTheEffect)
{
    // The fixed seed repeats the same run with the same standard library, so the step number
    // printed by a failed check is enough to find it again.
    std::mt19937 random(20241218);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    // Two times in three an ordinary number, half of that range lying outside 0 to 1; otherwise
    // one of the odd values.
    auto value = [&]() {
        return pick(3) ? std::uniform_real_distribution<float>(-0.5f, 1.5f)(random)
                       : oddValues[pick(sizeof oddValues / sizeof oddValues[0])];
    };
    HWND__* parents[2] = {QV_headless_window_create(210, 236), QV_headless_window_create(300, 300)};
    PluginHost host;
    std::vector<float> in(3000), left(3000), right(3000);
    // Aligned for the opcodes that store a pointer in the buffer rather than text.
    alignas(8) char buffer[256];

    for (int step = 0; step < 20000; ++step) {
        // A step that closed the effect left it null, so the next step starts a new one.
        if (!host.effect) host.effect = VSTPluginMain(PluginHost::callback);
        ASSERT_NE(host.effect, nullptr);
        AEffect* e = host.effect;
        // Ends in a zero, so a request that reads the buffer as a string stops inside it.
        std::memset(buffer, 'x', sizeof buffer - 1);
        buffer[sizeof buffer - 1] = 0;
        // Three times in four the index is -1, 0 or 1; otherwise it is any 32-bit number.
        const VstInt32 index = pick(4) ? pick(3) - 1 : static_cast<VstInt32>(random());
        switch (pick(6)) {
        case 0: {
            const VstInt32 opcode = pick(80);
            // Goes through close() so that the pointer becomes null; a plain dispatch would leave
            // later steps calling a closed effect.
            if (opcode == effClose) {
                host.close();
                break;
            }
            void* ptr = buffer;
            // The opcode takes a window here, so the text buffer must not be passed as one.
            if (opcode == effEditOpen) ptr = pick(5) ? parents[pick(2)] : nullptr;
            if (opcode == effGetChunk || opcode == effEditGetRect) std::memset(buffer, 0, sizeof buffer);
            host.dispatch(opcode, index, pick(2) ? pick(4096) : -pick(10), pick(8) ? ptr : nullptr, value());
            break;
        }
        case 1:
            e->setParameter(e, index, value());
            break;
        case 2: {
            const float x = e->getParameter(e, index);
            // Written as two comparisons that must hold, so a NaN fails too.
            ASSERT_TRUE(x >= 0.0f && x <= 1.0f) << step;
            break;
        }
        case 3: {
            // Zero and negative counts are sent as well; the checking loop then has nothing to
            // look at.
            const int frames = pick(8) ? pick(3000) : -pick(100);
            for (int i = 0; i < 3000; ++i) in[i] = value() * 0.5f;
            float* inputs[1] = {in.data()};
            float* outputs[2] = {left.data(), right.data()};
            e->processReplacing(e, inputs, outputs, frames);
            for (int i = 0; i < frames; ++i) {
                ASSERT_TRUE(std::isfinite(left[i]) && std::fabs(left[i]) <= 2.0f) << step;
                ASSERT_EQ(left[i], right[i]) << step;
            }
            break;
        }
        case 4:
            host.dispatch(pick(2) ? effEditOpen : effEditClose, 0, 0, parents[pick(2)]);
            break;
        default:
            // Either 44100, 88200, 132300 or 176400 Hz, or a value that may be zero, negative or
            // not a number.
            host.dispatch(effSetSampleRate, 0, 0, nullptr, pick(2) ? 44100.0f * (1 + pick(4)) : value());
            break;
        }
    }
    // An editor may still be open in one of the parents, so the effect goes first.
    host.close();
    for (HWND__* p : parents) QV_headless_window_delete(p);
}

}  // namespace
