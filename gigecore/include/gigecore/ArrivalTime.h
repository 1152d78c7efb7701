#pragma once

// When packets arrived, on the one steady clock the resend planner runs on.
// The system stamps a received packet on its wall clock; the stamp becomes
// an age at the moment it is read, and the age a time on the steady clock,
// so that a wall clock set meanwhile moves nothing by more than the jump.

#include <chrono>
#include <cstdint>

namespace GigeCore {

// One datagram a receiver took: where it lies, its length, its sender's
// address and port in host order, and when it arrived (microseconds on
// steadyNowUs' clock; 0: when it is taken).
struct StampedDatagram {
    unsigned char const* data;
    unsigned int length;  // 0: nothing usable (not from an IPv4 sender)
    std::uint32_t ip;
    std::uint16_t port;
    std::uint64_t arrivedUs;
};

inline std::uint64_t steadyNowUs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

inline std::uint64_t wallNowNs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// The two clocks read as near one moment as can be: a thread held back
// between the two readings would shift every stamp turned with them by the
// hold (later stamps would make packets of a grab before look like the
// next's). Of a few tries, the one whose wall readings lie closest around
// the steady one is kept.
struct ClockPair {
    std::uint64_t wallNs;
    std::uint64_t steadyUs;
};

inline ClockPair readClockPair()
{
    ClockPair best = {0, 0};
    std::uint64_t bestSpan = ~std::uint64_t(0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::uint64_t const before = wallNowNs();
        std::uint64_t const steady = steadyNowUs();
        std::uint64_t const after = wallNowNs();
        // A wall clock set back between the readings: that try says nothing.
        if (after < before)
            continue;
        if (after - before < bestSpan) {
            bestSpan = after - before;
            best.wallNs = before + (after - before) / 2;
            best.steadyUs = steady;
        }
        if (bestSpan < 20000)
            break;
    }
    if (best.wallNs == 0) {
        best.wallNs = wallNowNs();
        best.steadyUs = steadyNowUs();
    }
    return best;
}

// The steady time of a packet stamped stampNs on the wall clock, read when
// the wall clock showed wallNowNs and the steady one steadyNowUs. A stamp
// from the future (the wall clock set back) is now; none (0) is now. A
// packet keeps its whole age, however long it waited: one held a while
// behind a starved receive thread is still older than a grab started since.
inline std::uint64_t arrivalUs(std::uint64_t stampNs, std::uint64_t wallNowNs, std::uint64_t steadyNowUs)
{
    if (stampNs == 0 || stampNs >= wallNowNs)
        return steadyNowUs;
    std::uint64_t const age = (wallNowNs - stampNs) / 1000u;
    return age < steadyNowUs ? steadyNowUs - age : 0;
}

}  // namespace GigeCore
