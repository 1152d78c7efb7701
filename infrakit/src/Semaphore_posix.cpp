#include "LockPlatform.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

namespace Corvane {
namespace Vedov {
namespace Platform {

// The count and the number of waiters in one word: the count in the low half
// (the futex word waiters sleep on), the waiters in the high half. A post is
// one atomic step and, only when someone waits, one wake-up call; a waiter
// woken takes its unit without a lock to take again afterwards (a count under
// a mutex and a condition variable cost the woken thread a second call into
// the kernel on every hand-over). Timed waits run on the monotonic clock, so
// they do not move with the wall clock.
struct SemaphoreObject {
    std::atomic<std::uint64_t> state;
    std::uint32_t maximum;
};

namespace {

constexpr std::uint64_t kOneWaiter = std::uint64_t(1) << 32;

std::uint32_t countOf(std::uint64_t state) { return static_cast<std::uint32_t>(state); }

// The count's half of the word, where the kernel compares and sleeps.
std::uint32_t* countWord(SemaphoreObject* semaphore)
{
    static_assert(sizeof(std::atomic<std::uint64_t>) == 8, "one word");
    auto* const bytes = reinterpret_cast<unsigned char*>(&semaphore->state);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return reinterpret_cast<std::uint32_t*>(bytes);
#else
    return reinterpret_cast<std::uint32_t*>(bytes + 4);
#endif
}

// Sleeps while the count is 0, until a wake-up or the deadline (null: none).
// Returns false only once the deadline has passed.
bool sleepWhileEmpty(SemaphoreObject* semaphore, timespec const* deadline)
{
    long const rc = syscall(SYS_futex, countWord(semaphore), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0u, deadline,
                            nullptr, FUTEX_BITSET_MATCH_ANY);
    return rc == 0 || errno != ETIMEDOUT;
}

void wakeOne(std::uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0); }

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

// Takes a unit if there is one; `state` is the word as last seen.
bool tryTake(SemaphoreObject* semaphore, std::uint64_t& state, std::uint64_t waiterLeaving)
{
    while (countOf(state) > 0)
        if (semaphore->state.compare_exchange_weak(state, state - 1 - waiterLeaving, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
            return true;
    return false;
}

}  // namespace

SemaphoreObject* createSemaphoreObject(int initialCount, int maximumCount)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    SemaphoreObject* const semaphore = new (std::nothrow) SemaphoreObject;
    if (!semaphore)
        return nullptr;
    semaphore->state.store(static_cast<std::uint32_t>(initialCount), std::memory_order_relaxed);
    semaphore->maximum = static_cast<std::uint32_t>(maximumCount);
    return semaphore;
}

void destroySemaphoreObject(SemaphoreObject* semaphore) { delete semaphore; }

bool waitSemaphoreObject(SemaphoreObject* semaphore, unsigned int timeoutMs)
{
    std::uint64_t state = semaphore->state.load(std::memory_order_relaxed);
    if (tryTake(semaphore, state, 0))
        return true;
    if (timeoutMs == 0)
        return false;
    timespec deadline = {};
    if (timeoutMs != kWaitForever)
        deadline = deadlineAfter(timeoutMs);
    state = semaphore->state.fetch_add(kOneWaiter, std::memory_order_relaxed) + kOneWaiter;
    for (;;) {
        if (tryTake(semaphore, state, kOneWaiter))
            return true;
        if (!sleepWhileEmpty(semaphore, timeoutMs == kWaitForever ? nullptr : &deadline)) {
            // Out of time: leave as a waiter, unless a unit came meanwhile.
            state = semaphore->state.load(std::memory_order_relaxed);
            for (;;) {
                if (tryTake(semaphore, state, kOneWaiter))
                    return true;
                if (semaphore->state.compare_exchange_weak(state, state - kOneWaiter, std::memory_order_relaxed))
                    return false;
            }
        }
        state = semaphore->state.load(std::memory_order_relaxed);
    }
}

bool releaseSemaphoreObject(SemaphoreObject* semaphore)
{
    std::uint32_t const maximum = semaphore->maximum;
    std::uint32_t* const word = countWord(semaphore);
    std::uint64_t state = semaphore->state.load(std::memory_order_relaxed);
    do {
        if (countOf(state) >= maximum)
            return false;
    } while (!semaphore->state.compare_exchange_weak(state, state + 1, std::memory_order_release,
                                                     std::memory_order_relaxed));
    // Nothing of the object is read after the unit is given: a waiter that
    // takes it may destroy the semaphore at once. A wake-up that reaches
    // freed memory wakes nobody, or a sleeper elsewhere that checks again.
    if (state >= kOneWaiter)
        wakeOne(word);
    return true;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
