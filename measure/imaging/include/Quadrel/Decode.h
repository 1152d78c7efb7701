// Decoders that turn file bytes into 32-bit pictures for a CImage.
#pragma once

#include <cstdint>

namespace Quadrel {

class CImage;

// The largest picture a decoder allocates, in pixels.
int64_t MaxDecodePixels();
// The largest picture of a format that stores every pixel in the file (BMP):
// what it asks for is bounded by the file's own size, so it may be larger
// (the program's own project files of several cameras side by side).
int64_t MaxStoredPixels();

class CDecode {
public:
    virtual ~CDecode();
    // True when m_pOutput now holds m_nOutWidth x m_nOutHeight pixels.
    virtual bool Decode() = 0;
    // Drops per-run state.
    virtual void Release() {}

    // Hands the output to whoever took it: after this the decoder frees nothing.
    void Detach();

    CImage* m_pOwner = nullptr;
    int64_t m_nSize = 0;
    const uint8_t* m_pData = nullptr;
    uint8_t* m_pOutput = nullptr;
    int32_t m_nOutWidth = 0;
    int32_t m_nOutHeight = 0;
    // Set by Decode when the file was damaged but gave a picture.
    bool m_bDamaged = false;
    // The size the file claims, when Decode refused it as larger than the
    // program holds; 0 x 0 otherwise.
    int64_t m_nRefusedWidth = 0;
    int64_t m_nRefusedHeight = 0;
    // The most pixels the refusing decoder held.
    int64_t m_nRefusedLimit = 0;

protected:
    // Allocates m_pOutput for width x height pixels; false for sizes that are
    // empty or larger than any picture the program is willing to hold.
    bool AllocOutput(int64_t width, int64_t height, bool zero = false, int64_t largest = MaxDecodePixels());
    // False, noting the size, when width x height pixels are more than the
    // program holds: decoders ask as soon as the header is read, before
    // they or their libraries allocate anything for the picture.
    bool Holds(int64_t width, int64_t height, int64_t largest = MaxDecodePixels());
};

class CDecodeBitmap : public CDecode {
public:
    bool Decode() override;
};

class CDecodeJPG : public CDecode {
public:
    bool Decode() override;
};

class CDecodePNG : public CDecode {
public:
    bool Decode() override;
};

class CDecodeTGA : public CDecode {
public:
    bool Decode() override;
    void Release() override;

    const uint8_t* m_pFooter = nullptr;
    const uint8_t* m_pHeader = nullptr;
    int32_t m_nVersion = 100;
    int32_t m_bAlpha = 0;
    int32_t m_nTopToBottom = -1;
    int32_t m_nRightToLeft = -1;
    int32_t m_nAttributesType = 0;

private:
    void ReadTgaFooter();
    void ReadTgaExtension(uint32_t offset);
};

// Runs decoder over size bytes at input; true when it produced a picture.
bool RunDecoder(const uint8_t* input, CDecode* decoder, int64_t size);

// Picks the BMP, JPEG or PNG decoder by the first bytes. Returns 1 when the
// image holds the picture, 0 when the data is too short or failed to decode,
// -1 for data of no known kind.
int DecodeImageMemory(CImage* image, const uint8_t* data, int64_t size);

// The extension of path (from its last dot) or null; length receives the
// number of characters from the dot to the end.
const wchar_t* FindExtension(const wchar_t* path, int* length);

}  // namespace Quadrel
