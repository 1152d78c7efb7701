#include "Vedov/Mutex.h"
#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Corvane::Vedov;

namespace {

bool tryEnterFromOtherThread(CMutex& mutex)
{
    bool taken = false;
    std::thread([&] {
        taken = mutex.tryEnter();
        if (taken)
            mutex.leave();
    }).join();
    return taken;
}

}  // namespace

TEST(Mutex, OwnerReentersAndNeedsOneLeavePerHold)
{
    CMutex mutex;
    ASSERT_TRUE(mutex.enter());
    ASSERT_TRUE(mutex.tryEnter());
    ASSERT_TRUE(mutex.enter());
    EXPECT_FALSE(tryEnterFromOtherThread(mutex));
    EXPECT_TRUE(mutex.leave());
    EXPECT_TRUE(mutex.leave());
    EXPECT_FALSE(tryEnterFromOtherThread(mutex));
    EXPECT_TRUE(mutex.leave());
    EXPECT_TRUE(tryEnterFromOtherThread(mutex));
    EXPECT_FALSE(mutex.leave());  // no hold left
}

TEST(Mutex, LeaveByAThreadThatDoesNotHoldItFails)
{
    CMutex mutex;
    ASSERT_TRUE(mutex.enter());
    bool otherLeft = true;
    std::thread([&] { otherLeft = mutex.leave(); }).join();
    EXPECT_FALSE(otherLeft);
    EXPECT_FALSE(tryEnterFromOtherThread(mutex));
    EXPECT_TRUE(mutex.leave());
}

TEST(Mutex, OwnerEndingWhileHoldingLeavesItAbandoned)
{
    CMutex mutex;
    std::thread([&] { ASSERT_TRUE(mutex.enter()); }).join();
    // The wait succeeds but reports the abandoned state; the caller holds it.
    EXPECT_FALSE(mutex.enter());
    EXPECT_FALSE(tryEnterFromOtherThread(mutex));
    EXPECT_TRUE(mutex.leave());
    EXPECT_TRUE(tryEnterFromOtherThread(mutex));
    EXPECT_TRUE(mutex.enter());
    EXPECT_TRUE(mutex.leave());
}

// A caller leaves only what tryEnter reports taken: taking an abandoned
// mutex at once must say so, or it is never left and stays held for good.
TEST(Mutex, TryEnterOnAnAbandonedMutexReportsItTaken)
{
    CMutex mutex;
    std::thread([&] { ASSERT_TRUE(mutex.enter()); }).join();
    ASSERT_TRUE(mutex.tryEnter());
    EXPECT_FALSE(tryEnterFromOtherThread(mutex));
    EXPECT_TRUE(mutex.leave());
    EXPECT_TRUE(tryEnterFromOtherThread(mutex));
}

// Windows lets the owner close a mutex it still holds. The holds must go with
// it, or the owning thread keeps a link into freed memory until it ends
// (ThreadSanitizer reports the destruction of a locked mutex).
TEST(Mutex, OwnerMayDestroyItWhileHoldingIt)
{
    std::thread([] {
        auto* mutex = new CMutex;
        ASSERT_TRUE(mutex->enter());
        ASSERT_TRUE(mutex->enter());
        delete mutex;
        CMutex other;
        EXPECT_TRUE(other.enter());
        EXPECT_TRUE(other.leave());
    }).join();
}

TEST(RecursiveMutex, HeldUntilTheLastOfThreeLeaves)
{
    CRecursiveMutex mutex;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(mutex.enter());
    std::atomic<bool> otherIn{false};
    std::thread other([&] {
        mutex.enter();
        otherIn = true;
        mutex.leave();
    });
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(mutex.leave());
        CThread::sleep(20);  // room for a wrong early release to show
        EXPECT_FALSE(otherIn);
    }
    EXPECT_TRUE(mutex.leave());
    other.join();
    EXPECT_TRUE(otherIn);
}

// Many threads change plain data under each lock kind, nesting holds; a lock
// that lets two threads in loses increments (and ThreadSanitizer sees the race).
TEST(MutexStress, NoLostUpdates)
{
    int const threads = 8;
    int const rounds = 2000;
    CMutex mutex;
    CRecursiveMutex recursive;
    long plainCount = 0;
    long recursiveCount = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                mutex.enter();
                if (i % 2)
                    mutex.enter();
                ++plainCount;
                if (i % 2)
                    mutex.leave();
                mutex.leave();

                recursive.enter();
                recursive.enter();
                ++recursiveCount;
                recursive.leave();
                recursive.leave();
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(plainCount, long{threads} * rounds);
    EXPECT_EQ(recursiveCount, long{threads} * rounds);
}
