// Camera frames into the program's pixels: bytes blue, green, red, alpha 255,
// rows width x 4 bytes apart. Every frame layout a camera delivers has one
// code here and one way of becoming pixels, so a frame looks the same
// wherever it is converted: the picture type, the cameras and the live view
// all convert through ConvertFrame.
#pragma once

#include <cstdint>

namespace Quadrel {

// Frames travel from a camera to the view in codes 0 to 4; the wider and RGB
// layouts are converted where they arrive and travel as code 0.
enum FramePixelFormat {
    kFrameBGRA32 = 0,
    kFrameBayerRGGB = 1,
    kFrameGray8 = 2,
    kFrameUYVY = 3,
    kFrameBayerGBRG = 4,
    // Grey in the low 10, 12 or 16 bits of little-endian 16-bit samples,
    // brought down to eight bits (a sample beyond its width counts as white).
    kFrameMono10 = 5,
    kFrameMono12 = 6,
    kFrameMono16 = 7,
    // Three bytes a pixel: red, green, blue and blue, green, red.
    kFrameRGB24 = 8,
    kFrameBGR24 = 9,
};

// Bytes a packed frame of the code and size is read from (a UYVY frame of an
// odd pixel count ends in a half group); 0 for code 0, an unknown code or a
// size that is not positive.
uint64_t FrameSourceBytes(int format, int width, int height);

// Converts a packed frame into width x height pixels at destination. False,
// with nothing written, for what FrameSourceBytes answers 0 to or a source
// shorter than it says.
bool ConvertFrame(int format, const uint8_t* source, uint64_t sourceBytes, int width, int height, uint8_t* destination);

}  // namespace Quadrel
