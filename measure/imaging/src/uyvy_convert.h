// UYVY camera frames to BGRA. The colours are those of the formula
//   R = Y + 1.14 (V - 128), G = Y - 0.395 (U - 128) - 0.581 (V - 128),
//   B = Y + 2.032 (U - 128),
// each evaluated in double precision, rounded half up and clamped to 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quadrel {

// One pixel by the formula itself, in double precision.
uint32_t UyvyFormulaPixel(uint8_t y, uint8_t u, uint8_t v);

// Converts pixels [first, last) of a frame of `pixels` pixels (groups of U, Y,
// V, Y for two pixels; an odd last pixel has U and Y only and takes V as 128).
// first is even.
void ConvertUyvyRange(const uint8_t* in, size_t pixels, size_t first, size_t last, uint8_t* out);

}  // namespace Quadrel
