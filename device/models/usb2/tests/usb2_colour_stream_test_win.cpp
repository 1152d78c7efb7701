// The colour-stream camera (Q034) on its simulated camera: the mirror and
// its row phase, the shrunk window, the serial-bus devices, the IO lines
// and the three-byte picture.
#include <gtest/gtest.h>

#include <tuple>

#include "device/models/usb2/MirelUsb2ColourStream.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

namespace {

using Q034 = WordModel<CMirelDeviceUSBQ034>;

// Writes straight into the simulated sensor under its lock, past the device, so a test can choose
// the bits a later call finds in the register.
void SetSensor(Q034& f, int address, uint16_t value)
{
    auto lock = f.camera.Lock();
    f.camera.sensor[address] = value;
}

// What the camera sends, as output format 4 keeps it: three bytes a pixel.
Bytes ColourPicture(int width, int height, int step)
{
    // The step is the subsampling divisor: pixel (x, y) of the result is taken from (x * step, y *
    // step) of the full test picture.
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The shift by 2 brings the test value down to one byte. The two exclusive-ors make
            // the three bytes of each pixel differ, so bytes dropped or swapped on the way to the
            // image make the comparison fail.
            const auto v = static_cast<uint8_t>(SimTestPicture(y * step, x * step) >> 2);
            out.insert(out.end(), {v, static_cast<uint8_t>(v ^ 0x55), static_cast<uint8_t>(v ^ 0xAA)});
        }
    return out;
}

}  // namespace

// Switching the mirror on sets bit 15 of register 32 and makes bit 7, the row phase, follow the
// window height: set for an even height, clear for an odd one. Switching it off clears both.
TEST(Usb2ColourStream, VerticalMirrorFollowsTheHeightParity)
{
    Q034 f;
    ASSERT_TRUE(f.OpenQuiet());
    EXPECT_TRUE(f.Commands().empty()) << "no set-up at open";
    struct Case {
        uint16_t before;
        int height;
        int on;
        uint16_t after;
    };
    // The rows starting from 0x00FF and 0x80FF show that bits 0 to 6 survive. For 0x00FF at height
    // 1079, bit 15 goes on and bit 7 off, giving 0x807F. For 0x80FF switched off, 0x007F is left
    // although 1080 is even.
    for (const Case& c : {Case{0x0000, 1080, 1, 0x8080}, Case{0x0000, 1079, 1, 0x8000}, Case{0x00FF, 1079, 1, 0x807F},
                          Case{0x80FF, 1080, 0, 0x007F}}) {
        SetSensor(f, 32, c.before);
        ASSERT_EQ(f.p->SetROI(0, 0, 1440, c.height), kOk);
        EXPECT_EQ(f.p->SetVerMirror(c.on), kOk) << c.height;
        EXPECT_EQ(f.Controller(32), c.after) << c.height;
        int on = -1;
        EXPECT_EQ(f.p->GetVerMirror(&on), kOk);
        EXPECT_EQ(on, c.on);
    }
    EXPECT_EQ(f.p->SetHorMirror(1), kNotImpl);
}

// Runs without opening a camera, so the window arithmetic must work on the settings alone.
TEST(Usb2ColourStream, WindowShrinksWithSubsampling)
{
    Q034 f;
    int x = -1, y = -1, w = -1, h = -1;
    // Each code halves both sides once more: 1440 >> 3 = 180 and 1080 >> 3 = 135.
    for (auto [code, width, height] :
         {std::tuple{0, 1440, 1080}, std::tuple{1, 720, 540}, std::tuple{2, 360, 270}, std::tuple{3, 180, 135}}) {
        ASSERT_EQ(f.p->SetSubSampleX(code), kOk);
        EXPECT_EQ(f.p->GetROI(&x, &y, &w, &h), 1);
        EXPECT_EQ(w, width) << code;
        EXPECT_EQ(h, height) << code;
    }
    // The record keeps the unshrunk width even while code 3 makes GetROI answer 180. Storing the
    // shrunk width would lose the full window when the code goes back to 0.
    EXPECT_EQ(f.property.Record(kSettingRegionWidth).value, 1440);
    // Narrower than the camera's colour line: refused, the window kept.
    ASSERT_EQ(f.p->SetSubSampleX(0), kOk);
    // 260 is the narrowest width taken.
    EXPECT_EQ(f.p->SetROI(0, 0, 259, 100), kInvalidArg);
    EXPECT_EQ(f.p->SetROI(4, 6, 260, 100), kOk);
    f.p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{4, 6, 260, 100}));
}

TEST(Usb2ColourStream, SerialBusDevices)
{
    Q034 f;
    ASSERT_TRUE(f.OpenQuiet());
    // Index 4 selects the device at 0x58. The 3 counts the bytes after it: the register, then the
    // value with its high byte first.
    EXPECT_EQ(f.p->SetRegisterEx(0x10, 0x1234, 4), kOk);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({0x2A, 0x58, 3, 0x10, 0x12, 0x34})});
    f.camera.ClearLog();
    // Index -1 means the camera's own register and not a bus device, so the value lands there and
    // no 0x2A command goes out.
    EXPECT_EQ(f.p->SetRegisterEx(0x10, 0x1234, -1), kOk);
    EXPECT_EQ(f.Controller(0x10), 0x1234);
    EXPECT_TRUE(f.CommandsWithCode(0x2A).empty());

    {
        auto lock = f.camera.Lock();
        // The simulated register file is keyed by device byte and register, here 0x0922. Index 0
        // selects device 0x09.
        f.camera.registerFile[0x09 << 8 | 0x22] = 0x0102;
    }
    f.camera.ClearLog();
    int value = -1;
    EXPECT_EQ(f.p->GetRegisterEx(0x22, &value, 0), kOk);
    EXPECT_EQ(value, 258);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({0x2B, 0x09, 2, 0x22})});

    // No eighth device: refused, nothing sent.
    f.camera.ClearLog();
    // Preset to -1 to show that a refused read leaves the caller's variable untouched.
    value = -1;
    EXPECT_EQ(f.p->SetRegisterEx(0x10, 1, 7), kInvalidArg);
    EXPECT_EQ(f.p->GetRegisterEx(0x10, &value, 7), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    EXPECT_EQ(value, -1);
}

TEST(Usb2ColourStream, GainShutterTriggerClockAndIO)
{
    Q034 f;
    // Without a camera the two setters fail with different codes, which callers can tell apart.
    EXPECT_EQ(f.p->SetIO(0x0C), kHandle);
    EXPECT_EQ(f.p->SetHalfClock(1), kFail);
    ASSERT_TRUE(f.OpenQuiet());

    // A request of 200 ends as 72 in register 53, and the record holds the same 72, so it follows
    // what was written and not what was asked.
    EXPECT_EQ(f.p->SetDigitalGlobalGain(200), kOk);
    EXPECT_EQ(f.Controller(53), 72);
    EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 72);
    EXPECT_EQ(f.p->SetShutter(0x3FFF), kOk);
    // Replaces the shutter just written, so the read must come from the sensor. The top two bits
    // are dropped: 0xC123 gives 0x0123.
    SetSensor(f, 9, 0xC123);
    int value = -1;
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 0x0123);

    f.camera.ClearLog();
    // The trigger setter returns success but leaves the mode at 0 and sends nothing. The start
    // value 7 proves that the getter writes its answer.
    int mode = 7;
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(f.Stored(kSettingExtTrigger), 0);
    EXPECT_TRUE(f.Commands().empty());

    EXPECT_EQ(f.p->SetHalfClock(1), kOk);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({35, 1})});
    int on = -1;
    EXPECT_EQ(f.p->GetHalfClock(&on), kOk);
    EXPECT_EQ(on, 1);

    f.camera.ClearLog();
    // Output bits 2 and 3 leave as bits 5 and 6 of the command byte, 0x60. Reading afterwards
    // gives 0, because GetIO reports the input lines and not the outputs just set.
    EXPECT_EQ(f.p->SetIO(0x0C), kOk);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({40, 0x60})});
    EXPECT_EQ(f.p->GetIO(&value), kOk);
    EXPECT_EQ(value, 0);
    f.SetIoLines(0x18);
    EXPECT_EQ(f.p->GetIO(&value), kOk);
    EXPECT_EQ(value, 3);
}

// Three bytes a pixel reach the image unchanged, full frame and shrunk;
// the shrinking reaches the sensor through its readout registers.
TEST(Usb2ColourStream, ColourPictureFullAndSubsampled)
{
    Q034 f;
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.p->SetOutputFormat(4), kOk);
    ASSERT_EQ(f.p->SetTransMode(0), kOk);
    EXPECT_EQ(PlayAndTake(f.device), ColourPicture(1440, 1080, 1));
    // More than the 1440 x 1080 x 3 = 4665600 bytes of the picture, and a whole number of blocks:
    // 6824 x 1024.
    EXPECT_EQ(f.SampleCount(), 6987776u);

    ASSERT_EQ(f.p->SetSubSampleX(2), kOk);
    EXPECT_EQ(PlayAndTake(f.device), ColourPicture(360, 270, 4));
    // Only the skip fields are compared, since other bits of these registers may be in use. Code 2
    // sets bits 2 and 3 of register 30 and leaves bits 3 and 4 of register 32 clear.
    EXPECT_EQ(f.Controller(30) & 0x3C, 0x0C);
    EXPECT_EQ(f.Controller(32) & 0x18, 0);
}
