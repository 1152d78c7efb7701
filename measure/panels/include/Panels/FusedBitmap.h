#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The picture the image strip writes when it fuses its selected pictures: a
// top-down 24-bit BMP at 3780 pixels per metre, all pictures fused in one
// pass by the imaging library's fusion (its Laplacian method).

namespace Strip {

// Bytes of one 24-bit row, padded to 4 bytes.
size_t Pitch24(int width);

// The 14-byte file header and the 40-byte information header.
std::vector<unsigned char> FusedBitmapHeader(int width, int height);

// "<dir>\fused-<month>.<day>-<hour>;<minute>;<second>;<ms>.bmp"
std::string FusedFileName(const std::string& folder, int month, int day, int hour, int minute, int second,
                          int milliseconds);

// Writes the header and pixels under a temporary name beside the file and
// renames it into place, so that a file that could not be written whole is
// never left behind. False when nothing was written.
bool WriteBitmapFile(const std::string& path, const std::vector<unsigned char>& header,
                     const std::vector<unsigned char>& pixels);
bool WriteBitmapFile(const std::string& path, const std::vector<unsigned char>& header, const unsigned char* pixels,
                     size_t bytes);

enum FuseResult {
    FuseWritten,
    FuseTooFew,        // fewer than two pictures
    FuseSizeMismatch,  // not every picture has the first one's size
    FuseFailed,        // the first picture could not be read, or the file not written
};

// Skin text the strip shows for a result, or null when it shows nothing.
const char* FuseMessageText(FuseResult result);

struct PictureSize {
    int width, height;
};

// Fuses the pictures of the given sizes into the file at path. pixels(i)
// hands picture i as 24-bit rows padded to 4 bytes, first row first, or null
// when it cannot be read; it is asked for in order and its rows need to last
// only until the next call. A later picture that cannot be read ends the
// fusion with what was fused so far.
FuseResult FusePictures(const std::vector<PictureSize>& sizes,
                        const std::function<const unsigned char*(int index)>& pixels, const std::string& path);

}  // namespace Strip
