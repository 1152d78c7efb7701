// Turns rows of Windows bitmap pixels (blue, green, red order, 3 or 4
// bytes each) into one baseline JPEG in memory. No Windows calls: the
// MJPEG compressor uses it and it builds and is tested on Linux too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mjpeg {

// The compressor's quality runs from 0 (worst) to 1 (best); libjpeg's
// from 1 to 100. q maps to round(q × 100), at least 1; a negative q asks
// for the default.
constexpr double kDefaultQuality = 0.75;
int JpegQualityFromUnit(double quality);

struct JpegFrame {
    const uint8_t* top_row;  // first row of the picture as seen (the top)
    ptrdiff_t row_step;      // bytes from one row to the next one down; negative for bottom-up bitmaps
    int width;
    int height;
    int bytes_per_pixel;  // 3 or 4 (the fourth byte is ignored)
};

class JpegEncoder {
public:
    // Encodes the frame at libjpeg quality 1..100 into out (replaced).
    // False for an unusable frame or a libjpeg failure; out is then empty.
    bool Encode(const JpegFrame& frame, int jpeg_quality, std::vector<uint8_t>* out);
};

}  // namespace mjpeg
