/*
 * Turns plain C calls on a device handle into packed ioctl records for a driver, and passes the
 * driver's notifications on to registered callbacks. U3V_openDevice adds a handle to one
 * process-wide list, and U3V_setStreamEventCallback attaches a callback to that entry. Control,
 * stream and buffer calls go through request() without touching the list or its lock.
 * Notifications arrive at u3vHandleNotification, which looks the handle up in the list under the
 * lock. Driver and topology access can be replaced through setU3VAccess, otherwise the platform's
 * own are used.
 */
#include "u3vkit/U3VDriver.h"

#include "Vedov/Mutex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

namespace Corvane {
namespace VQGenTL {

namespace {

// One open device. callback stays null until U3V_setStreamEventCallback sets it, and context is
// handed back to the callback untouched.
struct SU3VDeviceEntry {
    U3VHandle handle;
    PFN_U3V_STREAM_EVENT callback;
    void* context;
};

// The process-wide state: the open driver devices and who gets their
// notifications.
class CU3VDriverClient {
public:
    // Guards devices and the callback and context inside each entry; the two access pointers below
    // are read and written without it.
    Vedov::CMutex lock;
    std::list<SU3VDeviceEntry> devices;
    // Null means the platform access is used. A replacement is not owned, and must outlive this
    // object if handles are still open, because the destructor closes them through it.
    IU3VDriverAccess* driver = nullptr;
    IUsbTopologyAccess* topology = nullptr;

    ~CU3VDriverClient()
    {
        // Library unload: close what is still open, and let the window's
        // thread end on its own; waiting for a thread here can deadlock
        // the loader.
        closeAll();
        Detail::stopNotificationThread(false);
    }

    // Emptying the list makes a second call harmless, so the destructor can follow
    // u3vDriverClientShutdown without closing a handle twice.
    void closeAll()
    {
        Vedov::CMutexGuard guard(lock);
        if (devices.empty())
            return;
        // Works from its own member instead of u3vDriverAccess(), which would go back through
        // client() while the destructor may be running.
        IU3VDriverAccess& access = driver ? *driver : platformDriverAccess();
        for (auto const& entry : devices)
            access.closeDevice(entry.handle);
        devices.clear();
    }
};

CU3VDriverClient& client()
{
    // Built on first use and destroyed at exit or library unload, which is what triggers the
    // closing in the destructor.
    static CU3VDriverClient state;
    return state;
}

// Rejects both failure values, null and the invalid handle. It does not consult the device list,
// so a handle that was already closed still passes.
bool usable(U3VHandle handle) { return handle != nullptr && handle != u3vInvalidHandle(); }

// A control buffer: length, time-out, then the data.
std::vector<std::uint8_t> controlBuffer(std::uint32_t length, std::uint32_t timeout, void const* data)
{
    // The header takes 8 bytes: a 4-byte payload gives a 12-byte buffer with the data at offset 8.
    // Without data the payload stays zero, which is how room for an answer is reserved.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length) + 8, 0);
    std::memcpy(&buffer[0], &length, 4);
    std::memcpy(&buffer[4], &timeout, 4);
    if (data && length)
        std::memcpy(&buffer[8], data, length);
    return buffer;
}

int request(U3VHandle handle, std::uint32_t code, void const* in, std::uint32_t inLength, void* out,
            std::uint32_t outLength, std::uint32_t* returned = nullptr)
{
    std::uint32_t got = 0;
    if (!u3vDriverAccess().ioControl(handle, code, in, inLength, out, outLength, got))
        return -1;
    if (returned)
        *returned = got;
    return 0;
}

// Takes the answer length and data out of a received control buffer.
void copyAnswer(std::vector<std::uint8_t> const& buffer, SU3VControlTransfer* answer)
{
    // answer->length is capacity on entry and the driver's stated length on return. With room for
    // 16 and a stated 64, 16 bytes are copied but length becomes 64, so a caller can see that the
    // answer was cut.
    std::uint32_t capacity = answer->length;
    std::uint32_t length = 0;
    std::memcpy(&length, &buffer[0], 4);
    answer->length = length;
    std::uint32_t copy = std::min(length, capacity);
    if (copy && answer->data)
        std::memcpy(answer->data, &buffer[8], copy);
}

}  // namespace

IU3VDriverAccess& u3vDriverAccess()
{
    CU3VDriverClient& state = client();
    return state.driver ? *state.driver : platformDriverAccess();
}

IUsbTopologyAccess& usbTopologyAccess()
{
    CU3VDriverClient& state = client();
    return state.topology ? *state.topology : platformTopologyAccess();
}

// Null for either argument restores the platform access. Swap only while no device is open, since
// open handles are closed through whichever access is current.
void setU3VAccess(IU3VDriverAccess* driver, IUsbTopologyAccess* topology)
{
    CU3VDriverClient& state = client();
    state.driver = driver;
    state.topology = topology;
    // Must come after the assignments, so that the sink is installed on the access just chosen and
    // not on the previous one.
    u3vDriverAccess().setNotificationSink(&u3vHandleNotification);
}

bool u3vDecodeNotification(std::uint8_t const* data, std::size_t length, SU3VNotification& n)
{
    // The last field ends at 36 + 4 = 40 bytes. Longer input is accepted and its tail ignored; on
    // failure n is left unchanged.
    if (!data || length < 40)
        return false;
    std::memcpy(&n.reserved, data + 4, 4);
    std::memcpy(&n.handle, data + 8, 8);
    std::memcpy(&n.value1, data + 16, 8);
    std::memcpy(&n.value2, data + 24, 8);
    std::memcpy(&n.channel, data + 32, 4);
    std::memcpy(&n.status, data + 36, 4);
    return true;
}

void u3vHandleNotification(SU3VNotification const& n)
{
    if (n.reserved != 0)
        return;
    CU3VDriverClient& state = client();
    // Held while the callback runs, so closing the device or replacing its callback from another
    // thread waits until the callback has returned.
    Vedov::CMutexGuard guard(state.lock);
    for (auto const& entry : state.devices) {
        if (reinterpret_cast<std::uint64_t>(entry.handle) != n.handle || !entry.callback)
            continue;
        SU3VStreamEvent event;
        std::memset(&event, 0, sizeof event);
        event.status = n.status;
        event.channel = n.channel;
        event.value1 = n.value1;
        event.value2 = n.value2;
        entry.callback(entry.handle, &event, entry.context);
    }
}

// Needed before a context is destroyed: once this returns to another thread, no callback is still
// running with it. The context must match too, so a registration made since by someone else
// survives.
void u3vForgetStreamEventContext(U3VHandle handle, void* context)
{
    CU3VDriverClient& state = client();
    Vedov::CMutexGuard guard(state.lock);
    for (auto& entry : state.devices) {
        if (entry.handle == handle && entry.context == context) {
            entry.callback = nullptr;
            entry.context = nullptr;
        }
    }
}

void u3vDriverClientShutdown()
{
    // closeAll releases the lock before the thread is stopped; a notification still being handled
    // there needs that lock to finish.
    client().closeAll();
    Detail::stopNotificationThread(true);
}

}  // namespace VQGenTL
}  // namespace Corvane

using namespace Corvane::VQGenTL;

extern "C" {

int U3V_isDriverInstalled()
{
    std::vector<SU3VDriverDevice> devices;
    // A device without an interface counts here, although U3V_openDevice would skip it.
    if (!u3vDriverAccess().listDevices(devices) || devices.empty())
        return -1;
    return 0;
}

U3V_HANDLE U3V_openDevice(SU3VOpenParam const* param)
{
    if (!param || !param->deviceInstanceId || !param->deviceInstanceId[0])
        return nullptr;
    IU3VDriverAccess& access = u3vDriverAccess();
    std::vector<SU3VDriverDevice> devices;
    if (!access.listDevices(devices))
        return nullptr;
    std::string wanted(param->deviceInstanceId);
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (devices[index].instanceId != wanted || !devices[index].hasInterface)
            continue;
        // The index refers to the listing just fetched from the same access, so the list must not
        // be filtered or reordered before this call.
        U3VHandle handle = access.openDevice(index);
        if (usable(handle)) {
            CU3VDriverClient& state = client();
            {
                // The inner scope drops the lock before the notification thread is started, as
                // handling a notification takes the same lock.
                Corvane::Vedov::CMutexGuard guard(state.lock);
                state.devices.push_back(SU3VDeviceEntry{handle, nullptr, nullptr});
            }
            if (access.usesNotificationWindow())
                Detail::startNotificationThread();
        }
        // A failed open is passed on as it came, so callers must check for the invalid handle as
        // well as null.
        return handle;
    }
    return nullptr;
}

int U3V_closeDevice(U3V_HANDLE handle)
{
    CU3VDriverClient& state = client();
    Corvane::Vedov::CMutexGuard guard(state.lock);
    // Only a listed handle reaches the driver, so closing twice or passing an unknown handle does
    // nothing and still returns 0.
    for (auto it = state.devices.begin(); it != state.devices.end(); ++it) {
        if (it->handle == handle) {
            u3vDriverAccess().closeDevice(handle);
            state.devices.erase(it);
            break;
        }
    }
    return 0;
}

int U3V_controlDevice(U3V_HANDLE handle, SU3VControlTransfer const* req, SU3VControlTransfer* answer)
{
    if (!usable(handle) || !req || !answer)
        return -1;
    std::vector<std::uint8_t> in = controlBuffer(req->length, req->timeout, req->data);
    // Sized by the capacity the caller put in answer->length; the header carries that capacity and
    // the time-out.
    std::vector<std::uint8_t> out = controlBuffer(answer->length, answer->timeout, nullptr);
    if (request(handle, IOCTL_U3V_CONTROL, in.data(), static_cast<std::uint32_t>(in.size()), out.data(),
                static_cast<std::uint32_t>(out.size())) != 0)
        return -1;
    copyAnswer(out, answer);
    return 0;
}

int U3V_controlSendData(U3V_HANDLE handle, SU3VControlTransfer const* req)
{
    if (!usable(handle) || !req)
        return -1;
    std::vector<std::uint8_t> in = controlBuffer(req->length, req->timeout, req->data);
    return request(handle, IOCTL_U3V_CONTROL_SEND, in.data(), static_cast<std::uint32_t>(in.size()), nullptr, 0);
}

int U3V_controlRecvData(U3V_HANDLE handle, SU3VControlTransfer* answer)
{
    if (!usable(handle) || !answer)
        return -1;
    std::vector<std::uint8_t> buffer = controlBuffer(answer->length, answer->timeout, nullptr);
    // One buffer serves both ways: its header goes in as the request, and the answer is read back
    // from the same bytes.
    if (request(handle, IOCTL_U3V_CONTROL_RECV, buffer.data(), static_cast<std::uint32_t>(buffer.size()), buffer.data(),
                static_cast<std::uint32_t>(buffer.size())) != 0)
        return -1;
    copyAnswer(buffer, answer);
    return 0;
}

int U3V_startStream(U3V_HANDLE handle, SU3VStreamParam const* p)
{
    if (!usable(handle) || !p)
        return -1;
    std::uint8_t record[64] = {};
    // Total bytes expected: 16 transfers of 65536 plus final ones of 1024 and 512 give 1050112.
    std::uint32_t expected = p->transferSize * p->transferCount + p->finalTransfer1Size + p->finalTransfer2Size;
    std::uint64_t self = reinterpret_cast<std::uint64_t>(handle);
    std::memcpy(record + 0, &expected, 4);
    std::memcpy(record + 4, &p->bufferCount, 4);
    // The same 64-bit form of the handle that u3vHandleNotification compares with. Bytes 16 to 19
    // and those from 36 on stay zero.
    std::memcpy(record + 8, &self, 8);
    std::memcpy(record + 20, &p->transferSize, 4);
    std::memcpy(record + 24, &p->transferCount, 4);
    std::memcpy(record + 28, &p->finalTransfer1Size, 4);
    std::memcpy(record + 32, &p->finalTransfer2Size, 4);
    return request(handle, IOCTL_U3V_START_STREAM, record, sizeof record, nullptr, 0);
}

int U3V_stopStream(U3V_HANDLE handle)
{
    if (!usable(handle))
        return -1;
    return request(handle, IOCTL_U3V_STOP_STREAM, nullptr, 0, nullptr, 0);
}

int U3V_queueBuffer(U3V_HANDLE handle, void* buffer)
{
    if (!usable(handle) || !buffer)
        return -1;
    std::uint8_t record[64] = {};
    std::uint64_t address = reinterpret_cast<std::uint64_t>(buffer);
    // Only the address is placed in the record, not the buffer's contents.
    std::memcpy(record, &address, 8);
    return request(handle, IOCTL_U3V_QUEUE_BUFFER, record, sizeof record, nullptr, 0);
}

int U3V_getBuffer(U3V_HANDLE handle, void** buffer, std::uint32_t timeoutMilliseconds)
{
    if (!usable(handle) || !buffer)
        return -1;
    std::uint8_t record[64] = {};
    std::memcpy(record, &timeoutMilliseconds, 4);
    std::uint64_t address = 0;
    // The driver answers with a 64-bit address, written to *buffer only on success, so a failed or
    // timed-out call leaves the caller's pointer alone.
    if (request(handle, IOCTL_U3V_GET_BUFFER, record, sizeof record, &address, sizeof address) != 0)
        return -1;
    *buffer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    return 0;
}

int U3V_getMaxBufferCount(U3V_HANDLE handle, std::uint32_t* count)
{
    if (!usable(handle) || !count)
        return -1;
    std::uint32_t in = 0, out = 0;
    // Sends four zero bytes as input and keeps the answer in a local, so *count changes only on
    // success.
    if (request(handle, IOCTL_U3V_GET_MAX_BUFFER_COUNT, &in, 4, &out, 4) != 0)
        return -1;
    *count = out;
    return 0;
}

int U3V_getLostFrameCount(U3V_HANDLE handle, std::uint32_t* count)
{
    if (!usable(handle) || !count)
        return -1;
    std::uint32_t in = 0, out = 0;
    if (request(handle, IOCTL_U3V_GET_LOST_FRAME_COUNT, &in, 4, &out, 4) != 0)
        return -1;
    *count = out;
    return 0;
}

int U3V_setStreamEventCallback(U3V_HANDLE handle, PFN_U3V_STREAM_EVENT callback, void* context)
{
    CU3VDriverClient& state = client();
    Corvane::Vedov::CMutexGuard guard(state.lock);
    for (auto& entry : state.devices) {
        if (entry.handle == handle) {
            // Both fields change under the lock, so a notification cannot pair the new callback
            // with the old context. A null callback turns delivery off.
            entry.callback = callback;
            entry.context = context;
            return 0;
        }
    }
    return -1;
}

}  // extern "C"
