#pragma once
// Windows bitmap files made byte by byte, for the tests that read them.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace report_test {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bitmap file of rows (bottom row first unless topDown), as Windows
// writes them: 4-byte row padding, a palette for 8 bits and fewer.
inline std::vector<uint8_t> Bitmap(int width, int height, int bits, bool topDown, const std::vector<uint8_t>& rows,
                                   const std::vector<uint8_t>& palette = {})
{
    const size_t pixelsAt = 14 + 40 + palette.size();
    std::vector<uint8_t> file(pixelsAt, 0);
    file[0] = 'B', file[1] = 'M';
    Put32(file, 10, static_cast<uint32_t>(pixelsAt));
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<uint32_t>(width));
    Put32(file, 22, static_cast<uint32_t>(topDown ? -height : height));
    Put16(file, 26, 1);
    Put16(file, 28, static_cast<uint32_t>(bits));
    Put32(file, 46, static_cast<uint32_t>(palette.size() / 4));
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    file.insert(file.end(), rows.begin(), rows.end());
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

}  // namespace report_test
