/*
 * Manages the pixel memory of an image with four bytes a pixel that either owns its buffer or
 * borrows one. Create allocates zeroed rows, Attach points the image at outside memory, and
 * CopyFrom copies rows into the image's current buffer. FreeBuffers decides what to release from
 * m_bOwnsBits and from whether m_pBits equals m_pConverted, so code that changes one of these must
 * keep the others in step. A retired conversion buffer moves to m_pSpare, which Create and Clear
 * also release.
 */
#include "Quadrel/Image.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Quadrel {

uint8_t* AllocPixels(uint64_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX)
        return nullptr;
    return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
}

void FreePixels(uint8_t* pixels) { std::free(pixels); }

CImage::CImage() = default;

CImage::CImage(int width, int height)
{
    if (width > 0 && height > 0)
        Create(width, height);
}

CImage::CImage(const wchar_t* path) { Load(path); }

CImage::~CImage()
{
    FreeBuffers();
    FreeSpare();
}

void CImage::FreeSpare()
{
    FreePixels(m_pSpare);
    m_pSpare = nullptr;
    m_nSpareBytes = 0;
}

void CImage::FreeBuffers()
{
    // After a conversion m_pBits points into m_pConverted: free each buffer once.
    if (m_bOwnsBits && m_pBits != m_pConverted)
        FreePixels(m_pBits);
    FreePixels(m_pConverted);
    m_pConverted = nullptr;
    m_pBits = nullptr;
}

void CImage::Clear()
{
    FreeBuffers();
    FreeSpare();
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPitch = 0;
    m_bValid = 0;
    m_bDamaged = 0;
    m_nRefusedWidth = 0;
    m_nRefusedHeight = 0;
    m_nRefusedLimit = 0;
}

void CImage::Create(int width, int height)
{
    m_bDamaged = 0;
    // At an unchanged size the buffer and its old pixels are kept; only a new size gives zeroed
    // memory.
    if (width == m_nWidth && height == m_nHeight)
        return;
    FreeBuffers();
    FreeSpare();
    m_bValid = 0;
    m_nWidth = width;
    m_nHeight = height;
    m_nPitch = width * 4;
    if (width <= 0 || height <= 0)
        return;
    // Widened to 64 bits before multiplying, because width * height * 4 can overflow an int.
    const uint64_t bytes = static_cast<uint64_t>(width) * 4u * static_cast<uint64_t>(height);
    m_pBits = AllocPixels(bytes);
    if (m_pBits == nullptr)
        throw std::bad_alloc();
    std::memset(m_pBits, 0, static_cast<size_t>(bytes));
    m_bValid = 1;
    m_bOwnsBits = 1;
}

void CImage::KeepConvertedAsSpare()
{
    if (m_pConverted == nullptr)
        return;
    FreeSpare();
    m_pSpare = m_pConverted;
    m_nSpareBytes = m_nConvertedBytes;
    m_pConverted = nullptr;
}

void CImage::Attach(int width, int height, int pitch, uint8_t* pixels)
{
    m_bDamaged = 0;
    if (pixels == m_pBits) {
        // The per-frame routine attaches the same buffer at the same size for
        // every frame: nothing to do. A camera that reuses its buffer for a
        // smaller region hands the same pointer with a new size, and reads with
        // the old one would run past what the buffer now holds.
        if (pixels == nullptr || (width == m_nWidth && height == m_nHeight && pitch == m_nPitch))
            return;
        // When the attached pixels are the conversion buffer itself, it is still in use and must
        // not become the spare.
        if (m_pConverted != pixels)
            KeepConvertedAsSpare();
        m_nWidth = width;
        m_nHeight = height;
        m_nPitch = pitch;
        m_bValid = 1;
        return;
    }
    // Must come before KeepConvertedAsSpare, which nulls m_pConverted. Otherwise FreeBuffers would
    // no longer see that m_pBits is the conversion buffer and, with m_bOwnsBits set, would free
    // memory that m_pSpare now holds.
    if (m_pBits == m_pConverted)
        m_pBits = nullptr;
    KeepConvertedAsSpare();
    FreeBuffers();
    m_nWidth = width;
    m_nHeight = height;
    m_nPitch = pitch;
    m_pBits = pixels;
    m_bValid = 1;
    m_bOwnsBits = 0;
}

void CImage::CopyFrom(const CImage& source)
{
    if (&source == this)
        return;
    if (source.m_nWidth != m_nWidth || source.m_nHeight != m_nHeight || m_pBits == nullptr)
        Create(source.m_nWidth, source.m_nHeight);
    if (m_pBits == nullptr || source.m_pBits == nullptr)
        return;
    m_bDamaged = source.m_bDamaged;
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
    // Copied row by row because the two pitches may differ; padding beyond width * 4 bytes is left
    // alone.
    for (int y = 0; y < m_nHeight; ++y) {
        std::memcpy(m_pBits + static_cast<ptrdiff_t>(y) * m_nPitch,
                    source.m_pBits + static_cast<ptrdiff_t>(y) * source.m_nPitch, rowBytes);
    }
}

}  // namespace Quadrel
