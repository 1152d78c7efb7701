#pragma once
// The files a camera's snapshot request leaves in the snapshot folder:
// named after the camera and the local time (or after the camera alone in
// single-trigger mode), in the configured format, cut to the capture region
// when there is one.
#include <windows.h>

#include <cstdint>
#include <string>

namespace Quadrel {
class CImage;
}

struct SnapshotSource {
    const wchar_t* name = nullptr;
    int number = 0;
    int width = 0;
    int height = 0;
    // Nonzero: the frame's bottom row comes first in memory.
    int bottomUp = 0;
    uint8_t* pixels = nullptr;  // width x 4 bytes a row
};

struct SnapshotSettings {
    const wchar_t* imageDir = nullptr;
    int imageFormat = 0;  // 0 BMP, 1 JPEG, anything else PNG
    bool gray = false;
    bool singleton = false;  // one fixed file per camera
};

// "%s\%s(%d)-%d.%d-%d;%d;%d;%d.ext" (month, day, hour, minute, second,
// millisecond) or, fixed, "%s\%s(%d).ext".
std::wstring SnapshotFileName(const SnapshotSettings& settings, const wchar_t* camera, int number,
                              const SYSTEMTIME& time);

// The part of a frame a capture region selects. The region is in picture
// coordinates, top row 0; for a frame stored bottom row first the rows are
// counted from the end of the buffer, so the part is the one selected and
// not its mirror image. Null pixels when region and frame do not meet.
struct SnapshotPart {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};
SnapshotPart SnapshotRegion(const SnapshotSource& source, const RECT* region);

struct SnapshotFile {
    std::wstring path;     // empty when nothing was tried
    bool refresh = false;  // a fixed name: the strip reloads its entry
    bool written = false;
};

// Writes the snapshot; without a folder or a camera name nothing happens.
// BMP and JPEG/PNG writers take the frame's row order the other way round
// from each other, hence the two flip rules.
SnapshotFile WriteSnapshot(const SnapshotSource& source, const RECT* region, const SnapshotSettings& settings,
                           const SYSTEMTIME& time);

// Saving the current image: the format follows the path's extension
// (".jpg" JPEG, ".png" PNG, in any letter case; anything else BMP). The
// picture's rows are top first. A crop rectangle that lies inside the
// picture limits the file to that part; any other crop is ignored.
int WritePictureFile(const Quadrel::CImage& picture, const RECT* crop, const wchar_t* path, bool gray);

// What a screen copy keeps of the back buffer: the picture's rectangle on
// the screen limited to the buffer, or the whole buffer when that leaves
// nothing.
RECT ScreenCopyRect(const RECT& pictureOnScreen, int bufferWidth, int bufferHeight);
