#include "Panels/FusedBitmap.h"

#include "FusionImage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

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

unsigned long ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

bool RenameOver(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

size_t Pitch24(int width) { return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4; }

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
    const std::string temp = path + ".part-" + std::to_string(ProcessId());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    ok = ok && (pixels.empty() || std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size());
    ok = std::fclose(f) == 0 && ok;
    if (ok && RenameOver(temp, path))
        return true;
    std::remove(temp.c_str());
    return false;
}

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
        const unsigned char* first = pixels(0);
        if (!first)
            return FuseFailed;
        // Every picture goes into one fusion, so that each counts alike and
        // nothing is rounded to 8 bits on the way; only one picture's rows
        // are held at a time.
        CFusionImage fusion;
        if (!fusion.SetSize(width, height))
            return FuseFailed;
        fusion.AddImage(24, first);
        // Until a second picture is read the first is all there is, and it
        // is written as it came.
        std::vector<unsigned char> result(first, first + bytes);
        size_t fused = 1;
        for (size_t i = 1; i < sizes.size(); ++i) {
            const unsigned char* next = pixels(static_cast<int>(i));
            if (!next)
                break;
            if (fused == 1)
                std::vector<unsigned char>().swap(result);
            fusion.AddImage(24, next);
            ++fused;
        }
        if (fused > 1) {
            result.assign(bytes, 0);
            fusion.GetResult(24, result.data());
        }
        return WriteBitmapFile(path, FusedBitmapHeader(width, height), result) ? FuseWritten : FuseFailed;
    } catch (const std::bad_alloc&) {
        return FuseFailed;
    }
}

}  // namespace Strip
