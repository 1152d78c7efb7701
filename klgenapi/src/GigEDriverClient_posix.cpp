// The filter driver is a Windows driver: here only a device that a test
// installs is reached, and the "window" is the event handler itself,
// made at the first bind as the window is.

#include "klgenapi/GigEDriverClient.h"
#include "klgenapi/GenError.h"

#include <atomic>
#include <cstdio>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

namespace {
std::atomic<bool> g_windowMade(false);
}

IGigEDriverDevice* openPlatformDriver()
{
    // The library's own log, not the caller's standard output.
    KLGEN_LOG(KLGenApi::Detail::reportInfo, "Load Driver Failed.\n");
    return nullptr;
}

void closePlatformDriver(IGigEDriverDevice*) {}

void ensureNotificationWindow() { g_windowMade = true; }

void removeNotificationWindow() { g_windowMade = false; }

bool notificationWindowMade() { return g_windowMade; }

void deliverDeviceEvent(std::uintptr_t eventType, unsigned char const* record)
{
    if (g_windowMade)
        handleDeviceEvent(eventType, record);
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
