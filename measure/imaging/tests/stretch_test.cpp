/*
 * Checks CImage::Stretch against two slow models byte for byte, and against worked values for
 * weights, sample positions, uniform pictures and unusual sizes. ModelBilinear and ModelBicubic do
 * the fixed-point arithmetic one channel at a time, with every truncation and saturation in a set
 * order, because the comparison allows no difference at all. Positions carry 16 fraction bits, of
 * which the top eight choose the weights. The bicubic model takes its weights from CubicWeight,
 * whose values a separate test pins to fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Quadrel/Image.h"
#include "cubic_weights.h"

using Quadrel::CImage;

namespace {

// Four bytes to a pixel, in the order blue, green, red, alpha. The position is not checked, so
// callers must stay inside the picture.
const uint8_t* Px(const CImage& image, int x, int y) { return image.GetBits() + y * image.GetPitch() + x * 4; }

void Fill(CImage& image, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            uint8_t* p = image.GetBits() + y * image.GetPitch() + x * 4;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
}

// Plain model of the two scalers, one byte at a time.
int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::min(32767, std::max(-32768, v))); }

// The step is (source size - 1) / destination size, so even the last sample falls short of the
// last source column and ix + 1 stays inside. From 2 to 5 columns the step is 13107 and the last
// position 52428, still in column 0. The source must be at least two pixels wide and high, or ix +
// 1 and iy + 1 would lie outside.
void ModelBilinear(const CImage& src, CImage& dst)
{
    const int64_t sx = (static_cast<int64_t>(src.GetWidth() - 1) * 65536) / dst.GetWidth();
    const int64_t sy = (static_cast<int64_t>(src.GetHeight() - 1) * 65536) / dst.GetHeight();
    for (int j = 0; j < dst.GetHeight(); ++j)
        for (int i = 0; i < dst.GetWidth(); ++i) {
            const int64_t x = i * sx, y = j * sy;
            const int ix = static_cast<int>(x >> 16), iy = static_cast<int>(y >> 16);
            // Fractions run from 0 to 255 and each pair of weights adds up to 256: position 52428
            // gives 204, so the right pixel weighs 204 and the left one 52.
            const int fx = static_cast<int>((x >> 8) & 255), fy = static_cast<int>((y >> 8) & 255);
            for (int c = 0; c < 4; ++c) {
                // Blends across first and then down, dropping the low bits after each blend.
                // Another order or one common rounding at the end could differ by a level and fail
                // the exact comparison.
                const int top = (Px(src, ix, iy)[c] * (256 - fx) + Px(src, ix + 1, iy)[c] * fx) >> 8;
                const int bottom = (Px(src, ix, iy + 1)[c] * (256 - fx) + Px(src, ix + 1, iy + 1)[c] * fx) >> 8;
                const_cast<uint8_t*>(Px(dst, i, j))[c] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy) >> 8);
            }
        }
}

// Blends 4 x 4 source pixels for each destination pixel, first across each row and then down.
// Scale of the numbers for a uniform 200 with full weight 16384: 200 x 128 x 16384 >> 16 is 6400,
// the vertical weight makes it 1600, and the final shift by 3 returns 200.
void ModelBicubic(const CImage& src, CImage& dst)
{
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int64_t sx = (static_cast<int64_t>(sw) * 65536) / dst.GetWidth() + 1;
    const int64_t sy = (static_cast<int64_t>(sh) * 65536) / dst.GetHeight() + 1;
    auto w = [](int i) { return Quadrel::CubicWeight(i); };
    for (int j = 0; j < dst.GetHeight(); ++j)
        for (int i = 0; i < dst.GetWidth(); ++i) {
            // Lines up the centres of the pixels: half a step less half a source pixel. From 6 to
            // 13 columns the step is 30248 and column 0 starts at -17644, left of the picture. The
            // right shift rounds down, so ix is -1 and fx 187, a fraction that still counts
            // rightwards from ix.
            const int64_t x = (sx >> 1) - 32768 + i * sx, y = (sy >> 1) - 32768 + j * sy;
            const int64_t ix = x >> 16, iy = y >> 16;
            const int fx = static_cast<int>((x >> 8) & 255), fy = static_cast<int>((y >> 8) & 255);
            // The four taps lie at ix - 1 to ix + 2, and each weight is looked up by its distance
            // from the sample in 1/256 of a pixel.
            const int wx[4] = {w(256 + fx), w(fx), w(256 - fx), w(512 - fx)};
            const int wy[4] = {w(256 + fy), w(fy), w(256 - fy), w(512 - fy)};
            for (int c = 0; c < 4; ++c) {
                int16_t acc = 0;
                for (int r = 0; r < 4; ++r) {
                    int16_t h[4];
                    for (int t = 0; t < 4; ++t) {
                        const int64_t col = ix - 1 + t, row = iy - 1 + r;
                        const int cc = static_cast<int>(std::clamp<int64_t>(col, 0, sw - 1));
                        const int rr = static_cast<int>(std::clamp<int64_t>(row, 0, sh - 1));
                        const bool inside = col == cc && row == rr;
                        // Colour outside the picture repeats the nearest edge pixel, but alpha
                        // outside counts as 0, so the borders of an opaque picture become partly
                        // transparent.
                        const int p = (c == 3 && !inside) ? 0 : Px(src, cc, rr)[c];
                        h[t] = static_cast<int16_t>((p * 128 * wx[t]) >> 16);
                    }
                    // Adds in pairs and saturates after each addition. As saturation depends on
                    // the order, the grouping is part of the result.
                    const int16_t sum = Sat16(Sat16(h[0] + h[1]) + Sat16(h[2] + h[3]));
                    // The shift drops the fraction once for each row, which is why a uniform
                    // picture can come out one level darker.
                    acc = Sat16(acc + ((sum * wy[r]) >> 16));
                }
                // Negative weights can push the sum below 0 or above 255 beside sharp edges, so it
                // is clamped before it becomes a byte.
                const_cast<uint8_t*>(Px(dst, i, j))[c] = static_cast<uint8_t>(std::clamp(acc >> 3, 0, 255));
            }
        }
}

}  // namespace

TEST(StretchTest, BothScalersMatchTheModelForEnlargingAndReducing)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {3, 7}, {6, 5}, {13, 11}, {21, 4}, {40, 33}};
    for (auto [sw, sh] : sizes)
        for (auto [dw, dh] : sizes) {
            // Equal sizes are copied rather than scaled, so the models do not apply;
            // EqualSizesCopyWhateverSmoothSays covers them.
            if (sw == dw && sh == dh)
                continue;
            CImage source(sw, sh);
            // Fills the buffer as one run of bytes, which relies on rows without padding, as do
            // the comparisons of whole buffers below. The mixed pattern makes neighbouring pixels
            // differ, so a sample taken one pixel off shows.
            for (int i = 0; i < sw * sh * 4; ++i)
                source.GetBits()[i] = static_cast<uint8_t>((i * 151 + sw * 7) ^ (i >> 3));
            for (bool smooth : {false, true}) {
                // The bilinear model reads a second pixel in each direction; DegenerateSizes looks
                // at a thin source instead.
                if (!smooth && (sw < 2 || sh < 2))
                    continue;
                CImage actual(dw, dh), expected(dw, dh);
                source.Stretch(actual, smooth);
                if (smooth) {
                    ModelBicubic(source, expected);
                } else {
                    ModelBilinear(source, expected);
                }
                ASSERT_EQ(0, std::memcmp(actual.GetBits(), expected.GetBits(), static_cast<size_t>(dw) * dh * 4))
                    << sw << "x" << sh << " -> " << dw << "x" << dh << (smooth ? " bicubic" : " bilinear");
            }
        }
}

// Pictures large enough that the scalers' row buffers serve many rows, each
// way in each direction.
TEST(StretchTest, LargerPicturesMatchTheModel)
{
    // Enlarges both ways, reduces both ways, then widens while reducing the height.
    const std::pair<int, int> sizes[][2] = {{{150, 101}, {257, 203}}, {{257, 203}, {150, 101}}, {{97, 300}, {301, 77}}};
    for (const auto& size : sizes) {
        const auto [sw, sh] = size[0];
        const auto [dw, dh] = size[1];
        CImage source(sw, sh);
        for (int i = 0; i < sw * sh * 4; ++i)
            source.GetBits()[i] = static_cast<uint8_t>((i * 151 + sw * 7) ^ (i >> 3));
        for (bool smooth : {false, true}) {
            CImage actual(dw, dh), expected(dw, dh);
            source.Stretch(actual, smooth);
            if (smooth) {
                ModelBicubic(source, expected);
            } else {
                ModelBilinear(source, expected);
            }
            ASSERT_EQ(0, std::memcmp(actual.GetBits(), expected.GetBits(), static_cast<size_t>(dw) * dh * 4))
                << sw << "x" << sh << " -> " << dw << "x" << dh << (smooth ? " bicubic" : " bilinear");
        }
    }
}

// The index is a distance in 1/256 of a pixel and 16384 stands for a weight of 1. The weights fall
// to 0 at one pixel, are negative between one and two, and end at 0.
TEST(StretchTest, CubicWeights)
{
    struct Case {
        int index, weight;
    } cases[] = {{0, 16384}, {64, 14592},  {128, 10240}, {192, 4864}, {255, 64}, {256, 0},
                 {257, -63}, {320, -2303}, {384, -2047}, {448, -767}, {511, 0},  {512, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Quadrel::CubicWeight(c.index), c.weight) << c.index;
    // The four weights of any sample must add up to 1, with at most 2 units of rounding above it.
    // For f = 64 they are -2303, 14592, 4864 and -767, which makes 16386.
    for (int f = 0; f < 256; ++f) {
        const int sum = Quadrel::CubicWeight(256 + f) + Quadrel::CubicWeight(f) + Quadrel::CubicWeight(256 - f) +
                        Quadrel::CubicWeight(512 - f);
        EXPECT_GE(sum, 16384) << f;
        EXPECT_LE(sum, 16386) << f;
    }
}

TEST(StretchTest, EqualSizesCopyWhateverSmoothSays)
{
    // Bicubic scaling would fade alpha at the borders, so identical bytes with smooth set show
    // that the picture was copied.
    for (bool smooth : {false, true}) {
        CImage source(5, 4);
        for (int i = 0; i < 5 * 4 * 4; ++i)
            source.GetBits()[i] = static_cast<uint8_t>(i * 7);
        CImage destination(5, 4);
        source.Stretch(destination, smooth);
        EXPECT_EQ(0, std::memcmp(source.GetBits(), destination.GetBits(), 80));
    }
}

TEST(StretchTest, BilinearSamplePositionsAndWeights)
{
    // 2 x 2 source, blue holds 0 / 100 across and green 0 / 200 down.
    CImage source(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = source.GetBits() + y * 8 + x * 4;
            p[0] = static_cast<uint8_t>(x * 100);
            p[1] = static_cast<uint8_t>(y * 200);
            p[2] = 50;
            p[3] = 255;
        }
    CImage destination(5, 3);
    // Worked through, blue in column 4 is 20400 >> 8 = 79 and green in row 2 is 34000 >> 8 = 132.
    source.Stretch(destination, false);
    // Column 4: X = 4 x 13107, fx 204; row 2: Y = 2 x 21845, fy 170.
    EXPECT_EQ(Px(destination, 4, 0)[0], (0 * (256 - 204) + 100 * 204) >> 8);
    EXPECT_EQ(Px(destination, 0, 2)[1], (0 * (256 - 170) + 200 * 170) >> 8);
    EXPECT_EQ(Px(destination, 0, 0)[0], 0);
    EXPECT_EQ(Px(destination, 2, 1)[2], 50);
}

TEST(StretchTest, UniformPictureEnlargedBicubically)
{
    CImage source(6, 5);
    Fill(source, 200, 100, 50, 255);
    CImage smooth(13, 11);
    source.Stretch(smooth, true);
    EXPECT_EQ(Px(smooth, 6, 5)[0], 200);
    EXPECT_EQ(Px(smooth, 6, 5)[1], 100);
    EXPECT_EQ(Px(smooth, 6, 5)[2], 50);
    // At the corner only 2 of the 4 taps each way lie inside the source. Their weights come to
    // about 0.73, and 255 x 0.73 x 0.73 is close to 135.
    EXPECT_EQ(Px(smooth, 0, 0)[3], 135);
    int lost = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            const uint8_t* p = Px(smooth, x, y);
            EXPECT_GE(p[0], 199);
            EXPECT_LE(p[0], 200);
            lost += p[0] == 199 && p[1] == 99 && p[2] == 49;
            // Here at most an outermost tap falls outside the source. Its weight is zero or
            // negative, so counting it as 0 cannot lower alpha.
            if (x >= 2 && x <= 10 && y >= 2 && y <= 8) {
                EXPECT_GE(p[3], 254);
            }
        }
    // Asks for more than 71 of the 143 pixels to be one level down in all three colours. A scaler
    // that rounds to nearest would fail here, so this pins the truncation itself.
    EXPECT_GT(lost, 13 * 11 / 2);

    // Bilinear weights add up to exactly 256, so a uniform picture comes back unchanged, alpha and
    // borders included.
    CImage plain(13, 11);
    source.Stretch(plain, false);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(0, std::memcmp(Px(plain, x, y), "\xC8\x64\x32\xFF", 4));
}

TEST(StretchTest, DegenerateSizes)
{
    CImage thin(1, 4);
    Fill(thin, 10, 20, 30, 255);
    CImage bilinear(3, 3);
    // Gives the destination a known value, so that the check below can tell that Stretch wrote
    // nothing for a source one pixel wide.
    Fill(bilinear, 1, 1, 1, 1);
    thin.Stretch(bilinear, false);
    EXPECT_EQ(Px(bilinear, 1, 1)[0], 1);  // untouched
    CImage bicubic(3, 3);
    thin.Stretch(bicubic, true);
    EXPECT_NEAR(Px(bicubic, 0, 1)[2], 30, 1);  // clamped neighbourhood, colour kept
    EXPECT_LT(Px(bicubic, 0, 1)[3], 255);      // alpha fades where taps were clamped

    CImage source(4, 4);
    Fill(source, 9, 9, 9, 9);
    CImage negative;
    // Sets the members directly to get a negative size with no buffer behind it. Stretch must
    // return without touching or allocating one.
    negative.m_nWidth = -3;
    negative.m_nHeight = 2;
    source.Stretch(negative, true);
    EXPECT_EQ(negative.GetBits(), nullptr);
    CImage zero;
    zero.Create(0, 5);
    source.Stretch(zero, false);
    source.Stretch(zero, true);
    EXPECT_EQ(zero.GetBits(), nullptr);
}

// Sources of 32,768 pixels and more do not overflow the fixed-point positions.
TEST(StretchTest, WideSourcesKeepTheirPositions)
{
    // 40,000 x 65,536 is about 2.6 billion, more than a signed 32-bit number holds. Dividing x by
    // 157 keeps the ramp within a byte, as 39,999 / 157 is 254.
    const int width = 40000;
    CImage source(width, 2);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 2; ++y)
            source.GetBits()[y * source.GetPitch() + x * 4] = static_cast<uint8_t>(x / 157);
    for (bool smooth : {false, true}) {
        CImage destination(4, 2);
        source.Stretch(destination, smooth);
        // Bilinear puts destination column i on source column i x 39,999 / 4,
        // bicubic the centres on each other: (i + 0.5) x 10,000 - 0.5.
        const int column3 = smooth ? 34999 : 29999;
        // The expected blues are 191 and 0 for bilinear, 222 and 31 for bicubic. The ramp climbs
        // one level every 157 columns, so a tolerance of 1 still catches a position that is far
        // off.
        const int column0 = smooth ? 4999 : 0;
        EXPECT_NEAR(Px(destination, 3, 0)[0], column3 / 157, 1) << smooth;
        EXPECT_NEAR(Px(destination, 0, 0)[0], column0 / 157, 1) << smooth;
    }
}
