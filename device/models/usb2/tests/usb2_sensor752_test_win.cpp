// The 752x480 USB 2 models against the simulated camera: the set-up each
// chip version gets, the registers the settings change, the capture set-up
// and the pictures they deliver.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "device/models/usb2/MirelUsb2Sensor752.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q009 = OpenModel<CMirelDeviceUSBQ009>;
using Q010 = OpenModel<CMirelDeviceUSBQ010>;
using Q036 = OpenModel<CMirelDeviceUSBQ036>;
using Q038 = OpenModel<CMirelDeviceUSBQ038>;

// Shared by chip versions 0x1300 and 0x1310. The order counts, since whole write lists are
// compared.
const std::vector<Write> kFamilyList = {{32, 0x11}, {44, 6}, {169, 2}, {71, 0x8081}, {72, 20}, {16, 31}, {112, 4},
                                        {10, 375},  {28, 3}, {49, 16}, {50, 13},     {51, 4},  {52, 4},  {54, 63}};

// Puts the parts one after another and keeps repeated registers, because some set-ups write the
// same one several times: register 21 gets 32562, then 10290, then 32562 again on version 0x1311.
std::vector<Write> Join(std::initializer_list<std::vector<Write>> parts)
{
    std::vector<Write> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

template <class Fixture>
void OpenWithVersion(Fixture& f, int version, int srom)
{
    {
        // Version and ROM byte have to be in place before Open, which picks the set-up from them,
        // and the inner block releases the lock before that call. If the ASSERT fails, only this
        // helper returns and the calling test goes on.
        auto lock = f.camera.Lock();
        f.camera.sensor[0] = static_cast<uint16_t>(version);
        f.camera.rom[5] = static_cast<uint8_t>(srom);
    }
    ASSERT_TRUE(f.Open());
}

}  // namespace

TEST(Usb2Sensor752, SetUpPerChipVersion)
{
    const std::vector<Write> reset = {{12, 1}, {12, 0}};
    // The middle part for version 0x1311. It overwrites registers 21 and 28, and the lists below
    // put both back afterwards.
    const std::vector<Write> setA1311 = {{16, 28}, {21, 10290}, {28, 2},  {43, 0},  {72, 0},
                                         {112, 4}, {115, 759},  {171, 0}, {191, 20}};
    // For 0x1311 and 0x1313 the Q009 list is the family's without the writes to register 15. For
    // the two oldest versions Q009 instead gets register 5 in addition, right after the reset.
    struct Case {
        int version, srom;
        std::vector<Write> family;  // Q010, Q036 and Q038
        std::vector<Write> q009;
    } cases[] = {
        {0x1300, 1, Join({reset, kFamilyList, {{7, 836}}}), Join({reset, {{5, 100}}, kFamilyList, {{7, 836}}})},
        {0x1310, 1, Join({reset, kFamilyList}), Join({reset, {{5, 85}}, kFamilyList})},
        {0x1311, 1,
         Join({reset,
               {{7, 904},
                {21, 32562},
                {15, 17},
                {32, 465},
                {112, 4},
                {115, 759},
                {194, 64},
                {28, 2},
                {49, 31},
                {50, 26},
                {51, 18},
                {175, 0},
                {43, 3},
                {16, 42}},
               {{15, 81}},
               setA1311,
               {{15, 17}, {21, 32562}, {28, 2}}}),
         Join({reset,
               {{7, 904},
                {21, 32562},
                {32, 465},
                {112, 4},
                {115, 759},
                {194, 64},
                {28, 2},
                {49, 31},
                {50, 26},
                {51, 18},
                {175, 0},
                {43, 3},
                {16, 42}},
               setA1311,
               {{21, 32562}, {28, 2}}})},
        {0x1313, 0,
         Join({reset,
               {{7, 904}, {15, 21}, {19, 11570}, {28, 2}, {49, 31}, {50, 26}, {51, 18}, {175, 0}, {43, 3}, {16, 64}},
               {{15, 85},
                {16, 64},
                {21, 32562},
                {28, 2},
                {32, 469},
                {43, 0},
                {72, 0},
                {112, 4},
                {115, 759},
                {171, 0},
                {191, 20},
                {194, 2368}},
               {{15, 21}, {21, 32562}, {28, 2}, {32, 465}, {194, 2112}}}),
         Join({reset,
               {{7, 904}, {19, 11570}, {28, 2}, {49, 31}, {50, 26}, {51, 18}, {175, 0}, {43, 3}, {16, 64}},
               {{16, 64},
                {21, 32562},
                {28, 2},
                {32, 469},
                {43, 0},
                {72, 0},
                {112, 4},
                {115, 759},
                {171, 0},
                {191, 20},
                {194, 2368}},
               {{21, 32562}, {28, 2}, {32, 465}, {194, 2112}}})},
        {0x1324, 1, reset,
         Join({reset, {{7, 904}, {27, 2}, {28, 2}, {49, 31}, {50, 26}, {51, 18}, {175, 0}, {114, 16}, {15, 0}}})},
        // Unknown: the reset pulse only, and the camera still opens.
        {0x1999, 1, reset, reset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        {
            // Each case opens two fresh cameras, one for the family and one for Q009, so no
            // register value carries over.
            Q038 f;
            OpenWithVersion(f, c.version, c.srom);
            EXPECT_EQ(f.Writes(), c.family);
            EXPECT_EQ(f.property.m_chipVersion, c.version);
            // Every write is followed by 1 ms, the reset pulse by 100 more.
            std::vector<int> pauses(c.family.size() + 1, 1);
            // For the unknown chip, with just the two reset writes, the list is 1, 100, 1: the
            // long pause comes before the last write's own 1 ms.
            pauses[1] = 100;
            EXPECT_EQ(f.pauses.Pauses(), pauses);
        }
        {
            Q009 f;
            OpenWithVersion(f, c.version, c.srom);
            EXPECT_EQ(f.Writes(), c.q009);
        }
    }
    // Q010 differs from the others in register 5 of the older chips.
    Q010 f;
    OpenWithVersion(f, 0x1300, 1);
    EXPECT_EQ(f.Writes(), Join({{{12, 1}, {12, 0}, {5, 100}}, kFamilyList, {{7, 836}}}));
}

TEST(Usb2Sensor752, Q009BinnedCaptureSetUp)
{
    Q009 f;
    ASSERT_TRUE(f.Open());
    // No other call here selects the binning, so the capture below depends on the half-size mode
    // this check leaves behind.
    f.ExpectSampledRegion(1, {320, 200}, {320, 240}, {640, 480});

    f.SetSensor(13, 0x03FF);  // binning bits set to something else beforehand
    f.camera.ClearLog();
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 320, 240, 2, false));
    // The low four bits are replaced by 5 and the rest is kept. Starting from all ones shows the
    // difference: merely adding bits would have left 0x03FF.
    EXPECT_EQ(f.Sensor(13), 0x03F5);
    const int* raw = f.property.RawWindowValues();
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 0);
    // The raw window is 8 larger than the 640x480 it covers, in both directions, and keeps sensor
    // size although the picture is binned.
    EXPECT_EQ(raw[2], 648);
    EXPECT_EQ(raw[3], 488);
    // The size goes out low byte first, unlike a number written by hand: 89088 is 0x15C00, sent as
    // 0x00, 0x5C, 0x01. The ASSERT is needed because back() on an empty list is undefined.
    const std::vector<Bytes> sizes = f.CommandsWithCode(9);
    ASSERT_FALSE(sizes.empty());
    // 751 + 240 x 364 = 88111, next 1024: 89088
    EXPECT_EQ(sizes.back(), Packet({9, 0x00, 0x5C, 0x01}));
}

TEST(Usb2Sensor752, Q009NarrowWindowGrowsTheBlanking)
{
    Q009 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    EXPECT_EQ(p->SetROI(12, 10, 320, 100), kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(10, 12, 320, 100, 1, false));
    // Width and blanking together make 660 here. A pitch taken from a fixed blanking would shear
    // the picture.
    EXPECT_EQ(f.Sensor(5), 340);
    EXPECT_EQ(f.Sensor(6), 10);
    // Pitch 320 + 340 + 2 = 662, offset 317 + 4 x 662.
    auto lock = f.camera.Lock();
    EXPECT_EQ(f.camera.pixelCount, 69632u);  // 2965 + 100 x 662, next 1024
}

TEST(Usb2Sensor752, Q009GainClampsAndAutomaticSwitches)
{
    Q009 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    // Q009 limits the gain to 16 to 64 without an error, and the record takes the limited value,
    // not the 100 that was asked for.
    EXPECT_EQ(p->SetDigitalGlobalGain(100), kOk);
    EXPECT_EQ(f.Sensor(53), 64);
    EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 64);
    EXPECT_EQ(p->SetDigitalGlobalGain(3), kOk);
    EXPECT_EQ(f.Sensor(53), 16);
    f.SetSensor(53, 0x30);
    int value = -1;
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 48);
    // Reading is limited as well: 0x7F is 127 in the register but is reported as 64.
    f.SetSensor(53, 0x7F);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 64);

    // Bit 1 is the gain switch and bit 0 the exposure switch. Each setter must leave the other's
    // bit and bits 2 and 3 alone: 0x0C, 0x0E, 0x0F, then 0x0D.
    f.SetSensor(175, 0x0C);
    EXPECT_EQ(p->SetAGC(1), kOk);
    EXPECT_EQ(f.Sensor(175), 0x0E);
    EXPECT_EQ(p->SetAEC(1), kOk);
    EXPECT_EQ(f.Sensor(175), 0x0F);
    EXPECT_EQ(p->SetAGC(0), kOk);
    EXPECT_EQ(f.Sensor(175), 0x0D);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetAEC(2), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(p->GetAGC(&value), kOk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(p->GetAEC(&value), kOk);
    EXPECT_EQ(value, 1);
}

TEST(Usb2Sensor752, MirrorsTriggerAndExposure)
{
    Q010 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    f.SetSensor(13, 0x0305);
    EXPECT_EQ(p->SetHorMirror(1), kOk);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    // Horizontal is bit 5 and vertical bit 4, added to 0x0305; removing the horizontal one leaves
    // 0x0315.
    EXPECT_EQ(f.Sensor(13), 0x0335);
    EXPECT_EQ(p->SetHorMirror(0), kOk);
    EXPECT_EQ(f.Sensor(13), 0x0315);

    // The three registers start with the bits the trigger is going to change in the opposite
    // state, so each change is visible.
    f.SetSensor(32, 0x0011);
    f.SetSensor(175, 0x0003);
    f.SetSensor(71, 0x8080);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    // Switching on adds bits 2 and 9 to register 32, clears bit 0 of register 175 and sets bit 0
    // of register 71. Register 7 differs from its normal 904 by bit 4.
    const std::vector<Write> on = {{7, 920}, {32, 0x0215}, {175, 0x0002}, {71, 0x8081}};
    EXPECT_EQ(f.Writes(), on);
    int mode = -1;
    EXPECT_EQ(p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);
    f.camera.ClearLog();
    EXPECT_EQ(p->SetExtTrigger(0), kOk);
    // Registers 7, 32 and 71 go back, but bit 0 of register 175 stays cleared: leaving trigger
    // mode does not restore the 0x0003 from before.
    const std::vector<Write> off = {{7, 904}, {32, 0x0011}, {175, 0x0002}, {71, 0x8080}};
    EXPECT_EQ(f.Writes(), off);

    f.camera.ClearLog();
    // Q010 refuses what is out of range instead of limiting it. 0x7FFF and 100 below are accepted
    // and stored unchanged, where Q009 would have cut the gain to 64.
    EXPECT_EQ(p->SetShutter(0x8000), kInvalidArg);
    EXPECT_EQ(p->SetDigitalGlobalGain(128), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(p->SetShutter(0x7FFF), kOk);
    EXPECT_EQ(f.Sensor(11), 0x7FFF);
    EXPECT_EQ(p->SetDigitalGlobalGain(100), kOk);
    EXPECT_EQ(p->GetDigitalGlobalGain(&mode), kOk);
    EXPECT_EQ(mode, 100);
}

TEST(Usb2Sensor752, Q010FullFrameAndWindow)
{
    // A line is the width plus 88 and four extra lines are counted. For the window: (200 + 4) x
    // (600 + 88) + 56 = 140408, rounded up to 138 x 1024 = 141312.
    struct Case {
        int x, y, w, h;
        uint32_t samples;
    } cases[] = {
        {0, 0, 640, 480, 353280},    // 56 + 484 x 728, next 1024
        {20, 30, 600, 200, 141312},  // 56 + 204 x 688, next 1024
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Q010 f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.device.GetProperty()->SetROI(c.x, c.y, c.w, c.h), kOk);
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(c.y, c.x, c.w, c.h, 1, false));
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.pixelCount, c.samples);
    }
}

TEST(Usb2Sensor752, FixedFramesKeepTheirWindowAndTheRecordedMirrors)
{
    Q036 q036;
    ASSERT_TRUE(q036.Open());
    CMirelDeviceProperty* p = q036.device.GetProperty();
    // The call succeeds but has no effect; a caller must read the window back to learn that it is
    // still the whole 480x752.
    EXPECT_EQ(p->SetROI(10, 10, 100, 100), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 752);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    // The expected picture is the plain one, as the simulated camera does not turn its picture;
    // the mirror is checked in register 13 instead.
    EXPECT_EQ(q036.PlayRaw(), SimTestPictureWindow(0, 0, 480, 752, 1, false));
    // The readout mode without the horizontal mirror the record does not ask for.
    EXPECT_EQ(q036.Sensor(13), 0x0310);
    EXPECT_EQ(q036.property.Record(kSettingVerMirror).value, 1);

    Q038 q038;
    ASSERT_TRUE(q038.Open());
    EXPECT_EQ(q038.device.GetProperty()->SetHorMirror(1), kNotImpl);
    EXPECT_EQ(q038.device.GetProperty()->SetExtTrigger(1), kNotImpl);
    EXPECT_EQ(q038.PlayRaw(), SimTestPictureWindow(0, 0, 752, 480, 1, false));
    // 816 is 0x0330, with both mirror bits set, although this model refuses the mirror setters.
    // Q036 clears bit 5 of the same value because its record has no horizontal mirror.
    EXPECT_EQ(q038.Sensor(13), 816);
}

TEST(Usb2Sensor752, BayerPhaseOfEachModel)
{
    Q009 q009;
    ASSERT_TRUE(q009.Open());
    auto& p9 = q009.property;
    EXPECT_EQ(p9.SetROI(1, 1, 320, 200), kOk);
    // The width 320 is even, so a mirror that counted would flip bit 1 and the result would be 0
    // instead of 2.
    EXPECT_EQ(p9.SetHorMirror(1), kOk);
    q009.PlayRaw();
    // Base phase 1 after the capture set-up; odd x then odd y, mirrors
    // leave it alone: 1 -> 3 -> 2.
    EXPECT_EQ(p9.ComputeBayerMode(), 2);

    Q036 q036;
    ASSERT_TRUE(q036.Open());
    q036.PlayRaw();
    auto& p36 = q036.property;
    EXPECT_EQ(p36.ComputeBayerMode(), 2);
    EXPECT_EQ(p36.SetVerMirror(1), kOk);  // even height: the row phase toggles
    EXPECT_EQ(p36.ComputeBayerMode(), 3);
}

// Through Q010's own mirror setters (register 13 bits 5 and 4): from the
// phase without mirrors, a mirror with an even extent toggles only its own
// phase bit, an odd extent leaves the phase alone.
TEST(Usb2Sensor752, Q010BayerPhaseAfterEachMirrorCombination)
{
    Q010 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    struct Case {
        int w, h;
    } sizes[] = {{640, 480}, {639, 480}, {640, 479}, {639, 479}};
    for (const Case& s : sizes) {
        EXPECT_EQ(p->SetROI(0, 0, s.w, s.h), kOk);
        EXPECT_EQ(p->SetHorMirror(0), kOk);
        EXPECT_EQ(p->SetVerMirror(0), kOk);
        // Taken again for each size with both mirrors off, so the comparison does not depend on
        // the model's own starting phase.
        const int base = f.property.ComputeBayerMode();
        for (int hor = 0; hor <= 1; ++hor) {
            for (int ver = 0; ver <= 1; ++ver) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " hor " << hor << " ver " << ver);
                EXPECT_EQ(p->SetHorMirror(hor), kOk);
                EXPECT_EQ(p->SetVerMirror(ver), kOk);
                EXPECT_EQ((f.Sensor(13) >> 4) & 3, hor << 1 | ver);
                // At 639x480 with both mirrors only bit 0 flips, at 640x479 only bit 1, and at
                // 639x479 the phase stays at base.
                const int expected = base ^ (ver && s.h % 2 == 0 ? 1 : 0) ^ (hor && s.w % 2 == 0 ? 2 : 0);
                EXPECT_EQ(f.property.ComputeBayerMode(), expected);
            }
        }
    }
}
