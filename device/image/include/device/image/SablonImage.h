// Sablon: the maker's own cameras and their driver layer: USB boards, disk-protocol cameras, SATA grabbers.
#pragma once
// The image buffer of the Sablon camera-device layer: one camera's current
// picture, every conversion setting and the conversion of raw frames.

#include <cstdint>

// Same layout as the Windows BITMAPINFOHEADER (checked where <windows.h> is
// seen), so the buffer's description can go straight to GDI and into files.
struct SablonBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(SablonBitmapInfoHeader) == 40, "bitmap info header is 40 bytes");

class CSablonImage {
public:
    virtual ~CSablonImage() = default;
    virtual int GetOutputFormat() = 0;
    virtual bool SetOutputFormat(int format) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetStride() = 0;
    virtual uint8_t* GetBits() = 0;
    virtual SablonBitmapInfoHeader* GetBitmapInfo() = 0;
    virtual bool IsValid() = 0;
    virtual int GetRawSize() = 0;
    virtual int GetRawStride() = 0;
    virtual uint8_t* GetRawData() = 0;
    virtual void FreeBuffers() = 0;
    // False when nothing (or not all) was written.
    virtual bool SaveFile(const wchar_t* path) = 0;
    virtual void CopyTo(CSablonImage* target) = 0;
    virtual void SetHeight(int height) = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetFullHeight(int lines) = 0;
    virtual void SetFullWidth(int lineLength) = 0;
    virtual void SetBayerDecodingMethod(int method) = 0;
    virtual bool SetSourceFormat(int format) = 0;
    virtual void SetColorful(bool colorful) = 0;
    virtual void SetGamma(int gamma) = 0;
    virtual void ConvertRawFrame(uint8_t* raw) = 0;
    virtual void AllocateBuffers() = 0;
    virtual void SetBayerMode(int type) = 0;
    virtual void SetAutoWhiteBalance(int mode) = 0;
    virtual void SetRedGain(int gain) = 0;
    virtual void SetGreenGain(int gain) = 0;
    virtual void SetBlueGain(int gain) = 0;
    virtual void SetContrast(int contrast) = 0;
    virtual void SetBrightness(int brightness) = 0;
    virtual void SetSaturation(int saturation) = 0;
    virtual void SetHue(int hue) = 0;
    virtual void SetColorCorrection(int on) = 0;
    virtual int GetSourceFormat() = 0;
    virtual void SetPixelPacking(int value) = 0;
    virtual int GetPixelPacking() = 0;
};

// A 32-bit buffer with colour processing on; the caller deletes it.
CSablonImage* CreateSablonImage32();
