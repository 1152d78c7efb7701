#pragma once

// Stand-ins for the reactor's helper threads that are not here yet: the
// timer thread, the file threads and the media
// receive threads. They only remember whether they were started, so that the
// reactor's start-up and shutdown already run in their final order; each is
// replaced by the real thread set when it arrives.

namespace Corvane {
namespace Netkit {
namespace Interim {

bool StartTimerThread();
void StopTimerThread();
bool StartFileThreads();
void StopFileThreads();
bool FileThreadsRunning();
void SetUpRecvThreads(unsigned int processors, int priority, int policy, int stackSize);
void TearDownRecvThreads();
// Receive period of the media receivers in microseconds.
void SetRecvPeriod(int microseconds);
int RecvPeriod();

} // namespace Interim
} // namespace Netkit
} // namespace Corvane
