#pragma once
// The 5 x 5 linear interpolation of Malvar, He and Cutler on the working
// plane, shared by the demosaic kernels and the colorimetric white balance.

#include <cstdint>

namespace sablon {

enum { kRed = 0, kGreen = 1, kBlue = 2 };

// Colour of a site by Bayer type and the parities of its row and column.
inline int SiteColor(int bayerType, int y, int x)
{
    static const uint8_t kSites[4][2][2] = {
        {{kGreen, kRed}, {kBlue, kGreen}},  // GRBG
        {{kBlue, kGreen}, {kGreen, kRed}},  // BGGR
        {{kRed, kGreen}, {kGreen, kBlue}},  // RGGB
        {{kGreen, kBlue}, {kRed, kGreen}},  // GBRG
    };
    return kSites[bayerType & 3][y & 1][x & 1];
}

// Half-up rounding after a division by 2^k, clamped to 0..255.
inline int Scaled(int s, int k)
{
    if (s <= 0)
        return 0;
    const int v = (s + (1 << (k - 1))) >> k;
    return v > 255 ? 255 : v;
}

// The three colours of pixel (y, x); p points at the pixel in a plane whose
// rows are stride bytes apart and which has two valid samples on every side.
// siteColor is the pixel's own colour; rowOther, for a green site, the
// colour that shares its row.
inline void Interpolate(const uint8_t* p, int stride, int siteColor, int rowOther, int rgb[3])
{
    const int c = p[0];
    const int n1 = p[-stride], s1 = p[stride], w1 = p[-1], e1 = p[1];
    const int n2 = p[-2 * stride], s2 = p[2 * stride], w2 = p[-2], e2 = p[2];
    const int d = p[-stride - 1] + p[-stride + 1] + p[stride - 1] + p[stride + 1];
    if (siteColor == kGreen) {
        const int horizontal = 10 * c + 8 * (w1 + e1) - 2 * d - 2 * (w2 + e2) + (n2 + s2);
        const int vertical = 10 * c + 8 * (n1 + s1) - 2 * d - 2 * (n2 + s2) + (w2 + e2);
        rgb[kGreen] = c;
        rgb[rowOther] = Scaled(horizontal, 4);
        rgb[rowOther == kRed ? kBlue : kRed] = Scaled(vertical, 4);
        return;
    }
    rgb[siteColor] = c;
    rgb[kGreen] = Scaled(4 * c + 2 * (n1 + s1 + w1 + e1) - (n2 + s2 + w2 + e2), 3);
    rgb[siteColor == kRed ? kBlue : kRed] = Scaled(12 * c + 4 * d - 3 * (n2 + s2 + w2 + e2), 4);
}

// For a row, the colour that is not green in it.
inline int RowColor(int bayerType, int y)
{
    const int a = SiteColor(bayerType, y, 0);
    return a == kGreen ? SiteColor(bayerType, y, 1) : a;
}

}  // namespace sablon
