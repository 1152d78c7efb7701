#include "InterimThreads.h"

#include <atomic>

namespace Corvane {
namespace Netkit {
namespace Interim {

namespace {
std::atomic<bool> g_sockTimeout{false};
std::atomic<bool> g_recvThreads{false};
std::atomic<int> g_recvPeriod{20000};
} // namespace

bool StartSockTimeoutThread()
{
    g_sockTimeout = true;
    return true;
}

void StopSockTimeoutThread() { g_sockTimeout = false; }

void SetUpRecvThreads(unsigned int, int, int, int) { g_recvThreads = true; }

void TearDownRecvThreads() { g_recvThreads = false; }

void SetRecvPeriod(int microseconds) { g_recvPeriod = microseconds; }

int RecvPeriod() { return g_recvPeriod; }

} // namespace Interim
} // namespace Netkit
} // namespace Corvane
