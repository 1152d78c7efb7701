/*
 * Implements a counting semaphore on top of the platform's semaphore object, turning its true and
 * false into 0 and -1. The waiting calls all end in pend(timeout), with tryPend as a wait of 0
 * milliseconds.
 */
#include "Vedov/Semaphore.h"
#include "Vedov/SystemCall.h"
#include "LockPlatform.h"

#include <new>

namespace Corvane {
namespace Vedov {

namespace {
// The largest 32-bit signed value, so in practice post is not held back by the maximum.
int const kMaximumCount = 0x7FFFFFFF;
}

struct CSemaphore::SemaphoreInternal {
    Platform::SemaphoreObject* m_handle;
};

CSemaphore::CSemaphore(int initialCount) : m_internal(new (std::nothrow) SemaphoreInternal{nullptr})
{
    VEDOV_ASSERT(m_internal);
    m_internal->m_handle = Platform::createSemaphoreObject(initialCount, kMaximumCount);
    VEDOV_ASSERT(m_internal->m_handle);
}

CSemaphore::~CSemaphore()
{
    Platform::destroySemaphoreObject(m_internal->m_handle);
    delete m_internal;
}

int CSemaphore::pend() { return pend(Platform::kWaitForever); }

int CSemaphore::pend(unsigned int timeout)
{
    VEDOV_ASSERT(m_internal->m_handle);
    // -1 means that no unit was taken.
    return Platform::waitSemaphoreObject(m_internal->m_handle, timeout) ? 0 : -1;
}

int CSemaphore::tryPend() { return pend(0); }

int CSemaphore::post() { return Platform::releaseSemaphoreObject(m_internal->m_handle) ? 0 : -1; }

}  // namespace Vedov
}  // namespace Corvane
