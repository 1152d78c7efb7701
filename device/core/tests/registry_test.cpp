// Model names, the table of device indexes in use and the release of a
// device.

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "FakeBus.h"

namespace {

TEST(MirelRegistry, ModelNames)
{
    struct Case {
        int type;
        const wchar_t* name;
    };
    const Case cases[] = {
        {0, L"SATA Q000"},     {9, L"USB Q009"},   {39, L"SATA Q039"},    {44, L"USB-3 Q044"},
        {59, L"Mirel Q059"},   {61, L"Cmosis Q061"}, {68, L"USB LYR Q068"}, {70, L"Mirel Q070"},
        {73, L"USB Q073"},     {88, L"USB Q088"},  {93, L"Mirel Q093"},   {95, L"Mirel Q093"},
        {96, L"USB3 R5 Q096"}, {115, L"Mirel Q115"},
    };
    for (const Case& c : cases) {
        const wchar_t* name = GetDeviceModelName(c.type);
        ASSERT_NE(name, nullptr) << c.type;
        EXPECT_EQ(std::wstring(name), std::wstring(c.name)) << c.type;
    }
    EXPECT_EQ(GetDeviceModelName(116), nullptr);
    EXPECT_EQ(GetDeviceModelName(-1), nullptr);
    // Every other row names its own code.
    for (int t = 0; t < kMirelModelCount; ++t) {
        if (t == 95)
            continue;
        wchar_t code[8];
        std::swprintf(code, 8, L"Q%03d", t);
        EXPECT_NE(std::wcsstr(GetDeviceModelName(t), code), nullptr) << t;
    }
}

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
    SetDeviceSlotFree(116, 0, 0);
    SetDeviceSlotFree(-1, 0, 0);
    SetDeviceSlotFree(0, 32, 0);
    SetDeviceSlotFree(0, -1, 0);
    EXPECT_EQ(IsDeviceSlotFree(116, 0), 0);
    EXPECT_EQ(IsDeviceSlotFree(0, 32), 0);
    EXPECT_EQ(IsDeviceSlotFree(0, -1), 0);
    EXPECT_EQ(IsDeviceSlotFree(0, 31), 1);
    EXPECT_EQ(IsDeviceSlotFree(115, 0), 1);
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
