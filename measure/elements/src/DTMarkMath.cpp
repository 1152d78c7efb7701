/*
 * Works out the lines, vertices, captions and integer positions of marks laid over a picture. The
 * functions share no state: each fills arrays or pointers supplied by its caller or returns a
 * small struct. Caption positions and cross arms are clamped to the int range before they are
 * narrowed.
 */
#include "measure/elements/DTMarkMath.h"

#include <algorithm>
#include <climits>
#include <cwchar>

int DTGridLines(int mode, float w, float h, DTLineF lines[3])
{
    switch (mode) {
    case DTGridCross:
        lines[0] = DTLineF{{0, h / 2}, {w, h / 2}};
        lines[1] = DTLineF{{w / 2, 0}, {w / 2, h}};
        return 2;
    case DTGridQuarters:
        lines[0] = DTLineF{{0, h / 2}, {w, h / 2}};
        lines[1] = DTLineF{{w / 4, 0}, {w / 4, h}};
        lines[2] = DTLineF{{3 * w / 4, 0}, {3 * w / 4, h}};
        return 3;
    default: return 0;
    }
}

void DTRegionOutline(const DTRect& rc, uint32_t color, DTTVertex out[5])
{
    const int xs[5] = {rc.left, rc.right, rc.right, rc.left, rc.left};
    const int ys[5] = {rc.top, rc.top, rc.bottom, rc.bottom, rc.top};
    // The first corner comes again as the fifth, so the five vertices drawn as a strip close the
    // rectangle.
    for (int i = 0; i < 5; ++i)
        out[i] = DTTVertex{static_cast<float>(xs[i]), static_cast<float>(ys[i]), 0.0f, 1.0f, color};
}

void DTCrossCaption(wchar_t* out, size_t size, int number, uint32_t x, uint32_t y)
{
    if (!out || size == 0)
        return;
    // swprintf fails instead of cutting when the text does not fit; the
    // caption is then cut by hand.
    wchar_t text[64];
    std::swprintf(text, 64, L"%d [%d, %d]", number, static_cast<int>(x), static_cast<int>(y));
    const size_t n = std::min(std::wcslen(text), size - 1);
    std::wmemcpy(out, text, n);
    out[n] = 0;
}

void DTCrossCaptionPosition(int originX, int originY, float zoom, uint32_t x, uint32_t y, int* viewX, int* viewY)
{
    const float vx = static_cast<float>(originX) + zoom * static_cast<float>(x) + 0.5f;
    const float vy = static_cast<float>(originY) + zoom * static_cast<float>(y) + 0.5f;
    const auto toInt = [](float v) {
        // The comparison is negated so that NaN also ends here and gives INT_MIN; casting it to
        // int would be undefined.
        if (!(v > static_cast<float>(INT_MIN)))
            return INT_MIN;
        if (!(v < static_cast<float>(INT_MAX)))
            return INT_MAX;
        return static_cast<int>(v);
    };
    if (viewX)
        *viewX = toInt(vx);
    if (viewY)
        *viewY = toInt(vy);
}

DTCrossArms DTCrossArmEnds(uint32_t x, uint32_t y, int radiusX, int radiusY)
{
    const auto fit = [](long long v) {
        return static_cast<int>(std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX));
    };
    // Sums are taken in 64 bits because x and y are unsigned: 4294967295 plus a radius of 10 ends
    // as INT_MAX, and 5 less 10 as -5.
    const long long cx = x, cy = y;
    return DTCrossArms{fit(cx - radiusX), fit(cx + radiusX), fit(cy - radiusY), fit(cy + radiusY)};
}
