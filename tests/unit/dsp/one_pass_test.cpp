// The pipe's one pass for neighbouring filters on the same buffers gives the bits of the
// same filters run one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "product_graph.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/copy.h"
#include "qv/dsp/filters.h"
#include "qv/dsp/soundpipe.h"

namespace {

std::vector<int32_t> uniform(size_t n, int64_t lowest, int64_t highest, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> d(lowest, highest);
    std::vector<int32_t> v(n);
    for (int32_t& x : v) x = static_cast<int32_t>(d(random));
    return v;
}

// What a graph does between two pieces of the signal.
struct Event {
    float cutoff;  // 0: unchanged
    int on;        // -1: unchanged
};

struct Case {
    const char* name;
    std::vector<int32_t> signal;
    int32_t block;
    std::vector<Event> events;  // one per piece of 2048 samples
};

std::vector<int32_t> drive(ProductGraph& graph, const Case& c)
{
    std::vector<int32_t> y;
    for (size_t p = 0, piece = 0; p < c.signal.size(); p += 2048, ++piece) {
        if (piece < c.events.size()) {
            if (c.events[piece].cutoff != 0) graph.setCutoff(c.events[piece].cutoff);
            if (c.events[piece].on >= 0) graph.setOn(c.events[piece].on != 0);
        }
        const std::vector<int32_t> part(c.signal.begin() + p, c.signal.begin() + std::min(p + 2048, c.signal.size()));
        const std::vector<int32_t> out = graph.run(part, c.block);
        y.insert(y.end(), out.begin(), out.end());
    }
    return y;
}

// The filters' state after a run: it carries what the outputs have not shown yet (the
// band-pass's remainders below the last bit).
std::vector<int32_t> filterState(const ProductGraph& graph)
{
    const auto* hipass = static_cast<const QV_Effect_Onepole*>(graph.hipass);
    const auto* bapass = static_cast<const QV_Effect_Bapass*>(graph.bapass);
    return {hipass->s, bapass->x1, bapass->x2, bapass->y1, bapass->y2, bapass->r1, bapass->r2};
}

TEST(OnePass, SameBitsAsTheFiltersOneAfterTheOther)
{
    const size_t n = 2048 * 8;
    std::vector<int32_t> extremes = uniform(n, INT32_MIN, INT32_MAX, 2);
    for (size_t j = 0; j < n; j += 3) extremes[j] = j % 2 ? INT32_MAX : INT32_MIN;
    std::vector<int32_t> square(n);
    for (size_t j = 0; j < n; ++j) square[j] = (j / 64) % 2 ? 1 << 30 : -(1 << 30);
    // The widest span whose differences fit in 32 bits, so that the one pass runs without
    // its saturations until the band-pass's output needs one.
    std::vector<int32_t> upper(n);
    for (size_t j = 0; j < n; ++j) upper[j] = (j / 16) % 2 ? INT32_MAX : 0;
    // Pieces of that square after pieces beyond full scale, which leave the band-pass's
    // history at its bounds.
    std::vector<int32_t> afterExtremes = upper;
    for (size_t j = 0; j < n; ++j)
        if ((j / 2048) % 2 == 0) afterExtremes[j] = extremes[j];
    const Case cases[] = {
        {"noise", uniform(n, -(1 << 29), 1 << 29, 1), 512, {}},
        {"full-scale square", square, 512, {}},
        {"beyond full scale", extremes, 512, {}},
        {"square over the upper half", upper, 512, {{10000, -1}, {0, -1}, {3000, -1}}},
        {"square over the upper half, blocks of 32", upper, 32, {{10000, -1}, {0, -1}, {3000, -1}}},
        {"the square after extremes", afterExtremes, 100, {{1500, -1}, {0, -1}, {10000, -1}, {0, -1}, {20, -1}}},
        {"blocks of 32 and cutoff changes", uniform(n, -(1 << 30), 1 << 30, 3), 32,
         {{20, -1}, {10000, -1}, {640, -1}, {9990, -1}, {20, -1}, {3000, -1}, {10000, -1}, {1500, -1}}},
        {"switching off and on", uniform(n, -(1 << 30), 1 << 30, 4), 100,
         {{0, -1}, {0, 0}, {0, -1}, {0, 1}, {5000, 0}, {0, 1}, {20, -1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        for (int32_t clock : {44100, 22050}) {
            ProductGraph fused(clock), apart(clock, true);
            EXPECT_EQ(drive(fused, c), drive(apart, c)) << c.name << " at " << clock;
            EXPECT_EQ(filterState(fused), filterState(apart)) << c.name << " at " << clock;
        }
    }
}

// A history at the band-pass's bounds makes its next outputs saturate while the input
// is quiet: the one pass, which runs such a block without its saturations first, must
// notice and give the saturated bits.
TEST(OnePass, SameBitsWhenTheBandpassSaturatesOnQuietInput)
{
    const std::vector<int32_t> quiet = uniform(512 * 3, -(1 << 20), 1 << 20, 5);
    const std::pair<int32_t, int32_t> histories[] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, 0}};
    for (const auto& [y1, y2] : histories) {
        for (int32_t block : {512, 7}) {
            ProductGraph fused(44100), apart(44100, true);
            std::vector<int32_t> y[2];
            ProductGraph* graphs[2] = {&fused, &apart};
            for (int g = 0; g < 2; ++g) {
                graphs[g]->run(quiet, block);
                auto* bandpass = static_cast<QV_Effect_Bapass*>(graphs[g]->bapass);
                bandpass->y1 = y1;
                bandpass->y2 = y2;
                y[g] = graphs[g]->run(quiet, block);
            }
            EXPECT_EQ(y[0], y[1]) << y1 << ", " << y2 << " in blocks of " << block;
        }
    }
}

// A pipe of blocks of 64 with three buffers, open for effects until close(); the effects
// are the test's to delete first.
struct SmallPipe {
    QV_Soundpipe* pipe = nullptr;
    QV_Buffer *in = nullptr, *out = nullptr, *other = nullptr;
    SmallPipe()
    {
        int32_t answer = 0;
        QV_command("QV_Soundpipe -bl 64 -b", &pipe, &answer);
        QV_command("QV_Buffer", &in);
        QV_command("QV_Buffer", &out);
        QV_command("QV_Buffer", &other);
    }
    void close()
    {
        int32_t answer = 0;
        QV_command("QV_Soundpipe %o -e", pipe, &answer);
    }
    ~SmallPipe()
    {
        for (QV_Buffer* b : {in, out, other}) QV_command("%o -delete", b);
        QV_command("%o -delete", pipe);
    }
};

// A band-pass that counts the blocks it runs alone.
class CountingBapass : public QV_Effect_Bapass {
public:
    void process() override
    {
        ++alone;
        QV_Effect_Bapass::process();
    }
    int alone = 0;
};

// Which blocks take the one pass: only those where both neighbours run steady on the
// same input and output; without that the bits above would hold trivially.
TEST(OnePass, TakenByNeighboursOnTheSameBuffersInSteadyBlocks)
{
    SmallPipe small;
    QV_Soundpipe* pipe = small.pipe;
    QV_Buffer *in = small.in, *out = small.out, *other = small.other;
    QV_Effect* hipass = nullptr;
    QV_command("QV_Effect_Hipass -i %o -o %o -f 1000 -clock 44100", &hipass, in, out);
    auto* bandpass = new CountingBapass();  // joins the pipe, after the high-pass
    bandpass->input = in;
    bandpass->output = out;
    bandpass->mode = QV_MODE_SUB;
    bandpass->q = 0.618f;
    bandpass->frequency = 1000.0f;
    bandpass->clock = 44100;
    bandpass->clockChanged();
    small.close();

    pipe->process();
    EXPECT_EQ(bandpass->alone, 0) << "steady neighbours";
    bandpass->onRequest = false;
    pipe->process();
    EXPECT_EQ(bandpass->alone, 1) << "band-pass switching off";
    bandpass->onRequest = true;
    pipe->process();
    EXPECT_EQ(bandpass->alone, 2) << "band-pass switching on";
    QV_command("QV_Effect %o -on 0", hipass);
    pipe->process();
    EXPECT_EQ(bandpass->alone, 3) << "high-pass switching off";
    pipe->process();
    EXPECT_EQ(bandpass->alone, 4) << "high-pass off";
    QV_command("QV_Effect %o -on 1", hipass);
    pipe->process();
    pipe->process();
    EXPECT_EQ(bandpass->alone, 5) << "high-pass switching on, then steady";
    bandpass->output = other;
    pipe->process();
    EXPECT_EQ(bandpass->alone, 6) << "band-pass writing elsewhere";
    bandpass->output = out;
    bandpass->input = out;
    pipe->process();
    EXPECT_EQ(bandpass->alone, 7) << "band-pass reading elsewhere";

    delete bandpass;
    QV_command("%o -delete", hipass);
}

// A copy that counts the blocks it runs.
class CountingCopy : public QV_Effect_Copy {
public:
    void process() override
    {
        ++runs;
        QV_Effect_Copy::process();
    }
    int runs = 0;
};

// A plain copy that a steady high-pass on the same buffers overwrites is not run; every
// other copy is, and the graph's output is the same either way (above).
TEST(OnePass, ACopyTheNextEffectOverwritesIsNotRun)
{
    SmallPipe small;
    QV_Buffer *in = small.in, *out = small.out, *other = small.other;
    auto* copy = new CountingCopy();  // joins the pipe, before the high-pass
    copy->input = in;
    copy->output = out;
    QV_Effect* hipass = nullptr;
    QV_command("QV_Effect_Hipass -i %o -o %o -f 1000 -clock 44100", &hipass, in, out);
    small.close();

    struct Step {
        const char* what;
        std::function<void()> change;
        int runs;
    };
    const Step steps[] = {
        {"steady, overwritten", [] {}, 0},
        {"high-pass switching off", [&] { QV_command("QV_Effect %o -on 0", hipass); }, 1},
        {"high-pass off", [] {}, 2},
        {"high-pass switching on", [&] { QV_command("QV_Effect %o -on 1", hipass); }, 3},
        {"steady again", [] {}, 3},
        {"copy switching off", [&] { copy->onRequest = false; }, 4},
        {"copy on again", [&] { copy->onRequest = true; }, 5},
        {"steady again", [] {}, 5},
        {"copy adding", [&] { copy->mode = QV_MODE_ADD; }, 6},
        {"copy with a stride", [&] { copy->mode = QV_MODE_SET; copy->outputStride = 2; }, 7},
        {"copy elsewhere", [&] { copy->outputStride = 1; copy->output = other; }, 8},
        {"copy from elsewhere", [&] { copy->output = out; copy->input = other; }, 9},
        {"steady again", [&] { copy->input = in; }, 9},
    };
    for (const Step& step : steps) {
        step.change();
        small.pipe->process();
        EXPECT_EQ(copy->runs, step.runs) << step.what;
    }

    delete copy;
    QV_command("%o -delete", hipass);
}

}  // namespace

namespace {

// The product graph's output for one fixed signal through cutoffs across the knob and
// rates, as a hash: the same number natively, and for 32-bit Windows whether its floating
// point is SSE2 or x87 (the coefficients are designed in doubles and long doubles).
TEST(OnePass, SameOutputOnEveryTarget)
{
    std::mt19937 random(9);
    std::vector<int32_t> x(2048 * 4);
    for (int32_t& v : x) v = static_cast<int32_t>(random()) >> 1;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the output words
    for (int32_t clock : {22050, 44100, 48000, 96000, 192000}) {
        ProductGraph graph(clock);
        for (float v : {20.0f, 333.0f, 1500.0f, 4000.0f, 7777.0f, 9990.0f, 10000.0f}) {
            graph.setCutoff(knobCutoff(v));
            for (int32_t y : graph.run(x)) {
                hash ^= static_cast<uint32_t>(y);
                hash *= 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(hash, 872130660863267410ull);
}

}  // namespace
