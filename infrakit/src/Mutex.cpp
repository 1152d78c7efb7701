#include "Vedov/Mutex.h"
#include "Vedov/SystemCall.h"
#include "LockPlatform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace Corvane {
namespace Vedov {

struct CMutex::MutexInternal {
    Platform::MutexObject* m_handle;
};

CMutex::CMutex() : m_internal(new (std::nothrow) MutexInternal{nullptr})
{
    VEDOV_ASSERT(NULL != m_internal);
    m_internal->m_handle = Platform::createMutexObject();
    VEDOV_ASSERT(m_internal->m_handle);
}

CMutex::~CMutex()
{
    Platform::destroyMutexObject(m_internal->m_handle);
    delete m_internal;
}

bool CMutex::enter()
{
    VEDOV_ASSERT(m_internal->m_handle);
    return Platform::waitMutexObject(m_internal->m_handle, true) == Platform::MutexWait::Acquired;
}

bool CMutex::tryEnter()
{
    VEDOV_ASSERT(m_internal->m_handle);
    // A caller leaves only what tryEnter says it took: an abandoned mutex is
    // held all the same, so it counts as taken.
    Platform::MutexWait const result = Platform::waitMutexObject(m_internal->m_handle, false);
    return result == Platform::MutexWait::Acquired || result == Platform::MutexWait::Abandoned;
}

bool CMutex::leave()
{
    VEDOV_ASSERT(m_internal->m_handle);
    return Platform::releaseMutexObject(m_internal->m_handle);
}

struct CRecursiveMutex::RecursiveMutexInternal {
    Platform::CriticalSection* section;
    // Only the owner changes the count, so it needs no atomics; other threads
    // only compare the owner id with their own.
    int count;
    std::atomic<std::uintptr_t> owner;
};

CRecursiveMutex::CRecursiveMutex() : m_internal(new (std::nothrow) RecursiveMutexInternal{})
{
    VEDOV_ASSERT(m_internal);
    m_internal->section = Platform::createCriticalSection();
    VEDOV_ASSERT(m_internal->section);
}

CRecursiveMutex::~CRecursiveMutex()
{
    Platform::destroyCriticalSection(m_internal->section);
    delete m_internal;
}

bool CRecursiveMutex::enter()
{
    std::uintptr_t const self = Platform::currentThreadKey();
    if (m_internal->owner.load(std::memory_order_relaxed) == self) {
        ++m_internal->count;
        return true;
    }
    Platform::enterCriticalSection(m_internal->section);
    m_internal->owner.exchange(self);
    m_internal->count = 1;
    return true;
}

bool CRecursiveMutex::leave()
{
    if (--m_internal->count == 0) {
        m_internal->owner.exchange(0);
        Platform::leaveCriticalSection(m_internal->section);
    }
    return true;
}

}  // namespace Vedov
}  // namespace Corvane
