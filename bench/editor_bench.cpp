// The host's setParameter as an audio thread calls it: the time of each call, its worst
// case above all, with the editor closed, open and idle, and open while another thread
// drags its knob and lets it follow the host. Items are calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/headless/window.h"
#include "vst2/aeffect.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

enum EditorActivity { CLOSED, OPEN, DRAGGED };

// The editor's thread: opens the editor in a headless host window, keeps dragging the
// knob up and down and following the host while asked to, then closes it.
class EditorThread {
public:
    EditorThread(AEffect* effect, EditorActivity activity) : effect_(effect)
    {
        if (activity == CLOSED) return;
        thread_ = std::thread([this, activity] {
            HWND__* parent = QV_headless_window_create(210, 236);
            effect_->dispatcher(effect_, effEditOpen, 0, 0, parent, 0.0f);
            HWND__* editor = QV_headless_window_child(parent);
            ready_ = true;
            for (int step = 0; !stop_; ++step) {
                if (activity == DRAGGED && editor) {
                    if (step % 64 == 0) {
                        QV_headless_send(editor, QV_HEADLESS_MOUSEMOVE, 103, 158);
                        QV_headless_send(editor, QV_HEADLESS_LBUTTONDOWN, 103, 158);
                    }
                    const int travel = step % 64 < 32 ? step % 32 : 32 - step % 32;
                    QV_headless_send(editor, QV_HEADLESS_MOUSEMOVE, 103, 158 - 4 * travel);
                    if (step % 64 == 63) QV_headless_send(editor, QV_HEADLESS_LBUTTONUP, 103, 158);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                effect_->dispatcher(effect_, effEditIdle, 0, 0, nullptr, 0.0f);
            }
            effect_->dispatcher(effect_, effEditClose, 0, 0, nullptr, 0.0f);
            QV_headless_window_delete(parent);
        });
        while (!ready_) std::this_thread::yield();
    }
    ~EditorThread()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    AEffect* effect_;
    std::atomic<bool> ready_{false}, stop_{false};
    std::thread thread_;
};

void BM_SetParameter(benchmark::State& state)
{
    AEffect* effect = VSTPluginMain(host);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::vector<float> in(64, 0.25f), left(64), right(64);
    float* inputs[1] = {in.data()};
    float* outputs[2] = {left.data(), right.data()};
    // Call times in tenths of a microsecond; the worst alone also counts the times the
    // system took the thread away, so a high percentile is shown beside it.
    std::vector<int64_t> histogram(20001);
    double worst = 0;
    {
        EditorThread editor(effect, static_cast<EditorActivity>(state.range(0)));
        int64_t n = 0;
        for (auto _ : state) {
            const float x = static_cast<float>(n % 997) / 996.0f;
            const auto start = std::chrono::steady_clock::now();
            effect->setParameter(effect, 1, x);
            const auto end = std::chrono::steady_clock::now();
            const double us = std::chrono::duration<double, std::micro>(end - start).count();
            worst = std::max(worst, us);
            ++histogram[std::min<size_t>(static_cast<size_t>(us * 10), histogram.size() - 1)];
            // The audio thread's own work between automation points takes what was set.
            if (++n % 16 == 0) effect->processReplacing(effect, inputs, outputs, 64);
        }
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    state.counters["worst_us"] = worst;
    int64_t below = 0;
    const int64_t allowed = state.iterations() / 1000;  // one call in a thousand
    size_t bucket = 0;
    while (bucket + 1 < histogram.size() && state.iterations() - (below += histogram[bucket]) > allowed) ++bucket;
    state.counters["p99.9_us"] = (bucket + 1) / 10.0;
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_SetParameter)->ArgName("editor")->Arg(CLOSED)->Arg(OPEN)->Arg(DRAGGED)->MinTime(2.0)->UseRealTime();
