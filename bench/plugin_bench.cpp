// The plug-in as a host drives it: vorn.so loaded, float blocks in and out through its
// effect record, against the libsox peer on the same blocks with the same conversions.
// Items are samples (frames of one channel).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "plugin_host.h"
#include "signals.h"
#include "sox_highpass.h"

namespace {

constexpr float CUTOFF_PARAMETER = 0.1f;  // 119.6 Hz on the knob's square law
constexpr double CUTOFF_HZ = 20.0 + 9980.0 * 0.1 * 0.1;

const std::vector<float>& signal(signals::Kind kind)
{
    static const std::vector<float> all[] = {signals::make(signals::NOISE), signals::make(signals::TWO_TONE),
                                             signals::make(signals::MUSIC)};
    return all[kind];
}

std::unique_ptr<abuse::Instance> started(int32_t block)
{
    auto plugin = std::make_unique<abuse::Instance>(VORN_NATIVE_PATH);
    plugin->start(static_cast<float>(signals::RATE), block);
    plugin->effect()->setParameter(plugin->effect(), 1, CUTOFF_PARAMETER);
    return plugin;
}

// One block through processReplacing, stepping through the signal.
struct Blocks {
    const std::vector<float>& x;
    int32_t block;
    std::vector<float> left, right;
    size_t at = 0;
    Blocks(const std::vector<float>& signal, int32_t n) : x(signal), block(n), left(n), right(n) {}
    void run(AEffect* effect)
    {
        float* inputs[1] = {const_cast<float*>(x.data() + at)};
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, inputs, outputs, block);
        benchmark::DoNotOptimize(left.data());
        at = (at + block) % x.size();
    }
};

void BM_Plugin(benchmark::State& state, signals::Kind kind, int32_t block)
{
    auto plugin = started(block);
    Blocks blocks(signal(kind), block);
    for (auto _ : state) blocks.run(plugin->effect());
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK_CAPTURE(BM_Plugin, noise, signals::NOISE, 512);
BENCHMARK_CAPTURE(BM_Plugin, two_tone, signals::TWO_TONE, 512);
BENCHMARK_CAPTURE(BM_Plugin, music, signals::MUSIC, 512);
BENCHMARK_CAPTURE(BM_Plugin, noise_block32, signals::NOISE, 32);
BENCHMARK_CAPTURE(BM_Plugin, two_tone_block32, signals::TWO_TONE, 32);

// The same, while another thread sets the cutoff as fast as it can (to the same value:
// the filters are designed anew, the output stays the same).
void BM_PluginWhileSetParameter(benchmark::State& state, int32_t block)
{
    auto plugin = started(block);
    Blocks blocks(signal(signals::NOISE), block);
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        while (!stop.load(std::memory_order_relaxed))
            plugin->effect()->setParameter(plugin->effect(), 1, CUTOFF_PARAMETER);
    });
    for (auto _ : state) blocks.run(plugin->effect());
    stop = true;
    automation.join();
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK_CAPTURE(BM_PluginWhileSetParameter, noise, 512)->UseRealTime();
BENCHMARK_CAPTURE(BM_PluginWhileSetParameter, noise_block32, 32)->UseRealTime();

// 32 instances at 48 kHz, each its block in turn as a host's audio thread runs them; the
// counter is seconds of audio per second: the multiple of real time.
void BM_Plugin32Instances(benchmark::State& state)
{
    std::vector<std::unique_ptr<abuse::Instance>> plugins;
    std::vector<Blocks> blocks;
    for (int i = 0; i < 32; ++i) {
        plugins.push_back(started(512));
        blocks.emplace_back(signal(signals::MUSIC), 512);
    }
    for (auto _ : state)
        for (int i = 0; i < 32; ++i) blocks[i].run(plugins[i]->effect());
    state.SetItemsProcessed(state.iterations() * 32 * 512);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 512 / signals::RATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Plugin32Instances);

// libsox's "highpass -1 F" and "highpass F 1q" on the same blocks, floats converted to its
// full scale of 2^31 and back as a plug-in built on it would.
void BM_Sox(benchmark::State& state, signals::Kind kind)
{
    SoxHighpass sox(signals::RATE, CUTOFF_HZ);
    if (!sox.ready()) {
        state.SkipWithError("libsox's highpass effect could not be started");
        return;
    }
    const std::vector<float>& x = signal(kind);
    std::vector<int32_t> in(512), out(512);
    std::vector<float> left(512), right(512);
    size_t at = 0;
    for (auto _ : state) {
        for (int32_t j = 0; j < 512; ++j) {
            const float v = x[at + j] < -1.0f ? -1.0f : x[at + j] > 1.0f ? 1.0f : x[at + j];
            in[j] = static_cast<int32_t>(static_cast<double>(v) * 2147483647.0);
        }
        sox.process(in.data(), out.data(), 512);
        for (int32_t j = 0; j < 512; ++j) left[j] = right[j] = static_cast<float>(out[j] * (1.0 / 2147483648.0));
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        at = (at + 512) % x.size();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK_CAPTURE(BM_Sox, noise, signals::NOISE);
BENCHMARK_CAPTURE(BM_Sox, two_tone, signals::TWO_TONE);
BENCHMARK_CAPTURE(BM_Sox, music, signals::MUSIC);

}  // namespace
