#pragma once

// What the rest of the library reaches of the media buffers: the print
// level that the debug console sets, and the end of the auto-send handler
// when the reactor stops.

namespace Corvane {
namespace Netkit {
namespace Detail {

// 0 off, 1 print the buffered amounts to the debug console.
void SetMediaBufferPrintLevel(int level);
int MediaBufferPrintLevel();

// Called once the default pool is gone: its threads no longer run the
// auto-send handler, so it is freed here and made afresh by the next
// buffer that needs it.
void ForgetAutoSendHandler();

} // namespace Detail
} // namespace Netkit
} // namespace Corvane
