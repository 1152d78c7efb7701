/*
 * Checks the per-thread last error, thread-specific slots, thread and process ids, the clocks and
 * the text of a failed assertion. The per-thread cases read from a short-lived second thread and
 * join it at once, which makes the captured local readable without a lock.
 */
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/ThreadSpecific.h"
#include "Vedov/Time.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Corvane::Vedov;

TEST(LastError, IsPerThreadAndStartsAtZero)
{
    setLastError(0x1000000B);
    // Starts at -1 so that a 0 can only come from the other thread's read.
    int seenByOther = -1;
    std::thread([&] { seenByOther = getLastError(); }).join();
    EXPECT_EQ(seenByOther, 0);
    EXPECT_EQ(getLastError(), 0x1000000B);
    setLastError(-7);
    EXPECT_EQ(getLastError(), -7);
    setLastError(0);
}

TEST(ThreadSpecific, ValueIsSeenOnlyByItsThread)
{
    CThreadSpecific slot;
    ASSERT_TRUE(slot.valid());
    int marker = 0;
    ASSERT_TRUE(slot.setValue(&marker));
    // Starts non-null, so the null expected below must have been written by getValue.
    void* other = &marker;
    std::thread([&] { slot.getValue(&other); }).join();
    EXPECT_EQ(other, nullptr);
    void* mine = nullptr;
    ASSERT_TRUE(slot.getValue(&mine));
    EXPECT_EQ(mine, &marker);
}

TEST(ProcessPrimitives, ThreadIdsDiffer)
{
    int const mine = CThread::getCurrentThreadID();
    int other = mine;
    std::thread([&] { other = CThread::getCurrentThreadID(); }).join();
    EXPECT_NE(mine, 0);
    EXPECT_NE(other, mine);
    EXPECT_NE(getCurrectProcessID(), 0u);
}

TEST(Clocks, StartNearLoadAndNeverGoBack)
{
    UInt64 const startMs = CTime::getCurrentMilliSecond();
    EXPECT_LT(startMs, 60u * 60u * 1000u);  // counted from library load, not from boot
    UInt64 previous = startMs;
    for (int i = 0; i < 10000; ++i) {
        UInt64 const now = CTime::getCurrentMilliSecond();
        ASSERT_GE(now, previous);
        previous = now;
    }
    UInt64 const us0 = CTime::getCurrentMicroSecond();
    CThread::sleep(20);
    UInt64 const us1 = CTime::getCurrentMicroSecond();
    // The sleep asks for 20 ms but only 15 are demanded, which leaves slack for coarse timers.
    EXPECT_GE(us1 - us0, 15000u);
    EXPECT_GE(CTime::getCurrentMilliSecond(), startMs + 15);
}

using AssertionDeathTest = ::testing::Test;

TEST(AssertionDeathTest, ReportsExpressionFunctionFileAndLine)
{
    // The expected text is a regular expression matched against the dying child's stderr, hence
    // the escaped asterisks and parentheses.
    EXPECT_DEATH(Detail::assertionFailed("x > 0", "void f(int)", "Device.cpp", 42),
                 "\\*\\*\\*\\*\\* Internal Program Error - assertion \\(x > 0\\) failed in "
                 "void f\\(int\\): Device.cpp\\(42\\)\n"
                 "x > 0: ");
    EXPECT_DEATH(Detail::assertionFailedMsg("p", "null packet", "g", "Packet.cpp", 7),
                 "assertion \\(p\\) failed in g: Packet.cpp\\(7\\): null packet\n");
    EXPECT_DEATH(VEDOV_ASSERT(1 + 1 == 3), "assertion \\(1 \\+ 1 == 3\\) failed in");
}
