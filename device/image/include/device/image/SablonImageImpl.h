#pragma once
// The image buffer's implementation: all data and the common operations, and
// the two final classes for 32-bit and 24-bit output.
//
// Output formats: 0 raw samples passed through, 1 and 5 32-bit B, G, R,
// fourth byte, 4 24-bit B, G, R. Source formats: 0 raw sensor samples,
// 4 24-bit B, G, R lines, 6 YUV 4:2:2 (Y0 U Y1 V), 7 YUV 4:2:0 in line pairs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FilterBayer.h"
#include "MirelCritSec.h"
#include "SablonImage.h"

class CSablonImageImpl : public CSablonImage {
public:
    explicit CSablonImageImpl(int colorProcessing);
    ~CSablonImageImpl() override;

    CSablonImageImpl(const CSablonImageImpl&) = delete;
    CSablonImageImpl& operator=(const CSablonImageImpl&) = delete;

    int GetOutputFormat() override { return m_outputFormat; }
    bool SetOutputFormat(int format) override;
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    int GetStride() override { return m_stride; }
    uint8_t* GetBits() override { return m_bits; }
    SablonBitmapInfoHeader* GetBitmapInfo() override { return &m_bitmapInfo; }
    bool IsValid() override { return m_valid != 0; }
    int GetRawSize() override { return m_rawSize; }
    int GetRawStride() override { return m_rawStride; }
    uint8_t* GetRawData() override { return m_rawCopy ? m_rawCopy : m_bits; }
    void FreeBuffers() override;
    bool SaveFile(const wchar_t* path) override = 0;
    void CopyTo(CSablonImage* target) override;
    void SetHeight(int height) override { m_height = height; }
    void SetWidth(int width) override { m_width = width; }
    void SetFullHeight(int lines) override { m_rawLineCount = lines; }
    void SetFullWidth(int lineLength) override { m_rawLineLength = lineLength; }
    void SetBayerDecodingMethod(int method) override;
    bool SetSourceFormat(int format) override;
    void SetColorful(bool colorful) override;
    void SetGamma(int gamma) override;
    void ConvertRawFrame(uint8_t* raw) override;
    void AllocateBuffers() override;
    void SetBayerMode(int type) override;
    void SetAutoWhiteBalance(int mode) override;
    void SetRedGain(int gain) override;
    void SetGreenGain(int gain) override;
    void SetBlueGain(int gain) override;
    void SetContrast(int contrast) override;
    void SetBrightness(int brightness) override;
    void SetSaturation(int saturation) override;
    void SetHue(int hue) override;
    void SetColorCorrection(int on) override;
    int GetSourceFormat() override { return m_sourceFormat; }
    void SetPixelPacking(int value) override
    {
        CMirelAutoLock lock(m_lock);
        m_pixelPacking = value;
    }
    int GetPixelPacking() override { return m_pixelPacking; }

    virtual void ProcessBayerFrame(uint8_t* raw) = 0;

    void SetDotFilterThreshold(int threshold);
    void SetDotFilterEnabled(int enabled);
    void SetKeepRawData(bool keep) { m_keepRaw = keep ? 1 : 0; }
    void SetEightBitTransfer(bool eightBit)
    {
        CMirelAutoLock lock(m_lock);
        m_eightBitTransfer = eightBit ? 1 : 0;
    }
    void SetSharpness(int sharpness);
    void SetColorMatrixElement(int a, int b, float v);
    void GetColorMatrixElement(int a, int b, float* v);
    int GetBayerMode();
    int GetRedGain();
    int GetGreenGain();
    int GetBlueGain();
    int GetAutoWhiteBalance()
    {
        CMirelAutoLock lock(m_lock);
        return m_autoWhiteBalance;
    }

    // The lock of the settings: the buffer's own, or the device's while it plays.
    void SetLock(CMirelCritSec* lock) { m_lock = lock ? lock : &m_ownLock; }
    CMirelCritSec* GetLock() { return m_lock; }

    int GetContrast() { return m_contrast; }
    int GetSharpness() { return m_sharpness; }
    const uint8_t* GetContrastTable() const { return m_contrastTable; }
    const int32_t* GetSharpeningTable() const { return m_sharpeningTable; }
    CFilterBayer& GetFilter() { return m_filter; }

protected:
    // The settings one frame is converted with. The user-interface thread
    // changes settings while the processing thread converts: each frame
    // takes one consistent copy under the lock when its conversion starts.
    struct FrameSettings {
        int outputFormat;
        int sourceFormat;
        int pixelPacking;
        int contrast;
        int sharpness;
        int red, green, blue;
        int autoWhiteBalance;
        int bayerType;
        int method;
        int dotThreshold;
        uint8_t eightBitTransfer;
        uint8_t colorful;
        uint8_t contrastTable[256];
        int32_t sharpeningTable[512];
    };
    void TakeFrameSettings();
    FrameSettings m_frame = {};

    // Bytes of output pixels allocated; writers check they fit.
    size_t OutputBytes() const { return m_bitsSize; }
    void FillBitmapInfo(int bitCount, uint32_t sizeImage);
    void StoreMeasuredGains(int red, int green, int blue);

    uint8_t m_contrastTable[256];
    int32_t m_sharpeningTable[512];
    int m_colorProcessing;
    CFilterBayer m_filter;
    CMirelCritSec m_ownLock;
    CMirelCritSec* m_lock;
    uint8_t m_valid = 1;
    int m_outputFormat = 5;
    int m_sourceFormat = 0;
    uint8_t* m_bits = nullptr;
    size_t m_bitsSize = 0;
    uint8_t* m_rawCopy = nullptr;
    int m_rawSize = 0;
    SablonBitmapInfoHeader m_bitmapInfo = {};
    uint8_t m_keepRaw = 0;
    uint8_t m_eightBitTransfer = 1;
    int m_pixelPacking = 0;
    int m_bayerType = 0;
    uint8_t m_colorful = 1;
    int m_stride = 0;
    int m_rawStride = 0;
    int m_width = 752;
    int m_height = 400;
    int m_rawLineLength = 752;
    int m_rawLineCount = 480;
    int m_autoWhiteBalance = 0;
    int m_redGain = 128;
    int m_greenGain = 128;
    int m_blueGain = 128;
    int m_contrast = 0;
    int m_brightness = 0;
    int m_saturation = 0;
    int m_hue = 0;
    int m_bayerDecodingMethod = 0;
    int m_gamma = 0;
    int m_dotFilterThreshold = 0;
    int m_dotFilterEnabled = 0;
    int m_sharpness = 0;

private:
    void ConvertRawSamples(uint8_t* raw);
    void ConvertBgr(const uint8_t* raw);
    void ConvertYuv422(const uint8_t* raw);
    void ConvertYuv420(const uint8_t* raw);
    void CopyRawLines(const uint8_t* raw, int bytesPerLine, ptrdiff_t pitch);
};

class CSablonImageImpl32 final : public CSablonImageImpl {
public:
    explicit CSablonImageImpl32(int colorProcessing);
    ~CSablonImageImpl32() override;
    bool SaveFile(const wchar_t* path) override;
    void ProcessBayerFrame(uint8_t* raw) override;

private:
    // Black rows above and below a saved picture.
    static constexpr size_t kBlackBlockBytes = 6644 * 264;
    uint8_t* m_blackBlock;
};

class CSablonImageImpl24 final : public CSablonImageImpl {
public:
    explicit CSablonImageImpl24(int colorProcessing);
    bool SaveFile(const wchar_t* path) override;
    void AllocateBuffers() override;
    void ProcessBayerFrame(uint8_t* raw) override;
};

// One YUV pixel as the images convert it: 0xFFrrggbb, each channel clamped
// to 0..255, then truncated; 0 for a value outside 0..255.
uint32_t SablonYuvPixel(int y, int u, int v);

// Writes the pieces one after the other into a new file (replacing one that
// exists); false when the file cannot be made or a write fails.
struct SablonFilePiece {
    const void* data;
    size_t size;
};
bool WriteSablonFile(const wchar_t* path, const SablonFilePiece* pieces, size_t count);
