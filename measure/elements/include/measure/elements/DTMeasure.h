// Measurement arithmetic of the measuring view: length units, the image's
// calibration, the view/picture pixel mapping and the value text. Pure
// double-precision code, shared by the view's elements and the native tests.
#pragma once

#include <cstddef>

#include "measure/settings/ProgramCodes.h"

// Every division by a zoom, scale or magnification is skipped when the
// divisor is this close to zero.
const double DTNearZero = 1e-14;

inline bool IsNearZero(double x, double epsilon = DTNearZero) { return (x < 0 ? -x : x) <= epsilon; }

// Conversions into and out of centimetres, the base unit of every value.
// Codes other than 1..4 pass the value through unchanged.
double ToCentimetres(int unit, double value);
double FromCentimetres(int unit, double value);

// "cm", "mm", "um", "inch", "mil", "px"; "cm" for every other code.
const wchar_t* DTUnitName(int unit);

// Writes "<value with 3 decimals><unit name>" into buffer, never more than
// size wide characters including the terminating zero. Returns the length
// written (0 when size is 0).
int DTFormatValue(wchar_t* buffer, int size, double value, int unit);

// Calibration state of one image: centimetres per picture pixel at
// magnification 1, the optics' magnification, the calibration ruler's real
// length (centimetres) with the unit it is shown in, and whether the scale
// was given by a calibration at all.
struct DTCalibration {
    double scale = 1.0;
    double magnification = 1.0;
    double rulerLength = 0.0;
    int rulerUnit = DTUnitCentimetre;
    bool calibrated = false;

    // Derives the scale from a ruler of rulerPixels picture pixels that is
    // length long in the ruler's unit. Returns 1 when calibrated, 0 when the
    // ruler has no length or length is not positive.
    int CalibrateFromRuler(double rulerPixels, double length);
    // The same with the unit and magnification of a calibration record; the
    // ruler's unit and the magnification are taken over.
    int Calibrate(double rulerPixels, int unit, double length, double mag);
    // A scale the user gave (typed, or a stored ruler chosen): the picture
    // is calibrated, whatever the value. Non-positive values are refused.
    // Returns true when the scale or the calibrated state changed.
    bool SetScale(double value);
    // A scale kept without its state (a project file, the configuration's
    // last scale): only a scale other than the default one centimetre per
    // pixel can have come from a calibration. Refused like SetScale.
    bool TakeStoredScale(double value);
    bool SetMagnification(double value);

    // Until a ruler, a typed scale or a stored ruler gave the picture a real
    // scale, its lengths are pixels, not centimetres.
    bool IsCalibrated() const { return calibrated; }
    // The unit a length of an element in unit is shown in: pixels until the
    // picture is calibrated. Angle units stay.
    int ShownUnit(int unit) const
    {
        const bool angle = unit == DTUnitDecimalDegree || unit == DTUnitDegreeMinSec;
        return IsCalibrated() || angle ? unit : DTUnitPixel;
    }
    // A pixel length as shown in unit: pixels x scale in that unit, divided
    // by the magnification; in pixels the length itself.
    double Display(double pixels, int unit) const;
    // A view offset from the picture origin in centimetres, as the cursor
    // report shows it.
    double CursorCentimetres(double offset, double zoom) const;
};

// Mapping between view pixels and picture pixels of one image element:
// view = picture x zoom + origin.
struct DTViewMapping {
    double originX = 0.0;
    double originY = 0.0;
    double zoom = 1.0;

    void ViewToImage(float x, float y, float* ix, float* iy) const;
    void ImageToView(float x, float y, float* vx, float* vy) const;
};
