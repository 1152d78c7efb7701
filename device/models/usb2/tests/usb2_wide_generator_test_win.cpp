// The wide-write CCD models against the simulated camera, which decodes
// each generator write into its register file and keeps the controller's
// own registers beside it.
#include <gtest/gtest.h>

#include "device/models/usb2/MirelUsb2WideGenerator.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/models/usb2/Usb2TimingGenerator.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

namespace {

using Q037 = WordModel<CMirelDeviceUSBQ037>;
using Q040 = WordModel<CMirelDeviceUSBQ040>;
using Q041 = WordModel<CMirelDeviceUSBQ041>;
using Q057 = WordModel<CMirelDeviceUSBQ057>;

Bytes Wide(int address, uint32_t value)
{
    const std::array<uint8_t, 64> p = WideGeneratorPacket(address, value);
    return Bytes(p.begin(), p.end());
}

// The table's packets in order, then, where the model has it, the
// transfer mode 0.
template <class F>
void ExpectTableAtOpen(WideTable table, bool transModeAfter)
{
    F f;
    ASSERT_TRUE(f.Open());
    std::vector<Bytes> want;
    for (const RegisterWrite& w : WideGeneratorTable(table))
        want.push_back(Wide(w.address, w.value));
    if (transModeAfter)
        want.push_back(Packet({10, 0}));
    EXPECT_EQ(f.Commands(), want);
    EXPECT_EQ(f.Register(128), 0x07A889u);
    EXPECT_TRUE(f.pauses.Pauses().empty());
}

}  // namespace

TEST(Usb2WideGenerator, WritesAndShadow)
{
    Q040 f;
    int value = -1;
    EXPECT_EQ(f.p->SetRegister(1, 1), kFail);
    EXPECT_EQ(f.p->GetRegister(1, &value), kFail);
    ASSERT_TRUE(f.OpenQuiet());

    // The initialisation leaves register 32 alone.
    EXPECT_EQ(f.p->GetRegister(32, &value), kOk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(f.p->SetRegister(0x8001, 0x123456), kOk);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({4, 0x30, 0xFE, 0x01, 0x80, 0x56, 0x34, 0x12})});
    EXPECT_EQ(f.Register(0x8001), 0x123456u);
    // No shadow entry for it, and none of the low ones changed.
    EXPECT_EQ(f.p->GetRegister(1, &value), kOk);
    EXPECT_EQ(value, 6);

    EXPECT_EQ(f.p->SetRegister(154, 0x80214D), kOk);
    f.camera.ClearLog();
    EXPECT_EQ(f.p->GetRegister(154, &value), kOk);
    EXPECT_EQ(value, 0x80214D);
    for (int address : {200, 192, 255, 1024, -1}) {
        value = -1;
        EXPECT_EQ(f.p->GetRegister(address, &value), kNotImpl) << address;
    }
    EXPECT_TRUE(f.camera.Log().empty());

    // A write that did not go out leaves the shadow as it was.
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetRegister(154, 0x802001), kFail);
    f.camera.failCode = 0;
    EXPECT_EQ(f.p->GetRegister(154, &value), kOk);
    EXPECT_EQ(value, 0x80214D);

    // Q057 answers a refused address with 0.
    Q057 g;
    ASSERT_TRUE(g.OpenQuiet());
    value = -1;
    EXPECT_EQ(g.p->GetRegister(200, &value), kNotImpl);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(g.p->GetRegister(9, &value), kOk);
    EXPECT_EQ(value, 0x145);
}

TEST(Usb2WideGenerator, TablesAtOpen)
{
    ExpectTableAtOpen<Q037>(WideTable::A, true);
    ExpectTableAtOpen<Q040>(WideTable::B, true);
    ExpectTableAtOpen<Q041>(WideTable::C, false);
    ExpectTableAtOpen<Q057>(WideTable::B, true);
}

TEST(Usb2WideGenerator, TriggerSwitch)
{
    Q037 f;
    EXPECT_EQ(f.p->SetExtTrigger(1), kFail);
    ASSERT_TRUE(f.OpenQuiet());
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.Commands(),
              (std::vector<Bytes>{Packet({40, 1}), Wide(1, 4), Wide(129, 13), Wide(32, 0), Wide(33, 0xE)}));
    int mode = -1;
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);

    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Commands(),
              (std::vector<Bytes>{Packet({40, 0}), Wide(1, 6), Wide(129, 0), Wide(32, 0x10), Wide(33, 1)}));
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(f.Stored(kSettingExtTrigger), 0);

    // Bits of register 33 above the mode field stay.
    ASSERT_EQ(f.p->SetRegister(33, 0x51), kOk);
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.Register(33), 0x5Eu);

    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetExtTrigger(2), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
}

TEST(Usb2WideGenerator, GainAndExposure)
{
    {
        Q037 f;
        ASSERT_TRUE(f.OpenQuiet());
        EXPECT_EQ(f.p->SetShutter(5000), kOk);
        EXPECT_EQ(f.Register(154), 0x802000u | 2079);
        EXPECT_EQ(f.Stored(kSettingShutter), 2079);
        EXPECT_EQ(f.p->SetShutter(1), kOk);
        EXPECT_EQ(f.Register(154), 0x802003u);
        EXPECT_EQ(f.Stored(kSettingShutter), 3);
        EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kOk);
        EXPECT_EQ(f.Register(4), 0x83E8u);
        EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 1000);
        EXPECT_EQ(f.p->SetAnalogGlobalGain(4), kOk);
        EXPECT_EQ(f.Register(8), 7u);
        // A write that did not go out: E_FAIL, the records stay.
        f.camera.failCode = 0x222051;
        EXPECT_EQ(f.p->SetShutter(100), kFail);
        EXPECT_EQ(f.p->SetDigitalGlobalGain(10), kFail);
        f.camera.failCode = 0;
        EXPECT_EQ(f.Stored(kSettingShutter), 3);
        EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 1000);
    }
    {
        // A gain beyond the record never reaches register 4 unmasked.
        Q041 f;
        ASSERT_TRUE(f.OpenQuiet());
        for (int refused : {2000, 1024, -1})
            EXPECT_EQ(f.p->SetDigitalGlobalGain(refused), kInvalidArg) << refused;
        EXPECT_TRUE(f.Commands().empty());
        EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 800);
    }
    {
        Q040 f;
        ASSERT_TRUE(f.OpenQuiet());
        // The record starts at 2, the camera at 3.
        EXPECT_EQ(f.p->SetShutter(1), kOk);
        EXPECT_EQ(f.Controller(1), 3);
        EXPECT_EQ(f.Stored(kSettingShutter), 3);
        EXPECT_EQ(f.p->SetShutter(2), kOk);
        EXPECT_EQ(f.Stored(kSettingShutter), 3);
        EXPECT_EQ(f.p->SetShutter(3000), kOk);
        EXPECT_EQ(f.Controller(1), 2079);
        EXPECT_EQ(f.p->SetDigitalGlobalGain(1023), kOk);
        EXPECT_EQ(f.Controller(2), 1023);
        EXPECT_EQ(f.p->SetDigitalGlobalGain(1024), kInvalidArg);
        EXPECT_EQ(f.Controller(2), 1023);
    }
    {
        Q057 f;
        ASSERT_TRUE(f.OpenQuiet());
        EXPECT_EQ(f.p->SetShutter(0), kOk);
        EXPECT_EQ(f.Controller(1), 3);
        EXPECT_EQ(f.Stored(kSettingShutter), 3);
        f.camera.failCode = 0x222051;
        EXPECT_EQ(f.p->SetShutter(500), kFail);
        f.camera.failCode = 0;
        EXPECT_EQ(f.Stored(kSettingShutter), 3);
    }
}

TEST(Usb2WideGenerator, FpgaRegistersFrom16)
{
    auto check = [](auto& f) {
        ASSERT_TRUE(f.OpenQuiet());
        EXPECT_EQ(f.p->SetFpgaRegister(15, 1), kInvalidArg);
        EXPECT_EQ(f.p->SetFpgaRegister(0, 1), kInvalidArg);
        EXPECT_EQ(f.p->SetFpgaRegister(16, 0x1234), kOk);
        EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({37, 0x10, 0x34, 0x12})});
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.fpga[16], 0x1234);
    };
    {
        Q040 f;
        check(f);
    }
    Q057 g;
    check(g);
}

// Every model delivers the test picture, whatever window was asked for;
// Q041's arrives two-ended and leaves in order.
TEST(Usb2WideGenerator, FullFramesAndSampleCounts)
{
    ExpectFullFrame<CMirelDeviceUSBQ037>(1280, 950, 1523712, 2);
    ExpectFullFrame<CMirelDeviceUSBQ040>(1280, 950, 1522688, 2);  // 950 x 1600 + 1821, raised
    ExpectFullFrame<CMirelDeviceUSBQ057>(1280, 960, 1540096, 1);  // 960 x 1600 + 3520, raised
    {
        Q041 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.p->SetROI(10, 10, 100, 100), kOk);
        int x = -1, y = -1, w = -1, h = -1;
        EXPECT_EQ(f.p->GetROI(&x, &y, &w, &h), kOk);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 2456, 2058}));
        f.camera.ClearLog();
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 2456, 2058, 1, false));
        EXPECT_EQ(f.SampleCount(), 7963648u);
        // The capture start switches the camera's readout last, after the
        // bus's colour set-up sent the transfer mode 0; the frames stay one
        // byte a sample.
        ASSERT_FALSE(f.CommandsWithCode(10).empty());
        EXPECT_EQ(f.CommandsWithCode(10).back(), Packet({10, 1}));
        EXPECT_EQ(f.Register(0x10000), 1u);
    }
}
