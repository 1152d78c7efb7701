// 8-bit single-channel image, rows padded to whole 32-bit words.
#pragma once

#include <cstdint>

namespace Quadrel {

class CImageS {
public:
    CImageS() = default;
    virtual ~CImageS();

    CImageS(const CImageS&) = delete;
    CImageS& operator=(const CImageS&) = delete;

    void Create(int width, int height);

    int32_t m_bOwner = 1;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nPitch = 0;
    uint8_t* m_pBits = nullptr;

private:
    void Free();
};

}  // namespace Quadrel
