#pragma once

// The library's client of the GigE filter driver: ten flat functions,
// exported with the platform's API calling convention, a table of
// stream-event callbacks, and a hidden window that receives the driver's
// frame-status events as custom device events and hands them to the
// callbacks. The driver's control device sits behind a small interface:
// the real device on Windows, or one a test installs (the simulated
// filter driver). Without a driver every request fails and streams use
// their sockets.

#include "klgenapi/KLGenApiDefs.h"

#include "Vedov/Mutex.h"

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define KLG_DRIVER_CALL __stdcall
#else
#define KLG_DRIVER_CALL
#endif

// 32-bit callers look the functions up by the decorated names their own
// tools give them, "_name@bytes". The linker would export a dllexport
// function without the leading underscore, so there the symbols carry the
// names themselves and the client's source lists the exports.
#if defined(_WIN32) && !defined(_WIN64)
#define KLG_DRIVER_API
#define KLG_DRIVER_NAME(name, bytes) __asm__("__" #name "@" #bytes)
#else
#define KLG_DRIVER_API KLGENAPI_API
#define KLG_DRIVER_NAME(name, bytes)
#endif

extern "C" {

#pragma pack(push, 1)
// What the stream tells the driver of the channel after the handle.
struct SFilterInfo {
    std::uint32_t payloadSize;
    std::uint32_t bufferCount;
    std::uint32_t packetSize;
    std::uint16_t channel;
    std::uint16_t controlPort;
};

// The head of a completed data item; offsets count from the item's start.
struct SGigEDataItem {
    std::uint32_t leaderOffset;
    std::uint32_t leaderLength;
    std::uint32_t payloadOffset;
    std::uint32_t driverOwn;
    std::uint32_t trailerOffset;
    std::uint32_t trailerLength;
};
#pragma pack(pop)

// The stream event handed to callbacks: 64 bytes, zero-filled.
struct SGigEStreamEvent {
    std::uint32_t status;
    std::uint32_t channel;
    std::uint64_t blockId;
    std::uint64_t timeStamp;
    std::uint8_t reserved[40];
};

typedef void(KLG_DRIVER_CALL* PFN_GIGE_STREAM_EVENT)(unsigned int handle, SGigEStreamEvent* event, void* context);

KLG_DRIVER_API bool KLG_DRIVER_CALL isDriverInstalled(unsigned char* mac) KLG_DRIVER_NAME(isDriverInstalled, 4);
KLG_DRIVER_API bool KLG_DRIVER_CALL bindFilter(void* binding, unsigned short localPort, unsigned int* handle)
    KLG_DRIVER_NAME(bindFilter, 12);
KLG_DRIVER_API bool KLG_DRIVER_CALL unbindFilter(unsigned int handle) KLG_DRIVER_NAME(unbindFilter, 4);
KLG_DRIVER_API bool KLG_DRIVER_CALL setFilterInfo(unsigned int handle, SFilterInfo* info)
    KLG_DRIVER_NAME(setFilterInfo, 8);
KLG_DRIVER_API bool KLG_DRIVER_CALL setNeedResend(unsigned int handle, bool resend) KLG_DRIVER_NAME(setNeedResend, 8);
KLG_DRIVER_API bool KLG_DRIVER_CALL getDataItem(unsigned int handle, unsigned int timeoutMilliseconds, void** item)
    KLG_DRIVER_NAME(getDataItem, 12);
KLG_DRIVER_API bool KLG_DRIVER_CALL releaseDataItem(unsigned int handle, void* item)
    KLG_DRIVER_NAME(releaseDataItem, 8);
KLG_DRIVER_API bool KLG_DRIVER_CALL getLostFrameCount(unsigned int handle, unsigned int* count)
    KLG_DRIVER_NAME(getLostFrameCount, 8);
KLG_DRIVER_API bool KLG_DRIVER_CALL startFilter(unsigned int handle) KLG_DRIVER_NAME(startFilter, 4);
KLG_DRIVER_API bool KLG_DRIVER_CALL stopFilter(unsigned int handle) KLG_DRIVER_NAME(stopFilter, 4);
KLG_DRIVER_API bool KLG_DRIVER_CALL setStreamEventCallback(unsigned int handle, PFN_GIGE_STREAM_EVENT callback,
                                                           void* context) KLG_DRIVER_NAME(setStreamEventCallback, 12);
}

static_assert(sizeof(SFilterInfo) == 16, "filter information layout");
static_assert(sizeof(SGigEDataItem) == 24, "data item head layout");
static_assert(sizeof(SGigEStreamEvent) == 64, "stream event layout");
static_assert(offsetof(SGigEStreamEvent, blockId) == 8 && offsetof(SGigEStreamEvent, timeStamp) == 16,
              "stream event fields");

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

// The custom device event as it reaches the window: the handle broadcast
// record laid out as the platform lays it out (the event GUID after the
// two handles, the driver's data at the end).
enum : std::size_t {
    kDeviceEventCustom = 0x8006,
    kEventGuidOffset = 12 + 2 * sizeof(void*) + (sizeof(void*) == 8 ? 4 : 0),
    kEventDataOffset = kEventGuidOffset + 20,
    kEventRecordSize = kEventDataOffset + 36
};
extern unsigned char const kDriverEventGuid[16];

// The driver's control device as the client sees it: synchronous requests.
class IGigEDriverDevice {
public:
    virtual ~IGigEDriverDevice() {}
    virtual bool control(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output,
                         std::uint32_t outputLength) = 0;
};

// Replaces the device the client talks to (null: none) and returns the
// previous one, not deleted. For the simulated filter driver.
IGigEDriverDevice* setGigEDriverDevice(IGigEDriverDevice* device);

// The driver raising a frame-status event: data is the driver's part of
// the record (from the value that must be zero on), as the simulated
// driver lays it out. It reaches the window as a custom device event.
void gigeDriverNotification(unsigned char const* data, std::uint32_t length);

namespace Detail {
// The lock under which callbacks run and the table changes; recursive, so
// a stream may take it around its own callback changes.
Vedov::CMutex& driverCallbackLock();
// The window's event handler: one device-change event with its record.
void handleDeviceEvent(std::uintptr_t eventType, unsigned char const* record);
// Sends a device-change event to the notification window (dropped while
// there is none), as the system would.
void deliverDeviceEvent(std::uintptr_t eventType, unsigned char const* record);
bool notificationWindowMade();

// The platform's side.
IGigEDriverDevice* openPlatformDriver();
void closePlatformDriver(IGigEDriverDevice* device);
void ensureNotificationWindow();
void removeNotificationWindow();
}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
