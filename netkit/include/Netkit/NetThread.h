#pragma once

// Starts and stops the reactor: the default thread pool 0, private pools 1
// to 63, and the threads that serve them.

#include "Netkit/Config.h"

namespace Corvane {
namespace Netkit {

class CNetThread {
public:
    // 0, or -1 when the reactor fails to start. Each call counts one user of
    // pool 0; threads is used only when the reactor starts.
    NETKIT_API static int CreateThreadPool(unsigned int threads, bool fileThreads);
    // 0, or -1 when there is no user of pool 0 left to count off. The last
    // user stops the reactor unless private pools remain.
    NETKIT_API static int DestroyThreadPool();
    // The new pool's index 1 to 63, or -1.
    static int CreatePrivatePool(unsigned int threads, bool fileThreads);
    static int DestroyPrivatePool(int index);
    // Threads of the next pool created: priority 1, 64 or 127, policy 0 or 1.
    static int SetThreadPriority(int priority, int policy, int stackSize);
    static int SetRecvThreadPriority(int priority, int policy, int stackSize);
    // Receive period of the media receivers: 0 fastest to 3 slowest.
    static void SetRcvPriority(int level);

private:
    CNetThread() = delete;
};

}  // namespace Netkit
}  // namespace Corvane

extern "C++" {
int CreateThreadPool(unsigned int threads, int fileThreads);
int DestroyThreadPool();
}
