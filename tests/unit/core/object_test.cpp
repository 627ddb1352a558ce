/*
 * Checks the small core types directly: chains of items linked by hand, deletion of an object
 * through a command, the answers QV_Apptpl gives when a subclass adds none, and the number
 * conversions of QV_value. A chain stores no elements of its own; the tests own the items and the
 * ints they point to, and an item's chain field tells which chain holds it. That field and the
 * chain's count are what the chain tests watch.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qv/core/apptpl.h"
#include "qv/core/chain.h"
#include "qv/core/command.h"
#include "qv/core/object.h"

namespace {

// Follows next from first() until the end() sentinel, so an empty chain gives an empty vector.
// Each data pointer must point to an int.
std::vector<int> elements(QV_Chain& chain)
{
    std::vector<int> seen;
    for (QV_Chain_Item* i = chain.first(); i != chain.end(); i = i->next)
        seen.push_back(*static_cast<int*>(i->data));
    return seen;
}

TEST(Chain, InsertsAtTheEndOrInFrontOfAnItem)
{
    int a = 1, b = 2, c = 3;
    QV_Chain chain;
    QV_Chain_Item ia(&a), ib(&b), ic(&c);
    EXPECT_EQ(chain.first(), chain.end());
    chain.insert(&ia);
    chain.insert(&ib);
    chain.insert(&ic, &ib);
    EXPECT_EQ(elements(chain), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(chain.count, 3);
    EXPECT_EQ(ic.chain, &chain);
    // The sentinel's prev is the last item, still ib because ic went in front of it.
    EXPECT_EQ(chain.tail.prev, &ib);
}

TEST(Chain, AnItemBelongsToOneChainAtATime)
{
    int a = 1;
    QV_Chain first, second;
    QV_Chain_Item item(&a);
    first.insert(&item);
    // Inserting an item that is already linked changes nothing, whether the chain is its own or
    // another.
    first.insert(&item);
    second.insert(&item);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 0);

    // Removal through a chain that does not hold the item must leave its real owner untouched.
    second.remove(&item);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(item.chain, &first);

    first.remove(&item);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(item.chain, nullptr);
    EXPECT_EQ(first.first(), first.end());
    second.insert(&item);
    EXPECT_EQ(second.count, 1);
}

TEST(Chain, RefusesABeforeItemOfAnotherChain)
{
    // Linking in front of a foreign item would splice this chain into the other one.
    int a = 1, b = 2, c = 3;
    QV_Chain mine, other;
    QV_Chain_Item ia(&a), ib(&b), loose(&c);
    mine.insert(&ia);
    other.insert(&ib);
    EXPECT_FALSE(mine.insert(&loose, &ib));
    EXPECT_FALSE(mine.insert(&loose, &loose));  // in no chain at all
    EXPECT_EQ(loose.chain, nullptr);
    EXPECT_EQ(elements(mine), (std::vector<int>{1}));
    EXPECT_EQ(elements(other), (std::vector<int>{2}));
    EXPECT_TRUE(mine.insert(&loose, &ia));
    EXPECT_EQ(elements(mine), (std::vector<int>{3, 1}));
}

struct Tracked : QV_Object {
    static int destroyed;
    ~Tracked() override { ++destroyed; }
};
int Tracked::destroyed = 0;

TEST(Object, DeleteOptionRunsTheMostDerivedDestructor)
{
    Tracked* t = new Tracked;
    // Made with new and not by a command, the object gets its option table by hand.
    t->options = QV_Object_options;
    Tracked::destroyed = 0;
    EXPECT_EQ(QV_command("%o -delete", t), QV_OK);
    EXPECT_EQ(Tracked::destroyed, 1);
}

struct App : QV_Apptpl {
    QV_status build() override { return QV_OK; }
    QV_status attach(QV_Win*) override { return QV_OK; }
    QV_status detach() override { return QV_OK; }
    QV_status destroy() override { return QV_OK; }
};

TEST(Apptpl, DefaultsKeepNoState)
{
    App app;
    EXPECT_EQ(app.width, 0);
    EXPECT_EQ(app.height, 0);
    EXPECT_EQ(app.usesChunks(), 0);
    const QV_value chunk = app.saveChunk();
    EXPECT_EQ(chunk.kind, QV_KIND_EMPTY);
    EXPECT_EQ(chunk.value.p, nullptr);
    EXPECT_EQ(chunk.length, -1);
    // Nothing to compare here: the default only has to accept a value and return.
    app.loadChunk(QV_value::ofInt(5));
}

TEST(Value, EmptyAndConversions)
{
    EXPECT_EQ(QV_EMPTY.kind, QV_KIND_EMPTY);
    EXPECT_EQ(QV_EMPTY.value.p, nullptr);
    EXPECT_EQ(QV_EMPTY.length, -1);
    EXPECT_GE(sizeof(QV_word), sizeof(void*));
    // Conversion cuts toward zero, so -2.9 gives -2 and not -3. Reals outside the int range stop
    // at its ends and NaN gives 0, where a plain C++ cast would be undefined.
    EXPECT_EQ(QV_value::ofReal(-2.9f).toInt(), -2);
    EXPECT_EQ(QV_value::ofReal(1e20f).toInt(), INT32_MAX);
    EXPECT_EQ(QV_value::ofReal(-1e20f).toInt(), INT32_MIN);
    EXPECT_EQ(QV_value::ofReal(__builtin_nanf("")).toInt(), 0);
    EXPECT_FLOAT_EQ(QV_value::ofInt(3).toReal(), 3.0f);
}

}  // namespace
