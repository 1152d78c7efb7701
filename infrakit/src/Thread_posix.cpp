/*
 * Runs a caller's function on a POSIX thread and tracks it through a heap-allocated handle.
 * startThread makes the handle, trampoline runs the function from it, and releaseThread frees it.
 * The joined flag links the later calls: waitThread sets it after a successful join, and
 * releaseThread reads it to decide whether the thread still has to be detached.
 */
#include "ThreadPlatform.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <new>

namespace Corvane {
namespace Vedov {
namespace Platform {

struct ThreadHandle {
    pthread_t thread;
    void (*body)(void*);
    void* argument;
    // A pthread can be joined only once; when this is set, the identifier is spent and must not be
    // joined or detached again.
    bool joined;
};

namespace {

void* trampoline(void* raw)
{
    ThreadHandle* const handle = static_cast<ThreadHandle*>(raw);
    // The handle is not touched once body begins, so releaseThread may delete it while body runs.
    handle->body(handle->argument);
    return nullptr;
}

}  // namespace

ThreadHandle* startThread(void (*body)(void*), void* argument, int stackSize, int* errorNumber)
{
    ThreadHandle* const handle = new (std::nothrow) ThreadHandle{};
    if (!handle) {
        *errorNumber = ENOMEM;
        return nullptr;
    }
    handle->body = body;
    handle->argument = argument;
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0 && stackSize > 0)
        error = pthread_attr_setstacksize(&attributes, static_cast<size_t>(stackSize));
    if (error == 0)
        error = pthread_create(&handle->thread, &attributes, &trampoline, handle);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        *errorNumber = error;
        delete handle;
        return nullptr;
    }
    return handle;
}

// Linux lets an ordinary process lower a thread but not raise it above
// normal, so only the idle level has an effect here; the other levels keep
// the normal scheduling.
bool setThreadPriority(ThreadHandle* thread, int level, int* error)
{
    if (level > -15)
        return true;
    sched_param parameter{};
    // SCHED_IDLE accepts no static priority but 0.
    parameter.sched_priority = 0;
    int const result = pthread_setschedparam(thread->thread, SCHED_IDLE, &parameter);
    if (result == 0)
        return true;
    *error = result;
    return false;
}

ThreadWait waitThread(ThreadHandle* thread, unsigned int milliseconds)
{
    if (thread->joined)
        return ThreadWait::Ended;
    // pthread_timedjoin_np takes an absolute CLOCK_REALTIME deadline, not a duration. 1500 ms
    // asked at 10.7 s gives 11 s and 1,200,000,000 ns; the carry makes that 12 s and 200,000,000
    // ns, since tv_nsec must stay below one second.
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000u);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int const result = pthread_timedjoin_np(thread->thread, nullptr, &deadline);
    if (result == 0) {
        thread->joined = true;
        return ThreadWait::Ended;
    }
    return result == ETIMEDOUT ? ThreadWait::TimedOut : ThreadWait::Failed;
}

bool threadActive(ThreadHandle* thread) { return !thread->joined; }

// There is no safe way to kill one thread of a POSIX process.
bool terminateThread(ThreadHandle*) { return false; }

void releaseThread(ThreadHandle* thread)
{
    if (!thread)
        return;
    // Without a join or a detach, the system would keep the thread's resources after it ends.
    if (!thread->joined)
        pthread_detach(thread->thread);
    delete thread;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
