// Q097, Q098, Q110 and Q111 against their simulated cameras: byte-wide
// registers behind 16-bit addresses, the paged set-up, the mirrors of Q097
// and the packed video frames of Q110.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Fx3ModelFixture.h"
#include "device/models/fx3/MirelFx3SensorA.h"
#include "device/core/MirelModels.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using Q097 = Fx3OpenModel<CUSB3R5_Q097>;
using Q098 = Fx3OpenModel<CUSB3R5_Q098>;
using Q110 = Fx3OpenModel<CUSB3R5_Q110>;
using Q111 = Fx3OpenModel<CUSB3R5_Q111>;

// Makes the next count sensor writes fail. The lock is held only inside this helper, so the
// property calls that follow can reach the camera.
template <class Fixture>
void FailSensorWrites(Fixture& m, int count)
{
    auto lock = m.camera.Lock();
    m.camera.sensorWritesFailing = count;
}

// Shared check for two models with the same narrow exposure register. A shutter of 5 is clamped to
// 3 and a gain of 100 to 63, and both calls succeed. After a failed write the record must still
// hold 3, not the requested 1.
template <class Fixture>
void CheckExposureRegister36()
{
    Fixture m;
    ASSERT_TRUE(m.Open());
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetShutter(5), kOk);
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{0x36, 3}}));
    int value = -1;
    EXPECT_EQ(m.property.GetShutter(&value), kOk);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(m.property.SetDigitalGlobalGain(100), kOk);
    EXPECT_EQ(m.Sensor(0x35), 63);
    FailSensorWrites(m, 1);
    EXPECT_EQ(m.property.SetShutter(1), kFail);
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 3);
}

}  // namespace

TEST(Fx3SensorA, ExposureOfQ097AndQ110ClampsToRegister36)
{
    CheckExposureRegister36<Q097>();
    CheckExposureRegister36<Q110>();
}

// Gain and exposure take two byte-wide registers each, low byte first: 300 is 0x12C and goes out
// as 0x2C and 1. The shutter is limited to 2144 before it is split.
TEST(Fx3SensorA, PagedGainAndExposure)
{
    Q111 m;
    ASSERT_TRUE(m.Open());
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetDigitalGlobalGain(300), kOk);
    EXPECT_EQ(m.property.SetShutter(5000), kOk);
    EXPECT_EQ(m.SensorWrites(),
              (std::vector<Fx3Write>{{0x21F, 0x2C}, {0x220, 1}, {0x234, 2144 & 0xFF}, {0x235, 2144 >> 8}}));
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 2144);

    // Reads are one byte, whatever the register holds.
    Q098 q098;
    ASSERT_TRUE(q098.Open());
    for (int address : {0x20, 0x234, 0x3820, 0x5B4}) {
        // The simulated register can hold more than a byte. Planting 0x1FF shows that the upper
        // bit is dropped on reading, and the addresses cover different high bytes.
        q098.SetSensor(address, 0x1FF);
        int value = -1;
        EXPECT_EQ(q098.property.GetRegister(address, &value), kOk);
        EXPECT_EQ(value, 0xFF) << address;
    }
}

// The two models share most of one set-up. The test compares its beginning and end in order, the
// values that differ, and the registers written for Q111 alone.
TEST(Fx3SensorA, PagedSetUpOfQ098AndQ111)
{
    struct Case {
        bool q111;
        size_t writes;
        std::vector<Fx3Write> differing;
    };
    // The counts differ by three because 0x215, 0x216 and 0x22E are written for Q111 and left out
    // for Q098.
    const Case cases[] = {
        {true,
         114,
         {{0x20D, 0},
          {0x20F, 0x10},
          {0x215, 0x32},
          {0x216, 0},
          {0x22C, 0x34},
          {0x22E, 0},
          {0x22F, 0xAD},
          {0x230, 1},
          {0x259, 0x10}}},
        {false, 111, {{0x20D, 2}, {0x20F, 0}, {0x22C, 0x61}, {0x22F, 0x48}, {0x230, 3}, {0x259, 0x12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q111);
        // Created before the camera is opened, so that it records the pauses of the set-up.
        CPauseRecorder pauses;
        CSimSablonDriver driver;
        CSimFx3Camera& camera = driver.AddFx3Model(c.q111 ? 111 : 98);
        std::unique_ptr<CFx3ModelDevice> device;
        if (c.q111)
            device = std::make_unique<CUSB3R5_Q111>();
        else
            device = std::make_unique<CUSB3R5_Q098>();
        ASSERT_EQ(device->OpenCamera(0), 1);
        const std::vector<Fx3Write> writes = camera.SensorWrites();
        ASSERT_EQ(writes.size(), c.writes);
        EXPECT_EQ(writes[0], Fx3Write(0x200, 7));
        EXPECT_EQ(writes[1], Fx3Write(0x203, 0x50));
        EXPECT_EQ(writes[2], Fx3Write(0x204, 1));
        // The last six writes are compared in order. Stepping back from the end is valid because
        // the count has been asserted above.
        const std::vector<Fx3Write> tail(writes.end() - 6, writes.end());
        EXPECT_EQ(tail,
                  (std::vector<Fx3Write>{{0x5B4, 0xFE}, {0x5B5, 6}, {0x5B9, 0}, {0x200, 6}, {0x200, 0}, {0x208, 0}}));
        // Both models start with the same gain of 250 and exposure of 1000, again split into
        // bytes. Only their presence is checked here, not their place in the sequence.
        for (const Fx3Write& w : std::vector<Fx3Write>{{0x21F, 0xFA}, {0x220, 0}, {0x234, 0xE8}, {0x235, 3}})
            EXPECT_NE(std::find(writes.begin(), writes.end(), w), writes.end()) << w.first;
        for (const Fx3Write& w : c.differing)
            EXPECT_NE(std::find(writes.begin(), writes.end(), w), writes.end()) << w.first;
        for (int only111 : {0x215, 0x216, 0x22E}) {
            const bool written =
                std::any_of(writes.begin(), writes.end(), [&](const Fx3Write& w) { return w.first == only111; });
            EXPECT_EQ(written, c.q111) << only111;
        }
        // Every address sits in pages 2 to 5.
        EXPECT_TRUE(std::all_of(writes.begin(), writes.end(),
                                [](const Fx3Write& w) { return w.first >= 0x200 && w.first < 0x600; }));
        EXPECT_EQ(pauses.Pauses(), (std::vector<int>{5, 20}));
    }
}

// The sequence is that of Q089, except that 0x11 receives 0x01 where Q089 gets 0x1001, as the
// registers here are a byte wide.
TEST(Fx3SensorA, Q110InitialisesWithFiveWritesWhateverTheCameraSays)
{
    for (int failing : {0, 100}) {
        SCOPED_TRACE(failing);
        Q110 m;
        m.SetSensor(0x00, 0x01);
        // A count of 100 outlasts the five writes, so the whole initialiser fails in the second
        // round. Opening still has to succeed and send the full sequence, and the log lists failed
        // writes too.
        FailSensorWrites(m, failing);
        ASSERT_TRUE(m.Open());
        EXPECT_EQ(m.SensorWrites(),
                  (std::vector<Fx3Write>{{0x0D, 0}, {0x10, 0x51}, {0x11, 0x01}, {0x12, 1}, {0x10, 0x53}}));
        EXPECT_EQ(m.pauses.Pauses(), std::vector<int>{10});
    }
}

// The line length is counted in bytes, twice the pixels, and the buffer follows from it: 2 x (2560
// + 128) x (720 + 128) is 556.5 blocks of 8192, rounded up to 557.
TEST(Fx3SensorA, Q110FramesOfTwoBytesAPixel)
{
    Q110 m;
    ASSERT_TRUE(m.Open());
    m.camera.ClearLog();
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    EXPECT_EQ(m.device.FrameBufferSize(), 557 * 8192);
    const std::vector<Fx3Write> fpga = Fx3FpgaWrites(m.camera);
    ASSERT_GE(fpga.size(), 5u);
    EXPECT_EQ(fpga[1], Fx3Write(0x44, 2560 & 0xFF));
    EXPECT_EQ(fpga[2], Fx3Write(0x45, 2560 >> 8));
    EXPECT_EQ(fpga[3], Fx3Write(0x40, 720 & 0xFF));
    // The window's values travel as their low bytes.
    EXPECT_EQ(m.SensorWrites()[2], Fx3Write(3, 719 & 0xFF));

    CMirelDeviceProperty* p = m.device.GetProperty();
    ASSERT_EQ(p->SetOutputFormat(0), kOk);
    ASSERT_EQ(p->SetROI(0, 0, 64, 32), kOk);
    // The region is 64 pixels wide, but at two bytes a pixel the picture to compare has 128
    // columns.
    PlayAndCheck(
        m.device, [] { return SimTestPictureWindow(0, 0, 128, 32, 1, false); }, 2, 0);
}

// The horizontal flip works the other way round from its setting: opening writes 6 to 0x3821 for
// unmirrored, and switching the flip on clears bit 1, leaving 4. The vertical flip has a register
// of its own, 0x3820.
TEST(Fx3SensorA, Q097Mirrors)
{
    Q097 m;
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{0x3821, 6}}));
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetHorMirror(1), kOk);
    EXPECT_EQ(m.property.SetVerMirror(1), kOk);
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{0x3821, 4}, {0x3820, 0x46}}));
    int on = -1;
    EXPECT_EQ(m.property.GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    // Base 1, both flips of the even full frame: the column and the row
    // parity change.
    int phase = -1;
    m.property.GetBayerMode(&phase);
    EXPECT_EQ(phase, 2);

    // The vertical flip stores the setting even when its write fails; the
    // horizontal one does not.
    FailSensorWrites(m, 1);
    EXPECT_EQ(m.property.SetVerMirror(0), kOk);
    EXPECT_EQ(m.property.Record(kSettingVerMirror).value, 0);
    FailSensorWrites(m, 1);
    EXPECT_EQ(m.property.SetHorMirror(0), kFail);
    EXPECT_EQ(m.property.Record(kSettingHorMirror).value, 1);
    // A failing read stops both before any write.
    {
        // With the camera gone, the read that precedes the write fails. That is why even the
        // vertical flip now reports failure and its record stays at 0.
        auto lock = m.camera.Lock();
        m.camera.present = false;
    }
    EXPECT_EQ(m.property.SetVerMirror(1), kFail);
    EXPECT_EQ(m.property.Record(kSettingVerMirror).value, 0);
}

// After opening, the automatic exposure is off, so a black frame causes no write. Once AEC is on,
// the next frame corrects the shutter to 950, or 0x3B6, sent as 0xB6 and 3.
TEST(Fx3SensorA, Q098AutoExposureWhenSwitchedOn)
{
    Q098 m;
    ASSERT_TRUE(m.Open());
    ASSERT_EQ(m.property.SetROI(0, 0, 96, 72), kOk);
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    m.SetLight(0);
    m.camera.ClearLog();
    ASSERT_EQ(m.ReadOne(), 1);
    EXPECT_TRUE(m.SensorWrites().empty());
    ASSERT_EQ(m.property.SetAEC(1), kOk);
    ASSERT_EQ(m.ReadOne(), 1);
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{0x234, 950 & 0xFF}, {0x235, 950 >> 8}}));
}
