// One raw frame into the output pixels, by source format. Every writer
// checks that what it writes fits the buffer that AllocateBuffers made: the
// geometry and formats may have changed since, and some combinations of
// buffer class and formats describe pixels larger than those allocated.
#include "PipelineSteps.h"
#include "device/image/SablonImageImpl.h"

#include <cstddef>
#include <cstring>

namespace {
// The need stays signed so that a negative size is refused instead of turning into a huge unsigned
// one; an exact fit passes.
bool Fits(size_t have, long long need) { return need >= 0 && static_cast<unsigned long long>(need) <= have; }
}  // namespace

// Source rows are pitch bytes apart and stored rows m_rawStride apart. The last row needs only
// bytesPerLine, so 400 rows of 752 bytes at stride 752 need 752 * 399 + 752 = 300800 bytes. If the
// copy does not fit it is skipped, and the conversion goes on.
void CSablonImageImpl::CopyRawLines(const uint8_t* raw, int bytesPerLine, ptrdiff_t pitch)
{
    if (!m_keepRaw || !m_rawCopy || bytesPerLine <= 0 || m_height <= 0)
        return;
    if (!Fits(static_cast<size_t>(m_rawSize), static_cast<long long>(m_rawStride) * (m_height - 1) + bytesPerLine))
        return;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(m_rawCopy + static_cast<ptrdiff_t>(y) * m_rawStride, raw + y * pitch,
                    static_cast<size_t>(bytesPerLine));
}

void CSablonImageImpl::ConvertRawFrame(uint8_t* raw)
{
    if (!raw || m_width <= 0 || m_height <= 0)
        return;
    // Must precede the dispatch, since the converters read formats and contrast from m_frame.
    // Width, height and strides are not in that copy; they come from the members, so the size
    // checks run again for each frame.
    TakeFrameSettings();
    switch (m_frame.sourceFormat) {
    case 0: ConvertRawSamples(raw); break;
    case 4: ConvertBgr(raw); break;
    case 6: ConvertYuv422(raw); break;
    case 7: ConvertYuv420(raw); break;
    default: break;
    }
}

void CSablonImageImpl::ConvertRawSamples(uint8_t* raw)
{
    const ptrdiff_t lineLength = m_rawLineLength;
    if (lineLength <= 0)
        return;
    // Changes the caller's frame in place, before the raw copy is taken, so the copy and the
    // picture both show the contrast.
    if (m_frame.contrast != 0) {
        for (ptrdiff_t i = 0; i < lineLength * m_height; ++i)
            raw[i] = m_frame.contrastTable[raw[i]];
    }
    // A line of 752 samples takes 752 bytes with eight-bit transfer and 1504 without.
    const ptrdiff_t samplePitch = m_frame.eightBitTransfer ? lineLength : 2 * lineLength;
    CopyRawLines(raw, m_rawStride, samplePitch);

    if (!m_frame.colorful && m_frame.outputFormat == 1) {
        // Only whole groups of four pixels are written: a width of 750 gives 187 groups, or 748
        // pixels, and the last two keep their old contents.
        const int groups = m_width / 4;
        if (!m_bits || !Fits(m_bitsSize, static_cast<long long>(m_stride) * (m_height - 1) + 16LL * groups))
            return;
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* line = raw + y * lineLength;
            uint8_t* out = m_bits + static_cast<ptrdiff_t>(y) * m_stride;
            for (int x = 0; x < 4 * groups; ++x, out += 4) {
                out[0] = out[1] = out[2] = line[x];
                out[3] = 0;
            }
        }
        return;
    }
    switch (m_frame.outputFormat) {
    case 0:
        // Whole strides are copied, so the last row needs a full stride too, and each raw line
        // must supply that many bytes.
        if (!m_bits || m_stride <= 0 || !Fits(m_bitsSize, static_cast<long long>(m_stride) * m_height))
            return;
        for (int y = 0; y < m_height; ++y)
            std::memcpy(m_bits + static_cast<ptrdiff_t>(y) * m_stride, raw + y * samplePitch,
                        static_cast<size_t>(m_stride));
        break;
    case 1:
    case 4:
    case 5: ProcessBayerFrame(raw); break;
    default: break;
    }
}

// Here m_rawLineLength counts bytes, not pixels, so a 752-pixel line needs at least 2256. The raw
// copy comes first and is made even when there are no output pixels. Output formats other than 4
// and 5 leave the picture as it was.
void CSablonImageImpl::ConvertBgr(const uint8_t* raw)
{
    const ptrdiff_t pitch = m_rawLineLength;
    const int lineBytes = 3 * m_width;
    CopyRawLines(raw, lineBytes, pitch);
    if (!m_bits)
        return;
    if (m_frame.outputFormat == 4) {
        // A stride shorter than a row would make rows overwrite each other, so it is refused
        // before the total size is checked.
        if (m_stride < lineBytes || !Fits(m_bitsSize, static_cast<long long>(m_stride) * (m_height - 1) + lineBytes))
            return;
        for (int y = 0; y < m_height; ++y)
            std::memcpy(m_bits + static_cast<ptrdiff_t>(y) * m_stride, raw + y * pitch, static_cast<size_t>(lineBytes));
    } else if (m_frame.outputFormat == 5) {
        if (m_stride < 4 * m_width ||
            !Fits(m_bitsSize, static_cast<long long>(m_stride) * (m_height - 1) + 4LL * m_width))
            return;
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* in = raw + y * pitch;
            uint8_t* out = m_bits + static_cast<ptrdiff_t>(y) * m_stride;
            for (int x = 0; x < m_width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
    }
}

void CSablonImageImpl::ConvertYuv422(const uint8_t* raw)
{
    const ptrdiff_t pitch = m_rawLineLength;
    CopyRawLines(raw, m_rawStride, pitch);
    if (!m_bits)
        return;
    const sablon::YuvTerms& terms = sablon::SharedYuvTerms();
    if (m_frame.colorful) {
        // Colour treats the frame as one unbroken run, using neither pitch nor stride, so raw
        // lines must be packed at two bytes a pixel. At 752 x 400 there are 150400 groups of two
        // pixels, each reading 4 bytes and writing 8.
        const long long groups = static_cast<long long>(m_width) * m_height / 2;
        if (!Fits(m_bitsSize, 8 * groups))
            return;
        uint32_t pixels[2];
        for (long long k = 0; k < groups; ++k, raw += 4) {
            // Both pixels of a group share one U and one V; only the luma byte differs.
            pixels[0] = sablon::YuvPixel(terms, raw[0], raw[1], raw[3]);
            pixels[1] = sablon::YuvPixel(terms, raw[2], raw[1], raw[3]);
            // On a little-endian processor 0xFFrrggbb lands in memory as B, G, R, 255. memcpy asks
            // no alignment of m_bits.
            std::memcpy(m_bits + 8 * k, pixels, 8);
        }
        return;
    }
    // Grey from the bytes as they stand; odd rows from the second field.
    if (m_stride < 4 * m_width || !Fits(m_bitsSize, static_cast<long long>(m_stride) * (m_height - 1) + 4LL * m_width))
        return;
    const uint8_t* line = raw;
    for (int y = 0; y < m_height; ++y) {
        // The line pointer moves on after even rows only. Row 0 reads at 0, row 1 at pitch +
        // pixelPacking, row 2 at pitch and row 3 at 2 * pitch + pixelPacking, so the frame must
        // reach that far past its last even row. The fourth output byte is not written.
        const uint8_t* in = (y & 1) ? line + m_frame.pixelPacking : line;
        uint8_t* out = m_bits + static_cast<ptrdiff_t>(y) * m_stride;
        for (int x = 0; x < m_width; ++x, out += 4)
            out[0] = out[1] = out[2] = in[x];
        if (!(y & 1))
            line += pitch;
    }
}

// Takes lines and rows as packed, whatever the strides say: at width 752 a raw line is 1128 bytes
// and an output row 3008. No raw copy is made. With an odd width or height the last column or row
// is not written.
void CSablonImageImpl::ConvertYuv420(const uint8_t* raw)
{
    if (!m_bits || !Fits(m_bitsSize, 4LL * m_width * m_height))
        return;
    const sablon::YuvTerms& terms = sablon::SharedYuvTerms();
    const ptrdiff_t lineBytes = 3L * m_width / 2;
    const ptrdiff_t rowBytes = 4L * m_width;
    for (int pair = 0; pair < m_height / 2; ++pair) {
        const uint8_t* first = raw + 2 * pair * lineBytes;
        const uint8_t* second = first + lineBytes;
        uint8_t* top = m_bits + 2 * pair * rowBytes;
        uint8_t* bottom = top + rowBytes;
        for (int block = 0; block < m_width / 2; ++block) {
            const uint8_t* a = first + 3 * block;
            const uint8_t* b = second + 3 * block;
            // Three bytes on each line cover a 2 x 2 block: Y Y V above and Y U Y below. All four
            // pixels share that U and V, so neither line can be converted alone.
            const int u = b[1], v = a[2];
            const uint32_t pixels[4] = {sablon::YuvPixel(terms, a[0], u, v), sablon::YuvPixel(terms, a[1], u, v),
                                        sablon::YuvPixel(terms, b[0], u, v), sablon::YuvPixel(terms, b[2], u, v)};
            std::memcpy(top + 8 * block, pixels, 8);
            std::memcpy(bottom + 8 * block, pixels + 2, 8);
        }
    }
}
