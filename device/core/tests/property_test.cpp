// The generic property set: record shapes, ranges, forwarding to the image
// and the Bayer phase arithmetic.

#include <gtest/gtest.h>

#include <functional>

#include "FakeBus.h"

using namespace mirel;

namespace {

// One row of the table: a call made on a fresh property set, the result it must give and, where it
// matters, the value it must leave behind.
struct SlotCase {
    const char* name;
    std::function<HRESULT(CMirelDevicePropertyImpl&)> call;
    HRESULT expected;
    // Reads back what the call left; -1000 when nothing is checked.
    std::function<int(CMirelDevicePropertyImpl&)> readBack;
    // Compared only when readBack holds a function. Rows that pass nullptr fill in 0, which is
    // then not looked at.
    int expectedValue;
};

// Takes a member pointer of the base interface, so one helper serves every getter of the form
// int*. The getter's own result is dropped: a row checks the value alone.
int Read(CMirelDevicePropertyImpl& p, HRESULT (CMirelDeviceProperty::*get)(int*))
{
    // No row expects -999, so a getter that leaves its output untouched makes the row fail instead
    // of passing by chance.
    int v = -999;
    (p.*get)(&v);
    return v;
}

// The rows pin down which check wins and what a refused call leaves behind. SetSubSampleX(13) is
// kInvalidArg although the setting is unsupported, so the range is judged first; SetSubSampleX(1)
// passes the range and gives kNotImpl. SetAGC(1) also gives kNotImpl but keeps the 1, while the
// same value through SetProperty leaves 0. An out-of-range shutter of 1801 leaves the 300 in
// place. The decoding method is clamped rather than refused: -5 becomes 0 and 7 becomes 1, while 2
// is taken as it is.
const SlotCase kSlotCases[] = {
    {"SetProperty(65)", [](auto& p) { return p.SetProperty(65, 0); }, kNotImpl, nullptr, 0},
    {"SetProperty(-1)", [](auto& p) { return p.SetProperty(-1, 0); }, kNotImpl, nullptr, 0},
    {"SetProperty(shutter, 500)", [](auto& p) { return p.SetProperty(kSettingShutter, 500); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetShutter); }, 500},
    {"SetProperty(unsupported AGC)", [](auto& p) { return p.SetProperty(kSettingAGC, 1); }, kNotImpl,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetAGC); }, 0},
    {"SetProperty(shutter, 1801)", [](auto& p) { return p.SetProperty(kSettingShutter, 1801); }, kInvalidArg,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetShutter); }, 300},
    {"IsPropertySupported(shutter)", [](auto& p) { return p.IsPropertySupported(kSettingShutter); }, kOk, nullptr, 0},
    {"IsPropertySupported(AGC)", [](auto& p) { return p.IsPropertySupported(kSettingAGC); }, kNotImpl, nullptr, 0},
    {"IsPropertySupported(65)", [](auto& p) { return p.IsPropertySupported(65); }, kNotImpl, nullptr, 0},
    {"IsPropertySupported(-1)", [](auto& p) { return p.IsPropertySupported(-1); }, kNotImpl, nullptr, 0},
    {"SetShutter(1801)", [](auto& p) { return p.SetShutter(1801); }, kInvalidArg,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetShutter); }, 300},
    {"SetShutter(1800)", [](auto& p) { return p.SetShutter(1800); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetShutter); }, 1800},
    {"SetAnalogGlobalGain(800)", [](auto& p) { return p.SetAnalogGlobalGain(800); }, kNotImpl, nullptr, 0},
    {"SetDigitalGlobalGain(65536)", [](auto& p) { return p.SetDigitalGlobalGain(65536); }, kInvalidArg, nullptr, 0},
    {"SetAGC(1) keeps the value", [](auto& p) { return p.SetAGC(1); }, kNotImpl,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetAGC); }, 1},
    {"SetAEC(2) out of range", [](auto& p) { return p.SetAEC(2); }, kInvalidArg,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetAEC); }, 0},
    {"SetBayerMode(4)", [](auto& p) { return p.SetBayerMode(4); }, kInvalidArg, nullptr, 0},
    {"SetBayerMode(-1)", [](auto& p) { return p.SetBayerMode(-1); }, kInvalidArg, nullptr, 0},
    {"SetBayerMode(3)", [](auto& p) { return p.SetBayerMode(3); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetBayerMode); }, 3},
    {"SetBayerDecodingMethod(-5)", [](auto& p) { return p.SetBayerDecodingMethod(-5); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetBayerDecodingMethod); }, 0},
    {"SetBayerDecodingMethod(7)", [](auto& p) { return p.SetBayerDecodingMethod(7); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetBayerDecodingMethod); }, 1},
    {"SetBayerDecodingMethod(2)", [](auto& p) { return p.SetBayerDecodingMethod(2); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetBayerDecodingMethod); }, 2},
    {"SetTransMode(2)", [](auto& p) { return p.SetTransMode(2); }, kInvalidArg, nullptr, 0},
    {"SetTransMode(1)", [](auto& p) { return p.SetTransMode(1); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetTransMode); }, 1},
    {"SetHorMirror unsupported", [](auto& p) { return p.SetHorMirror(1); }, kNotImpl, nullptr, 0},
    {"SetExtTrigger unsupported", [](auto& p) { return p.SetExtTrigger(1); }, kNotImpl,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetExtTrigger); }, 0},
    {"SetSubSampleX unsupported", [](auto& p) { return p.SetSubSampleX(1); }, kNotImpl,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetSubSampleX); }, 0},
    {"SetSubSampleX(13)", [](auto& p) { return p.SetSubSampleX(13); }, kInvalidArg, nullptr, 0},
    {"SetVgaMode on a small sensor", [](auto& p) { return p.SetVgaMode(1); }, kNotImpl, nullptr, 0},
    {"SetColorful(5) stores 1", [](auto& p) { return p.SetColorful(5); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetColorful); }, 1},
    {"SetColorGain(red, 301)", [](auto& p) { return p.SetColorGain(kSettingRedGain, 301); }, kInvalidArg, nullptr, 0},
    {"SetColorGain(65, 1)", [](auto& p) { return p.SetColorGain(65, 1); }, kInvalidArg, nullptr, 0},
    {"SetColorOffset unsupported", [](auto& p) { return p.SetColorOffset(17, 1); }, kNotImpl, nullptr, 0},
    {"SetSaturation(11)", [](auto& p) { return p.SetSaturation(11); }, kInvalidArg, nullptr, 0},
    {"SetHue(359)", [](auto& p) { return p.SetHue(359); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetHue); }, 359},
    {"SetGamma(201)", [](auto& p) { return p.SetGamma(201); }, kInvalidArg, nullptr, 0},
    {"SetProgrammableGamma(16)", [](auto& p) { return p.SetProgrammableGamma(16, 0); }, kInvalidArg, nullptr, 0},
    {"SetProgrammableGamma(-1)", [](auto& p) { return p.SetProgrammableGamma(-1, 0); }, kInvalidArg, nullptr, 0},
    {"SetProgrammableGamma(0, 150)", [](auto& p) { return p.SetProgrammableGamma(0, 150); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetGamma); }, 150},
    {"SetThresh unsupported", [](auto& p) { return p.SetThresh(0); }, kNotImpl, nullptr, 0},
    {"SetSyncH(0)", [](auto& p) { return p.SetSyncH(0); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetSyncH); }, 0},
    {"SetRegister", [](auto& p) { return p.SetRegister(1, 2); }, kNotImpl, nullptr, 0},
    {"SetIOEx", [](auto& p) { return p.SetIOEx(1, 2); }, kNotImpl, nullptr, 0},
    {"SetSamplingRate", [](auto& p) { return p.SetSamplingRate(1); }, kNotImpl, nullptr, 0},
    {"GetDualOutput",
     [](auto& p) {
         // Only the result is checked here, so the value needs no start.
         int v;
         return p.GetDualOutput(&v);
     },
     kNotImpl, nullptr, 0},
    {"GetMark",
     [](auto& p) {
         int m;
         return p.GetMark(&m);
     },
     kNotImpl, nullptr, 0},
    {"SetAuxValue(0) ignored", [](auto& p) { return p.SetAuxValue(0); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetAuxValue); }, 1},
    {"SetAuxValue(9)", [](auto& p) { return p.SetAuxValue(9); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetAuxValue); }, 9},
    {"SetAuxPair second", [](auto& p) { return p.SetAuxPair(7, 0); }, kOk,
     [](auto& p) {
         // The 7 was written with selector 0, and selector 1 must still answer 1. A setter that
         // ignored its second argument would show 7 here.
         int v;
         p.GetAuxPair(&v, 1);
         return v;
     },
     1},
    {"SetDotFilterThreshold without test", [](auto& p) { return p.SetDotFilterThreshold(999); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetDotFilterThreshold); }, 999},
    {"SetSharpness(257)", [](auto& p) { return p.SetSharpness(257); }, kInvalidArg, nullptr, 0},
    {"SetAutoFocusFilterType(3)", [](auto& p) { return p.SetAutoFocusFilterType(3); }, kNotImpl, nullptr, 0},
    {"SetAutoFocusRange(10, 5)", [](auto& p) { return p.SetAutoFocusRange(10, 5); }, kNotImpl, nullptr, 0},
    {"SetAutoFocusRange(-1, 5)", [](auto& p) { return p.SetAutoFocusRange(-1, 5); }, kNotImpl, nullptr, 0},
    {"SetAutoFocusCurPos(256)", [](auto& p) { return p.SetAutoFocusCurPos(256); }, kNotImpl, nullptr, 0},
    {"SetAutoFocusCurPos(40)", [](auto& p) { return p.SetAutoFocusCurPos(40); }, kOk,
     [](auto& p) { return Read(p, &CMirelDeviceProperty::GetAutoFocusCurPos); }, 40},
    {"SetOperatorBlock(0, 0, 29, 30)", [](auto& p) { return p.SetOperatorBlock(0, 0, 29, 30); }, kNotImpl, nullptr, 0},
    {"SetOperatorBlock(-1, 0, 30, 30)", [](auto& p) { return p.SetOperatorBlock(-1, 0, 30, 30); }, kNotImpl, nullptr,
     0},
    {"SetAutoFocusMode(3)", [](auto& p) { return p.SetAutoFocusMode(3); }, kNotImpl, nullptr, 0},
    {"ApplyColorMatrix detached", [](auto& p) { return p.ApplyColorMatrix(); }, kHandle, nullptr, 0},
};

// Runs the rows one by one; the trace adds the row's name to a failure, since all rows share the
// same two checks.
TEST(MirelProperty, SlotTable)
{
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no row sees what another one stored and rows can be added or
        // moved freely.
        CMirelDevicePropertyImpl property;
        EXPECT_EQ(c.call(property), c.expected);
        // An empty std::function converts to false; calling it would throw std::bad_function_call.
        if (c.readBack) {
            EXPECT_EQ(c.readBack(property), c.expectedValue);
        }
    }
}

// Checks the six numbers of a setting's record, the refusal of bad ids and a null buffer, and that
// an unsupported setting still fills the output.
TEST(MirelProperty, PropertyInfo)
{
    CMirelDevicePropertyImpl property;
    int info[6] = {};
    EXPECT_EQ(property.GetPropertyInfo(65, info), kNotImpl);
    EXPECT_EQ(property.GetPropertyInfo(-1, info), kNotImpl);
    EXPECT_EQ(property.GetPropertyInfo(kSettingShutter, nullptr), kInvalidArg);
    ASSERT_EQ(property.GetPropertyInfo(kSettingShutter, info), kOk);
    // Index 1 is the maximum: it agrees with the slot table, where a shutter of 1800 is taken and
    // 1801 refused. The 300 is the value the same table reads back from an untouched set.
    const int shutter[6] = {0, 1800, 300, 300, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(info[i], shutter[i]) << i;
    // An unsupported record is still copied.
    ASSERT_EQ(property.GetPropertyInfo(kSettingAnalogGlobalGain, info), kNotImpl);
    // The buffer still held the shutter's 1800 and 300 from the call above, so 65535 and 800 show
    // that the copy took place despite kNotImpl.
    EXPECT_EQ(info[1], 65535);
    EXPECT_EQ(info[2], 800);

    // The range of a supported gain comes with kOk. The default of an unsupported offset comes
    // with kNotImpl and is written all the same.
    int min = 0, max = 0, def = 0;
    EXPECT_EQ(property.GetColorGainRange(kSettingBlueGain, &min, &max), kOk);
    EXPECT_EQ(max, 300);
    EXPECT_EQ(property.GetColorOffsetDefault(18, &def), kNotImpl);
    EXPECT_EQ(def, 128);
}

// Walks one property set through accepted and refused regions, then through sub-sampling. The
// steps build on each other, so their order matters.
TEST(MirelProperty, RegionRules)
{
    CFakeProperty property;
    property.SetRegion(640, 480);
    // Raises the limits of the origin to the last column and row of a 640 x 480 sensor, so that
    // origins other than 0 can be tried below.
    property.Rec(kSettingRegionX).maximum = 639;
    property.Rec(kSettingRegionY).maximum = 479;
    int x, y, w, h;
    EXPECT_EQ(property.GetFullROI(&x, &y, &w, &h), kOk);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    EXPECT_EQ(property.SetROI(0, 0, 640, 480), kOk);
    // The origin 1 is within its own limit and the width 640 was accepted just before. What is
    // wrong is the right edge: 1 + 640 = 641, one past the sensor.
    EXPECT_EQ(property.SetROI(1, 0, 640, 480), kInvalidArg);
    EXPECT_EQ(property.SetROI(0, 0, 2, 480), kInvalidArg);  // below the width record's minimum of 3
    EXPECT_EQ(property.SetROI(8, 4, 320, 240), kOk);
    property.GetROI(&x, &y, &w, &h);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(w, 320);

    // With sub-sampling the size is reported as the device delivers it.
    property.Rec(kSettingSubSampleX).supported = 1;
    // The width is 640. The odd height makes an unwanted halving visible, since 479 / 2 would be
    // 239.
    EXPECT_EQ(property.SetROI(0, 0, 641 - 1, 479), kOk);
    // The setting is one less than the divisor: 1 reports 640 / 2 = 320.
    ASSERT_EQ(property.SetSubSampleX(1), kOk);
    property.GetROI(&x, &y, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 479);  // SubSampleY is not supported: the height stays
    // With 2 the divisor is 3, and 640 / 3 is cut down to 213. The result comes from the full
    // width of 640 and not from the 320 reported before.
    ASSERT_EQ(property.SetSubSampleX(2), kOk);
    property.GetROI(&x, &y, &w, &h);
    EXPECT_EQ(w, 213);

    // The slot table expects kNotImpl for this call on a small sensor; at 640 x 480 it is
    // accepted.
    EXPECT_EQ(property.SetVgaMode(1), kOk);
}

// The type is a number from 0 to 3 made of two independent bits: bit 0 is the row phase, bit 1 the
// column phase. An odd region y flips bit 0, a vertical mirror flips it when the height is even,
// and a horizontal mirror flips bit 1 when the width is even. Mirroring an odd size starts on the
// same colour again, hence no change there.
TEST(MirelProperty, BayerPhase)
{
    struct Case {
        int base, y, w, h, hor, ver, expected;
    };
    // In the row with base 0, y 1 and both mirrors, the odd y gives 1, the vertical mirror over
    // 480 lines takes it back to 0 and the horizontal mirror over 640 columns gives 2. In the last
    // row the height of 479 is odd, so the 3 stays.
    const Case cases[] = {
        {2, 1, 640, 480, 0, 0, 3},  // odd region y toggles the row phase
        {2, 0, 640, 480, 1, 0, 0},  // horizontal mirror with even width toggles the column phase
        {2, 0, 641, 480, 1, 0, 2},  // odd width: no change
        {1, 0, 640, 480, 0, 1, 0},  // vertical mirror with even height
        {1, 1, 640, 480, 0, 1, 1},  // both row toggles cancel
        {0, 1, 640, 480, 1, 1, 2}, {3, 0, 640, 479, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " y " << c.y << " w " << c.w << " h " << c.h);
        CFakeProperty property;
        // One more than 640 x 480 each way: the 641 wide case fits, and so does y 1 with 480
        // lines, which ends at 481.
        property.SetRegion(641, 481);
        property.Rec(kSettingRegionY).maximum = 1;
        property.SetBaseBayerType(c.base);
        ASSERT_EQ(property.SetROI(0, c.y, c.w, c.h), kOk);
        // Written straight into the records, because SetHorMirror refuses an unsupported mirror.
        // This also leaves ComputeBayerMode as the one place where the phase is worked out.
        property.Rec(kSettingHorMirror).value = c.hor;
        property.Rec(kSettingVerMirror).value = c.ver;
        EXPECT_EQ(property.ComputeBayerMode(), c.expected);
    }
}

// Shows when a mirror setter works out the Bayer type again, and that it starts from the base type
// each time.
TEST(MirelProperty, MirrorRecomputesBayerTypeOnlyOnChange)
{
    CFakeProperty property;
    property.SetRegion(640, 480);
    property.SetBaseBayerType(2);
    property.Rec(kSettingHorMirror).supported = 1;
    int type = -1;
    // Chosen because no mirror setting here leads to it: from base 2 the horizontal mirror gives
    // only 2 or 0. A 1 found later must therefore be the one given here.
    ASSERT_EQ(property.SetBayerMode(1), kOk);
    // The current value: nothing recomputed, the type given before stays.
    EXPECT_EQ(property.SetHorMirror(0), kOk);
    property.GetBayerMode(&type);
    EXPECT_EQ(type, 1);
    // A real change: base 2 with bit 1 flipped, as the width of 640 is even, gives 0.
    EXPECT_EQ(property.SetHorMirror(1), kOk);
    property.GetBayerMode(&type);
    EXPECT_EQ(type, 0);
    // Going back gives 2, the base, and not the 1 set by hand: that type is lost at the first real
    // change.
    EXPECT_EQ(property.SetHorMirror(0), kOk);
    property.GetBayerMode(&type);
    EXPECT_EQ(type, 2);
}

// Covers the start values, the addressing and the edges of the matrix.
TEST(MirelProperty, ColorMatrixStore)
{
    CMirelDevicePropertyImpl property;
    float v = 0;
    ASSERT_EQ(property.GetColorMatrixElement(0, 0, &v), kOk);
    EXPECT_FLOAT_EQ(v, 1.36f);
    // The second index counts in steps of four: 2 * 4 + 1 = 9. Swapped indexes would reach
    // position 6.
    ASSERT_EQ(property.GetColorMatrixElement(1, 2, &v), kOk);  // position 9
    EXPECT_FLOAT_EQ(v, -0.15f);
    // Each column sums to one.
    for (int a = 0; a < 3; ++a) {
        // The first index stays fixed while the second runs over three elements. The sum is
        // compared with a tolerance because the floats do not add up exactly.
        float sum = 0;
        for (int b = 0; b < 3; ++b) {
            property.GetColorMatrixElement(a, b, &v);
            sum += v;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << a;
    }
    // Indexes run from 0 to 3. Outside them the getter reports an error, whereas the setter below
    // answers kOk and drops the value, so its result does not tell whether anything was stored.
    EXPECT_EQ(property.GetColorMatrixElement(4, 0, &v), kInvalidArg);
    EXPECT_EQ(property.GetColorMatrixElement(0, -1, &v), kInvalidArg);
    EXPECT_EQ(property.SetColorMatrixElement(4, 0, 9.0f), kOk);  // ignored
    // The last element, position 3 * 4 + 3 = 15.
    EXPECT_EQ(property.SetColorMatrixElement(3, 3, 0.5f), kOk);
    property.GetColorMatrixElement(3, 3, &v);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

// While the device plays, settings reach its image; sub-sampling is refused.
TEST(MirelProperty, ForwardsToThePlayingImage)
{
    // Follows one device from open through play to stop, since the same setter behaves differently
    // in each state.
    CFakeDevice device;
    device.SetBufferSamples(2);
    ASSERT_EQ(device.OpenCamera(0), 1);
    CFakeProperty& property = device.m_property;
    property.Rec(kSettingSubSampleX).supported = 1;
    // The same setter gives kSubSampleBusy once the device plays, so sub-sampling has to be chosen
    // before Play.
    EXPECT_EQ(property.SetSubSampleX(1), kOk);  // open, not playing
    // Set before Play, so this can reach the image only by being handed over when playing starts;
    // the check after Play relies on that.
    ASSERT_EQ(property.SetColorGain(kSettingRedGain, 200), kOk);
    ASSERT_EQ(property.SetBayerMode(2), kOk);
    ASSERT_EQ(device.Play(), 1);
    // Fetched only after Play, and a null image ends the test, because the checks below go through
    // this pointer.
    auto* image = static_cast<CSablonImageImpl*>(device.GetImage());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetRedGain(), 200);  // handed over at Play

    // The value 0 is a valid one, so the refusal comes from the playing state alone.
    EXPECT_EQ(property.SetSubSampleX(0), kSubSampleBusy);
    EXPECT_EQ(property.SetSharpness(40), kOk);
    EXPECT_EQ(image->GetSharpness(), 40);
    EXPECT_EQ(property.SetBayerMode(3), kOk);
    EXPECT_EQ(image->GetBayerMode(), 3);
    EXPECT_EQ(property.SetColorGain(kSettingBlueGain, 77), kOk);
    EXPECT_EQ(image->GetBlueGain(), 77);
    // The image's gains are the truth (white balance moves them).
    image->SetGreenGain(99);
    // The gain was changed on the image, past the property set. Reading 99 shows that the getter
    // asks the image and not its own record.
    int gain = 0;
    EXPECT_EQ(property.GetColorGain(kSettingGreenGain, &gain), kOk);
    EXPECT_EQ(gain, 99);

    ASSERT_EQ(property.SetColorMatrixElement(1, 0, 0.25f), kOk);
    float v = 0;
    image->GetColorMatrixElement(1, 0, &v);
    EXPECT_FLOAT_EQ(v, 0.25f);

    property.Rec(kSettingRegionY).maximum = 1;
    ASSERT_EQ(property.SetROI(0, 1, 64, 47), kOk);
    // A detached set answers kHandle to this call. Here it works the Bayer type out again and
    // passes it on: 0 flipped to 1 replaces the 3 set by hand above.
    EXPECT_EQ(property.ApplyColorMatrix(), kOk);
    EXPECT_EQ(image->GetBayerMode(), 1);  // base 0 toggled by the odd y

    ASSERT_EQ(device.Stop(), 1);
    EXPECT_EQ(property.SetSubSampleX(1), kOk);  // stopped
    device.CloseDevice();
}

}  // namespace
