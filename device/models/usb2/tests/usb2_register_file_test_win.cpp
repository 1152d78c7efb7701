// The serial register-file models against the simulated camera, which
// decodes each word back into its register file.
#include <gtest/gtest.h>

#include "device/models/usb2/MirelUsb2RegisterFileModels.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/models/usb2/Usb2RegisterWords.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

using Q011 = WordModel<CMirelDeviceUSBQ011>;
using Q012 = WordModel<CMirelDeviceUSBQ012>;

// Drives the two serial register-file models, Q011 and Q012, through their setters and getters and
// checks the results from three sides: the packets the simulated camera logs, the registers it
// decodes from them, and the value the model hands back. A setter goes through a range check, then
// the packet, then the model's own record, so a refused or failed call must leave the old value
// readable. Commands() accumulates, so tests clear the log before they count packets or expect
// none.
TEST(Usb2RegisterFile, WordsAboveTheAddress)
{
    Q011 f;
    int value = -1;
    EXPECT_EQ(f.p->SetRegister(5, 1), kFail);
    EXPECT_EQ(f.p->GetRegister(5, &value), kFail);
    ASSERT_TRUE(f.OpenQuiet());

    // A word is the value shifted left by ten with the address below it, sent lowest byte first
    // after the code 4 and the bit count. Address 300 is 0x12C, so 0x1234 gives 0x48D000 | 0x12C =
    // 0x48D12C and goes out as 2C D1 48 00.
    EXPECT_EQ(f.p->SetRegister(5, 0x7F), kOk);
    EXPECT_EQ(f.p->SetRegister(300, 0x1234), kOk);
    EXPECT_EQ(f.p->SetRegister(512, 0x32016), kOk);
    const std::vector<Bytes> sent = {Packet({4, 16, 0x05, 0xFC, 0x00, 0x00}), Packet({4, 26, 0x2C, 0xD1, 0x48, 0x00}),
                                     Packet({4, 32, 0x00, 0x5A, 0x80, 0x0C})};
    EXPECT_EQ(f.Commands(), sent);
    // The camera keeps the bits its word carries; the shadow the whole value.
    EXPECT_EQ(f.Register(5), 0x3Fu);
    EXPECT_EQ(f.Register(300), 0x1234u);
    EXPECT_EQ(f.Register(512), 0x32016u);
    EXPECT_EQ(f.p->GetRegister(5, &value), kOk);
    EXPECT_EQ(value, 0x7F);
    EXPECT_EQ(f.p->GetRegister(300, &value), kOk);
    EXPECT_EQ(value, 0x1234);

    f.camera.ClearLog();
    // 200 lies in the gap between the 16-bit and 26-bit words, 1024 needs an eleventh address bit,
    // and -1 is negative. Neither call may touch the bus for them.
    for (int address : {200, 1024, -1}) {
        EXPECT_EQ(f.p->SetRegister(address, 1), kNotImpl) << address;
        EXPECT_EQ(f.p->GetRegister(address, &value), kNotImpl) << address;
    }
    EXPECT_TRUE(f.camera.Log().empty());
    // A word that did not go out leaves the shadow as it was.
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetRegister(300, 0x4321), kFail);
    f.camera.failCode = 0;
    EXPECT_EQ(f.p->GetRegister(300, &value), kOk);
    EXPECT_EQ(value, 0x1234);
}

TEST(Usb2RegisterFile, TriggerSwitchesRegisters32And33)
{
    Q012 f;
    ASSERT_TRUE(f.OpenQuiet());
    // Both registers get known values first, because the trigger changes only some of their bits:
    // 0x1B becomes 0x0B (bit 4 cleared) and 0x21 becomes 0x2E (bit 5 kept). Switching off must
    // bring both values back.
    ASSERT_EQ(f.p->SetRegister(32, 0x1B), kOk);
    ASSERT_EQ(f.p->SetRegister(33, 0x21), kOk);
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.Register(32), 0x0Bu);
    EXPECT_EQ(f.Register(33), 0x2Eu);
    // The I/O packet has to precede the register words, so the first command is compared, not just
    // any of them.
    EXPECT_EQ(f.Commands().front(), Packet({40, 0x10}));
    int mode = -1;
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{100});
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Register(32), 0x1Bu);
    EXPECT_EQ(f.Register(33), 0x21u);
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(f.property.Record(kSettingExtTrigger).value, 0);
    EXPECT_EQ(f.p->SetExtTrigger(2), kInvalidArg);

    // Q011 the same, through the device's own connection.
    Q011 g;
    ASSERT_TRUE(g.OpenQuiet());
    ASSERT_EQ(g.p->SetRegister(32, 0x1B), kOk);
    ASSERT_EQ(g.p->SetRegister(33, 0x21), kOk);
    EXPECT_EQ(g.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(g.Register(32), 0x0Bu);
    EXPECT_EQ(g.Register(33), 0x2Eu);
    EXPECT_EQ(g.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);

    // No half clock on either.
    int on = -1;
    // The getter fails but still stores 0, so a caller that ignores the result doesn't read an
    // unset variable.
    EXPECT_EQ(f.p->SetHalfClock(1), kFail);
    EXPECT_EQ(f.p->GetHalfClock(&on), kFail);
    EXPECT_EQ(on, 0);
}

TEST(Usb2RegisterFile, Q011ExposurePacketAndGainCommand)
{
    Q011 f;
    ASSERT_TRUE(f.Open());
    // Opening sends one packet: code 0x31 and the nine-byte exposure block with its exposure bits
    // at zero.
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({0x31, 0x81, 0x00, 0x80, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00})});
    f.camera.ClearLog();

    EXPECT_EQ(f.p->SetShutter(524), kOk);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({0x31, 0x81, 0x00, 0x80, 0x0C, 0x10, 0x00, 0x12, 0x00, 0x00})});
    // The order matters: 523 comes last and is the value the refused and failed calls below must
    // leave in the record.
    for (int exposure : {0, 1, 300, 523}) {
        EXPECT_EQ(f.p->SetShutter(exposure), kOk);
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.exposure, exposure);
    }
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetShutter(600), kInvalidArg);
    EXPECT_EQ(f.p->SetShutter(-1), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    int value = -1;
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 523);
    // A packet that did not go out: E_FAIL, the record stays.
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetShutter(7), kFail);
    f.camera.failCode = 0;
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 523);

    f.camera.ClearLog();
    // 700 is 0x2BC. The low byte 0xBC goes out unchanged, but the upper bits, 2, appear as 0x04,
    // so the first byte is not simply the value shifted right by eight.
    EXPECT_EQ(f.p->SetDigitalGlobalGain(700), kOk);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({50, 0x04, 0xBC})});
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 700);
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kInvalidArg);
    EXPECT_EQ(f.Commands().size(), 1u);
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 700);
}

TEST(Usb2RegisterFile, Q012GainShutterAndAnalogSteps)
{
    Q012 f;
    ASSERT_TRUE(f.OpenQuiet());
    int value = -1;
    // Q012 splits the gain into six-bit halves: 1000 = 15 * 64 + 40, so register 6 takes 40 (0x28)
    // and register 7 takes 15.
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kOk);
    EXPECT_EQ(f.Register(6), 0x28u);
    EXPECT_EQ(f.Register(7), 0x0Fu);
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 1000);

    // The shutter is split the same way: 100 = 1 * 64 + 36.
    EXPECT_EQ(f.p->SetShutter(100), kOk);
    EXPECT_EQ(f.Register(158), 36u);
    EXPECT_EQ(f.Register(159), 1u);
    f.camera.ClearLog();
    for (int refused : {5, 10, 526, 1068})
        EXPECT_EQ(f.p->SetShutter(refused), kInvalidArg) << refused;
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1024), kInvalidArg);
    EXPECT_EQ(f.p->SetAnalogGlobalGain(5), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 100);

    // Register 8 holds a code, not the step: step 4 is written as 7, and the getter must still
    // answer 4.
    EXPECT_EQ(f.p->SetAnalogGlobalGain(4), kOk);
    EXPECT_EQ(f.Register(8), 7u);
    EXPECT_EQ(f.p->GetAnalogGlobalGain(&value), kOk);
    EXPECT_EQ(value, 4);
}

TEST(Usb2RegisterFile, Q012SetUpTableAtOpen)
{
    Q012 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Bytes> sent = f.Commands();
    const std::vector<RegisterWrite> table = RegisterFileSetupTable();
    // The table's 916 writes, then the exposure of 11 in two.
    ASSERT_EQ(sent.size(), 918u);
    for (size_t i = 0; i < table.size(); ++i) {
        // Bytes 0 and 1 are the code and the bit count; the word starts at byte 2. The top byte is
        // widened before its shift, since 0x80 or more shifted by 24 as an int would reach the
        // sign bit.
        const uint32_t word = static_cast<uint32_t>(sent[i][2] | sent[i][3] << 8 | sent[i][4] << 16) |
                              static_cast<uint32_t>(sent[i][5]) << 24;
        ASSERT_EQ(static_cast<int>(word & 0x3FF), table[i].address) << i;
    }
    EXPECT_EQ(f.Register(35), 58u);
    EXPECT_EQ(f.Register(512), 0x0C8u << 10 | 0x016u);
    EXPECT_EQ(f.Register(536), 0x3FE30Cu);
    EXPECT_EQ(f.Register(404), 0xA100Au);
    EXPECT_EQ(f.Register(17), 30u);
    EXPECT_EQ(f.Register(47), 9u);
    EXPECT_EQ(f.Register(32), 11u);
    // The table itself leaves 36 in register 158; the exposure of 11 must go out after it to win.
    EXPECT_EQ(f.Register(158), 11u);
    EXPECT_EQ(f.Register(159), 0u);
    EXPECT_TRUE(f.pauses.Pauses().empty());
    int value = -1;
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 11);
    // The table's writes fill the model's shadow too, so a register can be read back without
    // having been set by the caller.
    EXPECT_EQ(f.p->GetRegister(384, &value), kOk);
    EXPECT_EQ(value, 0x19001);
}

TEST(Usb2RegisterFile, FullFramesAndSampleCounts)
{
    {
        Q011 f;
        ASSERT_TRUE(f.Open());
        // The call succeeds, yet the picture below stays the full 640 x 480: the window has no
        // effect on what Q011 delivers.
        EXPECT_EQ(f.p->SetROI(10, 10, 100, 100), kOk);
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 640, 480, 1, false));
        EXPECT_EQ(f.SampleCount(), 387072u);
    }
    {
        Q012 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 659, 494, 1, false));
        // More samples are asked for than the picture's 659 x 494 = 325546, and in whole blocks:
        // 389 x 1024 = 398336.
        EXPECT_EQ(f.SampleCount(), 398336u);
        EXPECT_EQ(f.property.ComputeBayerMode(), 2);
    }
}
