#pragma once

// The schedule of a CNTimer: tick n is due at start + n * period.

#include "Vedov/Config.h"

namespace Corvane {
namespace Netkit {
namespace NTimerSchedule {

typedef Vedov::Int64 Int64;
typedef Vedov::UInt64 UInt64;

Int64 const kFloor = 2000;
// A schedule off by more than this many periods either way starts afresh.
Int64 const kSlack = 20;

// Microseconds from now to the tick after tick number ticks (counted from
// 1 since start). A schedule that is too far off restarts at now with the
// tick count 0.
inline Int64 nextInterval(UInt64& start, Int64& ticks, Int64 period, UInt64 now)
{
    Int64 next = static_cast<Int64>(start) + period * (ticks + 1) - static_cast<Int64>(now);
    if (next < -kSlack * period || next > kSlack * period) {
        start = now;
        ticks = 0;
        next = period;
    }
    return next < kFloor ? kFloor : next;
}

}  // namespace NTimerSchedule
}  // namespace Netkit
}  // namespace Corvane
