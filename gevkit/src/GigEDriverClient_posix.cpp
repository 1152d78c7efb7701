// No filter driver exists on Linux: only a device that a test installs is
// reached, and its notifications arrive on its own thread.

#include "gevkit/GigEDriverClient.h"

namespace Corvane {
namespace VQGenTL {
namespace Detail {

IGigEDriverDevice* openPlatformDriver() { return nullptr; }
void startNotificationThread() {}
void stopNotificationThread() {}
bool notificationThreadRunning() { return true; }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
