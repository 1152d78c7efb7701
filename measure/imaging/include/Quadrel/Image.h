// Quadrel: the program's picture namespace (Quadrel::CImage, measure/imaging).
// The picture type of the measuring program: 32-bit pixels, bytes blue,
// green, red, alpha, rows m_nPitch bytes apart with row 0 first in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Quadrel/FrameConversion.h"

namespace Quadrel {

class CImage {
public:
    CImage();
    CImage(int width, int height);
    explicit CImage(const wchar_t* path);
    virtual ~CImage();

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    void Clear();
    void Create(int width, int height);
    void Attach(int width, int height, int pitch, uint8_t* pixels);
    void CopyFrom(const CImage& source);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetPitch() const { return m_nPitch; }
    uint8_t* GetBits() const { return m_pBits; }
    bool IsValid() const { return m_bValid != 0; }
    // True when the picture came from a damaged file (cut short, or with data
    // its format does not allow): what could be read is there, the rest is
    // filled in, and the user should be told.
    bool IsDamaged() const { return m_bDamaged != 0; }
    // True when the last Load or DecodeImageMemory refused the picture as
    // larger than the program holds of its format (MaxDecodePixels, or
    // MaxStoredPixels for BMP); its claimed size is in m_nRefusedWidth and
    // m_nRefusedHeight, the limit that applied in m_nRefusedLimit.
    bool IsTooLarge() const { return m_nRefusedWidth > 0 && m_nRefusedHeight > 0; }

    // Reads a BMP, JPEG, PNG or TGA file; returns 1 when the image now holds
    // the picture (IsDamaged says whether all of it), 0 otherwise.
    int Load(const wchar_t* path);

    // Turns the attached camera frame (FramePixelFormat 1 to 4) into 32-bit
    // pixels, through ConvertFrame.
    void ConvertToRGB32(int format);

    // Scales this picture into destination at the destination's size;
    // smooth false is bilinear, true bicubic.
    void Stretch(CImage& destination, bool smooth) const;

    // Writers return nonzero on success. A failed write leaves no file behind.
    int SaveBitmap(const wchar_t* path, int topDown) const;
    int SaveBitmapGray(const wchar_t* path, int topDown) const;
#ifdef _WIN32
    // Through GDI+, which QenoInitialize must have started.
    int SavePNG(const wchar_t* path, int bottomUp) const;
    int SaveJPEG(const wchar_t* path, int bottomUp) const;
    int SavePNGGray(const wchar_t* path, int bottomUp) const;
    int SaveJPEGGray(const wchar_t* path, int bottomUp) const;
#endif

    int32_t m_bValid = 0;
    int32_t m_bOwnsBits = 1;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nPitch = 0;
    uint8_t* m_pBits = nullptr;
    uint8_t* m_pConverted = nullptr;
    int32_t m_nTableKind = 0;
    int32_t m_bDamaged = 0;
    int64_t m_nRefusedWidth = 0;
    int64_t m_nRefusedHeight = 0;
    int64_t m_nRefusedLimit = 0;

private:
    void FreeBuffers();
    void FreeSpare();
    // The conversion buffer becomes the spare one for the next conversion.
    void KeepConvertedAsSpare();

    // The previous frame's conversion buffer, kept by Attach so that a camera
    // converting frame after frame does not allocate a fresh buffer each time.
    uint8_t* m_pSpare = nullptr;
    uint64_t m_nSpareBytes = 0;
    uint64_t m_nConvertedBytes = 0;
};

// Pixel buffers move between decoders and images, so both sides allocate
// and free them through these two.
uint8_t* AllocPixels(uint64_t bytes);
void FreePixels(uint8_t* pixels);

// Grey value of one BGRA pixel, the same for every pixel of a row.
inline uint8_t GrayOf(const uint8_t* bgra)
{
    return static_cast<uint8_t>((77u * bgra[2] + 150u * bgra[1] + 29u * bgra[0]) >> 8);
}

// Grey bytes of `width` BGRA pixels (SSE2 in groups of eight).
void GrayRow(const uint8_t* bgra, uint8_t* gray, int width);

// GrayRow for every row of a picture: row y of the pixels (pitch bytes
// apart, negative for a picture stored bottom row first) goes to gray +
// y * grayPitch. Large pictures are split over the worker threads; the
// bytes are the same whatever the split.
void GrayRows(const uint8_t* bgra, ptrdiff_t pitch, int width, int height, uint8_t* gray, ptrdiff_t grayPitch);

}  // namespace Quadrel
