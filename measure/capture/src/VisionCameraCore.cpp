#include "VisionCameraCore.h"

#include <cstring>

namespace visioncore {

bool IsBottomUpBayerModel(const char* model) {
  if (model == nullptr) return false;
  return std::strcmp(model, "T4402CF60") == 0 || std::strcmp(model, "T4401CF30") == 0;
}

int FrameFormatFor(uint32_t pixelFormat, const char* model, bool mirroredV) {
  switch (pixelFormat) {
    case kPixelBayerRG8:
      return IsBottomUpBayerModel(model) && !mirroredV ? 4 : 1;
    case kPixelMono8:
      return 2;
    case kPixelYuv422Uyvy:
      return 3;
    default:
      return 0;
  }
}

int64_t SaturationNodeValue(int value) { return static_cast<int64_t>(value) * 5 + 50; }
// (value + 255) / 5.1
int64_t BrightnessNodeValue(int value) { return (static_cast<int64_t>(value) + 255) * 10 / 51; }
// (value + 127) / 2.54
int64_t ContrastNodeValue(int value) { return (static_cast<int64_t>(value) + 127) * 50 / 127; }
// value / 3.6
int64_t HueNodeValue(int value) { return static_cast<int64_t>(value) * 10 / 36; }
int64_t SharpnessNodeValue(int value) { return static_cast<int64_t>(value) * 10 / 36; }
double GammaNodeValue(int value) { return (static_cast<double>(value) - 1.0) / 50.0; }
double BalanceRatioNodeValue(int value) { return (static_cast<double>(value) - 1.0) * 0.0625; }

}  // namespace visioncore
