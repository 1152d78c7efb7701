#pragma once

// The user-mode client of the GigE filter driver: eleven plain exported
// functions and one process-wide state whose notification thread turns
// the driver's stream-error notifications into calls of a stream-event
// callback. The driver is reached through a small device interface: the
// real control device on Windows, or a device that a test installs (the
// simulated filter driver).

#include "GenTL/Config.h"
#include "gigecore/FilterDriver.h"

#include <cstdint>

extern "C" {

struct SGigEDriverStreamEvent {
    std::uint32_t status;
    std::uint32_t channel;
    std::uint64_t blockId;
    std::uint64_t timeStamp;
    std::uint8_t reserved[24];
};

typedef void (*PFN_GIGE_STREAM_EVENT)(std::uint64_t handle, SGigEDriverStreamEvent const* event, void* context);

GENTL_API bool isDriverInstalled(unsigned char const* mac);
GENTL_API bool bindFilter(unsigned char const* mac, std::uint16_t port, std::uint64_t* handle);
GENTL_API bool unbindFilter(std::uint64_t handle);
GENTL_API bool setFilterInfo(std::uint64_t handle, SFilterInfo const* info);
GENTL_API bool setNeedResend(std::uint64_t handle, bool resend);
GENTL_API bool startFilter(std::uint64_t handle, std::uint32_t startValue);
GENTL_API bool stopFilter(std::uint64_t handle);
GENTL_API bool getDataItem(std::uint64_t handle, std::uint32_t timeoutMs, std::uint64_t* item);
GENTL_API bool releaseDataItem(std::uint64_t handle, std::uint64_t item);
GENTL_API bool getLostFrameCount(std::uint64_t handle, std::uint32_t* count);
GENTL_API bool setStreamEventCallback(std::uint64_t handle, PFN_GIGE_STREAM_EVENT callback, void* context);
}

static_assert(sizeof(SGigEDriverStreamEvent) == 48, "stream event layout");

namespace Corvane {
namespace VQGenTL {

using GigeCore::IGigEDriverDevice;

// The custom notification's data as the driver lays it out (relative to
// dbch_data): decoded and delivered to the bound filters' callbacks.
void gigeDriverNotification(unsigned char const* data, std::uint32_t length);

// Replaces the device the client talks to (null: none); the previous one
// is returned, not deleted. For the simulated filter driver.
IGigEDriverDevice* setGigEDriverDevice(IGigEDriverDevice* device);

// Ends the notification thread and empties the filter list; called from
// the GigE system's unInitSystem, never from the library's unload.
void shutdownGigEDriverClient();

namespace Detail {
// The platform's side: the real control device (or none), and the
// notification thread with its hidden window.
IGigEDriverDevice* openPlatformDriver();
void startNotificationThread();
void stopNotificationThread();
bool notificationThreadRunning();
}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
