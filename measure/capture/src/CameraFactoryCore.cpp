/*
 * Decides what a camera is and where its picture goes, from plain values passed in. Probe-block
 * bytes become a camera type, a USB hardware id yields its product id, device paths and settings
 * keys are matched ignoring case, and tiles and selection rectangles are computed. No function
 * keeps state between calls; results come back as return values and through out parameters, so
 * calls need no order.
 */
#include "measure/capture/CameraFactoryCore.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

namespace camfactory {
namespace {

struct DiskTypeRow {
    uint8_t series;
    uint8_t interfaceByte;
    int type;
};

// The identity bytes each disk model of the device layer checks when it
// opens. Pairs that name no disk model (0x77/7 and 0x7A/7 would give the
// USB-bus models 87 and 86, which would then open a USB camera by the
// drive's number) are skipped like any other unknown pair.
constexpr DiskTypeRow kDiskTypes[] = {
    {0x00, 3, 53}, {0x00, 7, 81}, {0x30, 6, 52}, {0x30, 7, 83}, {0x40, 6, 54}, {0x40, 5, 60}, {0x50, 2, 45},
    {0x50, 6, 55}, {0x60, 6, 58}, {0x70, 2, 44}, {0x70, 5, 49}, {0x80, 6, 61}, {0x90, 6, 62}, {0x90, 7, 80},
    {0xC0, 2, 47}, {0xC0, 6, 75}, {0xD0, 6, 76}, {0xE0, 2, 50}, {0xE0, 6, 78}, {0xF0, 6, 79},
};

// Looks at no terminator: both texts must hold at least `length` characters, so callers check the
// lengths first.
bool EqualNoCase(const wchar_t* a, const wchar_t* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

// Both bytes must match one row, since a series alone is ambiguous: 0x30 gives 52 with interface
// byte 6 but 83 with 7. An unknown pair gives -1.
int DiskCameraType(unsigned series, unsigned interfaceByte)
{
    for (const DiskTypeRow& row : kDiskTypes) {
        if (row.series == series && row.interfaceByte == interfaceByte)
            return row.type;
    }
    return -1;
}

int ProbeDiskBlock(const uint8_t* block, size_t size)
{
    // 28 bytes is the least that covers block[27]; the size is tested before the signature is
    // compared, so a short block is not read.
    if (block == nullptr || size < 28 || std::memcmp(block, "SABLON", 6) != 0)
        return -1;
    return DiskCameraType(block[26], block[27]);
}

// Takes the text between "pid_" and the next '&' after the vendor id, in lower case:
// "USB\VID_5E4B&PID_A12F&REV_0100" gives "a12f". An id without that closing '&' is refused.
bool FindSablonProductId(const wchar_t* hardwareId, size_t limit, wchar_t* productId, size_t count)
{
    // Emptied before any check, so every later failure leaves an empty string.
    if (productId != nullptr && count > 0)
        productId[0] = 0;
    if (hardwareId == nullptr || hardwareId[0] == 0 || productId == nullptr)
        return false;
    const size_t length = std::wcslen(hardwareId);
    if (length >= limit)
        return false;
    std::wstring id(hardwareId, length);
    for (wchar_t& c : id)
        c = static_cast<wchar_t>(std::towlower(c));
    const size_t vendor = id.find(L"vid_5e4b");
    if (vendor == std::wstring::npos)
        return false;
    // The search starts behind the 8 characters of the vendor match, so a "pid_" ahead of the
    // vendor id does not count.
    const size_t pid = id.find(L"pid_", vendor + 8);
    if (pid == std::wstring::npos)
        return false;
    const size_t begin = pid + 4;
    const size_t end = id.find(L'&', begin);
    if (end == std::wstring::npos)
        return false;
    const size_t n = end - begin;
    // The extra one is for the terminator; a product id that does not fit is refused, not cut.
    if (n + 1 > count)
        return false;
    std::wmemcpy(productId, id.data() + begin, n);
    productId[n] = 0;
    return true;
}

bool SameDevicePath(const wchar_t* a, const wchar_t* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    const size_t length = std::wcslen(a);
    return std::wcslen(b) == length && EqualNoCase(a, b, length);
}

// A length of 0 matches any two non-null texts.
bool DevicePathBeginsWith(const wchar_t* path, const wchar_t* text, size_t length)
{
    if (path == nullptr || text == nullptr)
        return false;
    if (std::wcslen(path) < length || std::wcslen(text) < length)
        return false;
    return EqualNoCase(path, text, length);
}

// A key reads "<name>-<index>" and is split at its last dash, so names may contain dashes:
// "Cam-A-2" is stale unless nameAt(2) is "Cam-A", ignoring case. Keys without a dash or without a
// name before it are reported as not stale.
bool IsStaleCameraKey(const wchar_t* keyName, const std::function<const wchar_t*(int)>& nameAt)
{
    if (keyName == nullptr || keyName[0] == 0)
        return false;
    // Registry key names are at most 255 characters; a longer one is not ours.
    const size_t length = wcsnlen(keyName, 257);
    if (length > 256)
        return false;
    const std::wstring key(keyName, length);
    const size_t dash = key.rfind(L'-');
    if (dash == std::wstring::npos || dash == 0)
        return false;
    const long index = std::wcstol(key.c_str() + dash + 1, nullptr, 10);
    // Keeps the cast to int below in range; an index outside it can name no camera.
    if (index < 0 || index > 0x7FFFFFFF)
        return true;
    const wchar_t* name = nameAt(static_cast<int>(index));
    if (name == nullptr)
        return true;
    return !(std::wcslen(name) == dash && EqualNoCase(name, key.c_str(), dash));
}

// The display size is the largest width and the largest height, possibly from different cameras,
// and smaller pictures are centred in it. For 1920x1080 and 1280x1024 it is 1920x1080, with the
// second at offset 320, 28. Cameras past kMaxTiles get no place.
int LayoutTiles(const int* widths, const int* heights, int count, int* displayWidth, int* displayHeight,
                TilePlace* places)
{
    const int tiles = count < kMaxTiles ? count : kMaxTiles;
    int width = 0;
    int height = 0;
    for (int i = 0; i < tiles; ++i) {
        if (widths[i] > width)
            width = widths[i];
        if (heights[i] > height)
            height = heights[i];
    }
    for (int i = 0; i < tiles; ++i) {
        places[i].offsetX = widths[i] < width ? (width - widths[i]) / 2 : 0;
        places[i].offsetY = heights[i] < height ? (height - heights[i]) / 2 : 0;
        places[i].tileIndex = i;
    }
    *displayWidth = width;
    *displayHeight = height;
    return tiles;
}

// Intersects the selection with the tile, then makes it relative to the tile's corner. With a tile
// of 640..1280 by 0..480, a selection of 600..800 by 100..300 becomes 0..160 by 100..300.
int CaptureRegion(const Region* selection, int imageWidth, int imageHeight, int tileIndex, int tileCount,
                  const Region& tile, Region* out)
{
    if (selection == nullptr)
        return 0;
    Region bounds{0, 0, imageWidth, imageHeight};
    int shiftX = 0;
    int shiftY = 0;
    // An index outside the tiles, such as -1, keeps the whole image as bounds with no shift.
    if (tileIndex >= 0 && tileIndex < tileCount) {
        bounds = tile;
        shiftX = tile.left;
        shiftY = tile.top;
    }
    Region r{selection->left > bounds.left ? selection->left : bounds.left,
             selection->top > bounds.top ? selection->top : bounds.top,
             selection->right < bounds.right ? selection->right : bounds.right,
             selection->bottom < bounds.bottom ? selection->bottom : bounds.bottom};
    // Right and bottom are exclusive, so a selection that only touches the tile's edge counts as
    // empty.
    if (r.left >= r.right || r.top >= r.bottom)
        return 0;
    r.left -= shiftX;
    r.right -= shiftX;
    r.top -= shiftY;
    r.bottom -= shiftY;
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    if (r.left < 0)
        r.left = 0;
    if (r.top < 0)
        r.top = 0;
    if (r.right > width)
        r.right = width;
    if (r.bottom > height)
        r.bottom = height;
    if (r.right <= 0 || r.bottom <= 0)
        return 0;
    *out = r;
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top ? 1 : 0;
}

}  // namespace camfactory
