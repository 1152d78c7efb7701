#pragma once
// The picture work of the camera server that touches no camera: the
// bilinear resampler, the BMP and JPEG writers, and the byte sizes a client
// buffer must cover for them. Platform free.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace mirelvoz {

// A packed picture: {data, row stride in bytes, width, height}.
struct PictureView {
    uint8_t* data;
    int stride;
    int width;
    int height;
};

// Bilinear, 16.16 fixed point, all four bytes of a 32-bit pixel
// interpolated. Does nothing when the destination is empty or the source
// is narrower or lower than 2.
void Resample32(const PictureView& src, const PictureView& dst);

// The four weights of one sample for the fractions fx and fy (0..255):
// pixel, right, below, below right. They always sum to 256.
struct BilinearWeights {
    int w00, w01, w10, w11;
};
BilinearWeights WeightsFor(int fx, int fy);

// Row sizes of the files: colour (24 or 32 bits) and 8-bit grey.
int ColourRowSize(int width, int bitsPerPixel);
int GreyRowSize(int width);

// Bytes of a client buffer that SaveImage reads for these arguments (the
// last row counts only the pixels it holds); 0 when the sizes overflow.
size_t SaveImageBytesRead(int width, int height, int bitsPerPixel, int stride);

// Where the writers put their bytes; Write gives false when it failed.
class IByteSink {
public:
    virtual ~IByteSink() = default;
    virtual bool Write(const void* data, size_t size) = 0;
};

// The BMP file of SaveImage into `sink`: 24 or 32-bit colour, or 8-bit grey
// from the first byte of every pixel, rows bottom-up. False when a write
// failed.
bool WriteBmp(IByteSink& sink, const uint8_t* pixels, int width, int height, int bitsPerPixel, int stride, bool grey);

// A colour JPEG with libjpeg's default parameters into an open file. False
// when the compressor gave up.
bool WriteJpeg(std::FILE* file, const uint8_t* pixels, int width, int height, int stride, int bitsPerPixel);

// The disk probe's id table: the camera type of a disk camera sector
// ("SABLON" at its start, the id at bytes 26-27), 99 for anything else.
int DiskCameraTypeFromSector(const uint8_t* sector, size_t size);

// The bicubic weights (a = -1) for 0..2 in steps of 1/256, times 256.
extern int g_bicubicWeights[513];

}  // namespace mirelvoz
