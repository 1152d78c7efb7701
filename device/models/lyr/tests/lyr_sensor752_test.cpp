// Q063 and Q099, the 752 x 480 sensor with binning and automatic gain and
// exposure, against their simulated cameras.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>
#include <vector>

#include "LyrCamera.h"
#include "device/core/MirelClock.h"
#include "device/models/factory/MirelFactory.h"
#include "device/models/lyr/MirelLyrSensor752.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using Bytes = std::vector<uint8_t>;
using Write = std::pair<int, int>;

// A simulated camera whose chip version and non-volatile flag can be planted before Open, because
// the register writes made on opening depend on both.
template <class Model>
struct Lyr752 : lyrtest::LyrCamera<Model> {
    explicit Lyr752(int chipVersion = -1, int nonVolatile = -1)
    {
        auto lock = this->camera.Lock();
        if (chipVersion >= 0)
            this->camera.sensor[0] = static_cast<uint16_t>(chipVersion);
        // Minus one leaves the simulator's own value in place. Zero has to count as a given value,
        // since flag 0 is a case of its own in the initialisation test.
        if (nonVolatile >= 0)
            this->camera.rom[5] = static_cast<uint8_t>(nonVolatile);
    }
    std::vector<Write> Writes() { return this->Narrow(); }
    std::vector<Write> WritesTo(std::initializer_list<int> registers)
    {
        return lyrtest::Only(this->Narrow(), registers);
    }
};

using Q063 = Lyr752<CLYRQ063>;
using Q099 = Lyr752<CLYRQ099>;

}  // namespace

TEST(LyrSensor752, GainAndExposureClampBeforeTheWrite)
{
    Q063 f;
    ASSERT_TRUE(f.Open());
    // Gains are held to 16 through 64: 8 and -3 rise to 16, 100 drops to 64 and 40 passes
    // unchanged. The record has to hold the clamped number, not the requested one.
    struct Case {
        int gain, written;
    } cases[] = {{8, 16}, {100, 64}, {40, 40}, {-3, 16}};
    for (const Case& c : cases) {
        f.Clear();
        EXPECT_EQ(f.p->SetDigitalGlobalGain(c.gain), kOk);
        EXPECT_EQ(f.Writes(), (std::vector<Write>{{53, c.written}})) << c.gain;
        EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, c.written);
    }
    // The getter takes the register's 7-bit field, inside the record.
    struct Read {
        int reg, gain;
    } reads[] = {{0x01A5, 37}, {0x007F, 64}, {0x0085, 16}};
    // 0x01A5 keeps its low seven bits, 0x25 or 37. 0x007F is 127 and is cut to 64, while 0x0085
    // leaves 5 and is raised to 16.
    for (const Read& r : reads) {
        f.SetSensor(53, r.reg);
        int gain = -1;
        EXPECT_EQ(f.p->GetDigitalGlobalGain(&gain), kOk);
        EXPECT_EQ(gain, r.gain) << r.reg;
    }

    f.Clear();
    EXPECT_EQ(f.p->SetShutter(40000), kOk);
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{11, 32767}}));
    int value = -1;
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 32767);

    // With the handle closed both setters fail, and the records must keep the last values that
    // were written. 100 and 30 differ from those, so a record changed ahead of its failed write
    // would show.
    f.property.CloseDriverHandle();
    EXPECT_EQ(f.p->SetShutter(100), kFail);
    EXPECT_EQ(f.p->SetDigitalGlobalGain(30), kFail);
    EXPECT_EQ(f.property.Record(kSettingShutter).value, 32767);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 16);
}

TEST(LyrSensor752, WindowStepAndPicture)
{
    // Registers 3 and 4 take height and width. Registers 1 and 2 fit an origin counted from the
    // opposite edges: 752 - 100 - 320 + 1 = 333 and 480 - 50 - 240 + 4 = 194. The full window
    // gives 1 and 4 by the same sums.
    struct Case {
        int x, y, w, h;
        std::vector<Write> window;
    } cases[] = {
        {0, 0, 752, 480, {{114, 16}, {5, 64}, {6, 45}, {1, 1}, {2, 4}, {3, 480}, {4, 752}}},
        {100, 50, 320, 240, {{114, 16}, {5, 340}, {6, 45}, {1, 333}, {2, 194}, {3, 240}, {4, 320}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Q099 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.p->SetROI(c.x, c.y, c.w, c.h), kOk);
        // Forgetting the earlier writes here means that the window compared below was sent while
        // the picture was played, not by Open or SetROI.
        f.Clear();
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(c.y, c.x, c.w, c.h, 1, false));
        EXPECT_EQ(f.WritesTo({114, 5, 6, 1, 2, 3, 4}), c.window);
        EXPECT_EQ(f.Sensor(13), 0x0330);
    }
}

TEST(LyrSensor752, BinningShowsTheWholeSensor)
{
    Q063 f;
    ASSERT_TRUE(f.Open());
    // A small window is set first, so the test shows that binning replaces it with the full sensor
    // instead of halving 320 x 240.
    EXPECT_EQ(f.p->SetROI(100, 50, 320, 240), kOk);
    EXPECT_EQ(f.p->SetSubSampleX(1), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(f.p->GetROI(&x, &y, &w, &h), 1);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 376, 240}));
    // The records stay in unbinned sensor pixels, while GetROI reports the picture's size: 752 / 2
    // = 376 and 480 / 2 = 240.
    EXPECT_EQ(f.property.Record(kSettingRegionWidth).value, 752);
    EXPECT_EQ(f.property.Record(kSettingRegionHeight).value, 480);
    f.Clear();
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 376, 240, 2, false));
    EXPECT_EQ(f.Sensor(13), 0x0335);  // binning field 5, the rest kept
    EXPECT_EQ(f.Sensor(114), 0);
    EXPECT_EQ(f.WritesTo({1, 2, 3, 4}), (std::vector<Write>{{1, 1}, {2, 4}, {3, 480}, {4, 752}}));

    // The clock mode runs the window step as well.
    f.Clear();
    // No picture is played from here on, so registers 13 and 114 must return to their unbinned
    // values through these two calls alone.
    EXPECT_EQ(f.p->SetSubSampleX(0), kOk);
    EXPECT_EQ(f.p->SetHalfClock(3), kOk);
    EXPECT_EQ(f.Sensor(13), 0x0330);
    EXPECT_EQ(f.Sensor(114), 16);
}

TEST(LyrSensor752, InitialisationByChipVersionAndFlag)
{
    {
        Q063 f;
        ASSERT_TRUE(f.Open());
        const std::vector<Write> writes = f.Writes();
        // An assertion and not an expectation, because the indexed reads and back() below need the
        // elements to exist.
        ASSERT_EQ(writes.size(), 17u);
        EXPECT_EQ(writes[0], Write(12, 1));
        EXPECT_EQ(writes[1], Write(5, 100));
        EXPECT_EQ(writes[5], Write(0x47, 0x8081));
        EXPECT_EQ(writes.back(), Write(7, 0x344));
        // There are as many pauses as writes: 100 for the first and 1 for each of the other
        // sixteen.
        std::vector<int> pauses(17, 1);
        pauses[0] = 100;
        EXPECT_EQ(f.pauses.Pauses(), pauses);
    }
    // Version 0x1324 writes ten registers with either flag, and the flag shows in the last one,
    // register 15. Version 0x1311 gets nothing beyond the opening write to register 12.
    struct Case {
        int version, flag;
        size_t writes;
        Write last;
    } cases[] = {
        {0x1313, 1, 23, {116, 0x10}},
        {0x1324, 1, 10, {15, 0}},
        {0x1324, 0, 10, {15, 2}},
        {0x1311, 1, 1, {12, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.flag);
        Q099 f(c.version, c.flag);
        ASSERT_TRUE(f.Open());
        const std::vector<Write> writes = f.Writes();
        ASSERT_EQ(writes.size(), c.writes);
        EXPECT_EQ(writes[0], Write(12, 1));
        EXPECT_EQ(writes.back(), c.last);
        // Unlike Q063, this model pauses once, however many registers its version writes.
        EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{100});
        EXPECT_EQ(f.property.NonVolatileFlag(), c.flag);
        EXPECT_EQ(f.property.ChipVersion(), c.version);
    }
}

TEST(LyrSensor752, AutomaticGainAndExposureThroughOneRegister)
{
    Q099 f;
    ASSERT_TRUE(f.Open());
    f.SetSensor(175, 0x0C);  // the table leaves it 0: two bits of the sensor's own
    // Bit 1 is the gain switch and bit 0 the exposure switch. Starting at 0x0C, the steps give
    // 0x0E, 0x0F, 0x0D and 0x0C again, so bits 2 and 3 survive each change.
    struct Step {
        bool agc;
        int on, reg;
    } steps[] = {{true, 1, 0x0E}, {false, 1, 0x0F}, {true, 0, 0x0D}, {false, 0, 0x0C}};
    for (const Step& s : steps) {
        EXPECT_EQ(s.agc ? f.p->SetAGC(s.on) : f.p->SetAEC(s.on), kOk);
        EXPECT_EQ(f.Sensor(175), s.reg);
        // Both switches are read after each step, which shows that setting one leaves the other
        // alone.
        int agc = -1, aec = -1;
        EXPECT_EQ(f.p->GetAGC(&agc), kOk);
        EXPECT_EQ(f.p->GetAEC(&aec), kOk);
        EXPECT_EQ(agc, s.reg >> 1 & 1);
        EXPECT_EQ(aec, s.reg & 1);
    }
    // The camera's own change shows, and bits above 3 go when a switch is
    // turned off.
    f.SetSensor(175, 0x32);
    int agc = -1;
    EXPECT_EQ(f.p->GetAGC(&agc), kOk);
    EXPECT_EQ(agc, 1);
    // The last SetAGC turned the switch off, so this 1 can only have come from the register by way
    // of the getter.
    EXPECT_EQ(f.property.Record(kSettingAGC).value, 1);
    EXPECT_EQ(f.p->SetAEC(0), kOk);
    // 0x32 has bits 5, 4 and 1 set. Switching exposure off keeps bit 1 and drops bits 4 and 5,
    // leaving 0x02.
    EXPECT_EQ(f.Sensor(175), 0x02);

    f.Clear();
    EXPECT_EQ(f.p->SetAGC(2), kInvalidArg);
    EXPECT_EQ(f.p->SetAEC(-1), kInvalidArg);
    // A value other than 0 or 1 is refused before any command goes to the camera.
    EXPECT_TRUE(f.camera.Commands().empty());

    f.property.CloseDriverHandle();
    // Reset to -1 so that the 1 below is seen to be filled in by the failing call.
    agc = -1;
    EXPECT_EQ(f.p->GetAGC(&agc), kFail);
    EXPECT_EQ(agc, 1);  // the stored value
    EXPECT_EQ(f.p->SetAGC(0), kFail);
    EXPECT_EQ(f.property.Record(kSettingAGC).value, 1);
}

TEST(LyrSensor752, MirrorsAndTriggerKeepTheOtherBits)
{
    Q063 f;
    ASSERT_TRUE(f.Open());
    // The mirror bits work inverted: a mirror that is on has its bit clear. Horizontal is 0x20 and
    // vertical 0x10, so 0x0330 becomes 0x0310, then 0x0300, and 0x0320 once horizontal is off
    // again.
    EXPECT_EQ(f.p->SetHorMirror(1), kOk);
    EXPECT_EQ(f.Sensor(13), 0x0310);
    EXPECT_EQ(f.p->SetVerMirror(1), kOk);
    EXPECT_EQ(f.Sensor(13), 0x0300);
    EXPECT_EQ(f.p->SetHorMirror(0), kOk);
    EXPECT_EQ(f.Sensor(13), 0x0320);
    f.Clear();
    EXPECT_EQ(f.p->SetHorMirror(3), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());

    // Bits beside the trigger's stay as the camera has them.
    f.SetSensor(32, 0x01C0);
    f.SetSensor(71, 0x0080);
    f.Clear();
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    // Register 32 gains 0x0204 and register 71 gains bit 0, with their planted bits kept. Register
    // 7 is given a complete value, 920 or 904, which differ only in bit 4.
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{7, 920}, {32, 0x03C4}, {71, 0x0081}}));
    EXPECT_EQ(f.property.Record(kSettingExtTrigger).value, 1);
    f.Clear();
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{7, 904}, {32, 0x01C0}, {71, 0x0080}}));
    int mode = -1;
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(f.p->SetExtTrigger(2), kInvalidArg);
}

// Mirrors do not enter: the origin alone moves the phase from base 1.
TEST(LyrSensor752, BayerPhaseFollowsTheOriginOnly)
{
    for (int type : {63, 99}) {
        CMirelDevice* device = CreateMirelDevice(type);
        ASSERT_NE(device, nullptr);
        auto* p = dynamic_cast<CMirelDevicePropertyImpl*>(device->GetProperty());
        // The four bits run through each parity of x, y, width and height. Only the first two
        // enter the expected phase: x = 1 and y = 1 give 1 ^ 1 ^ 2 = 2 for both sizes.
        for (int bits = 0; bits < 16; ++bits) {
            const int x = bits & 1, y = bits >> 1 & 1, w = 200 + (bits >> 2 & 1), h = 100 + (bits >> 3 & 1);
            ASSERT_EQ(p->SetROI(x, y, w, h), kOk);
            EXPECT_EQ(p->ComputeBayerMode(), 1 ^ (y ? 1 : 0) ^ (x ? 2 : 0)) << type << " " << bits;
        }
        ReleaseDevice(device);
    }
}
