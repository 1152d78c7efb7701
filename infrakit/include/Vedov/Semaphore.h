#pragma once

/// @file
/// The counting semaphore.

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

/// Counting semaphore; its count can reach 2147483647.
class VEDOV_API CSemaphore {
public:
    /// A semaphore whose count starts at initialCount.
    explicit CSemaphore(int initialCount = 0);
    ~CSemaphore();
    CSemaphore(CSemaphore const&) = delete;
    CSemaphore& operator=(CSemaphore const&) = delete;

    /// Each returns 0 when it took one unit, -1 otherwise. A timeout of
    /// 0xFFFFFFFF waits without limit, as on Windows.
    int pend();
    /// Waits at most timeout milliseconds for a unit.
    int pend(unsigned int timeout);
    /// Takes a unit only when one is there.
    int tryPend();
    /// -1 when the count is already at its maximum.
    int post();

private:
    struct SemaphoreInternal;
    SemaphoreInternal* m_internal;
};

}  // namespace Vedov
}  // namespace Corvane
