/*
 * Translates between a camera's pixel formats and settings and those of the program.
 * FrameFormatFor names the formats that are passed on as they are, while ConvertedSourceBytes and
 * ConvertToBgra deal with those that must become BGRA first. The functions keep no state.
 */
#include "measure/capture/VisionCameraCore.h"

#include <climits>
#include <cstring>

#include "Quadrel/FrameConversion.h"

namespace visioncore {

bool IsBottomUpBayerModel(const char* model)
{
    if (model == nullptr)
        return false;
    return std::strcmp(model, "T4402CF60") == 0 || std::strcmp(model, "T4401CF30") == 0;
}

int FrameFormatFor(uint32_t pixelFormat, const char* model, bool mirroredV)
{
    // An RG8 frame from a bottom-up model is 4 until vertical mirroring is on, then 1 like other
    // models. Unlisted formats give 0.
    switch (pixelFormat) {
    case kPixelBayerRG8: return IsBottomUpBayerModel(model) && !mirroredV ? 4 : 1;
    case kPixelMono8: return 2;
    case kPixelYuv422Uyvy: return 3;
    default: return 0;
    }
}

// Zero marks a format that ConvertToBgra refuses; the two lists must stay alike.
int ConvertedSourceBytes(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case kPixelMono10:
    case kPixelMono12:
    case kPixelMono16: return 2;
    case kPixelRgb8:
    case kPixelBgr8: return 3;
    default: return 0;
    }
}

bool ConvertToBgra(uint32_t pixelFormat, const uint8_t* source, uint32_t size, uint32_t width, uint32_t height,
                   uint8_t* destination)
{
    int code = Quadrel::kFrameBGRA32;
    switch (pixelFormat) {
    case kPixelMono10: code = Quadrel::kFrameMono10; break;
    case kPixelMono12: code = Quadrel::kFrameMono12; break;
    case kPixelMono16: code = Quadrel::kFrameMono16; break;
    case kPixelRgb8: code = Quadrel::kFrameRGB24; break;
    case kPixelBgr8: code = Quadrel::kFrameBGR24; break;
    default: return false;
    }
    // The sizes are cast to int below, so larger values are refused.
    if (width > static_cast<uint32_t>(INT_MAX) || height > static_cast<uint32_t>(INT_MAX))
        return false;
    return Quadrel::ConvertFrame(code, source, size, static_cast<int>(width), static_cast<int>(height), destination);
}

bool FrameFitsGeometry(uint32_t width, uint32_t height, uint32_t size, int preparedWidth, int preparedHeight,
                       int bytesPerPixel)
{
    if (preparedWidth <= 0 || preparedHeight <= 0 || bytesPerPixel <= 0)
        return false;
    if (width != static_cast<uint32_t>(preparedWidth) || height != static_cast<uint32_t>(preparedHeight))
        return false;
    // Multiplied in 64 bits, since 65536 by 65536 would wrap to 0 in 32. Extra bytes are accepted.
    return static_cast<uint64_t>(size) >= static_cast<uint64_t>(width) * height * static_cast<uint64_t>(bytesPerPixel);
}

// Maps -10 to 0, 0 to 50 and 10 to 100.
int64_t SaturationNodeValue(int value) { return static_cast<int64_t>(value) * 5 + 50; }
// (value + 255) / 5.1
int64_t BrightnessNodeValue(int value) { return (static_cast<int64_t>(value) + 255) * 10 / 51; }
// (value + 127) / 2.54
int64_t ContrastNodeValue(int value) { return (static_cast<int64_t>(value) + 127) * 50 / 127; }
// value / 3.6
int64_t HueNodeValue(int value) { return static_cast<int64_t>(value) * 10 / 36; }
// Integer division drops the fraction: 100 gives 27.
int64_t SharpnessNodeValue(int value) { return static_cast<int64_t>(value) * 10 / 36; }
// A value of 51 gives 1.0.
double GammaNodeValue(int value) { return (static_cast<double>(value) - 1.0) / 50.0; }
// Steps of one sixteenth: 17 gives 1.0.
double BalanceRatioNodeValue(int value) { return (static_cast<double>(value) - 1.0) * 0.0625; }

}  // namespace visioncore
