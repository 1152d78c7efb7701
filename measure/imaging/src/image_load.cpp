/*
 * Turns an encoded picture, from a file or from memory, into the pixels of a CImage. Load sends
 * files whose extension starts with tga to CDecodeTGA and the rest to DecodeImageMemory, which
 * picks a decoder by the leading bytes. RunDecoder resets the decoder's results and runs it. On
 * success TakePicture moves the output buffer to the image without copying; on failure NoteRefusal
 * passes on the size that broke a limit, if there was one.
 */
#include <png.h>

#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"
#include "file_io.h"

#ifndef LENSMARK_MAX_DECODE_PIXELS
// 32 megapixels (8192 x 4096), above the largest camera's 6560 x 4384.
// Opening a picture holds up to about twelve bytes a pixel at once: a
// progressive four-component JPEG keeps eight bytes a pixel of coefficients
// beside its output, and the strip entry holds the decoded picture, the
// view's surface and the thumbnail's copy together. A flat picture of this
// size fits in a few hundred kilobytes: a file under 1 MB must not take the
// program past 512 MB.
#define LENSMARK_MAX_DECODE_PIXELS (int64_t{1} << 25)
#endif

namespace Quadrel {

namespace {

constexpr uint64_t kMaxFileBytes = uint64_t{1} << 32;

// Little-endian. The top byte is cast first because shifting it as an int could reach the sign
// bit.
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The image takes the decoder's output; the decoder forgets it.
void TakePicture(CImage* image, CDecode* decoder)
{
    // The old m_pBits is overwritten without being freed, so the image must be cleared first, as
    // both callers do.
    image->m_pBits = decoder->m_pOutput;
    image->m_nWidth = decoder->m_nOutWidth;
    image->m_nHeight = decoder->m_nOutHeight;
    image->m_nPitch = decoder->m_nOutWidth * 4;
    image->m_bValid = 1;
    image->m_bOwnsBits = 1;
    image->m_bDamaged = decoder->m_bDamaged ? 1 : 0;
    // Must follow the copies above, since it zeroes the sizes. It also nulls m_pOutput, without
    // which the decoder's destructor would free the image's pixels.
    decoder->Detach();
}

void NoteRefusal(CImage* image, const CDecode& decoder)
{
    image->m_nRefusedWidth = decoder.m_nRefusedWidth;
    image->m_nRefusedHeight = decoder.m_nRefusedHeight;
    image->m_nRefusedLimit = decoder.m_nRefusedLimit;
}

}  // namespace

int64_t MaxDecodePixels() { return LENSMARK_MAX_DECODE_PIXELS; }
int64_t MaxStoredPixels() { return int64_t{1} << 28; }

CDecode::~CDecode()
{
    FreePixels(m_pOutput);
    m_pOutput = nullptr;
    // The input bytes belong to the caller, so the pointer is dropped and not freed.
    m_pData = nullptr;
    m_nSize = 0;
    m_nOutWidth = 0;
    m_nOutHeight = 0;
}

void CDecode::Detach()
{
    Release();
    m_pOutput = nullptr;
    m_pData = nullptr;
    m_nSize = 0;
    m_nOutWidth = 0;
    m_nOutHeight = 0;
}

bool CDecode::Holds(int64_t width, int64_t height, int64_t largest)
{
    // Dividing avoids overflow in width * height. With a limit of 33,554,432 and a width of 8192
    // the quotient is 4096, so a height of 4096 passes and 4097 is refused. Sizes of zero or less
    // pass here because they break no limit; AllocOutput rejects them itself.
    if (width <= 0 || height <= 0 || (width <= largest && height <= largest / width))
        return true;
    m_nRefusedWidth = width;
    m_nRefusedHeight = height;
    m_nRefusedLimit = largest;
    return false;
}

bool CDecode::AllocOutput(int64_t width, int64_t height, bool zero, int64_t largest)
{
    // The width bound keeps the pitch, width * 4, within 32 bits for TakePicture. Being tested
    // before Holds, the bounds also keep the product below within 64 bits.
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX || !Holds(width, height, largest))
        return false;
    const uint64_t bytes = static_cast<uint64_t>(width * height) * 4;
    FreePixels(m_pOutput);
    m_pOutput = AllocPixels(bytes);
    if (m_pOutput == nullptr)
        return false;
    // Without zero the buffer holds arbitrary bytes, so the decoder must write every pixel.
    if (zero)
        std::memset(m_pOutput, 0, static_cast<size_t>(bytes));
    m_nOutWidth = static_cast<int32_t>(width);
    m_nOutHeight = static_cast<int32_t>(height);
    return true;
}

bool RunDecoder(const uint8_t* input, CDecode* decoder, int64_t size)
{
    decoder->m_nSize = size;
    decoder->m_pData = input;
    decoder->m_nOutWidth = 0;
    decoder->m_nOutHeight = 0;
    decoder->m_bDamaged = false;
    decoder->m_nRefusedWidth = 0;
    decoder->m_nRefusedHeight = 0;
    decoder->m_nRefusedLimit = 0;
    if (decoder->Decode() && decoder->m_pOutput != nullptr && decoder->m_nOutWidth > 0 && decoder->m_nOutHeight > 0)
        return true;
    // A decoder can fail after allocating, so partial output is freed here and the caller sees no
    // picture.
    FreePixels(decoder->m_pOutput);
    decoder->m_pOutput = nullptr;
    decoder->m_nOutWidth = 0;
    decoder->m_nOutHeight = 0;
    return false;
}

int DecodeImageMemory(CImage* image, const uint8_t* data, int64_t size)
{
    // Returns 1 for a decoded picture, 0 for unusable arguments or a failed decode, and -1 for an
    // unknown format. The image keeps its old contents on -1 and on unusable arguments. The data
    // must not lie in the image's own buffer, which Clear frees before decoding.
    if (image == nullptr || data == nullptr || size < 32)
        return 0;
    std::unique_ptr<CDecode> decoder;
    // A BMP needs its 54 header bytes and at least one more, and only the 40-byte info header is
    // accepted.
    if (size >= 55 && data[0] == 'B' && data[1] == 'M' && Read32(data + 14) == 40) {
        decoder = std::make_unique<CDecodeBitmap>();
    } else if (size >= 5 && data[0] == 0xFF && data[1] == 0xD8) {
        decoder = std::make_unique<CDecodeJPG>();
    } else if (size >= 9 && png_sig_cmp(data, 0, 8) == 0) {
        decoder = std::make_unique<CDecodePNG>();
    } else {
        return -1;
    }
    // The picture replaces whatever the image held.
    image->Clear();
    decoder->m_pOwner = image;
    if (RunDecoder(data, decoder.get(), size))
        TakePicture(image, decoder.get());
    else
        NoteRefusal(image, *decoder);
    return image->m_bValid;
}

const wchar_t* FindExtension(const wchar_t* path, int* length)
{
    if (path == nullptr)
        return nullptr;
    const wchar_t* dot = std::wcsrchr(path, L'.');
    // A name that is only an extension, such as ".tga", counts as having none.
    if (dot == nullptr || dot == path)
        return nullptr;
    // A separator after the last dot means the dot belongs to a folder, as in "a.b/c".
    if (std::wcschr(dot, L'\\') != nullptr || std::wcschr(dot, L'/') != nullptr)
        return nullptr;
    // The length includes the dot, so ".tga" gives 4; it is left unset when null is returned.
    if (length != nullptr)
        *length = static_cast<int>(std::wcslen(dot));
    return dot;
}

int CImage::Load(const wchar_t* path)
{
    if (path == nullptr)
        return 0;
    Clear();
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, kMaxFileBytes, data))
        return 0;
    const int64_t size = static_cast<int64_t>(data.size());

    int length = 0;
    const wchar_t* ext = FindExtension(path, &length);
    // TGA is chosen by name, before any look at the contents. The length test makes ext[1] to
    // ext[3] real characters, and longer extensions such as ".tgax" match too.
    if (ext != nullptr && length >= 4 && std::towlower(ext[1]) == L't' && std::towlower(ext[2]) == L'g' &&
        std::towlower(ext[3]) == L'a') {
        CDecodeTGA decoder;
        decoder.m_pOwner = this;
        if (RunDecoder(data.data(), &decoder, size))
            TakePicture(this, &decoder);
        else
            NoteRefusal(this, decoder);
    } else {
        DecodeImageMemory(this, data.data(), size);
    }
    // Clear reset m_bValid, so an unknown format, which returns -1 above, also ends as 0 here.
    return m_bValid ? 1 : 0;
}

}  // namespace Quadrel
