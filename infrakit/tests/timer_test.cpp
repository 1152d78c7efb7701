/*
 * Checks CTimer and CTimerManager from outside: a test starts timers on a recording callback,
 * waits on its semaphore, and reads the schedule by parsing what dumpTimers logs. Callbacks run on
 * pooled threads, so a Calls object must outlive its timer; the tests declare it first, and the
 * timer's destruction then waits for a running call. The manager and its schedule are shared by
 * the whole process, so a timer looked up in the dump has a name of its own. The last test drives
 * timers from several threads at once.
 */
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"
#include "Vedov/Timer.h"
#include "thread_log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace Corvane::Vedov;
using Corvane::Vedov::Testing::LogCapture;

namespace {

typedef TFunction1<void, unsigned long> TimerProc;

// Records the calls of one timer; a call may be held until the test lets it go.
struct Calls {
    // Covers the three vectors, which are filled together so that one index means one call. The
    // atomics can be read by tests while calls run.
    std::mutex guard;
    std::vector<unsigned long> params;
    std::vector<UInt64> begins;
    std::vector<UInt64> ends;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> holdMs{0};
    std::atomic<bool> gated{false};
    CSemaphore called;
    CSemaphore gate;
    CTimer* self = nullptr;
    std::atomic<int> selfAction{0};  // 1 stopAndWait, 2 delete
    std::atomic<bool> selfResult{false};

    void onTimer(unsigned long param)
    {
        // The increment returns this call's own value, so a second call entering while one runs
        // sees 2 and counts an overlap.
        if (++running > 1)
            ++overlaps;
        UInt64 const begin = CTime::getCurrentMilliSecond();
        if (holdMs)
            CThread::sleep(holdMs);
        if (gated)
            gate.pend();
        if (selfAction == 1)
            selfResult = self->stopAndWait();
        // Only the timer goes; the rest of the call touches members of this object alone.
        if (selfAction == 2) {
            delete self;
            self = nullptr;
        }
        {
            std::lock_guard<std::mutex> hold(guard);
            params.push_back(param);
            begins.push_back(begin);
            ends.push_back(CTime::getCurrentMilliSecond());
        }
        --running;
        // Posted last, so a test woken by it finds the call recorded and running already lowered.
        called.post();
    }
    TimerProc proc() { return TimerProc(&Calls::onTimer, this); }
    std::size_t count()
    {
        std::lock_guard<std::mutex> hold(guard);
        return params.size();
    }
};

struct DumpRow {
    bool found = false;
    unsigned long long next = 0;
    unsigned long long runMs = 0;
    unsigned long period = 0;
    int used = 0;
    unsigned long timeout = 0;
    std::string state;
};

// The scheduled timers' rows in schedule order, from dumpTimers.
std::vector<std::pair<std::string, DumpRow>> dumpRows()
{
    LogCapture log(4);
    CTimerManager::instance()->dumpTimers();
    std::vector<std::pair<std::string, DumpRow>> rows;
    std::istringstream lines(LogCapture::text());
    // The groups are name, next call time, summed run time, period, used/timeout and state; a name
    // must be free of blanks to match. The text "busyGrid 5030 70 20 0/ 0 Idle" gives next 5030,
    // run time 70 and period 20. Lines of another shape are skipped below.
    std::regex const pattern(R"((\S+) +(\d+) +(\d+) +(\d+) +(-?\d+)/ *(\d+) (Running|Idle)$)");
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, pattern))
            continue;
        DumpRow row;
        row.found = true;
        row.next = std::stoull(match[2]);
        row.runMs = std::stoull(match[3]);
        row.period = std::stoul(match[4]);
        row.used = std::stoi(match[5]);
        row.timeout = std::stoul(match[6]);
        row.state = match[7];
        rows.emplace_back(match[1], row);
    }
    return rows;
}

DumpRow dumpRow(std::string const& name)
{
    for (auto const& row : dumpRows()) {
        if (row.first == name)
            return row.second;
    }
    return DumpRow{};
}

// Waits for a state that the pooled threads reach on their own. The bound
// only keeps a broken build from hanging the run.
template <class Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 6000; ++i) {
        if (condition())
            return true;
        CThread::sleep(5);
    }
    return condition();
}

int pooledThreads()
{
    LogCapture log(4);
    CThreadManager::instance()->dumpThreads();
    std::string const text = LogCapture::text();
    int count = 0;
    for (std::size_t at = text.find("[Pooled]"); at != std::string::npos; at = text.find("[Pooled]", at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(Timer, OneShotCallsOnceWithItsParameter)
{
    Calls calls;
    CTimer timer("oneShot");
    EXPECT_FALSE(timer.isStarted());
    // After the callback come first delay, period, parameter and timeout, with delay and period in
    // milliseconds. A period of 0 makes a one-shot.
    ASSERT_TRUE(timer.start(calls.proc(), 100, 0, 7, 0));
    EXPECT_TRUE(timer.isStarted());
    EXPECT_FALSE(timer.isCalled());
    calls.called.pend();
    EXPECT_FALSE(timer.isStarted());
    EXPECT_TRUE(timer.isCalled());
    ASSERT_EQ(calls.count(), 1u);
    EXPECT_EQ(calls.params[0], 7u);
    EXPECT_FALSE(dumpRow("oneShot").found);  // dispatched one-shots leave the schedule
    timer.stopAndWait();
    EXPECT_EQ(calls.count(), 1u);
    EXPECT_STREQ(timer.getName(), "oneShot");
}

TEST(Timer, PeriodicCallsAtOnceThenUntilStopped)
{
    Calls calls;
    CTimer timer("periodic");
    ASSERT_TRUE(timer.start(calls.proc(), 0, 50, 3, 0));
    for (int i = 0; i < 3; ++i)
        calls.called.pend();
    EXPECT_TRUE(timer.isStarted());
    EXPECT_TRUE(timer.stop(false));
    EXPECT_FALSE(timer.isStarted());
    EXPECT_FALSE(timer.stop(false));  // not started any more
    // This also waits for a call still under way, so the count is final; the sleep below spans two
    // periods of 50 ms in which a timer still scheduled would call again.
    timer.stopAndWait();
    std::size_t const count = calls.count();
    CThread::sleep(120);
    EXPECT_EQ(calls.count(), count);
    for (unsigned long param : calls.params)
        EXPECT_EQ(param, 3u);
}

// A 20 ms timer whose call takes 70 ms: calls never overlap, the due calls
// in between are skipped, and its next call stays on the 20 ms grid.
TEST(Timer, BusyPeriodicTimerSkipsAndKeepsItsGrid)
{
    Calls calls;
    calls.holdMs = 70;
    CTimer timer("busyGrid");
    ASSERT_TRUE(timer.start(calls.proc(), 30, 20, 0, 0));
    // Taken before the first call, this next is the grid's origin. If it is 1030 and the call
    // lasts until 1100, the calls due at 1050, 1070 and 1090 are skipped and the next is 1110: 80
    // % 20 = 0. Counting 20 ms from the call's end would give 1120, and 90 % 20 = 10.
    DumpRow const first = dumpRow("busyGrid");
    ASSERT_TRUE(first.found);
    std::vector<unsigned long long> nexts;
    for (int i = 0; i < 4; ++i) {
        calls.called.pend();
        DumpRow const row = dumpRow("busyGrid");
        ASSERT_TRUE(row.found);
        nexts.push_back(row.next);
    }
    timer.stopAndWait();
    EXPECT_EQ(calls.overlaps, 0);
    for (unsigned long long next : nexts) {
        EXPECT_GT(next, first.next);
        EXPECT_EQ((next - first.next) % 20, 0u) << "next call " << next << " off the grid of " << first.next;
    }
    std::lock_guard<std::mutex> hold(calls.guard);
    for (std::size_t i = 1; i < calls.begins.size(); ++i) {
        // Each call starts after the previous one ended, so at least 70 ms later.
        EXPECT_GE(calls.begins[i], calls.ends[i - 1]);
        EXPECT_GE(calls.begins[i] - calls.begins[i - 1], 70u);
    }
}

TEST(Timer, StatisticsSumCallTimeOnlyWhenEnabledAfterStart)
{
    Calls measured;
    measured.holdMs = 30;
    CTimer timer("statOn");
    // The 200 ms delay leaves time for enableStat before the first call. The long period keeps a
    // second call away and the timer in the schedule, where a one-shot would have vanished from
    // the dump.
    ASSERT_TRUE(timer.start(measured.proc(), 200, 100000, 0, 0));
    timer.enableStat(true);
    measured.called.pend();
    ASSERT_TRUE(eventually([&] { return !timer.isRunning(); }));  // the time is added after the call
    DumpRow const row = dumpRow("statOn");
    ASSERT_TRUE(row.found);
    EXPECT_GE(row.runMs, 30u);
    timer.stop(false);

    Calls unmeasured;
    unmeasured.holdMs = 30;
    CTimer off("statOff");
    // Switched on too early: start turns statistics off again, so 30 ms of work still sums to 0.
    off.enableStat(true);
    ASSERT_TRUE(off.start(unmeasured.proc(), 200, 100000, 0, 0));
    unmeasured.called.pend();
    ASSERT_TRUE(eventually([&] { return !off.isRunning(); }));
    DumpRow const offRow = dumpRow("statOff");
    ASSERT_TRUE(offRow.found);
    EXPECT_EQ(offRow.runMs, 0u);
}

TEST(Timer, StopWithCallNow)
{
    struct Case {
        char const* what;
        unsigned int period;
        bool startIt;
        bool result;
        bool callsAtOnce;
    };
    // With a first call 60 s away, only stop(true) can cause a call. It does so for a pending
    // one-shot, not for a periodic timer, and a timer that was not started gives false and no
    // call.
    Case const cases[] = {
        {"pending one-shot", 0, true, true, true},
        {"periodic", 100, true, true, false},
        {"stopped", 0, false, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Calls calls;
        CTimer timer("callNow");
        if (c.startIt) {
            ASSERT_TRUE(timer.start(calls.proc(), 60000, c.period, 11, 0));
        }
        EXPECT_EQ(timer.stop(true), c.result);
        EXPECT_FALSE(timer.isStarted());
        if (c.callsAtOnce) {
            calls.called.pend();
            EXPECT_TRUE(timer.isCalled());
        }
        timer.stopAndWait();
        EXPECT_EQ(calls.count(), c.callsAtOnce ? 1u : 0u);
    }
}

TEST(Timer, ScheduleOrderAndPeriodChange)
{
    Calls calls;
    CTimer first("orderFirst");
    CTimer second("orderSecond");
    CTimer periodic("periodMoved");
    ASSERT_TRUE(first.start(calls.proc(), 60000, 0, 0, 0));
    ASSERT_TRUE(second.start(calls.proc(), 60000, 0, 0, 0));
    ASSERT_TRUE(periodic.start(calls.proc(), 50000, 100, 0, 0));

    std::vector<std::pair<std::string, DumpRow>> const rows = dumpRows();
    int firstAt = -1, secondAt = -1;
    DumpRow firstRow, secondRow;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].first == "orderFirst")
            firstAt = static_cast<int>(i), firstRow = rows[i].second;
        if (rows[i].first == "orderSecond")
            secondAt = static_cast<int>(i), secondRow = rows[i].second;
    }
    ASSERT_GE(firstAt, 0);
    ASSERT_GE(secondAt, 0);
    // Due at the same time: the later-started one comes first.
    if (firstRow.next == secondRow.next) {
        EXPECT_LT(secondAt, firstAt);
    } else {
        EXPECT_LT(firstRow.next, secondRow.next);
    }

    DumpRow const before = dumpRow("periodMoved");
    periodic.setPeriodTime(200);
    DumpRow const after = dumpRow("periodMoved");
    // A new period moves the pending call by the difference, 200 - 100 = 100 ms, and does not
    // restart it from now.
    EXPECT_EQ(after.next, before.next + 100);
    EXPECT_EQ(after.period, 200u);
    EXPECT_EQ(before.state, "Idle");
    EXPECT_EQ(calls.count(), 0u);
}

TEST(Timer, CallbackMayStopOrDeleteItsOwnTimer)
{
    Calls stops;
    CTimer timer("selfStop");
    // Set before start, since the first call is due at once and uses the pointer.
    stops.self = &timer;
    stops.selfAction = 1;
    ASSERT_TRUE(timer.start(stops.proc(), 0, 20, 0, 0));
    stops.called.pend();
    EXPECT_TRUE(stops.selfResult);
    EXPECT_FALSE(timer.isStarted());

    Calls deletes;
    deletes.self = new CTimer("selfDelete");
    deletes.selfAction = 2;
    ASSERT_TRUE(deletes.self->start(deletes.proc(), 0, 20, 0, 0));
    deletes.called.pend();
    EXPECT_EQ(deletes.self, nullptr);
}

TEST(Timer, DestructorWaitsForARunningCall)
{
    Calls calls;
    calls.gated = true;
    auto* timer = new CTimer("waited");
    ASSERT_TRUE(timer->start(calls.proc(), 0, 0, 0, 5000));
    // Deleting before the call runs would not make the destructor wait, so the test holds until
    // the call is under way.
    ASSERT_TRUE(eventually([&] { return timer->isRunning(); }));
    DumpRow const row = dumpRow("waited");
    EXPECT_FALSE(row.found);  // a dispatched one-shot is not listed, even while running
    {
        LogCapture log(4);
        // Let the call end only once the destructor is seen waiting for it.
        std::thread releaser([&] {
            // This runs on another thread because the deleting one is blocked. The result is
            // ignored: if the message never shows, the gate opens after the bound anyway and the
            // test fails below instead of hanging.
            eventually([] { return LogCapture::text().find("wait callback exit") != std::string::npos; });
            calls.gate.post();
        });
        delete timer;
        EXPECT_EQ(calls.count(), 1u);
        releaser.join();
        EXPECT_NE(LogCapture::text().find("CTimer::Stop 'waited' wait callback exit!"), std::string::npos);
    }
}

#if defined(_WIN32)
// As a process ends, the system ends every thread but the one that runs the
// libraries' destructors (a timer held by a library's static object is
// destroyed there): a call that was under way never returns. Stopping and
// destroying its timer wait for the call only while its thread lives.
TEST(Timer, CallWhoseThreadEndedIsNotWaitedFor)
{
    struct Held {
        std::atomic<HANDLE> thread{nullptr};
        CSemaphore never;
        void onTimer(unsigned long)
        {
            // GetCurrentThread would return a pseudo handle that means whichever thread uses it,
            // so a real one is opened, with the rights that TerminateThread and
            // WaitForSingleObject need. Storing it also tells the test that the callback is
            // running.
            thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, GetCurrentThreadId());
            never.pend();
        }
    } held;
    auto* timer = new CTimer("ended");
    ASSERT_TRUE(timer->start(TimerProc(&Held::onTimer, &held), 0, 0, 0, 0));
    ASSERT_TRUE(eventually([&] { return held.thread.load() != nullptr; }));
    ASSERT_TRUE(TerminateThread(held.thread, 0));
    // TerminateThread can return before the thread is gone, so its end is awaited here.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held.thread, INFINITE));
    CloseHandle(held.thread);
    // On a thread of its own that a failing stop leaves behind.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> stopped = done->get_future();
    // The lambda holds its own reference to the promise: if the stop hangs, the test returns and
    // this detached thread must not write to a dead stack frame.
    std::thread([timer, done] {
        bool const result = timer->stopAndWait();
        delete timer;
        done->set_value(result);
    }).detach();
    // A hang guard: the stop has nothing to wait for.
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(60)))
        << "the stop waits for a call whose thread has ended";
    EXPECT_TRUE(stopped.get());
}
#endif

TEST(Timer, RunningCallShowsInTheDump)
{
    Calls calls;
    calls.gated = true;
    CTimer timer("shown");
    ASSERT_TRUE(timer.start(calls.proc(), 0, 100000, 0, 5000));
    // The call itself, not only its dispatch: a worker the pool had to make
    // is listed from its thread's start on, later on a loaded machine.
    bool const running = eventually([&] { return calls.running.load() > 0 && timer.isRunning(); });
    DumpRow const row = dumpRow("shown");
    std::string threads;
    {
        LogCapture log(4);
        CThreadManager::instance()->dumpThreads();
        threads = LogCapture::text();
    }
    calls.gate.post();  // before any check can end the test with the call held
    ASSERT_TRUE(running);
    ASSERT_TRUE(row.found);
    EXPECT_EQ(row.state, "Running");
    EXPECT_EQ(row.period, 100000u);
    EXPECT_EQ(row.timeout, 5000u);
    // The worker carries the timer's name while it runs the call.
    EXPECT_NE(threads.find("                   shown"), std::string::npos);
    timer.stopAndWait();
    EXPECT_FALSE(timer.isRunning());
}

TEST(Timer, IdlePoolIsTrimmedToItsLimit)
{
    int const parallel = 5;
    // Calls holds a mutex and atomics and cannot be moved, so the vector gets its full size at
    // once.
    std::vector<Calls> calls(parallel);
    std::vector<std::unique_ptr<CTimer>> timers;
    for (int i = 0; i < parallel; ++i) {
        // With all five calls held at the gate, the pool needs five workers at the same time,
        // which gives it something to trim.
        calls[i].gated = true;
        timers.emplace_back(new CTimer("parallel"));
        ASSERT_TRUE(timers.back()->start(calls[i].proc(), 0, 0, 0, 0));
    }
    for (int i = 0; i < parallel; ++i)
        ASSERT_TRUE(eventually([&] { return timers[i]->isRunning(); }));
    EXPECT_TRUE(CTimerManager::instance()->limitIdlePooled(2));
    for (int i = 0; i < parallel; ++i) {
        calls[i].gate.post();
        timers[i]->stopAndWait();
    }
    EXPECT_TRUE(eventually([] { return pooledThreads() == 2; })) << pooledThreads();
    // The manager outlives the test, so the limit of 2 must not stay in force.
    CTimerManager::instance()->limitIdlePooled(0);
}

// Timers started, stopped and restarted from several threads and from their
// own callbacks, while others read the schedule.
TEST(TimerStress, ConcurrentScheduling)
{
    struct Restarter {
        CTimer timer{"restarter"};
        std::atomic<int> calls{0};
        void onTimer(unsigned long)
        {
            // Every third call restarts the timer as a one-shot due in 1 ms, the others stop it:
            // calls 1 and 2 stop, 3 restarts, 4 stops. Either may collide with a start by the
            // driver.
            if (++calls % 3 == 0)
                timer.start(TimerProc(&Restarter::onTimer, this), 1, 0, 0, 0);
            else
                timer.stop(false);
        }
    };
    int const threads = 4;
    std::vector<std::unique_ptr<Restarter>> restarters;
    for (int i = 0; i < threads; ++i)
        restarters.emplace_back(new Restarter);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            CTimerManager::instance()->dumpTimers();
            CThread::sleep(1);
        }
    });
    std::vector<std::thread> drivers;
    for (int t = 0; t < threads; ++t) {
        drivers.emplace_back([&, t] {
            Restarter& mine = *restarters[t];
            Calls calls;
            CTimer own("driven");
            // The remainders mix the cases: i = 6 starts a one-shot with no delay, sets its period
            // to 2 and ends with stop(true), while i = 5 starts a periodic timer due in 2 ms and
            // ends with stopAndWait.
            for (int i = 0; i < 40; ++i) {
                own.start(calls.proc(), static_cast<unsigned int>(i % 3), i % 2 ? 2 : 0, 0, 0);
                mine.timer.start(TimerProc(&Restarter::onTimer, &mine), 0, 1, 0, 0);
                own.setPeriodTime(static_cast<unsigned int>(i % 4));
                if (i % 5 == 0)
                    own.stopAndWait();
                else
                    own.stop(i % 2 == 0);
                CThread::sleep(1);
            }
            // Both timers must be idle before this thread ends: own and calls are its locals, and
            // the restarter may have started itself again from its last call.
            own.stopAndWait();
            mine.timer.stopAndWait();
        });
    }
    for (auto& driver : drivers)
        driver.join();
    // Set only after all drivers have joined, so the reader keeps dumping the schedule while they
    // run, and before its join, which would otherwise never return.
    done = true;
    reader.join();
    for (auto& restarter : restarters)
        EXPECT_GT(restarter->calls.load(), 0);
}
