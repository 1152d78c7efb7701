/*
 * Turns a requested picture window, or a gain, into sensor register values, and mirrors finished
 * pictures line by line. Both window functions choose a grid from the subsampling value and use
 * RoundUpToMultiple to bring the extents onto it. The functions work on their arguments alone and
 * do not check a window against the sensor size, so the caller must pass one that fits.
 */
#include "device/models/lyr/math/LyrWindowMath.h"

namespace mirel {

int RoundUpToMultiple(int value, int m)
{
    // The remainder takes the sign of `value`: -5 with m = 4 leaves -1, and subtracting it gives
    // -4.
    const int rest = value % m;
    if (rest == 0)
        return value;
    return rest > 0 ? value + (m - rest) : value - rest;
}

Lyr752Window ComputeLyr752Window(int x, int y, int w, int fullW, int fullH, int subSample)
{
    constexpr int kSensorWidth = 752;
    constexpr int kSensorHeight = 480;
    Lyr752Window r;
    const int factor = subSample == 1 ? 2 : subSample == 2 ? 4 : 1;
    r.binning = factor == 2 ? 5 : factor == 4 ? 10 : 0;
    r.reg114 = factor == 1 ? 16 : 0;
    // Narrow lines get longer blanking, cut to a multiple of 4: w = 320 gives 343 / 4 * 4 = 340.
    r.hBlank = w < 570 ? (663 - w) / 4 * 4 : 64;
    r.vBlank = 45;
    const int c = kSensorWidth - fullW - x;
    const int row = kSensorHeight - fullH - y;
    if (factor == 1) {
        r.column = c + 1;
        r.row = row + 4;
        r.width = RoundUpToMultiple(fullW, 2);
        r.height = RoundUpToMultiple(fullH, 2);
    } else {
        const int m = factor == 2 ? 4 : 8;
        r.column = RoundUpToMultiple(c, m) + 1;
        r.row = RoundUpToMultiple(row, m) + 4;
        r.width = RoundUpToMultiple(fullW, m);
        r.height = RoundUpToMultiple(fullH, m);
    }
    return r;
}

}  // namespace mirel

#include <algorithm>
#include <cmath>

namespace mirel {

int LyrQ068GainCode(int gain)
{
    // Gain 45 is 15 steps into band 1: 4.5 + 3 = 7.5 dB, code 1727.
    const double db = 0.3 * (gain % 30) + 3.0 * (gain / 30);
    return static_cast<int>(4096.0 * std::pow(10.0, -db / 20.0));
}

void ReverseLines(uint8_t* frame, size_t bytes, int width, int height, int bytesPerSample)
{
    if (!frame || width <= 0 || height <= 0 || bytesPerSample <= 0)
        return;
    const size_t line = static_cast<size_t>(width) * static_cast<size_t>(bytesPerSample);
    const size_t lines = std::min(static_cast<size_t>(height), bytes / line);
    for (size_t y = 0; y < lines; ++y) {
        uint8_t* first = frame + y * line;
        // The indices meet in the middle, so an odd width leaves its centre sample in place.
        for (size_t a = 0, b = static_cast<size_t>(width) - 1; a < b; ++a, --b)
            std::swap_ranges(first + a * bytesPerSample, first + (a + 1) * bytesPerSample, first + b * bytesPerSample);
    }
}

LyrQ059Window ComputeLyrQ059Window(int x, int y, int width, int height, int subSample)
{
    // Skipping reads whole 2 x 2 cells every 4th or 8th line: the window
    // starts and extents move to that grid.
    const int grid = subSample == 1 ? 4 : subSample == 2 ? 8 : 2;
    // Each margin includes grid - 1, so the truncating division below rounds up: for y = 0 the
    // rows are 20, 20 and 24 for grids 2, 4 and 8.
    const int rowMargin = subSample == 1 ? 23 : subSample == 2 ? 31 : 21;
    const int columnMargin = subSample == 1 ? 35 : subSample == 2 ? 39 : 33;
    LyrQ059Window w;
    w.skip = subSample == 1 ? 1 : subSample == 2 ? 3 : 0;
    w.row = (y + rowMargin) / grid * grid;
    w.column = (x + columnMargin) / grid * grid;
    w.height = RoundUpToMultiple(height, grid) - 1;
    w.width = RoundUpToMultiple(width, grid) - 1;
    return w;
}

}  // namespace mirel
