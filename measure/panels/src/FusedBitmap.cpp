/*
 * Fuses several equally sized 24-bit pictures into one and stores the result as a BMP file.
 * FusePictures checks the sizes, lets the fusion fetch rows through the caller's callback, then
 * passes header and pixels to WriteBitmapFile. Callback, fusion and file share one row layout: top
 * row first, each row padded to the length Pitch24 gives. The target is replaced only by a final
 * rename, after the temporary file is written and closed.
 */
#include "Panels/FusedBitmap.h"

#include "FusedBitmapSystem.h"
#include "measure/imaging/fusion/FusionImage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace Strip {

namespace {

const uint32_t kHeaderBytes = 54;
const int32_t kPixelsPerMetre = 3780;

void Put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Rounds a row up to whole 32-bit words, as BMP requires: width 3 is 72 bits, (72 + 31) / 32 = 3
// words, so 12 bytes hold 9 bytes of pixels.
size_t Pitch24(int width) { return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4; }

// The file header fills the first 14 bytes, the info header the 40 from offset 14. Storing fields
// byte by byte avoids struct padding and host byte order.
std::vector<unsigned char> FusedBitmapHeader(int width, int height)
{
    std::vector<unsigned char> h(kHeaderBytes, 0);
    const uint32_t imageBytes = static_cast<uint32_t>(Pitch24(width) * static_cast<size_t>(height));
    Put16(&h[0], 0x4D42);
    Put32(&h[2], kHeaderBytes + imageBytes);
    Put32(&h[10], kHeaderBytes);
    Put32(&h[14], 40);
    Put32(&h[18], static_cast<uint32_t>(width));
    Put32(&h[22], static_cast<uint32_t>(-height));  // top-down rows
    Put16(&h[26], 1);
    Put16(&h[28], 24);
    Put32(&h[30], 0);
    Put32(&h[34], imageBytes);
    Put32(&h[38], kPixelsPerMetre);
    Put32(&h[42], kPixelsPerMetre);
    return h;
}

// The folder comes without a trailing separator, since the name brings its own. Numbers are not
// zero-padded, so names do not sort by time: 7 March, 14:05:09.042 gives fused-3.7-14;5;9;42.bmp.
std::string FusedFileName(const std::string& folder, int month, int day, int hour, int minute, int second,
                          int milliseconds)
{
    char name[96];
    std::snprintf(name, sizeof name, "\\fused-%d.%d-%d;%d;%d;%d.bmp", month, day, hour, minute, second, milliseconds);
    return folder + name;
}

bool WriteBitmapFile(const std::string& path, const std::vector<unsigned char>& header,
                     const std::vector<unsigned char>& pixels)
{
    return WriteBitmapFile(path, header, pixels.data(), pixels.size());
}

bool WriteBitmapFile(const std::string& path, const std::vector<unsigned char>& header, const unsigned char* pixels,
                     size_t bytes)
{
    const std::string temp = path + ".part-" + std::to_string(ProcessId());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    ok = ok && (bytes == 0 || std::fwrite(pixels, 1, bytes, f) == bytes);
    // fclose stands first so that the file is closed even after a failed write; it flushes
    // buffered data, so a full disk may show only here.
    ok = std::fclose(f) == 0 && ok;
    if (ok && RenameOver(temp, path))
        return true;
    std::remove(temp.c_str());
    return false;
}

// Null means no text, for FuseFailed as well as for success, so it cannot tell the two apart.
const char* FuseMessageText(FuseResult result)
{
    switch (result) {
    case FuseTooFew: return "eFuseImageCount";
    case FuseSizeMismatch: return "eFuseImageSize";
    default: return nullptr;
    }
}

FuseResult FusePictures(const std::vector<PictureSize>& sizes,
                        const std::function<const unsigned char*(int index)>& pixels, const std::string& path)
{
    // Must precede the read of sizes[0], which an empty list lacks.
    if (sizes.size() < 2)
        return FuseTooFew;
    const int width = sizes[0].width, height = sizes[0].height;
    for (const PictureSize& s : sizes)
        if (s.width != width || s.height != height)
            return FuseSizeMismatch;
    if (width <= 0 || height <= 0)
        return FuseFailed;
    try {
        const size_t bytes = Pitch24(width) * static_cast<size_t>(height);
        // Every picture goes into one fusion, so that each counts alike and
        // nothing is rounded to 8 bits on the way; only one picture's rows
        // are held at a time, and the fusion takes each colour channel of it
        // in turn. Until a second picture is read the first is all there is,
        // and it is written as it came.
        std::vector<unsigned char> first;
        bool firstRead = false;
        // Written only when the fusion ends: its pages are not taken while
        // the fusion needs its most.
        const std::unique_ptr<unsigned char[]> fused(new unsigned char[bytes]);
        const int taken = FuseBitmapRows(
            CFusionImage::METHOD_LAPLACE, width, height, static_cast<int>(sizes.size()),
            [&](int i) -> const unsigned char* {
                const unsigned char* rows = pixels(i);
                if (i == 0 && rows) {
                    first.assign(rows, rows + bytes);
                    firstRead = true;
                } else if (i == 1 && rows) {
                    // The swap frees the memory at once; clear() would keep the capacity.
                    std::vector<unsigned char>().swap(first);
                }
                return rows;
            },
            fused.get());
        // Without the first picture the call fails, even if later ones were read.
        if (!firstRead || taken == 0)
            return FuseFailed;
        // The fusion writes the pixels, not the rows' padding.
        const size_t pitch = Pitch24(width), used = static_cast<size_t>(width) * 3;
        // The buffer starts uninitialised, so the padding would carry stray memory into the file.
        // Width 3 clears 12 - 9 = 3 bytes per row; a width divisible by 4 has none.
        for (int y = 0; y < height && pitch > used; ++y)
            std::memset(fused.get() + pitch * y + used, 0, pitch - used);
        const std::vector<unsigned char> header = FusedBitmapHeader(width, height);
        const bool written = taken == 1 ? WriteBitmapFile(path, header, first.data(), first.size())
                                        : WriteBitmapFile(path, header, fused.get(), bytes);
        return written ? FuseWritten : FuseFailed;
    } catch (const std::bad_alloc&) {
        return FuseFailed;
    }
}

}  // namespace Strip
