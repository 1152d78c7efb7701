#include "InterimThreads.h"

#include <atomic>

namespace Corvane {
namespace Netkit {
namespace Interim {

namespace {
std::atomic<bool> g_sockTimeout{false};
} // namespace

bool StartSockTimeoutThread()
{
    g_sockTimeout = true;
    return true;
}

void StopSockTimeoutThread() { g_sockTimeout = false; }

} // namespace Interim
} // namespace Netkit
} // namespace Corvane
