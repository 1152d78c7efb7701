#pragma once

// Reactor timers: every timer of the process waits in one heap; the thread
// "Timer_Thread" moves expired ones into their pools' queues, and a pool
// thread calls the handler's handle_timeout.

#include "Reactor.h"

namespace Corvane {
namespace Netkit {

namespace TimerMath {
UInt64 const kMinInterval = 3000;
UInt64 const kMaxInterval = 86400000000ULL;  // 24 hours
// Timers are aimed this early so that the 5 ms poll does not make them late.
UInt64 const kEarlyAim = 2000;

inline UInt64 clampInterval(UInt64 interval)
{
    if (interval < kMinInterval)
        return kMinInterval;
    return interval > kMaxInterval ? kMaxInterval : interval;
}

inline UInt64 expiry(UInt64 now, UInt64 clampedInterval) { return now + clampedInterval - kEarlyAim; }
}  // namespace TimerMath

class CNetTimer {
public:
    // 0 when the timer thread runs.
    static int Start();
    static void Stop();

    // The timer id, or -1 for a negative interval or a pool without ids.
    static long Arm(Int64 handlerId, Int64 interval);
    // Ends a timer that still waits; one already expired is not touched.
    static void Destroy(long timerId);
    // Forgets the waiting timers of a pool that is gone; a new pool with its
    // index hands out the same ids again.
    static void DropPool(int index);
    // Runs a timer record popped by a thread of pool.
    static void Dispatch(EventRecord* record, CThreadPool* pool);

    // Computes the record's expiry from now and queues it; its timer id.
    static Int64 set_timer(EventRecord* record);

private:
    CNetTimer() = delete;
};

}  // namespace Netkit
}  // namespace Corvane
