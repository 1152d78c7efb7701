/*
 * Runs callbacks after a delay, once or periodically, on pooled threads. One scheduler thread
 * wakes about every ten milliseconds, reads the clock and hands each due timer to an idle or newly
 * made worker, which runs the callback outside the lock, lets go of the timer and returns to the
 * pool. The CTimer methods edit the same sorted list under the same lock, so a callback may stop,
 * restart or retime its own timer. A timer has at most one call running; a turn that comes due
 * meanwhile is skipped.
 */
#include "Vedov/Timer.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Semaphore.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Corvane {
namespace Vedov {

// Uses this, so it fits only inside member functions; the ## drops the comma when no arguments
// follow the format.
#define VEDOV_TIMER_LOG(level, function, format, ...)                                                                  \
    logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] this:%p tid:%d, " format, __FILE__,  \
              __LINE__, static_cast<void const*>(this), CThread::getCurrentThreadID(), ##__VA_ARGS__)

namespace {
int const kNameSize = 32;
char const kPooledName[] = "[Pooled]";
int const kTickMs = 10;
int const kSchedulerWatchdogMs = 10000;

void copyName(char* target, const char* source)
{
    // strncpy adds no terminator when the source fills the space, so the last byte is set by hand.
    // A name keeps at most 31 characters, and null gives an empty one.
    std::strncpy(target, source ? source : "", kNameSize - 1);
    target[kNameSize - 1] = '\0';
}
}  // namespace

class CTimerThread;

// Everything but the statistics switch is guarded by the scheduler's lock.
struct TimerInternal {
    // In microseconds, and added up only for calls handed over with statistics on; nextCall and
    // lastCall are in milliseconds.
    UInt64 runTime = 0;
    UInt64 nextCall = 0;
    UInt64 lastCall = 0;
    unsigned int period = 0;
    unsigned int timeout = 0;
    TFunction1<void, unsigned long> callback;
    unsigned long param = 0;
    char name[kNameSize] = {};
    // A one-shot loses this mark as it comes due, so it can be running and no longer started.
    bool started = false;
    // Set when a one-shot is dispatched, not when its callback has returned; start clears it.
    bool called = false;
    TimerInternal* previous = nullptr;
    TimerInternal* next = nullptr;
    bool linked = false;
    // Set from the hand-over until the worker has finished the call, which is what keeps two calls
    // of one timer from overlapping.
    CTimerThread* worker = nullptr;
    std::atomic<bool> statistics{false};
};

// A pooled thread that runs one timer call at a time.
class CTimerThread : public CThread {
public:
    explicit CTimerThread(TimerManagerInternal& scheduler) : CThread(kPooledName, 64, 0, 0), m_scheduler(scheduler) {}
    ~CTimerThread() override { stop(); }

    // Ends an idle worker's loop and waits for its thread.
    void stop()
    {
        // Raised before the post, so that the woken loop sees it and leaves instead of running the
        // last callback again.
        m_exit = true;
        m_work.post();
        if (!isThreadOver())
            destroyThread();
    }

    // Handed over under the scheduler's lock, then published by m_work.
    TFunction1<void, unsigned long> m_callback;
    unsigned long m_param = 0;
    bool m_statistics = false;
    CSemaphore m_work{0};
    CTimerThread* m_nextIdle = nullptr;
    // Null between calls, and when the callback has destroyed its own timer; used only under the
    // scheduler's lock.
    TimerInternal* m_timer = nullptr;

private:
    void threadProc() override;

    TimerManagerInternal& m_scheduler;
    std::atomic<bool> m_exit{false};
};

struct TimerManagerInternal : public CThread {
    CTimerThread* idle = nullptr;
    // The scheduler's last clock reading, not the present moment; delays are counted from it.
    UInt64 now;
    TimerInternal* schedule = nullptr;
    CRecursiveMutex lock;
    // A value below 1 means that the pool is never trimmed.
    int idleLimit = -1;
    int idleCount = 0;

    // The thread is started in the body, when the lock and the list it works on are already built.
    TimerManagerInternal() : CThread("TimerManager", 1, 0, 0), now(CTime::getCurrentMilliSecond()) { createThread(); }

    // Made on first use and kept for the life of the process: calls may
    // still be running on pooled threads while the process ends, and they
    // come back to this lock.
    static TimerManagerInternal& get()
    {
        static TimerManagerInternal* const scheduler = [] {
            TimerManagerInternal* const made = new TimerManagerInternal;
            existing().store(made);
            return made;
        }();
        return *scheduler;
    }
    // Lets the timer's destructor ask whether a scheduler was ever made without making one.
    static std::atomic<TimerManagerInternal*>& existing()
    {
        static std::atomic<TimerManagerInternal*> scheduler{nullptr};
        return scheduler;
    }

    // Before the first timer due at the same time or later: among timers
    // due together the one linked last comes first.
    void link(TimerInternal* timer)
    {
        TimerInternal* before = nullptr;
        TimerInternal* at = schedule;
        while (at && at->nextCall < timer->nextCall) {
            before = at;
            at = at->next;
        }
        // The timer must not be linked already, or its old neighbours would still point to it.
        timer->previous = before;
        timer->next = at;
        if (before)
            before->next = timer;
        else
            schedule = timer;
        if (at)
            at->previous = timer;
        timer->linked = true;
    }

    void unlink(TimerInternal* timer)
    {
        if (!timer->linked)
            return;
        if (timer->previous)
            timer->previous->next = timer->next;
        else
            schedule = timer->next;
        if (timer->next)
            timer->next->previous = timer->previous;
        timer->previous = timer->next = nullptr;
        timer->linked = false;
    }

    bool dispatch(TimerInternal* timer);
    void putTimerThread(CTimerThread* pThread);

protected:
    void threadProc() override;
};

// The caller holds the lock. The timer is rescheduled or finished first and a worker is sought
// afterwards, so on false the callback was not handed over, yet a periodic timer keeps its place
// in the schedule.
bool TimerManagerInternal::dispatch(TimerInternal* timer)
{
    unlink(timer);
    UInt64 const t = now;
    if (timer->period != 0) {
        // Missed turns are dropped but the rhythm is kept: with nextCall 100, period 30 and t 175,
        // 75 / 30 + 1 is 3, so the next call falls at 190. The result is later than t, which lets
        // the scheduler's loop come to an end.
        if (timer->nextCall <= t)
            timer->nextCall += UInt64{timer->period} * ((t - timer->nextCall) / timer->period + 1);
        link(timer);
    } else {
        timer->started = false;
        timer->called = true;
    }
    if (timer->worker)
        return false;  // the last call still runs: this one is skipped
    timer->lastCall = t;
    CTimerThread* worker = idle;
    if (worker) {
        idle = worker->m_nextIdle;
        worker->m_nextIdle = nullptr;
        --idleCount;
    } else {
        worker = new (std::nothrow) CTimerThread(*this);
        if (!worker)
            return false;
        if (!worker->createThread()) {
            delete worker;
            return false;
        }
    }
    // The worker reads what is set here only after the post wakes it, so everything must be in
    // place before that.
    worker->setThreadName(timer->name);
    worker->setTimeout(static_cast<int>(timer->timeout));
    worker->m_callback = timer->callback;
    worker->m_param = timer->param;
    // The call keeps its own copy: if the switch were read again at the end, turning it on during
    // a call would add a whole clock reading to runTime, as begun would be 0.
    worker->m_statistics = timer->statistics;
    worker->m_timer = timer;
    timer->worker = worker;
    worker->m_work.post();
    return true;
}

void TimerManagerInternal::putTimerThread(CTimerThread* pThread)
{
    VEDOV_ASSERT(pThread);
    lock.enter();
    pThread->m_nextIdle = idle;
    idle = pThread;
    ++idleCount;
    CTimerThread* surplus = nullptr;
    // The returning worker runs this itself, but it heads the list and the limit is at least 1, so
    // it never deletes itself. With a limit of 2 and workers A, B, C in the list, last stops at B
    // and C is surplus.
    if (idleLimit >= 1 && idleCount > idleLimit) {
        CTimerThread* last = idle;
        for (int kept = 1; kept < idleLimit; ++kept)
            last = last->m_nextIdle;
        surplus = last->m_nextIdle;
        last->m_nextIdle = nullptr;
        idleCount = idleLimit;
    }
    lock.leave();
    // Each delete waits for a thread to end, so it is done without the lock, which would hold up
    // the other timers.
    while (surplus) {
        CTimerThread* const next = surplus->m_nextIdle;
        delete surplus;  // stops its thread first
        surplus = next;
    }
}

void TimerManagerInternal::threadProc()
{
    while (looping()) {
        CThread::sleep(kTickMs);
        lock.enter();
        UInt64 const reading = CTime::getCurrentMilliSecond();
        setTimeout(kSchedulerWatchdogMs, reading);
        // The list is not looked at again until the clock has moved by a millisecond.
        if (reading == now) {
            lock.leave();
            continue;
        }
        if (reading < now)
            VEDOV_ASSERT(0);
        now = reading;
        // The head is the earliest, so the loop can stop at the first timer not yet due. The test
        // is strict: a timer set for 1025 goes out at a reading of 1026 or later. dispatch takes
        // the head out or moves it past now.
        while (schedule && schedule->nextCall < now)
            dispatch(schedule);
        lock.leave();
    }
}

void CTimerThread::threadProc()
{
    while (looping()) {
        m_work.pend();
        if (m_exit)
            break;
        UInt64 const begun = m_statistics ? CTime::getCurrentMicroSecond() : 0;
        // A timer started with an empty delegate has nothing to call.
        if (m_callback)
            m_callback(m_param);
        setTimeout(0);
        setThreadName(kPooledName);
        m_scheduler.lock.enter();
        // A timer freed by its own callback has already let go of this worker.
        if (m_timer) {
            if (m_statistics)
                m_timer->runTime += CTime::getCurrentMicroSecond() - begun;
            // The timer is released before the worker is pooled. In between, the timer may already
            // get another worker, while this one cannot be handed out until it is in the idle
            // list.
            m_timer->worker = nullptr;
            m_timer = nullptr;
        }
        m_scheduler.lock.leave();
        m_scheduler.putTimerThread(this);
    }
}

CTimer::CTimer(const char* name) : m_internal(new (std::nothrow) TimerInternal)
{
    VEDOV_ASSERT(m_internal);
    VEDOV_ASSERT(name);
    copyName(m_internal->name, name);
}

CTimer::~CTimer()
{
    // Without a scheduler no timer was ever started, so no other thread can hold this record.
    TimerManagerInternal* const scheduler = TimerManagerInternal::existing().load();
    if (!scheduler) {
        delete m_internal;
        return;
    }
    stopAndWait();
    // A call that ended just now may have started the timer again; the
    // record goes only once it is unscheduled with no call running.
    int const self = CThread::getCurrentThreadID();
    scheduler->lock.enter();
    for (;;) {
        scheduler->unlink(m_internal);
        m_internal->started = false;
        // Done when no call runs, when the call runs on this very thread, or when its thread has
        // ended without finishing it.
        if (!m_internal->worker || m_internal->worker->getThreadID() == self || m_internal->worker->isThreadOver())
            break;
        // The worker needs the lock to let go of the timer, so it must be free during the sleep.
        scheduler->lock.leave();
        CThread::sleep(kTickMs);
        scheduler->lock.enter();
    }
    // Only when the callback itself destroys its timer is a call still running.
    if (m_internal->worker)
        m_internal->worker->m_timer = nullptr;
    delete m_internal;
    m_internal = nullptr;
    scheduler->lock.leave();
}

bool CTimer::start(TFunction1<void, unsigned long> proc, unsigned int delay, unsigned int period, unsigned long param,
                   unsigned int timeout)
{
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    TimerInternal& timer = *m_internal;
    scheduler.lock.enter();
    timer.callback = proc;
    // Counted from the last tick: with now at 1000, a delay of 25 gives 1025.
    timer.nextCall = scheduler.now + delay;
    timer.period = period;
    timer.timeout = timeout;
    timer.param = param;
    timer.called = false;
    // Every start turns statistics off, so enableStat has to be called after it.
    timer.statistics = false;
    // A timer already scheduled is moved to its new place instead of being entered twice.
    scheduler.unlink(&timer);
    scheduler.link(&timer);
    timer.started = true;
    // Without a delay the call is handed over at once from the caller's thread. The result is then
    // false if the previous call still runs or no worker can be had; with a delay it is always
    // true.
    bool const result = delay == 0 ? scheduler.dispatch(&timer) : true;
    scheduler.lock.leave();
    return result;
}

bool CTimer::stop(bool callNow)
{
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    TimerInternal& timer = *m_internal;
    scheduler.lock.enter();
    if (!timer.started) {
        scheduler.lock.leave();
        return false;
    }
    scheduler.unlink(&timer);
    timer.started = false;
    // callNow counts only for a one-shot, whose pending call is brought forward instead of
    // dropped. A call already under way is not waited for here.
    bool const result = timer.period == 0 && callNow ? scheduler.dispatch(&timer) : true;
    scheduler.lock.leave();
    return result;
}

bool CTimer::stopAndWait()
{
    stop(false);
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    TimerInternal& timer = *m_internal;
    scheduler.lock.enter();
    // A callback may stop its own timer: it must not wait for itself. Nor
    // is a call waited for whose thread has ended without it: as a process
    // ends, the system ends every thread but the one that runs the
    // libraries' destructors, and a call under way then never returns.
    if (timer.worker && timer.worker->getThreadID() != CThread::getCurrentThreadID()) {
        // Logs on the first pass and then every 500 passes of 10 ms, about every five seconds. The
        // worker field is tested again under the lock after each sleep.
        for (unsigned long passes = 0; timer.worker && !timer.worker->isThreadOver(); ++passes) {
            if (passes % 500 == 0) {
                VEDOV_TIMER_LOG(4, "CTimer::stopAndWait", "CTimer::Stop '%s' wait callback exit!\n", timer.name);
            }
            scheduler.lock.leave();
            CThread::sleep(kTickMs);
            scheduler.lock.enter();
        }
    }
    scheduler.lock.leave();
    return true;
}

void CTimer::setPeriodTime(unsigned int period)
{
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    TimerInternal& timer = *m_internal;
    scheduler.lock.enter();
    if (timer.started)
        scheduler.unlink(&timer);
    // The new period is measured from the previous turn: nextCall 1300 with the period cut from
    // 300 to 100 gives 1100. The list is sorted by nextCall, so a started timer is taken out
    // before the change and linked again after it.
    timer.nextCall = timer.nextCall - timer.period + period;
    timer.period = period;
    if (timer.started)
        scheduler.link(&timer);
    scheduler.lock.leave();
}

const char* CTimer::getName() { return m_internal->name; }

void CTimer::setName(const char* name)
{
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    scheduler.lock.enter();
    copyName(m_internal->name, name);
    scheduler.lock.leave();
}

bool CTimer::isStarted()
{
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    scheduler.lock.enter();
    bool const started = m_internal->started;
    scheduler.lock.leave();
    return started;
}

bool CTimer::isCalled()
{
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    scheduler.lock.enter();
    bool const called = m_internal->called;
    scheduler.lock.leave();
    return called;
}

bool CTimer::isRunning()
{
    TimerManagerInternal& scheduler = TimerManagerInternal::get();
    scheduler.lock.enter();
    bool const running = m_internal->worker != nullptr;
    scheduler.lock.leave();
    return running;
}

// Needs no lock, as the switch is atomic. It affects calls handed over later, not the one now
// running.
void CTimer::enableStat(bool enable) { m_internal->statistics = enable; }

CTimerManager::CTimerManager() : m_internal(&TimerManagerInternal::get())
{
    VEDOV_TIMER_LOG(5, "CTimerManager::CTimerManager", "CTimerManager::CTimerManager()>>>>>>>>>\n");
}

CTimerManager* CTimerManager::instance()
{
    // Never deleted, so it can still be used while static objects are being destroyed.
    static CTimerManager* const manager = new CTimerManager;
    return manager;
}

void CTimerManager::dumpTimers()
{
    TimerManagerInternal& scheduler = *m_internal;
    scheduler.lock.enter();
    char const* const function = "CTimerManager::dumpTimers";
    logFilter(4, "Unknown", __FILE__, function, __LINE__, "Unknown", "Timers: ( %llu Milli-Seconds Elapsed )\n",
              static_cast<unsigned long long>(scheduler.now));
    logFilter(4, "Unknown", __FILE__, function, __LINE__, "Unknown",
              "            Name            NextTime RunningTime Period   Used/Timeout State\n");
    logFilter(4, "Unknown", __FILE__, function, __LINE__, "Unknown",
              "____________________________________________________________________________\n");
    // Lists the scheduled timers only: a stopped timer, or a one-shot whose call is under way,
    // does not appear.
    for (TimerInternal* timer = scheduler.schedule; timer; timer = timer->next) {
        int const used = timer->worker ? static_cast<int>(scheduler.now - timer->lastCall) : 0;
        logFilter(4, "Unknown", __FILE__, function, __LINE__, "Unknown", "%24s %11llu %11llu %6lu %6d/%6lu %s\n",
                  timer->name, static_cast<unsigned long long>(timer->nextCall),
                  static_cast<unsigned long long>(timer->runTime / 1000), static_cast<unsigned long>(timer->period),
                  used, static_cast<unsigned long>(timer->timeout), timer->worker ? "Running" : "Idle");
    }
    logFilter(4, "Unknown", __FILE__, function, __LINE__, "Unknown", "\n");
    scheduler.lock.leave();
}

bool CTimerManager::limitIdlePooled(int count)
{
    m_internal->lock.enter();
    // Trims nothing by itself; putTimerThread applies the new limit when the next worker comes
    // back.
    m_internal->idleLimit = count;
    m_internal->lock.leave();
    return true;
}

}  // namespace Vedov
}  // namespace Corvane
