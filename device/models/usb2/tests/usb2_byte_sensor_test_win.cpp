// The USB 2 models with byte-wide sensor registers (Q016, Q017) against
// their simulated cameras: register packets, the start-up table and probe,
// settings as fields of their registers, and the pictures.
#include <gtest/gtest.h>

#include <vector>

#include "device/models/usb2/MirelUsb2ByteSensor.h"
#include "device/image/SablonImageImpl.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q016 = OpenModel<CMirelDeviceUSBQ016>;
using Q017 = OpenModel<CMirelDeviceUSBQ017>;

// Byte register writes (address, value) in the order sent.
template <class F>
std::vector<Write> ByteWrites(F& f)
{
    // The value is the single byte after the address. The fixture's Writes() would join it with
    // the next byte into a 16-bit value.
    std::vector<Write> writes;
    for (const Bytes& p : f.camera.Commands())
        if (p[0] == 4)
            writes.emplace_back(p[1], p[2]);
    return writes;
}

// The addresses read, in order.
template <class F>
std::vector<int> ByteReads(F& f)
{
    // Code 12 is a register read, with the address in the second byte.
    std::vector<int> reads;
    for (const Bytes& p : f.camera.Commands())
        if (p[0] == 12)
            reads.push_back(p[1]);
    return reads;
}

// The sixteen points of the last gamma curve, for registers 0x7A to 0x89. The start-up table
// leaves the same values there.
constexpr int kCurve6[16] = {32, 5, 16, 39, 76, 91, 104, 117, 128, 139, 148, 163, 175, 196, 215, 232};

}  // namespace

TEST(Usb2ByteSensor, RegisterAccessStaysInsideTheByte)
{
    Q016 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    int value = -1;
    EXPECT_EQ(p->SetRegister(0x10, 1), kFail);  // no device
    ASSERT_TRUE(f.OpenQuiet());
    // A value too wide is cut to its low byte, 0x1AB to 0xAB, whereas an address too wide is
    // refused further down.
    EXPECT_EQ(p->SetRegister(0x55, 0x1AB), kOk);
    EXPECT_EQ(p->GetRegister(0x55, &value), kOk);
    EXPECT_EQ(value, 0xAB);
    const std::vector<Bytes> expected = {Packet({4, 0x55, 0xAB}), Packet({12, 0x55})};
    EXPECT_EQ(f.camera.Commands(), expected);

    // An address beyond the byte would land on register 0xFF: refused,
    // nothing sent.
    f.camera.ClearLog();
    EXPECT_EQ(p->SetRegister(0x1234, 5), kInvalidArg);
    EXPECT_EQ(p->SetRegister(-1, 5), kInvalidArg);
    value = -1;
    EXPECT_EQ(p->GetRegister(300, &value), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(f.Sensor(0xFF), 0);
}

TEST(Usb2ByteSensor, Q016StartUpTable)
{
    Q016 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Write> writes = ByteWrites(f);
    // Asserted rather than expected, because the indexing below relies on the size.
    ASSERT_EQ(writes.size(), 147u);
    const std::vector<Write> head = {{0x12, 0x80}, {0x01, 0x80}, {0x02, 0x80}, {0x03, 0x1B}, {0x04, 0x02}, {0x05, 0x2C},
                                     {0x06, 0x2C}, {0x07, 0x2A}, {0x08, 0x2B}, {0x0E, 0x61}, {0x0F, 0x42}, {0x10, 0x41},
                                     {0x11, 0x00}, {0x12, 0x03}, {0x13, 0xE7}, {0x14, 0x3A}};
    EXPECT_EQ(std::vector<Write>(writes.begin(), writes.begin() + 16), head);
    // Then ascending to 0xCD, 0x9E the one register written twice.
    int repeats = 0;
    // The scan starts at 17 because each entry is compared with the one before it; entry 16 is the
    // first after the head and is checked on its own below. Equal neighbours pass the order check,
    // so they are counted.
    for (size_t i = 17; i < writes.size(); ++i) {
        EXPECT_GE(writes[i].first, writes[i - 1].first) << i;
        if (writes[i].first == writes[i - 1].first) {
            ++repeats;
            EXPECT_EQ(writes[i], Write(0x9E, 0x02));
        }
    }
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(writes[16].first, 0x15);
    EXPECT_EQ(writes.back().first, 0xCD);
    for (const Write& w : std::vector<Write>{{0x1E, 0x04},
                                             {0x3B, 0xCC},
                                             {0x3E, 0x0C},
                                             {0x3F, 0x82},
                                             {0x42, 0xC0},
                                             {0x51, 0x00},
                                             {0x58, 0x1A},
                                             {0x66, 0x01},
                                             {0x70, 0x04}})
        EXPECT_EQ(f.Sensor(w.first), w.second) << w.first;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f.Sensor(0x7A + i), kCurve6[i]) << i;
    // The table is written blind: nothing is read back and no pause is asked for.
    EXPECT_TRUE(ByteReads(f).empty());
    EXPECT_TRUE(f.pauses.Pauses().empty());
}

TEST(Usb2ByteSensor, Q017ProbeDecidesTheOpen)
{
    {
        Q017 f;
        ASSERT_TRUE(f.Open());
        // The exact sequence is checked, including the addresses read more than once. The single
        // write puts 5 into 0x46; there is no long table as on Q016.
        EXPECT_EQ(ByteReads(f), (std::vector<int>{0x0A, 0x46, 0x12, 0x13, 0x17, 0x18, 0x00, 0x00, 0x12}));
        EXPECT_EQ(ByteWrites(f), std::vector<Write>{Write(0x46, 5)});
    }
    // A sensor that does not answer: the first read fails and nothing else
    // is tried.
    Q017 g;
    // From here on the simulated camera fails its transfers, so one attempted read and no write
    // shows that the probe gave up at once.
    g.camera.failCode = 0x22204E;
    EXPECT_NE(g.device.OpenCamera(0), 1);
    EXPECT_EQ(ByteReads(g), std::vector<int>{0x0A});
    EXPECT_TRUE(ByteWrites(g).empty());
    EXPECT_EQ(g.device.IsCameraValid(0), 1);  // the index stays free
}

TEST(Usb2ByteSensor, Q016AutomaticAndManualGainAndExposure)
{
    Q016 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    int value = 0;

    // Starts with bits 0 to 2 clear, so bit 2, the automatic gain switch, must come from the call.
    // The record then holds 63, while the getter answers -1 for automatic.
    f.SetSensor(0x13, 0xE0);
    EXPECT_EQ(p->SetDigitalGlobalGain(-1), kOk);
    EXPECT_EQ(f.Sensor(0x13) & 0x04, 0x04);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 63);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, -1);

    // The preset has bits 6 and 7 set. A manual gain clears them and keeps the rest, 0xDB becoming
    // 0x1B, while 191 goes whole into register 0x00.
    f.SetSensor(0x03, 0xDB);
    EXPECT_EQ(p->SetDigitalGlobalGain(500), kOk);  // held at 191
    EXPECT_EQ(f.Sensor(0x13) & 0x04, 0);
    EXPECT_EQ(f.Sensor(0x00), 191);
    EXPECT_EQ(f.Sensor(0x03), 0x1B);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 191);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 191);

    // The exposure is spread over three registers: bits 0 and 1 in 0x04, bits 2 to 9 in 0x10 and
    // the rest in 0xA1. For 1000 these are 0, 250 = 0xFA and 0; the preset 0xFF in 0x04 shows that
    // its two low bits are replaced.
    f.SetSensor(0x04, 0xFF);
    EXPECT_EQ(p->SetShutter(-1), kOk);
    EXPECT_EQ(f.Sensor(0x13) & 0x01, 0x01);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(p->SetShutter(1000), kOk);
    EXPECT_EQ(f.Sensor(0x13) & 0x01, 0);
    EXPECT_EQ(f.Sensor(0x04), 0xFC);
    EXPECT_EQ(f.Sensor(0x10), 0xFA);
    EXPECT_EQ(f.Sensor(0xA1), 0);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(p->SetShutter(65535), kOk);
    // 65535 >> 10 is 0x3F, the largest upper part a 16-bit exposure can give.
    EXPECT_EQ(f.Sensor(0xA1), 0x3F);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 65535);
}

// Each field is replaced: a smaller value after a larger one takes effect,
// and the register's other bits stay.
TEST(Usb2ByteSensor, Q017FieldsAreReplacedNotOredIn)
{
    Q017 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    int value = 0;

    // 5000 >> 2 is 0x4E2, so 0x10 gets 0xE2, and the remaining 4 joins the 0xC0 that stays in
    // 0xA1.
    EXPECT_EQ(p->SetShutter(5000), kOk);
    EXPECT_EQ(f.Sensor(0x10), 0xE2);
    EXPECT_EQ(f.Sensor(0x04), 0xFC);
    EXPECT_EQ(f.Sensor(0xA1), 0xC4);
    EXPECT_EQ(f.Sensor(0x13) & 0x01, 0x01);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 5000);
    EXPECT_EQ(p->SetShutter(10), kOk);
    // If the old 4 were still in the field, the exposure would read back 4096 too high.
    EXPECT_EQ(f.Sensor(0xA1), 0xC0);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 10);

    // 1024 is 0x400: the 4 goes into the low bits of 0x03 and 0x00 gets 0. With the 5 set next, a
    // leftover 4 would read back as 1029.
    EXPECT_EQ(p->SetDigitalGlobalGain(2000), kOk);  // held at 1024
    EXPECT_EQ(f.Sensor(0x03), 0xF4);
    EXPECT_EQ(f.Sensor(0x00), 0);
    EXPECT_EQ(p->SetDigitalGlobalGain(5), kOk);
    EXPECT_EQ(f.Sensor(0x03), 0xF0);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 5);

    EXPECT_EQ(p->SetAutoWhiteBalance(1), kOk);
    EXPECT_EQ(f.Sensor(0x13) & 0x02, 0x02);
    EXPECT_EQ(p->GetAutoWhiteBalance(&value), kOk);
    EXPECT_EQ(value, 1);
}

TEST(Usb2ByteSensor, Q016PictureSettings)
{
    Q016 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    const CMirelDeviceUSBQ016::CPropertyImpl& r = f.property;
    int value = 0;

    // Register 0x55 holds the sign in bit 7, set for zero and above, and the size in the low seven
    // bits: 50 gives 0x80 | 0x32 = 0xB2. The size is cut to those bits, so -200 becomes 200 - 128
    // = 72 and is stored as -72.
    struct Brightness {
        int b, reg, stored;
    } brightness[] = {{-50, 0x32, -50}, {50, 0xB2, 50}, {0, 0x80, 0}, {-200, 0x48, -72}};
    for (const Brightness& c : brightness) {
        EXPECT_EQ(p->SetBrightness(c.b), kOk);
        EXPECT_EQ(f.Sensor(0x55), c.reg) << c.b;
        EXPECT_EQ(r.Record(kSettingBrightness).value, c.stored) << c.b;
    }

    // Past the last curve: the last curve is written, the record refuses.
    EXPECT_EQ(p->SetGamma(2), kOk);
    // The start-up table already left the last curve in the registers, so curve 2 goes in first.
    // Finding the last curve afterwards shows that the refused call wrote it.
    EXPECT_EQ(p->SetGamma(9), kInvalidArg);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f.Sensor(0x7A + i), kCurve6[i]) << i;
    EXPECT_EQ(p->GetGamma(&value), kOk);
    EXPECT_EQ(value, 2);

    EXPECT_EQ(p->SetSaturation(2), kOk);
    EXPECT_EQ(f.Sensor(0x4F), 128);
    // Past the last row the last row is written, but unlike the gamma the record takes the number
    // asked for.
    EXPECT_EQ(p->SetSaturation(9), kOk);
    const int lastRow[7][2] = {{0x4F, 64}, {0x50, 64}, {0x51, 0}, {0x52, 17}, {0x53, 47}, {0x54, 64}, {0x58, 0x9E}};
    for (const auto& w : lastRow)
        EXPECT_EQ(f.Sensor(w[0]), w[1]) << w[0];
    EXPECT_EQ(r.Record(kSettingSaturation).value, 9);

    // Held at 15, which fills the low bits of 0x3F and leaves its 0x80 in place. A value of -1
    // sets the automatic switch, bit 6 of 0x42, instead.
    EXPECT_EQ(p->SetEdgeEnhance(20), kOk);
    EXPECT_EQ(f.Sensor(0x3F), 0x8F);
    EXPECT_EQ(r.Record(kSettingEdgeEnhance).value, 15);
    EXPECT_EQ(p->SetEdgeEnhance(-1), kOk);
    EXPECT_EQ(f.Sensor(0x42) & 0x40, 0x40);
    EXPECT_EQ(p->GetEdgeEnhance(&value), kOk);
    EXPECT_EQ(value, -1);

    // The answer is kNotImpl although bit 0 of 0x66 follows the argument, so the answer does not
    // tell whether the switch moved.
    EXPECT_EQ(p->SetLensCorrection(1), kNotImpl);
    EXPECT_EQ(f.Sensor(0x66) & 1, 1);
    EXPECT_EQ(p->SetLensCorrection(0), kNotImpl);
    EXPECT_EQ(f.Sensor(0x66) & 1, 0);
    // Set behind the model's back after a 0 was written, so a 1 can come only from reading the
    // sensor.
    f.SetSensor(0x66, 0x01);
    EXPECT_EQ(p->GetLensCorrection(&value), kOk);
    EXPECT_EQ(value, 1);

    // Bit 7 of 0x3B switches night mode on, bits 5 and 6 hold the mode, and the low 0x0C stays: 3
    // gives 0x80 | 0x60 | 0x0C = 0xEC. Mode 5 is written and read back as 0, and -1 clears the
    // switch.
    struct Night {
        int mode, reg, back;
    } night[] = {{1, 0xAC, 1}, {3, 0xEC, 3}, {5, 0x8C, 0}, {-1, 0x0C, -1}};
    for (const Night& c : night) {
        EXPECT_EQ(p->SetNightMode(c.mode), kOk);
        EXPECT_EQ(f.Sensor(0x3B), c.reg) << c.mode;
        EXPECT_EQ(p->GetNightMode(&value), kOk);
        EXPECT_EQ(value, c.back) << c.mode;
    }

    // Clears bit 2 of 0x3E, taking 0x0C to 0x08. Bit 3 remains, which is why the black pixel
    // getter still answers 1.
    EXPECT_EQ(p->SetWhitePixelCanceling(0), kOk);
    EXPECT_EQ(f.Sensor(0x3E), 0x08);
    EXPECT_EQ(p->GetBlackPixelCanceling(&value), kOk);
    EXPECT_EQ(value, 1);
    // Automatic denoise sets bit 7 of 0x42 and fills 0x70 with 0xFF. The 9 set afterwards must
    // read back as 9, so the getter may no longer see the automatic state.
    EXPECT_EQ(p->SetDenoise(-1), kOk);
    EXPECT_EQ(f.Sensor(0x42) & 0x80, 0x80);
    EXPECT_EQ(f.Sensor(0x70), 0xFF);
    EXPECT_EQ(p->GetDenoise(&value), kOk);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(p->SetDenoise(9), kOk);
    EXPECT_EQ(p->GetDenoise(&value), kOk);
    EXPECT_EQ(value, 9);

    // Sets bit 5 of 0x1E beside the 0x04 from start-up; the vertical mirror must not follow.
    EXPECT_EQ(p->SetHorMirror(1), kOk);
    EXPECT_EQ(f.Sensor(0x1E), 0x24);
    EXPECT_EQ(p->GetVerMirror(&value), kOk);
    EXPECT_EQ(value, 0);
    // Cleared so that bit 1 must come from mode 3, the sensor's own balance.
    f.SetSensor(0x13, 0);
    EXPECT_EQ(p->SetAutoWhiteBalance(3), kOk);
    EXPECT_EQ(f.Sensor(0x13) & 0x02, 0x02);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetAutoWhiteBalance(1), kOk);  // the image buffer's alone
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(p->GetAutoWhiteBalance(&value), kOk);
    EXPECT_EQ(value, 1);  // the sensor's switch, still on
}

// Ids 0-15 only: others would write unrelated registers (134 reaches the
// gain) and records past the gamma points.
TEST(Usb2ByteSensor, Q016ProgrammableGammaPoints)
{
    Q016 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.OpenQuiet());
    int value = 0;
    // A point's register is 0x7A plus its id, so 15 is the last at 0x89. The record moves along
    // with it.
    EXPECT_EQ(p->SetProgrammableGamma(15, 200), kOk);
    EXPECT_EQ(f.Sensor(0x89), 200);
    EXPECT_EQ(f.property.Record(kSettingGamma + 15).value, 200);
    // Changed directly in the sensor: the getter must fetch the 77 and also bring the record up to
    // date.
    f.SetSensor(0x7B, 77);
    EXPECT_EQ(p->GetProgrammableGamma(1, &value), kOk);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(f.property.Record(kSettingGamma + 1).value, 77);

    f.camera.ClearLog();
    // 16 and -1 lie just outside the range. 0x7A + 134 is 0x100, which in one byte is register
    // 0x00.
    for (int id : {16, -1, 134}) {
        EXPECT_EQ(p->SetProgrammableGamma(id, 9), kInvalidArg) << id;
        EXPECT_EQ(p->GetProgrammableGamma(id, &value), kInvalidArg) << id;
    }
    EXPECT_TRUE(f.camera.Commands().empty());
}

// A curve the sensor did not take is not reported as set.
TEST(Usb2ByteSensor, Q016FailedCurveWriteAnswersItsError)
{
    Q016 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    // Sets a known curve while the bus still works, so there is an earlier value for the failed
    // call to leave alone.
    EXPECT_EQ(p->SetGamma(2), kOk);
    f.camera.failCode = 0x222051;
    EXPECT_EQ(p->SetGamma(4), kFail);
    f.camera.failCode = 0;
    int value = -1;
    EXPECT_EQ(p->GetGamma(&value), kOk);
    EXPECT_EQ(value, 2);
}

TEST(Usb2ByteSensor, WholeFramesTwoBytesAPixel)
{
    {
        Q016 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.property.SetROI(8, 8, 100, 100), kOk);  // the sensor sends its whole frame
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 1280, 1024, 1, false));
        // Two bytes for each pixel of the full 1280 by 1024 frame, although a 100 by 100 region
        // was asked for and accepted.
        EXPECT_EQ(f.PixelCount(), 2u * 1280 * 1024);

        // The sensor's own balance takes the image buffer's gains back to
        // neutral.
        ASSERT_EQ(f.device.Play(), 1);
        // Fetched between Play and Stop, while the device is playing.
        CSablonImageImpl* image = f.device.GetImageImpl();
        ASSERT_NE(image, nullptr);
        // Moved away from the neutral 100 first, so that the return to 100 is visible. The image
        // also has to take over mode 3.
        image->SetRedGain(150);
        EXPECT_EQ(f.device.GetProperty()->SetAutoWhiteBalance(3), kOk);
        EXPECT_EQ(image->GetRedGain(), 100);
        EXPECT_EQ(image->GetBlueGain(), 100);
        EXPECT_EQ(image->GetAutoWhiteBalance(), 3);
        EXPECT_EQ(f.device.Stop(), 1);
    }
    Q017 g;
    ASSERT_TRUE(g.Open());
    EXPECT_EQ(g.PlayRaw(), SimTestPictureWindow(0, 0, 1600, 1200, 1, false));
    EXPECT_EQ(g.PixelCount(), 2u * 1600 * 1200);
}
