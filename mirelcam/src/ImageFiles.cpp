/*
 * Turns a client's packed pixels, blue byte first, into BMP or JPEG output, works out how many
 * bytes of the client's buffer that takes, and reads a camera type out of a disk sector. The
 * functions share no state. Both writers take the sizes and the stride as given, so the caller
 * settles them first. BMP rows go to the sink one at a time, JPEG rows through libjpeg into a file
 * that the caller opened and still has to close. After a false result, part of the output may
 * already be written.
 */
#include <csetjmp>
#include <cstring>
#include <limits>
#include <vector>

#include <cstdio>

#include <jpeglib.h>

#include "mirelcam/MirelPicture.h"

namespace mirelvoz {

// BMP rows end on a four-byte boundary. Five 24-bit pixels are 15 bytes: (120 + 31) / 32 gives 4
// words, so 16 bytes. Rows of 32-bit pixels need no padding.
int ColourRowSize(int width, int bitsPerPixel) { return bitsPerPixel == 24 ? ((width * 24 + 31) / 32) * 4 : width * 4; }

int GreyRowSize(int width) { return ((width * 8 + 31) / 32) * 4; }

// A stride below 1 stands for the padded BMP row. Width 5, height 2, 24 bits and stride 0 give 16
// + 15 = 31.
size_t SaveImageBytesRead(int width, int height, int bitsPerPixel, int stride)
{
    if (width < 1 || height < 1)
        return 0;
    const uint64_t pixel = bitsPerPixel == 24 ? 3 : 4;
    const uint64_t rowStride = stride >= 1 ? static_cast<uint64_t>(stride)
                                           : static_cast<uint64_t>(ColourRowSize(width, bitsPerPixel == 24 ? 24 : 32));
    const uint64_t total = rowStride * static_cast<uint64_t>(height - 1) + pixel * static_cast<uint64_t>(width);
    // The sum is made in 64 bits, so it can be compared before it is narrowed to size_t.
    if (total > std::numeric_limits<size_t>::max() / 2)
        return 0;
    return static_cast<size_t>(total);
}

namespace {

// Storing byte by byte gives the file's little-endian order on any host and allows unaligned
// fields such as header + 2.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

}  // namespace

bool WriteBmp(IByteSink& sink, const uint8_t* pixels, int width, int height, int bitsPerPixel, int stride, bool grey)
{
    const int pixelBytes = bitsPerPixel == 24 ? 3 : 4;
    const int rowSize = grey ? GreyRowSize(width) : ColourRowSize(width, pixelBytes * 8);
    // The pixels follow 14 + 40 header bytes, and for grey also the palette of 256 * 4 bytes: 54 +
    // 1024 = 1078.
    const uint32_t offset = grey ? 1078 : 54;
    const uint32_t imageSize = static_cast<uint32_t>(rowSize) * static_cast<uint32_t>(height);

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, imageSize + offset);
    Put32(header + 10, offset);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<uint32_t>(width));
    Put32(header + 22, static_cast<uint32_t>(height));
    Put16(header + 26, 1);
    Put16(header + 28, grey ? 8 : static_cast<uint32_t>(pixelBytes * 8));
    Put32(header + 34, imageSize);
    Put32(header + 38, 3780);
    Put32(header + 42, 3780);
    if (grey) {
        Put32(header + 46, 256);
        Put32(header + 50, 256);
    }
    if (!sink.Write(header, sizeof(header)))
        return false;
    if (grey) {
        uint8_t palette[1024];
        for (int i = 0; i < 256; ++i) {
            // Entry i is the grey of level i, so a pixel's byte serves directly as its palette
            // index.
            palette[i * 4 + 0] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<uint8_t>(i);
            palette[i * 4 + 3] = 255;
        }
        if (!sink.Write(palette, sizeof(palette)))
            return false;
    }

    // Zeroed once: the loop overwrites only the pixel bytes, so the padding stays zero in every
    // row.
    std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
    // The height in the header is positive, which in a BMP means that the bottom row comes first.
    for (int r = height - 1; r >= 0; --r) {
        const uint8_t* src = pixels + static_cast<ptrdiff_t>(r) * stride;
        if (grey) {
            for (int x = 0; x < width; ++x)
                row[static_cast<size_t>(x)] = src[static_cast<size_t>(x) * pixelBytes];
        } else {
            std::memcpy(row.data(), src, static_cast<size_t>(width) * pixelBytes);
        }
        if (!sink.Write(row.data(), row.size()))
            return false;
    }
    return true;
}

namespace {

// mgr has to stay the first member, because OnJpegError casts libjpeg's pointer to it back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

bool WriteJpeg(std::FILE* file, const uint8_t* pixels, int width, int height, int stride, int bitsPerPixel)
{
    const int pixelBytes = bitsPerPixel == 24 ? 3 : 4;
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    // The library's own handler would end the client's process.
    error.mgr.error_exit = OnJpegError;
    // Set before the first library call that can fail. An error in any later call lands here, and
    // returning normally still frees `line`.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before this call.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    const uint8_t* src = pixels;
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + static_cast<size_t>(x) * pixelBytes;
            // Swaps blue and red into the order JCS_RGB expects; the fourth byte of a 32-bit pixel
            // is dropped.
            line[static_cast<size_t>(x) * 3 + 0] = p[2];
            line[static_cast<size_t>(x) * 3 + 1] = p[1];
            line[static_cast<size_t>(x) * 3 + 2] = p[0];
        }
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&info, rows, 1);
        src += stride;
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

int DiskCameraTypeFromSector(const uint8_t* sector, size_t size)
{
    static const struct {
        uint16_t id;
        int type;
    } kIds[] = {
        {0x0270, 44}, {0x0250, 45}, {0x02C0, 47}, {0x0570, 49}, {0x02E0, 50}, {0x0630, 52}, {0x0300, 53},
        {0x0640, 54}, {0x0650, 55}, {0x0660, 58}, {0x0540, 60}, {0x0680, 61}, {0x0690, 62}, {0x06C0, 75},
        {0x06D0, 76}, {0x06E0, 78}, {0x06F0, 79}, {0x0790, 80}, {0x0700, 81}, {0x0730, 83},
    };
    if (!sector || size < 28 || std::memcmp(sector, "SABLON", 6) != 0)
        return 99;
    // Low byte first: 0x70 at byte 26 and 0x02 at byte 27 make 0x0270, which is type 44.
    const uint16_t id = static_cast<uint16_t>(sector[26] | (sector[27] << 8));
    for (const auto& row : kIds) {
        if (row.id == id)
            return row.type;
    }
    return 99;
}

}  // namespace mirelvoz
