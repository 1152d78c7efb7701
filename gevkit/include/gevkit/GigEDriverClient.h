#pragma once

// The user-mode client of the GigE filter driver: eleven plain exported
// functions and one process-wide state whose notification thread turns
// the driver's stream-error notifications into calls of a stream-event
// callback. The driver is reached through a small device interface: the
// real control device on Windows, or a device that a test installs (the
// simulated filter driver).

#include "GenTL/Config.h"

#include <cstdint>

extern "C" {

#pragma pack(push, 1)
struct SFilterInfo {
    std::uint32_t payloadSize;
    std::uint32_t bufferCount;
    std::uint32_t packetSize;
    std::uint16_t channel;
    std::uint16_t controlPort;
};

struct SGigEDataItem {
    std::uint32_t leaderOffset;
    std::uint32_t leaderLength;
    std::uint32_t payloadOffset;
    std::uint32_t driverOwn;
    std::uint32_t trailerOffset;
    std::uint32_t trailerLength;
};
#pragma pack(pop)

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

static_assert(sizeof(SFilterInfo) == 16, "filter information layout");
static_assert(sizeof(SGigEDataItem) == 24, "data item header layout");
static_assert(sizeof(SGigEDriverStreamEvent) == 48, "stream event layout");

namespace Corvane {
namespace VQGenTL {

enum : std::uint32_t {
    IOCTL_GIGE_BIND_FILTER = 0x170038,
    IOCTL_GIGE_UNBIND_FILTER = 0x17003C,
    IOCTL_GIGE_SET_FILTER_INFO = 0x170040,
    IOCTL_GIGE_GET_DATA_ITEM = 0x170044,
    IOCTL_GIGE_RELEASE_DATA_ITEM = 0x170048,
    IOCTL_GIGE_START_FILTER = 0x17004C,
    IOCTL_GIGE_STOP_FILTER = 0x170050,
    IOCTL_GIGE_SET_NEED_RESEND = 0x170054,
    IOCTL_GIGE_GET_LOST_FRAME_COUNT = 0x170058,
    IOCTL_GIGE_IS_INSTALLED = 0x17005C
};

// The driver's control device as the client sees it: synchronous requests.
class IGigEDriverDevice {
public:
    virtual ~IGigEDriverDevice() {}
    virtual bool control(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output,
                         std::uint32_t outputLength) = 0;
};

// The custom notification's data as the driver lays it out (relative to
// dbch_data): decoded and delivered to the bound filters' callbacks.
GENTL_API void gigeDriverNotification(unsigned char const* data, std::uint32_t length);

// Replaces the device the client talks to (null: none); the previous one
// is returned, not deleted. For the simulated filter driver.
GENTL_API IGigEDriverDevice* setGigEDriverDevice(IGigEDriverDevice* device);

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
