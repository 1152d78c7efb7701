#include "LockPlatform.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

namespace Corvane {
namespace Vedov {
namespace Platform {

// A count under a mutex, with a condition variable on the monotonic clock so
// that timed waits do not move with the wall clock.
struct SemaphoreObject {
    pthread_mutex_t mutex;
    pthread_cond_t available;
    int count;
    int maximum;
};

namespace {

bool initCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0)
        return false;
    bool const made =
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 && pthread_cond_init(condition, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    return made;
}

timespec deadlineAfter(unsigned int timeoutMs)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace

SemaphoreObject* createSemaphoreObject(int initialCount, int maximumCount)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    SemaphoreObject* const semaphore = new (std::nothrow) SemaphoreObject;
    if (!semaphore)
        return nullptr;
    if (pthread_mutex_init(&semaphore->mutex, nullptr) != 0) {
        delete semaphore;
        return nullptr;
    }
    if (!initCondition(&semaphore->available)) {
        pthread_mutex_destroy(&semaphore->mutex);
        delete semaphore;
        return nullptr;
    }
    semaphore->count = initialCount;
    semaphore->maximum = maximumCount;
    return semaphore;
}

void destroySemaphoreObject(SemaphoreObject* semaphore)
{
    if (!semaphore)
        return;
    pthread_cond_destroy(&semaphore->available);
    pthread_mutex_destroy(&semaphore->mutex);
    delete semaphore;
}

bool waitSemaphoreObject(SemaphoreObject* semaphore, unsigned int timeoutMs)
{
    pthread_mutex_lock(&semaphore->mutex);
    if (timeoutMs == kWaitForever) {
        while (semaphore->count == 0)
            pthread_cond_wait(&semaphore->available, &semaphore->mutex);
    } else if (timeoutMs > 0 && semaphore->count == 0) {
        timespec const deadline = deadlineAfter(timeoutMs);
        while (semaphore->count == 0) {
            if (pthread_cond_timedwait(&semaphore->available, &semaphore->mutex, &deadline) == ETIMEDOUT)
                break;
        }
    }
    bool const taken = semaphore->count > 0;
    if (taken)
        --semaphore->count;
    pthread_mutex_unlock(&semaphore->mutex);
    return taken;
}

bool releaseSemaphoreObject(SemaphoreObject* semaphore)
{
    pthread_mutex_lock(&semaphore->mutex);
    bool const raised = semaphore->count < semaphore->maximum;
    // Signalled under the mutex: a waiter that takes the unit may destroy the
    // semaphore as soon as it can lock the mutex again.
    if (raised) {
        ++semaphore->count;
        pthread_cond_signal(&semaphore->available);
    }
    pthread_mutex_unlock(&semaphore->mutex);
    return raised;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
