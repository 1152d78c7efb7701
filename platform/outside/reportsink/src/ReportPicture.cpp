/*
 * Turns the bytes of a BMP file into 8-bit RGB pixels, shrinks them to a given size and packs them
 * as a PNG in memory. The three steps share one Picture layout: rows from the top down, red, green
 * and blue bytes for each pixel and no padding, so rgb holds width * height * 3 bytes.
 * DecodeBitmap produces that layout, FitPicture keeps it and EncodePng refuses a picture whose
 * size does not match it. Decoding and encoding fail by returning false with a reason in *why.
 */
#include "Report.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

namespace reportsink {

namespace {

uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A channel's value from a bit-field mask, scaled to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    // A zero mask has no set bit for the loop below to stop at, so such a channel reads as 0.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    // With mask 0x7C00 the shift is 10 and max is 31, so a stored 31 becomes 255 and a stored 16
    // becomes 16 * 255 / 31 = 131.
    const uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// Pictures beyond this many pixels are refused rather than allocated.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

}  // namespace

// Each check guards the reads that follow it, so their order matters. *picture is written only
// after the last check, and a refused file leaves it as it was.
bool DecodeBitmap(const std::vector<uint8_t>& file, Picture* picture, std::string* why)
{
    const uint8_t* data = file.data();
    const size_t size = file.size();
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') {
        *why = "not a bitmap file";
        return false;
    }
    const uint32_t pixelsAt = Read32(data + 10);
    const uint32_t headerSize = Read32(data + 14);
    // With 40 header bytes after the first 14, the furthest field read below (offsets 46 to 49)
    // lies inside the file. The sum is taken in 64 bits so that a huge headerSize cannot wrap
    // round.
    if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > size) {
        *why = "bitmap header not supported or cut short";
        return false;
    }
    const int32_t width = static_cast<int32_t>(Read32(data + 18));
    const int32_t rawHeight = static_cast<int32_t>(Read32(data + 22));
    const int bits = Read16(data + 28);
    const uint32_t compression = Read32(data + 30);
    uint32_t colours = Read32(data + 46);
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
        *why = "bitmap without pixels";
        return false;
    }
    // A negative height marks rows stored from the top down; with a positive one the bottom row
    // comes first.
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    // Passing this limit also keeps the height within int and the RGB bytes at or below 3 * 2^28.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels) {
        *why = "bitmap too large";
        return false;
    }
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // The masks follow a 40-byte header, or are part of a longer one.
        const uint64_t at = 14 + 40;
        if (at + 12 > size) {
            *why = "bitmap masks cut short";
            return false;
        }
        masks[0] = Read32(data + at), masks[1] = Read32(data + at + 4), masks[2] = Read32(data + at + 8);
    } else if (compression != 0) {
        *why = "compressed bitmaps are not supported";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        *why = "bitmap bit depth not supported";
        return false;
    }
    std::vector<uint8_t> palette;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        // Zero stands for a full palette, and a larger count is cut to what the depth can index:
        // 16 entries at 4 bits.
        if (colours == 0 || colours > most)
            colours = most;
        const uint64_t at = 14 + static_cast<uint64_t>(headerSize) + (compression == 3 ? 12 : 0);
        if (at + 4ull * colours > size) {
            *why = "bitmap palette cut short";
            return false;
        }
        palette.assign(data + at, data + at + 4ull * colours);
    }
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    // pixelsAt is tested first, since size - pixelsAt would wrap if it lay past the end.
    if (pixelsAt > size || stride * height > size - pixelsAt) {
        *why = "bitmap pixels cut short";
        return false;
    }
    picture->width = width;
    picture->height = static_cast<int>(height);
    picture->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data + pixelsAt + stride * (topDown ? y : height - 1 - y);
        uint8_t* out = picture->rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            if (bits <= 8) {
                const uint32_t bit = static_cast<uint32_t>(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shifted by 8 - 4 - 4 = 0, its low half.
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // Palette entries are four bytes in blue, green, red order. An index past a short
                // palette leaves the pixel at the black it was filled with.
                if (4 * index + 2 < palette.size()) {
                    out[0] = palette[4 * index + 2];
                    out[1] = palette[4 * index + 1];
                    out[2] = palette[4 * index];
                }
            } else if (bits == 24) {
                out[0] = row[3 * x + 2];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x];
            } else {
                const uint32_t pixel = bits == 16 ? Read16(row + 2 * x) : Read32(row + 4 * x);
                out[0] = Channel(pixel, masks[0]);
                out[1] = Channel(pixel, masks[1]);
                out[2] = Channel(pixel, masks[2]);
            }
        }
    }
    return true;
}

// Only ever shrinks: a picture within both limits comes back as a plain copy. Both limits must be
// at least 1, or the clamps below have no valid range.
Picture FitPicture(const Picture& picture, int maxWidth, int maxHeight)
{
    if (picture.width <= maxWidth && picture.height <= maxHeight)
        return picture;
    // The smaller ratio keeps the proportions and meets both limits: 4000 x 3000 into 1152 x 640
    // takes 640 / 3000 and gives 853 x 640.
    const double factor =
        std::min(static_cast<double>(maxWidth) / picture.width, static_cast<double>(maxHeight) / picture.height);
    Picture fitted;
    // The lower bound keeps a very thin picture from rounding to zero pixels, which would make the
    // divisions below divide by zero.
    fitted.width = std::clamp(static_cast<int>(std::lround(picture.width * factor)), 1, maxWidth);
    fitted.height = std::clamp(static_cast<int>(std::lround(picture.height * factor)), 1, maxHeight);
    fitted.rgb.resize(static_cast<size_t>(fitted.width) * fitted.height * 3);
    // Every output pixel is the mean of the source pixels it covers.
    for (int y = 0; y < fitted.height; ++y) {
        // Neighbouring spans meet without gap or overlap: 5 source rows into 2 give rows 0 to 1
        // and 2 to 4. The products are 64-bit because they can exceed int.
        const int y0 = static_cast<int>(static_cast<int64_t>(y) * picture.height / fitted.height);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * picture.height / fitted.height));
        for (int x = 0; x < fitted.width; ++x) {
            const int x0 = static_cast<int>(static_cast<int64_t>(x) * picture.width / fitted.width);
            const int x1 =
                std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * picture.width / fitted.width));
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* p = picture.rgb.data() + (static_cast<size_t>(sy) * picture.width + x0) * 3;
                for (int sx = x0; sx < x1; ++sx, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            // Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives 4, not 3.
            const uint64_t count = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
            uint8_t* out = fitted.rgb.data() + (static_cast<size_t>(y) * fitted.width + x) * 3;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return fitted;
}

namespace {

// Handed to libpng as both its error pointer and its output pointer, so it must outlive the write
// struct.
struct PngSink {
    std::vector<uint8_t>* bytes;
    std::string message;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

// Bytes are already in memory, so there is nothing to flush. Passing null instead would select
// libpng's default, which treats the output pointer as a FILE.
void Flush(png_structp) {}

// libpng does not allow an error handler to return, so this keeps the message and jumps to the
// setjmp in EncodePng.
void Fail(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    sink->message = message;
    png_longjmp(png, 1);
}

void Warn(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(const Picture& picture, std::vector<uint8_t>* png, std::string* why)
{
    png->clear();
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
        *why = "no picture to encode";
        return false;
    }
    PngSink sink{png, {}};
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Fail, Warn);
    png_infop info = write ? png_create_info_struct(write) : nullptr;
    // Covers a failure of either create call, as info is also null when write is.
    if (info == nullptr) {
        png_destroy_write_struct(&write, nullptr);
        *why = "out of memory";
        return false;
    }
    // Must stand before the calls below that can fail, as Fail jumps back here. write and info are
    // set before it and not reassigned before a jump, so they can still be destroyed; the partial
    // output is dropped.
    if (setjmp(png_jmpbuf(write))) {
        png_destroy_write_struct(&write, &info);
        *why = "PNG encoder: " + sink.message;
        png->clear();
        return false;
    }
    png_set_write_fn(write, &sink, WriteBytes, Flush);
    png_set_IHDR(write, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(write, picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3);
    png_write_end(write, info);
    png_destroy_write_struct(&write, &info);
    return true;
}

}  // namespace reportsink
