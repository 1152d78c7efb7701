#include "measure/elements/DTMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::wstring Format(double value, int unit)
{
    wchar_t buf[256];
    DTFormatValue(buf, 256, value, unit);
    return buf;
}

TEST(Units, ConversionsAndNames)
{
    struct Case {
        int unit;
        double cmPerUnit;
        const wchar_t* name;
    } cases[] = {
        {0, 1.0, L"cm"},
        {1, 0.1, L"mm"},
        {2, 0.0001, L"um"},
        {3, 2.5399999618530273, L"inch"},
        {4, 0.0025400000158697367, L"mil"},
        {5, 1.0, L"cm"},
        {6, 1.0, L"cm"},
        {7, 1.0, L"px"},
        {8, 1.0, L"cm"},
        {-1, 1.0, L"cm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_DOUBLE_EQ(ToCentimetres(c.unit, 3.0), 3.0 * c.cmPerUnit);
        EXPECT_DOUBLE_EQ(FromCentimetres(c.unit, 3.0 * c.cmPerUnit), 3.0);
        EXPECT_EQ(std::wstring(DTUnitName(c.unit)), c.name);
    }
    // The inch factor is the widened float, not the exact decimal.
    EXPECT_NE(ToCentimetres(3, 1.0), 2.54);
}

TEST(Units, FormatIsBounded)
{
    EXPECT_EQ(Format(0.5, 3), L"0.500inch");
    EXPECT_EQ(Format(-1.23456, 1), L"-1.235mm");
    wchar_t small[6];
    EXPECT_EQ(DTFormatValue(small, 6, 12.5, 3), 5);
    EXPECT_EQ(std::wstring(small), L"12.50");
    wchar_t guard[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(DTFormatValue(guard, 1, 1.0, 0), 0);
    EXPECT_EQ(guard[0], 0);
    EXPECT_EQ(guard[1], L'x');
    // A huge value is cut, never overruns.
    wchar_t buf[16];
    DTFormatValue(buf, 16, 1e300, 0);
    EXPECT_EQ(std::wstring(buf).size(), 15u);
}

TEST(Calibration, RulerOfOneInch)
{
    DTCalibration cal;
    cal.rulerUnit = 3;
    ASSERT_EQ(cal.CalibrateFromRuler(254.0, 1.0), 1);
    EXPECT_EQ(cal.scale, 0.009999999849815068);
    EXPECT_EQ(Format(cal.Display(127.0, 3), 3), L"0.500inch");
    EXPECT_EQ(Format(cal.Display(127.0, 0), 0), L"1.270cm");
}

// Until the picture is calibrated, lengths are its pixels, whatever the
// element's unit and the optics; angles keep their units.
TEST(Calibration, UncalibratedLengthsArePixels)
{
    DTCalibration cal;
    cal.magnification = 4.0;
    EXPECT_FALSE(cal.IsCalibrated());
    for (int unit : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(unit);
        const int shown = cal.ShownUnit(unit);
        EXPECT_EQ(shown, DTUnitPixel);
        EXPECT_EQ(Format(cal.Display(300.0, shown), shown), L"300.000px");
    }
    EXPECT_EQ(cal.ShownUnit(DTUnitDecimalDegree), DTUnitDecimalDegree);
    EXPECT_EQ(cal.ShownUnit(DTUnitDegreeMinSec), DTUnitDegreeMinSec);

    ASSERT_EQ(cal.CalibrateFromRuler(100.0, 2.0), 1);
    EXPECT_TRUE(cal.IsCalibrated());
    EXPECT_EQ(cal.ShownUnit(1), 1);
    EXPECT_EQ(Format(cal.Display(50.0, cal.ShownUnit(0)), cal.ShownUnit(0)), L"1.000cm");
}

// Calibrated is what was done to the picture, not what its scale is: a ruler
// of exactly one centimetre per pixel calibrates, and so does a typed scale
// or a chosen stored ruler of that value. A scale kept without that state (a
// project file, the last scale of the configuration) can only tell by its
// value.
TEST(Calibration, CalibratedIsAStateNotAScale)
{
    struct Case {
        const char* what;
        void (*apply)(DTCalibration&);
        bool calibrated;
        const wchar_t* shown;  // 200 pixels in millimetres
    };
    const Case cases[] = {
        {"nothing done", [](DTCalibration&) {}, false, L"200.000px"},
        {"ruler of 1 cm per pixel", [](DTCalibration& c) { c.CalibrateFromRuler(100.0, 100.0); }, true, L"2000.000mm"},
        {"record of 1 cm per pixel", [](DTCalibration& c) { c.Calibrate(10.0, DTUnitMillimetre, 100.0, 1.0); }, true,
         L"2000.000mm"},
        {"typed scale of 1 cm per pixel", [](DTCalibration& c) { c.SetScale(1.0); }, true, L"2000.000mm"},
        {"stored scale of 1 cm per pixel", [](DTCalibration& c) { c.TakeStoredScale(1.0); }, false, L"200.000px"},
        {"stored scale of 0.01 cm per pixel", [](DTCalibration& c) { c.TakeStoredScale(0.01); }, true, L"20.000mm"},
        {"calibrated, then a stored default",
         [](DTCalibration& c) {
             c.SetScale(0.01);
             c.TakeStoredScale(1.0);
         },
         false, L"200.000px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DTCalibration cal;
        c.apply(cal);
        EXPECT_EQ(cal.IsCalibrated(), c.calibrated);
        const int shown = cal.ShownUnit(DTUnitMillimetre);
        EXPECT_EQ(Format(cal.Display(200.0, shown), shown), c.shown);
    }
    DTCalibration cal;
    EXPECT_TRUE(cal.SetScale(1.0));  // the value stays, the state changes
    EXPECT_FALSE(cal.SetScale(1.0));
}

TEST(Calibration, RefusedInputsChangeNothing)
{
    DTCalibration cal;
    cal.scale = 0.5;
    cal.magnification = 2.0;
    EXPECT_EQ(cal.CalibrateFromRuler(0.0, 1.0), 0);
    EXPECT_EQ(cal.CalibrateFromRuler(100.0, 0.0), 0);
    EXPECT_EQ(cal.CalibrateFromRuler(100.0, -2.0), 0);
    EXPECT_EQ(cal.Calibrate(0.0, 1, 5.0, 3.0), 0);
    EXPECT_EQ(cal.Calibrate(100.0, 1, 0.0, 3.0), 0);
    EXPECT_EQ(cal.Calibrate(100.0, 1, 5.0, 0.0), 0);
    EXPECT_FALSE(cal.SetScale(0.0));
    EXPECT_FALSE(cal.SetScale(-1.0));
    EXPECT_FALSE(cal.SetMagnification(-3.0));
    EXPECT_FALSE(cal.SetMagnification(2.0));  // unchanged
    EXPECT_EQ(cal.scale, 0.5);
    EXPECT_EQ(cal.magnification, 2.0);
    EXPECT_EQ(cal.rulerUnit, 0);
}

TEST(Calibration, MagnificationRescalesValues)
{
    DTCalibration cal;
    ASSERT_EQ(cal.Calibrate(200.0, 1, 10.0, 10.0), 1);  // 10 mm over 200 px at 10x
    EXPECT_EQ(cal.rulerUnit, 1);
    EXPECT_DOUBLE_EQ(cal.Display(200.0, 1), 10.0);
    ASSERT_TRUE(cal.SetMagnification(5.0));
    EXPECT_DOUBLE_EQ(cal.Display(200.0, 1), 20.0);
    // Calibrating from the ruler keeps the magnification in the scale.
    cal.rulerUnit = 0;
    ASSERT_EQ(cal.CalibrateFromRuler(100.0, 1.0), 1);
    EXPECT_DOUBLE_EQ(cal.scale, 0.05);
    EXPECT_DOUBLE_EQ(cal.Display(100.0, 0), 1.0);
}

TEST(Calibration, CursorAndNearZeroDivisors)
{
    DTCalibration cal;
    cal.scale = 0.01;
    cal.magnification = 2.0;
    EXPECT_DOUBLE_EQ(cal.CursorCentimetres(400.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(cal.CursorCentimetres(400.0, 0.0), 4.0);
    cal.magnification = 1e-15;
    EXPECT_DOUBLE_EQ(cal.Display(100.0, 0), 1.0);
}

TEST(ViewMapping, RoundTripAndZeroZoom)
{
    DTViewMapping m;
    m.originX = 10;
    m.originY = 20;
    m.zoom = 2.0;
    float ix, iy, vx, vy;
    m.ViewToImage(110.0f, 60.0f, &ix, &iy);
    EXPECT_FLOAT_EQ(ix, 50.0f);
    EXPECT_FLOAT_EQ(iy, 20.0f);
    m.ImageToView(ix, iy, &vx, &vy);
    EXPECT_FLOAT_EQ(vx, 110.0f);
    EXPECT_FLOAT_EQ(vy, 60.0f);
    m.zoom = 1e-15;
    m.ViewToImage(110.0f, 60.0f, &ix, &iy);
    EXPECT_FLOAT_EQ(ix, 100.0f);
    EXPECT_FLOAT_EQ(iy, 40.0f);
}

}  // namespace
