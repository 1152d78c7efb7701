// The controller-register models against the simulated camera: Q020's
// low-byte-first register with its shadow, Q027 on the bus's registers,
// the trigger switch and the fixed windows.
#include <gtest/gtest.h>

#include "device/models/usb2/MirelUsb2Controller.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

using Q020 = WordModel<CMirelDeviceUSBQ020>;
using Q027 = WordModel<CMirelDeviceUSBQ027>;

// Unlike models that send words at open, both controllers must leave the camera as they find it,
// so even the plain Open logs no command.
TEST(Usb2Controller, NothingProgrammedAtOpen)
{
    Q020 a;
    ASSERT_TRUE(a.Open());
    EXPECT_TRUE(a.Commands().empty());
    Q027 b;
    ASSERT_TRUE(b.Open());
    EXPECT_TRUE(b.Commands().empty());
}

// Q020 keeps a copy of what it writes to registers 0 to 1023, and GetRegister answers from that
// copy without asking the camera.
TEST(Usb2Controller, Q020RegisterLowByteFirstWithItsShadow)
{
    Q020 f;
    int value = -1;
    // Without a camera: refused, nothing sent.
    EXPECT_EQ(f.p->SetRegister(1, 0x0123), kFail);
    EXPECT_EQ(f.p->GetRegister(1, &value), kFail);
    EXPECT_EQ(f.p->SetExtTrigger(1), kFail);
    ASSERT_TRUE(f.OpenQuiet());

    EXPECT_EQ(f.p->SetRegister(1, 0x0123), kOk);
    // Command 4, then the address, then the value with its low byte first: 0x0123 goes out as
    // 0x23, 0x01.
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({4, 0x01, 0x23, 0x01})});
    EXPECT_EQ(f.Register(1), 0x0123u);
    EXPECT_EQ(f.p->GetRegister(1, &value), kOk);
    EXPECT_EQ(value, 0x0123);
    // The last address of the shadow; never written, so it reads as 0.
    EXPECT_EQ(f.p->GetRegister(1023, &value), kOk);
    EXPECT_EQ(value, 0);

    // Beyond the shadow: sent, not kept.
    f.camera.ClearLog();
    // A write past the shadow still succeeds and reaches the camera, but there is nothing to read
    // back, so the getter refuses 1024 just as it refuses -1.
    EXPECT_EQ(f.p->SetRegister(1024, 0x55), kOk);
    EXPECT_EQ(f.Commands().size(), 1u);
    for (int address : {1024, -1})
        EXPECT_EQ(f.p->GetRegister(address, &value), kNotImpl) << address;
    // Only reads of the shadow: the camera saw no command.
    f.camera.ClearLog();
    EXPECT_EQ(f.p->GetRegister(1, &value), kOk);
    EXPECT_TRUE(f.camera.Log().empty());
}

// For both models a value out of range is refused before anything is sent, which the command
// counts and the exact command list confirm.
TEST(Usb2Controller, GainAndShutterTestTheRangeBeforeTheRegister)
{
    Q020 a;
    ASSERT_TRUE(a.OpenQuiet());
    int value = -1;
    // 1067 is the longest shutter Q020 takes, and it goes to register 1. The gain goes to register
    // 0 and reaches 255.
    EXPECT_EQ(a.p->SetShutter(1067), kOk);
    EXPECT_EQ(a.Register(1), 1067u);
    EXPECT_EQ(a.p->SetShutter(1068), kInvalidArg);
    EXPECT_EQ(a.p->SetShutter(-1), kInvalidArg);
    EXPECT_EQ(a.Commands().size(), 1u);
    EXPECT_EQ(a.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 1067);
    EXPECT_EQ(a.p->SetDigitalGlobalGain(255), kOk);
    EXPECT_EQ(a.Register(0), 255u);
    EXPECT_EQ(a.p->SetDigitalGlobalGain(256), kInvalidArg);
    // Two commands for five set calls: the three refused ones added nothing.
    EXPECT_EQ(a.Commands().size(), 2u);
    EXPECT_EQ(a.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 255);

    Q027 b;
    ASSERT_TRUE(b.OpenQuiet());
    EXPECT_EQ(b.p->SetDigitalGlobalGain(200), kOk);
    EXPECT_EQ(b.p->SetShutter(2047), kOk);
    // The limits belong to each model: 232 is too large here, though Q020 takes gains up to 255.
    EXPECT_EQ(b.p->SetDigitalGlobalGain(232), kInvalidArg);
    EXPECT_EQ(b.p->SetShutter(2048), kInvalidArg);
    // Q027 sends the high byte first, the opposite of Q020: 2047 goes out as 0x07, 0xFF, and 200
    // as 0x00, 0xC8.
    const std::vector<Bytes> sent = {Packet({4, 2, 0x00, 0xC8}), Packet({4, 13, 0x07, 0xFF})};
    EXPECT_EQ(b.Commands(), sent);
    EXPECT_EQ(b.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 200);
    // A failed write leaves the record alone.
    b.camera.failCode = 0x222051;
    // The record may change only after the command has gone out, so the getter still answers 2047
    // and not 5.
    EXPECT_EQ(b.p->SetShutter(5), kFail);
    b.camera.failCode = 0;
    EXPECT_EQ(b.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 2047);
}

namespace {

// Input byte 0 of the IO answer against the trigger mode of each model.
struct TriggerCase {
    uint8_t lines;
    int q020, q027;
};
// Q020 looks at bit 4 alone: 0xEF has every other bit set and still gives 0. Q027 gives 1 for each
// non-zero row here, so 0x20 and 0xEF tell the models apart.
const TriggerCase kTriggerCases[] = {{0x20, 0, 1}, {0x10, 1, 1}, {0x00, 0, 0}, {0xEF, 0, 1}};

// Runs the same sequence for either model; the member pointer picks the column of the table that
// holds its expected modes.
template <class Fixture>
void CheckTrigger(int TriggerCase::*mode)
{
    Fixture f;
    EXPECT_EQ(f.p->SetExtTrigger(1), kFail);
    int got = -1;
    EXPECT_EQ(f.p->GetExtTrigger(&got), kFail);
    ASSERT_TRUE(f.OpenQuiet());
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    // Only 0 and 1 are modes. The refused 2 sends nothing, so the log holds just the two switches.
    EXPECT_EQ(f.p->SetExtTrigger(2), kInvalidArg);
    const std::vector<Bytes> sent = {Packet({40, 1}), Packet({40, 0})};
    EXPECT_EQ(f.Commands(), sent);
    for (const TriggerCase& c : kTriggerCases) {
        // The last switch sent was 0, yet the mode follows the input lines: reading asks the
        // camera and also refreshes the record with the answer.
        f.SetIoLines(c.lines);
        EXPECT_EQ(f.p->GetExtTrigger(&got), kOk);
        EXPECT_EQ(got, c.*mode) << int(c.lines);
        EXPECT_EQ(f.property.Record(kSettingExtTrigger).value, c.*mode);
    }
}

}  // namespace

TEST(Usb2Controller, TriggerSwitchAndInputBits)
{
    CheckTrigger<Q020>(&TriggerCase::q020);
    CheckTrigger<Q027>(&TriggerCase::q027);
}

// Both models return success for a smaller window but keep the full one, so callers must read the
// window back and not rely on the return code.
TEST(Usb2Controller, FixedWindowsDeliverThePicture)
{
    {
        Q020 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.p->SetROI(10, 10, 100, 100), kOk);
        int x = -1, y = -1, w = -1, h = -1;
        f.p->GetROI(&x, &y, &w, &h);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 1360, 1024}));
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 1360, 1024, 1, false));
        // 1814 x 1024, more than the 1360 x 1024 pixels of the picture, so the transfer carries
        // more than the image.
        EXPECT_EQ(f.SampleCount(), 1857536u);
    }
    {
        Q027 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.p->SetROI(4, 4, 64, 64), kOk);
        int x = -1, y = -1, w = -1, h = -1;
        f.p->GetROI(&x, &y, &w, &h);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 2288, 1700}));
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 2288, 1700, 1, false));
        EXPECT_EQ(f.SampleCount(), 3890176u);  // 1700 x 2288, next 1024
    }
}
