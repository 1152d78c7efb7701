// The LYR models with 8-bit sensor addresses and binning in the sensor
// (Q059, Q065, Q067, Q068) against their simulated cameras.
#include <gtest/gtest.h>

#include <windows.h>

#include "LyrCamera.h"
#include "device/models/lyr/MirelLyrBinning.h"

using namespace mirel;
using namespace lyrtest;

namespace {

using Q059 = LyrCamera<CLYRQ059>;
using Q065 = LyrCamera<CLYRQ065>;
using Q067 = LyrCamera<CLYRQ067>;
using Q068 = LyrCamera<CLYRQ068>;

// The test picture with every line reversed, worked out sample by sample.
std::vector<uint8_t> MirroredPicture(int row, int column, int width, int height, bool twoBytes)
{
    const std::vector<uint8_t> plain = SimTestPictureWindow(row, column, width, height, 1, twoBytes);
    const size_t b = twoBytes ? 2 : 1;
    std::vector<uint8_t> out(plain.size());
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        for (size_t x = 0; x < static_cast<size_t>(width); ++x)
            for (size_t k = 0; k < b; ++k)
                out[(y * width + x) * b + k] = plain[(y * width + (width - 1 - x)) * b + k];
    return out;
}

}  // namespace

TEST(LyrBinning, ExposureAndGainClampBeforeTheWrite)
{
    {
        Q065 f;
        ASSERT_TRUE(f.Open());
        f.Clear();
        EXPECT_EQ(f.p->SetShutter(70000), kOk);
        EXPECT_EQ(f.Narrow(), (Writes{{9, 16383}, {8, 0}}));
        EXPECT_EQ(f.property.Record(kSettingShutter).value, 16383);
        f.Clear();
        EXPECT_EQ(f.p->SetDigitalGlobalGain(100), kOk);
        EXPECT_EQ(f.Narrow(), (Writes{{53, 63}}));
        f.property.CloseDriverHandle();
        EXPECT_EQ(f.p->SetShutter(5), kFail);
        EXPECT_EQ(f.p->SetDigitalGlobalGain(5), kFail);
        EXPECT_EQ(f.property.Record(kSettingShutter).value, 16383);
        EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 63);
    }
    {
        Q067 f;
        ASSERT_TRUE(f.Open());
        f.Clear();
        EXPECT_EQ(f.p->SetShutter(-5), kOk);
        EXPECT_EQ(f.p->SetDigitalGlobalGain(0), kOk);
        EXPECT_EQ(f.Narrow(), (Writes{{9, 0}, {53, 1}}));
        // The gain getter reads the sensor's 7-bit field, inside the record.
        f.SetSensor(53, 0x01C0);
        int gain = -1;
        EXPECT_EQ(f.p->GetDigitalGlobalGain(&gain), kOk);
        EXPECT_EQ(gain, 63);
    }
}

TEST(LyrBinning, MirrorAndTriggerBits)
{
    Q059 f;
    ASSERT_TRUE(f.Open());
    f.SetSensor(32, 0x0440);
    // Bit 7 follows the parity of the window height.
    EXPECT_EQ(f.p->SetVerMirror(1), kOk);
    EXPECT_EQ(f.Sensor(32), 0x84C0);
    EXPECT_EQ(f.p->SetROI(0, 0, 2048, 1535), kOk);
    EXPECT_EQ(f.p->SetVerMirror(1), kOk);
    EXPECT_EQ(f.Sensor(32), 0x8440);
    EXPECT_EQ(f.p->SetVerMirror(0), kOk);
    EXPECT_EQ(f.Sensor(32), 0x0440);
    EXPECT_EQ(f.p->SetHorMirror(1), kOk);
    EXPECT_EQ(f.Sensor(32), 0x4440);
    // The getters read the sensor.
    f.SetSensor(32, 0x8000);
    int hor = -1, ver = -1;
    EXPECT_EQ(f.p->GetHorMirror(&hor), kOk);
    EXPECT_EQ(f.p->GetVerMirror(&ver), kOk);
    EXPECT_EQ(hor, 0);
    EXPECT_EQ(ver, 1);
    f.Clear();
    EXPECT_EQ(f.p->SetHorMirror(2), kInvalidArg);
    EXPECT_EQ(f.p->SetExtTrigger(-1), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());

    f.SetSensor(30, 0x4706);
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.Sensor(30), 0x0706);
    EXPECT_EQ(f.Fpga(), (Writes{{11, 1}}));
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Sensor(30), 0x0006);
    EXPECT_EQ(f.property.Record(kSettingExtTrigger).value, 0);
}

TEST(LyrBinning, Q067WindowAndPicture)
{
    Q067 f;
    ASSERT_TRUE(f.Open());
    f.Clear();
    EXPECT_EQ(f.p->SetHalfClock(2), kOk);
    EXPECT_EQ(Only(f.Narrow(), {1, 2, 3, 4}), (Writes{{1, 12}, {2, 20}, {3, 1023}, {4, 1279}}));

    EXPECT_EQ(f.p->SetROI(100, 50, 320, 240), kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(50, 100, 320, 240, 1, false));
    // Skipping every second line and column shows the whole sensor.
    EXPECT_EQ(f.p->SetSubSampleX(1), kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 640, 512, 2, false));
    EXPECT_EQ(f.Sensor(32) & 0x1F, 0x18);

    // The trigger lives in register 30's bit 8, read back from there.
    f.SetSensor(30, 0x4000);
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.Sensor(30), 0x4100);
    int mode = -1;
    f.SetSensor(30, 0);
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 0);
}

// The window steps as the clock change runs them: the window registers,
// then the skip fields of the read-mode pair (Q059 clears bits 4-5 too).
TEST(LyrBinning, Q059AndQ065WindowSteps)
{
    {
        Q059 f;
        ASSERT_TRUE(f.Open());
        f.SetSensor(34, 0x0030);
        f.SetSensor(35, 0x0137);
        EXPECT_EQ(f.p->SetSubSampleX(1), kOk);
        f.Clear();
        EXPECT_EQ(f.p->SetHalfClock(3), kOk);
        EXPECT_EQ(f.Narrow(),
                  (Writes{{1, 20}, {2, 32}, {3, 1535}, {4, 2047}, {5, 21}, {6, 90}, {34, 0x0001}, {35, 0x0101}}));
        EXPECT_EQ(f.Fpga(), (Writes{{15, 3}, {14, 0}}));
    }
    {
        Q065 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.p->SetROI(100, 50, 320, 240), kOk);
        f.SetSensor(34, 0x0047);
        f.Clear();
        EXPECT_EQ(f.p->SetHalfClock(9), kOk);
        EXPECT_EQ(f.Narrow(), (Writes{{1, 104}, {2, 116}, {3, 239}, {4, 319}, {34, 0x0040}, {35, 0}}));
        // This camera takes 128 in register 14 after a clock change and
        // after every capture set-up.
        EXPECT_EQ(f.Fpga(), (Writes{{15, 0}, {14, 128}}));
        EXPECT_EQ(f.property.Record(kSettingHalfClock).value, 0);
        f.Clear();
        EXPECT_EQ(f.device.PrepareCapture(), 1);
        EXPECT_EQ(f.Fpga().back(), Write(14, 128));
    }
}

TEST(LyrBinning, Q068RegistersGainAndExposure)
{
    Q068 f;
    ASSERT_TRUE(f.Open());
    // The initialisation table, every write kept for reading back.
    const Writes init = f.Bytewise();
    ASSERT_EQ(init.size(), 10u);
    EXPECT_EQ(init.front(), Write(0, 12));
    EXPECT_EQ(init.back(), Write(8, 1));
    EXPECT_EQ(Only(f.Fpga(), {33, 38, 40, 32}), (Writes{{33, 46}, {38, 5}, {40, 4}, {32, 1}}));
    int value = -1;
    EXPECT_EQ(f.p->GetRegister(127, &value), kOk);
    EXPECT_EQ(value, 103);
    f.Clear();
    EXPECT_EQ(f.p->SetDigitalGlobalGain(30), kOk);
    EXPECT_EQ(f.Bytewise(), (Writes{{28, 0x53}, {29, 0x0B}, {30, 21}}));
    EXPECT_EQ(f.p->GetRegister(28, &value), kOk);
    EXPECT_EQ(value, 0x53);
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 30);
    value = -7;
    EXPECT_EQ(f.p->GetRegister(2000, &value), kNotImpl);
    EXPECT_EQ(value, -7);
    // Gain 0 acts as 1.
    f.Clear();
    EXPECT_EQ(f.p->SetDigitalGlobalGain(0), kOk);
    EXPECT_EQ(f.Bytewise(), (Writes{{28, 0x74}, {29, 0x0F}, {30, 0}}));
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 1);
    // The exposure counts back from the longest.
    f.Clear();
    EXPECT_EQ(f.p->SetShutter(100), kOk);
    EXPECT_EQ(f.Bytewise(), (Writes{{124, 0x3A}, {125, 4}, {8, 0xD6}, {9, 3}}));
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 100);

    f.property.CloseDriverHandle();
    EXPECT_EQ(f.p->SetRegister(5, 1), kFail);
    EXPECT_EQ(f.p->SetDigitalGlobalGain(50), kFail);
    EXPECT_EQ(f.p->SetShutter(200), kFail);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 1);
    EXPECT_EQ(f.property.Record(kSettingShutter).value, 100);
}

// The camera does not mirror: the model reverses every line it reads,
// within the window's width, for one- and two-byte samples.
TEST(LyrBinning, Q068SoftwareMirror)
{
    struct Case {
        int x, y, w, h;
    } cases[] = {{0, 0, 1328, 1048}, {100, 50, 320, 240}};
    for (const Case& c : cases) {
        for (int transMode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " trans " << transMode);
            Q068 f;
            ASSERT_TRUE(f.Open());
            EXPECT_EQ(f.p->SetROI(c.x, c.y, c.w, c.h), kOk);
            EXPECT_EQ(f.p->SetVerMirror(1), kOk);
            EXPECT_EQ(f.p->SetHorMirror(1), kOk);
            EXPECT_EQ(f.PlayRaw(transMode), MirroredPicture(c.y, c.x, c.w, c.h, transMode != 0));
            // The window step rewrote register 1 and put the vertical
            // mirror back.
            int mode = -1;
            EXPECT_EQ(f.p->GetRegister(1, &mode), kOk);
            EXPECT_EQ(mode, 0x12);
            EXPECT_EQ(f.p->SetHorMirror(0), kOk);
            EXPECT_EQ(f.PlayRaw(transMode), SimTestPictureWindow(c.y, c.x, c.w, c.h, 1, transMode != 0));
        }
    }
}

TEST(LyrBinning, BayerPhaseFollowsTheXorRules)
{
    {
        SCOPED_TRACE("Q068");
        CheckBayerPhases<CLYRQ068>(2, true);
    }
    {
        SCOPED_TRACE("Q067");
        CheckBayerPhases<CLYRQ067>(0, true);
    }
    {
        SCOPED_TRACE("Q065");
        CheckBayerPhases<CLYRQ065>(0, false);
    }
    {
        SCOPED_TRACE("Q059");
        CheckBayerPhases<CLYRQ059>(0, false);
    }
}
