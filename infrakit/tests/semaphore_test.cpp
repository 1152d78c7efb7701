/*
 * Checks that a counting semaphore neither loses nor invents units, first on one thread and then
 * between threads. Taking or posting a unit returns 0 and a refusal returns -1, whether the count
 * is empty, a timeout runs out or the maximum is reached. The stress tests pair it with a
 * mutex-guarded queue, and then delete it the moment a wait returns.
 */
#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

using namespace Corvane::Vedov;

TEST(Semaphore, CountsUnitsTakenWithoutWaiting)
{
    struct Case {
        int initial;
        int posts;
    };
    for (Case const c : {Case{0, 0}, Case{0, 1}, Case{3, 0}, Case{2, 2}}) {
        SCOPED_TRACE(testing::Message() << "initial " << c.initial << ", posts " << c.posts);
        CSemaphore semaphore(c.initial);
        for (int i = 0; i < c.posts; ++i)
            ASSERT_EQ(semaphore.post(), 0);
        int const units = c.initial + c.posts;
        // Alternates the two calls that do not wait, so both must draw on the same count. Case {2,
        // 2} takes four units, two by each.
        for (int i = 0; i < units; ++i)
            EXPECT_EQ(i % 2 ? semaphore.tryPend() : semaphore.pend(0), 0);
        EXPECT_EQ(semaphore.tryPend(), -1);
        EXPECT_EQ(semaphore.pend(0), -1);
        EXPECT_EQ(semaphore.pend(30), -1);
    }
    CSemaphore byDefault;
    EXPECT_EQ(byDefault.tryPend(), -1);
}

TEST(Semaphore, PostAtTheMaximumIsRefusedAndChangesNothing)
{
    // The largest 32-bit signed value. Once a unit is taken exactly one post fits again, which
    // shows that the refused post did not wrap the count.
    CSemaphore semaphore(2147483647);
    EXPECT_EQ(semaphore.post(), -1);
    EXPECT_EQ(semaphore.tryPend(), 0);
    EXPECT_EQ(semaphore.post(), 0);
    EXPECT_EQ(semaphore.post(), -1);
}

TEST(Semaphore, WaitersWakeOnPost)
{
    CSemaphore semaphore;
    // Neither value is a result of pend, so a thread that stored nothing is noticed.
    int results[2] = {-2, -2};
    std::thread timed([&] { results[0] = semaphore.pend(600000); });
    std::thread forever([&] { results[1] = semaphore.pend(); });
    // The posts may come before or after the threads start to wait; a unit posted early is kept
    // for them.
    semaphore.post();
    semaphore.post();
    timed.join();
    forever.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(semaphore.tryPend(), -1);
}

// Producers hand items to consumers through a queue; one unit per item. A lost
// wake-up leaves a consumer blocked for good, a lost or doubled unit shows in
// the totals.
TEST(SemaphoreStress, HandsEveryItemOverExactlyOnce)
{
    int const producers = 4;
    int const consumers = 4;
    int const perProducer = 4000;
    CSemaphore available;
    CMutex lock;
    std::deque<int> queue;
    long long consumedSum = 0;
    int consumed = 0;

    std::vector<std::thread> threads;
    for (int c = 0; c < consumers; ++c) {
        threads.emplace_back([&] {
            // Each consumer takes 16000 / 4 = 4000 units, so all of them finish without a stop
            // signal.
            for (int i = 0; i < producers * perProducer / consumers; ++i) {
                ASSERT_EQ(i % 3 ? available.pend() : available.pend(0xFFFFFFFFu), 0);
                lock.enter();
                // No check for an empty queue is needed: a unit is posted only after its item has
                // been pushed.
                consumedSum += queue.front();
                queue.pop_front();
                ++consumed;
                lock.leave();
            }
        });
    }
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                lock.enter();
                // Gives every number from 0 to 15999 once, whichever producer runs first.
                queue.push_back(p * perProducer + i);
                lock.leave();
                ASSERT_EQ(available.post(), 0);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    long long const n = producers * perProducer;
    EXPECT_EQ(consumed, n);
    // For n = 16000 the sum is 127992000. It catches one item taken twice while another is lost,
    // which the count alone would miss.
    EXPECT_EQ(consumedSum, n * (n - 1) / 2);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(available.tryPend(), -1);
}

// A waiter may destroy the semaphore as soon as its pend returns.
TEST(SemaphoreStress, WaiterDestroysItRightAfterTheHandOff)
{
    for (int i = 0; i < 500; ++i) {
        auto* done = new CSemaphore;
        std::thread poster([done] { done->post(); });
        ASSERT_EQ(done->pend(), 0);
        // May run while post is still returning on the other thread, so post must not touch the
        // object once the waiter can go on.
        delete done;
        poster.join();
    }
}
