// Pixel kernels of the video renderer: planar YUV 4:2:0 (I420) frames into the
// formats of the Direct3D surface and of the GDI bitmap.
//
// Every kernel checks its planes, pitches and sizes before it touches a byte
// and answers false when they cannot hold the frame. Frames of any width and
// height are converted whole: chroma sample (x/2, y/2) belongs to pixel (x, y);
// an odd last column or row takes the last chroma sample there is, and a frame
// one pixel wide or high (no chroma at all) is taken as neutral grey.
#pragma once

#include <cstdint>

namespace Renderkit {

struct SYuvFrame {
    const uint8_t* plane[3];  // Y, U, V
    int32_t pitch[3];         // bytes from one row to the next, per plane
    int32_t width;            // of the Y plane
    int32_t height;
};

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t kFormatX8R8G8B8 = 22;
constexpr uint32_t kFormatYUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFormatUYVY = MakeFourCC('U', 'Y', 'V', 'Y');
constexpr uint32_t kFormatYV12 = MakeFourCC('Y', 'V', '1', '2');

// B, G, R, 0 per pixel. With flip set the first row goes to the bottom of the
// destination.
bool I420ToBGRX(uint8_t* dst, int32_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch,
                int32_t chromaPitch, int32_t width, int32_t height, bool flip);

// Packed 4:2:2: Y0 U0 Y1 V0 … and U0 Y0 V0 Y1 …; the chroma of both planes
// advances by frame.pitch[1].
bool I420ToYUY2(const SYuvFrame& frame, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);
bool I420ToUYVY(const SYuvFrame& frame, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);

// Y, then V, then U, the chroma planes with half the surface pitch.
bool I420ToYV12(uint8_t* dst, int32_t dstPitch, const SYuvFrame& frame);

// 24-bit B, G, R rows dstRowBytes apart. A negative height writes the rows
// bottom-up (the first row of the destination is the last row of the frame).
// The last destination row is built in lineBuffer (at least width × 3 + 4
// bytes) and copied into place.
bool I420ToBGR24(const uint8_t* y, int32_t yPitch, const uint8_t* u, const uint8_t* v, int32_t chromaPitch,
                 uint8_t* dst, int32_t width, int32_t signedHeight, int32_t dstRowBytes, uint8_t* lineBuffer,
                 int64_t lineBufferSize);

// Converts a frame into a locked Direct3D surface of the given format.
// Returns false for a format outside the four and for a frame that does not fit.
bool ConvertToSurface(uint32_t format, uint8_t* bits, int32_t pitch, const SYuvFrame& frame);

}  // namespace Renderkit
