#pragma once
// The parts of the camera factory's enumeration that need no device, window
// or registry: recognising a disk camera's probe block, finding a Sablon
// product id in a USB hardware id, comparing device paths, and telling a
// stale per-camera settings key from a live one.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace camfactory {

// Where a disk camera keeps its probe block and how long it is.
constexpr uint64_t kDiskProbeOffset = 0x20000;
constexpr size_t kDiskProbeSize = 512;
// Drives 1..7 are probed; drive 0 holds the system.
constexpr int kFirstProbeDrive = 1;
constexpr int kLastProbeDrive = 7;
// The model that spans two drives: the drive after it is not probed.
constexpr int kTwoDriveCameraType = 61;
// The model whose disk camera is the 4700 variant.
constexpr int kKodakCameraType = 54;

// The camera type of a series byte and an interface byte; -1 for a pair the
// program does not know.
int DiskCameraType(unsigned series, unsigned interfaceByte);

// The camera type of a probe block of `size` bytes: it must start with
// "SABLON" and carry a known pair in bytes 26 and 27; -1 otherwise.
int ProbeDiskBlock(const uint8_t* block, size_t size);

// Finds the product id of a Sablon camera in a USB hardware id: the text
// after "pid_" (following "vid_5e4b") up to the next "&", compared after
// lower-casing. An empty id, one of `limit` characters or more, or one
// without the vendor, the "pid_" or the closing "&" gives false. The id is
// written lower-cased into `productId` of `count` characters; one that does
// not fit gives false.
bool FindSablonProductId(const wchar_t* hardwareId, size_t limit, wchar_t* productId, size_t count);

// Device paths name the same device when they are equally long and equal
// ignoring case.
bool SameDevicePath(const wchar_t* a, const wchar_t* b);

// `path` is at least `length` characters long and begins with the first
// `length` characters of `text`, ignoring case.
bool DevicePathBeginsWith(const wchar_t* path, const wchar_t* text, size_t length);

// A per-camera settings key is named "<camera name>-<list index>". It is
// stale unless the camera at that index has that name (same length, equal
// ignoring case); `nameAt` answers the display name at an index, or null
// where there is no camera. A missing or empty name, or one without a "-"
// after its first character, is never stale.
bool IsStaleCameraKey(const wchar_t* keyName, const std::function<const wchar_t*(int)>& nameAt);

// At most this many cameras share the display area.
constexpr int kMaxTiles = 4;

// Where one shown camera sits in the shared display area.
struct TilePlace {
    int offsetX;
    int offsetY;
    int tileIndex;
};

// Lays out up to kMaxTiles shown cameras of the given frame sizes (further
// ones are ignored): the display takes the largest width and the largest
// height, each camera is centred in it, and the tiles are numbered in order.
// Returns the number of tiles laid out.
int LayoutTiles(const int* widths, const int* heights, int count, int* displayWidth, int* displayHeight,
                TilePlace* places);

struct Region {
    int left;
    int top;
    int right;
    int bottom;
};

// The capture region of a camera from the view's selection, in measuring-
// image pixels. A camera with a tile (0 <= tileIndex < tileCount) is cropped
// to its tile and the region is moved into the tile's own pixels; one
// without a tile is cropped to the image. 1 with a non-empty region in
// `out`; 0 without a selection or when nothing of it is left (`out` is then
// untouched).
int CaptureRegion(const Region* selection, int imageWidth, int imageHeight, int tileIndex, int tileCount,
                  const Region& tile, Region* out);

}  // namespace camfactory
