/*
 * Turns pixel distances into lengths and text, and maps points between view and image. Centimetres
 * are the common unit: the scale is centimetres per pixel multiplied by the magnification, which
 * Display and CursorCentimetres divide out again. The calibration setters refuse values that are
 * not positive, NaN included, and then leave the state as it was.
 */
#include "measure/elements/DTMeasure.h"

#include <cmath>
#include <cstdio>

namespace {

// The inch and mil factors are the single-precision constants widened to
// double: stored calibrations were made with them, so values must match.
const double InchToCm = static_cast<double>(2.54f);
const double MilToCm = static_cast<double>(0.00254f);

}  // namespace

double ToCentimetres(int unit, double value)
{
    switch (unit) {
    case DTUnitMillimetre: return value / 10.0;
    case DTUnitMicrometre: return value / 10000.0;
    case DTUnitInch: return value * InchToCm;
    case DTUnitMil: return value * MilToCm;
    default: return value;
    }
}

double FromCentimetres(int unit, double value)
{
    switch (unit) {
    case DTUnitMillimetre: return value * 10.0;
    case DTUnitMicrometre: return value * 10000.0;
    case DTUnitInch: return value / InchToCm;
    case DTUnitMil: return value / MilToCm;
    default: return value;
    }
}

const wchar_t* DTUnitName(int unit)
{
    switch (unit) {
    case DTUnitMillimetre: return L"mm";
    case DTUnitMicrometre: return L"um";
    case DTUnitInch: return L"inch";
    case DTUnitMil: return L"mil";
    case DTUnitPixel: return L"px";
    default: return L"cm";
    }
}

int DTFormatValue(wchar_t* buffer, int size, double value, int unit)
{
    if (!buffer || size <= 0)
        return 0;
    // Narrow formatting keeps the text identical on both targets, whatever
    // the C runtime makes of wide format strings.
    char number[64];
    int n = std::snprintf(number, sizeof number, "%.3f", value);
    if (n < 0)
        n = 0;
    int out = 0;
    // snprintf returns the full length even when it cut the text at 63 characters, so the test for
    // the zero ends the copy there. 12.3456 in mm becomes "12.346mm" and returns 8.
    for (int i = 0; i < n && number[i] && out < size - 1; ++i)
        buffer[out++] = static_cast<wchar_t>(number[i]);
    for (const wchar_t* u = DTUnitName(unit); *u && out < size - 1; ++u)
        buffer[out++] = *u;
    buffer[out] = 0;
    return out;
}

int DTCalibration::CalibrateFromRuler(double rulerPixels, double length)
{
    if (!(length > 0) || !(rulerPixels > 0))
        return 0;
    // 10 mm over 200 pixels at magnification 2 gives 1 / 200 * 2 = 0.01, and Display turns 200
    // pixels back into 10 mm.
    scale = ToCentimetres(rulerUnit, length) / rulerPixels * magnification;
    calibrated = true;
    return 1;
}

int DTCalibration::Calibrate(double rulerPixels, int unit, double length, double mag)
{
    // A zero or negative length or magnification would leave every value of
    // the image zero, negative or undivided: refuse it like the setters do.
    if (!(rulerPixels > 0) || !(length > 0) || !(mag > 0))
        return 0;
    rulerUnit = unit;
    scale = ToCentimetres(unit, length) / rulerPixels * mag;
    magnification = mag;
    calibrated = true;
    return 1;
}

bool DTCalibration::SetScale(double value)
{
    // An equal value still counts as a change while uncalibrated, because the flag then turns
    // true.
    if (!(value > 0) || (value == scale && calibrated))
        return false;
    scale = value;
    calibrated = true;
    return true;
}

bool DTCalibration::TakeStoredScale(double value)
{
    if (!(value > 0))
        return false;
    // A stored scale of exactly 1.0 means an uncalibrated picture, so it is taken but clears the
    // flag.
    const bool stated = value != 1.0;
    if (value == scale && stated == calibrated)
        return false;
    scale = value;
    calibrated = stated;
    return true;
}

bool DTCalibration::SetMagnification(double value)
{
    if (!(value > 0) || value == magnification)
        return false;
    magnification = value;
    return true;
}

double DTCalibration::Display(double pixels, int unit) const
{
    // Pixels must leave before the conversion, which would return them as centimetres.
    if (unit == DTUnitPixel)
        return pixels;
    double v = FromCentimetres(unit, pixels * scale);
    if (!IsNearZero(magnification))
        v /= magnification;
    return v;
}

double DTCalibration::CursorCentimetres(double offset, double zoom) const
{
    double v = offset * scale;
    // The zoom is divided out as well: an offset of 300 at scale 0.01, magnification 2 and zoom
    // 1.5 gives 3 / 3 = 1 cm.
    double d = magnification * zoom;
    if (!IsNearZero(d))
        v /= d;
    return v;
}

void DTViewMapping::ViewToImage(float x, float y, float* ix, float* iy) const
{
    double dx = x - originX, dy = y - originY;
    // With a zoom near zero only the origin is taken off, which avoids a division by zero.
    if (!IsNearZero(zoom)) {
        dx /= zoom;
        dy /= zoom;
    }
    *ix = static_cast<float>(dx);
    *iy = static_cast<float>(dy);
}

void DTViewMapping::ImageToView(float x, float y, float* vx, float* vy) const
{
    *vx = static_cast<float>(x * zoom + originX);
    *vy = static_cast<float>(y * zoom + originY);
}
