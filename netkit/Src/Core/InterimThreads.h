#pragma once

// Stand-in for the reactor's helper thread that is not here yet: the socket
// time-out thread. It only remembers whether it was started, so that the
// reactor's start-up and shutdown already run in their final order; it is
// replaced by the real thread when it arrives.

namespace Corvane {
namespace Netkit {
namespace Interim {

bool StartSockTimeoutThread();
void StopSockTimeoutThread();

} // namespace Interim
} // namespace Netkit
} // namespace Corvane
