#include "InterimThreads.h"

#include <atomic>

namespace Corvane {
namespace Netkit {
namespace Interim {

namespace {
std::atomic<bool> g_sockTimeout{false};
std::atomic<bool> g_timer{false};
std::atomic<bool> g_fileThreads{false};
} // namespace

bool StartSockTimeoutThread()
{
    g_sockTimeout = true;
    return true;
}

void StopSockTimeoutThread() { g_sockTimeout = false; }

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

} // namespace Interim
} // namespace Netkit
} // namespace Corvane
