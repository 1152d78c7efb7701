#pragma once
// The arithmetic of the GenIVoz camera: which frame-format code a frame of a
// GenIVoz pixel format travels with, and how the program's setting values
// become feature-node values. Pure, so that it runs natively too.
#include <cstdint>

namespace visioncore {

// GenIVoz pixel-format codes of the frames the camera passes on as they are.
constexpr uint32_t kPixelMono8 = 0x01080001u;
constexpr uint32_t kPixelBayerRG8 = 0x01080009u;
constexpr uint32_t kPixelYuv422Uyvy = 0x0210001Fu;

// The two models whose sensor is read out bottom-up: their RG mosaic reaches
// the program as GB until the picture is mirrored vertically.
bool IsBottomUpBayerModel(const char* model);

// The frame-format code (0 BGRA, 1 Bayer RG, 2 mono, 3 UYVY, 4 Bayer GB) of
// a frame; formats the program does not convert arrive as 0.
int FrameFormatFor(uint32_t pixelFormat, const char* model, bool mirroredV);

// Formats the camera turns into 32-bit BGRA itself (frame code 0): 16-bit
// containers of mono pixels and 8-bit RGB/BGR.
constexpr uint32_t kPixelMono10 = 0x01100003u;
constexpr uint32_t kPixelMono12 = 0x01100005u;
constexpr uint32_t kPixelMono16 = 0x01100007u;
constexpr uint32_t kPixelRgb8 = 0x02180014u;
constexpr uint32_t kPixelBgr8 = 0x02180015u;

// Bytes a pixel of a format the camera converts takes in the frame; 0 for
// the formats it cannot read.
int ConvertedSourceBytes(uint32_t pixelFormat);
// Writes width x height BGRA pixels (opaque) from a frame of one of those
// formats; false for another format or too few bytes.
bool ConvertToBgra(uint32_t pixelFormat, const uint8_t* source, uint32_t size, uint32_t width, uint32_t height,
                   uint8_t* destination);

// Whether a frame of width x height with `size` bytes can be read as a
// frame of the prepared geometry at `bytesPerPixel`.
bool FrameFitsGeometry(uint32_t width, uint32_t height, uint32_t size, int preparedWidth, int preparedHeight,
                       int bytesPerPixel);

// Node values of the settings, truncated toward zero as the camera expects.
// Computed in integers so that the exact quotients (0 -> 50) stay exact.
int64_t SaturationNodeValue(int value);
int64_t BrightnessNodeValue(int value);
int64_t ContrastNodeValue(int value);
int64_t HueNodeValue(int value);
int64_t SharpnessNodeValue(int value);
double GammaNodeValue(int value);
double BalanceRatioNodeValue(int value);

}  // namespace visioncore
