#include "Panels/StripFusion.h"

#include "Panels/PanelMessage.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

namespace Strip {

namespace {

// One picture's rows as the fusion wants them: 24-bit, padded to 4 bytes.
bool ReadRows(Gdiplus::Bitmap& bitmap, int width, int height, std::vector<unsigned char>* rows)
{
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat24bppRGB, &data) != Gdiplus::Ok)
        return false;
    const size_t pitch = Pitch24(width);
    rows->assign(pitch * height, 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows->data() + pitch * y, static_cast<const unsigned char*>(data.Scan0) + data.Stride * y,
                    static_cast<size_t>(width) * 3);
    bitmap.UnlockBits(&data);
    return true;
}

}  // namespace

FuseResult FuseFiles(const std::vector<std::wstring>& files, const std::string& folder, std::string* written)
{
    // Only the sizes are taken up front; each picture is read again when the
    // fusion asks for it, so that one picture at a time is held, not all.
    std::vector<std::wstring> readable;
    std::vector<PictureSize> sizes;
    for (const std::wstring& file : files) {
        Gdiplus::Bitmap bitmap(file.c_str());
        if (bitmap.GetLastStatus() != Gdiplus::Ok)
            continue;
        sizes.push_back({static_cast<int>(bitmap.GetWidth()), static_cast<int>(bitmap.GetHeight())});
        readable.push_back(file);
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string path =
        FusedFileName(folder, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::vector<unsigned char> rows;
    const FuseResult result = FusePictures(
        sizes,
        [&](int i) -> const unsigned char* {
            Gdiplus::Bitmap bitmap(readable[i].c_str());
            // A file changed since its size was read is not read into the fusion.
            if (bitmap.GetLastStatus() != Gdiplus::Ok || static_cast<int>(bitmap.GetWidth()) != sizes[i].width ||
                static_cast<int>(bitmap.GetHeight()) != sizes[i].height)
                return nullptr;
            return ReadRows(bitmap, sizes[i].width, sizes[i].height, &rows) ? rows.data() : nullptr;
        },
        path);
    if (const char* name = FuseMessageText(result)) {
        const std::wstring wide(name, name + std::strlen(name));
        ShowPanelMessage(::GetActiveWindow(), wide.c_str());
    }
    if (result == FuseWritten && written)
        *written = path;
    return result;
}

}  // namespace Strip
