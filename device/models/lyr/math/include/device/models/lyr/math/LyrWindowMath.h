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
    int binning = 0;  // register 13 bits 0-3
    int reg114 = 0;
    int hBlank = 0;  // register 5
    int vBlank = 0;  // register 6
    int column = 0;  // register 1
    int row = 0;     // register 2
    int height = 0;  // register 3
    int width = 0;   // register 4
};

// `w` is the width the region getter returned (halved with binning),
// `fullW` x `fullH` the window records themselves, `subSample` the
// SubSampleX value.
Lyr752Window ComputeLyr752Window(int x, int y, int w, int fullW, int fullH, int subSample);

}  // namespace mirel

#include <cstddef>
#include <cstdint>

namespace mirel {

// Q068's gain code: 4096 attenuated by 0.3 dB a step within a band of 30
// and 3 dB a band, truncated. Defined for gains 0-119.
int LyrQ068GainCode(int gain);

// Reverses the samples of each line of a `width` x `height` picture of
// `bytesPerSample`-byte samples in place, the bytes of a sample kept in
// order. Only lines wholly inside the `bytes` of the frame are touched.
void ReverseLines(uint8_t* frame, size_t bytes, int width, int height, int bytesPerSample);

// What Q059's 2048 x 1536 sensor is told for a window: row and column
// starts behind its dark margins, the extents less one, and the skip field
// of its read-mode registers 34 and 35.
struct LyrQ059Window {
    int row = 0;     // register 1
    int column = 0;  // register 2
    int height = 0;  // register 3
    int width = 0;   // register 4
    int skip = 0;    // bits 0-2 of registers 34 and 35
};
LyrQ059Window ComputeLyrQ059Window(int x, int y, int width, int height, int subSample);

}  // namespace mirel
