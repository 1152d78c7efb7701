// The GenIVoz camera's frame-format choice and node arithmetic.
#include <gtest/gtest.h>

#include "measure/capture/VisionCameraCore.h"

namespace {

using namespace visioncore;

// Only the 8-bit Bayer rows depend on the model and on mirroring: format 4 needs a listed model
// name, matched in full and in case, and an unmirrored picture; otherwise the result falls back to
// 1. Mono8 gives 2 even for T4402CF60, and 0 stands for a pixel format without a frame format.
TEST(VisionCameraCore, FrameFormatFollowsPixelFormatModelAndMirror)
{
    struct Case {
        uint32_t pixel;
        const char* model;
        bool mirrored;
        int format;
    } const cases[] = {
        {kPixelBayerRG8, "T4402CF60", false, 4},
        {kPixelBayerRG8, "T4401CF30", false, 4},
        {kPixelBayerRG8, "T4402CF60", true, 1},
        {kPixelBayerRG8, "T4402CF6", false, 1},  // exact comparison
        {kPixelBayerRG8, "t4402cf60", false, 1},
        {kPixelBayerRG8, "", false, 1},
        {kPixelBayerRG8, nullptr, false, 1},
        {kPixelMono8, "T4402CF60", false, 2},
        {kPixelYuv422Uyvy, "X", false, 3},
        {0x01100003u, "X", false, 0},          // Mono16
        {0x02180014u, "X", false, 0},          // RGB8
        {0x0110000Du, "T4402CF60", false, 0},  // 16-bit Bayer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameFormatFor(c.pixel, c.model, c.mirrored), c.format)
            << std::hex << c.pixel << " " << (c.model ? c.model : "(null)") << " " << c.mirrored;
    }
}

// Width and height must each equal the prepared 8 x 4, while the size only has to reach width x
// height x bytes per pixel. So 200 bytes fit where 32 are needed, 127 fail where 128 are needed,
// and 4 x 8 fails although its area is the same.
TEST(VisionCameraCore, OnlyFramesOfThePreparedGeometryFit)
{
    struct Case {
        uint32_t width, height, size;
        int bytesPerPixel;
        bool fits;
    } const cases[] = {
        {8, 4, 32, 1, true},  {8, 4, 64, 2, true},   {8, 4, 128, 4, true}, {8, 4, 200, 1, true},
        {8, 4, 31, 1, false}, {8, 4, 127, 4, false}, {4, 8, 32, 1, false}, {640, 4, 2560, 1, false},
        {8, 2, 16, 1, false}, {8, 4, 32, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameFitsGeometry(c.width, c.height, c.size, 8, 4, c.bytesPerPixel), c.fits)
            << c.width << "x" << c.height << " " << c.size << " at " << c.bytesPerPixel;
    }
    // Here the dimensions match and 0 bytes cover the 0 needed, so an empty geometry has to be
    // refused on its own account.
    EXPECT_FALSE(FrameFitsGeometry(0, 0, 0, 0, 0, 1));  // nothing prepared
    // A size past 32 bits of product does not wrap into a fit.
    EXPECT_FALSE(FrameFitsGeometry(65536, 65536, 0, 65536, 65536, 1));
}

TEST(VisionCameraCore, WideAndRgbFramesBecomeBgra)
{
    // Two pixels of each format.
    const uint8_t mono16[] = {0x00, 0x80, 0xFF, 0xFF};
    // Samples are little-endian, so 0xFF, 0x03 is 1023. The expected grey is the top eight bits of
    // the sample's depth: 256 >> 2 is 0x40 for 10 bits, and 16 >> 4 is 1 for 12 bits.
    const uint8_t mono10[] = {0xFF, 0x03, 0x00, 0x01};  // 1023, 256
    const uint8_t mono12[] = {0x10, 0x00, 0xFF, 0x0F};  // 16, 4095
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    struct Case {
        uint32_t pixel;
        const uint8_t* source;
        uint8_t expected[8];
    } const cases[] = {
        {kPixelMono16, mono16, {0x80, 0x80, 0x80, 255, 0xFF, 0xFF, 0xFF, 255}},
        {kPixelMono10, mono10, {0xFF, 0xFF, 0xFF, 255, 0x40, 0x40, 0x40, 255}},
        {kPixelMono12, mono12, {1, 1, 1, 255, 0xFF, 0xFF, 0xFF, 255}},
        {kPixelRgb8, rgb, {3, 2, 1, 255, 6, 5, 4, 255}},
        {kPixelBgr8, rgb, {1, 2, 3, 255, 4, 5, 6, 255}},
    };
    for (const Case& c : cases) {
        uint8_t out[8] = {};
        // Exactly two pixels' worth, 4 bytes for the wide mono formats and 6 for RGB, so that size
        // - 1 below is a single byte short.
        const uint32_t size = 2 * static_cast<uint32_t>(ConvertedSourceBytes(c.pixel));
        ASSERT_TRUE(ConvertToBgra(c.pixel, c.source, size, 2, 1, out)) << std::hex << c.pixel;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << std::hex << c.pixel << " byte " << i;
        EXPECT_FALSE(ConvertToBgra(c.pixel, c.source, size - 1, 2, 1, out)) << "short frame " << c.pixel;
    }
    uint8_t out[8];
    EXPECT_FALSE(ConvertToBgra(0x0110000Du, mono16, 4, 2, 1, out));  // a 16-bit Bayer: not read
    EXPECT_FALSE(ConvertToBgra(kPixelMono8, mono16, 4, 2, 1, out));  // passed on as it is instead
}

TEST(VisionCameraCore, SettingValuesBecomeTruncatedNodeValues)
{
    // Brightness follows (v + 255) * 100 / 510, so that 0 lands in the middle of 0 to 100.
    EXPECT_EQ(BrightnessNodeValue(0), 50);
    EXPECT_EQ(BrightnessNodeValue(-255), 0);
    EXPECT_EQ(BrightnessNodeValue(255), 100);
    EXPECT_EQ(BrightnessNodeValue(1), 50);  // 50.196 truncated
    EXPECT_EQ(ContrastNodeValue(0), 50);
    EXPECT_EQ(ContrastNodeValue(127), 100);
    EXPECT_EQ(ContrastNodeValue(-127), 0);
    EXPECT_EQ(SaturationNodeValue(10), 100);
    EXPECT_EQ(SaturationNodeValue(-10), 0);
    EXPECT_EQ(HueNodeValue(180), 50);
    EXPECT_EQ(HueNodeValue(179), 49);
    EXPECT_EQ(HueNodeValue(-179), -49);  // toward zero
    EXPECT_EQ(SharpnessNodeValue(360), 100);
    // Gamma and balance ratio keep their fraction: 120 gives 2.38, and 128 gives 7.9375.
    EXPECT_DOUBLE_EQ(GammaNodeValue(120), 119.0 / 50.0);
    EXPECT_DOUBLE_EQ(GammaNodeValue(1), 0.0);
    EXPECT_DOUBLE_EQ(BalanceRatioNodeValue(128), 127 * 0.0625);
    EXPECT_DOUBLE_EQ(BalanceRatioNodeValue(17), 1.0);
}

}  // namespace
