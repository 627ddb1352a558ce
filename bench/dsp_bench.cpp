// The signal path's kernels, each effect alone in a pipe on 512-sample blocks of noise.
// Items are samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"
#include "qv/dsp/soundpipe.h"

namespace {

constexpr int32_t BLOCK = 512;
constexpr int32_t RATE = 44100;
constexpr size_t SIGNAL = 1 << 16;  // samples of noise cycled through, block by block

// Half-scale noise in Q30 (the product's samples).
const std::vector<int32_t>& noise()
{
    static const std::vector<int32_t> samples = [] {
        std::mt19937 random(1);
        std::uniform_real_distribution<double> d(-0.5, 0.5);
        std::vector<int32_t> v(SIGNAL);
        for (int32_t& x : v) x = static_cast<int32_t>(d(random) * 1073741824.0);
        return v;
    }();
    return samples;
}

// One effect alone in a pipe, between two buffers of noise.
void runAlone(benchmark::State& state, const char* command, bool switching = false)
{
    QV_Soundpipe* pipe = nullptr;
    QV_Buffer *a = nullptr, *b = nullptr, *out = nullptr;
    QV_Effect* effect = nullptr;
    QV_command("QV_Soundpipe -bl %i", &pipe, BLOCK);
    QV_command("QV_Buffer", &a);
    QV_command("QV_Buffer", &b);
    QV_command("QV_Buffer", &out);
    // Every command names its buffers in the order a, b, out (unused ones are ignored).
    if (QV_command(command, &effect, a, out, b) != QV_OK) state.SkipWithError(command);
    QV_command("QV_Effect %o -clock %i", effect, RATE);
    const std::vector<int32_t>& x = noise();
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(a->main, x.data() + at, sizeof(int32_t) * BLOCK);
        std::memcpy(b->main, x.data() + (at + BLOCK) % SIGNAL, sizeof(int32_t) * BLOCK);
        if (switching) effect->onRequest = !effect->onRequest;  // off and on by turns
        pipe->process();
        benchmark::DoNotOptimize(out->main);
        at = (at + BLOCK) % SIGNAL;
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
    QV_command("%o -delete", effect);
    for (QV_Buffer* buffer : {a, b, out}) QV_command("%o -delete", buffer);
    QV_command("%o -delete", pipe);
}

BENCHMARK_CAPTURE(runAlone, copy, "QV_Effect_Copy -i %o -o %o");
BENCHMARK_CAPTURE(runAlone, copy_add, "QV_Effect_Copy -i %o -o %o -mode add");
BENCHMARK_CAPTURE(runAlone, zero, "QV_Effect_Zero -o %o");
BENCHMARK_CAPTURE(runAlone, hipass, "QV_Effect_Hipass -i %o -o %o -f 1000");
BENCHMARK_CAPTURE(runAlone, lopass, "QV_Effect_Lopass -i %o -o %o -f 1000");
BENCHMARK_CAPTURE(runAlone, bapass_sub, "QV_Effect_Bapass -i %o -o %o -q .618 -mode sub -f 1000");
BENCHMARK_CAPTURE(runAlone, oper_add, "QV_Effect_Oper -i1 %o -o %o -i2 %o -oper add");
BENCHMARK_CAPTURE(runAlone, oper_mul, "QV_Effect_Oper -i1 %o -o %o -i2 %o -oper mul");
BENCHMARK_CAPTURE(runAlone, oper_div, "QV_Effect_Oper -i1 %o -o %o -i2 %o -oper div");
BENCHMARK_CAPTURE(runAlone, koef_mul, "QV_Effect_Koef -i %o -o %o -oper mul -k 0.5");
// Every block switches the copy on or off: the work copies of a switching run.
BENCHMARK_CAPTURE(runAlone, switching_copy, "QV_Effect_Copy -i %o -o %o", true);

}  // namespace
