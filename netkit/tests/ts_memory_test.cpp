#include "Netkit/TsMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using Corvane::Netkit::CTsMemory;

namespace {

// The 16-byte header in front of every block: class index, then size.
int classOf(void* p) { return reinterpret_cast<std::int32_t const*>(static_cast<char*>(p) - 16)[0]; }
int sizeOf(void* p) { return reinterpret_cast<std::int32_t const*>(static_cast<char*>(p) - 16)[1]; }

// Each test runs with a fresh shared cache and a cache for its thread.
class TsMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTsMemory::InitStaticVal();
        CTsMemory::CreateMemPool();
    }
    void TearDown() override
    {
        CTsMemory::DestroyThreadMemPool();
        CTsMemory::DestroyMemPool();
    }
};

TEST_F(TsMemoryTest, SizeClasses)
{
    struct Case {
        unsigned size;
        int cls;
        int blockSize;
    } const cases[] = {
        {0, 0, 8},         {1, 0, 8},          {8, 0, 8},          {9, 1, 16},          {128, 15, 128},
        {129, 16, 256},    {257, 17, 512},     {1500, 18, 1500},   {1501, 19, 4096},    {4097, 20, 8192},
        {8193, 21, 12288}, {65536, 34, 65536}, {65537, 35, 81920}, {98305, 37, 114688}, {229376, 44, 229376},
    };
    for (auto const& c : cases) {
        for (bool shared : {false, true}) {
            void* p = shared ? CTsMemory::Malloc(c.size) : CTsMemory::TsMalloc(c.size);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(classOf(p), c.cls) << c.size;
            EXPECT_EQ(sizeOf(p), c.blockSize) << c.size;
            // The whole class size is usable (the sanitizer watches).
            std::memset(p, 0x5A, static_cast<size_t>(c.blockSize));
            shared ? CTsMemory::Free(p) : CTsMemory::TsFree(p);
        }
    }
    void* large = CTsMemory::TsMalloc(229377);
    EXPECT_EQ(classOf(large), -1);
    std::memset(large, 1, 229377);
    CTsMemory::TsFree(large);
    CTsMemory::TsFree(nullptr);
    CTsMemory::Free(nullptr);
}

TEST_F(TsMemoryTest, KeptBlocksComeBackOldestFirstUpToTheLimit)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 2049; ++i)
        blocks.push_back(CTsMemory::TsMalloc(8));
    for (void* p : blocks)
        CTsMemory::TsFree(p);  // the 2049th goes back to the system
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(CTsMemory::TsMalloc(8), blocks[static_cast<size_t>(i)]) << i;
    for (int i = 0; i < 2048; ++i)
        CTsMemory::TsFree(blocks[static_cast<size_t>(i)]);
}

TEST_F(TsMemoryTest, BlocksMoveBetweenCaches)
{
    void* fromShared = CTsMemory::Malloc(100);
    CTsMemory::TsFree(fromShared);  // into this thread's cache
    EXPECT_EQ(CTsMemory::TsMalloc(100), fromShared);
    CTsMemory::Free(fromShared);  // and into the shared one
    EXPECT_EQ(CTsMemory::Malloc(97), fromShared);
    CTsMemory::Free(fromShared);

    // A thread without a cache gets uncached blocks; its blocks of a class
    // go back to the system, never into a freed cache.
    void* shared = CTsMemory::Malloc(64);
    std::thread other([shared] {
        void* p = CTsMemory::TsMalloc(64);
        EXPECT_EQ(classOf(p), -1);
        CTsMemory::TsFree(p);
        CTsMemory::TsFree(shared);
    });
    other.join();
}

TEST_F(TsMemoryTest, ThreadCachesAreIndependentAndSharedCacheIsLocked)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            CTsMemory::CreateMemPool();
            std::vector<void*> held;
            for (int round = 0; round < 200; ++round) {
                for (unsigned size = 1; size < 3000; size += 97) {
                    held.push_back(CTsMemory::TsMalloc(size));
                    held.push_back(CTsMemory::Malloc(size));
                }
                for (size_t i = 0; i < held.size(); ++i)
                    (i % 2 == 0) ? CTsMemory::TsFree(held[i]) : CTsMemory::Free(held[i]);
                held.clear();
            }
            CTsMemory::DestroyThreadMemPool();
            // After its cache is gone the thread still allocates safely.
            void* p = CTsMemory::TsMalloc(16);
            EXPECT_EQ(classOf(p), -1);
            CTsMemory::TsFree(p);
        });
    }
    for (auto& t : threads)
        t.join();
}

// The shared cache may go while other threads still allocate through it:
// they finish with it first or fall back to the system, never touch it
// freed (ThreadSanitizer and AddressSanitizer watch the two).
TEST(TsMemoryDestroy, SharedCacheGoesWhileOtherThreadsAllocate)
{
    for (int round = 0; round < 20; ++round) {
        CTsMemory::InitStaticVal();
        CTsMemory::CreateMemPool();
        std::atomic<bool> started{false};
        std::thread worker([&] {
            for (int i = 0; i < 2000; ++i) {
                void* p = CTsMemory::Malloc(static_cast<unsigned>(8 + i % 3000));
                started = true;
                CTsMemory::Free(p);
            }
        });
        while (!started)
            std::this_thread::yield();
        CTsMemory::DestroyMemPool();
        worker.join();
        void* p = CTsMemory::Malloc(64);
        EXPECT_EQ(classOf(p), -1);
        CTsMemory::Free(p);
    }
}

TEST(TsMemoryWithoutCaches, FallsBackToTheSystem)
{
    CTsMemory::InitStaticVal();
    void* p = CTsMemory::Malloc(32);
    void* q = CTsMemory::TsMalloc(32);
    EXPECT_EQ(classOf(p), -1);
    EXPECT_EQ(classOf(q), -1);
    CTsMemory::Free(q);
    CTsMemory::TsFree(p);
}

}  // namespace
