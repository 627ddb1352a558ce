// Google Benchmark's main, and closing lines that set the plug-in against the libsox peer
// on each signal, blocks of 32 against blocks of 512, and processing with and without a
// thread that sets parameters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The console output as usual, keeping every run's samples per second.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const auto i = r.counters.find("items_per_second");
            // The best of repetitions: the run least disturbed by the rest of the machine.
            if (i != r.counters.end() && r.run_type == Run::RT_Iteration && i->second > rates[r.benchmark_name()])
                rates[r.benchmark_name()] = i->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto rate = [&](const std::string& name) {
        const auto i = reporter.rates.find(name);
        return i == reporter.rates.end() ? 0.0 : i->second;
    };
    auto compare = [&](const char* what, const std::string& a, const std::string& b) {
        if (rate(a) > 0 && rate(b) > 0)
            std::printf("%-44s %8.1f against %8.1f M samples/s: %.2f times\n", what, rate(a) / 1e6, rate(b) / 1e6,
                        rate(a) / rate(b));
    };
    for (const char* signal : {"noise", "two_tone", "music"})
        compare(("plug-in against libsox, " + std::string(signal)).c_str(), "BM_Plugin/" + std::string(signal),
                "BM_Sox/" + std::string(signal));
    compare("plug-in, blocks of 512 against 32 (noise)", "BM_Plugin/noise", "BM_Plugin/noise_block32");
    compare("plug-in, blocks of 512 against 32 (two tones)", "BM_Plugin/two_tone", "BM_Plugin/two_tone_block32");
    compare("plug-in alone against beside setParameter, 512", "BM_Plugin/noise", "BM_PluginWhileSetParameter/noise/real_time");
    compare("plug-in alone against beside setParameter, 32", "BM_Plugin/noise_block32",
            "BM_PluginWhileSetParameter/noise_block32/real_time");
    const double instances = rate("BM_Plugin32Instances");
    if (instances > 0) std::printf("32 instances at 48 kHz: %.1f times real time\n", instances / 32 / 48000);
    benchmark::Shutdown();
    return 0;
}
