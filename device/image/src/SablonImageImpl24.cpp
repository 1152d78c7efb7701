/*
 * Produces a 24-bit bitmap from a raw Bayer frame and saves it as a BMP file. AllocateBuffers must
 * run first, as ProcessBayerFrame and SaveFile give up without a pixel buffer. ProcessBayerFrame
 * works from the settings in m_frame, and gains it measures go back through StoreMeasuredGains for
 * later frames.
 */
#include "PipelineSteps.h"
#include "device/image/SablonImageImpl.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

CSablonImageImpl24::CSablonImageImpl24(int colorProcessing) : CSablonImageImpl(colorProcessing) {}

void CSablonImageImpl24::AllocateBuffers()
{
    FreeBuffers();
    // Bitmap rows are padded to a multiple of four bytes: width 5 needs 15 and gets 16.
    m_stride = (3 * m_width + 3) & ~3;
    const long long bytes = m_height > 0 && m_stride > 0 ? static_cast<long long>(m_stride) * m_height : 0;
    FillBitmapInfo(24, static_cast<uint32_t>(bytes));
    if (bytes > 0) {
        m_bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
        if (m_bits)
            m_bitsSize = static_cast<size_t>(bytes);
    }
    m_valid = 1;
}

void CSablonImageImpl24::ProcessBayerFrame(uint8_t* raw)
{
    const int width = m_width, height = m_height;
    const ptrdiff_t lineLength = m_rawLineLength;
    if (!m_bits || lineLength < width || m_stride < 3 * width ||
        m_bitsSize < static_cast<unsigned long long>(m_stride) * static_cast<unsigned>(height))
        return;
    // The frame's settings were taken when its conversion started.
    int red = m_frame.red, green = m_frame.green, blue = m_frame.blue;
    const int autoWhiteBalance = m_frame.autoWhiteBalance, bayerType = m_frame.bayerType;
    // Measured gains replace the frame's own at once, so they already apply to this frame. If
    // measuring fails, nothing is stored.
    if (autoWhiteBalance == 1 || autoWhiteBalance == 2) {
        const bool measured = m_frame.eightBitTransfer
                                  ? sablon::MeasureSimple(raw, lineLength, height, static_cast<int>(lineLength),
                                                          bayerType, &red, &green, &blue)
                                  : sablon::MeasureYCbCr(raw, lineLength, m_rawLineCount, static_cast<int>(lineLength),
                                                         bayerType, &red, &green, &blue);
        if (measured)
            StoreMeasuredGains(red, green, blue);
    }
    if (!m_frame.eightBitTransfer) {
        // Keeps the first byte of each two-byte sample. Working upwards in place is possible
        // because byte i is written no earlier than byte 2i is read; the caller's raw frame is
        // changed by it.
        const size_t samples = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < samples; ++i)
            raw[i] = raw[2 * i];
    }
    // Red is lowered and blue raised by 1.28 before the gains are used on a scale where 128 is
    // unity: red 256 becomes 200, blue 200 becomes 256.
    sablon::Interpolate2x2Rgb24(raw, lineLength, width, height, bayerType, static_cast<int>(red / 1.28),
                                static_cast<int>(blue * 1.28), m_bits, m_stride);
}

bool CSablonImageImpl24::SaveFile(const wchar_t* path)
{
    // A 24-bit buffer only ever holds a bitmap's pixels.
    if (!path || !m_valid || !m_bits || m_height <= 0)
        return false;
    const size_t length = std::wcslen(path);
    // Compares the last three letters in either case, without asking for a dot. The length test
    // comes first because the indices would otherwise wrap below zero.
    if (length < 3 || std::towlower(path[length - 3]) != L'b' || std::towlower(path[length - 2]) != L'm' ||
        std::towlower(path[length - 1]) != L'p')
        return false;
    const unsigned long long pixelBytes = static_cast<unsigned long long>(m_stride) * static_cast<unsigned>(m_height);
    if (pixelBytes > m_bitsSize)
        return false;
    // Bytes 2 to 5 take the file size and 10 to 13 the start of the pixels, lowest byte first: 14
    // bytes here plus 40 of the info header make 54.
    uint8_t header[14] = {'B', 'M'};
    const uint32_t fileSize = static_cast<uint32_t>(54 + pixelBytes);
    for (int i = 0; i < 4; ++i) {
        header[2 + i] = static_cast<uint8_t>(fileSize >> (8 * i));
        header[10 + i] = static_cast<uint8_t>(54u >> (8 * i));
    }
    SablonBitmapInfoHeader info = m_bitmapInfo;
    // A negative height marks rows stored from the top down. It is set on a copy, so m_bitmapInfo
    // keeps its positive height.
    info.biHeight = -m_height;
    const SablonFilePiece pieces[] = {
        {header, sizeof header}, {&info, sizeof info}, {m_bits, static_cast<size_t>(pixelBytes)}};
    return WriteSablonFile(path, pieces, 3);
}
