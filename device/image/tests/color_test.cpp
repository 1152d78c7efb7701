// The colour matrix and the colorimetric white balance.
#include <gtest/gtest.h>

#include <cmath>

#include "image_test_util.h"

using namespace sablontest;

namespace {

// Fixed() holds the elements in units of 1/64, so 64 stands for 1.0.
void ExpectFixed(const CColorMatrix& m, const int want[16])
{
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m.Fixed()[k], want[k]) << "element " << k;
}

TEST(ColorMatrix, StartsWithTheFactoryCorrection)
{
    CColorMatrix m;
    const int want[16] = {87, -16, -6, 0, -14, 90, -20, 0, -9, -10, 91, 0, 0, 0, 0, 64};
    ExpectFixed(m, want);
    m.SetColorCorrection(0);
    const int identity[16] = {64, 0, 0, 0, 0, 64, 0, 0, 0, 0, 64, 0, 0, 0, 0, 64};
    ExpectFixed(m, identity);
}

TEST(ColorMatrix, BrightnessIsAnOffsetInLevels)
{
    // The filter hands brightness + 255 to the matrix.
    for (auto [brightness, levels] : {std::pair{300, 255}, {-20, -20}, {0, 0}}) {
        // The offsets sit in elements 12 to 14, in 1/64 of a level. Brightness 300 is held to 255,
        // giving 255 x 64 = 16320, which still fits 16 bits.
        CFilterBayer filter;
        filter.SetColorCorrection(0);
        filter.SetBrightness(brightness);
        const int16_t* f = filter.GetColorMatrix().Fixed();
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(f[12 + j], levels * 64) << brightness;
    }
}

TEST(ColorMatrix, LowestSaturationGivesLuminance)
{
    // Each output channel becomes 0.3086 R + 0.6094 G + 0.0820 B, also
    // through the colour correction, whose columns sum to 1.
    for (int correction : {0, 1}) {
        CFilterBayer filter;
        filter.SetColorCorrection(correction);
        filter.SetSaturation(-10);
        // Element 4 * i + j is the share of input i in output j, so the expected value depends on
        // i alone.
        const float* f = filter.GetColorMatrix().Composed();
        const float luminance[3] = {0.3086f, 0.6094f, 0.0820f};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(f[4 * i + j], luminance[i], 1e-5) << correction << ": " << i << "," << j;
    }
}

TEST(ColorMatrix, FullTurnOfHueIsIdentity)
{
    for (int hue : {0, 360}) {
        CColorMatrix m;
        m.SetColorCorrection(0);
        m.SetHue(hue);
        const float* f = m.Composed();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(f[k], (k % 5 == 0) ? 1.0f : 0.0f, 1e-5) << hue << " element " << k;
    }
    // A half turn keeps grey grey.
    CColorMatrix m;
    m.SetColorCorrection(0);
    m.SetHue(180);
    const float* f = m.Composed();
    // The shares of the three inputs add up to 1 for each output, so equal inputs come out
    // unchanged.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(f[j] + f[4 + j] + f[8 + j], 1.0f, 1e-5);
}

TEST(ColorMatrix, ElementsAreColumnThenRowOfTheCorrection)
{
    CColorMatrix m;
    m.SetColorMatrixElement(2, 1, 0.5f);
    float v = 0;
    m.GetColorMatrixElement(2, 1, &v);
    EXPECT_EQ(v, 0.5f);
    // Column 2 of row 1 is element 6, and 0.5 x 64 = 32 replaces the factory's -20.
    EXPECT_EQ(m.Fixed()[4 * 1 + 2], 32);
    // Column 4 and row -1 lie outside the 3 x 3 correction. Both calls must be ignored, so element
    // 6 stays the one difference.
    m.SetColorMatrixElement(4, 0, 9.0f);
    m.SetColorMatrixElement(0, -1, 9.0f);
    const int want[16] = {87, -16, -6, 0, -14, 90, 32, 0, -9, -10, 91, 0, 0, 0, 0, 64};
    ExpectFixed(m, want);
}

TEST(WhiteBalance, SrgbTable)
{
    BuildSrgbGammaTable();
    EXPECT_EQ(g_srgbGammaTable[0], 0);
    // Level 1 gives about 12.7, cut to 12. At 255 the formula ends just below 255 in double
    // arithmetic and is cut to 254.
    EXPECT_EQ(g_srgbGammaTable[1], 12);
    EXPECT_EQ(g_srgbGammaTable[128], 187);
    EXPECT_EQ(g_srgbGammaTable[255], 254);
}

TEST(WhiteBalance, ColorimetricOfGreyIsNeutral)
{
    for (int method : {1, 2})
        for (int type = 0; type < 4; ++type) {
            CFilterBayer filter;
            LoadPlane(filter, 40, 16, std::vector<uint8_t>(40 * 16, 128));
            int r = 0, g = 0, b = 0;
            // The null frame and stride 0 show that these methods read the loaded plane and not
            // the raw buffer.
            ASSERT_TRUE(filter.MeasureWhiteBalance(method, nullptr, type, 0, &r, &g, &b));
            EXPECT_EQ(r, 128);
            EXPECT_EQ(g, 128);
            EXPECT_EQ(b, 128);
        }
}

TEST(WhiteBalance, ColorimetricFollowsAColourCast)
{
    // Type 2 with weak red: more red gain, and a black frame keeps the gains.
    std::vector<uint8_t> samples = RedSitesFrame(40, 16, 160, 90);
    CFilterBayer filter;
    LoadPlane(filter, 40, 16, samples);
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(filter.MeasureWhiteBalance(1, nullptr, 2, 0, &r, &g, &b));
    EXPECT_GT(r, 128);
    EXPECT_EQ(g, 128);

    // Each pixel falls under the darkness limit, the means become 0 and the measurement fails, so
    // r and b must keep the values set here.
    LoadPlane(filter, 40, 16, std::vector<uint8_t>(40 * 16, 0));
    r = 300, b = 70;
    EXPECT_FALSE(filter.MeasureWhiteBalance(1, nullptr, 2, 0, &r, &g, &b));
    EXPECT_EQ(r, 300);
    EXPECT_EQ(b, 70);
}

}  // namespace
