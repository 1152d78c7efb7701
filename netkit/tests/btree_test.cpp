/*
 * Exercises an id allocator and a B-tree of caller-supplied records. The allocator tests drive
 * Next and Release and compare exact ids, which pack a serial, a pool number and a reuse counter
 * into one integer. The tree tests hand over bare record pointers and share the small callbacks
 * below, which free, mark or collect a record. One test compares the tree with a std::map after
 * random changes, and the last runs lookups while another thread inserts and removes.
 */
#include "Core/BTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;

namespace {

// The tree gets records as void pointers and no separate key, so the place of key in here must
// match where the tree reads it.
struct Record {
    Int64 key;
    int secured = 0;
};

int g_freed = 0;
void freeRecord(void* r)
{
    ++g_freed;
    delete static_cast<Record*>(r);
}
void secure(void* r) { ++static_cast<Record*>(r)->secured; }

bool collect(void* r, void* ctx)
{
    static_cast<std::vector<Int64>*>(ctx)->push_back(static_cast<Record*>(r)->key);
    return true;
}

TEST(IdAllocator, FreshIdsCarryPoolAndCountDown)
{
    CIdAllocator ids(5);
    Int64 first = ids.Next();
    // The serial starts at -100 and sits above the pool byte and the generation byte: (-25600 + 5)
    // * 256 = -6552320. Shifted right by 8 that is -25595, whose low byte is 5.
    EXPECT_EQ(first, ((-100 * 256) + 5) * 256);
    EXPECT_EQ((first >> 8) & 0xFF, 5);
    EXPECT_EQ(ids.Next(), ((-101 * 256) + 5) * 256);
    EXPECT_LT(first, 0);
}

TEST(IdAllocator, ReuseStartsAfter1024LaterReleases)
{
    CIdAllocator ids(1);
    std::vector<Int64> handed;
    for (int i = 0; i < 1025; ++i)
        handed.push_back(ids.Next());
    for (int i = 0; i < 1024; ++i)
        ids.Release(handed[static_cast<size_t>(i)]);
    // Even the oldest id, handed[0], has only 1023 releases after it here; releasing handed[1024]
    // below is the 1024th.
    Int64 fresh = ids.Next();
    EXPECT_EQ(std::count(handed.begin(), handed.end(), fresh), 0);  // still fresh
    ids.Release(handed[1024]);
    Int64 reused = ids.Next();
    EXPECT_EQ(reused, handed[0] + 1);  // oldest released, next generation
    EXPECT_EQ(reused & ~Int64(0xFF), handed[0] & ~Int64(0xFF));
}

TEST(IdAllocator, GenerationWrapsInTheLowByteOnly)
{
    CIdAllocator ids(3);
    Int64 const upper = ((-200 * 256) + 3) * 256;
    // A plain + 1 would carry into the pool byte and turn pool 3 into 4. The 1024 releases that
    // follow make this id old enough to be reused.
    ids.Release(upper | 0xFF);  // last generation before the wrap
    for (int i = 0; i < 1024; ++i)
        ids.Release(((-300 - i) * 256 + 3) * 256);
    EXPECT_EQ(ids.Next(), upper);  // generation 0 again, upper bits kept
}

TEST(IdAllocator, RingGrowsAndStopsAtItsLimit)
{
    CIdAllocator ids(0);
    for (int i = 0; i < 204800 + 10; ++i)
        ids.Release(-(static_cast<Int64>(i) + 1) * 256);
    // The ten releases over the limit are dropped, not the oldest entries: -256 and -512 still
    // come out first.
    EXPECT_EQ(ids.Waiting(), 204800u);
    // The oldest are handed out first, in order.
    EXPECT_EQ(ids.Next(), -1 * 256 + 1);
    EXPECT_EQ(ids.Next(), -2 * 256 + 1);
}

TEST(IdAllocator, NoAliasWhenFreshSerialsRunOut)
{
    CIdAllocator ids(2);
    std::set<Int64> live;
    Int64 lastFresh = 0;
    for (;;) {
        Int64 id = ids.Next();
        if (id == 0)
            break;
        ASSERT_TRUE(live.insert(id).second);
        lastFresh = id;
    }
    // Every id handed out fits the 32-bit form.
    EXPECT_GE(lastFresh, static_cast<Int64>(INT32_MIN));
    // Serials run from -100 down to -32768. The last id is (-32768 * 256 + 2) * 256 = -2147483136;
    // one serial lower would leave the 32-bit range.
    EXPECT_EQ(live.size(), static_cast<size_t>(32768 - 100 + 1));
    // A released id is then reused at once rather than nothing at all.
    ids.Release(lastFresh);
    EXPECT_EQ(ids.Next(), lastFresh + 1);
    EXPECT_EQ(ids.Next(), 0);
}

TEST(BTree, OddOrderIsRaised)
{
    CBTree tree(7, nullptr);
    EXPECT_EQ(tree.Order(), 8);
}

TEST(BTree, RandomInsertsAndRemovesKeepShapeAndContent)
{
    std::mt19937 rng(12345);
    for (int run = 0; run < 20; ++run) {
        g_freed = 0;
        std::map<Int64, Record*> model;
        {
            CBTree tree(8, &freeRecord);
            for (int step = 0; step < 3000; ++step) {
                // The cast comes before the subtraction because rng() is unsigned; keys range from
                // -300 to 299.
                Int64 key = static_cast<Int64>(rng() % 600) - 300;
                if (rng() % 3 != 0) {
                    Record* r = new Record{key};
                    bool inserted = tree.Insert(r);
                    EXPECT_EQ(inserted, model.count(key) == 0);
                    if (inserted)
                        model[key] = r;
                    else
                        delete r;
                } else {
                    // Remove gives the record back without calling freeRecord, so the test deletes
                    // it and g_freed counts only what the tree's destructor frees.
                    void* removed = tree.Remove(key);
                    auto it = model.find(key);
                    if (it == model.end()) {
                        EXPECT_EQ(removed, nullptr);
                    } else {
                        EXPECT_EQ(removed, it->second);
                        delete it->second;
                        model.erase(it);
                    }
                }
                if (step % 100 == 0) {
                    ASSERT_TRUE(tree.Check()) << "run " << run << " step " << step;
                }
            }
            ASSERT_TRUE(tree.Check());
            std::vector<Int64> seen;
            tree.Walk(&collect, &seen);
            // Sorting keeps the test independent of the walk's order; a key visited twice would
            // still make the lists differ.
            std::sort(seen.begin(), seen.end());
            std::vector<Int64> expected;
            for (auto const& kv : model)
                expected.push_back(kv.first);
            EXPECT_EQ(seen, expected);  // every key once
            for (auto const& kv : model) {
                Record* found = static_cast<Record*>(tree.Find(kv.first, &secure));
                ASSERT_EQ(found, kv.second);
                EXPECT_EQ(found->secured, 1);
            }
            EXPECT_EQ(tree.Find(1000, &secure), nullptr);
        }
        // The tree frees the records with positive keys; the rest are ours.
        int positive = 0;
        for (auto const& kv : model) {
            // The tree is gone by now, so for a positive key kv.second dangles and only the map's
            // own key may be used.
            if (kv.first > 0)
                ++positive;
            else
                delete kv.second;
        }
        EXPECT_EQ(g_freed, positive);
    }
}

TEST(BTree, RemovingEverythingEmptiesTheTree)
{
    CBTree tree(8, nullptr);
    // Sized once and never grown, so the pointers held by the tree stay valid.
    std::vector<Record> records(500);
    for (int i = 0; i < 500; ++i) {
        records[static_cast<size_t>(i)].key = i;
        ASSERT_TRUE(tree.Insert(&records[static_cast<size_t>(i)]));
    }
    for (int i = 0; i < 500; i += 2)
        ASSERT_EQ(tree.Remove(i), &records[static_cast<size_t>(i)]);
    for (int i = 499; i > 0; i -= 2)
        ASSERT_EQ(tree.Remove(i), &records[static_cast<size_t>(i)]);
    EXPECT_TRUE(tree.Check());
    std::vector<Int64> seen;
    EXPECT_TRUE(tree.Walk(&collect, &seen));
    EXPECT_TRUE(seen.empty());
}

TEST(BTree, WalkEndsEarly)
{
    CBTree tree(8, nullptr);
    std::vector<Record> records(50);
    for (int i = 0; i < 50; ++i) {
        records[static_cast<size_t>(i)].key = -i;
        tree.Insert(&records[static_cast<size_t>(i)]);
    }
    int visits = 0;
    // The callback returns false on its tenth call, which must end the walk with 40 records
    // unvisited.
    bool complete = tree.Walk([](void*, void* ctx) { return ++*static_cast<int*>(ctx) < 10; }, &visits);
    EXPECT_FALSE(complete);
    EXPECT_EQ(visits, 10);
}

TEST(BTree, ConcurrentFindsDuringChanges)
{
    CBTree tree(8, nullptr);
    std::vector<Record> stable(200);
    for (int i = 0; i < 200; ++i) {
        // Stable keys are even and churn keys odd, so the writer's changes fall between the keys
        // being looked up.
        stable[static_cast<size_t>(i)].key = i * 2;
        tree.Insert(&stable[static_cast<size_t>(i)]);
    }
    std::vector<Record> churn(200);
    for (int i = 0; i < 200; ++i)
        churn[static_cast<size_t>(i)].key = i * 2 + 1;
    std::thread writer([&] {
        for (int round = 0; round < 50; ++round) {
            for (auto& r : churn)
                tree.Insert(&r);
            for (auto& r : churn)
                tree.Remove(r.key);
        }
    });
    int missing = 0;
    for (int round = 0; round < 200; ++round)
        for (int i = 0; i < 200; ++i)
            if (tree.Find(i * 2, nullptr) != &stable[static_cast<size_t>(i)])
                ++missing;
    // Joining first lets Check see a tree that nobody is changing.
    writer.join();
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(tree.Check());
}

}  // namespace
