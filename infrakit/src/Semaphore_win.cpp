/*
 * Maps the semaphore operations onto a Windows semaphore, whose handle is passed around as the
 * object pointer.
 */
#include "LockPlatform.h"

#include <windows.h>

namespace Corvane {
namespace Vedov {
namespace Platform {

// The handle itself stands for the object: an unnamed semaphore.
struct SemaphoreObject;

SemaphoreObject* createSemaphoreObject(int initialCount, int maximumCount)
{
    return reinterpret_cast<SemaphoreObject*>(CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr));
}

void destroySemaphoreObject(SemaphoreObject* semaphore)
{
    if (semaphore)
        CloseHandle(reinterpret_cast<HANDLE>(semaphore));
}

bool waitSemaphoreObject(SemaphoreObject* semaphore, unsigned int timeoutMs)
{
    // Timeouts and failed waits both come back as false.
    return WaitForSingleObject(reinterpret_cast<HANDLE>(semaphore), timeoutMs) == WAIT_OBJECT_0;
}

bool releaseSemaphoreObject(SemaphoreObject* semaphore)
{
    // Fails and leaves the count unchanged if one more unit would exceed the maximum given at
    // creation.
    return ReleaseSemaphore(reinterpret_cast<HANDLE>(semaphore), 1, nullptr) != 0;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
