/*
 * Saves an image as PNG or JPEG through the flat GDI+ functions. The four savers differ only in
 * MIME type and gray flag; SaveThroughGdiplus finds the encoder, builds a DIB header and a padded
 * copy of the pixels, wraps both in a GDI+ bitmap and saves it under a temporary name that is then
 * moved onto the destination. GDI+ must have been started beforehand, since nothing here starts
 * it. Success returns 1 and failure 0.
 */
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "Quadrel/Image.h"
#include "gdiplus_writer_win.h"

namespace Quadrel {

namespace {

// {1d5be4b5-fa4a-452d-9cdd-5db35105e7eb}
const GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

int SaveThroughGdiplus(const CImage& image, const wchar_t* path, int bottomUp, bool gray, const wchar_t* mime)
{
    if (path == nullptr || image.m_pBits == nullptr || image.m_nWidth <= 0 || image.m_nHeight <= 0)
        return 0;
    CLSID encoder{};
    if (GetEncoderClsid(mime, &encoder) < 0)
        return 0;

    const int width = image.m_nWidth;
    const int height = image.m_nHeight;
    const int bits = gray ? 8 : 24;
    // DIB rows are padded to four bytes: at 24 bits a width of 5 gives (120 + 31) / 32 = 4, times
    // 4 = 16 bytes for 15 bytes of colour.
    const size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t paletteEntries = gray ? 256 : 0;

    // The palette must follow the header directly, so both share one block; a 24-bit picture has
    // no palette.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + paletteEntries * sizeof(RGBQUAD), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    // Rows are copied below in memory order, and the sign alone tells GDI+ which way up they are:
    // positive means the first row is the bottom one.
    header->biHeight = bottomUp ? height : -height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(rowBytes * height);
    header->biXPelsPerMeter = 3780;
    header->biYPelsPerMeter = 3780;
    auto* palette = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    for (size_t i = 0; i < paletteEntries; ++i) {
        palette[i].rgbBlue = palette[i].rgbGreen = palette[i].rgbRed = static_cast<BYTE>(i);
    }

    std::vector<uint8_t> pixels(rowBytes * height, 0);
    if (gray)
        GrayRows(image.m_pBits, image.m_nPitch, width, height, pixels.data(), static_cast<ptrdiff_t>(rowBytes));
    // Drops the fourth byte of each pixel and keeps the blue, green, red order, which 24-bit DIBs
    // also use.
    for (int y = 0; !gray && y < height; ++y) {
        const uint8_t* src = image.m_pBits + static_cast<ptrdiff_t>(y) * image.m_nPitch;
        uint8_t* dst = &pixels[y * rowBytes];
        for (int x = 0; x < width; ++x) {
            dst[x * 3] = src[x * 4];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }

    Gdiplus::GpBitmap* bitmap = nullptr;
    // The bitmap goes on using info and pixels rather than copying them, so both must stay alive
    // until GdipDisposeImage.
    if (Gdiplus::DllExports::GdipCreateBitmapFromGdiDib(reinterpret_cast<BITMAPINFO*>(info.data()), pixels.data(),
                                                        &bitmap) != Gdiplus::Ok)
        return 0;
    WriterParameters parameters{};
    const bool jpeg = std::wcscmp(mime, L"image/jpeg") == 0;
    // GDI+ creates the file before it encodes and leaves what it wrote when
    // encoding fails: write beside the destination, then put it in place, so
    // that a failed write leaves no file and an older file stays as it was.
    const std::wstring partial = std::wstring(path) + L".partial";
    Gdiplus::GpStatus status =
        Gdiplus::DllExports::GdipSaveImageToFile(bitmap, partial.c_str(), &encoder, parameters.Get(jpeg));
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    // The temporary file is in the destination's folder, so this is a rename. If it fails, the
    // changed status makes the next step delete the temporary file.
    if (status == Gdiplus::Ok && !MoveFileExW(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING))
        status = Gdiplus::Win32Error;
    if (status != Gdiplus::Ok)
        DeleteFileW(partial.c_str());
    return status == Gdiplus::Ok ? 1 : 0;
}

}  // namespace

const Gdiplus::EncoderParameters* WriterParameters::Get(bool jpeg)
{
    if (!jpeg)
        return nullptr;
    // The result points into this object, and Value points at its quality member. The object must
    // therefore outlive the GDI+ call and must not be copied or moved in between.
    quality = 100;
    params.Count = 1;
    params.Parameter[0].Guid = kEncoderQuality;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    params.Parameter[0].Value = &quality;
    return &params;
}

int GetEncoderClsid(const wchar_t* mime, CLSID* out)
{
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return -1;
    // The byte count exceeds count * sizeof(ImageCodecInfo), because GDI+ puts the strings behind
    // the array. The MimeType pointers lead into this storage and end with it.
    std::vector<uint8_t> storage(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return -1;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType != nullptr && std::wcscmp(codecs[i].MimeType, mime) == 0) {
            *out = codecs[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CImage::SavePNG(const wchar_t* path, int bottomUp) const
{
    return SaveThroughGdiplus(*this, path, bottomUp, false, L"image/png");
}

int CImage::SaveJPEG(const wchar_t* path, int bottomUp) const
{
    return SaveThroughGdiplus(*this, path, bottomUp, false, L"image/jpeg");
}

int CImage::SavePNGGray(const wchar_t* path, int bottomUp) const
{
    return SaveThroughGdiplus(*this, path, bottomUp, true, L"image/png");
}

int CImage::SaveJPEGGray(const wchar_t* path, int bottomUp) const
{
    return SaveThroughGdiplus(*this, path, bottomUp, true, L"image/jpeg");
}

}  // namespace Quadrel
