#pragma once

// The library's client of the GigE filter driver: ten flat functions,
// exported with the platform's API calling convention, a table of
// stream-event callbacks, and a hidden window that receives the driver's
// frame-status events as custom device events and hands them to the
// callbacks. The driver's control device sits behind a small interface:
// the real device on Windows, or one a test installs (the simulated
// filter driver). Without a driver every request fails and streams use
// their sockets.

#include "gigecore/FilterDriver.h"
#include "klgenapi/KLGenApiDefs.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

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

static_assert(sizeof(SGigEStreamEvent) == 64, "stream event layout");
static_assert(offsetof(SGigEStreamEvent, blockId) == 8 && offsetof(SGigEStreamEvent, timeStamp) == 16,
              "stream event fields");

namespace Corvane {
namespace VQGenTL {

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

using GigeCore::IGigEDriverDevice;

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
std::recursive_mutex& driverCallbackLock();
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
