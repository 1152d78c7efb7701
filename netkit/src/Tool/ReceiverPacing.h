#pragma once

// The arithmetic of the receiver threads' tick schedule and of the passive
// receivers' pacing, kept free of threads and clocks.

#include "Vedov/Config.h"

#include <climits>

namespace Corvane {
namespace Netkit {
namespace Detail {

using Vedov::Int64;
using Vedov::UInt64;

// Schedules start on a multiple of 100 ms; the threads of one set are
// shifted by period / count each, so that they do not wake together.
inline Int64 scheduleOrigin(UInt64 now, Int64 period, unsigned int index, unsigned int count)
{
    return static_cast<Int64>(now / 100000 * 100000) + period * index / count;
}

struct TickSchedule {
    Int64 origin;
    Int64 ticks;
};

// Microseconds to wait before the next tick. A tick more than twenty
// periods early or late starts the schedule afresh instead of catching up
// with a burst of ticks.
inline Int64 nextTickWait(TickSchedule& s, UInt64 now, Int64 period, unsigned int index, unsigned int count,
                          bool writeThread)
{
    Int64 next = s.origin + period * (s.ticks + 1) - static_cast<Int64>(now);
    if (next < -20 * period || next > 20 * period) {
        s.origin = scheduleOrigin(now, period, index, count);
        if (writeThread) {
            s.ticks = 1;
            next = 0;
        } else {
            s.ticks = 0;
            next = period;
        }
    }
    return next;
}

// Pacing of a passive receiver.
struct Pacing {
    Int64 mediaOrigin = -1;  // scaled timestamp of the first frame; -1 unset
    UInt64 clockOrigin = 0;  // clock reading when the media origin was taken
    Int64 elapsed = 0;
    Int64 startOffset = 0;
    int countdown = 1;  // ticks to wait before the next read
    float speed = 1.0f;
};

// A new start: the offset counts only at normal speed, and the next frame
// read sets the media origin afresh.
inline void restartPacing(Pacing& p, Int64 offset, float speed)
{
    p.startOffset = speed == 1.0f ? offset : 0;
    p.speed = speed;
    p.mediaOrigin = -1;
}

// A timestamp on the play-time axis. Timestamps are microsecond counts that
// outgrow a float's 24-bit mantissa within seconds, so the scaling keeps
// double precision.
inline Int64 scaleTimestamp(Int64 t, float speed)
{
    if (speed == 1.0f)
        return t;
    double scaled = static_cast<double>(t) / static_cast<double>(speed);
    // A speed of 0 (or no number) gives no position on the axis; keep the
    // conversion defined.
    double const limit = 4611686018427387904.0;  // 2^62
    if (scaled != scaled)
        return t;
    if (scaled > limit)
        return static_cast<Int64>(limit);
    if (scaled < -limit)
        return -static_cast<Int64>(limit);
    return static_cast<Int64>(scaled);
}

// Books a frame with timestamp t read at now; afterwards countdown says how
// many ticks to wait before the next read (below 1: read again at once).
inline void bookFrame(Pacing& p, Int64 t, UInt64 now, Int64 period)
{
    Int64 m = scaleTimestamp(t, p.speed);
    if (p.mediaOrigin == -1) {
        p.mediaOrigin = m;
        p.clockOrigin = now;
    }
    p.elapsed = static_cast<Int64>(now - p.clockOrigin) + p.startOffset;
    Int64 ticks = (m - p.mediaOrigin + period - p.elapsed) / period;
    // Any count below 1 means "read now"; the bounds only keep a wild
    // timestamp from overflowing the counter.
    if (ticks > INT_MAX)
        ticks = INT_MAX;
    if (ticks < 0)
        ticks = 0;
    p.countdown = static_cast<int>(ticks);
}

int const kMaxReadsPerTick = 8;

// One passive step. Host gives read() (the receiver's handle_passive_input),
// and, under its lock, now() and running(). Returns 0, or the read result
// when it was below 1 or the receiver stopped meanwhile.
template <class Host>
Int64 passiveStep(Host& host, Pacing& p)
{
    int reads = 0;
    for (;;) {
        // Held at 0 once due, so that a long run of empty reads cannot
        // wrap it.
        if (p.countdown > 0)
            p.countdown -= 1;
        if (p.countdown > 0)
            return 0;
        Int64 t = host.read();
        ++reads;
        typename Host::Guard guard(host);
        if (t < 1 || !host.running())
            return t;
        bookFrame(p, t, host.now(), host.period());
        if (p.countdown >= 1 || reads >= kMaxReadsPerTick)
            return 0;
    }
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
