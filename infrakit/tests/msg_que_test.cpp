/*
 * Checks a bounded queue whose messages carry a level: higher levels leave first, and within a
 * level the oldest goes first. The second argument of getMessage makes it wait for a message and
 * the third removes what it returns, so with both false it only peeks. Single-threaded checks pin
 * the exact order, while the threaded ones rely on waiting consumers and on producers that retry
 * when the queue is full.
 */
#include "Utils/MsgQue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Corvane::Utils::TMsgQue;

namespace {

// Takes without waiting until getMessage reports an empty queue, so the result is the leaving
// order of whatever was still held.
std::string drain(TMsgQue<std::string>& queue)
{
    std::string order, message;
    while (queue.getMessage(message, false, true))
        order += message;
    return order;
}

}  // namespace

TEST(MsgQue, HigherLevelsLeaveFirstInArrivalOrder)
{
    struct Put {
        char const* message;
        int level;
    };
    struct Case {
        int levels;
        std::vector<Put> puts;
        char const* order;
    };
    // In the last case level 2 holds c and e, level 1 holds a and d, and level 0 holds b and f,
    // which gives ceadbf.
    std::vector<Case> const cases = {
        {1, {{"a", 0}, {"b", 0}, {"c", 0}}, "abc"},
        {2, {{"a", 0}, {"b", 1}, {"c", 0}, {"d", 1}}, "bdac"},
        {3, {{"a", 1}, {"b", 0}, {"c", 2}, {"d", 1}, {"e", 2}, {"f", 0}}, "ceadbf"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.order);
        TMsgQue<std::string> queue(1024, c.levels);
        for (Put const& put : c.puts)
            ASSERT_TRUE(queue.putMessage(put.message, put.level));
        EXPECT_EQ(queue.size(), static_cast<int>(c.puts.size()));
        EXPECT_EQ(drain(queue), c.order);
    }

    // Taking messages between puts keeps the levels in order.
    TMsgQue<std::string> queue(16, 2);
    std::string message;
    queue.putMessage("a", 1);
    queue.putMessage("b", 0);
    queue.getMessage(message, false, true);
    EXPECT_EQ(message, "a");
    queue.putMessage("c", 1);
    queue.putMessage("d", 0);
    queue.putMessage("e", 1);
    EXPECT_EQ(drain(queue), "cebd");
}

TEST(MsgQue, RefusesBadLevelsAndMessagesBeyondItsSize)
{
    TMsgQue<int> queue(1024, 2);
    EXPECT_FALSE(queue.putMessage(1, -1));
    EXPECT_FALSE(queue.putMessage(1, 2));
    // Each level receives 512 of these, so the refusal that follows shows that the limit of 1024
    // covers both levels together.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(queue.putMessage(i, i % 2));
    EXPECT_FALSE(queue.putMessage(1024, 0));
    EXPECT_EQ(queue.size(), 1024);
}

TEST(MsgQue, PeekLeavesTheMessageAndWaitingConsumersWake)
{
    TMsgQue<int> queue(8, 1);
    int message = -1;
    EXPECT_FALSE(queue.getMessage(message, false, false));
    EXPECT_FALSE(queue.getMessage(message, false, true));
    queue.putMessage(7, 0);
    for (int i = 0; i < 2; ++i) {
        message = -1;
        EXPECT_TRUE(queue.getMessage(message, false, false));
        EXPECT_EQ(message, 7);
    }
    EXPECT_TRUE(queue.getMessage(message, true, true));
    EXPECT_EQ(queue.size(), 0);

    int taken = -1;
    std::thread consumer([&] { queue.getMessage(taken, true, true); });
    queue.putMessage(9, 0);
    consumer.join();
    EXPECT_EQ(taken, 9);
}

TEST(MsgQue, ManyProducersAndConsumersLoseNothing)
{
    TMsgQue<int> queue(64, 2);
    int const perProducer = 2000;
    std::vector<long long> sums(3, 0);
    std::vector<std::thread> threads;
    for (int p = 0; p < 3; ++p)
        threads.emplace_back([&queue, p] {
            for (int i = 1; i <= perProducer;)
                if (queue.putMessage(i, (i + p) % 2))
                    ++i;
                else
                    std::this_thread::yield();
        });
    for (int c = 0; c < 3; ++c)
        threads.emplace_back([&queue, &sums, c] {
            int message;
            // Three consumers taking 2000 each match the 6000 puts exactly; one waiting take too
            // many would block for good and hang the join.
            for (int i = 0; i < perProducer; ++i) {
                queue.getMessage(message, true, true);
                sums[c] += message;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each producer sends 1 to 2000, which sums to 2001000, so the three together give 6003000.
    EXPECT_EQ(sums[0] + sums[1] + sums[2], 3LL * perProducer * (perProducer + 1) / 2);
    EXPECT_EQ(queue.size(), 0);
}
