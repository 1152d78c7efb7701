// The 1280x720 USB 2 camera against its simulated camera: its own register
// packets, gain and exposure registers that the records follow, the clock
// mode in the FPGA and the picture it delivers.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "device/models/usb2/MirelUsb2Q087.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q087 = OpenModel<CMirelDeviceUSBQ087>;

}  // namespace

// This model sends the register address as two bytes in the packet itself, high byte first, so no
// page select comes before an access.
TEST(Usb2Q087, RegisterPacketsOfItsOwn)
{
    Q087 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    int value = -1;
    EXPECT_EQ(p->SetRegister(0x3040, 1), kFail);  // no device
    EXPECT_EQ(p->GetRegister(0x3040, &value), kFail);
    ASSERT_TRUE(f.Open());
    // Unlike Q048, it writes no registers when opened.
    EXPECT_TRUE(f.camera.Commands().size() == 1);  // the open command only
    f.camera.ClearLog();
    EXPECT_EQ(p->SetRegister(0x3040, 0x1234), kOk);
    EXPECT_EQ(p->GetRegister(0x3040, &value), kOk);
    EXPECT_EQ(value, 0x1234);
    const std::vector<Bytes> expected = {Packet({4, 0x30, 0x40, 0x12, 0x34}), Packet({12, 0x30, 0x40, 0x88, 0x88})};
    EXPECT_EQ(f.camera.Commands(), expected);
}

TEST(Usb2Q087, GainAndExposureFollowTheirRecords)
{
    Q087 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    // Requests are limited to steps 1 to 119, and the getter returns the limited step: 0 becomes 1
    // and 500 becomes 119. Registers 28 and 29 take the low and high byte of the fine part, so
    // 0xBF and 6 stand for 0x6BF; register 30 takes the coarse part.
    struct Case {
        int asked, step, fineLow, fineHigh, coarse;
    } cases[] = {
        {45, 45, 0xBF, 6, 21},
        {0, 1, 0x74, 0x0F, 0},
        {500, 119, 0x15, 2, 63},
    };
    for (const Case& c : cases) {
        f.camera.ClearLog();
        EXPECT_EQ(p->SetDigitalGlobalGain(c.asked), kOk) << c.asked;
        const std::vector<Write> expected = {{28, c.fineLow}, {29, c.fineHigh}, {30, c.coarse}};
        EXPECT_EQ(f.WideWrites(), expected) << c.asked;
        int gain = -1;
        EXPECT_EQ(p->GetDigitalGlobalGain(&gain), kOk);
        EXPECT_EQ(gain, c.step);
    }

    f.camera.ClearLog();
    EXPECT_EQ(p->SetShutter(200), kOk);
    // Both values go low byte first. Registers 124 and 125 get 0x0500 = 1280, registers 8 and 9
    // get 0x0438 = 1080, which is 1280 - 200: a longer exposure means a smaller number there.
    const std::vector<Write> exposure = {{124, 0x00}, {125, 0x05}, {8, 0x38}, {9, 0x04}};
    EXPECT_EQ(f.WideWrites(), exposure);
    int shutter = -1;
    EXPECT_EQ(p->GetShutter(&shutter), kOk);
    EXPECT_EQ(shutter, 200);
    EXPECT_EQ(p->SetShutter(5000), kOk);  // limited to the frame
    EXPECT_EQ(p->GetShutter(&shutter), kOk);
    EXPECT_EQ(shutter, 1280);
    // At the limit the difference is 1280 - 1280 = 0.
    EXPECT_EQ(f.Wide(8), 0);

    // A failed write leaves the record and says so.
    f.device.m_property.CloseDriverHandle();
    EXPECT_EQ(p->SetShutter(100), kFail);
    EXPECT_EQ(p->SetDigitalGlobalGain(50), kFail);
    EXPECT_EQ(p->GetShutter(&shutter), kOk);
    EXPECT_EQ(shutter, 1280);
    int gain = -1;
    EXPECT_EQ(p->GetDigitalGlobalGain(&gain), kOk);
    EXPECT_EQ(gain, 119);
}

TEST(Usb2Q087, ClockModeTriggerAndMirror)
{
    Q087 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    EXPECT_EQ(p->SetHalfClock(3), kFail);  // no device
    EXPECT_EQ(p->SetExtTrigger(1), kFail);
    ASSERT_TRUE(f.Open());
    f.camera.ClearLog();
    // A request for 9 ends up as mode 0, as the first packet and the getter both show.
    EXPECT_EQ(p->SetHalfClock(9), kOk);
    std::vector<Bytes> heads;
    // Comparing the first five bytes of each packet is enough to check the command, its arguments
    // and the order of the four steps.
    for (const Bytes& c : f.camera.Commands())
        heads.emplace_back(c.begin(), c.begin() + 5);
    const std::vector<Bytes> clock = {{37, 15, 0, 0, 0}, {4, 0x30, 0xA6, 0, 1}, {10, 1, 0, 0, 0}, {37, 14, 0, 0, 0}};
    EXPECT_EQ(heads, clock);
    int mode = -1;
    EXPECT_EQ(p->GetHalfClock(&mode), kOk);
    EXPECT_EQ(mode, 0);
    {
        auto lock = f.camera.Lock();
        // Set behind the driver's back, so a getter that returned a remembered mode would still
        // say 0.
        f.camera.fpga[15] = 4;
    }
    EXPECT_EQ(p->GetHalfClock(&mode), kOk);
    EXPECT_EQ(mode, 4);

    {
        auto lock = f.camera.Lock();
        f.camera.wideRegisters[0x301A] = 0x10DC;
    }
    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    // Trigger on clears bit 2 and sets bit 1: 0x10DC becomes 0x10DA. Trigger off sets bit 2 again
    // and leaves bit 1 alone, hence 0x10DE below rather than the starting value.
    EXPECT_EQ(f.Wide(0x301A), 0x10DA);
    EXPECT_EQ(p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Wide(0x301A), 0x10DE);

    {
        auto lock = f.camera.Lock();
        f.camera.wideRegisters[0x3040] = 0x0041;
    }
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    // The vertical mirror is bit 15, added to the 0x0041 already there.
    EXPECT_EQ(f.Wide(0x3040), 0x8041);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetHorMirror(1), kOk);  // the picture's: no register
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(p->GetHorMirror(&mode), kOk);
    EXPECT_EQ(mode, 1);
}

TEST(Usb2Q087, MirrorsToggleOnlyTheirOwnPhase)
{
    // An odd x or the horizontal mirror toggles 2, an odd y or the vertical mirror toggles 1. With
    // x = 1 and the vertical mirror the phase is 2 + 1 = 3. A mirror over an odd size leaves the
    // phase as it was, so 1279 x 719 with both mirrors gives 0.
    struct Case {
        int x, y, w, h, hor, ver, phase;
    } cases[] = {
        {0, 0, 1280, 720, 0, 0, 0}, {0, 0, 1280, 720, 0, 1, 1}, {0, 0, 1280, 720, 1, 0, 2}, {0, 0, 1280, 720, 1, 1, 3},
        {0, 0, 1279, 719, 1, 1, 0}, {1, 1, 640, 480, 0, 0, 3},  {1, 0, 640, 480, 0, 1, 3},
    };
    for (const Case& c : cases) {
        // A new device for each case keeps mirrors and window from carrying over.
        CMirelDeviceUSBQ087 device;
        CMirelDeviceProperty* p = device.GetProperty();
        EXPECT_EQ(p->SetROI(c.x, c.y, c.w, c.h), kOk);
        p->SetHorMirror(c.hor);
        // The qualified call bypasses virtual dispatch and reaches the base class setter, since
        // this device is not open and its own setter works on a sensor register.
        device.m_property.CMirelDevicePropertyImplUSB::SetVerMirror(c.ver);
        EXPECT_EQ(device.m_property.ComputeBayerMode(), c.phase)
            << c.x << "," << c.y << " " << c.w << "x" << c.h << " hor " << c.hor << " ver " << c.ver;
    }
}

TEST(Usb2Q087, DeliversTheWholeFrameInTwoByteSamples)
{
    Q087 f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.PlayRaw(1), SimTestPictureWindow(0, 0, 1280, 720, 1, true));
    const std::vector<Bytes> sizes = f.CommandsWithCode(9);
    ASSERT_FALSE(sizes.empty());
    // The count goes low byte first: 0x10B800 is 1 095 680. The last size command is the one
    // compared, as the log may hold earlier ones.
    EXPECT_EQ(sizes.back(), Packet({9, 0x00, 0xB8, 0x10}));  // 1 095 680 samples
}
