/*
 * Holds an image's settings, buffers and bitmap header, and builds the shared YUV terms. Setters
 * store values under m_lock, and TakeFrameSettings copies them into m_frame in one go, so that a
 * conversion works with one consistent set while settings go on changing. AllocateBuffers derives
 * strides and sizes from the size and formats, so it has to run again after those change. CopyTo
 * gives another image the same shape before it copies the pixels.
 */
#include "device/image/SablonImageImpl.h"

#include "PipelineSteps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a negative size into 0 instead of a huge unsigned number.
size_t Bytes(long long n) { return n > 0 ? static_cast<size_t>(n) : 0; }

}  // namespace

CSablonImageImpl::CSablonImageImpl(int colorProcessing) : m_colorProcessing(colorProcessing), m_lock(&m_ownLock)
{
    std::memset(m_contrastTable, 0, sizeof m_contrastTable);
    // Sharpen adds table entries to the pixels, so a table of zeros changes nothing.
    std::memset(m_sharpeningTable, 0, sizeof m_sharpeningTable);
}

CSablonImageImpl::~CSablonImageImpl() { FreeBuffers(); }

const sablon::YuvTerms& sablon::SharedYuvTerms()
{
    // Built once, on the first call, and C++ makes concurrent first callers wait. A chroma value
    // of 128 is neutral; V = 228 adds 1.14 * 100 = 114 to red.
    static const YuvTerms terms = [] {
        YuvTerms t;
        for (int i = 0; i < 256; ++i) {
            t.redFromV[i] = 1.14 * (i - 128);
            t.greenFromU[i] = 0.34414 * (i - 128);
            t.greenFromV[i] = 0.71414 * (i - 128);
            t.blueFromU[i] = 1.772 * (i - 128);
        }
        return t;
    }();
    return terms;
}

uint32_t SablonYuvPixel(int y, int u, int v)
{
    // The terms have 256 entries each, so other indices must not reach them. The 0 returned
    // differs from every real pixel, whose top byte is 0xFF.
    if (y < 0 || y > 255 || u < 0 || u > 255 || v < 0 || v > 255)
        return 0;
    return sablon::YuvPixel(sablon::SharedYuvTerms(), y, u, v);
}

bool CSablonImageImpl::SetOutputFormat(int format)
{
    if (format != 0 && format != 1 && format != 4 && format != 5)
        return false;
    CMirelAutoLock lock(m_lock);
    // Existing buffers keep their old shape until AllocateBuffers runs.
    m_outputFormat = format;
    return true;
}

void CSablonImageImpl::TakeFrameSettings()
{
    CMirelAutoLock lock(m_lock);
    FrameSettings& f = m_frame;
    f.outputFormat = m_outputFormat;
    f.sourceFormat = m_sourceFormat;
    f.pixelPacking = m_pixelPacking;
    f.contrast = m_contrast;
    f.sharpness = m_sharpness;
    f.red = m_redGain;
    f.green = m_greenGain;
    f.blue = m_blueGain;
    f.autoWhiteBalance = m_autoWhiteBalance;
    f.bayerType = m_bayerType;
    f.method = m_bayerDecodingMethod;
    // Here 0 stands for a filter that is off. It must not be handed on to DotFilter, which would
    // replace every inner pixel at that threshold.
    f.dotThreshold = m_dotFilterEnabled ? m_dotFilterThreshold : 0;
    f.eightBitTransfer = m_eightBitTransfer;
    f.colorful = m_colorful;
    std::memcpy(f.contrastTable, m_contrastTable, sizeof f.contrastTable);
    std::memcpy(f.sharpeningTable, m_sharpeningTable, sizeof f.sharpeningTable);
    // Done under the same lock, so gamma and matrix belong to the same moment as the settings
    // copied above.
    m_filter.SelectGammaTable(m_gamma);
    m_filter.TakeFrameMatrix();
}

void CSablonImageImpl::FreeBuffers()
{
    // Clearing the pointers and sizes lets this run again without freeing twice, as when the
    // destructor follows an earlier call.
    std::free(m_bits);
    std::free(m_rawCopy);
    m_bits = nullptr;
    m_rawCopy = nullptr;
    m_bitsSize = 0;
    m_rawSize = 0;
    std::memset(&m_bitmapInfo, 0, sizeof m_bitmapInfo);
}

void CSablonImageImpl::FillBitmapInfo(int bitCount, uint32_t sizeImage)
{
    m_bitmapInfo = {};
    m_bitmapInfo.biSize = sizeof(SablonBitmapInfoHeader);
    m_bitmapInfo.biWidth = m_width;
    m_bitmapInfo.biHeight = m_height;
    m_bitmapInfo.biPlanes = 1;
    m_bitmapInfo.biBitCount = static_cast<uint16_t>(bitCount);
    m_bitmapInfo.biCompression = 0;
    m_bitmapInfo.biSizeImage = sizeImage;
    // 3780 pixels per metre is about 96 per inch.
    m_bitmapInfo.biXPelsPerMeter = 3780;
    m_bitmapInfo.biYPelsPerMeter = 3780;
}

void CSablonImageImpl::AllocateBuffers()
{
    const int format = m_outputFormat;
    if (m_colorProcessing && (format == 5 || format == 1 || format == 4))
        m_filter.Resize(m_width, m_height);
    // Comes before the new allocation so that, if calloc fails, m_bits stays null and m_bitsSize
    // 0.
    FreeBuffers();
    // This image size of one byte per pixel stays for format 0; the colour formats replace it with
    // stride times height below.
    FillBitmapInfo(32, static_cast<uint32_t>(static_cast<long long>(m_width) * m_height));
    const long long height = m_height > 0 ? m_height : 0;
    long long allocate = 0;
    long long presetRows = 0;
    if (format == 5 || format == 1) {
        m_stride = 4 * m_width;
        // One row more than the image has. At 640 x 480 the stride is 2560 and 2560 * 481 bytes
        // are allocated, of which the 480 image rows are preset to 0xFF and the last stays zero.
        allocate = static_cast<long long>(m_stride) * (height + 1);
        presetRows = height;
    } else if (format == 4) {
        m_stride = 3 * m_width;
        allocate = static_cast<long long>(m_stride) * height;
        presetRows = height;
    } else if (format == 0) {
        m_stride = m_eightBitTransfer ? m_width : 2 * m_width;
        allocate = static_cast<long long>(m_stride) * height;
    }
    if (format == 5 || format == 1 || format == 4)
        m_bitmapInfo.biSizeImage = static_cast<uint32_t>(static_cast<long long>(m_stride) * height);
    if (Bytes(allocate) > 0 && m_stride > 0) {
        m_bits = static_cast<uint8_t*>(std::calloc(Bytes(allocate), 1));
        if (m_bits) {
            m_bitsSize = Bytes(allocate);
            std::memset(m_bits, 0xFF, Bytes(presetRows * m_stride));
        }
    }
    // Set even when calloc failed, so m_bits has to be checked separately.
    m_valid = 1;
    if (m_sourceFormat == 0)
        m_rawStride = m_eightBitTransfer ? m_width : 2 * m_width;
    else if (m_sourceFormat == 4)
        m_rawStride = (3 * m_width + 3) & ~3;
    else if (m_sourceFormat == 6)
        m_rawStride = 2 * m_width;
    // Other source formats keep the size 0 from FreeBuffers and therefore get no raw copy. Format
    // 4 pads its lines to four bytes: width 5 gives 15, rounded up to 16.
    if (m_sourceFormat == 0 || m_sourceFormat == 4 || m_sourceFormat == 6)
        m_rawSize = static_cast<int>(std::max(0LL, static_cast<long long>(m_rawStride) * height));
    if (m_keepRaw && m_rawSize > 0)
        m_rawCopy = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(m_rawSize), 1));
}

void CSablonImageImpl::CopyTo(CSablonImage* target)
{
    // A null target, one of another class or the image itself leaves everything unchanged.
    auto* t = dynamic_cast<CSablonImageImpl*>(target);
    if (!t || t == this)
        return;
    // When size or formats differ, the target first takes over the values that decide the buffer
    // layout and allocates anew. When they match, its settings stay and just the contents are
    // copied.
    if (t->GetWidth() != m_width || t->GetHeight() != m_height || t->GetOutputFormat() != m_outputFormat ||
        t->GetSourceFormat() != m_sourceFormat) {
        t->FreeBuffers();
        t->m_outputFormat = m_outputFormat;
        t->m_sourceFormat = m_sourceFormat;
        t->m_rawSize = m_rawSize;
        t->m_bitmapInfo = m_bitmapInfo;
        t->m_keepRaw = m_keepRaw;
        t->m_eightBitTransfer = m_eightBitTransfer;
        t->m_pixelPacking = m_pixelPacking;
        t->m_bayerType = m_bayerType;
        t->m_colorful = m_colorful;
        t->m_stride = m_stride;
        t->m_width = m_width;
        t->m_height = m_height;
        t->m_rawLineLength = m_rawLineLength;
        t->m_rawLineCount = m_rawLineCount;
        t->m_autoWhiteBalance = m_autoWhiteBalance;
        t->m_bayerDecodingMethod = m_bayerDecodingMethod;
        t->AllocateBuffers();
    }
    // Never more than either side holds.
    if (m_keepRaw && m_rawCopy && t->m_rawCopy) {
        const size_t n =
            std::min({Bytes(static_cast<long long>(m_rawStride) * m_height), Bytes(m_rawSize), Bytes(t->m_rawSize)});
        std::memcpy(t->m_rawCopy, m_rawCopy, n);
    }
    if (m_bits && t->m_bits) {
        // The target's allocation may have failed or come out smaller, so the smallest of the
        // three sizes limits the copy.
        const size_t n = std::min({Bytes(static_cast<long long>(m_stride) * m_height), m_bitsSize, t->m_bitsSize});
        std::memcpy(t->m_bits, m_bits, n);
    }
}

void CSablonImageImpl::SetBayerDecodingMethod(int method)
{
    CMirelAutoLock lock(m_lock);
    m_bayerDecodingMethod = method;
}

bool CSablonImageImpl::SetSourceFormat(int format)
{
    CMirelAutoLock lock(m_lock);
    // Any value is accepted; AllocateBuffers gives a raw size to formats 0, 4 and 6.
    m_sourceFormat = format;
    return true;
}

void CSablonImageImpl::SetColorful(bool colorful)
{
    CMirelAutoLock lock(m_lock);
    m_colorful = colorful ? 1 : 0;
}

void CSablonImageImpl::SetGamma(int gamma)
{
    CMirelAutoLock lock(m_lock);
    // The table is built before m_gamma changes, under one lock, so TakeFrameSettings finds a
    // table for the value it selects.
    m_filter.BuildGammaTable(gamma);
    m_gamma = gamma;
}

void CSablonImageImpl::SetBayerMode(int type)
{
    CMirelAutoLock lock(m_lock);
    m_bayerType = type;
}

void CSablonImageImpl::SetAutoWhiteBalance(int mode)
{
    CMirelAutoLock lock(m_lock);
    m_autoWhiteBalance = mode;
}

void CSablonImageImpl::SetRedGain(int gain)
{
    CMirelAutoLock lock(m_lock);
    m_redGain = gain;
}

void CSablonImageImpl::SetGreenGain(int gain)
{
    CMirelAutoLock lock(m_lock);
    m_greenGain = gain;
}

void CSablonImageImpl::SetBlueGain(int gain)
{
    CMirelAutoLock lock(m_lock);
    m_blueGain = gain;
}

void CSablonImageImpl::SetContrast(int contrast)
{
    CMirelAutoLock lock(m_lock);
    // A straight line from contrast to 255 - contrast, black below and white above. Contrast 28
    // has slope 256 / 200 = 1.28, so level 78 becomes 64; contrast 0 leaves levels as they are.
    // Negative values flatten: -128 maps 0 to 64 and 255 to 191. Above 127 the whole table is 0,
    // which also keeps the divisor from reaching zero.
    for (int i = 0; i < 256; ++i) {
        if (contrast > 127 || i < contrast)
            m_contrastTable[i] = 0;
        else if (i > 255 - contrast)
            m_contrastTable[i] = 255;
        else
            m_contrastTable[i] =
                static_cast<uint8_t>((256.0 / (2.0 * (128.0 - contrast))) * (i - static_cast<double>(contrast)));
    }
    m_contrast = contrast;
}

void CSablonImageImpl::SetBrightness(int brightness)
{
    CMirelAutoLock lock(m_lock);
    m_brightness = brightness;
    m_filter.SetBrightness(brightness);
}

void CSablonImageImpl::SetSaturation(int saturation)
{
    CMirelAutoLock lock(m_lock);
    m_saturation = saturation;
    m_filter.SetSaturation(saturation);
}

void CSablonImageImpl::SetHue(int hue)
{
    CMirelAutoLock lock(m_lock);
    m_hue = hue;
    m_filter.SetHue(hue);
}

void CSablonImageImpl::SetColorCorrection(int on)
{
    CMirelAutoLock lock(m_lock);
    m_filter.SetColorCorrection(on);
}

void CSablonImageImpl::SetDotFilterThreshold(int threshold)
{
    CMirelAutoLock lock(m_lock);
    m_dotFilterThreshold = threshold;
}

void CSablonImageImpl::SetDotFilterEnabled(int enabled)
{
    CMirelAutoLock lock(m_lock);
    m_dotFilterEnabled = enabled;
}

void CSablonImageImpl::SetSharpness(int sharpness)
{
    CMirelAutoLock lock(m_lock);
    const int s = std::clamp(sharpness, 0, 256);
    // Entry k belongs to the difference k - 255 between pixel and blur, matching the index in
    // Sharpen. At strength 5 a difference of 30 is entry 285 and adds 15. Strength 0 adds nothing.
    for (int k = 0; k < 512; ++k)
        m_sharpeningTable[k] = (k - 255) * s / 10;
    m_sharpness = s;
}

void CSablonImageImpl::SetColorMatrixElement(int a, int b, float v)
{
    CMirelAutoLock lock(m_lock);
    m_filter.SetColorMatrixElement(a, b, v);
}

void CSablonImageImpl::GetColorMatrixElement(int a, int b, float* v)
{
    CMirelAutoLock lock(m_lock);
    m_filter.GetColorMatrixElement(a, b, v);
}

int CSablonImageImpl::GetBayerMode()
{
    CMirelAutoLock lock(m_lock);
    return m_bayerType;
}

int CSablonImageImpl::GetRedGain()
{
    CMirelAutoLock lock(m_lock);
    return m_redGain;
}

int CSablonImageImpl::GetGreenGain()
{
    CMirelAutoLock lock(m_lock);
    return m_greenGain;
}

int CSablonImageImpl::GetBlueGain()
{
    CMirelAutoLock lock(m_lock);
    return m_blueGain;
}

void CSablonImageImpl::StoreMeasuredGains(int red, int green, int blue)
{
    // One lock for all three keeps a frame from starting with a mix of old and new gains. The next
    // TakeFrameSettings picks them up.
    CMirelAutoLock lock(m_lock);
    m_redGain = red;
    m_greenGain = green;
    m_blueGain = blue;
}

CSablonImage* CreateSablonImage32() { return new CSablonImageImpl32(1); }
