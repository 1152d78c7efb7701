// The Windows back ends as Wine offers them: no USB3 Vision driver and no
// camera, and the hidden notification window with its window procedure.

#include "u3v_fixture.h"

#include <windows.h>
#include <dbt.h>

#include <cstddef>
#include <cstring>

using namespace U3VTest;

namespace {

GUID const kDriverEvent = {0x0B8EFCE2, 0x57EE, 0x42E6, {0xB2, 0x38, 0x5C, 0xC0, 0x17, 0xE2, 0x96, 0x0D}};

// A custom-event broadcast with the driver's record in its data.
std::vector<BYTE> broadcast(GUID const& guid, std::uint64_t handle, std::uint32_t reserved, std::uint32_t status)
{
    // The record begins at the offset of `dbch_data`, not at the end of the structure, whose size
    // includes a placeholder byte and padding. The last field, at 36, ends at byte 40, hence the
    // extra size.
    std::size_t const head = offsetof(DEV_BROADCAST_HANDLE, dbch_data);
    std::vector<BYTE> bytes(head + 40, 0);
    auto* record = reinterpret_cast<DEV_BROADCAST_HANDLE*>(bytes.data());
    record->dbch_size = static_cast<DWORD>(bytes.size());
    record->dbch_devicetype = DBT_DEVTYP_HANDLE;
    record->dbch_eventguid = guid;
    BYTE* data = bytes.data() + head;
    std::uint64_t v1 = 101, v2 = 202;
    std::uint32_t channel = 2;
    // The data follows a 4-byte member, so the 8-byte fields may be unaligned; copying bytes
    // avoids writing through misaligned pointers.
    std::memcpy(data + 4, &reserved, 4);
    std::memcpy(data + 8, &handle, 8);
    std::memcpy(data + 16, &v1, 8);
    std::memcpy(data + 24, &v2, 8);
    std::memcpy(data + 32, &channel, 4);
    std::memcpy(data + 36, &status, 4);
    return bytes;
}

class U3VWindowsTest : public SimWorld {};

}  // namespace

TEST(U3VWindows, WithoutTheDriverNothingIsFound)
{
    // Null for both selects the Windows back ends in place of simulated ones.
    setU3VAccess(nullptr, nullptr);
    EXPECT_EQ(U3V_isDriverInstalled(), -1);
    SU3VOpenParam param = {0, 0, "USB\\VID_5E4B&PID_0001\\SN0001"};
    EXPECT_EQ(U3V_openDevice(&param), nullptr);

    CTLInfo controller;
    controller.addMeta("Description", "xHCI");
    controller.addMeta("Vendor ID", "8086");
    controller.addMeta("Device ID", "A12F");
    auto* f = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
    ASSERT_NE(f, nullptr);
    TComPtr<ITLInterface> itf = hold(f->create(controller));
    // The result is not checked; what counts is that the list stays empty.
    itf->discoveryDeviceList();
    std::vector<CTLInfo> devices;
    itf->getDeviceList(devices);
    EXPECT_TRUE(devices.empty());
}

TEST_F(U3VWindowsTest, TheWindowProcedureDecodesDriverNotifications)
{
    world.useWindow = true;
    auto camera = plug(root, 1);
    // The parameter borrows the text of the instance id, so `driverDevices` must not change before
    // the device is opened.
    SU3VOpenParam param = {0, 0, world.driverDevices[0].instanceId.c_str()};
    U3VHandle handle = U3V_openDevice(&param);
    // A failed open can show as null or as the invalid handle, so both are ruled out.
    ASSERT_TRUE(handle != nullptr && handle != u3vInvalidHandle());
    Seen seen;
    ASSERT_EQ(U3V_setStreamEventCallback(handle, &remember, &seen), 0);
    HWND window = FindWindowA("CorvaneU3VDriverWindow", "VQU3VDriver");
    ASSERT_NE(window, nullptr);

    std::uint64_t value = reinterpret_cast<std::uint64_t>(handle);
    auto good = broadcast(kDriverEvent, value, 0, 3);
    // `SendMessageA` returns after the window procedure has handled the message, even on another
    // thread, so `seen` can be checked without waiting.
    EXPECT_EQ(SendMessageA(window, WM_DEVICECHANGE, DBT_CUSTOMEVENT, reinterpret_cast<LPARAM>(good.data())), TRUE);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.event.status, 3u);
    EXPECT_EQ(seen.event.channel, 2u);
    EXPECT_EQ(seen.event.value1, 101u);
    EXPECT_EQ(seen.event.value2, 202u);

    GUID other = kDriverEvent;
    // Each of the three broadcasts differs from the good one in a single field: one bit of the
    // GUID, a nonzero reserved value, or a handle that was not registered. The count staying at 1
    // shows that none reaches the callback.
    other.Data1 ^= 1;
    auto foreign = broadcast(other, value, 0, 3);
    auto reserved = broadcast(kDriverEvent, value, 1, 3);
    auto stranger = broadcast(kDriverEvent, value + 8, 0, 3);
    for (auto* bytes : {&foreign, &reserved, &stranger})
        SendMessageA(window, WM_DEVICECHANGE, DBT_CUSTOMEVENT, reinterpret_cast<LPARAM>(bytes->data()));
    EXPECT_EQ(seen.calls, 1);

    // The system's uninitialisation ends the window and its thread.
    U3V_closeDevice(handle);
    auto* f = factory<ITLSystem::IFactory>(ITLSystem::interfaceId());
    ASSERT_NE(f, nullptr);
    ITLSystem* system = f->create();
    EXPECT_TRUE(system->unInitSystem());
    EXPECT_EQ(FindWindowA("CorvaneU3VDriverWindow", "VQU3VDriver"), nullptr);
    EXPECT_FALSE(camera->isOpen());
}
