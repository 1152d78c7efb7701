#pragma once

/// @file
/// Threads.

#include "Vedov/CString.h"
#include "Vedov/Config.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace Vedov {

struct ThreadInternal;
struct ThreadManagerInternal;

/// A named thread with a priority (1 highest, 64 normal, 127 lowest), a
/// scheduling policy (1 real-time, anything else normal) and a stack size
/// (0: the platform default). threadProc runs inside one common body that
/// registers the thread with CThreadManager. Threads stop cooperatively:
/// threadProc loops while looping() is true.
class VEDOV_API CThread {
public:
    /// A thread of that name, priority, scheduling policy and stack size; nothing runs before createThread.
    CThread(const char* name, int priority, int policy, int stackSize);
    /// A subclass whose threadProc uses its own members must stop the thread
    /// in its own destructor, before those members are gone.
    virtual ~CThread();
    CThread(CThread const&) = delete;
    CThread& operator=(CThread const&) = delete;

    /// Starts the thread; false when it cannot be started.
    bool createThread();
    /// Clears looping and waits for the body to end (not when called from
    /// the thread itself). Once per run.
    bool destroyThread();
    /// Asks for a stop without waiting.
    bool cancelThread();
    /// Stops the thread as destroyThread does, then ends it by force if it still runs; false without a thread.
    bool terminateThread();

    /// True until the thread is told to end.
    bool looping() const;
    /// True once the thread's procedure has returned.
    bool isThreadOver();
    /// -1 until the body has started.
    int getThreadID();
    /// At most 31 characters are kept; null gives "Nonamed".
    void setThreadName(const char* name);
    /// Returns socket as it is (a socket needs no sharing between threads here).
    int shareSocket(int socket);

    /// Watchdog deadline: milliseconds from now (or from the given reading of
    /// CTime::getCurrentMilliSecond); 0 clears it. A passed deadline is only
    /// reported, by isTimeout and the thread manager.
    void setTimeout(int milliseconds);
    /// Sets the thread's deadline milliseconds after now (0: none).
    void setTimeout(int milliseconds, UInt64 now);
    /// True when the deadline has passed.
    bool isTimeout();
    /// Sets the calling thread's deadline; false when the caller is not a
    /// running CThread.
    static bool setCurrentTimeout(int milliseconds);
    /// Checks a load figure (1 to 100 percent); it changes nothing.
    static void load(int percent);

    /// Operating-system id of the calling thread.
    static int getCurrentThreadID();
    /// Suspends the caller for the given number of milliseconds.
    static void sleep(int milliseconds);

protected:
    /// The thread's work; runs on the thread.
    virtual void threadProc() = 0;

private:
    friend struct ThreadInternal;
    ThreadInternal* m_internal;
};

/// A thread that runs a delegate, given the thread object itself.
class VEDOV_API CThreadLite : public CThread {
public:
    /// A thread that runs proc, with that name, priority, policy and stack size; nothing runs before createThread.
    CThreadLite(TFunction1<void, CThreadLite&> proc, const char* name, int priority, int policy, int stackSize);
    ~CThreadLite() override;

private:
    void threadProc() override;

    TFunction1<void, CThreadLite&>* m_proc;
};

/// The process-wide registry of running CThreads.
class VEDOV_API CThreadManager {
public:
    /// The process's thread manager.
    static CThreadManager* instance();

    /// Records the calling thread as the main thread.
    void registerMainThread();
    /// Logs the thread table at info level.
    void dumpThreads();
    /// The name of the thread with id; false when there is none.
    bool getThreadNameByID(int id, CString& name);
    /// Names and ids of the threads past their deadline, as name(id)name(id)...
    bool getTimeOutThreads(CString& names);
    /// True when a thread with id is recorded.
    bool hasThread(int id);

private:
    CThreadManager();
    CThreadManager(CThreadManager const&) = delete;
    CThreadManager& operator=(CThreadManager const&) = delete;

    ThreadManagerInternal* m_internal;
};

namespace Detail {
/// The operating-system priority level (Windows' scale, -15 idle to 15
/// time-critical) that a thread of this priority and policy runs at.
VEDOV_API int threadPriorityLevel(int priority, int policy);
}  // namespace Detail

}  // namespace Vedov
}  // namespace Corvane
