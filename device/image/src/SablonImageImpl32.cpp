/*
 * Turns one raw Bayer frame into 32-bit pixels in m_bits and saves that picture as a bitmap file.
 * ProcessBayerFrame first repairs the samples inside the caller's buffer, then loads them into the
 * plane of m_filter, measures gains if asked, demosaics by one of two routes and sharpens the
 * result. Its settings come from m_frame, while the geometry comes from the image itself. SaveFile
 * reads m_bits and leaves it unchanged, framing it with rows taken from one shared zeroed block.
 */
#include "PipelineSteps.h"
#include "device/image/SablonImageImpl.h"

#include <cstddef>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

CSablonImageImpl32::CSablonImageImpl32(int colorProcessing)
    : CSablonImageImpl(colorProcessing), m_blackBlock(static_cast<uint8_t*>(std::calloc(kBlackBlockBytes, 1)))
{
    GetCpuFeatures();
}

CSablonImageImpl32::~CSablonImageImpl32() { std::free(m_blackBlock); }

void CSablonImageImpl32::ProcessBayerFrame(uint8_t* raw)
{
    const int width = m_width, height = m_height;
    const ptrdiff_t lineLength = m_rawLineLength;
    // The working plane and the output must be those of this geometry.
    if (!m_bits || !m_filter.GetOrigin() || m_filter.GetWidth() != width || m_filter.GetHeight() != height ||
        lineLength < width || m_bitsSize < 4ULL * static_cast<unsigned long long>(width) * height)
        return;

    // The frame's settings were taken when its conversion started.
    const int threshold = m_frame.dotThreshold, autoWhiteBalance = m_frame.autoWhiteBalance;
    const int bayerType = m_frame.bayerType, method = m_frame.method;
    int red = m_frame.red, green = m_frame.green, blue = m_frame.blue;
    const bool colorful = m_frame.colorful != 0;

    if (m_frame.pixelPacking != 0)
        sablon::ReorderLines(raw, static_cast<int>(lineLength), m_rawLineCount);
    // Samples shrink to one byte each in place, so from here on lineLength samples are also
    // lineLength bytes.
    if (!m_frame.eightBitTransfer && m_frame.pixelPacking == 0)
        sablon::ReduceTenBitSamples(raw, static_cast<size_t>(lineLength) * height);
    if (threshold >= 1 && threshold <= 255)
        sablon::DotFilter(raw, lineLength, width, height, threshold);
    // Must follow the in-place steps: the plane receives the repaired samples, and both the
    // measurement and DemosaicFrame rely on it.
    m_filter.LoadPaddedRows(raw, static_cast<int>(lineLength));

    // Modes 1 to 3 become methods 0 to 2; other values leave the frame's gains as they are.
    if (autoWhiteBalance >= 1 && autoWhiteBalance <= 3) {
        // A frame without a usable mean keeps the gains it had.
        if (m_filter.MeasureWhiteBalance(autoWhiteBalance - 1, raw, bayerType, static_cast<int>(lineLength), &red,
                                         &green, &blue))
            StoreMeasuredGains(red, green, blue);
    }

    const bool sse2 = (GetCpuFeatures() & kCpuSse2) != 0;
    // The filter's own route reads the loaded plane. The other one reads raw directly and also
    // serves method 0 when SSE2 is absent.
    if (sse2 && method == 0) {
        m_filter.SetChannelGains(red, green, blue);
        m_filter.DemosaicFrame(m_bits, bayerType, !colorful);
    } else {
        const sablon::Gains2x2 gains = {red, green, blue, true};
        sablon::Interpolate2x2Rgb32(raw, lineLength, width, height, bayerType, gains, sse2, !colorful, m_bits);
    }
    if (m_frame.sharpness != 0)
        sablon::Sharpen(m_bits, width, height, m_frame.sharpeningTable);
}

namespace {

// Writes the low byte first whatever the host's byte order: 54 in four bytes becomes 36 00 00 00
// in hex.
void PutLittle(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// "BM", file size, two reserved words, pixel offset 54.
void FileHeader(uint8_t header[14], unsigned long long fileSize)
{
    header[0] = 'B';
    header[1] = 'M';
    PutLittle(header + 2, static_cast<uint32_t>(fileSize), 4);
    PutLittle(header + 6, 0, 4);
    PutLittle(header + 10, 54, 4);
}

}  // namespace

bool CSablonImageImpl32::SaveFile(const wchar_t* path)
{
    // Only the 32-bit formats hold the 4 x width x height bytes written.
    if (!path || (m_outputFormat != 1 && m_outputFormat != 5) || !m_bits || !m_blackBlock || m_width <= 0 ||
        m_height <= 0)
        return false;
    const unsigned long long rowBytes = 4ULL * static_cast<unsigned>(m_width);
    const unsigned long long pixelBytes = rowBytes * static_cast<unsigned>(m_height);
    if (pixelBytes > m_bitsSize)
        return false;
    // The picture sits between 66 black rows above and below.
    const int blackRows = 66;
    uint8_t header[14];
    // For 640 x 480 the file has 480 + 132 = 612 rows of 2560 bytes, so its size is 54 + 1566720 =
    // 1566774.
    FileHeader(header, 54 + rowBytes * (static_cast<unsigned>(m_height) + 2 * blackRows));
    SablonBitmapInfoHeader info = m_bitmapInfo;
    // A negative height marks the rows as stored top to bottom, which is how m_bits holds them.
    info.biHeight = -(m_height + 2 * blackRows);

    std::vector<SablonFilePiece> black;
    // The pieces point at the same block again and again, and the last one is cut to what is left.
    for (unsigned long long left = rowBytes * blackRows; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<unsigned long long>(left, kBlackBlockBytes));
        black.push_back({m_blackBlock, n});
        left -= n;
    }
    std::vector<SablonFilePiece> pieces;
    pieces.push_back({header, sizeof header});
    pieces.push_back({&info, sizeof info});
    pieces.insert(pieces.end(), black.begin(), black.end());
    pieces.push_back({m_bits, static_cast<size_t>(pixelBytes)});
    pieces.insert(pieces.end(), black.begin(), black.end());
    return WriteSablonFile(path, pieces.data(), pieces.size());
}
