#include <cstring>

#include "Quadrel/Decode.h"

namespace Quadrel {

namespace {

uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Stored row size in bytes, rounded up to whole 32-bit words.
uint64_t StoredRowBytes(uint64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

}  // namespace

bool CDecodeBitmap::Decode()
{
    const uint8_t* data = m_pData;
    const uint64_t size = static_cast<uint64_t>(m_nSize);
    if (data == nullptr || size < 54 || Read32(data + 30) != 0)
        return false;
    // A bitmap has one plane; any other count is no bitmap anyone wrote.
    if (Read16(data + 26) != 1)
        return false;

    const int bits = static_cast<int>(Read16(data + 28));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    // Indices past the file's palette read as opaque black and mark the
    // file damaged.
    uint8_t palette[256][3] = {};
    uint64_t paletteEnd = 54;
    uint64_t entries = 0;
    if (bits <= 8) {
        entries = Read32(data + 46);
        if (entries == 0)
            entries = uint64_t{1} << bits;
        if (entries > 256)
            return false;
        paletteEnd = 54 + entries * 4;
        if (paletteEnd > size)
            return false;
        for (uint64_t i = 0; i < entries; ++i) {
            palette[i][0] = data[54 + i * 4];
            palette[i][1] = data[54 + i * 4 + 1];
            palette[i][2] = data[54 + i * 4 + 2];
        }
    }

    // The file header says where the pixels start; files that point into
    // their own headers are damaged and read from the end of the palette.
    uint64_t pixelStart = Read32(data + 10);
    if (pixelStart < paletteEnd) {
        pixelStart = paletteEnd;
        m_bDamaged = true;
    }
    if (pixelStart >= size)
        return false;

    const int32_t width = static_cast<int32_t>(Read32(data + 18));
    const int32_t rawHeight = static_cast<int32_t>(Read32(data + 22));
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return false;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    // Every pixel is in the file (no run-length coding here), so the file's
    // size bounds what the picture asks for.
    if (!Holds(width, height, MaxStoredPixels()))
        return false;

    const uint64_t rowBytes = StoredRowBytes(static_cast<uint64_t>(width), bits);
    if (rowBytes * static_cast<uint64_t>(height) > size - pixelStart)
        return false;
    if (!AllocOutput(width, height, false, MaxStoredPixels()))
        return false;

    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* src = data + pixelStart + static_cast<uint64_t>(i) * rowBytes;
        const int32_t row = topDown ? i : height - 1 - i;
        uint8_t* dst = m_pOutput + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
        if (bits == 32) {
            std::memcpy(dst, src, static_cast<size_t>(width) * 4);
            continue;
        }
        for (int32_t x = 0; x < width; ++x, dst += 4) {
            dst[3] = 255;
            if (bits == 24) {
                dst[0] = src[x * 3];
                dst[1] = src[x * 3 + 1];
                dst[2] = src[x * 3 + 2];
                continue;
            }
            if (bits == 16) {
                const uint32_t v = Read16(src + x * 2);
                dst[0] = static_cast<uint8_t>((v & 0x1F) << 3);
                dst[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
                dst[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
                continue;
            }
            unsigned index;
            if (bits == 8) {
                index = src[x];
            } else if (bits == 4) {
                index = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
            } else {
                index = (src[x / 8] >> (7 - (x & 7))) & 1;
            }
            if (index >= entries)
                m_bDamaged = true;
            dst[0] = palette[index][0];
            dst[1] = palette[index][1];
            dst[2] = palette[index][2];
        }
    }
    return true;
}

}  // namespace Quadrel
