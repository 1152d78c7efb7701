/*
 * Turns a flat C interface into requests to the filter driver and routes the driver's stream
 * notifications back to callbacks. The request functions check their arguments, pack them into
 * small byte buffers and send them through one process-wide client. A successful bind yields the
 * handle that later calls take, and starts the notification thread if none is running. Incoming
 * records take the opposite path: they are parsed, matched by handle and handed to the callbacks
 * set for it.
 */
#include "gevkit/GigEDriverClient.h"

#include <cstring>
#include <vector>

namespace Corvane {
namespace VQGenTL {

namespace {

using CGigEDriverClient = GigeCore::FilterClient<PFN_GIGE_STREAM_EVENT>;

// The process-wide state. It lives as long as the process: a notification
// under way may still hold its lock while the library goes.
CGigEDriverClient& client()
{
    // The local static creates the client once, on first use, even if several threads arrive
    // together. The opener is passed as a function, not called here.
    static CGigEDriverClient* state = new CGigEDriverClient(&Detail::openPlatformDriver);
    return *state;
}

bool request(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output = nullptr,
             std::uint32_t outputLength = 0)
{
    return client().request(code, input, inputLength, output, outputLength);
}

// Keeps the lower half for requests with a 32-bit handle field: 0x100000002 becomes 2. Stop,
// unbind and lost-frame requests send all eight bytes instead.
std::uint32_t low32(std::uint64_t handle) { return static_cast<std::uint32_t>(handle); }

}  // namespace

IGigEDriverDevice* setGigEDriverDevice(IGigEDriverDevice* device) { return client().setDevice(device); }

void gigeDriverNotification(unsigned char const* data, std::uint32_t length)
{
    GigeCore::DriverFrameStatus frame;
    if (!GigeCore::readDriverFrameStatus(data, length, frame))
        return;
    client().eachCallback(frame.handle, [&](CGigEDriverClient::Filter const& filter) {
        // Each matching filter gets its own zeroed event, so changes made by one callback don't
        // reach the next. The event is a local, so a callback must copy what it wants to keep.
        SGigEDriverStreamEvent event;
        std::memset(&event, 0, sizeof event);
        event.status = frame.status;
        event.blockId = frame.blockId;
        event.timeStamp = frame.timeStamp;
        event.channel = frame.channel;
        filter.callback(filter.handle, &event, filter.context);
    });
}

void shutdownGigEDriverClient()
{
    // Stopping the thread comes first, so that notifications cease before the callbacks are
    // cleared.
    Detail::stopNotificationThread();
    client().clear();
}

}  // namespace VQGenTL
}  // namespace Corvane

using namespace Corvane::VQGenTL;

extern "C" {

bool isDriverInstalled(unsigned char const* mac)
{
    if (!mac || !client().device())
        return false;
    std::uint32_t answer = 0;
    return request(IOCTL_GIGE_IS_INSTALLED, mac, 6, &answer, sizeof answer) && answer != 0;
}

bool bindFilter(unsigned char const* mac, std::uint16_t port, std::uint64_t* handle)
{
    if (!handle)
        return false;
    unsigned char input[8] = {};
    // A null address is accepted and sent as six zero bytes.
    if (mac)
        std::memcpy(input, mac, 6);
    // The port fills bytes 6 and 7 in the byte order the caller supplied; nothing is swapped here.
    std::memcpy(input + 6, &port, 2);
    if (!request(IOCTL_GIGE_BIND_FILTER, input, sizeof input, handle, sizeof *handle))
        return false;
    // The client learns of the handle only after the driver has accepted the bind.
    client().bind(*handle);
    if (!Detail::notificationThreadRunning())
        Detail::startNotificationThread();
    return true;
}

bool unbindFilter(std::uint64_t handle)
{
    // The driver is asked first; if it refuses, the client keeps its entry for the handle.
    if (handle == 0 || !request(IOCTL_GIGE_UNBIND_FILTER, &handle, sizeof handle))
        return false;
    client().unbind(handle);
    return true;
}

bool setFilterInfo(std::uint64_t handle, SFilterInfo const* info)
{
    if (handle == 0 || !info)
        return false;
    unsigned char input[20];
    std::uint32_t h = low32(handle);
    std::memcpy(input, &h, 4);
    std::memcpy(input + 4, info, 16);
    return request(IOCTL_GIGE_SET_FILTER_INFO, input, sizeof input);
}

bool setNeedResend(std::uint64_t handle, bool resend)
{
    if (handle == 0)
        return false;
    unsigned char input[8] = {};
    std::uint32_t h = low32(handle);
    std::memcpy(input, &h, 4);
    input[4] = resend ? 1 : 0;
    return request(IOCTL_GIGE_SET_NEED_RESEND, input, sizeof input);
}

bool startFilter(std::uint64_t handle, std::uint32_t startValue)
{
    if (handle == 0)
        return false;
    // Only the first eight bytes carry values, handle then start value; the other 56 stay zero.
    unsigned char input[64] = {};
    std::uint32_t h = low32(handle);
    std::memcpy(input, &h, 4);
    std::memcpy(input + 4, &startValue, 4);
    return request(IOCTL_GIGE_START_FILTER, input, sizeof input);
}

bool stopFilter(std::uint64_t handle) { return handle != 0 && request(IOCTL_GIGE_STOP_FILTER, &handle, sizeof handle); }

bool getDataItem(std::uint64_t handle, std::uint32_t timeoutMs, std::uint64_t* item)
{
    if (handle == 0 || !item)
        return false;
    std::uint32_t input[2] = {low32(handle), timeoutMs};
    // The result goes through a local, so the caller's item is untouched on failure.
    std::uint64_t address = 0;
    if (!request(IOCTL_GIGE_GET_DATA_ITEM, input, sizeof input, &address, sizeof address))
        return false;
    *item = address;
    return true;
}

bool releaseDataItem(std::uint64_t handle, std::uint64_t item)
{
    if (handle == 0 || item == 0)
        return false;
    unsigned char input[16] = {};
    std::uint32_t h = low32(handle);
    std::memcpy(input, &h, 4);
    // The 64-bit item starts at byte 8; bytes 4 to 7 stay zero as padding.
    std::memcpy(input + 8, &item, 8);
    return request(IOCTL_GIGE_RELEASE_DATA_ITEM, input, sizeof input);
}

bool getLostFrameCount(std::uint64_t handle, std::uint32_t* count)
{
    if (handle == 0 || !count)
        return false;
    std::uint32_t lost = 0;
    if (!request(IOCTL_GIGE_GET_LOST_FRAME_COUNT, &handle, sizeof handle, &lost, sizeof lost))
        return false;
    *count = lost;
    return true;
}

bool setStreamEventCallback(std::uint64_t handle, PFN_GIGE_STREAM_EVENT callback, void* context)
{
    return client().setCallback(handle, callback, context);
}

}  // extern "C"
