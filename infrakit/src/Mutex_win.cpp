/*
 * Wraps unnamed Win32 mutexes and critical sections behind plain pointer types. The mutex calls
 * cast the kernel handle to and from MutexObject*, while a critical section lives in its own heap
 * block from create to destroy.
 */
#include "LockPlatform.h"

#include <windows.h>

#include <new>

namespace Corvane {
namespace Vedov {
namespace Platform {

// The handle itself stands for the object: an unnamed mutex, created not owned.
struct MutexObject;

std::uintptr_t currentThreadKey() { return GetCurrentThreadId(); }

MutexObject* createMutexObject() { return reinterpret_cast<MutexObject*>(CreateMutexW(nullptr, FALSE, nullptr)); }

void destroyMutexObject(MutexObject* mutex)
{
    if (mutex)
        CloseHandle(reinterpret_cast<HANDLE>(mutex));
}

MutexWait waitMutexObject(MutexObject* mutex, bool block)
{
    // With block false the timeout is 0, so a mutex held by another thread gives Busy at once.
    switch (WaitForSingleObject(reinterpret_cast<HANDLE>(mutex), block ? INFINITE : 0)) {
    case WAIT_OBJECT_0: return MutexWait::Acquired;
    // The waiter owns the mutex here too: its last owner ended without releasing it, so a release
    // is still due.
    case WAIT_ABANDONED: return MutexWait::Abandoned;
    case WAIT_TIMEOUT: return MutexWait::Busy;
    default: return MutexWait::Failed;
    }
}

bool releaseMutexObject(MutexObject* mutex) { return ReleaseMutex(reinterpret_cast<HANDLE>(mutex)) != 0; }

struct CriticalSection {
    CRITICAL_SECTION section;
};

CriticalSection* createCriticalSection()
{
    CriticalSection* const section = new (std::nothrow) CriticalSection;
    if (!section)
        return nullptr;
    InitializeCriticalSection(&section->section);
    return section;
}

void destroyCriticalSection(CriticalSection* section)
{
    if (!section)
        return;
    // Only a section that no thread holds may be deleted, and this has to happen before its memory
    // goes.
    DeleteCriticalSection(&section->section);
    delete section;
}

void enterCriticalSection(CriticalSection* section) { EnterCriticalSection(&section->section); }

void leaveCriticalSection(CriticalSection* section) { LeaveCriticalSection(&section->section); }

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
