/*
 * Tests the JPEG encoder by decoding what it writes with libjpeg and comparing the pixels with the
 * source. Bitmap paints one picture in a chosen memory layout and describes it to the encoder as a
 * JpegFrame, Decode turns the result into top-down RGB, and Psnr gives the difference in decibels.
 * The tests use these to check row order, colour order, quality, output growth and the refusal of
 * unusable frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <vector>

#include <jpeglib.h>

#include "platform/dshow/mjpeg/JpegEncoder.h"

namespace {

using mjpeg::JpegEncoder;
using mjpeg::JpegFrame;

// A smooth colour picture with a bright square, stored as a Windows
// bitmap (blue, green, red) with rows padded to four bytes.
struct Bitmap {
    int width, height, bpp;
    // Must stay declared before bytes: members are initialised in this order, and the size of
    // bytes is computed from the stride.
    ptrdiff_t stride;
    std::vector<uint8_t> bytes;
    bool bottom_up;

    // Rounds each row up to a multiple of four: 75 pixels of 3 bytes are 225, stored as 228.
    // Padding and the fourth byte of 32-bit pixels keep the value 0xEE, so an encoder that took
    // them for colour would give a different picture.
    Bitmap(int w, int h, int bytes_per_pixel, bool bottom_up_rows)
        : width(w), height(h), bpp(bytes_per_pixel), stride((w * bytes_per_pixel + 3) / 4 * 4),
          bytes(static_cast<size_t>(stride) * h, 0xEE), bottom_up(bottom_up_rows)
    {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* p = Pixel(x, y);
                // For 75 by 50 the square covers columns 18 to 36 and rows 12 to 24.
                bool square = x >= w / 4 && x < w / 2 && y >= h / 4 && y < h / 2;
                p[0] = square ? 240 : static_cast<uint8_t>(x * 255 / w);                  // blue
                p[1] = square ? 240 : static_cast<uint8_t>(y * 255 / h);                  // green
                p[2] = square ? 20 : static_cast<uint8_t>((x + y) * 127 / (w + h) + 64);  // red
            }
        }
    }
    // (x, y) with y = 0 the top row as seen.
    uint8_t* Pixel(int x, int y)
    {
        int row = bottom_up ? height - 1 - y : y;
        return bytes.data() + row * stride + x * bpp;
    }
    // The frame points into bytes, so the Bitmap must outlive it. Bottom-up, the top row is the
    // last in memory and the step is negative: with 50 rows of 228 bytes it starts at offset 11172
    // and steps by -228.
    JpegFrame Frame()
    {
        JpegFrame f;
        f.width = width;
        f.height = height;
        f.bytes_per_pixel = bpp;
        f.top_row = bottom_up ? bytes.data() + (height - 1) * stride : bytes.data();
        f.row_step = bottom_up ? -stride : stride;
        return f;
    }
};

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top-down, red first
};

// The libjpeg part must come first, because DecodeFail casts the pointer to it back to the whole
// struct.
struct DecodeError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// An error_exit handler must not return to libjpeg; the jump lands at the setjmp in Decode, which
// cleans up and returns false.
void DecodeFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1); }

bool Decode(const std::vector<uint8_t>& jpeg, Decoded* out)
{
    jpeg_decompress_struct cinfo;
    DecodeError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = DecodeFail;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set between reading the header, which chooses a default colour space, and starting the
    // decompression, which uses it.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out->width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Loops over the size of the source, so the decoded picture must be at least as large.
double Psnr(Bitmap& source, const Decoded& decoded)
{
    double sum = 0;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const uint8_t* s = source.Pixel(x, y);
            const uint8_t* d = decoded.rgb.data() + (static_cast<size_t>(y) * decoded.width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                // The source holds blue first and the decoded picture red first, hence 2 - c.
                double diff = static_cast<double>(s[2 - c]) - d[c];
                sum += diff * diff;
            }
        }
    }
    double mse = sum / (3.0 * source.width * source.height);
    // Equal pictures would divide by zero and get 99 instead. A mean squared error of 100 gives
    // about 28.1 dB, just above the limit used below.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(JpegEncoderTest, QualityMapsOntoLibjpegScale)
{
    // 0.555 must round up to 56, 0.004 is raised to the lowest quality 1, 1.7 is capped at 100,
    // and a negative number or NaN gives the default 75.
    struct Case {
        double unit;
        int jpeg;
    } cases[] = {{1.0, 100},  {0.8, 80},  {0.6, 60},  {0.0, 1},          {0.004, 1},
                 {0.555, 56}, {-1.0, 75}, {1.7, 100}, {std::nan(""), 75}};
    for (const Case& c : cases)
        EXPECT_EQ(mjpeg::JpegQualityFromUnit(c.unit), c.jpeg) << c.unit;
}

// Every layout of the same picture decodes to the same picture, upright,
// in the right colours.
TEST(JpegEncoderTest, LayoutsEncodeTheSamePictureUpright)
{
    JpegEncoder encoder;
    std::vector<uint8_t> jpeg, first;
    for (int bpp : {3, 4}) {
        for (bool bottom_up : {false, true}) {
            Bitmap bitmap(75, 50, bpp, bottom_up);  // odd width: padded rows for 24 bits
            ASSERT_TRUE(encoder.Encode(bitmap.Frame(), 95, &jpeg));
            Decoded decoded;
            ASSERT_TRUE(Decode(jpeg, &decoded));
            EXPECT_EQ(decoded.width, 75);
            EXPECT_EQ(decoded.height, 50);
            // The square's colour edge costs some decibels with halved chroma;
            // a flipped or colour-swapped picture scores far lower.
            EXPECT_GT(Psnr(bitmap, decoded), 28.0) << "bpp " << bpp << " bottom-up " << bottom_up;
            // The first layout's file is the reference; the other three must match it byte for
            // byte.
            if (first.empty())
                first = jpeg;
            EXPECT_EQ(jpeg, first) << "bpp " << bpp << " bottom-up " << bottom_up;
            // Inside the square: blue-green, not orange (channel order kept).
            const uint8_t* inside = decoded.rgb.data() + (static_cast<size_t>(18) * 75 + 28) * 3;
            EXPECT_LT(inside[0], 60);
            EXPECT_GT(inside[1], 200);
            EXPECT_GT(inside[2], 200);
        }
    }
}

TEST(JpegEncoderTest, HigherQualityGivesLargerFilesAndSmallerError)
{
    JpegEncoder encoder;
    Bitmap bitmap(320, 240, 4, true);
    std::vector<uint8_t> low, high;
    ASSERT_TRUE(encoder.Encode(bitmap.Frame(), 60, &low));
    ASSERT_TRUE(encoder.Encode(bitmap.Frame(), 100, &high));
    EXPECT_GT(high.size(), low.size());
    Decoded dl, dh;
    ASSERT_TRUE(Decode(low, &dl));
    ASSERT_TRUE(Decode(high, &dh));
    EXPECT_GT(Psnr(bitmap, dh), Psnr(bitmap, dl));
    // Baseline: SOI, and a SOF0 marker somewhere in the headers.
    ASSERT_GE(high.size(), 4u);
    EXPECT_EQ(high[0], 0xFF);
    EXPECT_EQ(high[1], 0xD8);
    bool sof0 = false;
    // The bound i + 1 keeps the pair read inside the file. In the compressed data a 0xFF byte is
    // followed by a stuffed zero, so picture content cannot pass for this marker.
    for (size_t i = 0; i + 1 < high.size() && i < 1024; ++i)
        sof0 |= high[i] == 0xFF && high[i + 1] == 0xC0;
    EXPECT_TRUE(sof0);
}

// Frames larger than the first guess of the output buffer grow it, and a
// reused vector gives identical output.
TEST(JpegEncoderTest, LargeNoisyFrameGrowsOutputAndRepeats)
{
    Bitmap bitmap(640, 480, 4, false);
    // A fixed seed gives the same noise on every run, and noise compresses badly, which makes the
    // file large.
    uint32_t state = 12345;
    for (uint8_t& b : bitmap.bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    JpegEncoder encoder;
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(encoder.Encode(bitmap.Frame(), 100, &first));
    EXPECT_GT(first.size(), 64u * 1024u);
    ASSERT_TRUE(encoder.Encode(bitmap.Frame(), 100, &second));
    EXPECT_EQ(first, second);
    Decoded decoded;
    EXPECT_TRUE(Decode(first, &decoded));
}

TEST(JpegEncoderTest, UnusableFramesFail)
{
    JpegEncoder encoder;
    Bitmap bitmap(16, 16, 4, false);
    // Not empty at first, so the first refused frame shows that a failed Encode clears the vector.
    std::vector<uint8_t> out{1, 2, 3};
    JpegFrame frames[5] = {bitmap.Frame(), bitmap.Frame(), bitmap.Frame(), bitmap.Frame(), bitmap.Frame()};
    frames[0].top_row = nullptr;
    frames[1].width = 0;
    frames[2].height = -4;
    frames[3].bytes_per_pixel = 2;
    // Beyond the 16-bit size field of a JPEG. The pixels are still those of a 16 by 16 picture, so
    // the width has to be refused before a row is read.
    frames[4].width = 70000;
    for (const JpegFrame& f : frames) {
        EXPECT_FALSE(encoder.Encode(f, 75, &out));
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
