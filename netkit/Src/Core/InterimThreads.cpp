/*
 * Stores start requests in process-wide atomics: starting or stopping flips a flag, so both start
 * functions that report a result return true and repeated calls change nothing further.
 */
#include "InterimThreads.h"

#include <atomic>

namespace Corvane {
namespace Netkit {
namespace Interim {

namespace {
std::atomic<bool> g_timer{false};
std::atomic<bool> g_fileThreads{false};
std::atomic<bool> g_recvThreads{false};
// In microseconds, so the period reads as 20 ms until SetRecvPeriod stores another value, which is
// kept without a range check.
std::atomic<int> g_recvPeriod{20000};
} // namespace

bool StartTimerThread()
{
    g_timer = true;
    return true;
}

void StopTimerThread() { g_timer = false; }

bool StartFileThreads()
{
    g_fileThreads = true;
    return true;
}

void StopFileThreads() { g_fileThreads = false; }

bool FileThreadsRunning() { return g_fileThreads; }

void SetUpRecvThreads(unsigned int, int, int, int) { g_recvThreads = true; }

void TearDownRecvThreads() { g_recvThreads = false; }

void SetRecvPeriod(int microseconds) { g_recvPeriod = microseconds; }

int RecvPeriod() { return g_recvPeriod; }

} // namespace Interim
} // namespace Netkit
} // namespace Corvane
