#include "LyrWindowMath.h"

namespace mirel {

int RoundUpToMultiple(int value, int m)
{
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
