/*
 * Runs a caller's function on a Windows thread. The handle made by startThread carries the
 * function to trampoline and the kernel handle to the other calls, which ask the system for the
 * thread's state instead of storing it. releaseThread must come last, as it closes that kernel
 * handle.
 */
#include "ThreadPlatform.h"

#include <windows.h>

#include <cerrno>
#include <new>
#include <process.h>

namespace Corvane {
namespace Vedov {
namespace Platform {

struct ThreadHandle {
    HANDLE thread;
    void (*body)(void*);
    void* argument;
};

namespace {

unsigned __stdcall trampoline(void* raw)
{
    ThreadHandle* const handle = static_cast<ThreadHandle*>(raw);
    handle->body(handle->argument);
    // The exit code must differ from STILL_ACTIVE (259), which threadActive reads as still
    // running.
    return 0;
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
    unsigned int id = 0;
    // _beginthreadex sets up the C run-time's per-thread data and leaves the returned handle for
    // releaseThread to close.
    uintptr_t const thread =
        _beginthreadex(nullptr, stackSize > 0 ? static_cast<unsigned>(stackSize) : 0, &trampoline, handle, 0, &id);
    if (thread == 0) {
        *errorNumber = errno;
        delete handle;
        return nullptr;
    }
    handle->thread = reinterpret_cast<HANDLE>(thread);
    return handle;
}

bool setThreadPriority(ThreadHandle* thread, int level, int* error)
{
    if (SetThreadPriority(thread->thread, level))
        return true;
    *error = static_cast<int>(GetLastError());
    return false;
}

ThreadWait waitThread(ThreadHandle* thread, unsigned int milliseconds)
{
    // A wait of 0 only polls; INFINITE (0xFFFFFFFF) has no time limit.
    switch (WaitForSingleObject(thread->thread, milliseconds)) {
    case WAIT_OBJECT_0: return ThreadWait::Ended;
    case WAIT_TIMEOUT: return ThreadWait::TimedOut;
    default: return ThreadWait::Failed;
    }
}

bool threadActive(ThreadHandle* thread)
{
    DWORD code = 0;
    return GetExitCodeThread(thread->thread, &code) && code == STILL_ACTIVE;
}

bool terminateThread(ThreadHandle* thread)
{
    if (!TerminateThread(thread->thread, 0))
        return false;
    // TerminateThread returns before the thread is gone; after this wait, threadActive reports
    // false.
    WaitForSingleObject(thread->thread, INFINITE);
    return true;
}

void releaseThread(ThreadHandle* thread)
{
    if (!thread)
        return;
    CloseHandle(thread->thread);
    delete thread;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
