// The table of device indexes in use and the release of a device.

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "FakeBus.h"

namespace {

TEST(MirelRegistry, SlotTableFollowsOpenAndRelease)
{
    const int t = CFakeDevice::kType;
    EXPECT_EQ(IsDeviceSlotFree(t, 2), 1);
    auto* device = new CFakeDevice;
    ASSERT_EQ(device->OpenCamera(2), 1);
    EXPECT_EQ(IsDeviceSlotFree(t, 2), 0);
    CFakeDevice other;
    EXPECT_EQ(other.IsCameraValid(2), 0);
    EXPECT_EQ(other.IsCameraValid(3), 1);

    ReleaseDevice(device);
    EXPECT_EQ(IsDeviceSlotFree(t, 2), 1);
    EXPECT_EQ(other.IsCameraValid(2), 1);
    ReleaseDevice(nullptr);
}

TEST(MirelRegistry, SlotTableIsBounded)
{
    SetDeviceSlotFree(-1, 0, 0);
    SetDeviceSlotFree(0, 32, 0);
    SetDeviceSlotFree(0, -1, 0);
    EXPECT_EQ(IsDeviceSlotFree(-1, 0), 0);
    EXPECT_EQ(IsDeviceSlotFree(0, 32), 0);
    EXPECT_EQ(IsDeviceSlotFree(0, -1), 0);
    EXPECT_EQ(IsDeviceSlotFree(0, 31), 1);
    EXPECT_EQ(IsDeviceSlotFree(115, 0), 1);
}

// The device layer knows no count of models: a model added above it, with a
// type id past every one it has seen, has its slots like the others.
TEST(MirelRegistry, SlotTableTakesAnyModel)
{
    for (int type : {116, 117, 4000}) {
        EXPECT_EQ(IsDeviceSlotFree(type, 5), 1) << type;
        SetDeviceSlotFree(type, 5, 0);
        EXPECT_EQ(IsDeviceSlotFree(type, 5), 0) << type;
        EXPECT_EQ(IsDeviceSlotFree(type, 4), 1) << type;
        SetDeviceSlotFree(type, 5, 1);
        EXPECT_EQ(IsDeviceSlotFree(type, 5), 1) << type;
    }
}

TEST(MirelRegistry, DevicePathsKeepToTheirBuffer)
{
    wchar_t path[16];
    ASSERT_TRUE(FormatDevicePath(path, 16, L"\\\\.\\%ls-%d", L"cam", 3));
    EXPECT_EQ(std::wstring(path), L"\\\\.\\cam-3");

    wchar_t small[8 + 4];
    for (wchar_t& c : small)
        c = L'#';
    EXPECT_FALSE(FormatDevicePath(small, 8, L"\\\\.\\%ls-%d", L"a-long-driver-name", 12));
    EXPECT_EQ(small[0], L'\0');
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(small[i], L'#') << i;
}

}  // namespace
