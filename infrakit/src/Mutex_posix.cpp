#include "LockPlatform.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace Corvane {
namespace Vedov {
namespace Platform {

// Recursive like a Windows mutex, and robust so that a mutex whose owner
// ended while holding it is handed on as abandoned instead of blocking forever.
// The owner and its hold count are kept beside the mutex so that a release by
// a thread that holds nothing is refused before it reaches pthreads, where it
// would be undefined for some mutex kinds.
std::uintptr_t currentThreadKey() { return static_cast<std::uintptr_t>(pthread_self()); }

struct MutexObject {
    pthread_mutex_t mutex;
    std::atomic<std::uintptr_t> owner;  // thread key, 0 when free; only the owner writes it
    int holds;                          // changed by the owner only
};

namespace {

void recordHold(MutexObject* mutex, bool abandoned)
{
    std::uintptr_t const self = currentThreadKey();
    if (!abandoned && mutex->owner.load(std::memory_order_relaxed) == self) {
        ++mutex->holds;
        return;
    }
    mutex->owner.store(self, std::memory_order_relaxed);
    mutex->holds = 1;
}

bool heldByCaller(MutexObject const* mutex)
{
    return mutex->owner.load(std::memory_order_relaxed) == currentThreadKey();
}

}  // namespace

MutexObject* createMutexObject()
{
    MutexObject* const object = new (std::nothrow) MutexObject{};
    if (!object)
        return nullptr;
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    if (made) {
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
               pthread_mutex_init(&object->mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!made) {
        delete object;
        return nullptr;
    }
    return object;
}

void destroyMutexObject(MutexObject* mutex)
{
    if (!mutex)
        return;
    // A robust mutex still held sits in its owner's robust list; freeing it
    // then would leave the list pointing into freed memory. Windows lets the
    // owner close a held mutex, so release the caller's holds first.
    if (heldByCaller(mutex)) {
        for (int holds = mutex->holds; holds > 0; --holds)
            pthread_mutex_unlock(&mutex->mutex);
    }
    pthread_mutex_destroy(&mutex->mutex);
    delete mutex;
}

MutexWait waitMutexObject(MutexObject* mutex, bool block)
{
    int const result = block ? pthread_mutex_lock(&mutex->mutex) : pthread_mutex_trylock(&mutex->mutex);
    switch (result) {
    case 0: recordHold(mutex, false); return MutexWait::Acquired;
    case EOWNERDEAD:
        pthread_mutex_consistent(&mutex->mutex);
        recordHold(mutex, true);
        return MutexWait::Abandoned;
    case EBUSY: return MutexWait::Busy;
    default: return MutexWait::Failed;
    }
}

bool releaseMutexObject(MutexObject* mutex)
{
    if (!heldByCaller(mutex))
        return false;
    if (--mutex->holds == 0)
        mutex->owner.store(0, std::memory_order_relaxed);
    return pthread_mutex_unlock(&mutex->mutex) == 0;
}

struct CriticalSection {
    pthread_mutex_t mutex;
};

CriticalSection* createCriticalSection()
{
    CriticalSection* const section = new (std::nothrow) CriticalSection;
    if (!section)
        return nullptr;
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    if (made) {
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutex_init(&section->mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!made) {
        delete section;
        return nullptr;
    }
    return section;
}

void destroyCriticalSection(CriticalSection* section)
{
    if (!section)
        return;
    pthread_mutex_destroy(&section->mutex);
    delete section;
}

void enterCriticalSection(CriticalSection* section) { pthread_mutex_lock(&section->mutex); }

void leaveCriticalSection(CriticalSection* section) { pthread_mutex_unlock(&section->mutex); }

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
