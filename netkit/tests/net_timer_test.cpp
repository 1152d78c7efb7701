/*
 * Checks timers at three levels: the heap by itself, the interval arithmetic, and timers firing on
 * live reactor threads. The reactor tests arm timers on a handler that records each expiry through
 * its signal, while the test thread waits on conditions over those records. To show that something
 * stays silent, they wait for a later timer and then look at what was recorded. Handlers are
 * closed, and the close waited for, before they are destroyed and before their pool is torn down.
 */
#include "Core/NetTimer.h"
#include "Core/TimerHeap.h"
#include "Netkit/NetHandler.h"
#include "Netkit/NetThread.h"

#include "test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;
using Corvane::Vedov::Int64;
using Corvane::Vedov::UInt64;

namespace {

// The heap holds the record after Push; whoever gets it back from PopExpired, Remove or TakeAll
// deletes it.
EventRecord* timerRecord(Int64 id, UInt64 expiry)
{
    EventRecord* r = new EventRecord();
    r->kind = id;
    r->expiry = expiry;
    return r;
}

std::vector<UInt64> drain(CTimerHeap& heap)
{
    std::vector<UInt64> out;
    // The largest possible time makes every record count as expired, so null can only mean an
    // empty heap.
    while (EventRecord* r = heap.PopExpired(~0ULL)) {
        out.push_back(r->expiry);
        delete r;
    }
    return out;
}

TEST(TimerHeap, PopsInExpiryOrderAcrossGrowthAndRemovals)
{
    CTimerHeap heap;
    std::mt19937 rng(7);
    std::vector<UInt64> kept;
    std::vector<Int64> removed;
    // More than the 200 first slots, with repeated expiries.
    for (int i = 0; i < 700; ++i) {
        // Expiries run from 1 to 400, so 700 draws must repeat some, and none is 0, the value Top
        // gives for an empty heap.
        UInt64 expiry = 1 + rng() % 400;
        Int64 id = -1000 - i;
        heap.Push(timerRecord(id, expiry));
        // Every fifth record goes, 140 of 700, leaving holes throughout the heap that Remove has
        // to close without upsetting the order.
        if (i % 5 == 0)
            removed.push_back(id);
        else
            kept.push_back(expiry);
    }
    for (Int64 id : removed) {
        EventRecord* r = heap.Remove(id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, id);
        delete r;
    }
    // The ids pushed run from -1000 down to -1699, so this one was never there.
    EXPECT_EQ(heap.Remove(-5), nullptr);
    EXPECT_EQ(heap.Count(), static_cast<int>(kept.size()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(drain(heap), kept);
    EXPECT_EQ(heap.Top(), 0u);
}

TEST(TimerHeap, ReportsANewEarliestAndPopsOnlyWhatExpired)
{
    CTimerHeap heap;
    // Push answers with the earliest expiry when the new record becomes first, and 0 otherwise. A
    // null record adds nothing and returns the current earliest: 0 here, 20 once the heap is
    // filled.
    EXPECT_EQ(heap.Push(nullptr), 0u);
    EXPECT_EQ(heap.Push(timerRecord(-300, 50)), 50u);
    EXPECT_EQ(heap.Push(timerRecord(-301, 70)), 0u);
    EXPECT_EQ(heap.Push(timerRecord(-302, 50)), 0u);  // equal expiry does not move up
    EXPECT_EQ(heap.Push(timerRecord(-303, 20)), 20u);
    EXPECT_EQ(heap.Push(nullptr), 20u);
    EXPECT_EQ(heap.PopExpired(19), nullptr);
    // Three records are due at 50 (20, 50 and 50), but a call hands out just one, the earliest.
    EventRecord* first = heap.PopExpired(50);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, -303);
    delete first;
    // TakeAll empties the heap into a list linked through next, so next must be read before its
    // record is deleted.
    EventRecord* chain = heap.TakeAll();
    int count = 0;
    while (chain != nullptr) {
        EventRecord* next = chain->next;
        delete chain;
        chain = next;
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(heap.Count(), 0);
}

// Intervals are in microseconds. Asking for 0 gives 3000, and from 1000000 the expiry is 1000000 +
// 3000 - 2000 = 1001000. Since the 3 ms floor exceeds the 2 ms early aim, an expiry always lies
// after the time it was computed from.
TEST(TimerMath, IntervalsAreClampedAndAimedEarly)
{
    struct Case {
        UInt64 asked;
        UInt64 used;
    } const cases[] = {
        {0, 3000},
        {1000, 3000},
        {2999, 3000},
        {3000, 3000},
        {100000, 100000},
        {86400000000ULL, 86400000000ULL},
        {90000000000ULL, 86400000000ULL},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(TimerMath::clampInterval(c.asked), c.used) << c.asked;
        EXPECT_EQ(TimerMath::expiry(1000000, TimerMath::clampInterval(c.asked)), 1000000 + c.used - 2000) << c.asked;
    }
}

typedef std::chrono::steady_clock Clock;

// Records every expiry and answers with the next scripted result (-1 once
// the script is used up).
class TimerUser : public CNetHandler {
public:
    explicit TimerUser(int pool = 0) : CNetHandler(pool) {}
    using CNetHandler::DestroyTimer;
    using CNetHandler::SetTimer;

    Int64 handle_timeout(long id) override
    {
        Int64 result = -1;
        signal.update([&] {
            fired.push_back(id);
            times.push_back(Clock::now());
            // The id is already recorded, so the first expiry has size 1 and reads script[0].
            if (fired.size() <= script.size())
                result = script[fired.size() - 1];
        });
        return result;
    }
    int handle_close(CNetHandler*) override
    {
        signal.update([&] { closed = true; });
        return 0;
    }
    void closeAndWait()
    {
        // A reactor thread may still be inside a callback when Close returns; only after
        // handle_close has run may the test let the handler go.
        Close();
        ASSERT_TRUE(signal.waitFor([&] { return closed; }));
    }
    size_t count()
    {
        size_t n = 0;
        signal.update([&] { n = fired.size(); });
        return n;
    }

    Signal signal;
    std::vector<Int64> script;
    std::vector<long> fired;
    std::vector<Clock::time_point> times;
    bool closed = false;
};

class NetTimers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0); }
    // Runs after the test body's locals are destroyed, so handlers must be closed within the body.
    void TearDown() override { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }
};

TEST_F(NetTimers, ResultsRepeatChangeAndEndTheTimer)
{
    TimerUser user;
    // The result steers the timer: 0 repeats the current interval, a positive value replaces it,
    // and -1 ends it. The gaps are thus 100, 100, 50 and 50 ms.
    user.script = {0, 50000, 0, -1};
    // Taken before arming, so a delay in SetTimer can only lengthen the first measured gap.
    Clock::time_point const armed = Clock::now();
    long id = user.SetTimer(100000);
    ASSERT_LT(id, -101);
    EXPECT_EQ(INDEX_OF_ID(id), 0);
    ASSERT_TRUE(user.signal.waitFor([&] { return user.fired.size() == 4; }));
    for (long fired : user.fired)
        EXPECT_EQ(fired, id);
    // Never before its time: 100 ms less the 2 ms early aim and 1 ms margin;
    // then 100 ms again, then 50 ms twice.
    using std::chrono::microseconds;
    EXPECT_GE(user.times[0] - armed, microseconds(97000));
    EXPECT_GE(user.times[1] - user.times[0], microseconds(97000));
    EXPECT_GE(user.times[2] - user.times[1], microseconds(47000));
    EXPECT_GE(user.times[3] - user.times[2], microseconds(47000));
    // Ended: a later timer fires, the ended one stays silent.
    user.script.push_back(-1);
    // 200 ms is four times the ended timer's last interval, so a leftover expiry would land in
    // fired[4] first.
    long later = user.SetTimer(200000);
    ASSERT_TRUE(user.signal.waitFor([&] { return user.fired.size() == 5; }));
    EXPECT_EQ(user.fired[4], later);
    user.closeAndWait();
    EXPECT_EQ(user.count(), 5u);
}

TEST_F(NetTimers, RefusedTimersAndDestroyedTimers)
{
    TimerUser user;
    for (Int64 bad : {Int64(-1), Int64(-5), Int64(-86400000000LL)})
        EXPECT_EQ(user.SetTimer(bad), -1) << bad;
    // A destroyed timer never fires; one armed after it still does.
    long doomed = user.SetTimer(100000);
    user.DestroyTimer(doomed);
    user.DestroyTimer(doomed);
    user.DestroyTimer(-6553600 - 7 * 256);  // never issued
    // Due 500 ms after the destroyed timer would have been, so a surviving one would show up as
    // fired[0].
    long sentinel = user.SetTimer(600000);
    ASSERT_TRUE(user.signal.waitFor([&] { return !user.fired.empty(); }));
    EXPECT_EQ(user.fired[0], sentinel);
    user.DestroyTimer(sentinel);  // already ended
    user.closeAndWait();
    EXPECT_EQ(user.SetTimer(100000), -1);
    EXPECT_EQ(user.count(), 1u);
}

TEST_F(NetTimers, ManyTimersInSeveralPoolsFireOnceEach)
{
    int pool = CNetThread::CreatePrivatePool(2, false);
    ASSERT_GE(pool, 1);
    int const kUsers = 120;
    std::vector<TimerUser*> users;
    std::mt19937 rng(3);
    for (int i = 0; i < kUsers; ++i) {
        users.push_back(new TimerUser(i % 2 == 0 ? 0 : pool));
        ASSERT_NE(users.back()->SetTimer(3000 + rng() % 40000), -1);
    }
    for (TimerUser* u : users)
        ASSERT_TRUE(u->signal.waitFor([&] { return u->fired.size() == 1; }));
    for (TimerUser* u : users) {
        // Counting after the close also catches a second expiry that came after the wait above.
        u->closeAndWait();
        EXPECT_EQ(u->count(), 1u);
        // A timer id carries its handler's index, which leads an expiry back to its owner.
        EXPECT_EQ(INDEX_OF_ID(u->fired[0]), INDEX_OF_ID(u->GetID()));
        delete u;
    }
    EXPECT_EQ(CNetThread::DestroyPrivatePool(pool), 0);
}

// A timer left waiting when the reactor stops must not reach the handler
// that gets the same id after a restart.
TEST(NetTimerLife, TimersDoNotOutliveTheReactor)
{
    ASSERT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    long oldId = 0;
    {
        TimerUser first;
        oldId = first.GetID();
        ASSERT_NE(first.SetTimer(150000), -1);
        first.closeAndWait();
    }
    ASSERT_EQ(CNetThread::DestroyThreadPool(), 0);
    ASSERT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    TimerUser second;
    // The reused id is the point of the test: with a different one, a stale expiry would miss this
    // handler anyway.
    ASSERT_EQ(second.GetID(), oldId);
    TimerUser witness;
    // The stale timer was due 150 ms after arming; this one fires well past that.
    witness.SetTimer(600000);
    ASSERT_TRUE(witness.signal.waitFor([&] { return !witness.fired.empty(); }));
    EXPECT_EQ(second.count(), 0u);
    second.closeAndWait();
    witness.closeAndWait();
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
}

// Likewise for a private pool destroyed and made again with its index.
TEST(NetTimerLife, TimersDoNotOutliveTheirPrivatePool)
{
    ASSERT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    // Lives in pool 0, so it keeps running while the private pool is destroyed and made again.
    TimerUser witness;
    witness.script = {600000, -1};
    witness.SetTimer(100000);
    int pool = CNetThread::CreatePrivatePool(1, false);
    ASSERT_GE(pool, 1);
    long oldId = 0;
    {
        TimerUser first(pool);
        oldId = first.GetID();
        ASSERT_NE(first.SetTimer(150000), -1);
        first.closeAndWait();
    }
    ASSERT_EQ(CNetThread::DestroyPrivatePool(pool), 0);
    // Both the pool index and the handler's id must come back the same, or a stale timer would
    // have nobody to reach.
    ASSERT_EQ(CNetThread::CreatePrivatePool(1, false), pool);
    TimerUser second(pool);
    ASSERT_EQ(second.GetID(), oldId);
    // The witness's first expiry may come before or after the restart of
    // the pool; its second is well after the stale timer was due.
    ASSERT_TRUE(witness.signal.waitFor([&] { return witness.fired.size() == 2; }));
    EXPECT_EQ(second.count(), 0u);
    second.closeAndWait();
    witness.closeAndWait();
    EXPECT_EQ(CNetThread::DestroyPrivatePool(pool), 0);
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
}

}  // namespace
