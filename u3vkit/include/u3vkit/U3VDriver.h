#pragma once

// The user-mode client of the USB3 Vision kernel driver: plain C functions
// that the rest of the library (and outside callers) use to open a camera's
// driver device, move control-channel buffers, run the stream channel and
// receive the driver's stream-error notifications.

#include "u3vkit/driver/U3VAccess.h"

#include <cstdint>

#if defined(_WIN32)
#define U3VKIT_API __declspec(dllexport)
#else
#define U3VKIT_API __attribute__((visibility("default")))
#endif

enum : std::uint32_t {
    IOCTL_U3V_CONTROL = 0x22000C,
    IOCTL_U3V_CONTROL_SEND = 0x220010,
    IOCTL_U3V_CONTROL_RECV = 0x220014,
    IOCTL_U3V_START_STREAM = 0x220018,
    IOCTL_U3V_STOP_STREAM = 0x22001C,
    IOCTL_U3V_GET_BUFFER = 0x220020,
    IOCTL_U3V_QUEUE_BUFFER = 0x220024,
    IOCTL_U3V_GET_MAX_BUFFER_COUNT = 0x220028,
    IOCTL_U3V_GET_LOST_FRAME_COUNT = 0x22002C
};

struct SU3VOpenParam {
    std::uint32_t reserved1;
    std::uint32_t reserved2;
    char const* deviceInstanceId;
};

struct SU3VControlTransfer {
    std::uint32_t length;
    std::uint32_t timeout;
    void* data;
};

struct SU3VStreamParam {
    std::uint32_t bufferCount;
    std::uint32_t transferSize;
    std::uint32_t transferCount;
    std::uint32_t finalTransfer1Size;
    std::uint32_t finalTransfer2Size;
};

struct SU3VStreamEvent {
    std::uint32_t status;
    std::uint32_t channel;
    std::uint64_t value1;
    std::uint64_t value2;
    std::uint8_t reserved[40];
};
static_assert(sizeof(SU3VStreamEvent) == 64, "stream event record");

struct SU3VBufferHeader {
    std::uint32_t driver0;
    std::uint32_t leaderOffset;
    std::uint32_t leaderSize;
    std::uint32_t payloadOffset;
    std::uint32_t driver16;
    std::uint32_t trailerOffset;
    std::uint32_t trailerSize;
};
static_assert(sizeof(SU3VBufferHeader) == 28, "buffer header");

typedef Corvane::VQGenTL::U3VHandle U3V_HANDLE;
typedef void (*PFN_U3V_STREAM_EVENT)(U3V_HANDLE handle, SU3VStreamEvent const* event, void* context);

extern "C" {
U3VKIT_API int U3V_isDriverInstalled();
U3VKIT_API U3V_HANDLE U3V_openDevice(SU3VOpenParam const* param);
U3VKIT_API int U3V_closeDevice(U3V_HANDLE handle);
U3VKIT_API int U3V_controlDevice(U3V_HANDLE handle, SU3VControlTransfer const* request, SU3VControlTransfer* answer);
U3VKIT_API int U3V_controlSendData(U3V_HANDLE handle, SU3VControlTransfer const* request);
U3VKIT_API int U3V_controlRecvData(U3V_HANDLE handle, SU3VControlTransfer* answer);
U3VKIT_API int U3V_startStream(U3V_HANDLE handle, SU3VStreamParam const* param);
U3VKIT_API int U3V_stopStream(U3V_HANDLE handle);
U3VKIT_API int U3V_queueBuffer(U3V_HANDLE handle, void* buffer);
U3VKIT_API int U3V_getBuffer(U3V_HANDLE handle, void** buffer, std::uint32_t timeoutMilliseconds);
U3VKIT_API int U3V_getMaxBufferCount(U3V_HANDLE handle, std::uint32_t* count);
U3VKIT_API int U3V_getLostFrameCount(U3V_HANDLE handle, std::uint32_t* count);
U3VKIT_API int U3V_setStreamEventCallback(U3V_HANDLE handle, PFN_U3V_STREAM_EVENT callback, void* context);
U3VKIT_API void initU3vkitComponentLibrary();
}

namespace Corvane {
namespace VQGenTL {

// The back ends the library talks to; the platform's own until a caller
// (a test, a simulator) puts others in their place. Null restores the
// platform's.
void setU3VAccess(IU3VDriverAccess* driver, IUsbTopologyAccess* topology);
IU3VDriverAccess& u3vDriverAccess();
U3VKIT_API IUsbTopologyAccess& usbTopologyAccess();

// The platform's back ends (Windows, or nothing on other systems).
IU3VDriverAccess& platformDriverAccess();
IUsbTopologyAccess& platformTopologyAccess();

// Where every driver notification ends, whichever way it came.
void u3vHandleNotification(SU3VNotification const& notification);
// The notification's fields relative to the start of the broadcast
// record's data; false when the record is too short.
bool u3vDecodeNotification(std::uint8_t const* data, std::size_t length, SU3VNotification& notification);

// Forgets a stream-event callback, but only the one given to this context.
void u3vForgetStreamEventContext(U3VHandle handle, void* context);

// Ends the notification thread and closes what is open; the system's
// uninitialisation calls it, never the library's unload.
void u3vDriverClientShutdown();

namespace Detail {
// The hidden notification window and its thread (Windows only).
void startNotificationThread();
// Asks the thread to end; waits for it only when wait is set.
void stopNotificationThread(bool wait);
bool notificationThreadStarted();
}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
