// The shared LYR bodies through a model made for the test (the real LYR
// models come with their own drivers).
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "device/models/lyr/MirelLyrBodies.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using Bytes = std::vector<uint8_t>;

// Stacks the shared trigger, clock and window-store layers on the LYR property base, with a sensor
// set-up that writes nothing, so the packets in the journal come from the shared code.
class CLyrBodiesModel : public CLyrModelDevice {
public:
    class CPropertyImpl : public CLyrFpgaTrigger<CLyrFpgaClock<CLyrStoreROI<CMirelDevicePropertyImplLYR>>> {
    public:
        CPropertyImpl()
        {
            // Offset limits plus the smallest window give the full frame: 1268 + 4 = 1272 and 1021
            // + 3 = 1024.
            m_records[kSettingRegionX] = {0, 1268, 0, 0, 1, 0};
            m_records[kSettingRegionY] = {0, 1021, 0, 0, 1, 0};
            m_records[kSettingRegionWidth] = {4, 1272, 1272, 1272, 1, 0};
            m_records[kSettingRegionHeight] = {3, 1024, 1024, 1024, 1, 0};
            m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
            m_records[kSettingHalfClock] = {0, 5, 0, 0, 1, 0};
        }
        int InitSensorRegisters() override { return 1; }
        // Counts ApplyWindow calls, so a test can see that a clock change reapplies the window.
        int windows = 0;

    protected:
        void ApplyWindow() override { ++windows; }
    };

    // Stopping and closing happen here because m_property and this class's overrides are gone by
    // the time the base destructor runs.
    ~CLyrBodiesModel() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 67; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    // Has to match the name Fixture registers its simulated camera under.
    const wchar_t* GetDriverName() override { return L"SablonLyrBodies"; }

    CPropertyImpl m_property;
};

// Members are destroyed in reverse order, so the device closes while the simulated driver and the
// camera it refers to still exist.
struct Fixture {
    CSimSablonDriver driver;
    CSimUsbCamera& camera;
    CLyrBodiesModel device;

    explicit Fixture(int width = 1272, int height = 1024)
        : camera(driver.AddUsbCamera(L"SablonLyrBodies", 0, width, height, true))
    {}
    // Cuts each packet to its first bytes so that tests compare just the meaningful part. No
    // packet may be shorter than the requested length, since the iterator would run past its end.
    std::vector<Bytes> Heads(size_t bytes)
    {
        std::vector<Bytes> out;
        for (const Bytes& p : camera.Commands())
            out.emplace_back(p.begin(), p.begin() + bytes);
        return out;
    }
};

}  // namespace

// A mode outside 0 to 5 is replaced by 0 and still returns kOk: 6 sends 0 to FPGA register 15 and
// stores 0. The expected packets also fix the order, with register 15 first and register 14 last.
TEST(LyrBodies, ClockModeOutsideItsRangeBecomesZero)
{
    Fixture f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    EXPECT_EQ(p->SetHalfClock(2), kFail);  // no device
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    struct Case {
        int mode, stored;
    } cases[] = {{6, 0}, {-1, 0}, {3, 3}, {5, 5}};
    for (const Case& c : cases) {
        f.camera.ClearLog();
        const int windows = f.device.m_property.windows;
        EXPECT_EQ(p->SetHalfClock(c.mode), kOk) << c.mode;
        const std::vector<Bytes> expected = {{37, 15, static_cast<uint8_t>(c.stored)}, {10, 1, 0}, {37, 14, 0}};
        EXPECT_EQ(f.Heads(3), expected) << c.mode;
        EXPECT_EQ(f.device.m_property.windows, windows + 1);
        EXPECT_EQ(f.device.m_property.Record(kSettingHalfClock).value, c.stored);
    }
}

// The first read finds 2 in the FPGA and replaces the stored 4. With the handle closed the getter
// still returns kOk and yields 2, which shows that the earlier read updated the record.
TEST(LyrBodies, ClockModeAfterAFailedReadIsTheStoredOne)
{
    Fixture f;
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_EQ(p->SetHalfClock(4), kOk);
    {
        // The inner block releases the lock before the getter goes to the camera.
        auto lock = f.camera.Lock();
        f.camera.fpga[15] = 2;
    }
    int mode = -1;
    EXPECT_EQ(p->GetHalfClock(&mode), kOk);
    EXPECT_EQ(mode, 2);
    f.device.m_property.CloseDriverHandle();
    mode = -1;
    EXPECT_EQ(p->GetHalfClock(&mode), kOk);
    EXPECT_EQ(mode, 2);
}

TEST(LyrBodies, TriggerFromFpgaLeavesEverythingOnAFailedRead)
{
    Fixture f;
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    CMirelDeviceProperty* p = f.device.GetProperty();
    {
        auto lock = f.camera.Lock();
        f.camera.fpga[11] = 1;
    }
    int mode = -1;
    EXPECT_EQ(p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(f.device.m_property.Record(kSettingExtTrigger).value, 1);
    f.device.m_property.CloseDriverHandle();
    // 77 is a marker no trigger mode uses; finding it afterwards proves the failed read did not
    // touch the output.
    mode = 77;
    EXPECT_EQ(p->GetExtTrigger(&mode), kFail);
    EXPECT_EQ(mode, 77);
    EXPECT_EQ(f.device.m_property.Record(kSettingExtTrigger).value, 1);
}

TEST(LyrBodies, StoreFormTakesAnyWindowTheGenericOneChecks)
{
    CLyrBodiesModel stored;
    // The window runs past the sensor, 1200 + 640 = 1840 against 1272 columns, yet this form
    // stores it, and does so without an open device.
    EXPECT_EQ(stored.GetProperty()->SetROI(1200, 1000, 640, 480), kOk);
    EXPECT_EQ(stored.m_property.Record(kSettingRegionX).value, 1200);
    EXPECT_EQ(stored.m_property.Record(kSettingRegionHeight).value, 480);

    CTestLyrDevice generic(1272, 1024);
    generic.m_property.Rec(kSettingRegionX).maximum = 1268;
    generic.m_property.Rec(kSettingRegionY).maximum = 1021;
    // Both offsets are within the maxima set above; it is offset plus size that exceeds the frame,
    // so the generic form refuses.
    EXPECT_EQ(generic.GetProperty()->SetROI(1200, 1000, 640, 480), kInvalidArg);
    EXPECT_EQ(generic.GetProperty()->SetROI(8, 4, 640, 480), kOk);
}

// 640 x 481 is 307840 samples, or 150.3 blocks of 2048. Rounded up to 151 blocks that is 309248,
// or 0x4B800, which FPGA registers 0 to 3 receive low byte first as 00, B8, 04, 00.
TEST(LyrBodies, CaptureSetUpRoundsToWholeBlocks)
{
    Fixture f(640, 481);
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    EXPECT_EQ(f.device.GetProperty()->SetROI(0, 0, 640, 481), kOk);
    f.camera.ClearLog();
    PlayAndCheck(
        f.device, [&] { return f.camera.Frame(); }, 2, 0);
    std::vector<Bytes> count;
    // Keeps the FPGA writes to registers 0 to 3, which carry the transfer size, and drops the rest
    // of the capture set-up.
    for (const Bytes& p : f.Heads(3))
        if (p[0] == 37 && p[1] <= 3)
            count.push_back(p);
    // Guards the begin() + 4 below against a shorter list.
    ASSERT_GE(count.size(), 4u);
    const std::vector<Bytes> expected = {{37, 0, 0x00}, {37, 1, 0xB8}, {37, 2, 0x04}, {37, 3, 0x00}};
    EXPECT_EQ(std::vector<Bytes>(count.begin(), count.begin() + 4), expected);  // 151 x 2048
}

namespace {

// A model with 16-bit sensor addresses whose trigger also programs the
// sensor; its camera takes every write twice, 3 ms apart.
class CLyrWideModel : public CLyrModelDevice {
public:
    class CPropertyImpl : public CLyrFpgaTriggerSetter<CLyrRegister16x8<CMirelDevicePropertyImplLYR, 2, 3>> {
    public:
        CPropertyImpl() { m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0}; }
        int InitSensorRegisters() override { return 1; }

    protected:
        // The sensor's part of a trigger change; the shared setter calls it before writing FPGA
        // register 11.
        void WriteSensorTrigger(int mode) override { SetRegister(0x3234, mode ? 128 : 48); }
    };

    ~CLyrWideModel() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 115; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"SablonLyrWide"; }

    CPropertyImpl m_property;
};

// The camera reference is initialised from the driver, so the driver has to be declared before it.
// The device comes last and is therefore destroyed first.
struct WideFixture {
    CPauseRecorder pauses;
    CSimSablonDriver driver;
    CSimUsbCamera& camera = driver.AddUsbCamera(L"SablonLyrWide", 0, 64, 8, true);
    CLyrWideModel device;

    WideFixture()
    {
        auto lock = camera.Lock();
        camera.wideByteRegisters = true;
    }
};

}  // namespace

TEST(LyrBodies, SixteenBitAddressesWithByteValues)
{
    WideFixture f;
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    CMirelDeviceProperty* p = f.device.GetProperty();
    f.camera.ClearLog();
    f.pauses.Clear();
    EXPECT_EQ(p->SetRegister(0x3221, 0x1F2), kOk);
    // Just the low byte of 0x1F2 travels, as 0xF2 after the 16-bit address, high byte first, and a
    // zero follows it.
    const Bytes write = {4, 0x32, 0x21, 0xF2, 0};
    for (const Bytes& packet : f.camera.Commands())
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 5), write);
    EXPECT_EQ(f.camera.Commands().size(), 2u);
    // Two packets but one pause: the wait falls between the repeats and not after the second.
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{3});

    {
        auto lock = f.camera.Lock();
        f.camera.wideRegisters[0x0100] = 0x5A;
    }
    int value = -1;
    EXPECT_EQ(p->GetRegister(0x0100, &value), kOk);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(p->GetRegister(0x3221, &value), kOk);
    EXPECT_EQ(value, 0xF2);
    f.device.m_property.CloseDriverHandle();
    value = -1;
    EXPECT_EQ(p->GetRegister(0x0100, &value), kFail);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(p->SetRegister(0x0100, 1), kFail);
}

// The three packets are the sensor write, its repeat and the FPGA write. Having the FPGA last
// means the sensor is already programmed when register 11 changes.
TEST(LyrBodies, TriggerSetterEndsWithTheFpgaAndTheStore)
{
    WideFixture f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    EXPECT_EQ(p->SetExtTrigger(1), kFail);  // no device
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    for (int mode : {1, 0}) {
        f.camera.ClearLog();
        EXPECT_EQ(p->SetExtTrigger(mode), kOk);
        const std::vector<Bytes> commands = f.camera.Commands();
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(Bytes(commands[0].begin(), commands[0].begin() + 4),
                  (Bytes{4, 0x32, 0x34, uint8_t(mode ? 128 : 48)}));
        EXPECT_EQ(Bytes(commands[2].begin(), commands[2].begin() + 3), (Bytes{37, 11, uint8_t(mode)}));
        EXPECT_EQ(f.device.m_property.Record(kSettingExtTrigger).value, mode);
        // Taken last in the loop body, so it is released before the next round uses the camera.
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.fpga[11], mode);
    }
}
