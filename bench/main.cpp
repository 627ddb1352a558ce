// Google Benchmark's main, and a closing line that sets the product's graph against the
// libsox peer.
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
            if (i != r.counters.end() && r.run_type == Run::RT_Iteration) rates[r.benchmark_name()] = i->second;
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
    const auto product = reporter.rates.find("BM_ProductGraph"), peer = reporter.rates.find("BM_SoxHighpass");
    if (product != reporter.rates.end() && peer != reporter.rates.end() && peer->second > 0)
        std::printf("product graph %.1f M samples/s, libsox highpass -1 + highpass 1q %.1f M samples/s: %.2f times\n",
                    product->second / 1e6, peer->second / 1e6, product->second / peer->second);
    benchmark::Shutdown();
    return 0;
}
