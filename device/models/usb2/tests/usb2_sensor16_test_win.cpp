// The USB 2 models with 16-bit sensor registers (Q032, Q043, Q070) against
// their simulated cameras: register packets, window and line timing at the
// start of capture, settings in their registers, and the pictures.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "device/models/usb2/MirelUsb2Sensor16.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q032 = OpenModel<CMirelDeviceUSBQ032>;
using Q043 = OpenModel<CMirelDeviceUSBQ043>;
using Q070 = OpenModel<CMirelDeviceUSBQ070>;

}  // namespace

// Each register call must become exactly one packet, since the whole log is compared. The pauses
// are not cleared after Open, so the last check covers opening as well.
TEST(Usb2Sensor16, RegisterPackets)
{
    Q043 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    int value = -1;
    EXPECT_EQ(p->SetRegister(0x3040, 1), kFail);  // no device
    EXPECT_EQ(p->GetRegister(0x3040, &value), kFail);
    ASSERT_TRUE(f.Open());
    f.camera.ClearLog();
    EXPECT_EQ(p->SetRegister(0x3166, 0xABCD), kOk);
    EXPECT_EQ(p->GetRegister(0x3166, &value), kOk);
    EXPECT_EQ(value, 0xABCD);
    // Register and value travel high byte first: 0x3166 as 0x31, 0x66 and 0xABCD as 0xAB, 0xCD. A
    // read is as long as a write and carries 0x88, 0x88 where the value would be.
    const std::vector<Bytes> expected = {Packet({4, 0x31, 0x66, 0xAB, 0xCD}), Packet({12, 0x31, 0x66, 0x88, 0x88})};
    EXPECT_EQ(f.camera.Commands(), expected);
    EXPECT_TRUE(f.pauses.Pauses().empty());
}

TEST(Usb2Sensor16, Q032PausesBeforeTheAnswerThatCounts)
{
    Q032 g;
    ASSERT_TRUE(g.Open());
    // Opening this model already records two pauses of its own, so the list is emptied before a
    // single read is measured.
    g.pauses.Clear();
    int value = -1;
    EXPECT_EQ(g.device.GetProperty()->GetRegister(0x3040, &value), kOk);
    EXPECT_EQ(g.pauses.Pauses(), std::vector<int>{100});
}

TEST(Usb2Sensor16, InitialisationAtOpen)
{
    Q043 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Write> writes = f.WideWrites();
    // The prefix takes indexes 0 to 28 and the 42 writes of the shared table 29 to 70. The size is
    // asserted, not just expected, because the fixed indexes below would run past the end of a
    // shorter list.
    ASSERT_EQ(writes.size(), 29u + 42u);
    EXPECT_EQ(writes[0], Write(0x0300, 4));
    EXPECT_EQ(writes[21], Write(0x3040, 0x241));
    EXPECT_EQ(writes[28], Write(0x3016, 0x121));
    EXPECT_EQ(writes[29], Write(0x301A, 0x10D0));         // the table both models share
    EXPECT_EQ(writes[34], Write(0x3080, 0x80));           // read back as 0, bit 7 set
    // 0x121 | 0x101 is 0x121 again, so bit 5 survives; the table's bits alone would have left
    // 0x101.
    EXPECT_EQ(writes[69], Write(0x3016, 0x121 | 0x101));  // kept what the prefix wrote
    EXPECT_EQ(writes[70], Write(0x301A, 0x10DC));
    EXPECT_TRUE(f.pauses.Pauses().empty());
}

TEST(Usb2Sensor16, Q032AndQ070AtOpen)
{
    {
        Q032 g;
        ASSERT_TRUE(g.Open());
        EXPECT_EQ(g.WideWrites().size(), 42u);
        EXPECT_EQ(g.pauses.Pauses(), std::vector<int>(2, 100));  // the two reads back
    }
    Q070 h;
    ASSERT_TRUE(h.Open());
    EXPECT_TRUE(h.WideWrites().empty());
}

TEST(Usb2Sensor16, Q043WindowLineTimingAndPicture)
{
    // The sample count is line x (h + 2) + 5, rounded up to a multiple of 1024. For the binned
    // case: 1308 x 693 + 5 = 906449, which becomes 886 x 1024 = 907264.
    struct Case {
        int code, x, y, w, h;
        int line, mode;
        uint32_t samples;
        int step;
    } cases[] = {
        {0, 0, 0, 3856, 2764, 3968, 0x241, 10976256, 1},  // 3968 x 2766 + 5, next 1024
        {2, 0, 0, 964, 691, 1308, 0x3C7, 907264, 4},
        {0, 101, 33, 500, 40, 1192, 0x241, 50176, 1},
    };
    for (const Case& c : cases) {
        // Code and width share one number in the failure trace: the binned case shows as 20964.
        SCOPED_TRACE(c.code * 10000 + c.w);
        Q043 f;
        CMirelDeviceProperty* p = f.device.GetProperty();
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(p->SetROI(c.x, c.y, c.w, c.h), kOk);
        EXPECT_EQ(p->SetSubSampleX(c.code), kOk);
        f.camera.ClearLog();
        // The expected picture takes the row before the column, the reverse of SetROI. Its width
        // and height are those of the delivered picture, and step is the distance between the
        // sensor pixels used.
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(c.y, c.x, c.w, c.h, c.step, false));
        const std::vector<Write> writes = f.WideWrites();
        ASSERT_GE(writes.size(), 14u);
        // 0x0104 goes to 1 before the first window register and back to 0 after the last, so every
        // other write of the set-up lies between the two.
        EXPECT_EQ(writes.front(), Write(0x0104, 1));
        EXPECT_EQ(writes.back(), Write(0x0104, 0));
        // The window registers count sensor pixels and the end is inclusive, while 0x034C and
        // 0x034E hold the delivered size. Binned by 4, the columns run from 40 to 3895, which is
        // 3856 of them, but 0x034C gets 964.
        const int W = c.code ? 3856 : c.w, H = c.code ? 2764 : c.h;
        EXPECT_EQ(f.LastWideWrite(0x3040), c.mode);
        EXPECT_EQ(f.LastWideWrite(0x0344), c.x + 40);
        EXPECT_EQ(f.LastWideWrite(0x0348), c.x + W + 39);
        EXPECT_EQ(f.LastWideWrite(0x0346), c.y + 8);
        EXPECT_EQ(f.LastWideWrite(0x034A), c.y + H + 7);
        EXPECT_EQ(f.LastWideWrite(0x034C), c.w);
        EXPECT_EQ(f.LastWideWrite(0x034E), c.h);
        EXPECT_EQ(f.LastWideWrite(0x0342), c.line);
        EXPECT_EQ(f.LastWideWrite(0x0340), c.h + 143);
        // Taken from the simulated register, not from the log. Opening left 0x10DC there and the
        // capture adds bit 1.
        EXPECT_EQ(f.Wide(0x301A), 0x10DE);
        EXPECT_EQ(f.PixelCount(), c.samples);
        int x = -1, y = -1, w = -1, h = -1;
        EXPECT_EQ(p->GetROI(&x, &y, &w, &h), 1);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(Usb2Sensor16, Q043SettingsInTheirRegisters)
{
    Q043 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    int value = -1;

    f.camera.ClearLog();
    EXPECT_EQ(p->SetDigitalGlobalGain(200), kOk);  // clamped
    // The low seven bits of 0x10FF are 0x7F, the clamped 127. Masking 200 to seven bits instead
    // would have given 72.
    EXPECT_EQ(f.WideWrites(), std::vector<Write>{Write(0x305E, 0x10FF)});
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 127);

    f.camera.ClearLog();
    EXPECT_EQ(p->SetShutter(1000), kOk);
    EXPECT_EQ(f.WideWrites(), (std::vector<Write>{{0x3166, 15455}, {0x0202, 1000}}));
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 1000);

    // Longer than the 16-bit register holds: the longest it holds, not the
    // low bits; beyond the record: refused before anything is written.
    f.camera.ClearLog();
    // Cut to 16 bits, 0x10001 would become an exposure of 1, the shortest instead of the longest.
    EXPECT_EQ(p->SetShutter(0x10001), kOk);
    EXPECT_EQ(f.LastWideWrite(0x0202), 0xFFFF);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 0xFFFF);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetShutter(0x100000), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());

    // The trigger: IO line 5 through the raw IO byte, the sensor's trigger
    // timing, and the record.
    {
        // The inner block ends the lock before the model talks to the camera again.
        auto lock = f.camera.Lock();
        f.camera.ioLines = 0x03;
    }
    f.camera.ClearLog();
    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    const std::vector<Bytes> io = f.CommandsWithCode(40);
    ASSERT_EQ(io.size(), 1u);
    EXPECT_EQ(io[0][1], 0x23);
    EXPECT_EQ(f.WideWrites(), (std::vector<Write>{{0x3046, 0}, {0x3048, 32}, {0x3162, 159}, {0x3160, 4}}));
    EXPECT_EQ(p->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 1);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetExtTrigger(2), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
}

namespace {

// Both mirrors on, then a binned capture: the readout mode written at the
// start keeps them.
template <class F>
void MirrorsThroughPlay(F& f)
{
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(p->SetHorMirror(1), kOk);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    // Bit 14 is the horizontal mirror and bit 15 the vertical one, both added to the mode 0x0241.
    EXPECT_EQ(f.Wide(0x3040), 0xC241);
    EXPECT_EQ(p->SetSubSampleX(2), kOk);
    f.PlayRaw();
    // 0xC3C7 is the binned mode 0x3C7 with the two mirror bits kept. Writing the plain mode at the
    // start would silently switch both mirrors off.
    EXPECT_EQ(f.LastWideWrite(0x3040), 0xC3C7);
}

}  // namespace

TEST(Usb2Sensor16, MirrorsSurviveTheStartOfCapture)
{
    {
        // The block destroys the first camera before the second is opened. An ASSERT that fails in
        // the helper leaves only the helper, so the rest of this test would still run.
        Q070 g;
        MirrorsThroughPlay(g);
    }
    Q043 f;
    MirrorsThroughPlay(f);

    // Read back from the orientation bits; the record follows.
    f.SetWide(0x0100, 0x0002);
    int on = -1;
    CMirelDeviceProperty* p = f.device.GetProperty();
    // In 0x0100 bit 0 is horizontal and bit 1 vertical. 0x3040 was last written with both mirrors
    // on, so a horizontal 0 can only come from 0x0100.
    EXPECT_EQ(p->GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(p->GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(p->SetVerMirror(0), kOk);
    EXPECT_EQ(f.Wide(0x3040) & 0x8000, 0);
}

TEST(Usb2Sensor16, BayerPhaseAfterEachMirror)
{
    // Three things flip the phase: an odd y flips bit 0, a vertical mirror with an even height
    // flips bit 0, and a horizontal mirror with an even width flips bit 1. For y = 1 at 3856x2764
    // with both mirrors, the two flips of bit 0 cancel and 2 remains.
    struct Case {
        int y, w, h, hor, ver, phase;
    } cases[] = {
        {0, 3856, 2764, 0, 0, 0}, {0, 3856, 2764, 0, 1, 1}, {0, 3856, 2764, 1, 0, 2}, {0, 3856, 2764, 1, 1, 3},
        {0, 3855, 2763, 1, 1, 0}, {1, 3856, 2764, 1, 1, 2}, {1, 100, 101, 0, 1, 1},
    };
    for (const Case& c : cases) {
        CMirelDeviceUSBQ043 device;
        CMirelDeviceUSBQ043::CPropertyImpl& p = device.m_property;
        p.SetROI(0, c.y, c.w, c.h);
        // The qualified calls run the USB base class's setters whatever the model overrides; no
        // camera is opened in this test.
        p.CMirelDevicePropertyImplUSB::SetHorMirror(c.hor);
        p.CMirelDevicePropertyImplUSB::SetVerMirror(c.ver);
        EXPECT_EQ(p.ComputeBayerMode(), c.phase)
            << c.y << " " << c.w << "x" << c.h << " hor " << c.hor << " ver " << c.ver;
    }
}

TEST(Usb2Sensor16, Q070SettingsStoreWhatTheRegistersTook)
{
    Q070 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    int value = -1;
    f.camera.ClearLog();
    EXPECT_EQ(p->SetDigitalGlobalGain(300), kOk);
    EXPECT_EQ(p->SetShutter(9000), kOk);
    // Both values are limited before they are written, 300 to 127 and 9000 to 8192, and the
    // getters must then report the limited values. The exposure goes to 0x3012 here, not to 0x0202
    // as on Q043.
    EXPECT_EQ(f.WideWrites(), (std::vector<Write>{{0x305E, 0x10FF}, {0x3012, 8192}}));
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 127);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 8192);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetExtTrigger(1), kNotImpl);
    // -1 means the log holds no write to that register, so the refusal happened before the sensor
    // was touched.
    EXPECT_EQ(f.LastWideWrite(0x3160), -1);
    EXPECT_EQ(p->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 0);
}

TEST(Usb2Sensor16, Q032TriggerGainExposureAndVgaPreset)
{
    Q032 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    EXPECT_EQ(p->SetExtTrigger(1), kFail);  // no device
    ASSERT_TRUE(f.Open());
    int value = -1;

    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    // Only bit 0 follows the trigger; bit 8 stays set in both states.
    EXPECT_EQ(f.Wide(0x3160), 0x0101);
    EXPECT_EQ(p->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Wide(0x3160), 0x0100);

    EXPECT_EQ(p->SetDigitalGlobalGain(0x1FFF), kOk);
    // The low ten bits keep their place and bits 10 to 12 move up by two: 0x3FF | (0x1C00 << 2) =
    // 0x73FF.
    EXPECT_EQ(f.Wide(0x305E), 0x73FF);
    EXPECT_EQ(p->SetDigitalGlobalGain(0), kOk);  // at least 1
    EXPECT_EQ(f.Wide(0x305E), 1);
    f.SetWide(0x305E, 0x5123);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    // The reverse of the packing: 0x5123 gives 0x123 | (0x5000 >> 2) = 0x1523.
    EXPECT_EQ(value, 0x1523);

    EXPECT_EQ(p->SetShutter(0), kOk);
    EXPECT_EQ(f.Wide(0x0202), 1);
    EXPECT_EQ(p->SetShutter(0x10000), kOk);
    EXPECT_EQ(f.Wide(0x0202), 0xFFFF);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 0xFFFF);

    // The VGA preset: every 4th line of the middle 2560x1920, then on the
    // whole sensor when captured.
    EXPECT_EQ(p->SetVgaMode(1), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(p->GetROI(&x, &y, &w, &h), 0);
    // At every 4th pixel, 872x654 spans 3488x2616 of the sensor; 2560x1920 would give only
    // 640x480.
    EXPECT_EQ(w, 872);
    EXPECT_EQ(h, 654);
    f.camera.ClearLog();
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 872, 654, 4, false));
    EXPECT_EQ(f.LastWideWrite(0x0342), 3440);
    EXPECT_EQ(f.LastWideWrite(0x0382), 7);
    EXPECT_EQ(f.LastWideWrite(0x3010), 568);
    EXPECT_EQ(f.LastWideWrite(0x1144), 4608);
    // The top four bits, where the other models keep their mirrors, are left out of the
    // comparison.
    EXPECT_EQ(f.LastWideWrite(0x3040) & 0xFFF, 0x8C3);
}

TEST(Usb2Sensor16, Q032DeliversAWindow)
{
    Q032 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(p->SetROI(16, 7, 1800, 30), kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(7, 16, 1800, 30, 1, false));
    // The register holds twice the line length that the sample count uses: 1800 + 60 = 1860
    // samples, written as 3720.
    EXPECT_EQ(f.LastWideWrite(0x0342), 2 * 1860);
    EXPECT_EQ(f.LastWideWrite(0x0348), 16 + 1800 + 7);
    EXPECT_EQ(f.PixelCount(), 60416u);  // 1860 x 32 + 5, next 1024
}
