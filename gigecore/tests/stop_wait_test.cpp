#include "gigecore/StopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace GigeCore;

// A thread asleep for its whole interval leaves as soon as it is stopped
// (a wait that ran its full hour would hang the test), every wait after a
// stop returns at once, and a restart lets the next run wait again.
TEST(StopWait, StopEndsTheWaitAndLaterOnesUntilRestart)
{
    StopWait pause;
    std::atomic<int> rounds{0};
    std::atomic<bool> started{false};
    std::thread sleeper([&] {
        started = true;
        while (pause.wait(3600 * 1000))
            ++rounds;
    });
    // Most often the stop then finds it asleep; either way it must leave.
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pause.stop();
    sleeper.join();
    EXPECT_EQ(0, rounds.load());
    EXPECT_TRUE(pause.stopped());
    EXPECT_FALSE(pause.wait(3600 * 1000));

    pause.restart();
    EXPECT_FALSE(pause.stopped());
    EXPECT_TRUE(pause.wait(1));
}

// A nudge ends one wait early, asleep or still to come, without stopping.
TEST(StopWait, NudgeEndsOneWait)
{
    StopWait pause;
    pause.nudge();
    EXPECT_TRUE(pause.wait(3600 * 1000));
    std::thread waker([&] { pause.nudge(); });
    EXPECT_TRUE(pause.wait(3600 * 1000));
    waker.join();
    EXPECT_FALSE(pause.stopped());
}
