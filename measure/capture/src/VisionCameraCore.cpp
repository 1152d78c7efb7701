#include "VisionCameraCore.h"

#include <cstring>

namespace visioncore {

bool IsBottomUpBayerModel(const char* model)
{
    if (model == nullptr)
        return false;
    return std::strcmp(model, "T4402CF60") == 0 || std::strcmp(model, "T4401CF30") == 0;
}

int FrameFormatFor(uint32_t pixelFormat, const char* model, bool mirroredV)
{
    switch (pixelFormat) {
    case kPixelBayerRG8: return IsBottomUpBayerModel(model) && !mirroredV ? 4 : 1;
    case kPixelMono8: return 2;
    case kPixelYuv422Uyvy: return 3;
    default: return 0;
    }
}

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
    const int bytes = ConvertedSourceBytes(pixelFormat);
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (bytes == 0 || source == nullptr || static_cast<uint64_t>(size) < pixels * static_cast<uint64_t>(bytes)) {
        return false;
    }
    // The significant bits of a little-endian 16-bit sample, down to eight.
    const int shift = pixelFormat == kPixelMono10 ? 2 : pixelFormat == kPixelMono12 ? 4 : 8;
    for (uint64_t i = 0; i < pixels; ++i) {
        const uint8_t* in = source + i * static_cast<uint64_t>(bytes);
        uint8_t* out = destination + i * 4;
        if (bytes == 2) {
            const unsigned sample = static_cast<unsigned>(in[0] | in[1] << 8) >> shift;
            const uint8_t grey = static_cast<uint8_t>(sample > 255 ? 255 : sample);
            out[0] = out[1] = out[2] = grey;
        } else if (pixelFormat == kPixelRgb8) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        out[3] = 255;
    }
    return true;
}

bool FrameFitsGeometry(uint32_t width, uint32_t height, uint32_t size, int preparedWidth, int preparedHeight,
                       int bytesPerPixel)
{
    if (preparedWidth <= 0 || preparedHeight <= 0 || bytesPerPixel <= 0)
        return false;
    if (width != static_cast<uint32_t>(preparedWidth) || height != static_cast<uint32_t>(preparedHeight))
        return false;
    return static_cast<uint64_t>(size) >= static_cast<uint64_t>(width) * height * static_cast<uint64_t>(bytesPerPixel);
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
