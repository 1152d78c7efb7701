/*
 * Tests raw allocation, the shared block, the growing buffer and the pool of fixed-size pieces.
 * For blocks, two recording deleters note their name and pointer in g_calls, which the fixture
 * empties before each test, so the order, number and arguments of releases can be checked. The
 * buffer tests follow size and capacity from step to step, and the pool tests look at the
 * addresses handed out. Blocks and the pool are also used from four threads at once, where a race
 * could show as a wrong count or foreign bytes.
 */
#include "Memory/Allocator.h"
#include "Memory/Block.h"
#include "Memory/Buffer.h"
#include "Memory/MemPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Memory;
using Corvane::Vedov::CAllocator;

namespace {

// Every deleter call, in order: "extra" or "data" with the pointer passed.
struct DeleterCall {
    std::string which;
    unsigned char* pointer;
};
// Global because the deleters are plain functions with no state of their own.
std::vector<DeleterCall> g_calls;

void recordExtra(unsigned char* p) { g_calls.push_back({"extra", p}); }

void recordData(unsigned char* p) { g_calls.push_back({"data", p}); }

class BlockTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    unsigned char m_bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
};

}  // namespace

TEST(Allocator, AllocatesAndMovesStorage)
{
    EXPECT_EQ(CAllocator::allocate(0), nullptr);
    CAllocator::dealocate(nullptr, 0);

    unsigned char* p = static_cast<unsigned char*>(CAllocator::allocate(8));
    std::memcpy(p, "abcdefgh", 8);
    // Growing keeps every byte, shrinking keeps what fits (no write past it).
    p = static_cast<unsigned char*>(CAllocator::reallocate(p, 8, 16));
    EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
    p = static_cast<unsigned char*>(CAllocator::reallocate(p, 16, 3));
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    // A new size of 0 gives null back, and p is not released separately afterwards.
    EXPECT_EQ(CAllocator::reallocate(p, 3, 0), nullptr);

    CAllocator a, b;
    EXPECT_EQ(&(a = b), &a);
}

TEST_F(BlockTest, DeletersRunOnceWhenTheLastCopyGoesExtraFirst)
{
    {
        // The data deleter is passed before the extra one, yet the calls are expected the other
        // way round.
        CBlock first(m_bytes, 16, 4, CBlock::Deleter(&recordData), CBlock::Deleter(&recordExtra));
        // Saved now, because first gives null for it once it has been reset.
        unsigned char* extra = first.extraData();
        {
            CBlock second(first);
            CBlock third;
            third = second;
            // Gives up one of three references: this handle becomes empty while the others keep
            // the data.
            first.reset();
            EXPECT_FALSE(first.valid());
            EXPECT_EQ(first.data(), nullptr);
            EXPECT_EQ(first.extraData(), nullptr);
            EXPECT_EQ(first.size(), 0u);
            EXPECT_EQ(first.extraSize(), 0u);
            EXPECT_TRUE(third.valid());
            EXPECT_EQ(third.data(), m_bytes);
            // Resetting to a block with the same storage, and assigning a block to itself, must
            // not let the count reach zero in between, or the deleters would run here.
            second.reset(third);
            third = third;
            EXPECT_TRUE(g_calls.empty());
        }
        // second and third have just gone out of scope and first was reset earlier, so the last
        // reference is gone.
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].which, "extra");
        EXPECT_EQ(g_calls[0].pointer, extra);
        EXPECT_EQ(g_calls[1].which, "data");
        EXPECT_EQ(g_calls[1].pointer, m_bytes);
    }
    // first is destroyed empty and must add no further call.
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(BlockTest, ShapeOfTheExtraArea)
{
    struct Case {
        unsigned char* data;
        unsigned int size;
        unsigned int extraSize;
        bool valid;
    };
    // Null data makes the block invalid, but its size of 100 and its 8 extra bytes still read
    // back. A size of 0 with real data is valid.
    for (Case const c : {Case{nullptr, 100, 8, false}, Case{m_bytes, 16, 0, true}, Case{m_bytes, 0, 3, true}}) {
        SCOPED_TRACE(c.extraSize);
        CBlock block(c.data, c.size, c.extraSize, CBlock::Deleter(), CBlock::Deleter());
        EXPECT_EQ(block.valid(), c.valid);
        EXPECT_EQ(block.size(), c.size);
        EXPECT_EQ(block.extraSize(), c.extraSize);
        if (c.extraSize == 0) {
            EXPECT_EQ(block.extraData(), nullptr);
        } else {
            ASSERT_NE(block.extraData(), nullptr);
            // The extra area must start out filled with zeros.
            EXPECT_EQ(std::vector<unsigned char>(block.extraData(), block.extraData() + c.extraSize),
                      std::vector<unsigned char>(c.extraSize, 0));
        }
    }
    // Without deleters the caller's bytes stay as they were.
    EXPECT_EQ(m_bytes[0], 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(BlockTest, CloneCopiesBytesAndNeverReleasesTheSourcesExtraResources)
{
    CBlock source(m_bytes, 16, 4, CBlock::Deleter(&recordData), CBlock::Deleter(&recordExtra));
    std::memcpy(source.extraData(), "xyzw", 4);
    {
        CBlock clone = source.clone();
        ASSERT_TRUE(clone.valid());
        EXPECT_NE(clone.data(), m_bytes);
        EXPECT_EQ(clone.size(), 16u);
        EXPECT_EQ(std::memcmp(clone.data(), m_bytes, 16), 0);
        EXPECT_NE(clone.extraData(), source.extraData());
        EXPECT_EQ(std::memcmp(clone.extraData(), "xyzw", 4), 0);
        // Writing the clone leaves the source alone.
        clone.data()[0] = 99;
        EXPECT_EQ(m_bytes[0], 1);
    }
    // The clone's data went back to the heap (ASan checks); the source's
    // deleters did not run for it.
    EXPECT_TRUE(g_calls.empty());
    source.reset();
    // Only the source's own release counts here, one call for each deleter.
    ASSERT_EQ(g_calls.size(), 2u);

    EXPECT_FALSE(CBlock().clone().valid());
    // A block without data stays invalid when cloned, even though it has a size and an extra area.
    EXPECT_FALSE(CBlock(nullptr, 10, 2, CBlock::Deleter(), CBlock::Deleter()).clone().valid());
}

TEST(Block, CopiesReleasedOnManyThreadsRunTheDeleterOnce)
{
    static int calls = 0;
    // Set again at run time, so that repeating the test in one process starts from 0.
    calls = 0;
    unsigned char byte = 0;
    {
        CBlock block(&byte, 1, 0, CBlock::Deleter(+[](unsigned char*) { ++calls; }), CBlock::Deleter());
        std::vector<std::thread> threads;
        // Each thread holds its own copy and takes and drops two more references per round, 80000
        // over the four threads. A count that lost an update could run the deleter early, twice or
        // not at all.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([copy = block] {
                for (int i = 0; i < 10000; ++i) {
                    CBlock again(copy);
                    CBlock other;
                    other = again;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        // The threads' copies are gone, but block itself still holds a reference.
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
}

TEST(Buffer, GrowsByItsStep)
{
    CBuffer buffer;
    EXPECT_EQ(buffer.getBuffer(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 0u);

    // Setting the step on a buffer without storage also reserves one step at once.
    buffer.setIncreasedSize(100);
    EXPECT_EQ(buffer.capacity(), 100u);
    EXPECT_EQ(buffer.size(), 0u);
    std::vector<unsigned char> bytes(250);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // Capacity grows in whole steps of 100: 250 bytes need 300, and 60 more make 310, which needs
    // 400.
    EXPECT_EQ(buffer.putBuffer(bytes.data(), 250), 250u);
    EXPECT_EQ(buffer.size(), 250u);
    EXPECT_EQ(buffer.capacity(), 300u);
    EXPECT_EQ(buffer.putBuffer(bytes.data(), 60), 60u);
    EXPECT_EQ(buffer.capacity(), 400u);
    EXPECT_EQ(std::memcmp(buffer.getBuffer(), bytes.data(), 250), 0);
    EXPECT_EQ(std::memcmp(buffer.getBuffer() + 250, bytes.data(), 60), 0);

    // Shrinking moves only the size; the storage stays.
    buffer.resize(10);
    EXPECT_EQ(buffer.size(), 10u);
    EXPECT_EQ(buffer.capacity(), 400u);
    // The step does not apply to reserve.
    buffer.reserve(401);
    EXPECT_EQ(buffer.capacity(), 401u);
    EXPECT_EQ(std::memcmp(buffer.getBuffer(), bytes.data(), 10), 0);
    // At size 0 getBuffer gives null although the 401 bytes are still reserved; reset is what lets
    // them go.
    buffer.resize(0);
    EXPECT_EQ(buffer.getBuffer(), nullptr);
    EXPECT_EQ(buffer.capacity(), 401u);
    buffer.reset();
    EXPECT_EQ(buffer.capacity(), 0u);
}

TEST(Buffer, WithoutStorageTakesExactlyWhatIsAsked)
{
    struct Case {
        char const* operation;
        unsigned int n;
        unsigned int size;
        unsigned int capacity;
    };
    for (Case const c : {Case{"put", 5, 5, 5}, Case{"resize", 7, 7, 7}, Case{"reserve", 9, 0, 9}}) {
        SCOPED_TRACE(c.operation);
        CBuffer buffer;
        unsigned char bytes[16] = {};
        std::string const operation = c.operation;
        if (operation == "put")
            EXPECT_EQ(buffer.putBuffer(bytes, c.n), c.n);
        else if (operation == "resize")
            buffer.resize(c.n);
        else
            buffer.reserve(c.n);
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(buffer.capacity(), c.capacity);
        // Without a step the next growth is exact.
        EXPECT_EQ(buffer.putBuffer(bytes, 16), 16u);
        // After "put" 5 + 16 needs 21 bytes. After "reserve" the size is still 0, so 16 is enough
        // and replaces the 9.
        EXPECT_EQ(buffer.capacity(), std::max(c.capacity, c.size + 16));
    }
}

TEST(MemPool, HandsOutChunksInAddressOrderAndReusesLastInFirstOut)
{
    // Asks for 2-byte blocks, three to a chunk. The fourth request, d, therefore needs a new chunk
    // and must lie outside the span from a to c.
    Corvane::Memory::Detail::CMemPool pool(2, 3);
    unsigned char* a = static_cast<unsigned char*>(pool.malloc());
    unsigned char* b = static_cast<unsigned char*>(pool.malloc());
    unsigned char* c = static_cast<unsigned char*>(pool.malloc());
    // Blocks are raised to the size of a pointer and sit back to back.
    EXPECT_EQ(b - a, static_cast<std::ptrdiff_t>(sizeof(void*)));
    EXPECT_EQ(c - b, static_cast<std::ptrdiff_t>(sizeof(void*)));
    unsigned char* d = static_cast<unsigned char*>(pool.malloc());
    EXPECT_TRUE(d < a || d > c);
    pool.free(a);
    pool.free(c);
    pool.free(nullptr);
    // c was freed after a, so it comes back first; the null freed in between must not enter the
    // list.
    EXPECT_EQ(pool.malloc(), c);
    EXPECT_EQ(pool.malloc(), a);
    pool.free(b);
    pool.free(d);
}

TEST(MemPool, OddBlockSizesAndManyThreads)
{
    // Each thread holds 7 blocks at a time while a chunk has only 5, so the pool has to grow while
    // others are using it.
    Corvane::Memory::Detail::CMemPool pool(13, 5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, t] {
            std::vector<unsigned char*> held;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 7; ++i) {
                    unsigned char* p = static_cast<unsigned char*>(pool.malloc());
                    // Fills the block with the thread's own number. If a block were handed out
                    // twice or overlapped its neighbour, another thread's number could turn up in
                    // the check before it is freed.
                    std::memset(p, t, 13);
                    held.push_back(p);
                }
                for (unsigned char* p : held) {
                    for (int i = 0; i < 13; ++i)
                        ASSERT_EQ(p[i], t);
                    pool.free(p);
                }
                held.clear();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}
