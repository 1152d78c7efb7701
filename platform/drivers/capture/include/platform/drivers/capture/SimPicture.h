// The moving test picture every simulated camera delivers: diagonal
// colour bands that move one step a frame, and across the top rows the
// frame counter as 32 black or white blocks (most significant bit left),
// large enough to survive colour conversion and JPEG.
#pragma once

#include <cstdint>
#include <vector>

namespace simcap {

// A bottom-up RGB32 bitmap of width x height (stride width * 4).
void DrawTestPicture(uint8_t* bits, int width, int height, uint32_t counter);

// Reads the counter back from a bottom-up bitmap of 3 or 4 bytes a pixel.
uint32_t ReadFrameCounter(const uint8_t* bits, int width, int height, int bytes_per_pixel);

// Conversions from the RGB32 picture into what a webcam sends.
void Rgb32ToRgb24(const uint8_t* rgb32, int width, int height, uint8_t* rgb24);
// YUY2 is top-down; the picture is bottom-up.
void Rgb32ToYuy2(const uint8_t* rgb32, int width, int height, uint8_t* yuy2);

// Bytes of one frame in each layout (RGB rows padded to four bytes).
int Rgb24FrameSize(int width, int height);

}  // namespace simcap
