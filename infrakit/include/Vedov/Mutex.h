#pragma once

/// @file
/// Locks and the scoped guard.

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

/// The lock of choice. The thread that holds it may enter it again; every
/// enter and every successful tryEnter needs its own leave.
class VEDOV_API CMutex {
public:
    CMutex();
    ~CMutex();
    CMutex(CMutex const&) = delete;
    CMutex& operator=(CMutex const&) = delete;

    /// False also when the previous owner ended while holding the mutex:
    /// the caller then holds it all the same and must leave it.
    bool enter();
    /// True whenever the caller now holds the mutex, abandoned or not.
    bool tryEnter();
    /// False when the caller does not hold the mutex.
    bool leave();

private:
    struct MutexInternal;
    MutexInternal* m_internal;
};

/// Re-entrant lock that counts its owner's holds itself.
class VEDOV_API CRecursiveMutex {
public:
    CRecursiveMutex();
    ~CRecursiveMutex();
    CRecursiveMutex(CRecursiveMutex const&) = delete;
    CRecursiveMutex& operator=(CRecursiveMutex const&) = delete;

    /// Takes the lock, counting the holds of its owner; true.
    bool enter();
    /// Gives back one hold; false when the caller does not hold the lock.
    bool leave();

private:
    struct RecursiveMutexInternal;
    RecursiveMutexInternal* m_internal;
};

/// Holds a lock from its construction to the end of its scope.
template <class Lock>
class TLockGuard {
public:
    /// Takes lock; the guard's end gives it back.
    explicit TLockGuard(Lock& lock) : m_lock(lock) { m_lock.enter(); }
    ~TLockGuard() { m_lock.leave(); }
    TLockGuard(TLockGuard const&) = delete;
    TLockGuard& operator=(TLockGuard const&) = delete;

private:
    Lock& m_lock;
};

/// A guard of a CMutex.
typedef TLockGuard<CMutex> CMutexGuard;
/// A guard of a CRecursiveMutex.
typedef TLockGuard<CRecursiveMutex> CRecursiveMutexGuard;

}  // namespace Vedov
}  // namespace Corvane
