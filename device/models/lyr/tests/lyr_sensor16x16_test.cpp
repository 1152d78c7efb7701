// The LYR models with 16-bit sensor addresses and 16-bit values (Q069,
// Q071, Q082, Q086) against their simulated cameras.
#include <gtest/gtest.h>

#include <windows.h>

#include "LyrCamera.h"
#include "device/models/lyr/MirelLyrSensor16x16.h"
#include "device/image/SablonImageImpl.h"

using namespace mirel;
using namespace lyrtest;

namespace {

using Q069 = LyrCamera<CLYRQ069>;
using Q071 = LyrCamera<CLYRQ071>;
using Q082 = LyrCamera<CLYRQ082>;
using Q086 = LyrCamera<CLYRQ086>;

// Gain and exposure of one model: what the sensor receives and what the
// records keep, and nothing kept when the write fails.
template <class Model>
void CheckGainAndExposure(int gain, Write gainWrite, int storedGain, int shutter, Write shutterWrite)
{
    LyrCamera<Model> f;
    ASSERT_TRUE(f.Open());
    f.Clear();
    EXPECT_EQ(f.p->SetDigitalGlobalGain(gain), kOk);
    EXPECT_EQ(f.Wide(), Writes{gainWrite});
    int value = -1;
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, storedGain);
    f.Clear();
    EXPECT_EQ(f.p->SetShutter(shutter), kOk);
    EXPECT_EQ(f.Wide(), Writes{shutterWrite});
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, shutterWrite.second);

    f.property.CloseDriverHandle();
    EXPECT_EQ(f.p->SetDigitalGlobalGain(storedGain - 1), kFail);
    EXPECT_EQ(f.p->SetShutter(shutterWrite.second - 1), kFail);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, storedGain);
    EXPECT_EQ(f.property.Record(kSettingShutter).value, shutterWrite.second);
}

}  // namespace

TEST(LyrSensor16x16, GainCodesAndExposureRegisters)
{
    {
        SCOPED_TRACE("Q071");
        CheckGainAndExposure<CLYRQ071>(14, {0x305E, 0x108E}, 14, 9000, {0x3012, 8192});
    }
    {
        SCOPED_TRACE("Q069");
        CheckGainAndExposure<CLYRQ069>(127, {0x305E, 0x107F}, 127, 500, {0x0202, 500});
    }
    {
        SCOPED_TRACE("Q082");
        CheckGainAndExposure<CLYRQ082>(200, {0x305E, 0x117F}, 127, 0, {0x3012, 1});
    }
    {
        SCOPED_TRACE("Q086");
        CheckGainAndExposure<CLYRQ086>(3, {0x305E, 28}, 28, 20000, {0x3012, 9600});
    }
}

TEST(LyrSensor16x16, Q071WindowAndSensorClock)
{
    Q071 f;
    ASSERT_TRUE(f.Open());
    f.SetWideRegister(0x301A, 0x10DC);
    f.Clear();
    // The clock change runs the window step: the full window.
    EXPECT_EQ(f.p->SetHalfClock(1), kOk);
    const Writes all = f.Wide();
    EXPECT_EQ(Only(all, {0x0302, 0x030A}), (Writes{{0x0302, 4}, {0x030A, 4}}));
    EXPECT_EQ(Only(all, {0x0344, 0x0348, 0x0346, 0x034A, 0x034C, 0x034E, 0x0342, 0x0340}), (Writes{{0x0344, 32},
                                                                                                   {0x0348, 3887},
                                                                                                   {0x0346, 8},
                                                                                                   {0x034A, 2771},
                                                                                                   {0x034C, 3856},
                                                                                                   {0x034E, 2764},
                                                                                                   {0x0342, 4110},
                                                                                                   {0x0340, 3249}}));
    // The readout mode keeps the mirror bits; the restart bit is set in
    // what the sensor held; the group hold ends last.
    EXPECT_EQ(f.WideRegister(0x3040), 0x0241);
    EXPECT_EQ(f.WideRegister(0x301A), 0x10DE);
    EXPECT_EQ(all.back(), Write(0x0104, 0));
    int mode = -1;
    EXPECT_EQ(f.p->GetHalfClock(&mode), kOk);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(f.p->SetHalfClock(2), kOk);
    EXPECT_EQ(f.WideRegister(0x0302), 1);
    EXPECT_EQ(f.p->GetHalfClock(&mode), kOk);
    EXPECT_EQ(mode, 2);

    // A mode the record refuses changes nothing.
    f.Clear();
    EXPECT_EQ(f.p->SetHalfClock(6), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(f.property.Record(kSettingHalfClock).value, 2);

    // A small window arrives as the sensor reads it.
    EXPECT_EQ(f.p->SetROI(100, 50, 320, 240), kOk);
    f.Clear();
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(50, 100, 320, 240, 1, false));
    EXPECT_EQ(Only(f.Wide(), {0x034C, 0x034E, 0x0342, 0x0340}),
              (Writes{{0x034C, 320}, {0x034E, 240}, {0x0342, 1336}, {0x0340, 725}}));
}

TEST(LyrSensor16x16, Q069BinnedWindowIsFixed)
{
    Q069 f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.p->SetROI(100, 50, 320, 240), kOk);
    EXPECT_EQ(f.p->SetSubSampleX(2), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(f.p->GetROI(&x, &y, &w, &h), 1);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 872, 654}));
    f.Clear();
    EXPECT_EQ(f.p->SetHalfClock(3), kOk);
    EXPECT_EQ(f.Wide(), (Writes{{0x301A, 0x58},
                                {0x0104, 1},
                                {0x0382, 7},
                                {0x0386, 7},
                                {0x0344, 16},
                                {0x0346, 16},
                                {0x0348, 3497},
                                {0x034A, 2625},
                                {0x0340, 797},
                                {0x1148, 753},
                                {0x0342, 1625},
                                {0x034C, 872},
                                {0x034E, 654},
                                {0x0104, 0}}));
    EXPECT_EQ(f.Fpga().front(), Write(15, 3));
    // Unbinned, the window follows the region.
    EXPECT_EQ(f.p->SetSubSampleX(0), kOk);
    EXPECT_EQ(f.p->SetROI(100, 50, 320, 240), kOk);
    f.Clear();
    EXPECT_EQ(f.p->SetHalfClock(2), kOk);
    EXPECT_EQ(Only(f.Wide(), {0x0344, 0x0346, 0x0348, 0x034A, 0x0340, 0x0342}),
              (Writes{{0x0344, 108}, {0x0346, 58}, {0x0348, 427}, {0x034A, 297}, {0x0340, 383}, {0x0342, 465}}));
    // The model has no trigger.
    EXPECT_EQ(f.p->SetExtTrigger(1), kNotImpl);
}

TEST(LyrSensor16x16, MirrorsAndTriggers)
{
    {
        Q082 f;
        ASSERT_TRUE(f.Open());
        f.Clear();
        // The horizontal switch leaves the sensor alone; the getter still
        // reports the sensor's orientation bit.
        EXPECT_EQ(f.p->SetHorMirror(1), kOk);
        EXPECT_TRUE(f.camera.Commands().empty());
        f.SetWideRegister(0x0100, 0x0001);
        int on = -1;
        EXPECT_EQ(f.p->GetHorMirror(&on), kOk);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(f.p->SetVerMirror(1), kOk);
        EXPECT_EQ(f.WideRegister(0x3040), 0x8241);
        EXPECT_EQ(f.p->GetVerMirror(&on), kOk);
        EXPECT_EQ(on, 0);  // the orientation register has not changed
        f.Clear();
        EXPECT_EQ(f.p->SetVerMirror(2), kInvalidArg);
        EXPECT_TRUE(f.camera.Commands().empty());

        // The sensor's trigger sequence, then FPGA register 11.
        EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
        EXPECT_EQ(f.Wide(), (Writes{{0x3046, 0}, {0x3048, 32}, {0x3162, 159}}));
        EXPECT_EQ(f.Fpga(), (Writes{{11, 37}}));
        f.Clear();
        EXPECT_EQ(f.p->SetExtTrigger(2), kInvalidArg);
        EXPECT_TRUE(f.camera.Commands().empty());
    }
    {
        Q086 f;
        ASSERT_TRUE(f.Open());
        f.Clear();
        EXPECT_EQ(f.p->SetHorMirror(1), kOk);
        EXPECT_EQ(f.p->SetVerMirror(1), kOk);
        EXPECT_EQ(f.WideRegister(0x3040), 0xC000);  // the table cleared the rest
        int on = -1;
        EXPECT_EQ(f.p->GetVerMirror(&on), kOk);
        EXPECT_EQ(on, 1);  // from the record
        EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
        EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
        EXPECT_EQ(Only(f.Fpga(), {11}), (Writes{{11, 37}, {11, 0}}));
    }
}

// Saving and restoring the contrast returns the value saved; the record
// keeps the caller's value at both ends of its range.
TEST(LyrSensor16x16, Q086ContrastRoundTrips)
{
    CMirelDevice* device = CreateMirelDevice(86);
    ASSERT_NE(device, nullptr);
    CMirelDeviceProperty* p = device->GetProperty();
    for (int c : {-10, 0, 3, 10}) {
        EXPECT_EQ(p->SetContrast(c), kOk);
        int back = 99;
        EXPECT_EQ(p->GetContrast(&back), kOk);
        EXPECT_EQ(back, c);
        EXPECT_EQ(p->SetContrast(back), kOk);
        EXPECT_EQ(p->GetContrast(&back), kOk);
        EXPECT_EQ(back, c);
    }
    EXPECT_EQ(p->SetContrast(11), kInvalidArg);
    EXPECT_EQ(p->SetContrast(-11), kInvalidArg);
    int back = 99;
    EXPECT_EQ(p->GetContrast(&back), kOk);
    EXPECT_EQ(back, 10);
    ReleaseDevice(device);
}

// Skipping every second line and column shows the whole sensor; while the
// camera plays, the image works on a contrast one above the record's.
TEST(LyrSensor16x16, Q086PictureAndImageContrast)
{
    Q086 f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.p->SetSubSampleX(1), kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 640, 480, 2, false));
    EXPECT_EQ(f.WideRegister(0x30A6), 3);

    ASSERT_EQ(f.device.Play(), 1);
    EXPECT_EQ(f.p->SetContrast(3), kOk);
    ASSERT_NE(f.device.GetImageImpl(), nullptr);
    EXPECT_EQ(f.device.GetImageImpl()->GetContrast(), 4);
    EXPECT_EQ(f.device.Stop(), 1);
    int c = 99;
    EXPECT_EQ(f.p->GetContrast(&c), kOk);
    EXPECT_EQ(c, 3);
}

// What opening sends: the initialisation table's sensor writes, its clock
// mode in FPGA register 15 and its pauses.
TEST(LyrSensor16x16, InitialisationTables)
{
    struct Expect {
        size_t writes;
        Write first, last;
        int clock;  // FPGA register 15, -1 for none
        std::vector<int> pauses;
    };
    auto check = [](auto& f, const Expect& e) {
        ASSERT_TRUE(f.Open());
        const Writes writes = f.Wide();
        ASSERT_EQ(writes.size(), e.writes);
        EXPECT_EQ(writes.front(), e.first);
        EXPECT_EQ(writes.back(), e.last);
        const Writes clock = Only(f.Fpga(), {15});
        if (e.clock < 0)
            EXPECT_TRUE(clock.empty());
        else
            EXPECT_EQ(clock, Writes{Write(15, e.clock)});
        EXPECT_EQ(f.pauses.Pauses(), e.pauses);
    };
    {
        SCOPED_TRACE("Q069");
        Q069 f;
        check(f, {2, {0x301A, 0x58}, {0x0304, 2}, -1, {}});
    }
    {
        SCOPED_TRACE("Q071");
        Q071 f;
        f.SetWideRegister(0x3016, 0x0010);
        check(f, {31, {0x301A, 1}, {0x3070, 4}, 0, {}});
        EXPECT_EQ(Only(f.Wide(), {0x3016}).front(), Write(0x3016, 0x0111));
    }
    {
        SCOPED_TRACE("Q082");
        Q082 f;
        check(f, {272, {0x301A, 1}, {0x3D00 + 2 * 239, 0}, 3, {}});
    }
    {
        SCOPED_TRACE("Q086");
        Q086 f;
        check(f, {50, {0x301A, 1}, {0x301E, 0}, 0, {50}});
    }
}

TEST(LyrSensor16x16, BayerPhaseFollowsTheXorRules)
{
    {
        SCOPED_TRACE("Q086");
        CheckBayerPhases<CLYRQ086>(0, true);
    }
    {
        SCOPED_TRACE("Q071");
        CheckBayerPhases<CLYRQ071>(0, false);
    }
    {
        SCOPED_TRACE("Q082");
        CheckBayerPhases<CLYRQ082>(0, false, false);
    }
    {
        SCOPED_TRACE("Q069");
        CheckBayerPhases<CLYRQ069>(0, false);
    }
}
