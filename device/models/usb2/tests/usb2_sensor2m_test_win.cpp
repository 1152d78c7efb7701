// The 1600x1200 USB 2 models against the simulated camera: the capture
// set-up, the shorter transfer, the registers the settings change and the
// IO lines wired their own way.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "device/models/usb2/MirelUsb2Sensor2M.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q024 = OpenModel<CMirelDeviceUSBQ024>;
using Q031 = OpenModel<CMirelDeviceUSBQ031>;

}  // namespace

TEST(Usb2Sensor2M, Q031FamilyTableAndThePicture)
{
    // A line is the width plus 358 samples, but never under 617. The full frame gives 1600 + 358 =
    // 1958; the small window would give 558 and is raised to 617, so 617 x 50 + 321 = 31171,
    // rounded up to 31 x 1024 = 31744.
    struct Case {
        int x, y, w, h;
        uint32_t samples;
    } cases[] = {
        {0, 0, 1600, 1200, 2350080},  // 1958 x 1200 + 321, next 1024
        {10, 21, 200, 50, 31744},     // the shortest line: 617 x 50 + 321
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Q031 f;
        ASSERT_TRUE(f.Open());
        // The lists are compared in order, so register 13 must be set and cleared before anything
        // else is programmed. The twelve pauses match the twelve writes.
        const std::vector<Write> table = {{13, 1},  {13, 0}, {43, 14}, {44, 14}, {45, 14}, {46, 14},
                                          {53, 14}, {41, 1}, {63, 0},  {64, 6},  {74, 96}, {78, 12}};
        EXPECT_EQ(f.Writes(), table);
        EXPECT_EQ(f.pauses.Pauses().size(), 12u);
        EXPECT_EQ(f.device.GetProperty()->SetROI(c.x, c.y, c.w, c.h), kOk);
        f.camera.ClearLog();
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(c.y, c.x, c.w, c.h, 1, false));
        std::vector<Write> window;
        // The start of capture may write other registers too; only the window and blanking
        // registers 1 to 6 are picked out, still in the order they were sent.
        for (const Write& wr : f.Writes())
            if (wr.first >= 1 && wr.first <= 6)
                window.push_back(wr);
        // Rows come before columns, and the extents are stored less one. The second case gives 33,
        // 30, 49 and 199.
        const std::vector<Write> expected = {{1, c.y + 12}, {2, c.x + 20}, {3, c.h - 1},
                                             {4, c.w - 1},  {5, 53},       {6, 36}};
        EXPECT_EQ(window, expected);
        // Declared after f, the lock is released before f is destroyed at the end of the pass.
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.pixelCount, c.samples);
    }
}

TEST(Usb2Sensor2M, Q024ReadsTheShorterTransfer)
{
    Q024 f;
    ASSERT_TRUE(f.Open());
    EXPECT_TRUE(f.Writes().empty());  // nothing programmed at open
    EXPECT_EQ(f.device.GetProperty()->SetSubSampleX(1), kOk);
    // Every second row and column, as far as the shorter transfer reaches.
    Bytes picture = SimTestPictureWindow(0, 0, 800, 600, 2, false);
    const int pitch = 800 + 358;
    const int transfer = 692224;  // 1156 x 598 + 321, next 1024
    // Samples beyond the transfer stay 0 in the picture. 692224 - 321 = 691903 samples reach
    // column 577 of row 597, so the rest of that row and the whole of rows 598 and 599 are black.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (321 + y * pitch + x >= transfer)
                picture[static_cast<size_t>(y) * 800 + x] = 0;
    EXPECT_EQ(f.PlayRaw(), picture);
    EXPECT_EQ(f.property.m_transferCount, transfer);
    EXPECT_EQ(f.Sensor(32) & 0x18, 0x18);

    // Going back to the full frame on the same open camera shows that the transfer length is
    // worked out again at each start.
    EXPECT_EQ(f.device.GetProperty()->SetSubSampleX(0), kOk);
    f.PlayRaw();
    EXPECT_EQ(f.property.m_transferCount, 2343936);  // 1956 x 1198 + 321, next 1024
    auto lock = f.camera.Lock();
    // The camera is told the full 1958 x 1200 + 321, rounded up, while the host reads 6144 samples
    // fewer. The two counts must not be mixed up.
    EXPECT_EQ(f.camera.pixelCount, 2350080u);
}

TEST(Usb2Sensor2M, Q024SettingsAndIoLines)
{
    Q024 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    // All twelve low bits start as ones, so a write that cleared more than the trigger bit would
    // show.
    f.SetSensor(30, 0x0FFF);
    EXPECT_EQ(p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Sensor(30), 0x0EFF);  // bit 8 only
    int value = -1;
    EXPECT_EQ(p->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 0);

    EXPECT_EQ(p->SetShutter(0), kOk);
    EXPECT_EQ(f.Sensor(9), 1);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 1);
    f.camera.ClearLog();
    // This model refuses values that are too large and sends nothing, yet an exposure of 0 is
    // raised to 1.
    EXPECT_EQ(p->SetShutter(0x4005), kInvalidArg);
    EXPECT_EQ(p->SetDigitalGlobalGain(128), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());

    f.SetSensor(32, 0x0440);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    // Only bit 15 is added; the other bits of register 32 come from reading it first.
    EXPECT_EQ(f.Sensor(32), 0x8440);
    EXPECT_EQ(p->GetVerMirror(&value), kOk);
    EXPECT_EQ(value, 1);
    f.SetSensor(32, 0x0440);  // changed behind the model's back
    EXPECT_EQ(p->GetVerMirror(&value), kOk);
    EXPECT_EQ(value, 0);
    // The getter also corrects the record, which still held the 1 from SetVerMirror.
    EXPECT_EQ(f.property.Record(kSettingVerMirror).value, 0);

    f.camera.ClearLog();
    EXPECT_EQ(p->SetIO(0x3F), kOk);
    ASSERT_EQ(f.CommandsWithCode(40).size(), 1u);
    // Six lines in a row become six bits with a gap: 0x7B is bits 0, 1 and 3 to 6, leaving bit 2
    // unused.
    EXPECT_EQ(f.CommandsWithCode(40)[0][1], 0x7B);
    {
        auto lock = f.camera.Lock();
        // The same raw byte is fed back, so GetIO has to undo the mapping exactly.
        f.camera.ioLines = 0x7B;
    }
    f.pauses.Clear();
    EXPECT_EQ(p->GetIO(&value), kOk);
    EXPECT_EQ(value, 0x3F);
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{30});
}

namespace {

using Q026 = OpenModel<CMirelDeviceUSBQ026>;
using Q046 = OpenModel<CMirelDeviceUSBQ046>;

}  // namespace

TEST(Usb2Sensor3M, Q046TableAndTheShorterTransfer)
{
    Q046 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Write> table = {{13, 0},  {32, 0x2000}, {79, 20}, {255, 0x1621}, {43, 14}, {44, 14}, {45, 14},
                                      {46, 14}, {53, 14},     {41, 1},  {63, 0},       {64, 6},  {74, 96}, {78, 12}};
    EXPECT_EQ(f.Writes(), table);
    // There are fourteen writes but only eleven pauses, one of 100 followed by ten of 30, so on
    // this model not every write has a pause of its own.
    std::vector<int> pauses(11, 30);
    pauses[0] = 100;
    EXPECT_EQ(f.pauses.Pauses(), pauses);

    // The transfer is (pitch - 2) x (h - 2) + 388, rounded up to 1024. For the binned case: 923 x
    // 382 + 388 = 352974, which becomes 345 x 1024 = 353280.
    struct Case {
        int x, y, w, h, code;
        int64_t transfer;
    } cases[] = {
        {101, 40, 1001, 300, 0, 421888},  // (1415 - 2) x 298 + 388, next 1024
        {0, 0, 2048, 1536, 2, 353280},    // every 4th: 512 x 384, 923 x 382 + 388
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(f.device.GetProperty()->SetSubSampleX(c.code), kOk);
        // The window is given in sensor pixels, and the binning then divides it: 2048x1536 at step
        // 4 delivers 512x384.
        EXPECT_EQ(f.device.GetProperty()->SetROI(c.x, c.y, c.w, c.h), kOk);
        const int step = c.code == 2 ? 4 : 1;
        const int w = c.w / step, h = c.h / step;
        // An odd width gets one more sample to make the pitch even: 1001 + 413 + 1 = 1415. At 235
        // the formula gives 649 as well, so the lower limit joins without a jump.
        const int pitch = w <= 235 ? 649 : w + 413 + (w & 1);
        Bytes picture = SimTestPictureWindow(c.y, c.x, w, h, step, false);
        // In the first case row 297 still arrives whole and only the last two rows are black. In
        // the second, row 381 breaks off at column 467 and the two rows after it are black.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (388 + static_cast<int64_t>(y) * pitch + x >= c.transfer)
                    picture[static_cast<size_t>(y) * w + x] = 0;
        EXPECT_EQ(f.PlayRaw(), picture);
        EXPECT_EQ(f.property.m_transferCount, c.transfer);
        EXPECT_EQ(f.Sensor(5), 42);
        EXPECT_EQ(f.Sensor(6), 48);
    }
}

TEST(Usb2Sensor3M, Q026MirrorTriggerClockAndIoLines)
{
    Q026 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    int value = -1;
    EXPECT_EQ(p->SetHalfClock(1), kFail);  // no device
    EXPECT_EQ(p->GetHalfClock(&value), kFail);
    ASSERT_TRUE(f.Open());
    EXPECT_TRUE(f.Writes().empty());
    EXPECT_EQ(p->SetHalfClock(1), kNotImpl);  // stores only, and the record is not supported
    EXPECT_EQ(p->GetHalfClock(&value), kOk);
    EXPECT_EQ(value, 0);

    // Bit 15 is the mirror. With the odd height 1535 bit 7 is gone after the mirror call, and it
    // stays cleared when the mirror is switched off again: 0x04C0 becomes 0x8440, then 0x0440.
    for (auto [height, r32] : {std::pair<int, int>{1536, 0x84C0}, {1535, 0x8440}}) {
        f.SetSensor(32, 0x04C0);
        EXPECT_EQ(p->SetROI(0, 0, 2048, height), kOk);
        EXPECT_EQ(p->SetVerMirror(1), kOk);
        EXPECT_EQ(f.Sensor(32), r32) << height;
        EXPECT_EQ(p->SetVerMirror(0), kOk);
        EXPECT_EQ(f.Sensor(32), r32 & 0x7FFF) << height;
    }

    f.SetSensor(30, 0x0F00);
    EXPECT_EQ(p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Sensor(30), 0x0800);  // bits 8-10 cleared
    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    // Switching on sets bit 8 alone; bits 9 and 10 stay cleared.
    EXPECT_EQ(f.Sensor(30), 0x0900);

    f.camera.ClearLog();
    EXPECT_EQ(p->SetIO(0x1C), kOk);
    EXPECT_EQ(f.CommandsWithCode(40).at(0)[1], 0x61);
    {
        auto lock = f.camera.Lock();
        f.camera.ioLines = 0x61;
    }
    EXPECT_EQ(p->GetIO(&value), kOk);
    EXPECT_EQ(value, 0x1C);
}

namespace {

using Q028 = OpenModel<CMirelDeviceUSBQ028>;

}  // namespace

TEST(Usb2Sensor5M, Q028TablePerChipAndTheSkippedPicture)
{
    const std::vector<Write> tail = {{43, 14}, {44, 14}, {45, 14}, {46, 14}, {53, 14}, {32, 0x8040}};
    {
        Q028 f;
        {
            // The chip's identity must be in place before Open, because the table is chosen there.
            // The revision sits from bit 5 upwards in register 253.
            auto lock = f.camera.Lock();
            f.camera.sensor[0] = 0x1801;
            f.camera.sensor[253] = 7 << 5;
        }
        ASSERT_TRUE(f.Open());
        const std::vector<Write> writes = f.Writes();
        // One write to register 13, sixteen for this chip at indexes 1 to 16, then the six common
        // ones.
        ASSERT_EQ(writes.size(), 1u + 16u + tail.size());
        EXPECT_EQ(writes.front(), Write(13, 0));
        EXPECT_EQ(writes[1], Write(39, 11));
        EXPECT_EQ(writes[16], Write(127, 0xFF00));
        EXPECT_EQ(std::vector<Write>(writes.end() - 6, writes.end()), tail);
        EXPECT_EQ(f.property.m_chipRevision, 7);
        EXPECT_EQ(f.pauses.Pauses().size(), 1u + 16u + tail.size());
    }
    Q028 f;
    ASSERT_TRUE(f.Open());  // version 0x1800, revision 5
    // With the simulated camera's default chip the sixteen extra writes are missing and only the
    // first one and the common tail remain.
    std::vector<Write> expected = {{13, 0}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(f.Writes(), expected);

    // Every 8th row and column: 320 x 240, lines of 320 + 608 + 16 + 46.
    EXPECT_EQ(f.device.GetProperty()->SetSubSampleX(3), kOk);
    int x, y, w, h;
    EXPECT_EQ(f.device.GetProperty()->GetROI(&x, &y, &w, &h), 0);
    const int pitch = 320 + 670;
    const int transfer = 236544;  // 608 + 988 x 238, next 1024
    Bytes picture = SimTestPictureWindow(0, 0, 320, 240, 8, false);
    // 236544 - 608 = 235936 samples at a pitch of 990 end at column 316 of row 238. The last four
    // pixels of that row and all of row 239 are black.
    for (int row = 0; row < 240; ++row)
        for (int col = 0; col < 320; ++col)
            if (608 + row * pitch + col >= transfer)
                picture[static_cast<size_t>(row) * 320 + col] = 0;
    EXPECT_EQ(f.PlayRaw(), picture);
    EXPECT_EQ(f.property.m_transferCount, transfer);
}

TEST(Usb2Sensor5M, Q028ExposureTriggerMirrorsAndClock)
{
    Q028 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    f.camera.ClearLog();
    EXPECT_EQ(p->SetShutter(0x20000), kInvalidArg);
    EXPECT_EQ(p->SetDigitalGlobalGain(64), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(p->SetShutter(0x10000), kOk);
    // The exposure is split over two registers, low 16 bits first: 0x10000 is 0 in register 9 and
    // 1 in register 8.
    const std::vector<Write> exposure = {{9, 0}, {8, 1}};
    EXPECT_EQ(f.Writes(), exposure);
    int value = -1;
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 0x10000);
    EXPECT_EQ(p->SetShutter(0), kOk);
    EXPECT_EQ(f.Sensor(9), 1);

    f.SetSensor(30, 0x0800);
    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    // The trigger switches bits 8 and 9 together here, and bit 11 is preserved both ways.
    EXPECT_EQ(f.Sensor(30), 0x0B00);
    EXPECT_EQ(p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Sensor(30), 0x0800);

    f.SetSensor(32, 0x0040);
    EXPECT_EQ(p->SetHorMirror(1), kOk);
    EXPECT_EQ(f.Sensor(32), 0x4040);
    // The mirror bit is removed directly in the register, so a getter that only returned the
    // record would still answer 1.
    f.SetSensor(32, 0x0040);
    EXPECT_EQ(p->GetHorMirror(&value), kOk);
    EXPECT_EQ(value, 0);

    // The half clock is switched off again when capture stops.
    EXPECT_EQ(p->SetHalfClock(1), kOk);
    EXPECT_EQ(p->SetSubSampleX(3), kOk);  // a small frame is enough
    f.PlayRaw();
    // Stopping has to reset both sides, the record here and the camera's own state below;
    // otherwise the two would disagree at the next start.
    EXPECT_EQ(f.property.Record(kSettingHalfClock).value, 0);
    auto lock = f.camera.Lock();
    EXPECT_EQ(f.camera.halfClock, 0);
}

// Through the model's own mirror setters on the camera: a mirror with an
// even extent toggles only its own phase bit (vertical the row, horizontal
// the column), an odd extent leaves the phase alone.
TEST(Usb2Sensor5M, Q028BayerPhaseAfterEachMirrorCombination)
{
    OpenModel<CMirelDeviceUSBQ028> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    // Example with 2559x1920 and both mirrors: the odd width cancels the horizontal flip, the even
    // height flips bit 0, and the phase is 1. With y = 1 and no mirror the phase is also 1, from
    // the odd first row.
    struct Case {
        int y, w, h, hor, ver, phase;
    } cases[] = {
        {0, 2560, 1920, 0, 0, 0}, {0, 2560, 1920, 0, 1, 1}, {0, 2560, 1920, 1, 0, 2},
        {0, 2560, 1920, 1, 1, 3}, {0, 2559, 1919, 1, 1, 0}, {0, 2559, 1920, 1, 1, 1},
        {0, 2560, 1919, 1, 1, 2}, {1, 2560, 1920, 1, 1, 2}, {1, 2560, 1920, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.w << "x" << c.h << " hor " << c.hor << " ver " << c.ver);
        EXPECT_EQ(p->SetROI(0, c.y, c.w, c.h), kOk);
        // One camera serves all cases, so both mirrors are set each time and nothing is left over
        // from the case before.
        EXPECT_EQ(p->SetHorMirror(c.hor), kOk);
        EXPECT_EQ(p->SetVerMirror(c.ver), kOk);
        // The register has vertical above horizontal, the phase the other way round: a vertical
        // mirror alone reads 2 here but gives phase 1.
        EXPECT_EQ((f.Sensor(32) >> 14) & 3, c.ver << 1 | c.hor);
        EXPECT_EQ(f.property.ComputeBayerMode(), c.phase);
    }
}
