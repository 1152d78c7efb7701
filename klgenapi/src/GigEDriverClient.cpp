/*
 * Turns the exported C calls into control requests to the filter driver and brings the driver's
 * frame events back to the callbacks. Both directions share one process-wide client state, which
 * holds the device, the bound handles and their callbacks. A caller binds first and passes the
 * handle it gets to the later calls. An event travels as a device event record through the
 * platform's delivery to handleDeviceEvent, which picks out the callbacks for the frame's handle.
 */
#include "klgenapi/GigEDriverClient.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Corvane {
namespace VQGenTL {

unsigned char const kDriverEventGuid[16] = {0xa7, 0x59, 0xd0, 0x6c, 0x21, 0x20, 0xed, 0x49,
                                            0xa8, 0xfc, 0xd5, 0x69, 0x29, 0x38, 0x3a, 0x07};

namespace {

using CDriverClientState = GigeCore::FilterClient<PFN_GIGE_STREAM_EVENT>;

// The process-wide state. It outlives the library's unload on purpose: an
// event under way may still hold its lock.
CDriverClientState& state()
{
    // Made on first use, so it exists when the constructor of g_load asks for it during the
    // library load.
    static CDriverClientState* s = new CDriverClientState;
    return *s;
}

// Opens the driver when the library loads and lets it go when it unloads.
struct CDriverLoad {
    // Kept apart from the state's current device, which setGigEDriverDevice can replace: the
    // unload closes the device opened here.
    IGigEDriverDevice* opened;
    CDriverLoad() : opened(Detail::openPlatformDriver()) { state().setDevice(opened); }
    ~CDriverLoad()
    {
        // The window goes first, so that no event is dispatched through it while the device is
        // taken away. The state must forget the device before closePlatformDriver, which deletes
        // it on Windows.
        Detail::removeNotificationWindow();
        state().forgetDevice(opened);
        Detail::closePlatformDriver(opened);
        state().clear();
    }
};

CDriverLoad g_load;

bool request(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output = nullptr,
             std::uint32_t outputLength = 0)
{
    return state().request(code, input, inputLength, output, outputLength);
}

}  // namespace

IGigEDriverDevice* setGigEDriverDevice(IGigEDriverDevice* device) { return state().setDevice(device); }

void gigeDriverNotification(unsigned char const* data, std::uint32_t length)
{
    if (!data)
        return;
    // Zeroed, so that a short notification leaves the rest of the driver's values at zero.
    unsigned char record[kEventRecordSize] = {};
    std::uint32_t const size = static_cast<std::uint32_t>(sizeof record);
    std::memcpy(record, &size, 4);
    std::uint32_t const handleType = 6;
    std::memcpy(record + 4, &handleType, 4);
    std::memcpy(record + kEventGuidOffset, kDriverEventGuid, 16);
    // The driver's part starts with a word of its own; the rest follows.
    std::size_t const room = sizeof record - kEventDataOffset;
    // Longer data is cut at the end of the record instead of running past it.
    std::memcpy(record + kEventDataOffset, data, length < room ? length : room);
    Detail::deliverDeviceEvent(kDeviceEventCustom, record);
}

namespace Detail {

std::recursive_mutex& driverCallbackLock() { return state().lock(); }

void handleDeviceEvent(std::uintptr_t eventType, unsigned char const* record)
{
    // The type is tested before the record is read, because other device events carry records of
    // another layout or none.
    if (eventType != kDeviceEventCustom || !record)
        return;
    if (std::memcmp(record + kEventGuidOffset, kDriverEventGuid, 16) != 0)
        return;
    GigeCore::DriverFrameStatus frame;
    if (!GigeCore::readDriverFrameStatus(record + kEventDataOffset, kEventRecordSize - kEventDataOffset, frame))
        return;
    // Lives on this stack frame, so a callback may use the pointer only until it returns and must
    // copy what it wants to keep.
    SGigEStreamEvent event;
    std::memset(&event, 0, sizeof event);
    event.status = frame.status;
    event.blockId = frame.blockId;
    event.timeStamp = frame.timeStamp;
    event.channel = frame.channel;
    state().eachCallback(frame.handle, [&](CDriverClientState::Filter const& filter) {
        filter.callback(frame.handle, &event, filter.context);
    });
}

}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane

using namespace Corvane::VQGenTL;

extern "C" {

bool KLG_DRIVER_CALL isDriverInstalled(unsigned char* mac)
{
    if (!state().device() || !mac)
        return false;
    std::uint32_t answer = 0;
    // The address must have six readable bytes. A refused request and an answer of zero both come
    // back as false.
    return request(IOCTL_GIGE_IS_INSTALLED, mac, 6, &answer, sizeof answer) && answer != 0;
}

bool KLG_DRIVER_CALL bindFilter(void* binding, unsigned short localPort, unsigned int* handle)
{
    if (!handle)
        return false;
    // Bytes 0 to 5 hold the binding, or zeros when it is null, and bytes 6 and 7 the port in the
    // machine's own byte order: port 3956 (0x0F74) is sent as 74 0F on a little-endian machine.
    unsigned char input[8] = {};
    if (binding)
        std::memcpy(input, binding, 6);
    std::memcpy(input + 6, &localPort, 2);
    std::uint32_t given = 0;
    if (!request(IOCTL_GIGE_BIND_FILTER, input, sizeof input, &given, sizeof given))
        return false;
    *handle = given;
    state().bind(given);
    Detail::ensureNotificationWindow();
    return true;
}

bool KLG_DRIVER_CALL unbindFilter(unsigned int handle)
{
    std::uint32_t const h = handle;
    // The state drops the handle only after the driver has accepted, so a refused unbind leaves
    // the registration as it was.
    if (handle == 0 || !request(IOCTL_GIGE_UNBIND_FILTER, &h, sizeof h))
        return false;
    state().unbind(handle);
    return true;
}

bool KLG_DRIVER_CALL setFilterInfo(unsigned int handle, SFilterInfo* info)
{
    if (handle == 0 || !info)
        return false;
    // The handle takes bytes 0 to 3 and the filter information follows as 16 raw bytes, with no
    // padding between them.
    unsigned char input[20];
    std::uint32_t const h = handle;
    std::memcpy(input, &h, 4);
    std::memcpy(input + 4, info, 16);
    return request(IOCTL_GIGE_SET_FILTER_INFO, input, sizeof input);
}

bool KLG_DRIVER_CALL setNeedResend(unsigned int handle, bool resend)
{
    if (handle == 0)
        return false;
    // The flag is byte 4; bytes 5 to 7 stay zero.
    unsigned char input[8] = {};
    std::uint32_t const h = handle;
    std::memcpy(input, &h, 4);
    input[4] = resend ? 1 : 0;
    return request(IOCTL_GIGE_SET_NEED_RESEND, input, sizeof input);
}

bool KLG_DRIVER_CALL getDataItem(unsigned int handle, unsigned int timeoutMilliseconds, void** item)
{
    if (handle == 0 || !item)
        return false;
    std::uint32_t const input[2] = {handle, timeoutMilliseconds};
    // The driver answers with an address of the caller's own width.
    void* address = nullptr;
    if (!request(IOCTL_GIGE_GET_DATA_ITEM, input, sizeof input, &address, sizeof address))
        return false;
    *item = address;
    return true;
}

bool KLG_DRIVER_CALL releaseDataItem(unsigned int handle, void* item)
{
    if (handle == 0 || !item)
        return false;
    // The address sits at offset 8 for both pointer widths. A 32-bit caller fills bytes 8 to 11
    // and leaves 12 to 15 zero, so the request is 16 bytes either way.
    unsigned char input[16] = {};
    std::uint32_t const h = handle;
    std::memcpy(input, &h, 4);
    std::memcpy(input + 8, &item, sizeof item);
    return request(IOCTL_GIGE_RELEASE_DATA_ITEM, input, sizeof input);
}

bool KLG_DRIVER_CALL getLostFrameCount(unsigned int handle, unsigned int* count)
{
    if (handle == 0 || !count)
        return false;
    std::uint32_t const h = handle;
    // Received in a local, so the caller's count is untouched when the request fails.
    std::uint32_t lost = 0;
    if (!request(IOCTL_GIGE_GET_LOST_FRAME_COUNT, &h, sizeof h, &lost, sizeof lost))
        return false;
    *count = lost;
    return true;
}

bool KLG_DRIVER_CALL startFilter(unsigned int handle)
{
    std::uint32_t const h = handle;
    return handle != 0 && request(IOCTL_GIGE_START_FILTER, &h, sizeof h);
}

bool KLG_DRIVER_CALL stopFilter(unsigned int handle)
{
    std::uint32_t const h = handle;
    return handle != 0 && request(IOCTL_GIGE_STOP_FILTER, &h, sizeof h);
}

bool KLG_DRIVER_CALL setStreamEventCallback(unsigned int handle, PFN_GIGE_STREAM_EVENT callback, void* context)
{
    // No driver request is made here; the callback is looked up later, when an event for this
    // handle arrives.
    return state().setCallback(handle, callback, context);
}

}  // extern "C"
