#include "NetTimer.h"

#include "TimerHeap.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"
#include "Core/NetLog.h"

#include <atomic>
#include <cstdint>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

namespace {

// Margin of a sweep: what expires within it goes out with this look.
UInt64 const kSweepMargin = 1000;
int const kPollMilliseconds = 5;

struct TimerState {
    CTimerHeap heap;
    Vedov::CThreadLite* thread = nullptr;
    Vedov::CMutex lock;
    Vedov::CSemaphore wake{0};
    // Earliest expiry in the heap, 0 when no timer waits. Read by the timer
    // thread between sweeps without the lock.
    std::atomic<UInt64> next{0};
    // Expiry chains of one sweep, one per pool, and the pools that have one.
    EventRecord* chains[kMaxPools] = {};
    unsigned short chainPools[kMaxPools] = {};
    unsigned short chainCount = 0;
};

TimerState& state()
{
    static TimerState* instance = new TimerState;
    return *instance;
}

void sweep(TimerState& s, UInt64 now)
{
    while (EventRecord* record = s.heap.PopExpired(now + kSweepMargin)) {
        int const index = static_cast<int>(INDEX_OF_ID(record->handler));
        if (s.chains[index] == nullptr)
            s.chainPools[s.chainCount++] = static_cast<unsigned short>(index);
        record->next = s.chains[index];
        s.chains[index] = record;
    }
    for (unsigned short i = 0; i < s.chainCount; ++i) {
        int const index = s.chainPools[i];
        EventRecord* chain = s.chains[index];
        s.chains[index] = nullptr;
        deliverToPool(index, chain);
    }
    s.chainCount = 0;
    CMutexGuard guard(s.lock);
    s.next = s.heap.Top();
}

void timerThread(Vedov::CThreadLite& thread)
{
    TimerState& s = state();
    while (thread.looping()) {
        while (thread.looping() && s.next.load() != 0) {
            UInt64 const now = Vedov::CTime::getCurrentMicroSecond();
            if (s.next.load() <= now)
                sweep(s, now);
            Vedov::CThread::sleep(kPollMilliseconds);
        }
        s.wake.pend();
    }
}

}  // namespace

int CNetTimer::Start()
{
    TimerState& s = state();
    // Timers left from an earlier run of the reactor belong to handlers and
    // pools that are gone; their ids would name handlers of the new run.
    for (EventRecord* stale = s.heap.TakeAll(); stale != nullptr;) {
        EventRecord* next = stale->next;
        releaseEventRecord(stale);
        stale = next;
    }
    {
        CMutexGuard guard(s.lock);
        s.next = 0;
    }
    s.thread =
        new Vedov::CThreadLite(Vedov::TFunction1<void, Vedov::CThreadLite&>(&timerThread), "Timer_Thread", 64, 0, 0);
    s.thread->createThread();
    return 0;
}

void CNetTimer::Stop()
{
    TimerState& s = state();
    if (s.thread == nullptr)
        return;
    s.thread->cancelThread();
    s.wake.post();
    while (!s.thread->isThreadOver())
        Vedov::CThread::sleep(1);
    delete s.thread;
    s.thread = nullptr;
}

long CNetTimer::Arm(Int64 handlerId, Int64 interval)
{
    if (interval < 0) {
        // A negative interval is a caller's mistake, not a request for the
        // longest timer there is.
        NETKIT_LOG(2, "Corvane::Netkit::CNetTimer::Arm", "Set timer's value is negative: %lld\n",
                   static_cast<long long>(interval));
        return -1;
    }
    Int64 const id = takePoolId(static_cast<int>(INDEX_OF_ID(handlerId)));
    if (id == 0)
        return -1;
    EventRecord* record = takeEventRecord(id);
    record->handler = handlerId;
    record->interval = static_cast<UInt64>(interval);
    return static_cast<long>(static_cast<std::int32_t>(set_timer(record)));
}

Int64 CNetTimer::set_timer(EventRecord* record)
{
    if (record == nullptr)
        return 0;
    UInt64 const now = Vedov::CTime::getCurrentMicroSecond();
    if (record->interval > TimerMath::kMaxInterval)
        NETKIT_LOG(2, "Corvane::Netkit::CNetTimer::set_timer",
                   "Set timer's value is too big,it will be reduce to 24h.\n");
    record->interval = TimerMath::clampInterval(record->interval);
    record->expiry = TimerMath::expiry(now, record->interval);
    Int64 const id = record->kind;
    TimerState& s = state();
    CMutexGuard guard(s.lock);
    UInt64 const top = s.heap.Push(record);
    if (top != 0) {
        UInt64 const before = s.next.exchange(top);
        if (before == 0)
            s.wake.post();
    }
    return id;
}

void CNetTimer::Destroy(long timerId)
{
    if (timerId >= 0)
        return;
    EventRecord* record = state().heap.Remove(static_cast<Int64>(timerId));
    if (record == nullptr)
        return;
    releasePoolId(record->kind);
    releaseEventRecord(record);
}

void CNetTimer::DropPool(int index)
{
    TimerState& s = state();
    CMutexGuard guard(s.lock);
    EventRecord* all = s.heap.TakeAll();
    while (all != nullptr) {
        EventRecord* next = all->next;
        all->next = nullptr;
        if (INDEX_OF_ID(all->handler) == index)
            releaseEventRecord(all);
        else
            s.heap.Push(all);
        all = next;
    }
    // The earliest left may be later than before; the thread finds out on
    // its next look.
    s.next = s.heap.Top();
}

void CNetTimer::Dispatch(EventRecord* record, CThreadPool* pool)
{
    Vedov::Int64 result = -1;
    CNetHandler* handler = pool->lookup(record->handler);
    if (handler != nullptr) {
        result = handler->handle_timeout(static_cast<long>(static_cast<std::int32_t>(record->kind)));
        handler->DecRef();
    }
    if (result >= 0) {
        if (result > 0)
            record->interval = static_cast<UInt64>(result);
        set_timer(record);
        return;
    }
    pool->releaseId(record->kind);
    releaseEventRecord(record);
}

}  // namespace Netkit
}  // namespace Corvane
