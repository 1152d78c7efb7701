// The resampler, the BMP and JPEG writers and the disk probe's id table.
#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mirelcam/MirelPicture.h"

using namespace mirelvoz;

namespace {

// The index counts pixels of four bytes, not bytes. memcpy avoids an unaligned read, and the first
// byte in memory becomes the lowest of the result, so bytes FF 00 FF 00 read as 0x00FF00FF.
uint32_t Pixel(const std::vector<uint8_t>& buf, size_t index)
{
    uint32_t v;
    std::memcpy(&v, buf.data() + index * 4, 4);
    return v;
}

TEST(Resample, TwoByTwoToOneGivesTheTopLeftPixel)
{
    std::vector<uint8_t> src = {1, 2, 3, 4, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    std::vector<uint8_t> dst(4, 0xEE);
    // The arguments are pixels, bytes per row, width and height. The first destination pixel sits
    // at source position 0 whatever the scale, so its weights are 256, 0, 0, 0 and no neighbour is
    // mixed in.
    Resample32({src.data(), 8, 2, 2}, {dst.data(), 4, 1, 1});
    EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(Resample, DegenerateSizesLeaveTheDestination)
{
    std::vector<uint8_t> src(16, 7), dst(64, 0xEE);
    Resample32({src.data(), 4, 1, 4}, {dst.data(), 16, 4, 4});   // source one column wide
    Resample32({src.data(), 16, 4, 1}, {dst.data(), 16, 4, 4});  // one row high
    // Here the destination has no width and no stride, and the call must return without writing a
    // byte.
    Resample32({src.data(), 8, 2, 2}, {dst.data(), 0, 0, 4});
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 0xEE));
}

// An exact-size heap source lets the address sanitizer see any read past
// the last row or column.
TEST(Resample, UpscalingStaysInsideTheSource)
{
    const int sw = 4, sh = 4, dw = 8, dh = 8;
    std::unique_ptr<uint8_t[]> src(new uint8_t[sw * sh * 4]);
    for (int i = 0; i < sw * sh; ++i) {
        for (int c = 0; c < 4; ++c)
            src[i * 4 + c] = static_cast<uint8_t>(i * 16 + c);
    }
    std::vector<uint8_t> dst(dw * dh * 4);
    Resample32({src.get(), sw * 4, sw, sh}, {dst.data(), dw * 4, dw, dh});
    // Step 3/8: destination (2, 2) sits at source (0.75, 0.75), all four
    // bytes interpolated alike.
    const int fx = (2 * ((3 * 65536) / 8) >> 8) & 255;
    // fx is 192: the step is 3 * 65536 / 8 = 24576, twice that is 49152, and 49152 >> 8 = 192, or
    // 0.75 in 256ths. The weights are then 16, 48, 48 and 144, and channel 0 gives (48 * 16 + 48 *
    // 64 + 144 * 80) >> 8 = 60.
    const BilinearWeights w = WeightsFor(fx, fx);
    for (int c = 0; c < 4; ++c) {
        const int expect =
            (w.w00 * src[0 * 4 + c] + w.w01 * src[1 * 4 + c] + w.w10 * src[4 * 4 + c] + w.w11 * src[5 * 4 + c]) >> 8;
        EXPECT_EQ(dst[(2 * dw + 2) * 4 + c], expect) << c;
    }
    // The last destination pixel is interpolated from source column and row 2 and 3.
    EXPECT_GT(dst[(dh * dw - 1) * 4], src[(2 * sw + 2) * 4]);
    // Destination (7, 7) sits at 7 * 3/8 = 2.625 in both directions, which gives 210 in channel 0,
    // between 160 at source (2, 2) and 240 at (3, 3).
    EXPECT_LT(dst[(dh * dw - 1) * 4], src[(3 * sw + 3) * 4]);
}

// Fractions and weights are in 256ths. For (255, 255) the product 255 * 255 >> 8 is 254, which
// leaves 1 for each side neighbour and 0 for the top left.
TEST(Resample, WeightsOverFractions)
{
    struct Row {
        int fx, fy, w00, w01, w10, w11;
    } rows[] = {
        {0, 0, 256, 0, 0, 0},       {128, 0, 128, 128, 0, 0}, {0, 128, 128, 0, 128, 0},
        {128, 128, 64, 64, 64, 64}, {255, 255, 0, 1, 1, 254}, {64, 192, 48, 16, 144, 48},
    };
    for (const Row& r : rows) {
        const BilinearWeights w = WeightsFor(r.fx, r.fy);
        EXPECT_EQ(w.w00, r.w00) << r.fx << "," << r.fy;
        EXPECT_EQ(w.w01, r.w01) << r.fx << "," << r.fy;
        EXPECT_EQ(w.w10, r.w10) << r.fx << "," << r.fy;
        EXPECT_EQ(w.w11, r.w11) << r.fx << "," << r.fy;
        // The rounding must not lose a part: with a sum of 256, an area of one colour v comes out
        // as (256 * v) >> 8 = v.
        EXPECT_EQ(w.w00 + w.w01 + w.w10 + w.w11, 256);
    }
}

TEST(Resample, HighBytesDoNotSpillIntoTheirNeighbours)
{
    // White and black mixed half and half in every byte, the fourth included.
    std::vector<uint8_t> src = {255, 0, 255, 0, 0, 255, 0, 255, 255, 0, 255, 0, 0, 255, 0, 255};
    std::vector<uint8_t> dst(8);
    // Two columns from two give a step of one half. Pixel 0 copies the source, and pixel 1 mixes
    // both columns at 128 each: 255 * 128 >> 8 = 127, or 0x7F, in each byte. A carry from one byte
    // into the next would change the neighbour's value.
    Resample32({src.data(), 8, 2, 2}, {dst.data(), 8, 2, 1});
    EXPECT_EQ(Pixel(dst, 0), 0x00FF00FFu);
    EXPECT_EQ(Pixel(dst, 1), 0x7F7F7F7Fu);
}

// The index is a distance in 256ths of a pixel, so 128 is half a pixel, and 256 and 512 are one
// and two pixels, where the weight is zero.
TEST(Bicubic, TableEndsAndCentre)
{
    EXPECT_EQ(g_bicubicWeights[0], 256);
    EXPECT_EQ(g_bicubicWeights[256], 0);
    EXPECT_EQ(g_bicubicWeights[512], 0);
    EXPECT_EQ(g_bicubicWeights[128], 160);  // 0.125 - 0.5 + 1 = 0.625
}

// Collects what a writer sends. A write that would take the total past failAfter is refused whole
// and adds nothing, which imitates a disk that fills up; the default limit lets the writes
// through.
struct VectorSink : IByteSink {
    std::vector<uint8_t> bytes;
    size_t failAfter = SIZE_MAX;
    bool Write(const void* data, size_t size) override
    {
        if (bytes.size() + size > failAfter)
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
};

// Reads a little-endian field. The top byte is made unsigned before the shift, as shifting 0xFF by
// 24 in a signed int would reach the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Three pixels of three bytes are 9 bytes, padded to 12 per row in the file. The source rows are 9
// bytes apart, so the padding has to come from the writer. Two rows and 54 bytes of headers make
// 78.
TEST(Bmp, ColourRowsArePaddedAndBottomUp)
{
    const int w = 3, h = 2;
    std::vector<uint8_t> px(w * h * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>(i + 1);
    VectorSink sink;
    ASSERT_TRUE(WriteBmp(sink, px.data(), w, h, 24, w * 3, false));
    const auto& b = sink.bytes;
    ASSERT_EQ(b.size(), 12u * h + 54);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(U32(b, 2), 12u * h + 54);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), 3u);
    EXPECT_EQ(U32(b, 22), 2u);
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 24);
    EXPECT_EQ(U32(b, 34), 24u);
    EXPECT_EQ(U32(b, 38), 3780u);
    EXPECT_EQ(U32(b, 42), 3780u);
    EXPECT_EQ(U32(b, 46), 0u);
    // The last source row first, each padded with three zeros.
    std::vector<uint8_t> first(b.begin() + 54, b.begin() + 66);
    EXPECT_EQ(first, (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}));
    std::vector<uint8_t> second(b.begin() + 66, b.end());
    EXPECT_EQ(second, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

// The pixel data starts at 54 + 256 * 4 = 1078, and five grey bytes are padded to 8 per row. The
// 0xAA filler would show up if the writer took another byte of the pixel or stepped by width * 4 =
// 20 instead of the stride of 24.
TEST(Bmp, GreyTakesTheFirstByteAfterAPalette)
{
    const int w = 5, h = 2, stride = 24;  // a stride wider than the pixels
    std::vector<uint8_t> px(stride * h, 0xAA);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * stride + x * 4] = static_cast<uint8_t>(y * 10 + x);
    VectorSink sink;
    ASSERT_TRUE(WriteBmp(sink, px.data(), w, h, 32, stride, true));
    const auto& b = sink.bytes;
    ASSERT_EQ(b.size(), 1078u + 8 * h);
    EXPECT_EQ(U32(b, 2), 1078u + 8 * h);
    EXPECT_EQ(U32(b, 10), 1078u);
    EXPECT_EQ(U16(b, 28), 8);
    EXPECT_EQ(U32(b, 46), 256u);
    EXPECT_EQ(U32(b, 50), 256u);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(U32(b, 54 + i * 4), 0xFF000000u | i << 16 | i << 8 | i) << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1078, b.begin() + 1086),
              (std::vector<uint8_t>{10, 11, 12, 13, 14, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1086, b.end()), (std::vector<uint8_t>{0, 1, 2, 3, 4, 0, 0, 0}));
}

TEST(Bmp, AFailedWriteIsReported)
{
    std::vector<uint8_t> px(4 * 4 * 4);
    // The whole file is 54 + 4 * 16 = 118 bytes, so each limit is crossed: at the start, after the
    // headers, and after two of the four rows.
    for (size_t failAfter : {size_t(0), size_t(54), size_t(54 + 16 * 2)}) {
        VectorSink sink;
        sink.failAfter = failAfter;
        EXPECT_FALSE(WriteBmp(sink, px.data(), 4, 4, 32, 16, false)) << failAfter;
    }
}

// A stride of 0 means rows rounded up to four bytes: 3 pixels of 24 bits are 9, so 12. The last
// row counts only its pixels, so a client's buffer may end without the final padding.
TEST(Bmp, BytesReadCoverTheLastRowOnly)
{
    EXPECT_EQ(SaveImageBytesRead(3, 2, 24, 0), 12u + 9u);
    EXPECT_EQ(SaveImageBytesRead(3, 2, 32, 0), 12u + 12u);
    EXPECT_EQ(SaveImageBytesRead(3, 2, 16, 0), 12u + 12u);  // anything but 24 reads 32 bits
    EXPECT_EQ(SaveImageBytesRead(3, 2, 24, 100), 100u + 9u);
    EXPECT_EQ(SaveImageBytesRead(0, 2, 24, 0), 0u);
}

TEST(Jpeg, ColourPictureWithTheDefaultQuality)
{
    const int w = 16, h = 8;
    std::vector<uint8_t> px(w * h * 4);
    for (int i = 0; i < w * h; ++i) {
        px[i * 4 + 0] = 0;    // blue
        px[i * 4 + 1] = 0;    // green
        px[i * 4 + 2] = 255;  // red
    }
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WriteJpeg(f, px.data(), w, h, w * 4, 32));
    std::rewind(f);
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The error handler has to be in place before the decompressor is created, since creation
    // itself may report through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.image_width, 16u);
    EXPECT_EQ(info.image_height, 8u);
    EXPECT_EQ(info.num_components, 3);
    // Quality 75 scales the standard luminance table's first entry 16 to 8.
    ASSERT_NE(info.quant_tbl_ptrs[0], nullptr);
    // libjpeg turns quality 75 into a scale of 200 - 2 * 75 = 50 per cent, and (16 * 50 + 50) /
    // 100 = 8 in whole numbers.
    EXPECT_EQ(info.quant_tbl_ptrs[0]->quantval[0], 8);
    jpeg_start_decompress(&info);
    std::vector<uint8_t> line(w * 3);
    JSAMPROW rows[1] = {line.data()};
    jpeg_read_scanlines(&info, rows, 1);
    EXPECT_GT(line[0], 240);  // red first in the file
    EXPECT_LT(line[2], 20);
    // Only one of the eight lines was read. Finishing normally would raise an error for the rest,
    // so the decompression is aborted before it is destroyed.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
}

TEST(DiskProbe, IdTable)
{
    const struct {
        uint16_t id;
        int type;
    } ids[] = {
        {0x0270, 44}, {0x0250, 45}, {0x02C0, 47}, {0x0570, 49}, {0x02E0, 50}, {0x0630, 52}, {0x0300, 53}, {0x0640, 54},
        {0x0650, 55}, {0x0660, 58}, {0x0540, 60}, {0x0680, 61}, {0x0690, 62}, {0x06C0, 75}, {0x06D0, 76}, {0x06E0, 78},
        {0x06F0, 79}, {0x0790, 80}, {0x0700, 81}, {0x0730, 83}, {0x0102, 99}, {0x7002, 99},
    };
    // The probe needs the six-byte signature at the start and a little-endian id at bytes 26 and
    // 27. The id 0x0270 is stored as 70 02 and gives type 44; an id outside the table gives 99.
    uint8_t sector[512] = {};
    std::memcpy(sector, "SABLON", 6);
    for (const auto& r : ids) {
        sector[26] = static_cast<uint8_t>(r.id);
        sector[27] = static_cast<uint8_t>(r.id >> 8);
        EXPECT_EQ(DiskCameraTypeFromSector(sector, sizeof(sector)), r.type) << std::hex << r.id;
    }
    sector[26] = 0x70;
    sector[27] = 0x02;
    // With 27 bytes the sector ends at byte 26, so the id's high byte is out of reach and must not
    // be read.
    EXPECT_EQ(DiskCameraTypeFromSector(sector, 27), 99) << "short";
    sector[0] = 's';
    EXPECT_EQ(DiskCameraTypeFromSector(sector, sizeof(sector)), 99) << "signature";
    EXPECT_EQ(DiskCameraTypeFromSector(nullptr, 512), 99);
}

}  // namespace
