/*
 * Checks how a QV_Buffer gets its storage and how its two halves, main and work, carry the signal
 * while an effect switches on or off. Samples are reached through QV_Buffer::access: a switching
 * effect gets a copy of main in work and leaves its direction in handout, and the next steady
 * access crossfades the two halves into main and clears handout. The fixture opens its pipe before
 * a test makes a buffer, because a buffer takes its length from the pipe that is current at that
 * moment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "probe.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/soundpipe.h"

namespace {

// A pipe of the given block length, current while the fixture lives unless ended.
class BufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t answer = 0;
        ASSERT_EQ(QV_command("QV_Soundpipe -bl %i -b", &pipe, 512, &answer), QV_OK);
    }
    void TearDown() override
    {
        // Effects and buffers go before the pipe they are linked to.
        for (QV_Object* o : owned) delete o;
        QV_command("%o -delete", pipe);
    }
    template <class T>
    T* keep(T* o)
    {
        // Inserting at the front makes TearDown delete the newest first, so a probe goes before a
        // buffer made earlier for it.
        owned.insert(owned.begin(), o);
        return o;
    }
    QV_Buffer* buffer()
    {
        QV_Buffer* b = nullptr;
        QV_command("QV_Buffer", &b);
        return keep(b);
    }
    // A probe effect that is being switched on (+1), off (-1) or runs steadily (0).
    ProbeEffect* effect(int32_t switching)
    {
        ProbeEffect* e = keep(new ProbeEffect());
        e->switching = switching;
        return e;
    }

    QV_Soundpipe* pipe = nullptr;
    std::vector<QV_Object*> owned;
};

TEST(Buffer, WithoutCurrentPipeHasNoStorage)
{
    ASSERT_EQ(QV_Soundpipe::current, nullptr);
    QV_Buffer* b = nullptr;
    // A start value other than 0 shows that the command really wrote the length.
    int32_t length = -7;
    ASSERT_EQ(QV_command("QV_Buffer -l", &b, &length), QV_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(b->request, 0);
    EXPECT_EQ(b->main, nullptr);
    EXPECT_EQ(b->pipeItem.chain, nullptr);
    EXPECT_EQ(QV_Buffer::access(nullptr, b), nullptr);
    QV_command("%o -delete", b);
}

TEST_F(BufferTest, FollowsThePipeAndJoinsItsChain)
{
    QV_Buffer* b = buffer();
    EXPECT_EQ(b->length(), 512);
    EXPECT_EQ(b->capacity, 512);
    EXPECT_EQ(b->limit, 1073741823);
    EXPECT_EQ(b->pipeItem.chain, &pipe->buffers);
    for (int32_t j = 0; j < 512; ++j) ASSERT_EQ(b->main[j], 0);

    int32_t length = 0;
    // A shorter block changes the length but not the storage, so the buffer can grow back later
    // without reallocating.
    QV_command("%o -bl 100", pipe);
    QV_command("%o -l", b, &length);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(b->capacity, 512);
}

TEST_F(BufferTest, PipeRefusesBlockLengthsItsBuffersCannotHold)
{
    buffer();
    int32_t bl = 0;
    for (const char* command : {"%o -bl 513", "%o -bl -4"}) {
        QV_command(command, pipe);
        QV_command("%o -bl", pipe, &bl);
        EXPECT_EQ(bl, 512) << command;
    }
    // The bound is the capacity of 512, not the current length, so going back up from 100 is
    // accepted.
    QV_command("%o -bl 100", pipe);
    QV_command("%o -bl 512", pipe);
    QV_command("%o -bl", pipe, &bl);
    EXPECT_EQ(bl, 512);
}

TEST_F(BufferTest, LengthOptionReallocatesOrReleases)
{
    QV_Buffer* b = buffer();
    b->position = 300;
    int32_t length = 0;
    QV_command("%o -l 256 -l", b, &length);
    EXPECT_EQ(length, 256);
    EXPECT_EQ(b->request, 256);
    EXPECT_EQ(b->pipe, nullptr);
    // The position wraps into the new length, 300 becoming 44, and so stays inside the storage.
    EXPECT_EQ(b->position, 300 % 256);
    EXPECT_EQ(b->work, b->main + 256);

    QV_command("%o -l 0 -l", b, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(b->main, nullptr);
}

TEST_F(BufferTest, RequestsBelowFollowingThePipeAreRefused)
{
    QV_Buffer* b = buffer();
    int32_t* storage = b->main;
    int32_t length = 0;
    QV_command("%o -l -2 -l", b, &length);
    EXPECT_EQ(length, 512);
    EXPECT_EQ(b->main, storage);
    // A request of -1 stands for following the pipe; the refused -2 leaves it and the storage as
    // they were.
    EXPECT_EQ(b->request, -1);
}

TEST_F(BufferTest, NameAndLimitAreStoredAsGiven)
{
    QV_Buffer* b = buffer();
    static const char name[] = "buf_i";
    const char* reported = nullptr;
    QV_command("%o -t %s -t", b, name, &reported);
    // This compares pointers, not text: the buffer keeps the caller's pointer, so the string must
    // outlive its use there.
    EXPECT_EQ(b->name, name);
    EXPECT_EQ(reported, name);
    int32_t limit = 0;
    QV_command("%o -limit 12.9 -limit", b, &limit);
    EXPECT_EQ(limit, 12);
}

TEST_F(BufferTest, SteadyAccessGivesMainAndChangesNothing)
{
    QV_Buffer* b = buffer();
    // The halves now differ, so a copy or a crossfade in either direction would show.
    b->work[0] = 99;
    EXPECT_EQ(QV_Buffer::access(effect(0), b), b->main);
    EXPECT_EQ(QV_Buffer::access(nullptr, b), b->main);
    EXPECT_EQ(b->handout, 0);
    EXPECT_EQ(b->main[0], 0);
    EXPECT_EQ(b->work[0], 99);
}

TEST_F(BufferTest, SwitchingAccessCopiesMainIntoWork)
{
    QV_Buffer* b = buffer();
    for (int32_t j = 0; j < 512; ++j) b->main[j] = j;
    int32_t* got = QV_Buffer::access(effect(+1), b);
    EXPECT_EQ(got, b->work);
    EXPECT_EQ(b->handout, 1);
    for (int32_t j = 0; j < 512; ++j) ASSERT_EQ(b->work[j], j);
    // A second switching effect in the same run shares the work half as it is.
    b->work[5] = -1;
    // A second copy from main would put 5 back into work[5] and lose what the first effect had
    // done.
    EXPECT_EQ(QV_Buffer::access(effect(+1), b), b->work);
    EXPECT_EQ(b->work[5], -1);
}

struct CrossfadeCase {
    int32_t handout;
    std::vector<int32_t> main, work, expected;
};

// At sample j of n the signal fading out weighs n - j and the one fading in weighs j, over n. With
// handout -1, main 400 and work 800, sample 1 gives (3 * 800 + 1 * 400) / 4 = 700. The last sample
// still holds a quarter of the old signal; the next block starts on the new one alone.
TEST_F(BufferTest, NextSteadyReaderGetsTheCrossfade)
{
    const CrossfadeCase cases[] = {
        // Switching off: the effect's output (work) fades out, its input (main) fades in.
        {-1, {400, 400, 400, 400}, {800, 800, 800, 800}, {800, 700, 600, 500}},
        {-1, {0, 0, 0, 7}, {5, 5, 5, -9}, {5, 3, 2, (-9 + 3 * 7) / 4}},
        // Switching on: the signal before the effect fades out, the effect's output in.
        {+1, {400, 400, 400, 400}, {800, 800, 800, 800}, {400, 500, 600, 700}},
        // Products in 64 bits, the quotient truncated toward zero.
        {+1, {2147483647, -2147483647 - 1, -3, -3}, {2147483647, 2147483647, 0, 0}, {2147483647, -1073741824, -1, -0}},
    };
    for (const CrossfadeCase& c : cases) {
        QV_command("%o -bl 4", pipe);
        QV_Buffer* b = buffer();
        b->handout = c.handout;
        for (int32_t j = 0; j < 4; ++j) {
            b->main[j] = c.main[j];
            b->work[j] = c.work[j];
        }
        ASSERT_EQ(QV_Buffer::access(effect(0), b), b->main);
        EXPECT_EQ(b->handout, 0);
        EXPECT_EQ(std::vector<int32_t>(b->main, b->main + 4), c.expected) << "handout " << c.handout;
    }
}

TEST_F(BufferTest, CrossfadeWhenTheSwitchDirectionChanges)
{
    QV_command("%o -bl 2", pipe);
    QV_Buffer* b = buffer();
    b->handout = -1;
    b->main[0] = b->main[1] = 10;
    b->work[0] = b->work[1] = 30;
    // Faded first (30, 20), then copied for the effect being switched on.
    EXPECT_EQ(QV_Buffer::access(effect(+1), b), b->work);
    EXPECT_EQ(b->main[0], 30);
    EXPECT_EQ(b->main[1], 20);
    EXPECT_EQ(b->work[1], 20);
    EXPECT_EQ(b->handout, 1);
}

TEST_F(BufferTest, OutputOfALastSwitchingAccessIsDroppedAtTheNextRun)
{
    QV_Buffer* b = buffer();
    ProbeEffect* e = keep(new ProbeEffect());
    e->buffer = b;
    e->add = 5;
    QV_command("QV_Effect %o -on 0", e);
    pipe->process();  // switching off: runs on the work half, last to touch the buffer
    EXPECT_EQ(e->lastSamples, b->work);
    EXPECT_EQ(b->work[0], 5);
    EXPECT_EQ(b->main[0], 0);
    EXPECT_EQ(b->handout, -1);
    pipe->process();
    // No crossfade happened: sample 0 of a fade with handout -1 is work alone, so main[0] would
    // have become 5.
    EXPECT_EQ(b->handout, 0);
    EXPECT_EQ(b->main[0], 0);
}

TEST_F(BufferTest, DeletingUnlinksFromThePipe)
{
    // Made without keep(), because the test deletes the buffer itself and TearDown would delete it
    // a second time.
    QV_Buffer* b = nullptr;
    QV_command("QV_Buffer", &b);
    EXPECT_EQ(pipe->buffers.count, 1);
    QV_command("%o -delete", b);
    EXPECT_EQ(pipe->buffers.count, 0);
}

}  // namespace
