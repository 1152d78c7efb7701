/*
 * Manages the buffer of an image with one byte a pixel: Create allocates zeroed rows, and Free
 * releases the buffer only if the image owns it.
 */
#include "Quadrel/ImageS.h"

#include <cstdlib>
#include <new>

namespace Quadrel {

CImageS::~CImageS() { Free(); }

void CImageS::Free()
{
    if (m_bOwner && m_pBits != nullptr)
        std::free(m_pBits);
    m_pBits = nullptr;
}

void CImageS::Create(int width, int height)
{
    if (width == m_nWidth && height == m_nHeight)
        return;
    Free();
    m_nWidth = width;
    m_nHeight = height;
    // Rows are padded to four bytes, so a width of 5 gives a pitch of 8.
    m_nPitch = ((width * 8 + 31) / 32) * 4;
    if (width <= 0 || height <= 0)
        return;
    m_pBits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(m_nPitch) * static_cast<size_t>(height), 1));
    if (m_pBits == nullptr)
        throw std::bad_alloc();
    m_bOwner = 1;
}

}  // namespace Quadrel
