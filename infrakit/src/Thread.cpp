/*
 * Starts, stops, names and times threads, and keeps a process-wide list of their records.
 * createThread starts ThreadInternal::body, which enters the list, calls the owner's threadProc,
 * leaves the list and clears running last. A stop is a request: looping turns false, and
 * destroyThread or a destructor waits for the body to end. CThreadLite runs a delegate as its
 * threadProc, and CThreadManager reads the list for dumps and look-ups. Where both locks are
 * needed, the list lock comes before a record's lock; the opposite order could deadlock.
 */
#include "Vedov/Thread.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Time.h"
#include "ThreadPlatform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Corvane {
namespace Vedov {

// Uses this, so it works only in member functions; the static body calls logFilter directly. The
// format must be a string literal, because it is joined to the prefix at compile time.
#define VEDOV_THREAD_LOG(level, function, format, ...)                                                                 \
    logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] this:%p tid:%d, " format, __FILE__,  \
              __LINE__, static_cast<void const*>(this), CThread::getCurrentThreadID(), ##__VA_ARGS__)

namespace {
// Counts the terminating zero, so a name keeps at most 31 characters.
int const kNameSize = 32;
char const kNoName[] = "Nonamed";
}  // namespace

struct ThreadManagerInternal {
    ThreadInternal* head = nullptr;
    CMutex listLock;
    // Stays -1 until registerMainThread runs; dumpThreads prints it.
    std::atomic<int> mainThreadId{-1};

    // Lives as long as the process: threads may still end while the
    // process's static objects are being destroyed.
    static ThreadManagerInternal& get()
    {
        static ThreadManagerInternal* const registry = new ThreadManagerInternal;
        return *registry;
    }

    void add(ThreadInternal* record);
    void remove(ThreadInternal* record);
    // Runs visit on every record, newest first, under the list lock.
    template <class Visit>
    void forEach(Visit visit);
};

struct ThreadInternal {
    // The "handle" of the thread's interface: open from createThread until a
    // stop closes it. The system's thread object itself stays in osThread
    // until the next run or the destructor, so that the end of a cancelled
    // or killed body can still be seen.
    bool handleOpen = false;
    Platform::ThreadHandle* osThread = nullptr;
    // Goes back to 0 as the body's last step or after a kill. The destructor waits on it before it
    // frees the record.
    std::atomic<int> running{0};
    int policy;
    int priority;
    int stackSize;
    // Is -1 from createThread until the body stores its own id, and keeps that id after the body
    // ends.
    std::atomic<int> threadId{-1};
    char name[kNameSize];
    ThreadInternal* previous = nullptr;
    ThreadInternal* next = nullptr;
    // On the clock of getCurrentMilliSecond; 0 means that no deadline is set.
    std::atomic<UInt64> deadline{0};
    // True from createThread until a stop is asked for or the body ends. The body can poll it
    // through looping() to learn when to leave.
    std::atomic<bool> looping{false};
    // Set by the first destroyThread of a run so that a second one is refused; createThread clears
    // it.
    bool destroyed = false;
    ThreadManagerInternal* registry;
    CThread* owner;
    CMutex lock;

    ThreadInternal(CThread* owner_, int priority_, int policy_, int stackSize_)
        : policy(policy_), priority(priority_), stackSize(stackSize_), registry(&ThreadManagerInternal::get()),
          owner(owner_)
    {
        std::strcpy(name, kNoName);
    }

    // Needs both flags: after a cancel looping is false while the body still runs, and during
    // createThread looping is true before running is.
    bool over() const { return running.load() == 0 && !looping.load(); }
    bool pastDeadline(UInt64 now) const
    {
        UInt64 const when = deadline.load();
        // The deadline itself is still in time: with 1500 set, 1500 is not past and 1501 is.
        return when != 0 && when < now;
    }
    // The name as it is now; other threads rename timer workers.
    std::string currentName()
    {
        lock.enter();
        std::string const copy(name);
        lock.leave();
        return copy;
    }

    // Called only when no body needs the thread object any more: before a new run and in the
    // destructor.
    void releaseOsThread()
    {
        Platform::releaseThread(osThread);
        osThread = nullptr;
    }

    static void body(void* raw);
};

void ThreadManagerInternal::add(ThreadInternal* record)
{
    listLock.enter();
    record->previous = nullptr;
    record->next = head;
    if (head)
        head->previous = record;
    head = record;
    listLock.leave();
}

void ThreadManagerInternal::remove(ThreadInternal* record)
{
    listLock.enter();
    // A record with no predecessor moves head only if it is the head, so removing one that is not
    // listed leaves the list intact.
    if (record->previous)
        record->previous->next = record->next;
    else if (head == record)
        head = record->next;
    if (record->next)
        record->next->previous = record->previous;
    record->previous = record->next = nullptr;
    listLock.leave();
}

// The lock is held for the whole walk, so no record can be linked or unlinked meanwhile. A visit
// that returns false ends the walk. A visit must not call add or remove, which take the same lock.
template <class Visit>
void ThreadManagerInternal::forEach(Visit visit)
{
    listLock.enter();
    for (ThreadInternal* record = head; record; record = record->next) {
        if (!visit(*record))
            break;
    }
    listLock.leave();
}

void ThreadInternal::body(void* raw)
{
    ThreadInternal* const record = static_cast<ThreadInternal*>(raw);
    // Waits here until createThread has finished with the record.
    record->lock.enter();
    record->running = 1;
    record->threadId = CThread::getCurrentThreadID();
    record->lock.leave();

    // Done after the record's lock is released, which keeps the order of list lock before record
    // lock.
    record->registry->add(record);
    // Its address shows in the log roughly where this thread's stack lies.
    int stackMark = 0;
    logFilter(6, "Unknown", __FILE__, "InternalThreadBody", __LINE__, "Unknown",
              "ThreadBody Enter name = %s, id = %d, prior = %s%d, stack = %p \n", record->currentName().c_str(),
              record->threadId.load(), record->policy == 1 ? "R" : "N", record->priority,
              static_cast<void*>(&stackMark));

    record->owner->threadProc();

    logFilter(6, "Unknown", __FILE__, "InternalThreadBody", __LINE__, "Unknown",
              "ThreadBody leave name = %s, id = %d \n", record->currentName().c_str(), record->threadId.load());
    // Must come before running is cleared: otherwise a walk over the list could reach a record
    // that its owner has already freed.
    record->registry->remove(record);
    // Cleared before running, so whoever sees running at 0 does not find looping still set by this
    // run.
    record->looping = false;
    // The last access to the record: from here on its owner may free it.
    record->running = 0;
}

namespace Detail {

// Maps a priority, where 1 is the most urgent, to one of the levels -15, -2, -1, 0, 1, 2 and 15.
// Policy 1 gives 15 whatever the priority is.
int threadPriorityLevel(int priority, int policy)
{
    if (policy == 1)
        return 15;
    // Spreads 1 to 127 over 15 to -15 in whole numbers: 1 gives 15, 64 gives 15 - 1890 / 126 = 0,
    // and 127 gives -15. Values in between are pulled to 2 or -2, so 10 gives 13 and returns 2.
    int const p = 15 - ((priority - 1) * 30) / 126;
    if (p <= -15)
        return -15;
    if (p <= -2)
        return -2;
    if (p >= 15)
        return 15;
    if (p >= 2)
        return 2;
    return p;  // -1, 0 or 1
}

}  // namespace Detail

CThread::CThread(const char* name, int priority, int policy, int stackSize)
    : m_internal(new (std::nothrow) ThreadInternal(this, priority, policy, stackSize))
{
    VEDOV_ASSERT(m_internal);
    setThreadName(name);
}

CThread::~CThread()
{
    // A body that was cancelled has looping false already, and only the wait below applies to it.
    if (m_internal->looping)
        destroyThread();
    // A cancelled body may still be running without a handle to wait on:
    // its record must outlive it. A body killed from outside never clears
    // running, so the system's view of the thread ends the wait too.
    unsigned long long sleeps = 0;
    while (m_internal->running && (!m_internal->osThread || Platform::threadActive(m_internal->osThread))) {
        CThread::sleep(1);
        if (++sleeps % 100 == 0) {
            VEDOV_THREAD_LOG(6, "CThread::~CThread", "CThread::~CThread %s wait for thread over, times : %llu\n",
                             m_internal->currentName().c_str(), sleeps);
        }
    }
    m_internal->releaseOsThread();
    delete m_internal;
}

// Starts a run, or returns false if one is in progress. The lock is released before each log line,
// since currentName takes it too.
bool CThread::createThread()
{
    ThreadInternal& record = *m_internal;
    record.lock.enter();
    if (record.looping) {
        record.lock.leave();
        VEDOV_THREAD_LOG(3, "CThread::createThread", "CThread::CreateThread() thread '%s' is still running!\n",
                         record.currentName().c_str());
        return false;
    }
    // Reached with running set and looping false when an earlier run was cancelled or stopped but
    // its body has not ended. The lock is let go during the sleep so that others can use the
    // record.
    while (record.running) {
        record.lock.leave();
        CThread::sleep(1);
        record.lock.enter();
        // Another caller may have started a run while the lock was free.
        if (record.looping) {
            record.lock.leave();
            VEDOV_THREAD_LOG(3, "CThread::createThread", "CThread::CreateThread() thread '%s' is still running!\n",
                             record.currentName().c_str());
            return false;
        }
    }
    // The previous run has ended; its system thread is no longer needed.
    record.releaseOsThread();
    record.handleOpen = false;
    record.looping = true;
    record.threadId = -1;
    record.destroyed = false;
    record.deadline = 0;

    int error = 0;
    // Started with the lock held: the body blocks on it until osThread, the handle flag and the
    // priority are settled.
    record.osThread = Platform::startThread(&ThreadInternal::body, &record, record.stackSize, &error);
    if (!record.osThread) {
        record.looping = false;
        record.lock.leave();
        VEDOV_THREAD_LOG(2, "CThread::createThread", "create thread failed,errno=%d\n", error);
        return false;
    }
    record.handleOpen = true;
    if (!Platform::setThreadPriority(record.osThread, Detail::threadPriorityLevel(record.priority, record.policy),
                                     &error)) {
        record.lock.leave();
        VEDOV_THREAD_LOG(2, "CThread::createThread", "create thread failed,errno=%d\n", error);
        return false;
    }
    // Set here as well as in the body, so that running is already 1 on return even if the body has
    // not been scheduled. The body cannot have ended yet, as it still waits for this lock.
    record.running = 1;
    record.lock.leave();
    return true;
}

// Asks the body to stop and waits, without a time limit, until it ends. It returns false without
// waiting if this run was already destroyed, has ended, or has no open handle.
bool CThread::destroyThread()
{
    ThreadInternal& record = *m_internal;
    record.lock.enter();
    if (record.destroyed) {
        record.lock.leave();
        VEDOV_THREAD_LOG(3, "CThread::destroyThread", "CThread::DestroyThread() thread '%s' has been destroyed!\n",
                         record.currentName().c_str());
        return false;
    }
    if (record.over()) {
        record.lock.leave();
        VEDOV_THREAD_LOG(3, "CThread::destroyThread", "CThread::DestroyThread() thread '%s' has exited!\n",
                         record.currentName().c_str());
        return false;
    }
    record.looping = false;
    record.destroyed = true;
    if (!record.handleOpen) {
        record.lock.leave();
        VEDOV_THREAD_LOG(3, "CThread::destroyThread", "CThread::DestroyThread() thread handle has been invalid!\n");
        return false;
    }
    // Released before the wait: the body takes this lock itself, for its name or its deadline, and
    // could not finish otherwise.
    record.lock.leave();
    // A thread that stops itself must not wait for its own end, which would never come.
    if (record.threadId != getCurrentThreadID()) {
        while (record.running) {
            // Waits in slices of 500 milliseconds so that running is looked at again; any result
            // other than a timeout ends the wait.
            if (Platform::waitThread(record.osThread, 500) != Platform::ThreadWait::TimedOut)
                break;
        }
    }
    record.lock.enter();
    record.handleOpen = false;
    record.lock.leave();
    return true;
}

// Asks the body to stop and returns at once, so the body may still run afterwards. The closed
// handle makes a later destroyThread return false, but osThread stays for isThreadOver and the
// destructor to query.
bool CThread::cancelThread()
{
    ThreadInternal& record = *m_internal;
    record.lock.enter();
    if (!record.looping) {
        record.lock.leave();
        VEDOV_THREAD_LOG(3, "CThread::cancelThread", "CThread::cancelThread() thread '%s' not exist!\n",
                         record.currentName().c_str());
        return false;
    }
    record.looping = false;
    record.handleOpen = false;
    record.lock.leave();
    return true;
}

// Tries the orderly stop first. When that succeeds it has closed the handle, so this returns false
// with nothing left to kill. The handle is still open if the body ended on its own or if another
// caller is still waiting in destroyThread.
bool CThread::terminateThread()
{
    destroyThread();
    ThreadInternal& record = *m_internal;
    record.lock.enter();
    // A closed handle is never acted on: the thread it named has ended or
    // was let go.
    if (!record.handleOpen) {
        record.lock.leave();
        VEDOV_THREAD_LOG(2, "CThread::terminateThread", "handle is null, can't be terminated\n");
        return false;
    }
    // A body that has already ended counts as terminated without a call to the system.
    bool const terminated = record.running == 0 || Platform::terminateThread(record.osThread);
    if (terminated) {
        record.handleOpen = false;
        record.looping = false;
        record.running = 0;
    }
    record.lock.leave();
    return terminated;
}

bool CThread::looping() const { return m_internal->looping; }

// A body killed from outside (as every other thread is when the process
// exits, before a library's static objects are destroyed) never clears its
// own state: the system's view of the thread says it is over then.
bool CThread::isThreadOver()
{
    if (m_internal->over())
        return true;
    Platform::ThreadHandle* const thread = m_internal->osThread;
    return thread && !Platform::threadActive(thread);
}

int CThread::getThreadID() { return m_internal->threadId; }

void CThread::setThreadName(const char* name)
{
    char const* const source = name ? name : kNoName;
    m_internal->lock.enter();
    // strncpy adds no terminating zero when the name fills the space, so the next line sets one.
    std::strncpy(m_internal->name, source, kNameSize - 1);
    m_internal->name[kNameSize - 1] = '\0';
    m_internal->lock.leave();
}

int CThread::shareSocket(int socket) { return socket; }

void CThread::setTimeout(int milliseconds) { setTimeout(milliseconds, CTime::getCurrentMilliSecond()); }

void CThread::setTimeout(int milliseconds, UInt64 now)
{
    // 0 clears the deadline. The step through Int64 keeps the sign, and unsigned wrap-around then
    // subtracts: with now at 1000, -200 gives 800, a deadline already past.
    m_internal->deadline = milliseconds == 0 ? 0 : now + static_cast<UInt64>(static_cast<Int64>(milliseconds));
}

bool CThread::isTimeout()
{
    m_internal->lock.enter();
    bool const past = m_internal->pastDeadline(CTime::getCurrentMilliSecond());
    m_internal->lock.leave();
    return past;
}

// Lets code set a deadline for the thread it runs on without holding its CThread; the record is
// found by thread id. Returns false on a thread that is not in the list, such as the main thread.
bool CThread::setCurrentTimeout(int milliseconds)
{
    int const self = getCurrentThreadID();
    UInt64 const now = CTime::getCurrentMilliSecond();
    bool found = false;
    ThreadManagerInternal::get().forEach([&](ThreadInternal& record) {
        if (record.threadId != self)
            return true;
        record.lock.enter();
        record.deadline = milliseconds == 0 ? 0 : now + static_cast<UInt64>(static_cast<Int64>(milliseconds));
        record.lock.leave();
        found = true;
        return false;
    });
    return found;
}

// The percentage has no effect beyond the range check.
void CThread::load(int percent) { VEDOV_ASSERT(percent >= 1 && percent <= 100); }

// The delegate is copied to the heap, and the copy belongs to this object until its destructor.
CThreadLite::CThreadLite(TFunction1<void, CThreadLite&> proc, const char* name, int priority, int policy, int stackSize)
    : CThread(name, priority, policy, stackSize), m_proc(new (std::nothrow) TFunction1<void, CThreadLite&>(proc))
{
    VEDOV_ASSERT(m_proc);
}

// The wait has to happen here and not only in the base destructor, which runs after m_proc is
// deleted.
CThreadLite::~CThreadLite()
{
    if (!isThreadOver())
        destroyThread();
    // After a cancel there is no handle to wait on, yet the body may still
    // be calling the delegate.
    while (!isThreadOver())
        CThread::sleep(1);
    delete m_proc;
}

// The delegate receives the thread itself, so it can poll looping() to know when to return.
void CThreadLite::threadProc() { (*m_proc)(*this); }

CThreadManager::CThreadManager() : m_internal(&ThreadManagerInternal::get()) {}

CThreadManager* CThreadManager::instance()
{
    static CThreadManager* const manager = new CThreadManager;
    return manager;
}

void CThreadManager::registerMainThread() { m_internal->mainThreadId = CThread::getCurrentThreadID(); }

// Collects the rows under the locks and logs them afterwards, so that slow logging does not hold
// up threads entering or leaving the list. The main thread has no record, so its row is written
// with a fixed priority and state.
void CThreadManager::dumpThreads()
{
    UInt64 const now = CTime::getCurrentMilliSecond();
    std::vector<std::string> lines;
    char line[128];
    m_internal->forEach([&](ThreadInternal& record) {
        record.lock.enter();
        std::snprintf(line, sizeof line, "%24s   %8d  %3d  %s\n", record.name, record.threadId.load(), record.priority,
                      record.pastDeadline(now) ? "Timeout" : "Normal");
        record.lock.leave();
        lines.emplace_back(line);
        return true;
    });
    logFilter(4, "Unknown", __FILE__, "CThreadManager::dumpThreads", __LINE__, "Unknown", "Threads:\n");
    logFilter(4, "Unknown", __FILE__, "CThreadManager::dumpThreads", __LINE__, "Unknown",
              "               Name            TID  Prior State\n");
    logFilter(4, "Unknown", __FILE__, "CThreadManager::dumpThreads", __LINE__, "Unknown",
              "_______________________________________________________\n");
    logFilter(4, "Unknown", __FILE__, "CThreadManager::dumpThreads", __LINE__, "Unknown", "%24s   %8d  %3d  %s\n",
              "Main", m_internal->mainThreadId.load(), 64, "Normal");
    for (std::string const& collected : lines)
        logFilter(4, "Unknown", __FILE__, "CThreadManager::dumpThreads", __LINE__, "Unknown", "%s", collected.c_str());
    logFilter(4, "Unknown", __FILE__, "CThreadManager::dumpThreads", __LINE__, "Unknown", "\n");
}

// Leaves name unchanged and returns false when no listed thread has the id.
bool CThreadManager::getThreadNameByID(int id, CString& name)
{
    bool found = false;
    m_internal->forEach([&](ThreadInternal& record) {
        if (record.threadId != id)
            return true;
        record.lock.enter();
        name = record.name;
        record.lock.leave();
        found = true;
        return false;
    });
    return found;
}

bool CThreadManager::getTimeOutThreads(CString& names)
{
    names.clear();
    // One reading serves the whole walk, so all records are judged against the same moment.
    UInt64 const now = CTime::getCurrentMilliSecond();
    bool any = false;
    m_internal->forEach([&](ThreadInternal& record) {
        record.lock.enter();
        if (record.pastDeadline(now)) {
            char id[8];
            std::snprintf(id, sizeof id, "(%d)", record.threadId.load());
            names += record.name;
            names += id;
            any = true;
        }
        record.lock.leave();
        return true;
    });
    return any;
}

// Finds only threads whose body is in the list; the id kept by registerMainThread is not looked
// at.
bool CThreadManager::hasThread(int id)
{
    bool found = false;
    m_internal->forEach([&](ThreadInternal& record) {
        found = record.threadId == id;
        return !found;
    });
    return found;
}

}  // namespace Vedov
}  // namespace Corvane
