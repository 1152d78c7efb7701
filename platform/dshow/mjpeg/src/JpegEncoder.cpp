#include "platform/dshow/mjpeg/JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cmath>

#include <jpeglib.h>

namespace mjpeg {

int JpegQualityFromUnit(double quality)
{
    if (std::isnan(quality) || quality < 0)
        quality = kDefaultQuality;
    if (quality > 1)
        quality = 1;
    long q = std::lround(quality * 100);
    return q < 1 ? 1 : static_cast<int>(q);
}

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// A libjpeg failure fails the frame; it never ends the process.
void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

// Destination that grows a vector; libjpeg writes straight into it.
struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
};

constexpr size_t kGrowStep = 64 * 1024;

void InitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    // The vector keeps its capacity from the last frame: start with all of it.
    size_t start = dest->out->capacity() < kGrowStep ? kGrowStep : dest->out->capacity();
    dest->out->resize(start);
    dest->pub.next_output_byte = dest->out->data();
    dest->pub.free_in_buffer = dest->out->size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    // libjpeg calls this only with the whole buffer full.
    size_t used = dest->out->size();
    dest->out->resize(used * 2);
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = dest->out->size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

// Kept apart from Encode so that no C++ object with a destructor lives
// across setjmp.
bool Compress(const JpegFrame& frame, int quality, VectorDestination* dest)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest->pub;
    cinfo.image_width = static_cast<JDIMENSION>(frame.width);
    cinfo.image_height = static_cast<JDIMENSION>(frame.height);
    cinfo.input_components = frame.bytes_per_pixel;
    cinfo.in_color_space = frame.bytes_per_pixel == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        auto* row = const_cast<JSAMPLE*>(frame.top_row + static_cast<ptrdiff_t>(cinfo.next_scanline) * frame.row_step);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool JpegEncoder::Encode(const JpegFrame& frame, int jpeg_quality, std::vector<uint8_t>* out)
{
    out->clear();
    if (frame.top_row == nullptr || frame.width <= 0 || frame.height <= 0 || frame.width > JPEG_MAX_DIMENSION ||
        frame.height > JPEG_MAX_DIMENSION || (frame.bytes_per_pixel != 3 && frame.bytes_per_pixel != 4)) {
        return false;
    }
    if (jpeg_quality < 1)
        jpeg_quality = 1;
    if (jpeg_quality > 100)
        jpeg_quality = 100;
    VectorDestination dest;
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    dest.out = out;
    if (!Compress(frame, jpeg_quality, &dest)) {
        out->clear();
        return false;
    }
    return true;
}

}  // namespace mjpeg
