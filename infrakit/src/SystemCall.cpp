/*
 * Provides a last-error code for each thread, a clock that counts from library load, and the
 * reports that end the process on a failed assertion. The error code sits in a thread-specific
 * slot, and both clock readings derive from one origin.
 */
#include "Vedov/SystemCall.h"
#include "Vedov/ThreadSpecific.h"
#include "Vedov/Time.h"
#include "SystemCallPlatform.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Corvane {
namespace Vedov {

namespace {

// A static inside the function exists from the first call, so other static initialisers may
// already use it.
CThreadSpecific& lastErrorSlot()
{
    static CThreadSpecific slot;
    return slot;
}

double clockOrigin()
{
    static const double origin = Platform::counterMicroseconds();
    return origin;
}

// The latest millisecond reading handed out, shared by all threads.
std::atomic<UInt64> g_lastMilliSecond{0};

// Both the clock origin and the last-error slot exist from library load.
const bool g_loaded = (clockOrigin(), lastErrorSlot(), true);

}  // namespace

void setLastError(int code)
{
    // The code itself is stored as the pointer value, so nothing is allocated or freed.
    lastErrorSlot().setValue(reinterpret_cast<const void*>(static_cast<std::intptr_t>(code)));
}

int getLastError()
{
    void* value = nullptr;
    // Without a usable slot the answer is 0, the same as for a thread that never set a code.
    if (!lastErrorSlot().getValue(&value))
        return 0;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(value));
}

UInt64 CTime::getCurrentMicroSecond()
{
    double const now = Platform::counterMicroseconds() - clockOrigin();
    // Converting a negative double to an unsigned type is undefined, so such readings become 0.
    return now <= 0.0 ? 0 : static_cast<UInt64>(now);
}

UInt64 CTime::getCurrentMilliSecond()
{
    // Fractions are cut off: 1999 microseconds give 1 millisecond.
    UInt64 const now = static_cast<UInt64>(static_cast<double>(getCurrentMicroSecond()) / 1000.0);
    UInt64 const last = g_lastMilliSecond.load(std::memory_order_relaxed);
    // A reading below the stored one is answered with the stored one, so that time does not appear
    // to step back.
    if (now < last)
        return last;
    g_lastMilliSecond.store(now, std::memory_order_relaxed);
    return now;
}

namespace Detail {

void assertionFailed(char const* expression, char const* function, char const* file, long line)
{
    std::fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld)\n", expression, function,
                 file, line);
    std::perror(expression);
    std::abort();
}

void assertionFailedMsg(char const* expression, char const* message, char const* function, char const* file, long line)
{
    std::fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld): %s\n", expression,
                 function, file, line, message);
    std::perror(expression);
    std::abort();
}

}  // namespace Detail

}  // namespace Vedov
}  // namespace Corvane
