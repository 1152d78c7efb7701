/*
 * Turns 32-bit pixels into BMP, JPEG or PNG files. For a camera frame, WriteSnapshot builds the
 * file name, clips the wanted region to the frame, attaches the clipped pixels to a picture and
 * has WriteFormat encode it. WritePictureFile starts from a finished picture and takes the format
 * from the path's extension instead of the settings. Both rely on WriteFormat to even out the
 * opposite row-order flags of the encoders. ScreenCopyRect stands apart and only limits a screen
 * rectangle to a buffer.
 */
#include "measure/shell/SnapshotWriter.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "Quadrel/Image.h"

namespace {

const wchar_t* Extension(int imageFormat)
{
    if (imageFormat == 0)
        return L".bmp";
    if (imageFormat == 1)
        return L".jpg";
    return L".png";
}

// 0 BMP, 1 JPEG, anything else PNG. The bitmap writer's flag says whether
// image row 0 is the top, the others' whether it is the bottom.
int WriteFormat(const Quadrel::CImage& picture, const wchar_t* path, int format, bool gray, int bottomUp)
{
    if (format == 0) {
        const int topDown = bottomUp ? 0 : 1;
        return gray ? picture.SaveBitmapGray(path, topDown) : picture.SaveBitmap(path, topDown);
    }
    if (format == 1)
        return gray ? picture.SaveJPEGGray(path, bottomUp) : picture.SaveJPEG(path, bottomUp);
    return gray ? picture.SavePNGGray(path, bottomUp) : picture.SavePNG(path, bottomUp);
}

}  // namespace

std::wstring SnapshotFileName(const SnapshotSettings& settings, const wchar_t* camera, int number,
                              const SYSTEMTIME& time)
{
    if (settings.imageDir == nullptr || camera == nullptr)
        return std::wstring();
    // The folder's and the name's lengths plus room for the numbers.
    const size_t size = std::wcslen(settings.imageDir) + std::wcslen(camera) + 129;
    // In the longer form the number takes at most 11 characters, the six time fields 5 each, the
    // punctuation 9, the extension 4 and the terminator 1. That is 55, well within the 129 added.
    std::vector<wchar_t> path(size);
    // Without the time in its name, a later snapshot with the same camera, number and format gets
    // the same path, for example D:\shots\Cam(2).jpg.
    if (settings.singleton) {
        std::swprintf(path.data(), size, L"%ls\\%ls(%d)%ls", settings.imageDir, camera, number,
                      Extension(settings.imageFormat));
    } else {
        // Semicolons part the time because Windows forbids colons in file names. Fields are not
        // padded: 7 March, 14:05:09.042 gives Cam(2)-3.7-14;5;9;42.jpg.
        std::swprintf(path.data(), size, L"%ls\\%ls(%d)-%d.%d-%d;%d;%d;%d%ls", settings.imageDir, camera, number,
                      time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                      Extension(settings.imageFormat));
    }
    return path.data();
}

SnapshotPart SnapshotRegion(const SnapshotSource& source, const RECT* region)
{
    SnapshotPart part;
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0)
        return part;
    // Rows are taken as 4 bytes a pixel with no padding. The pitch stays that of the whole frame
    // even for a narrow part, so stepping by it lands on the same column one row on.
    part.pitch = source.width * 4;
    RECT area = {0, 0, source.width, source.height};
    if (region != nullptr) {
        area.left = std::max<LONG>(region->left, 0);
        area.top = std::max<LONG>(region->top, 0);
        area.right = std::min<LONG>(region->right, source.width);
        area.bottom = std::min<LONG>(region->bottom, source.height);
        // A region wholly outside the frame turns inside out when clipped: left 600, right 700 in
        // a frame 500 wide becomes 600 to 500. The part then goes back without pixels, which
        // WriteSnapshot takes as nothing to write.
        if (area.right <= area.left || area.bottom <= area.top)
            return part;
    }
    part.width = area.right - area.left;
    part.height = area.bottom - area.top;
    // The first row in memory of the part: its top row, or in a bottom-up
    // frame its bottom row, which lies (height - bottom) rows into the buffer.
    const ptrdiff_t firstRow = source.bottomUp ? source.height - area.bottom : area.top;
    // For rows 100 to 200 of a 480-row bottom-up frame, firstRow is 480 - 200 = 280; top-down it
    // is 100.
    part.pixels = source.pixels + firstRow * part.pitch + static_cast<ptrdiff_t>(area.left) * 4;
    return part;
}

SnapshotFile WriteSnapshot(const SnapshotSource& source, const RECT* region, const SnapshotSettings& settings,
                           const SYSTEMTIME& time)
{
    SnapshotFile file;
    if (source.pixels == nullptr)
        return file;
    file.path = SnapshotFileName(settings, source.name, source.number, time);
    if (file.path.empty())
        return file;
    // Path and refresh are filled in before the region is checked, so a result can carry both
    // while written is still false. Callers must test written.
    file.refresh = settings.singleton;
    const SnapshotPart part = SnapshotRegion(source, region);
    if (part.pixels == nullptr)
        return file;
    Quadrel::CImage picture;
    picture.Attach(part.width, part.height, part.pitch, part.pixels);
    file.written = WriteFormat(picture, file.path.c_str(), settings.imageFormat, settings.gray, source.bottomUp) != 0;
    return file;
}

int WritePictureFile(const Quadrel::CImage& picture, const RECT* crop, const wchar_t* path, bool gray)
{
    if (path == nullptr)
        return 0;
    const size_t length = std::wcslen(path);
    int format = 0;
    // The length test keeps the pointer from starting before the string. Case is ignored, and a
    // path with neither extension is written as BMP.
    if (length >= 4 && _wcsicmp(path + length - 4, L".jpg") == 0)
        format = 1;
    if (length >= 4 && _wcsicmp(path + length - 4, L".png") == 0)
        format = 2;
    // A crop that is empty or reaches past the picture is not clipped: right = 641 in a picture
    // 640 wide writes the whole picture.
    if (crop != nullptr && crop->left >= 0 && crop->top >= 0 && crop->right <= picture.GetWidth() &&
        crop->bottom <= picture.GetHeight() && crop->right > crop->left && crop->bottom > crop->top) {
        Quadrel::CImage part;
        part.Attach(crop->right - crop->left, crop->bottom - crop->top, picture.GetPitch(),
                    picture.GetBits() + static_cast<ptrdiff_t>(crop->top) * picture.GetPitch() + crop->left * 4);
        return WriteFormat(part, path, format, gray, 0);
    }
    return WriteFormat(picture, path, format, gray, 0);
}

RECT ScreenCopyRect(const RECT& pictureOnScreen, int bufferWidth, int bufferHeight)
{
    RECT kept = {std::max<LONG>(pictureOnScreen.left, 0), std::max<LONG>(pictureOnScreen.top, 0),
                 std::min<LONG>(pictureOnScreen.right, bufferWidth),
                 std::min<LONG>(pictureOnScreen.bottom, bufferHeight)};
    // With no overlap the whole buffer is returned, never an empty rectangle. A picture from -50
    // to 300 over a buffer 200 wide keeps 0 to 200.
    if (kept.right <= kept.left || kept.bottom <= kept.top)
        return RECT{0, 0, bufferWidth, bufferHeight};
    return kept;
}
