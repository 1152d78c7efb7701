/*
 * Decodes a PNG held in memory into four bytes a pixel, blue first and alpha last. The class's
 * Decode hands its buffer and two callbacks to DecodePng, which drives libpng: the header is read
 * and judged, transformations are set that bring the colour types to eight-bit RGBA, and only then
 * is the output allocated and filled. A libpng error jumps back to the setjmp block in DecodePng,
 * which cleans up and fails the decode, so a truncated file gives no picture.
 */
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "Quadrel/Decode.h"

namespace Quadrel {

namespace {

struct ReadState {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// libpng reads a chunk whole into memory before it checks it, so a few bytes
// of header can ask for gigabytes. No chunk this decoder uses comes near this.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;

// Ancillary chunks that do not change the pixels: skipped unread.
constexpr png_byte kUnusedChunks[] = "bKGD\0eXIf\0hIST\0iTXt\0oFFs\0pCAL\0pHYs\0sCAL\0sPLT\0sTER\0tEXt\0tIME\0zTXt";

void ReadData(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // pos never passes size, so the subtraction cannot wrap. png_error does not return: it ends in
    // Error's long jump, and the copy below is not reached.
    if (length > state->size - state->pos)
        png_error(png, "read png error");
    std::memcpy(out, state->data + state->pos, length);
    state->pos += length;
}

// libpng reports through its long jump; nothing is printed.
void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warning(png_structp, png_const_charp) {}

// Lets the free function DecodePng reach the decoder object. pixels is the address of the object's
// pointer, not its value, because the buffer is set only when alloc runs.
struct Output {
    bool (*holds)(void*, int64_t, int64_t);
    bool (*alloc)(void*, int64_t, int64_t);
    void* self;
    uint8_t** pixels;
};

bool DecodePng(const uint8_t* data, size_t size, const Output& out, int32_t* outWidth, int32_t* outHeight)
{
    ReadState state{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    // Later libpng errors land here a second time. rows is volatile so that its value after the
    // jump is the one last stored; until the row table is allocated it is null, which free
    // accepts.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(rows);
        return false;
    }
    png_set_read_fn(png, &state, ReadData);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // The picture's size is judged as a whole once the header is read.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Each name takes five bytes, four letters and a zero, the last zero being the literal's own
    // terminator: 65 / 5 gives 13 chunks.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks,
                                static_cast<int>(sizeof(kUnusedChunks) / 5));
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!out.holds(out.self, width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Every row is a filter byte and its pixels, deflated at best 1032 to 1:
    // a picture the file's bytes cannot hold is refused before anything is
    // allocated for it.
    const uint64_t rowBytes = 1 + (static_cast<uint64_t>(width) * depth * png_get_channels(png, info) + 7) / 8;
    // For example, a one-bit grey row 10 pixels wide takes 1 + (10 + 7) / 8 = 3 bytes, and a file
    // of 100 bytes may ask for at most 104232 bytes of rows.
    if (rowBytes * height > static_cast<uint64_t>(size) * 1032 + 1032) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // Expansion turns palette indices into RGB, widens small grey samples to eight bits and makes
    // a tRNS chunk into a real alpha channel.
    if ((colorType == PNG_COLOR_TYPE_PALETTE && depth <= 8) || (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) ||
        png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_expand(png);
    } else if (depth < 8) {
        png_set_packing(png);
    }
    if (depth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // colorType is still the header's, so a picture with tRNS comes here too; libpng adds the
    // filler only to rows that have no alpha by then.
    if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 255, PNG_FILLER_AFTER);

    // An sRGB chunk wins over gAMA, and a file with neither is taken as 1 / 2.2. Against the
    // screen's 2.2 that default multiplies out to about 1, which leaves the samples as stored.
    double fileGamma = 0.45455;
    int intent = 0;
    if (!png_get_sRGB(png, info, &intent)) {
        double gamma = 0;
        if (png_get_gAMA(png, info, &gamma) && gamma > 0)
            fileGamma = gamma;
    }
    png_set_gamma(png, 2.2, fileGamma);

    png_set_interlace_handling(png);
    // Must follow all the png_set calls: it applies them to info, so the row size read below is
    // that of the converted rows.
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    // The row pointers below are spaced width * 4 bytes apart, so a converted row of any other
    // size would overrun its neighbour.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4 || !out.alloc(out.self, width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (rows == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = *out.pixels + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows);
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);

    // libpng delivered red first; swapping bytes 0 and 2 gives the blue-first order.
    uint8_t* p = *out.pixels;
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i, p += 4) {
        const uint8_t red = p[0];
        p[0] = p[2];
        p[2] = red;
    }
    *outWidth = static_cast<int32_t>(width);
    *outHeight = static_cast<int32_t>(height);
    return true;
}

}  // namespace

bool CDecodePNG::Decode()
{
    if (m_pData == nullptr || m_nSize <= 0)
        return false;
    Output out{[](void* self, int64_t w, int64_t h) { return static_cast<CDecodePNG*>(self)->Holds(w, h); },
               [](void* self, int64_t w, int64_t h) { return static_cast<CDecodePNG*>(self)->AllocOutput(w, h); }, this,
               &m_pOutput};
    int32_t width = 0;
    int32_t height = 0;
    if (!DecodePng(m_pData, static_cast<size_t>(m_nSize), out, &width, &height))
        return false;
    m_nOutWidth = width;
    m_nOutHeight = height;
    return true;
}

}  // namespace Quadrel
