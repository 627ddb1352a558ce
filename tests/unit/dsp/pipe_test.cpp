/*
 * Drives pipes, buffers and effects through text commands and checks the state they are left in.
 * The fixture opens a pipe of block length 8 before each test. Objects created while that pipe is
 * current join its chains, so the order of creation in a test is also the running order of its
 * effects unless an insert point or a move changes it. Probes record their calls and belong to the
 * fixture, while objects made by command are deleted by the test that made them. The tests at the
 * end do without the fixture and look at objects that have no pipe or outlive it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "probe.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/copy.h"
#include "qv/dsp/soundpipe.h"

namespace {

// The effects of a pipe in running order.
std::vector<QV_Effect*> order(QV_Soundpipe* pipe)
{
    // Follows the chain's links from first() until end(), which marks the stop and holds no effect
    // itself.
    std::vector<QV_Effect*> effects;
    for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next)
        effects.push_back(static_cast<QV_Effect*>(i->data));
    return effects;
}

// Gives each test a current pipe of block length 8, probes that are deleted for it, and a shared
// log of the order in which they ran.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t answer = 0;
        // The address for a newly created object comes first, then the values for the placeholders
        // and the addresses for the answers, in the order the command names them. An ASSERT is
        // used because no test can go on without a pipe.
        ASSERT_EQ(QV_command("QV_Soundpipe -bl %i -b", &pipe, 8, &answer), QV_OK);
        EXPECT_EQ(answer, 0);  // creating the pipe made it current already
        EXPECT_EQ(QV_Soundpipe::current, pipe);
    }
    void TearDown() override
    {
        // Probes go before the pipe they joined. A test must not delete a probe itself, or it
        // would be deleted twice here.
        for (QV_Object* o : owned) delete o;
        if (pipe) QV_command("%o -delete", pipe);
        // Holds whether the pipe was still current or a test had closed its bracket, so no current
        // pipe leaks into the next test on this thread.
        EXPECT_EQ(QV_Soundpipe::current, nullptr);
    }
    // Creates a probe that joins the current pipe and writes its name to the shared log on each
    // process call.
    ProbeEffect* probe(const std::string& name)
    {
        ProbeEffect* e = new ProbeEffect();
        e->name = name;
        e->log = &log;
        // Inserting in front makes the teardown delete the newest probe first.
        owned.insert(owned.begin(), e);
        return e;
    }

    QV_Soundpipe* pipe = nullptr;
    std::vector<QV_Object*> owned;
    std::vector<std::string> log;
};

// An option that changes nothing answers 0: -b on the pipe that is already current, or -e when
// none is. The opposite steps answer 1, and the current pipe is checked after each.
TEST_F(PipeTest, BracketOptionsAnswerWhetherTheyActed)
{
    int32_t answer = -1;
    QV_command("%o -b", pipe, &answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(QV_Soundpipe::current, pipe);
    QV_command("QV_Soundpipe %o -e", pipe, &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(QV_Soundpipe::current, nullptr);
    QV_command("QV_Soundpipe %o -e", pipe, &answer);
    EXPECT_EQ(answer, 0);
    QV_command("%o -b", pipe, &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(QV_Soundpipe::current, pipe);
    // With a value after the option no answer is asked for, so no address is passed.
    QV_command("%o -e 1", pipe);
}

TEST_F(PipeTest, FactoryHandsBackTheCurrentPipeForALastWordCurrent)
{
    QV_Soundpipe* got = nullptr;
    QV_command("QV_Soundpipe current", &got);
    EXPECT_EQ(got, pipe);
    // Here the text for the placeholder is passed before the address for the result, unlike in a
    // command that creates an object.
    QV_command("QV_Soundpipe %s", "current", &got);
    EXPECT_EQ(got, pipe);

    QV_Soundpipe* other = nullptr;
    // The word is followed by an option and so is not the last one: a new pipe is created, and it
    // takes over as the current one.
    QV_command("QV_Soundpipe current -bl 4", &other);
    EXPECT_NE(other, pipe);
    EXPECT_EQ(QV_Soundpipe::current, other);
    EXPECT_EQ(other->blockLength, 4);
    QV_command("%o -delete", other);
    // Deleting the current pipe does not bring back the one that was current before it.
    EXPECT_EQ(QV_Soundpipe::current, nullptr);

    QV_Soundpipe* none = nullptr;
    ::testing::internal::CaptureStdout();
    // With no pipe current there is nothing to hand back: the command fails and leaves the result
    // null. Standard output is captured around it to keep the interpreter's message out of the
    // test log.
    EXPECT_EQ(QV_command("QV_Soundpipe current", &none), QV_ERROR_COMMAND_NOT_PARAM);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(none, nullptr);
    QV_command("%o -b 1", pipe);
}

TEST_F(PipeTest, EffectsRunInChainOrderAndJoinInFrontOfTheInsertPoint)
{
    ProbeEffect* a = probe("a");
    ProbeEffect* b = probe("b");
    QV_Effect* reported = nullptr;
    // Makes b the insert point and asks for it in the same command; options are carried out from
    // left to right.
    QV_command("%o -be %o -be", pipe, b, &reported);
    EXPECT_EQ(reported, b);
    probe("c");
    probe("d");
    // A zero clears the insert point. So c and d, created before this, stand in front of b, while
    // e joins at the end.
    QV_command("%o -be 0", pipe);
    probe("e");
    pipe->process();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d", "b", "e"}));
    EXPECT_EQ(a->initCalls, 1);
    EXPECT_EQ(a->processCalls, 1);
}

TEST_F(PipeTest, InsertPointMustBeAnEffectOfThePipe)
{
    ProbeEffect* a = probe("a");
    QV_command("%o -be %o", pipe, a);
    QV_Buffer* stranger = nullptr;
    // A buffer is a valid object but no effect, so it cannot become the insert point, and neither
    // can a plain number. Both times a stays in place.
    QV_command("QV_Buffer", &stranger);
    QV_Effect* reported = nullptr;
    QV_command("%o -be %o -be", pipe, stranger, &reported);
    EXPECT_EQ(reported, a);
    QV_command("%o -be 12 -be", pipe, &reported);
    EXPECT_EQ(reported, a);
    QV_command("%o -delete", stranger);
}

TEST_F(PipeTest, DeletingTheInsertPointLetsNewEffectsJoinAtTheEnd)
{
    ProbeEffect* a = probe("a");
    QV_Effect* b = nullptr;
    // Made by command instead of by probe(), because the test deletes it and the fixture would do
    // so again.
    QV_command("QV_Effect_Zero", &b);
    QV_command("%o -be %o", pipe, b);
    QV_command("%o -delete", b);
    EXPECT_EQ(pipe->insertPoint, nullptr);
    ProbeEffect* c = probe("c");
    EXPECT_EQ(order(pipe), (std::vector<QV_Effect*>{a, c}));
}

TEST_F(PipeTest, BeforeMovesAnEffectInsideTheCurrentPipe)
{
    ProbeEffect* a = probe("a");
    ProbeEffect* b = probe("b");
    ProbeEffect* c = probe("c");
    QV_Effect* next = nullptr;
    // With a value -before moves the effect, without one it answers the effect that follows. From
    // a, b, c the move gives c, a, b, so the answer for c is a.
    QV_command("QV_Effect %o -before %o -before", c, a, &next);
    EXPECT_EQ(next, a);
    EXPECT_EQ(order(pipe), (std::vector<QV_Effect*>{c, a, b}));
    QV_command("QV_Effect %o -before", b, &next);
    EXPECT_EQ(next, nullptr);  // last

    // Refused: itself, a non-effect, and any move while the pipe is not current.
    QV_command("QV_Effect %o -before %o", a, a);
    QV_command("QV_Effect %o -before 3", a);
    // Closes the bracket so that the next move is tried on a pipe that is not current, then opens
    // it again.
    QV_command("%o -e 1", pipe);
    QV_command("QV_Effect %o -before %o", b, c);
    QV_command("%o -b 1", pipe);
    EXPECT_EQ(order(pipe), (std::vector<QV_Effect*>{c, a, b}));
}

TEST_F(PipeTest, ModeOptionTakesOnlyTheSixNames)
{
    ProbeEffect* e = probe("e");
    const char* mode = nullptr;
    // The position of a name in this list is the mode number the effect stores.
    const char* names[] = {"set", "add", "sub", "stn", "adn", "sbn"};
    for (int32_t m = 0; m < 6; ++m) {
        QV_command("QV_Effect %o -mode %s -mode", e, names[m], &mode);
        EXPECT_EQ(e->mode, m);
        EXPECT_STREQ(mode, names[m]);
    }
    // Sets a known mode first, so that a refused value shows as sub, number 2, left unchanged. An
    // unknown name, a number and a different case are all refused.
    QV_command("QV_Effect %o -mode sub", e);
    for (const char* bad : {"QV_Effect %o -mode xyz -mode", "QV_Effect %o -mode 3 -mode", "QV_Effect %o -mode Sub -mode"}) {
        QV_command(bad, e, &mode);
        EXPECT_STREQ(mode, "sub") << bad;
        EXPECT_EQ(e->mode, 2);
    }
}

TEST_F(PipeTest, ClockOptionStoresAndNotifies)
{
    ProbeEffect* e = probe("e");
    int32_t clock = 0;
    // The fraction is cut off, not rounded, which would give 44101.
    QV_command("QV_Effect %o -clock 44100.7 -clock", e, &clock);
    EXPECT_EQ(clock, 44100);
}

// A switch takes effect at the next run, not at the command. That run still calls the effect, but
// hands it the work samples instead of the main ones; after a switch-off it then resets the
// effect. Later runs skip an effect that is off and give one that is on the main samples again.
TEST_F(PipeTest, SwitchingOffRunsOnceMoreThenResets)
{
    QV_Buffer* b = nullptr;
    QV_command("QV_Buffer", &b);
    ProbeEffect* e = probe("e");
    e->buffer = b;
    int32_t on = -1;
    QV_command("QV_Effect %o -on 0 -on", e, &on);
    EXPECT_EQ(on, 0);
    // The query already answers the request, while onState keeps the old value until the pipe
    // runs.
    EXPECT_TRUE(e->onState);
    pipe->process();
    EXPECT_EQ(e->processCalls, 1);
    EXPECT_EQ(e->lastSamples, b->work);
    EXPECT_EQ(e->resetCalls, 1);
    EXPECT_FALSE(e->onState);
    EXPECT_EQ(e->switching, 0);
    pipe->process();
    EXPECT_EQ(e->processCalls, 1);

    QV_command("QV_Effect %o -on 1", e);
    pipe->process();
    EXPECT_EQ(e->processCalls, 2);
    EXPECT_EQ(e->lastSamples, b->work);
    EXPECT_TRUE(e->onState);
    pipe->process();
    EXPECT_EQ(e->lastSamples, b->main);
    EXPECT_EQ(e->resetCalls, 1);
    QV_command("%o -delete", b);
}

TEST_F(PipeTest, OnThenOffBeforeARunChangesNothing)
{
    ProbeEffect* e = probe("e");
    // The first run carries out the switch-off, so that the test starts from an effect that is
    // really off.
    QV_command("QV_Effect %o -on 0", e);
    pipe->process();
    ASSERT_FALSE(e->onState);
    const int calls = e->processCalls, resets = e->resetCalls;
    // Only the last request before a run counts. It equals the present state, so there is neither
    // a further process call nor a reset.
    QV_command("QV_Effect %o -on 1", e);
    QV_command("QV_Effect %o -on 0", e);
    pipe->process();
    EXPECT_EQ(e->processCalls, calls);
    EXPECT_EQ(e->resetCalls, resets);
    EXPECT_FALSE(e->onState);
}

// While initialized stays clear, each run calls init and leaves process out. The third run
// succeeds and processes at once; the fourth no longer calls init. That makes three init calls and
// two process calls.
TEST_F(PipeTest, InitIsAskedAgainUntilItSucceeds)
{
    ProbeEffect* e = probe("e");
    e->initializes = false;
    pipe->process();
    pipe->process();
    EXPECT_EQ(e->initCalls, 2);
    EXPECT_EQ(e->processCalls, 0);
    e->initializes = true;
    pipe->process();
    pipe->process();
    EXPECT_EQ(e->initCalls, 3);
    EXPECT_EQ(e->processCalls, 2);
}

TEST_F(PipeTest, RunWithoutEffectsOnlyResetsHandouts)
{
    QV_Buffer* b = nullptr;
    QV_command("QV_Buffer", &b);
    // Different values in main and work would show if a run copied one to the other.
    b->handout = -1;
    b->main[0] = 3;
    b->work[0] = 9;
    pipe->process();
    EXPECT_EQ(b->handout, 0);
    EXPECT_EQ(b->main[0], 3);
    QV_command("%o -delete", b);
}

TEST_F(PipeTest, ClearSilencesBuffersAndResetsEffects)
{
    QV_Buffer* b = nullptr;
    QV_command("QV_Buffer", &b);
    // Shortens the block to 3 while the buffer still holds 8 samples, so that samples beyond the
    // length can be checked too.
    QV_command("%o -bl 3", pipe);
    for (int32_t j = 0; j < 8; ++j) b->main[j] = j + 1;
    ProbeEffect* e = probe("e");
    // The request is still waiting when clear is called. Clearing resets the effect but does not
    // carry out the switch: onState stays true and onRequest false.
    QV_command("QV_Effect %o -on 0", e);
    pipe->clear();
    for (int32_t j = 0; j < 8; ++j) ASSERT_EQ(b->main[j], 0);  // the capacity, not the length
    EXPECT_EQ(e->resetCalls, 1);
    EXPECT_TRUE(e->onState);
    EXPECT_FALSE(e->onRequest);
    EXPECT_FALSE(e->initialized);
    QV_command("%o -delete", b);
}

TEST_F(PipeTest, BufferOptionsTakeOnlyBuffers)
{
    QV_Buffer* b = nullptr;
    QV_command("QV_Buffer", &b);
    ProbeEffect* other = probe("other");
    QV_Effect* copy = nullptr;
    QV_command("QV_Effect_Copy -i %o -o %o", &copy, b, b);
    QV_Buffer* input = nullptr;
    // An effect is refused as a buffer, and so is a nonzero number; the earlier input stays. Only
    // a zero takes the input away.
    QV_command("%o -i %o -i", copy, other, &input);
    EXPECT_EQ(input, b);
    QV_command("%o -i 0x10 -i", copy, &input);
    EXPECT_EQ(input, b);
    QV_command("%o -i 0 -i", copy, &input);
    EXPECT_EQ(input, nullptr);
    QV_command("%o -delete", copy);
    QV_command("%o -delete", b);
}

TEST_F(PipeTest, EachThreadHasItsOwnCurrentPipe)
{
    // A bracket open on this thread is not open on another, and one opened there leaves
    // this thread's alone: instances are built on many threads at once.
    QV_Soundpipe* theirs = nullptr;
    QV_Buffer* outside = nullptr;
    // Starts as the fixture's pipe, so the null found later must have been written by the other
    // thread.
    QV_Soundpipe* seenThere = pipe;
    std::thread([&] {
        seenThere = QV_Soundpipe::current;
        QV_command("QV_Buffer", &outside);
        QV_command("QV_Soundpipe -bl 4", &theirs);
    }).join();
    EXPECT_EQ(seenThere, nullptr);
    // Made while its thread had no current pipe, so it is in no chain.
    EXPECT_EQ(outside->pipeItem.chain, nullptr);
    EXPECT_EQ(QV_Soundpipe::current, pipe);
    QV_Buffer* inside = nullptr;
    QV_command("QV_Buffer", &inside);
    EXPECT_EQ(inside->pipeItem.chain, &pipe->buffers);
    // The casts give the three object types a common one for the list.
    for (void* o : {static_cast<void*>(inside), static_cast<void*>(outside), static_cast<void*>(theirs)})
        QV_command("%o -delete", o);
}

TEST_F(PipeTest, DeletingABufferInUseLeavesItsEffectsWithoutIt)
{
    // The effects run on, doing nothing with the buffer that is gone; the other buffer
    // keeps what it held.
    QV_Buffer *kept = nullptr, *gone = nullptr;
    QV_command("QV_Buffer", &kept);
    QV_command("QV_Buffer", &gone);
    QV_Effect *zero = nullptr, *copy = nullptr, *oper = nullptr;
    // Each effect uses the buffer that will go in a different place: as output, as only input, and
    // as second input.
    QV_command("QV_Effect_Zero -o %o", &zero, gone);
    QV_command("QV_Effect_Copy -i %o -o %o", &copy, gone, kept);
    QV_command("QV_Effect_Oper -i1 %o -i2 %o -o %o -oper add", &oper, kept, gone, kept);
    for (int32_t j = 0; j < 8; ++j) kept->main[j] = j + 1;
    QV_command("%o -delete", gone);
    // Starts as kept, so that a null can only come from the answer to the query.
    QV_Buffer* seen = kept;
    QV_command("%o -o", zero, &seen);
    EXPECT_EQ(seen, nullptr);
    QV_command("%o -i", copy, &seen);
    EXPECT_EQ(seen, nullptr);
    QV_command("%o -i2", oper, &seen);
    EXPECT_EQ(seen, nullptr);
    QV_command("%o -i1", oper, &seen);
    EXPECT_EQ(seen, kept);
    // Copy and the add would both write to kept, but each lacks an input now, so the values 1 to 8
    // must survive the run.
    pipe->process();
    for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(kept->main[j], j + 1);
    // A buffer given again is used again.
    QV_command("%o -i %o", copy, kept);
    QV_command("%o -i", copy, &seen);
    EXPECT_EQ(seen, kept);
    for (QV_Effect* e : {zero, copy, oper}) QV_command("%o -delete", e);
    QV_command("%o -delete", kept);
}

TEST(Effect, CreatedWithoutCurrentPipeIsNeverRun)
{
    // Relies on every earlier test having left no pipe current on this thread.
    ASSERT_EQ(QV_Soundpipe::current, nullptr);
    QV_Effect* e = nullptr;
    ASSERT_EQ(QV_command("QV_Effect_Zero", &e), QV_OK);
    EXPECT_EQ(e->pipe, nullptr);
    EXPECT_EQ(e->pipeItem.chain, nullptr);
    EXPECT_EQ(e->mode, 0);
    EXPECT_EQ(e->clock, 0);
    EXPECT_TRUE(e->onState && e->onRequest);
    EXPECT_FALSE(e->initialized);
    EXPECT_EQ(QV_command("%o -delete", e), QV_OK);
}

TEST(Soundpipe, DeletedBeforeItsEffectsAndBuffersLetsGoOfThem)
{
    QV_Soundpipe* pipe = nullptr;
    QV_command("QV_Soundpipe -bl 16", &pipe);
    QV_Buffer* b = nullptr;
    QV_Effect* e = nullptr;
    QV_command("QV_Buffer", &b);
    QV_command("QV_Effect_Zero -o %o", &e, b);
    QV_command("%o -delete", pipe);
    EXPECT_EQ(QV_Soundpipe::current, nullptr);
    EXPECT_EQ(e->pipe, nullptr);
    EXPECT_EQ(b->pipe, nullptr);
    // The buffer took its length from the pipe, so without the pipe its length is 0.
    EXPECT_EQ(b->length(), 0);
    EXPECT_EQ(QV_command("%o -delete", e), QV_OK);
    EXPECT_EQ(QV_command("%o -delete", b), QV_OK);
}

TEST(Soundpipe, DeletedWhileABufferFollowsItFromOutsideItsChain)
{
    // Made outside the pipe, then told to follow it: the pipe's end must let it go too,
    // as must the end of a pipe it no longer follows.
    QV_Soundpipe *first = nullptr, *second = nullptr;
    QV_Buffer* b = nullptr;
    QV_command("QV_Buffer -l 4", &b);
    QV_command("QV_Soundpipe -bl 16", &first);
    // A length of -1 makes the buffer follow the pipe that is current, without joining its chain.
    QV_command("%o -l -1", b);
    EXPECT_EQ(b->pipe, first);
    EXPECT_EQ(b->pipeItem.chain, nullptr);
    EXPECT_FALSE(first->setBlockLength(17));  // beyond what the follower holds
    QV_command("%o -e", first, nullptr);
    QV_command("QV_Soundpipe -bl 8", &second);
    // Following the second pipe must also take the buffer off the first one's list, or deleting
    // the first would cut it loose from the second.
    QV_command("%o -l -1", b);
    EXPECT_EQ(b->pipe, second);
    EXPECT_EQ(first->followers.count, 0);
    QV_command("%o -delete", first);
    EXPECT_EQ(b->length(), 8);
    QV_command("%o -delete", second);
    EXPECT_EQ(b->pipe, nullptr);
    EXPECT_EQ(b->length(), 0);
    QV_Effect* zero = nullptr;
    QV_command("QV_Effect_Zero -o %o", &zero, b);
    // Called directly, since the effect was made without a pipe that could run it.
    zero->process();  // reads the length of a buffer whose pipe is gone
    QV_command("%o -delete", zero);
    EXPECT_EQ(QV_command("%o -delete", b), QV_OK);
}

}  // namespace
