// The two-field models against the simulated camera, which sends the
// picture's even rows in its second field and the odd rows in its first.
#include <gtest/gtest.h>

#include "device/models/usb2/MirelUsb2TwoField.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/models/usb2/Usb2RegisterWords.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

using Q029 = WordModel<CMirelDeviceUSBQ029>;
using Q033 = WordModel<CMirelDeviceUSBQ033>;

TEST(Usb2TwoField, Q029LookUpTableAtOpen)
{
    Q029 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Bytes> sent = f.Commands();
    // The size is asserted first because the loop below indexes up to 3 x 1023 + 2.
    ASSERT_EQ(sent.size(), 3u * 1024);
    for (int i = 0; i < 1024; ++i) {
        // Each entry takes three writes: index low byte, index high byte, value. The value is the
        // low eight bits of the index, so entry 300 is sent as 44, 1, 44 and the ramp starts again
        // every 256 entries.
        ASSERT_EQ(sent[3 * i], Packet({42, 4, i & 0xFF})) << i;
        ASSERT_EQ(sent[3 * i + 1], Packet({42, 5, i >> 8})) << i;
        ASSERT_EQ(sent[3 * i + 2], Packet({42, 6, i & 0xFF})) << i;
    }
    EXPECT_EQ(f.Register(0), 0u);
    EXPECT_EQ(f.Register(1023), 255u);
    EXPECT_EQ(f.Register(300), 44u);
    int value = -1;
    EXPECT_EQ(f.p->GetFpgaRegister(513, &value), kOk);
    EXPECT_EQ(value, 1);
    // The read went to the camera and not to a shadow: the last command asks for 513 = 0x0201, low
    // byte first.
    EXPECT_EQ(f.Commands().back(), Packet({43, 4, 0x01, 0x02}));
}

TEST(Usb2TwoField, Q029GainShutterAndTrigger)
{
    Q029 f;
    ASSERT_TRUE(f.OpenQuiet());
    int value = -1;
    EXPECT_EQ(f.p->SetShutter(100), kOk);
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kOk);
    // These models send the value high byte first, so 1000 = 0x3E8 goes out as 03 E8. There are
    // two packets although GetShutter was called in between: it sends no command.
    const std::vector<Bytes> sent = {Packet({4, 1, 0x00, 100}), Packet({4, 0, 0x03, 0xE8})};
    EXPECT_EQ(f.Commands(), sent);
    // Out of range: refused before the register, not written masked.
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetShutter(3000), kInvalidArg);
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1024), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 100);
    {
        // The inner block ends the lock before the getter below talks to the camera.
        auto lock = f.camera.Lock();
        f.camera.sensor[128] = 0xFC12;
    }
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
    // The getter keeps ten bits, 0xFC12 & 0x3FF = 0x012, and also brings the record up to date,
    // replacing the 1000 set earlier.
    EXPECT_EQ(value, 0x012);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 0x012);

    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.CommandsWithCode(40).back(), Packet({40, 1}));
    for (auto [lines, mode] : {std::pair<uint8_t, int>{0x08, 0}, {0x00, 1}, {0xF7, 1}}) {
        f.SetIoLines(lines);
        EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
        int got = -1;
        EXPECT_EQ(f.p->GetExtTrigger(&got), kOk);
        EXPECT_EQ(got, mode) << int(lines);
    }
}

TEST(Usb2TwoField, Q033GeneratorWritesAndShadow)
{
    Q033 f;
    int value = -1;
    // The read comes from the shadow, which starts at zero, so it succeeds before opening.
    EXPECT_EQ(f.p->GetRegister(1023, &value), kOk);  // no camera needed
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(f.Open());
    const std::vector<Bytes> sent = f.Commands();
    const std::vector<RegisterWrite> table = TwoFieldGeneratorTable();
    ASSERT_EQ(sent.size(), 389u);
    // Complete 64-byte packets are compared, so the padding counts as well as the order.
    for (size_t i = 0; i < table.size(); ++i) {
        const std::array<uint8_t, 64> p = GeneratorPacket(table[i].address, table[i].value);
        ASSERT_EQ(sent[i], Bytes(p.begin(), p.end())) << i;
    }
    EXPECT_EQ(f.Register(128), 137u);
    EXPECT_EQ(f.Register(0x8000), 0x840001u);
    EXPECT_EQ(f.Register(0x880C), 0x6473D9u);
    EXPECT_EQ(f.p->GetRegister(128, &value), kOk);
    EXPECT_EQ(value, 137);

    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetRegister(5, 0x1234), kOk);
    EXPECT_EQ(f.p->SetRegister(0x8000, 0x840001), kOk);
    EXPECT_EQ(f.p->SetRegister(1023, 0x77), kOk);
    // A register in the short form sends just the low byte of its value, 0x34 of 0x1234, while the
    // shadow keeps all of it. The wide form carries three value bytes, low byte first, and 1023
    // already uses it.
    const std::vector<Bytes> direct = {Packet({4, 32, 0xFE, 5, 0, 0x34}),
                                       Packet({4, 48, 0xFE, 0x00, 0x80, 0x01, 0x00, 0x84}),
                                       Packet({4, 48, 0xFE, 0xFF, 0x03, 0x77, 0x00, 0x00})};
    EXPECT_EQ(f.Commands(), direct);
    EXPECT_EQ(f.p->GetRegister(5, &value), kOk);
    EXPECT_EQ(value, 0x1234);
    // The last short register keeps its entry like any other.
    EXPECT_EQ(f.p->GetRegister(1023, &value), kOk);
    EXPECT_EQ(value, 0x77);
    // 0x8000 was written a moment ago and still cannot be read back: it has no shadow entry.
    for (int address : {200, 1024, -1, 0x8000})
        EXPECT_EQ(f.p->GetRegister(address, &value), kFail) << address;
}

TEST(Usb2TwoField, Q033ShutterGainAndTrigger)
{
    Q033 f;
    ASSERT_TRUE(f.OpenQuiet());
    EXPECT_EQ(f.p->SetShutter(128), kOk);
    // The exposure is sent as a count down from 1014: 1014 - 128 = 886 = 0x376 gives 0x76 and 0x90
    // | 3 = 0x93, written to 162/163 and again to 166/167. Registers 164/165 hold 128 itself, as
    // 0x80 and 0x80 | 0.
    const int expected[][2] = {{162, 0x76}, {163, 0x93}, {164, 0x80}, {165, 0x80}, {166, 0x76}, {167, 0x93}};
    for (const auto& [address, value] : expected)
        EXPECT_EQ(f.Register(address), static_cast<uint32_t>(value)) << address;
    int value = -1;
    EXPECT_EQ(f.p->SetShutter(100), kOk);
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 100);
    // Above 1014 the count down would go negative: refused unsent.
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetShutter(1015), kInvalidArg);
    EXPECT_EQ(f.p->SetShutter(-1), kInvalidArg);
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1024), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    // The largest exposure counts down to 0, which leaves just the fixed 0x90 in register 163.
    EXPECT_EQ(f.p->SetShutter(1014), kOk);
    EXPECT_EQ(f.Register(162), 0u);
    EXPECT_EQ(f.Register(163), 0x90u);

    // The gain is split after eight bits: 1000 = 3 x 256 + 0xE8.
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kOk);
    EXPECT_EQ(f.Register(2), 0xE8u);
    EXPECT_EQ(f.Register(3), 3u);
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 1000);

    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    // Setting the trigger sends no command packet on this model; the mode is read back from the
    // input lines set below.
    EXPECT_TRUE(f.Commands().empty());
    f.SetIoLines(0x10);
    // Cleared so that the single pause of 100 checked below belongs to the getter alone.
    f.pauses.Clear();
    EXPECT_EQ(f.p->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{100});
}

TEST(Usb2TwoField, FieldsMergeIntoThePicture)
{
    {
        Q029 f;
        ASSERT_TRUE(f.Open());
        // The merged lines keep the transfer's pitch; the image takes the
        // picture's width of each.
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 2560, 1920, 1, false));
        // The transfer is larger than the 2560 x 1920 = 4915200 samples of the picture, because it
        // also holds what lies outside the picture. The count must cover the whole transfer.
        EXPECT_EQ(f.SampleCount(), 5869568u);
        EXPECT_EQ(f.property.ComputeBayerMode(), 3);
    }
    {
        Q033 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 2584, 1960, 1, false));
        EXPECT_EQ(f.SampleCount(), 6020096u);
    }
}
