// The editor on its own thread while a host automates from another and processes on a
// third: dragging, opening and closing never meet the other threads' calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin_host.h"

namespace abuse {
namespace {

// The three threads share one Instance, but each opens, moves or closes nothing except its own
// part: the test body drives this window, while HostThreads calls the effect directly.
typedef EditorWindow::Message Message;
const int kx = 103, ky = 158, bx = 41, by = 79;

// An audio thread and an automation thread working on one instance until stopped.
class HostThreads {
public:
    // The threads start in the constructor's body, after every member has been initialised, so the
    // loops see both flags already false. The instance must stay alive until join() has returned,
    // since the loops call it without a lock.
    explicit HostThreads(Instance& plugin) : plugin_(plugin)
    {
        audio_ = std::thread([this] {
            std::vector<float> in(256), left(256), right(256);
            uint32_t noise = 1;
            while (!stop_) {
                // The unsigned multiply wraps by definition, and the signed cast spreads the
                // result over the whole int32 range. Scaled by 2.3e-10 that is noise between about
                // -0.49 and 0.49.
                for (float& x : in) x = static_cast<float>(static_cast<int32_t>(noise = noise * 1664525u + 1013904223u)) * 2.3e-10f;
                float* inputs[1] = {in.data()};
                float* outputs[2] = {left.data(), right.data()};
                AEffect* e = plugin_.effect();
                e->processReplacing(e, inputs, outputs, static_cast<VstInt32>(in.size()));
                for (float y : left)
                    if (!std::isfinite(y)) unusable_ = true;
                // Counted after the block has returned, so a count above zero proves that audio
                // ran beside the editor.
                ++blocks_;
            }
        });
        automation_ = std::thread([this] {
            AEffect* e = plugin_.effect();
            for (int i = 0; !stop_; ++i) {
                // Sweeps the knob through both ends: pass 100 gives 1.0 and pass 101 starts again
                // at 0.0.
                e->setParameter(e, 1, static_cast<float>(i % 101) / 100.0f);
                // The switch changes far more slowly than the knob: passes 0, 16, 32 and 48 write
                // 0, 1, 1 and 0.
                if (i % 16 == 0) e->setParameter(e, 0, (i / 16) % 3 != 0 ? 1.0f : 0.0f);
                const float x = e->getParameter(e, 1);
                // The range test is negated so that NaN, which fails both comparisons, counts as
                // unusable too.
                if (!(x >= 0.0f && x <= 1.0f)) unusable_ = true;
            }
        });
    }
    // Covers an ASSERT that leaves the test early: destroying a std::thread that is still joinable
    // would terminate the process.
    ~HostThreads() { join(); }

    // Both loops look at stop_ once per pass, so a block or parameter write in progress is
    // finished first. A second call finds nothing joinable and does nothing, which lets tests join
    // early and still run the destructor.
    void join()
    {
        stop_ = true;
        if (audio_.joinable()) audio_.join();
        if (automation_.joinable()) automation_.join();
    }
    bool unusable() const { return unusable_; }
    int blocks() const { return blocks_; }

private:
    Instance& plugin_;
    // The loops only ever raise unusable_, so one bad sample or value stays visible until the test
    // body reads it.
    std::atomic<bool> stop_{false}, unusable_{false};
    std::atomic<int> blocks_{0};
    std::thread audio_, automation_;
};

// Each begin-edit is followed by its end before the same parameter begins again.
void expectBalancedEdits(const std::vector<HostCall>& calls)
{
    // One flag per parameter, so edits of the knob and the button may overlap without being
    // mistaken for each other.
    bool open[2] = {false, false};
    for (const HostCall& c : calls) {
        if (c.opcode != audioMasterBeginEdit && c.opcode != audioMasterEndEdit) continue;
        // Guards the array access below; a failure leaves this helper at once.
        ASSERT_TRUE(c.index == 0 || c.index == 1) << c.index;
        // A begin needs the flag down and an end needs it up. Begin, begin fails at the second
        // call, and so does an end with no begin before it.
        EXPECT_EQ(open[c.index], c.opcode == audioMasterEndEdit) << "edit calls out of order for " << c.index;
        open[c.index] = c.opcode == audioMasterBeginEdit;
    }
    EXPECT_FALSE(open[0] || open[1]) << "an edit never ended";
}

void drag(EditorWindow& window, int steps)
{
    window.send(Message::Move, kx, ky);
    window.send(Message::Press, kx, ky);
    // Each step climbs 3 pixels while x wanders 0 to 6 pixels to the right: with 8 steps the last
    // move is at kx + 1, ky - 24.
    for (int i = 1; i <= steps; ++i) window.send(Message::Move, kx + i % 7, ky - 3 * i);
    window.send(Message::Release, kx, ky);
}

class EditorThreads : public ::testing::TestWithParam<PluginFile> {};

TEST_P(EditorThreads, AutomationWhileProcessingAndDragging)
{
    Instance plugin(GetParam().path);
    plugin.start(44100.0f, 256);
    EditorWindow window;
    ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
    {
        // The block ends the threads before the recorded calls are judged, so the list is complete
        // by then.
        HostThreads host(plugin);
        for (int round = 0; round < 40; ++round) {
            drag(window, 8);
            plugin.dispatch(effEditIdle);
            // Rounds 0, 8, 16, 24 and 32 click the button, which competes with the automation
            // thread for parameter 0.
            if (round % 8 == 0) {
                window.send(Message::Move, bx, by);
                window.send(Message::Press, bx, by);
                window.send(Message::Release, bx, by);
            }
            window.pump();
        }
        host.join();
        EXPECT_FALSE(host.unusable());
        EXPECT_GT(host.blocks(), 0);
    }
    // Checked before effEditClose, so each drag has to end its edit by its own release and not
    // through the closing.
    expectBalancedEdits(plugin.calls());
    plugin.dispatch(effEditClose);
}

TEST_P(EditorThreads, OpeningAndClosingWhileTheHostAutomatesAndProcesses)
{
    Instance plugin(GetParam().path);
    plugin.start(48000.0f, 256);
    EditorWindow window;
    {
        HostThreads host(plugin);
        for (int round = 0; round < 30; ++round) {
            // A failure here returns from the test with the threads running; the destructor of
            // host stops them.
            ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
            plugin.dispatch(effEditIdle);
            if (round % 3 == 0) {
                drag(window, 2);
            } else if (round % 3 == 1) {
                // Closed in the middle of a drag.
                window.send(Message::Move, kx, ky);
                // No release follows. The edit can only be ended by effEditClose below, and
                // expectBalancedEdits fails if it stays open.
                window.send(Message::Press, kx, ky);
                window.send(Message::Move, kx, ky - 9);
            }
            if (round % 5 == 0) plugin.dispatch(effEditOpen, 0, 0, window.handle());  // again, unclosed
            plugin.dispatch(effEditClose);
            window.pump();
            // Also holds after the rounds that opened twice: one close has to remove whatever both
            // opens left.
            EXPECT_FALSE(window.holdsEditor());
        }
        host.join();
        EXPECT_FALSE(host.unusable());
    }
    expectBalancedEdits(plugin.calls());
    // An instance closed with its editor open, just after the host's threads stopped,
    // takes the editor with it.
    {
        // Held by pointer so that it can be destroyed while the window and the HostThreads object
        // still exist.
        auto doomed = std::make_unique<Instance>(GetParam().path);
        ASSERT_EQ(doomed->dispatch(effEditOpen, 0, 0, window.handle()), 1);
        HostThreads host(*doomed);
        drag(window, 3);
        host.join();
        // Must come after join(), as the loops would otherwise call a closed effect. The later
        // destructor of host only finds its threads joined and does not touch the instance.
        doomed.reset();
    }
    window.pump();
    EXPECT_FALSE(window.holdsEditor());
}

INSTANTIATE_TEST_SUITE_P(Files, EditorThreads, ::testing::ValuesIn(pluginFiles()),
                         [](const ::testing::TestParamInfo<PluginFile>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace abuse
