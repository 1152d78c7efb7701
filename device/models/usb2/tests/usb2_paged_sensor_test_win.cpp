// The USB 2 models with paged 16-bit sensor registers (Q048, Q015) against
// their simulated cameras: page selects, the window, skipping and binning
// at the start of capture, settings in the sensor, white balance in the
// sensor or the image pipeline, and the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "device/models/usb2/MirelUsb2PagedSensor.h"
#include "device/image/SablonImageImpl.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q048 = OpenModel<CMirelDeviceUSBQ048>;
using Q015 = OpenModel<CMirelDeviceUSBQ015>;

// Register writes (page << 8 | address, value) in the order sent. Every
// write and read must come right after its page select.
template <class F>
std::vector<Write> PagedWrites(F& f)
{
    std::vector<Write> writes;
    // A page of -1 means that no select is pending.
    int page = -1;
    for (const Bytes& p : f.camera.Commands()) {
        if (p[0] == 4 && p[1] == 0xF0) {
            EXPECT_EQ(page, -1) << "two page selects in a row";
            page = p[3];
            continue;
        }
        // Other commands may come between a select and its access; they are passed over and the
        // pending page stays.
        if (p[0] != 4 && p[0] != 12)
            continue;
        EXPECT_NE(page, -1) << "register access without its page select";
        // Page 1 followed by the packet 4, 0xC6, 0xA1, 0x02 gives the entry 0x1C6, 0xA102.
        if (p[0] == 4)
            writes.emplace_back(page << 8 | p[1], p[2] << 8 | p[3]);
        // A read uses up the page as well, so an access that relies on an earlier select is
        // reported.
        page = -1;
    }
    return writes;
}

// Gives the last value sent to a register since the log was cleared, or -1 if there was none; a
// 16-bit value cannot be mistaken for that.
template <class F>
int LastWrite(F& f, int index)
{
    int value = -1;
    for (const Write& w : PagedWrites(f))
        if (w.first == index)
            value = w.second;
    return value;
}

}  // namespace

TEST(Usb2PagedSensor, PageSelectThenAccess)
{
    Q015 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    int value = -1;
    EXPECT_EQ(p->SetRegister(0x01C6, 1), kFail);  // no driver handle yet
    ASSERT_TRUE(f.Open());
    EXPECT_TRUE(PagedWrites(f).empty());  // nothing at open
    f.camera.ClearLog();
    EXPECT_EQ(p->SetRegister(0x01C6, 0xA102), kOk);
    EXPECT_EQ(f.Wide(0x1C6), 0xA102);
    f.SetWide(0x0020, 0x1234);
    EXPECT_EQ(p->GetRegister(0x0020, &value), kOk);
    EXPECT_EQ(value, 0x1234);
    // The page goes in the last byte of the select packet, and values go high byte first. SetWide
    // changes the simulated sensor without leaving a packet here.
    const std::vector<Bytes> expected = {Packet({4, 0xF0, 0x00, 0x01}), Packet({4, 0xC6, 0xA1, 0x02}),
                                         Packet({4, 0xF0, 0x00, 0x00}), Packet({12, 0x20})};
    EXPECT_EQ(f.camera.Commands(), expected);
}

TEST(Usb2PagedSensor, Q048InitialisationInOrder)
{
    Q048 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Write> expected = {{0x65, 0x8000}, {0x109, 8}, {0x1C6, 0xA102}, {0x1C8, 0},
                                         {0xF2, 11},     {0x20, 0},  {0x22, 271}};
    EXPECT_EQ(PagedWrites(f), expected);
}

TEST(Usb2PagedSensor, Q048WindowSkipAndPicture)
{
    // The rows follow from the window: r1 is 28 + y and r2 is 60 + x, so 51 and 101 give 79 and
    // 161. r3 and r4 are the height and width before skipping, which is why the halved picture
    // still has 1200 and 1600. An odd x and y together move the colour phase from 0 to 3.
    struct Case {
        int code, x, y, w, h;  // what is set
        int outW, outH, step;  // what comes
        int skip, r1, r2, r3, r4;
        uint32_t samples;
        int phase;
    } cases[] = {
        {0, 0, 0, 1600, 1200, 1600, 1200, 1, 0x00, 28, 60, 1200, 1600, 2114560, 0},
        {1, 0, 0, 1600, 1200, 800, 600, 2, 0x90, 28, 60, 1200, 1600, 577536, 0},
        {0, 101, 51, 300, 40, 300, 40, 1, 0x00, 79, 161, 40, 300, 19456, 3},  // 40 x 462 + 5, next 1024
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code * 10000 + c.x);
        Q048 f;
        CMirelDeviceProperty* p = f.device.GetProperty();
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(p->SetROI(c.x, c.y, c.w, c.h), kOk);
        EXPECT_EQ(p->SetSubSampleX(c.code), kOk);
        // The upper byte 0x12 has to survive the start of capture while the low byte is replaced:
        // with skip 0x90 the register ends as 0x1290.
        f.SetWide(0x20, 0x1234);
        f.camera.ClearLog();
        // The picture helper takes y before x, the other way round from SetROI.
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(c.y, c.x, c.outW, c.outH, c.step, false));
        // Play reads the white-balance switch first; the capture set-up
        // starts with the blanking.
        const std::vector<Write> writes = PagedWrites(f);
        const auto start = std::find(writes.begin(), writes.end(), Write(0x05, 162));
        // This must stop the test if the blanking write is missing or too near the end, because
        // the next line copies seven entries from there.
        ASSERT_GE(writes.end() - start, 7);
        const std::vector<Write> head(start, start + 7);
        const std::vector<Write> expected = {
            {0x05, 162}, {0x06, 4}, {0x20, 0x1200 | c.skip}, {0x01, c.r1}, {0x02, c.r2}, {0x03, c.r3}, {0x04, c.r4}};
        EXPECT_EQ(head, expected);
        EXPECT_EQ(f.PixelCount(), c.samples);
        int type = -1;
        EXPECT_EQ(p->GetBayerMode(&type), kOk);
        EXPECT_EQ(type, c.phase);
    }
}

TEST(Usb2PagedSensor, SkippedRoiIsTheWholeSensorShrunk)
{
    Q015 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    // This window is discarded by the skip setting that follows: the region becomes the whole
    // sensor at offset 0, 0.
    EXPECT_EQ(p->SetROI(10, 20, 300, 200), kOk);
    EXPECT_EQ(p->SetSubSampleX(1), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(p->GetROI(&x, &y, &w, &h), 1);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 834, 624}));
    // The records keep the size before skipping; GetROI does the division, 1668 / 2 = 834.
    EXPECT_EQ(f.property.Record(kSettingRegionWidth).value, 1668);
    EXPECT_EQ(f.property.Record(kSettingRegionHeight).value, 1248);
    // Code 3 divides by 8 and rounds down: 1668 / 8 is 208.5 and gives 208, 1248 / 8 gives 156.
    EXPECT_EQ(p->SetSubSampleX(3), kOk);
    EXPECT_EQ(p->GetROI(&x, &y, &w, &h), 1);
    EXPECT_EQ(w, 208);
    EXPECT_EQ(h, 156);

    Q048 g;
    EXPECT_EQ(g.device.GetProperty()->SetSubSampleX(1), kOk);
    EXPECT_EQ(g.device.GetProperty()->GetROI(&x, &y, &w, &h), 1);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 800, 600}));
}

TEST(Usb2PagedSensor, Q015BinningAndPicture)
{
    Q015 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 1668, 1248, 1, false));
    EXPECT_EQ(f.PixelCount(), 2736128u);  // 2192 x 1248, next 1024

    // Binning by 4: bits 5-2 become 0x30, the mirror and upper bits stay.
    f.SetWide(0x20, 0x030F);
    EXPECT_EQ(p->SetSubSampleX(2), kOk);
    f.camera.ClearLog();
    // PrepareCapture programs the sensor and the sample count without starting a stream, which is
    // enough to check both.
    EXPECT_EQ(f.device.PrepareCapture(), 1);
    EXPECT_EQ(LastWrite(f, 0x20), 0x0333);
    EXPECT_EQ(f.PixelCount(), 116736u);  // 370 x (312 + 3), next 1024
    // The sensor now holds 0x0333. Clearing bits 5-2 leaves 0x0303, and 0x0C for binning by 2
    // makes it 0x030F.
    EXPECT_EQ(p->SetSubSampleX(1), kOk);
    EXPECT_EQ(f.device.PrepareCapture(), 1);
    EXPECT_EQ(LastWrite(f, 0x20), 0x030F);
    EXPECT_EQ(f.PixelCount(), 228352u);  // 364 x (624 + 2) + 22, next 1024
}

TEST(Usb2PagedSensor, MirrorsInTheReadoutMode)
{
    Q015 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    f.SetWide(0x20, 0);
    // Bit 1 is the horizontal mirror and bit 0 the vertical one. Each setter changes its own bit
    // and keeps the other, so both together read 0x0003.
    EXPECT_EQ(p->SetHorMirror(1), kNotImpl);  // written all the same
    EXPECT_EQ(f.Wide(0x20), 0x0002);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    EXPECT_EQ(f.Wide(0x20), 0x0003);
    int on = -1;
    EXPECT_EQ(p->GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    // While the driver call fails, the setter must report it and leave the record at 1, in step
    // with what the sensor still holds.
    f.camera.failCode = 0x222051;
    EXPECT_EQ(p->SetVerMirror(0), kFail);
    f.camera.failCode = 0;
    EXPECT_EQ(f.property.Record(kSettingVerMirror).value, 1);

    // Q048 programs its readout mode at every start of capture: the mirror
    // bits go with it instead of being dropped.
    Q048 g;
    ASSERT_TRUE(g.Open());
    EXPECT_EQ(g.device.GetProperty()->SetVerMirror(1), kOk);
    EXPECT_EQ(g.device.GetProperty()->SetSubSampleX(1), kOk);
    g.camera.ClearLog();
    EXPECT_EQ(g.device.PrepareCapture(), 1);
    // Skip bits 0x90 together with the vertical mirror bit 0x01.
    EXPECT_EQ(LastWrite(g, 0x20), 0x0091);
}

TEST(Usb2PagedSensor, GainExposureTriggerAndIo)
{
    Q048 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    int value = -1;

    EXPECT_EQ(p->SetDigitalGlobalGain(1500), kOk);
    EXPECT_EQ(f.Wide(0x2F), 1500);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 1500);
    // The getter reads the sensor, not the record, which still says 1500. It drops the top five
    // bits, so 0xF8FF comes back as 0xFF.
    f.SetWide(0x2F, 0xF8FF);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 0xFF);
    EXPECT_EQ(p->SetShutter(3000), kOk);
    EXPECT_EQ(f.Wide(0x09), 3000);

    // Beyond the records: refused before anything is sent, not cut to the
    // register's low bits.
    f.camera.ClearLog();
    EXPECT_EQ(p->SetDigitalGlobalGain(5000), kInvalidArg);
    // Cut to sixteen bits, 70000 would have become an exposure of 4464.
    EXPECT_EQ(p->SetShutter(70000), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(f.property.Record(kSettingShutter).value, 3000);

    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.Wide(0x1E), 0x0106);
    EXPECT_EQ(p->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(p->SetAutoThresh(0), kOk);
    EXPECT_EQ(f.Wide(0x5F), 0x0231);
    EXPECT_EQ(p->GetAutoThresh(&value), kOk);
    EXPECT_EQ(value, 0);

    f.camera.ClearLog();
    EXPECT_EQ(p->SetIO(0x0F), kOk);
    const std::vector<Bytes> io = f.CommandsWithCode(40);
    ASSERT_EQ(io.size(), 1u);
    // Of the four bits asked for, bits 2 and 3 are sent: 0x0F becomes 0x0C.
    EXPECT_EQ(io[0][1], 0x0C);
    {
        auto lock = f.camera.Lock();
        // Reading keeps the other two bits, 0 and 1, so 0x0E gives 2.
        f.camera.ioLines = 0x0E;
    }
    // Cleared so that the list holds just the pause GetIO makes, 30 ms.
    f.pauses.Clear();
    EXPECT_EQ(p->GetIO(&value), kOk);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{30});
}

TEST(Usb2PagedSensor, WhiteBalanceInTheSensorOrThePipeline)
{
    Q048 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    int on = -1;
    // Switching on sets bit 2 and keeps the rest: 0x0011 becomes 0x0015.
    f.SetWide(0x1C8, 0x0011);
    EXPECT_EQ(p->SetAutoWhiteBalance(1), kOk);
    EXPECT_EQ(f.Wide(0x1C6), 0xA102);
    EXPECT_EQ(f.Wide(0x1C8), 0x0015);
    f.SetWide(0x1C8, 0x0011);  // the sensor switched it off itself
    EXPECT_EQ(p->GetAutoWhiteBalance(&on), kOk);
    EXPECT_EQ(on, 0);

    // Unplugged while playing: the image pipeline balances instead.
    EXPECT_EQ(p->SetOutputFormat(0), kOk);
    // The fallback needs a running stream, because the image pipeline is fetched from the device
    // after Play.
    ASSERT_EQ(f.device.Play(), 1);
    CSablonImageImpl* image = f.device.GetImageImpl();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetAutoWhiteBalance(), 0);
    f.camera.failCode = 0x222051;
    // The setter still succeeds although the sensor cannot be reached, and the getter below
    // answers from the pipeline in the same way.
    EXPECT_EQ(p->SetAutoWhiteBalance(1), kOk);
    EXPECT_EQ(image->GetAutoWhiteBalance(), 1);
    EXPECT_EQ(p->GetAutoWhiteBalance(&on), kOk);
    EXPECT_EQ(on, 1);
    // Cleared before Stop, so that the camera answers again while the stream is shut down.
    f.camera.failCode = 0;
    EXPECT_EQ(f.device.Stop(), 1);
}
