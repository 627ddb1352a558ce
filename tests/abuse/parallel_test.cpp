// Instances made, opened, edited, processed and closed on many threads at once, as hosts
// scan plug-ins and load projects: each gives what a lone instance gives, bit for bit.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin_host.h"

namespace abuse {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;
constexpr float kRate = 44100.0f;
constexpr VstInt32 kBlock = 300;  // not a divisor of the pipe's 512: pieces of every size

// The knob positions the threads take in turn.
const float kCutoffs[] = {0.05f, 0.5f, 0.95f};
constexpr int kCutoffCount = sizeof kCutoffs / sizeof kCutoffs[0];

// Noise under a low square wave, within full scale.
std::vector<float> signal()
{
    std::vector<float> x(4096);
    uint32_t z = 12345;
    for (size_t j = 0; j < x.size(); ++j) {
        z = z * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<int32_t>(z)) / 4294967296.0f;
        x[j] = noise + ((j / 64) % 2 ? 0.4f : -0.4f);
    }
    return x;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Made, opened at the test rate, the knob set, the signal run through, closed.
std::vector<float> render(const char* path, float cutoff, const std::vector<float>& input)
{
    Instance instance(path);
    instance.start(kRate, kBlock);
    instance.effect()->setParameter(instance.effect(), 1, cutoff);
    return instance.process(input, kBlock);
}

// Holds each thread of a group until all have come, round after round.
class StartLine {
public:
    explicit StartLine(int threads) : threads_(threads) {}

    void wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        const int round = round_;
        if (++waiting_ == threads_) {
            waiting_ = 0;
            ++round_;
            go_.notify_all();
        } else {
            go_.wait(hold, [&] { return round_ != round; });
        }
    }

private:
    const int threads_;
    std::mutex lock_;
    std::condition_variable go_;
    int waiting_ = 0;
    int round_ = 0;
};

class Parallel : public ::testing::TestWithParam<PluginFile> {};

TEST_P(Parallel, InstancesMadeAtOnceMatchALoneOne)
{
    // The process's first instances are made at once too: whatever the library sets up on
    // first use, it sets up once.
    const char* path = GetParam().path;
    const std::vector<float> input = signal();
    std::vector<std::vector<std::vector<float>>> made(kThreads, std::vector<std::vector<float>>(kRounds));
    StartLine line(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                line.wait();
                made[t][round] = render(path, kCutoffs[(t + round) % kCutoffCount], input);
            }
        });
    for (std::thread& thread : threads) thread.join();

    std::vector<std::vector<float>> lone;
    for (float cutoff : kCutoffs) lone.push_back(render(path, cutoff, input));
    // The knob positions give different outputs, so a shared graph cannot pass unseen.
    ASSERT_FALSE(sameBits(lone[0], lone[1]));
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            EXPECT_TRUE(sameBits(made[t][round], lone[(t + round) % kCutoffCount]))
                << "thread " << t << ", round " << round;
}

TEST_P(Parallel, InstancesSideBySideKeepTheirOwnState)
{
    // All instances live at once; each thread processes its own, block after block, while
    // other instances are made, processed and closed around it. A lone instance with the
    // same history gives the reference of every round.
    const char* path = GetParam().path;
    const std::vector<float> input = signal();
    std::vector<std::vector<std::vector<float>>> lone(kCutoffCount);
    for (int knob = 0; knob < kCutoffCount; ++knob) {
        Instance instance(path);
        instance.start(kRate, kBlock);
        instance.effect()->setParameter(instance.effect(), 1, kCutoffs[knob]);
        for (int round = 0; round < kRounds; ++round) lone[knob].push_back(instance.process(input, kBlock));
    }

    // Google Test's assertions are not thread-safe everywhere: threads only count.
    std::vector<int> mismatches(kThreads, 0);
    StartLine line(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const int knob = t % kCutoffCount;
            Instance mine(path);
            mine.start(kRate, kBlock);
            mine.effect()->setParameter(mine.effect(), 1, kCutoffs[knob]);
            line.wait();
            for (int round = 0; round < kRounds; ++round) {
                if (!sameBits(mine.process(input, kBlock), lone[knob][round])) ++mismatches[t];
                render(path, kCutoffs[(knob + 1) % kCutoffCount], input);
            }
            line.wait();
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(Plugin, Parallel, ::testing::ValuesIn(pluginFiles()),
                         [](const ::testing::TestParamInfo<PluginFile>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace abuse
