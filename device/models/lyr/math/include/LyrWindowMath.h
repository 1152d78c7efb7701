#pragma once
// Window arithmetic of the LYR camera models. Free of Windows headers so
// that the native sanitizer build checks it.

namespace mirel {

// Rounds to a multiple of `m` (positive), towards plus infinity; negative
// values too.
int RoundUpToMultiple(int value, int m);

// What the 752 x 480 sensor of Q063 and Q099 is told for a window: the read
// mode's binning field, register 114, the blanking and the window registers.
// The window starts count from the far edges of the sensor.
struct Lyr752Window {
    int binning = 0;     // register 13 bits 0-3
    int reg114 = 0;
    int hBlank = 0;      // register 5
    int vBlank = 0;      // register 6
    int column = 0;      // register 1
    int row = 0;         // register 2
    int height = 0;      // register 3
    int width = 0;       // register 4
};

// `w` is the width the region getter returned (halved with binning),
// `fullW` x `fullH` the window records themselves, `subSample` the
// SubSampleX value.
Lyr752Window ComputeLyr752Window(int x, int y, int w, int fullW, int fullH, int subSample);

}  // namespace mirel
