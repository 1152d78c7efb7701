#pragma once

// What the reactor reaches of the media buffers: the end of the auto-send
// handler when it stops.

namespace Corvane {
namespace Netkit {
namespace Detail {

// Called once the default pool is gone: its threads no longer run the
// auto-send handler, so it is freed here; auto send ends with the reactor
// and buffers enable it again after a new start.
void ForgetAutoSendHandler();

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
