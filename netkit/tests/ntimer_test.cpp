#include "Netkit/NTimer.h"
#include "Netkit/NetThread.h"
#include "Tool/NTimerSchedule.h"

#include "test_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

using namespace Corvane::Netkit;
using Corvane::Vedov::Int64;
using Corvane::Vedov::UInt64;

namespace {

TEST(NTimerSchedule, NextIntervalKeepsTheScheduleOrRestartsIt)
{
    UInt64 const t0 = 5000000;
    struct Case {
        char const* what;
        Int64 period;
        Int64 ticks;  // already counted for this tick
        Int64 sinceStart;
        Int64 next;
        bool restart;
    } const cases[] = {
        {"on time", 10000, 1, 10000, 10000, false},
        {"late by 3 ms", 10000, 1, 13000, 7000, false},
        {"late, but 2 ms floor", 10000, 1, 19500, 2000, false},
        {"early", 10000, 3, 28000, 12000, false},
        {"ten ticks on", 10000, 10, 100400, 9600, false},
        {"exactly 20 periods late", 10000, 1, 220000, 2000, false},
        {"more than 20 periods late", 10000, 1, 220001, 10000, true},
        {"more than 20 periods early", 10000, 30, 80000, 10000, true},
        {"period below the floor", 1000, 1, 1000, 2000, false},
        {"period below the floor, far behind", 1000, 1, 30000, 2000, true},
    };
    for (Case const& c : cases) {
        UInt64 start = t0;
        Int64 ticks = c.ticks;
        UInt64 const now = t0 + static_cast<UInt64>(c.sinceStart);
        EXPECT_EQ(NTimerSchedule::nextInterval(start, ticks, c.period, now), c.next) << c.what;
        EXPECT_EQ(start, c.restart ? now : t0) << c.what;
        EXPECT_EQ(ticks, c.restart ? 0 : c.ticks) << c.what;
    }
}

TEST(NTimerSchedule, SlowTicksDoNotDrift)
{
    // Every tick is served 1.5 ms after the interval it was given ran out;
    // the schedule still puts tick n at start + n * period.
    UInt64 start = 0;
    Int64 ticks = 0;
    Int64 const period = 10000;
    UInt64 now = period + 1500;
    for (int i = 0; i < 1000; ++i) {
        ticks += 1;
        Int64 next = NTimerSchedule::nextInterval(start, ticks, period, now);
        EXPECT_EQ(static_cast<Int64>(now) + next, period * (ticks + 1)) << i;
        now += static_cast<UInt64>(next) + 1500;
    }
    EXPECT_EQ(start, 0u);
}

// Events of one test write their letters into one log, so the log shows the
// order of the calls within each tick.
struct Log {
    Signal signal;
    std::string calls;
    std::string closes;

    std::string snapshot()
    {
        std::string s;
        signal.update([&] { s = calls; });
        return s;
    }
    bool waitCalls(std::string const& pattern)
    {
        size_t const from = snapshot().size();
        return signal.waitFor([&] { return calls.find(pattern, from) != std::string::npos; });
    }
    bool waitClosed(char letter)
    {
        return signal.waitFor([&] { return closes.find(letter) != std::string::npos; });
    }
};

class Letter : public CNTimerEvent {
public:
    Letter(Log& log, char letter) : m_log(log), m_letter(letter) {}
    int handle_timer_event() override
    {
        m_log.signal.update([&] { m_log.calls += m_letter; });
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        m_log.signal.update([&] { m_log.closes += m_letter; });
        return 0;
    }

private:
    Log& m_log;
    char m_letter;
};

class NTimers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0); }
    void TearDown() override { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }
};

TEST_F(NTimers, RunningEventsAreCalledInListOrder)
{
    Log log;
    Letter a(log, 'A'), b(log, 'B'), c(log, 'C'), d(log, 'D');
    CNTimer* timer = CNTimer::Create(10000);
    for (Letter* e : {&a, &b, &c, &d})
        EXPECT_EQ(timer->PushTimerEvent(e), 0);
    EXPECT_EQ(timer->PushTimerEvent(&a), -1);
    a.Start();
    b.Start();
    c.Start();
    // D is ready, never started: never called.
    ASSERT_TRUE(log.waitCalls("ABCABC"));
    b.Stop();
    ASSERT_TRUE(log.waitCalls("ACAC"));
    b.Start();
    ASSERT_TRUE(log.waitCalls("ABCABC"));
    EXPECT_EQ(log.snapshot().find('D'), std::string::npos);
    timer->Close();
    for (char letter : {'A', 'B', 'C', 'D'})
        EXPECT_TRUE(log.waitClosed(letter)) << letter;
}

TEST_F(NTimers, ClosedEventsLeaveTheListOnTheNextTick)
{
    Log log;
    Letter a(log, 'A'), b(log, 'B'), c(log, 'C'), d(log, 'D'), e(log, 'E'), f(log, 'F');
    CNTimer* timer = CNTimer::Create(5000);
    for (Letter* ev : {&a, &b, &c, &d, &e}) {
        ASSERT_EQ(timer->PushTimerEvent(ev), 0);
        ev->Start();
    }
    ASSERT_TRUE(log.waitCalls("ABCDEABCDE"));
    // The first, a middle and the last event.
    a.Close();
    c.Close();
    e.Close();
    for (char letter : {'A', 'C', 'E'})
        ASSERT_TRUE(log.waitClosed(letter)) << letter;
    ASSERT_TRUE(log.waitCalls("BDBD"));
    // The tail moved back to D: a new event goes after it.
    ASSERT_EQ(timer->PushTimerEvent(&f), 0);
    f.Start();
    ASSERT_TRUE(log.waitCalls("BDFBDF"));
    // Closed once only, and a closed event cannot be pushed again.
    EXPECT_EQ(timer->PushTimerEvent(&a), -1);
    timer->Close();
    for (char letter : {'B', 'D', 'F'})
        EXPECT_TRUE(log.waitClosed(letter)) << letter;
    log.signal.update([] {});
    EXPECT_EQ(log.closes.size(), 6u);
}

TEST_F(NTimers, EventStatesRefuseWrongSteps)
{
    Log log;
    Letter idle(log, 'I');
    Letter ready(log, 'R');
    idle.Start();  // not pushed: stays idle
    idle.Stop();
    CNTimer* timer = CNTimer::Create(5000);
    ASSERT_EQ(timer->PushTimerEvent(&idle), 0);
    idle.Start();
    idle.Start();  // already running
    ASSERT_TRUE(log.waitCalls("II"));
    // Closing an event that was never pushed ends it at once.
    ready.Close();
    EXPECT_TRUE(log.waitClosed('R'));
    EXPECT_EQ(timer->PushTimerEvent(&ready), -1);
    timer->Close();
    EXPECT_TRUE(log.waitClosed('I'));
}

}  // namespace
