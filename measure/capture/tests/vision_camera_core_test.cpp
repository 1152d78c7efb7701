// The GenIVoz camera's frame-format choice and node arithmetic.
#include <gtest/gtest.h>

#include "VisionCameraCore.h"

namespace {

using namespace visioncore;

TEST(VisionCameraCore, FrameFormatFollowsPixelFormatModelAndMirror) {
  struct Case {
    uint32_t pixel;
    const char* model;
    bool mirrored;
    int format;
  } const cases[] = {
      {kPixelBayerRG8, "T4402CF60", false, 4},
      {kPixelBayerRG8, "T4401CF30", false, 4},
      {kPixelBayerRG8, "T4402CF60", true, 1},
      {kPixelBayerRG8, "T4402CF6", false, 1},   // exact comparison
      {kPixelBayerRG8, "t4402cf60", false, 1},
      {kPixelBayerRG8, "", false, 1},
      {kPixelBayerRG8, nullptr, false, 1},
      {kPixelMono8, "T4402CF60", false, 2},
      {kPixelYuv422Uyvy, "X", false, 3},
      {0x01100003u, "X", false, 0},  // Mono16
      {0x02180014u, "X", false, 0},  // RGB8
      {0x0110000Du, "T4402CF60", false, 0},  // 16-bit Bayer
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameFormatFor(c.pixel, c.model, c.mirrored), c.format)
        << std::hex << c.pixel << " " << (c.model ? c.model : "(null)") << " " << c.mirrored;
  }
}

TEST(VisionCameraCore, SettingValuesBecomeTruncatedNodeValues) {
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
  EXPECT_DOUBLE_EQ(GammaNodeValue(120), 119.0 / 50.0);
  EXPECT_DOUBLE_EQ(GammaNodeValue(1), 0.0);
  EXPECT_DOUBLE_EQ(BalanceRatioNodeValue(128), 127 * 0.0625);
  EXPECT_DOUBLE_EQ(BalanceRatioNodeValue(17), 1.0);
}

}  // namespace
