#pragma once

#include <cstdint>

// Operating-system objects behind the lock classes; one implementation per
// platform (Mutex_*.cpp, Semaphore_*.cpp, ReadWriteMutex_*.cpp). Each create
// function returns null when the object cannot be made.
namespace Corvane {
namespace Vedov {
namespace Platform {

// Identifies the calling thread to the lock owners; never 0. Cheaper than the
// thread id where that needs a system call.
std::uintptr_t currentThreadKey();

// CMutex's object: re-entrant for its owner, released by its owner only.
struct MutexObject;
enum class MutexWait { Acquired, Abandoned, Busy, Failed };
MutexObject* createMutexObject();
void destroyMutexObject(MutexObject* mutex);
// Abandoned: the previous owner ended while holding it; the caller holds it now.
MutexWait waitMutexObject(MutexObject* mutex, bool block);
bool releaseMutexObject(MutexObject* mutex);

// Re-entrant for its owner, like a Windows critical section.
struct CriticalSection;
CriticalSection* createCriticalSection();
void destroyCriticalSection(CriticalSection* section);
void enterCriticalSection(CriticalSection* section);
void leaveCriticalSection(CriticalSection* section);

// Manual-reset event: once set, it releases every waiter until it is reset.
struct Event;
Event* createEvent();
void destroyEvent(Event* event);
void setEvent(Event* event);
void resetEvent(Event* event);
void waitEvent(Event* event);

struct SemaphoreObject;
unsigned int const kWaitForever = 0xFFFFFFFFu;
SemaphoreObject* createSemaphoreObject(int initialCount, int maximumCount);
void destroySemaphoreObject(SemaphoreObject* semaphore);
// True when one unit was taken within timeoutMs (kWaitForever: no limit).
bool waitSemaphoreObject(SemaphoreObject* semaphore, unsigned int timeoutMs);
// False when the count is already at its maximum.
bool releaseSemaphoreObject(SemaphoreObject* semaphore);

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
