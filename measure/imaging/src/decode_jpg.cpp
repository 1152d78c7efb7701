#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "Quadrel/Decode.h"

namespace Quadrel {

namespace {

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// A fatal libjpeg error returns to the decoder, which fails the decode;
// a damaged file must never end the program.
void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings (a premature end of data, corrupt data skipped) are not printed;
// libjpeg counts them, and any one marks the picture as damaged.
void OutputMessage(j_common_ptr) {}

// Every scan of a progressive or multi-scan file goes over the whole
// picture: a file that repeats its scans makes the decoder work on without
// end. libjpeg's full progression has ten scans; no encoder writes more
// than a few dozen.
constexpr int kMaxScans = 100;

void LimitScans(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > kMaxScans)
        common->err->error_exit(common);
}

// What libjpeg may allocate for itself: the coefficients of the whole
// picture that a multi-scan file needs (two bytes a sample) would otherwise
// be allocated at the word of the frame header.
constexpr long kMaxLibraryMemory = 512L << 20;

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Past the end of the data the decoder sees an end-of-image marker, so a
// truncated file decodes with its missing part filled in, warned about as
// libjpeg's own readers warn.
boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<size_t>(count) < src->bytes_in_buffer) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= static_cast<size_t>(count);
    } else {
        FillInputBuffer(cinfo);
    }
}

// Kept out of Decode so that no C++ object lives across setjmp.
bool DecodeJpeg(const uint8_t* data, size_t size, uint8_t** output, int32_t* outWidth, int32_t* outHeight,
                bool* damaged, bool (*holds)(void*, int64_t, int64_t), bool (*alloc)(void*, int64_t, int64_t),
                void* self)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_source_mgr source;
    JSAMPLE* volatile row = nullptr;

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(row);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    jpeg_progress_mgr progress = {};
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;

    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInputBuffer;
    source.skip_input_data = SkipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    cinfo.src = &source;

    jpeg_read_header(&cinfo, TRUE);
    // A forged frame header must not make libjpeg set up buffers for a
    // picture larger than any we would hold.
    // Nor one its bytes cannot hold: every block of eight by eight samples
    // of the most sampled component, which covers the whole picture, takes
    // at least one bit of Huffman code. Arithmetic code may take less.
    // Nor one of components we cannot show: a multi-scan file's coefficients
    // take two bytes a sample of every component, and libjpeg allocates
    // them when it starts.
    const int64_t pixels = static_cast<int64_t>(cinfo.image_width) * cinfo.image_height;
    const int64_t pixelsPerByte = cinfo.arith_code ? 8 * 64 * 16 : 8 * 64;
    if (!holds(self, cinfo.image_width, cinfo.image_height) || pixels > static_cast<int64_t>(size) * pixelsPerByte) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_components != 1 && cinfo.output_components != 3 && cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const bool inverted = cinfo.saw_Adobe_marker;
    const int components = cinfo.output_components;
    const int64_t width = cinfo.output_width;
    const int64_t height = cinfo.output_height;
    if ((components != 1 && components != 3 && components != 4) || !alloc(self, width, height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(width * components)));
    if (row == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int64_t y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        uint8_t* dst = *output + y * width * 4;
        for (int64_t x = 0; x < width; ++x, dst += 4) {
            const JSAMPLE* s = row + x * components;
            if (components == 3) {
                dst[0] = s[2];
                dst[1] = s[1];
                dst[2] = s[0];
                dst[3] = 255;
            } else if (components == 1) {
                dst[0] = dst[1] = dst[2] = s[0];
                dst[3] = 255;
            } else {
                // Four components are C, M, Y and K (libjpeg turns YCCK into CMYK).
                // Adobe's files store them inverted, 255 meaning no ink.
                const int k = inverted ? s[3] : 255 - s[3];
                for (int c = 0; c < 3; ++c) {
                    const int ink = inverted ? s[2 - c] : 255 - s[2 - c];
                    dst[c] = static_cast<uint8_t>((ink * k + 127) / 255);
                }
                dst[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    *damaged = cinfo.err->num_warnings > 0;
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    *outWidth = static_cast<int32_t>(width);
    *outHeight = static_cast<int32_t>(height);
    return true;
}

}  // namespace

bool CDecodeJPG::Decode()
{
    if (m_pData == nullptr || m_nSize <= 0)
        return false;
    auto holds = [](void* self, int64_t w, int64_t h) { return static_cast<CDecodeJPG*>(self)->Holds(w, h); };
    auto alloc = [](void* self, int64_t w, int64_t h) {
        // Zeroed, so rows a damaged file never delivers are defined.
        return static_cast<CDecodeJPG*>(self)->AllocOutput(w, h, true);
    };
    int32_t width = 0;
    int32_t height = 0;
    if (!DecodeJpeg(m_pData, static_cast<size_t>(m_nSize), &m_pOutput, &width, &height, &m_bDamaged, holds, alloc,
                    this))
        return false;
    m_nOutWidth = width;
    m_nOutHeight = height;
    return true;
}

}  // namespace Quadrel
