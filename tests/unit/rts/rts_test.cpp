/*
 * Exercises the driver base class QV_Rts through a small subclass: registration in the instance
 * lists, the calls from init to deinit, ownership of modes and channels, and the gate between a
 * streaming thread and the thread that opens and closes it. Channels that count themselves show
 * when the driver deletes them. That count and the instance lists are static, so each test has to
 * leave them empty for the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "qv/rts/rts.h"

namespace {

// Counts live channels, so a test can tell a deleted channel from one merely taken off its list.
// The lists delete through a base type, which the overriding destructor relies on.
struct CountedChan : QV_Rts::Chan {
    static int alive;
    CountedChan(const char* name) : Chan(name, QV_RTS_FORMAT_INT16, 8) { ++alive; }
    ~CountedChan() override { --alive; }
};
int CountedChan::alive = 0;

// A driver class of its own, as the Windows drivers are.
class TestDriver : public QV_Rts {
public:
    static QV_Chain instances;
    explicit TestDriver(const char* name) : QV_Rts(name) { enlist(instances); }

    void fill()
    {
        modes.insert(new Mode(48000, 16, 480, 2));
        modes.insert(new Mode(44100, 16, 441, 2));
        inputs.insert(new CountedChan("Left"));
        inputs.insert(new CountedChan("Right"));
        outputs.insert(new CountedChan("Left front"));
    }

    // The streaming thread's view of one block.
    bool block(std::atomic<int>& afterClose, std::atomic<bool>& closed)
    {
        // The flag is read between entering and leaving, so a block still inside after closeBlocks
        // has returned is counted. leaveBlock follows enterBlock even when entry was refused.
        bool open = enterBlock();
        if (open && closed.load()) afterClose.fetch_add(1);
        leaveBlock();
        return open;
    }
    using QV_Rts::closeBlocks;
    using QV_Rts::openBlocks;
};
QV_Chain TestDriver::instances;

std::vector<std::string> instanceNames()
{
    std::vector<std::string> names;
    // The chain ends at its end() item, not at null.
    for (QV_Chain_Item* i = QV_Rts_instances.first(); i != QV_Rts_instances.end(); i = i->next)
        names.push_back(static_cast<QV_Rts*>(i->data)->name);
    return names;
}

TEST(Rts, ConstructedDriverIsClosedAndEmpty)
{
    TestDriver d("Test");
    EXPECT_EQ(d.curMode, nullptr);
    EXPECT_FALSE(d.running);
    EXPECT_EQ(d.modes.count, 0);
    EXPECT_EQ(d.inputs.count, 0);
    EXPECT_EQ(d.outputs.count, 0);
    EXPECT_STREQ(d.name, "Test");
}

TEST(Rts, RegistersInItsClassAndInTheInstanceListUntilDeleted)
{
    auto* a = new TestDriver("A");
    auto* b = new TestDriver("B");
    EXPECT_EQ(instanceNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(TestDriver::instances.count, 2);
    EXPECT_EQ(TestDriver::instances.first()->data, a);
    delete a;
    EXPECT_EQ(instanceNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(TestDriver::instances.count, 1);
    delete b;
    EXPECT_EQ(QV_Rts_instances.count, 0);
    EXPECT_EQ(TestDriver::instances.count, 0);
}

TEST(Rts, KeepsAtMost63CharactersOfTheName)
{
    std::string longName(100, 'x');
    TestDriver d(longName.c_str());
    EXPECT_EQ(std::string(d.name), std::string(63, 'x'));
    QV_Rts::Chan c(longName.c_str(), QV_RTS_FORMAT_INT16, 1);
    EXPECT_EQ(std::string(c.name), std::string(63, 'x'));
    EXPECT_EQ(c.data, nullptr);
    // Chan's own data, the sample pointer, hides the list item's data; the cast reaches the
    // latter, which points back to the channel.
    EXPECT_EQ(static_cast<QV_Chain_Item&>(c).data, &c);
}

TEST(Rts, BaseOperationsFollowTheLifecycle)
{
    TestDriver d("Test");
    EXPECT_EQ(d.init(), QV_OK);
    d.fill();
    auto* m = static_cast<QV_Rts::Mode*>(d.modes.first());
    EXPECT_EQ(d.mode(m), QV_OK);
    EXPECT_EQ(d.curMode, m);
    EXPECT_EQ(d.start(), QV_OK);
    EXPECT_TRUE(d.running);

    // free drops the mode and the one output but keeps both inputs, so 2 of the 3 counted channels
    // stay alive; deinit later clears all three lists.
    EXPECT_EQ(d.free(), QV_OK);
    EXPECT_EQ(d.curMode, nullptr);
    EXPECT_EQ(d.outputs.count, 0);
    EXPECT_EQ(d.inputs.count, 2);
    EXPECT_EQ(CountedChan::alive, 2);
    EXPECT_TRUE(d.running);  // free does not touch what the host remembers
    EXPECT_EQ(d.stop(), QV_OK);
    EXPECT_FALSE(d.running);

    d.outputs.insert(new CountedChan("Left front"));
    EXPECT_EQ(d.deinit(), QV_OK);
    EXPECT_EQ(d.modes.count, 0);
    EXPECT_EQ(d.inputs.count, 0);
    EXPECT_EQ(d.outputs.count, 0);
    EXPECT_EQ(CountedChan::alive, 0);
}

TEST(Rts, DeletingADriverDeletesWhatItStillOwns)
{
    auto* d = new TestDriver("Test");
    d->fill();
    EXPECT_EQ(CountedChan::alive, 3);
    delete d;
    EXPECT_EQ(CountedChan::alive, 0);
}

// A streaming thread that enters blocks without pause while the driver opens and closes:
// after closeBlocks returns, no block may see the channels, and one opened again does.
TEST(Rts, NoBlockRunsOnceCloseBlocksHasReturned)
{
    TestDriver d("Test");
    std::atomic<bool> quit{false}, closed{false};
    std::atomic<int> afterClose{0}, openBlocksSeen{0};
    std::thread streaming([&] {
        while (!quit.load())
            if (d.block(afterClose, closed)) openBlocksSeen.fetch_add(1);
    });
    for (int round = 0; round < 200; ++round) {
        // Cleared before opening and set only after closeBlocks returns; in any other order a
        // permitted block could count as a late one.
        closed.store(false);
        d.openBlocks();
        // Waiting for the count to rise adds at least one open block per round, hence the 200
        // expected at the end.
        int before = openBlocksSeen.load();
        while (openBlocksSeen.load() == before) std::this_thread::yield();
        d.closeBlocks();
        closed.store(true);
        // Leaves the streaming thread time to try entering while the driver is closed.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    quit.store(true);
    streaming.join();
    EXPECT_EQ(afterClose.load(), 0);
    EXPECT_GE(openBlocksSeen.load(), 200);
}

}  // namespace
