// vorn_speed: the plug-in binary's throughput through its effect record from a plain
// timing loop, the same program natively (vorn.so) and for Windows (vorn.dll under Wine),
// so that the two figures come from the same host code. Given the native figures, it
// also prints its own as a multiple of them.
//
//     vorn_speed [--plugin PATH] [--native NOISE,TWO_TONE,MUSIC]
//
// Prints one line per signal: name, M samples/s at blocks of 512 (the best of five runs
// of about 0.2 s), and the multiple of the native figure when one was given.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_host.h"
#include "signals.h"

namespace {

constexpr int32_t BLOCK = 512;

double samplesPerSecond(abuse::Instance& plugin, const std::vector<float>& x)
{
    std::vector<float> left(BLOCK), right(BLOCK);
    AEffect* effect = plugin.effect();
    double best = 0;
    size_t at = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        int64_t samples = 0;
        double elapsed = 0;
        while (elapsed < 0.2) {
            for (int b = 0; b < 64; ++b) {
                float* inputs[1] = {const_cast<float*>(x.data() + at)};
                float* outputs[2] = {left.data(), right.data()};
                effect->processReplacing(effect, inputs, outputs, BLOCK);
                at = (at + BLOCK) % x.size();
            }
            samples += 64 * BLOCK;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (samples / elapsed > best) best = samples / elapsed;
    }
    return best;
}

int usage(const char* problem)
{
    std::fprintf(stderr, "vorn_speed: %s\nusage: vorn_speed [--plugin PATH] [--native NOISE,TWO_TONE,MUSIC]\n", problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* path = abuse::pluginFiles().front().path;
    double native[3] = {0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: vorn_speed [--plugin PATH] [--native NOISE,TWO_TONE,MUSIC]\n"
                        "The plug-in's throughput in M samples/s at blocks of 512 on three signals;\n"
                        "with the native figures, also this build's multiple of them.\n");
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vorn_speed 1\n");
            return 0;
        } else if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
            path = argv[++i];
        } else if (std::strcmp(argv[i], "--native") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%lf,%lf,%lf", &native[0], &native[1], &native[2]) != 3)
                return usage("--native wants three figures, as NOISE,TWO_TONE,MUSIC");
        } else {
            return usage((std::string("unknown argument ") + argv[i]).c_str());
        }
    }
    // Left open: closing the effect reports its editor slots on standard output.
    abuse::Instance& plugin = *new abuse::Instance(path);
    plugin.start(static_cast<float>(signals::RATE), BLOCK);
    plugin.effect()->setParameter(plugin.effect(), 1, 0.1f);
    for (int kind = 0; kind < 3; ++kind) {
        const double rate = samplesPerSecond(plugin, signals::make(static_cast<signals::Kind>(kind))) / 1e6;
        if (native[kind] > 0)
            std::printf("%-9s %8.1f M samples/s, %.2f times native (%.1f)\n", signals::NAMES[kind], rate,
                        rate / native[kind], native[kind]);
        else
            std::printf("%-9s %8.1f M samples/s\n", signals::NAMES[kind], rate);
    }
    return 0;
}
