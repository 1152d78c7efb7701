// Raw 8-bit Bayer files into colour pictures (gradient-corrected linear
// interpolation, grey-world white balance, fixed colour correction).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Quadrel/Decode.h"

namespace Quadrel {

struct BayerParams {
    const uint8_t* pSource;
    uint8_t* pOutput;
    int32_t nWorkStride;
    int32_t nOutputStride;
    int32_t nGainRed;
    int32_t nGainGreen;
    int32_t nGainBlue;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nMatrix[16];
};

class CDecodeBayer : public CDecode {
public:
    CDecodeBayer();
    // Also frees the working copy and output kept from the last decode.
    ~CDecodeBayer() override;

    // Decodes the raw picture that starts m_nDataOffset bytes into raw, lines
    // m_nLineBytes apart. rawSize, when not negative, is the number of bytes
    // the caller holds; a picture that would not fit fails. The working copy
    // and the output are kept for the next picture, which writes over them
    // when they are large enough and not too much larger.
    bool Decode(const unsigned char* raw, int width, int height, int64_t rawSize = -1);
    bool Decode() override;
    void Release() override;

    BayerParams m_params{};
    int32_t m_nLineBytes = 0;
    int32_t m_nDataOffset = 0;
    int32_t m_bAutoWhiteBalance = 1;
    int32_t m_nBayerType = 0;
    int32_t m_nWorkStride = 0;
    int32_t m_nWorkSize = 0;
    uint8_t* m_pWork = nullptr;
    double m_stage[6][16];
    double m_mColor[16];
    int32_t m_nColor[16];
    uint8_t m_bPositive[16];

private:
    bool PrepareWork(int32_t workSize);
    bool PrepareOutput();
    void WhiteBalance();
    // The whole picture over the worker pool; sums, when given, collects the
    // channel sums instead of writing the output.
    void Demosaic(bool applyGainsAndMatrix, uint64_t sums[3]);
    void DemosaicRows(bool applyGainsAndMatrix, int firstRow, int endRow, uint64_t sums[3]) const;

    // Large buffers come as fresh pages from the system, each page faulted in
    // on first touch: a decoder that decodes picture after picture keeps them.
    uint8_t* m_pWorkBuffer = nullptr;
    size_t m_nWorkBufferBytes = 0;
    uint8_t* m_pKeptOutput = nullptr;
    uint64_t m_nKeptOutputBytes = 0;
};

}  // namespace Quadrel
