#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"
#include "imaging_test_util.h"

using namespace imaging_test;
using Quadrel::CImage;

namespace {

struct Fixture {
    const char* file;
    int width, height;
    int tolerance;  // per channel, against ImageMagick's reading
};

int MaxDifference(const CImage& image, const std::vector<uint8_t>& expected)
{
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(image.GetBits()[i] - static_cast<int>(expected[i])));
    return worst;
}

std::vector<uint8_t> Bmp(int width, int height, int bits, const std::vector<uint8_t>& pixels,
                         const std::vector<uint8_t>& palette = {})
{
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe32(b, 10, static_cast<uint32_t>(54 + palette.size()));
    PutLe32(b, 14, 40);
    PutLe32(b, 18, static_cast<uint32_t>(width));
    PutLe32(b, 22, static_cast<uint32_t>(height));
    PutLe16(b, 26, 1);
    PutLe16(b, 28, static_cast<uint16_t>(bits));
    PutLe32(b, 46, static_cast<uint32_t>(palette.size() / 4));
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    PutLe32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

std::vector<uint8_t> Tga(int type, int width, int height, int depth, int descriptor, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> t(18, 0);
    t[2] = static_cast<uint8_t>(type);
    PutLe16(t, 12, static_cast<uint16_t>(width));
    PutLe16(t, 14, static_cast<uint16_t>(height));
    t[16] = static_cast<uint8_t>(depth);
    t[17] = static_cast<uint8_t>(descriptor);
    t.insert(t.end(), pixels.begin(), pixels.end());
    return t;
}

bool DecodeTga(const std::vector<uint8_t>& data, CImage& image)
{
    Quadrel::CDecodeTGA decoder;
    if (!Quadrel::RunDecoder(data.data(), &decoder, static_cast<int64_t>(data.size())))
        return false;
    image.Attach(decoder.m_nOutWidth, decoder.m_nOutHeight, decoder.m_nOutWidth * 4, decoder.m_pOutput);
    image.m_bOwnsBits = 1;
    decoder.Detach();
    return true;
}

// A progressive JPEG of a small gradient, made by libjpeg, whose scans (the
// bytes from the first start-of-scan to the end marker) are written again
// and again: as many scans as repeats times the progression's ten.
std::vector<uint8_t> ProgressiveJpeg(int repeats)
{
    const int width = 227, height = 149;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(width * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<uint8_t>(x);
            row[x * 3 + 1] = static_cast<uint8_t>(cinfo.next_scanline);
            row[x * 3 + 2] = static_cast<uint8_t>(x ^ cinfo.next_scanline);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(out, out + outSize);
    std::free(out);
    size_t scans = 0;
    while (scans + 1 < file.size() && !(file[scans] == 0xFF && file[scans + 1] == 0xDA))
        ++scans;
    std::vector<uint8_t> body(file.begin() + static_cast<std::ptrdiff_t>(scans), file.end() - 2);
    std::vector<uint8_t> repeated(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(scans));
    for (int i = 0; i < repeats; ++i)
        repeated.insert(repeated.end(), body.begin(), body.end());
    repeated.push_back(0xFF);
    repeated.push_back(0xD9);
    return repeated;
}

// Writes width and height into the frame header of marker (0xC0 baseline,
// 0xC2 progressive).
void ClaimSize(std::vector<uint8_t>& jpeg, uint8_t marker, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return;
        }
    }
    ADD_FAILURE() << "no frame header";
}

const uint8_t* Px(const CImage& image, int x, int y) { return image.GetBits() + y * image.GetPitch() + x * 4; }

}  // namespace

TEST(DecodeTest, FixturesDecodeAsImageMagickReadsThem)
{
    const Fixture fixtures[] = {
        {"bmp_1bit.bmp", 7, 5, 0},          {"bmp_4bit.bmp", 7, 5, 0},         {"bmp_8bit.bmp", 7, 5, 0},
        {"bmp_8bit_topdown.bmp", 7, 5, 0},  {"bmp_16bit_555.bmp", 7, 5, 0},    {"bmp_24bit.bmp", 7, 5, 0},
        {"bmp_24bit_topdown.bmp", 7, 5, 0}, {"bmp_32bit.bmp", 7, 5, 0},        {"tga_type1.tga", 7, 5, 0},
        {"tga_type2.tga", 7, 5, 0},         {"tga_type3.tga", 7, 5, 0},        {"tga_type9.tga", 7, 5, 0},
        {"tga_type10.tga", 7, 5, 0},        {"tga_type11.tga", 7, 5, 0},       {"tga_type2_alpha.tga", 7, 5, 0},
        {"tga_type2_topdown.tga", 7, 5, 0}, {"tga_type2_footer.tga", 7, 5, 0}, {"tga_type2_right.tga", 7, 5, 0},
        {"tga_type3_alpha.tga", 7, 5, 0},   {"tga_type11_alpha.tga", 7, 5, 0}, {"png_palette_trns.png", 7, 5, 0},
        {"png_grey1.png", 7, 5, 0},         {"png_grey2.png", 7, 5, 0},        {"png_grey4.png", 7, 5, 0},
        {"png_grey16.png", 7, 5, 0},        {"png_grey_alpha.png", 7, 5, 0},   {"png_rgba16.png", 7, 5, 0},
        {"png_rgb_nogamma.png", 7, 5, 0},   {"png_rgb_gamma1.png", 7, 5, 1},   {"jpeg_colour.jpg", 16, 12, 0},
        {"jpeg_grey.jpg", 16, 12, 0},       {"jpeg_truncated.jpg", 64, 48, 0}, {"jpeg_cmyk.jpg", 16, 12, 1},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        const std::string path = DataPath(f.file);
        CImage image;
        ASSERT_EQ(image.Load(Wide(path).c_str()), 1);
        ASSERT_TRUE(image.IsValid());
        ASSERT_EQ(image.GetWidth(), f.width);
        ASSERT_EQ(image.GetHeight(), f.height);
        ASSERT_EQ(image.GetPitch(), f.width * 4);
        std::string expectedPath = path.substr(0, path.rfind('.')) + ".bgra";
        const std::vector<uint8_t> expected = ReadBytes(expectedPath);
        ASSERT_EQ(expected.size(), static_cast<size_t>(f.width) * f.height * 4);
        EXPECT_LE(MaxDifference(image, expected), f.tolerance);
        // Only the file cut short is damaged.
        EXPECT_EQ(image.IsDamaged(), std::string(f.file) == "jpeg_truncated.jpg");
    }
}

// A picture read from a damaged file says so, whichever way it was loaded;
// the next picture loaded into the same image starts whole again.
TEST(DecodeTest, DamagedFilesAreToldApartFromWholeOnes)
{
    const std::vector<uint8_t> jpeg = ReadBytes(DataPath("jpeg_colour.jpg"));
    const std::vector<uint8_t> bmp = ReadBytes(DataPath("bmp_24bit.bmp"));
    std::vector<uint8_t> intoHeader = bmp;
    PutLe32(intoHeader, 10, 20);
    const std::vector<uint8_t> palette = {0, 0, 0, 0, 9, 8, 7, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool damaged;
    } cases[] = {
        {"whole jpeg", jpeg, false},
        {"jpeg without its end marker", std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 2), true},
        {"jpeg cut in its last scan", std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 8), true},
        {"whole bmp", bmp, false},
        {"bmp pixels pointing into its header", intoHeader, true},
        {"bmp palette indices within", Bmp(2, 1, 8, {1, 0, 0, 0}, palette), false},
        {"bmp palette index beyond", Bmp(2, 1, 8, {1, 2, 0, 0}, palette), true},
    };
    CImage reused;
    for (const Case& c : cases) {
        CImage image;
        ASSERT_EQ(Quadrel::DecodeImageMemory(&image, c.data.data(), static_cast<int64_t>(c.data.size())), 1) << c.name;
        EXPECT_EQ(image.IsDamaged(), c.damaged) << c.name;
        WriteBytes("damaged.bin", c.data);
        ASSERT_EQ(reused.Load(Wide("damaged.bin").c_str()), 1) << c.name;
        EXPECT_EQ(reused.IsDamaged(), c.damaged) << c.name;
    }
    RemoveFile("damaged.bin");

    // TGA files cut short or naming colours past their map are refused
    // (TgaRefusesWhatTheDataCannotHold); those read as something else than
    // they hold still give a picture, said to be damaged.
    std::vector<uint8_t> wideIndices = Tga(1, 1, 1, 16, 0, {});
    wideIndices[1] = 1;
    PutLe16(wideIndices, 5, 1);
    wideIndices[7] = 24;
    wideIndices.insert(wideIndices.end(), {1, 2, 3, 0, 0});
    const std::vector<uint8_t> rgb = {1, 2, 3};
    const struct TgaCase {
        const char* name;
        std::vector<uint8_t> data;
        bool damaged;
    } tgaCases[] = {
        {"tga truecolour", Tga(2, 1, 1, 24, 0, rgb), false},
        {"tga grey", Tga(3, 1, 1, 8, 0, {9}), false},
        {"tga run-length", Tga(10, 1, 1, 24, 0, {0x80, 1, 2, 3}), false},
        {"tga without image data", Tga(0, 1, 1, 24, 0, rgb), true},
        {"tga of an unknown type", Tga(77, 1, 1, 24, 0, rgb), true},
        {"tga colour-map indices of 16 bits", wideIndices, true},
    };
    for (const TgaCase& c : tgaCases) {
        WriteBytes("damaged.tga", c.data);
        ASSERT_EQ(reused.Load(Wide("damaged.tga").c_str()), 1) << c.name;
        ASSERT_TRUE(reused.IsValid()) << c.name;
        EXPECT_EQ(reused.IsDamaged(), c.damaged) << c.name;
    }
    RemoveFile("damaged.tga");
    reused.Create(3, 3);
    EXPECT_FALSE(reused.IsDamaged());
}

TEST(DecodeTest, DecodeImageMemoryPicksTheDecoderByContent)
{
    const std::vector<uint8_t> bmp = ReadBytes(DataPath("bmp_24bit.bmp"));
    const std::vector<uint8_t> jpeg = ReadBytes(DataPath("jpeg_colour.jpg"));
    const std::vector<uint8_t> png = ReadBytes(DataPath("png_grey4.png"));
    std::vector<uint8_t> v4 = bmp;
    PutLe32(v4, 14, 108);
    std::vector<uint8_t> bitfields = bmp;
    PutLe32(bitfields, 30, 3);
    std::vector<uint8_t> unknown(100, 'x');
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t size;
        int result;
    } cases[] = {
        {"bmp", bmp, bmp.size(), 1},
        {"jpeg", jpeg, jpeg.size(), 1},
        {"png", png, png.size(), 1},
        {"31 bytes", bmp, 31, 0},
        {"108-byte info header", v4, v4.size(), -1},
        {"bit fields", bitfields, bitfields.size(), 0},
        {"unknown", unknown, unknown.size(), -1},
    };
    for (const Case& c : cases) {
        CImage image;
        EXPECT_EQ(Quadrel::DecodeImageMemory(&image, c.data.data(), static_cast<int64_t>(c.size)), c.result) << c.name;
        EXPECT_EQ(image.IsValid(), c.result == 1) << c.name;
    }
    CImage image;
    EXPECT_EQ(Quadrel::DecodeImageMemory(&image, nullptr, 100), 0);
}

TEST(DecodeTest, BitmapRowOrderAndSixteenBitRed)
{
    // 2 x 2, 24 bits: stored rows padded to 8 bytes; first stored row blue 1, then blue 2.
    std::vector<uint8_t> rows = {1, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0};
    for (int height : {2, -2}) {
        CImage image;
        std::vector<uint8_t> file = Bmp(2, height, 24, rows);
        ASSERT_EQ(Quadrel::DecodeImageMemory(&image, file.data(), static_cast<int64_t>(file.size())), 1);
        EXPECT_EQ(Px(image, 0, height > 0 ? 1 : 0)[0], 1) << height;
        EXPECT_EQ(Px(image, 0, height > 0 ? 0 : 1)[0], 2) << height;
    }
    std::vector<uint8_t> red = {0x00, 0x7C, 0x00, 0x7C};
    std::vector<uint8_t> file = Bmp(1, 1, 16, std::vector<uint8_t>(red.begin(), red.end()));
    file.resize(file.size() + 30, 0);  // DecodeImageMemory wants at least 55 bytes
    CImage image;
    ASSERT_EQ(Quadrel::DecodeImageMemory(&image, file.data(), static_cast<int64_t>(file.size())), 1);
    EXPECT_EQ(0, std::memcmp(Px(image, 0, 0), "\x00\x00\xF8\xFF", 4));
}

TEST(DecodeTest, BitmapThirtyTwoBitsKeepsTheStoredFourthByte)
{
    std::vector<uint8_t> file = Bmp(2, 1, 32, {1, 2, 3, 40, 5, 6, 7, 80});
    CImage image;
    ASSERT_EQ(Quadrel::DecodeImageMemory(&image, file.data(), static_cast<int64_t>(file.size())), 1);
    EXPECT_EQ(Px(image, 0, 0)[3], 40);
    EXPECT_EQ(Px(image, 1, 0)[3], 80);
}

TEST(DecodeTest, BitmapHonoursThePixelOffsetAndBoundsPaletteIndices)
{
    // A gap of 4 bytes between header and pixels, as the pixel offset says.
    std::vector<uint8_t> file = Bmp(1, 1, 24, {0xAA, 0xAA, 0xAA, 0xAA, 10, 20, 30, 0});
    PutLe32(file, 10, 58);
    file.resize(file.size() + 30, 0);
    CImage image;
    ASSERT_EQ(Quadrel::DecodeImageMemory(&image, file.data(), static_cast<int64_t>(file.size())), 1);
    EXPECT_EQ(0, std::memcmp(Px(image, 0, 0), "\x0A\x14\x1E\xFF", 4));

    // Two palette entries, pixels using index 1 and index 200 (beyond them).
    std::vector<uint8_t> palette = {0, 0, 0, 0, 9, 8, 7, 0};
    std::vector<uint8_t> paletted = Bmp(2, 1, 8, {1, 200, 0, 0}, palette);
    CImage image8;
    ASSERT_EQ(Quadrel::DecodeImageMemory(&image8, paletted.data(), static_cast<int64_t>(paletted.size())), 1);
    EXPECT_EQ(0, std::memcmp(Px(image8, 0, 0), "\x09\x08\x07\xFF", 4));
    EXPECT_EQ(0, std::memcmp(Px(image8, 1, 0), "\x00\x00\x00\xFF", 4));
}

TEST(DecodeTest, BitmapRefusesBrokenHeaders)
{
    const std::vector<uint8_t> good = ReadBytes(DataPath("bmp_24bit.bmp"));
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        int width;  // 2 or 4 bytes
    } cases[] = {
        {"zero width", 18, 0, 4},
        {"negative width", 18, 0xFFFFFFF0u, 4},
        {"zero height", 22, 0, 4},
        {"smallest height", 22, 0x80000000u, 4},
        {"absurd width", 18, 0x7FFFFFFFu, 4},
        {"absurd height", 22, 0x40000000u, 4},
        {"2 bits per pixel", 28, 2, 2},
        {"0 bits per pixel", 28, 0, 2},
        {"0 planes", 26, 0, 2},
        {"2 planes", 26, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        if (c.width == 4) {
            PutLe32(file, c.offset, c.value);
        } else {
            PutLe16(file, c.offset, static_cast<uint16_t>(c.value));
        }
        CImage image;
        EXPECT_EQ(Quadrel::DecodeImageMemory(&image, file.data(), static_cast<int64_t>(file.size())), 0) << c.name;
        EXPECT_FALSE(image.IsValid()) << c.name;
    }
    std::vector<uint8_t> palette257 = ReadBytes(DataPath("bmp_8bit.bmp"));
    PutLe32(palette257, 46, 257);
    CImage paletted;
    EXPECT_EQ(Quadrel::DecodeImageMemory(&paletted, palette257.data(), static_cast<int64_t>(palette257.size())), 0);
    // Rows that run past the end of the data.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    CImage image;
    EXPECT_EQ(Quadrel::DecodeImageMemory(&image, cut.data(), static_cast<int64_t>(cut.size())), 0);
}

TEST(DecodeTest, DamagedJpegsFailWithoutEndingTheProgram)
{
    const std::vector<uint8_t> good = ReadBytes(DataPath("jpeg_colour.jpg"));
    std::vector<uint8_t> header(good.begin(), good.begin() + 40);
    std::vector<uint8_t> garbage = {0xFF, 0xD8};
    garbage.resize(200, 0x42);
    // A frame header with height and width 0.
    std::vector<uint8_t> badMarker = good;
    for (size_t i = 0; i + 9 < badMarker.size(); ++i) {
        if (badMarker[i] == 0xFF && badMarker[i + 1] == 0xC0) {
            std::fill(badMarker.begin() + i + 5, badMarker.begin() + i + 9, 0);
            break;
        }
    }
    // A frame header claiming 65,000 x 65,000 pixels in a file of a few hundred bytes.
    std::vector<uint8_t> huge = good;
    for (size_t i = 0; i + 9 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            for (size_t k : {i + 5, i + 7}) {
                huge[k] = 0xFD;
                huge[k + 1] = 0xE8;
            }
            break;
        }
    }
    for (const auto* data : {&header, &garbage, &badMarker, &huge}) {
        CImage image;
        EXPECT_EQ(Quadrel::DecodeImageMemory(&image, data->data(), static_cast<int64_t>(data->size())), 0);
        EXPECT_FALSE(image.IsValid());
    }
}

TEST(DecodeTest, JpegScansAreLimited)
{
    // Ten and fifty scans are read; a file that repeats its scans past a
    // hundred is refused.
    for (const int repeats : {1, 5, 11}) {
        SCOPED_TRACE(repeats);
        const std::vector<uint8_t> file = ProgressiveJpeg(repeats);
        CImage image;
        EXPECT_EQ(Quadrel::DecodeImageMemory(&image, file.data(), static_cast<int64_t>(file.size())),
                  repeats <= 5 ? 1 : 0);
        EXPECT_EQ(image.IsValid(), repeats <= 5);
        if (image.IsValid()) {
            EXPECT_EQ(image.GetWidth(), 227);
            EXPECT_EQ(image.GetHeight(), 149);
        }
    }
}

TEST(DecodeTest, TruncatedPngFails)
{
    const std::vector<uint8_t> good = ReadBytes(DataPath("png_rgba16.png"));
    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    CImage image;
    EXPECT_EQ(Quadrel::DecodeImageMemory(&image, cut.data(), static_cast<int64_t>(cut.size())), 0);
}

// A PNG of one grey pixel whose next chunk claims almost 2 GiB and then ends.
// The file is made at its final size and written in place (growing a vector
// by small inserts draws a false array-bounds warning from GCC 12 at -O3).
std::vector<uint8_t> HugeChunkPng(const char* type)
{
    const uint8_t head[] = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1A, '\n', 0,    0,    0,   13, 'I',
                            'H',  'D', 'R', 0,    0,    0,    1,    0,    0,    0,    1,   8,  0,
                            0,    0,   0,   0x3A, 0x7E, 0x9B, 0x55, 0x7F, 0xFF, 0xFF, 0xF0};
    std::vector<uint8_t> p(57, 'x');
    std::copy(std::begin(head), std::end(head), p.begin());
    std::copy(type, type + 4, p.begin() + sizeof(head));
    return p;
}

// libpng reads a chunk into memory whole before checking it. The decode of
// every such file runs in a fresh child process, whose peak virtual size
// tells how much the decoder asked for, touched or not.
TEST(DecodeTest, HugeChunksDoNotMakeThePngDecoderAllocate)
{
    const char* types[] = {"iTXt", "tEXt", "zTXt", "sCAL", "pCAL", "sPLT", "iCCP", "unKn"};
    EXPECT_EXIT(
        {
            bool ok = true;
            for (const char* type : types) {
                const std::vector<uint8_t> png = HugeChunkPng(type);
                const int64_t before = VirtualBytes();
                CImage image;
                Quadrel::DecodeImageMemory(&image, png.data(), static_cast<int64_t>(png.size()));
                const int64_t grown = PeakVirtualBytes() - before;
                if (grown >= (int64_t{64} << 20)) {
                    std::fprintf(stderr, "%s: peak %lld MB above the size before\n", type,
                                 static_cast<long long>(grown >> 20));
                    ok = false;
                }
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A PNG chunk with its length and checksum.
void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body)
{
    const uint32_t n = static_cast<uint32_t>(body.size());
    const uint8_t length[] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    png.insert(png.end(), length, length + 4);
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
    for (int shift : {24, 16, 8, 0})
        png.push_back(static_cast<uint8_t>(crc >> shift));
}

// The largest picture the decoders hold, 2^25 pixels, as 8192 x 4096.
constexpr uint16_t kLargestWidth = 8192;
constexpr uint16_t kLargestHeight = 4096;

// A PNG of width x height pixels of 8-bit samples of the colour type, whose
// data is `bytes` zero bytes, deflated.
std::vector<uint8_t> ZeroPng(uint32_t width, uint32_t height, uint8_t colourType, size_t bytes)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height}) {
        for (int shift : {24, 16, 8, 0})
            header.push_back(static_cast<uint8_t>(v >> shift));
    }
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    const std::vector<uint8_t> rows(bytes, 0);
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(rows.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9) != Z_OK)
        ADD_FAILURE() << "deflate failed";
    packed.resize(packedSize);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

// Headers of the largest picture the decoders hold over a few hundred bytes
// of data: refused before the picture is allocated. Each runs in a fresh
// child process, whose peak virtual size tells how much the decoder asked
// for.
TEST(DecodeTest, PicturesTheirBytesCannotHoldAreRefusedBeforeAllocating)
{
    ASSERT_EQ(int64_t{kLargestWidth} * kLargestHeight, Quadrel::MaxDecodePixels());
    std::vector<uint8_t> png = ZeroPng(kLargestWidth, kLargestHeight, 6, 4096);
    std::vector<uint8_t> jpeg = ReadBytes(DataPath("jpeg_colour.jpg"));
    ClaimSize(jpeg, 0xC0, kLargestWidth, kLargestHeight);
    // A progressive file of fifty scans claiming a picture larger than one
    // bit for each block of eight by eight pixels would make it.
    std::vector<uint8_t> progressive = ProgressiveJpeg(5);
    ASSERT_GT(int64_t{kLargestWidth} * kLargestHeight, static_cast<int64_t>(progressive.size()) * 8 * 64);
    ClaimSize(progressive, 0xC2, kLargestWidth, kLargestHeight);
    // And one that claims four times the largest picture held, with comments
    // enough for one bit a block: its coefficients alone would take 1.5 GB.
    std::vector<uint8_t> padded = ProgressiveJpeg(1);
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> comment = {0xFF, 0xFE, 0xFF, 0xFF};
        comment.resize(65537, ' ');
        padded.insert(padded.begin() + 2, comment.begin(), comment.end());
    }
    ClaimSize(padded, 0xC2, 16384, 16384);
    for (const std::vector<uint8_t>* file : {&png, &jpeg, &progressive, &padded}) {
        EXPECT_EXIT(
            {
                const int64_t before = VirtualBytes();
                CImage image;
                const int decoded =
                    Quadrel::DecodeImageMemory(&image, file->data(), static_cast<int64_t>(file->size()));
                const int64_t grown = PeakVirtualBytes() - before;
                std::fprintf(stderr, "decoded %d, peak %lld MB above the size before\n", decoded,
                             static_cast<long long>(grown >> 20));
                std::exit(decoded == 0 && grown < (int64_t{64} << 20) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A 64 x 64 progressive JPEG of five components, which no colour space the
// program shows has.
std::vector<uint8_t> FiveComponentJpeg()
{
    const int side = 64, components = 5;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = side;
    cinfo.image_height = side;
    cinfo.input_components = components;
    cinfo.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(side * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(i + cinfo.next_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(out, out + outSize);
    std::free(out);
    return file;
}

// A picture larger than the program holds is refused as soon as its header
// is read, before anything is allocated for it, and says what size it
// claims, so that the user can be told; a picture of the largest size held
// that its bytes cannot hold is refused too, but is not called too large.
// Each file is decoded in a fresh child process, whose peak virtual size
// tells how much the decoder asked for.
TEST(DecodeTest, PicturesLargerThanHeldAreRefusedBeforeAllocatingWithTheirSize)
{
    const uint16_t over = kLargestHeight + 1;
    // A whole, valid grey PNG one row over, all of one value (a few tens of
    // kilobytes).
    const std::vector<uint8_t> flatPng = ZeroPng(kLargestWidth, over, 0, (size_t{kLargestWidth} + 1) * over);
    std::vector<uint8_t> baseline = ReadBytes(DataPath("jpeg_colour.jpg"));
    ClaimSize(baseline, 0xC0, kLargestWidth, over);
    std::vector<uint8_t> progressive = ProgressiveJpeg(1);
    ClaimSize(progressive, 0xC2, over, kLargestWidth);
    // Five components of the largest size held, with comments enough for
    // one bit a block: libjpeg would hold ten bytes a pixel of coefficients
    // before the decoder sees it cannot show them.
    std::vector<uint8_t> fiveComponents = FiveComponentJpeg();
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> comment = {0xFF, 0xFE, 0xFF, 0xFF};
        comment.resize(65537, ' ');
        fiveComponents.insert(fiveComponents.begin() + 2, comment.begin(), comment.end());
    }
    ClaimSize(fiveComponents, 0xC2, kLargestWidth, kLargestHeight);
    // A BMP stores every pixel, so its file bounds it: only past the larger
    // limit of such formats is it refused for its size; short of it, a header
    // without its pixels is refused for what it lacks.
    std::vector<uint8_t> bmp = Bmp(16384, -16385, 32, std::vector<uint8_t>(64, 0));
    std::vector<uint8_t> bmpHeld = Bmp(kLargestWidth, -static_cast<int>(over), 32, std::vector<uint8_t>(64, 0));
    std::vector<uint8_t> tga = Tga(2, over, kLargestWidth, 24, 0, std::vector<uint8_t>(64, 0));
    struct Case {
        const char* what;
        const std::vector<uint8_t>* file;
        bool tga;
        int64_t width, height;  // the size refused as too large; 0 x 0 for none
    };
    const std::vector<uint8_t> pngClaim = ZeroPng(kLargestWidth, over, 2, 4096);
    const std::vector<uint8_t> pngLargest = ZeroPng(kLargestWidth, kLargestHeight, 2, 4096);
    const Case cases[] = {
        {"PNG header one row over", &pngClaim, false, kLargestWidth, over},
        {"PNG whole, one row over", &flatPng, false, kLargestWidth, over},
        {"PNG header of the largest held", &pngLargest, false, 0, 0},
        {"baseline JPEG one row over", &baseline, false, kLargestWidth, over},
        {"progressive JPEG one column over", &progressive, false, over, kLargestWidth},
        {"five-component JPEG of the largest held", &fiveComponents, false, 0, 0},
        {"BMP one row over its largest", &bmp, false, 16384, 16385},
        {"BMP one row over the others' largest, its pixels missing", &bmpHeld, false, 0, 0},
        {"TGA one column over", &tga, true, over, kLargestWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                const int64_t before = VirtualBytes();
                CImage image;
                int64_t width = 0;
                int64_t height = 0;
                bool decoded = false;
                if (c.tga) {
                    Quadrel::CDecodeTGA decoder;
                    decoded = Quadrel::RunDecoder(c.file->data(), &decoder, static_cast<int64_t>(c.file->size()));
                    width = decoder.m_nRefusedWidth;
                    height = decoder.m_nRefusedHeight;
                } else {
                    decoded =
                        Quadrel::DecodeImageMemory(&image, c.file->data(), static_cast<int64_t>(c.file->size())) != 0;
                    width = image.m_nRefusedWidth;
                    height = image.m_nRefusedHeight;
                    if (image.IsTooLarge() != (width > 0))
                        decoded = true;
                }
                const int64_t grown = PeakVirtualBytes() - before;
                std::fprintf(stderr, "decoded %d, refused as %lld x %lld, peak %lld MB above the size before\n",
                             decoded ? 1 : 0, static_cast<long long>(width), static_cast<long long>(height),
                             static_cast<long long>(grown >> 20));
                std::exit(!decoded && width == c.width && height == c.height && grown < (int64_t{64} << 20) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(DecodeTest, TgaAlphaFollowsDescriptorAndExtension)
{
    const std::vector<uint8_t> pixel = {1, 2, 3, 77};
    std::vector<uint8_t> withExtension = Tga(2, 1, 1, 32, 8, pixel);
    const uint32_t extensionAt = static_cast<uint32_t>(withExtension.size());
    withExtension.resize(withExtension.size() + 495, 0);
    withExtension[extensionAt + 494] = 2;
    std::vector<uint8_t> footer(26, 0);
    PutLe32(footer, 0, extensionAt);
    std::memcpy(&footer[8], "TRUEVISION-XFILE.", 18);
    withExtension.insert(withExtension.end(), footer.begin(), footer.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int alpha;
    } cases[] = {
        {"descriptor 8", Tga(2, 1, 1, 32, 8, pixel), 77},
        {"descriptor 0", Tga(2, 1, 1, 32, 0, pixel), 255},
        {"attributes type 2", withExtension, 255},
    };
    for (const Case& c : cases) {
        CImage image;
        ASSERT_TRUE(DecodeTga(c.data, image)) << c.name;
        EXPECT_EQ(Px(image, 0, 0)[3], c.alpha) << c.name;
        EXPECT_EQ(Px(image, 0, 0)[2], 3) << c.name;
    }
}

TEST(DecodeTest, TgaRunLengthRowOrder)
{
    // Two rows of two pixels: a run of two blue-1 pixels, then a run of two blue-2.
    const std::vector<uint8_t> runs = {0x81, 1, 0, 0, 0x81, 2, 0, 0};
    for (int descriptor : {0, 0x20}) {
        CImage image;
        ASSERT_TRUE(DecodeTga(Tga(10, 2, 2, 24, descriptor, runs), image));
        EXPECT_EQ(Px(image, 1, descriptor ? 0 : 1)[0], 1) << descriptor;
        EXPECT_EQ(Px(image, 1, descriptor ? 1 : 0)[0], 2) << descriptor;
    }
    // One run of blue 1, 2, 3 stored from each corner of a 3 x 1 and a 1 x 3 picture.
    const std::vector<uint8_t> raw = {0x02, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    for (int descriptor : {0, 0x10, 0x20, 0x30}) {
        CImage row, column;
        ASSERT_TRUE(DecodeTga(Tga(10, 3, 1, 24, descriptor, raw), row));
        ASSERT_TRUE(DecodeTga(Tga(10, 1, 3, 24, descriptor, raw), column));
        const bool right = descriptor & 0x10, top = descriptor & 0x20;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Px(row, right ? 2 - i : i, 0)[0], i + 1) << descriptor;
            EXPECT_EQ(Px(column, 0, top ? i : 2 - i)[0], i + 1) << descriptor;
        }
    }
}

TEST(DecodeTest, TgaRefusesWhatTheDataCannotHold)
{
    std::vector<uint8_t> map257 = Tga(1, 1, 1, 8, 0, {});
    map257[1] = 1;
    PutLe16(map257, 5, 257);
    map257[7] = 24;
    map257.resize(18 + 257 * 3 + 1, 0);
    std::vector<uint8_t> mapPastEnd = map257;
    PutLe16(mapPastEnd, 5, 200);
    mapPastEnd.resize(18 + 100 * 3);
    std::vector<uint8_t> hugeRle = Tga(10, 65535, 65535, 24, 0, {0xFF, 1, 2, 3});
    // A map of two entries, and pixels naming the third, raw and in a run.
    std::vector<uint8_t> mapOfTwo = Tga(1, 2, 1, 8, 0, {});
    mapOfTwo[1] = 1;
    PutLe16(mapOfTwo, 5, 2);
    mapOfTwo[7] = 24;
    mapOfTwo.insert(mapOfTwo.end(), {1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> indexBeyondMap = mapOfTwo, runBeyondMap = mapOfTwo;
    indexBeyondMap.insert(indexBeyondMap.end(), {1, 2});
    runBeyondMap[2] = 9;
    runBeyondMap.insert(runBeyondMap.end(), {0x81, 2});
    std::vector<uint8_t> indicesInMap = mapOfTwo;
    indicesInMap.insert(indicesInMap.end(), {1, 0});
    CImage inMap;
    ASSERT_TRUE(DecodeTga(indicesInMap, inMap));
    EXPECT_EQ(std::vector<uint8_t>(inMap.m_pBits, inMap.m_pBits + 8),
              std::vector<uint8_t>({4, 5, 6, 255, 1, 2, 3, 255}));
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"colour map of 257", map257},
        {"colour map past the end", mapPastEnd},
        {"index beyond the colour map", indexBeyondMap},
        {"run of an index beyond the colour map", runBeyondMap},
        {"raw pixels past the end", Tga(2, 4, 4, 24, 0, std::vector<uint8_t>(47, 0))},
        {"run past the buffer", Tga(10, 2, 1, 24, 0, {0x82, 1, 2, 3})},
        {"runs past the data", Tga(10, 2, 2, 24, 0, {0x81, 1, 2, 3})},
        {"size no data can fill", hugeRle},
        {"15-bit depth", Tga(2, 1, 1, 15, 0, {0, 0})},
        {"8 bits without palette", Tga(2, 1, 1, 8, 0, {0, 0})},
        {"zero width", Tga(2, 0, 1, 24, 0, {0, 0, 0})},
        {"header only", std::vector<uint8_t>(18, 0)},
    };
    for (const Case& c : cases) {
        CImage image;
        EXPECT_FALSE(DecodeTga(c.data, image)) << c.name;
    }
    // The footer is the last 26 bytes after the pixels; a signature whose
    // footer would reach back into the header is no footer.
    for (bool whole : {true, false}) {
        std::vector<uint8_t> file = Tga(2, 1, 1, 24, 0, {1, 2, 3});
        if (whole)
            file.resize(file.size() + 8, 0);
        const char signature[] = "TRUEVISION-XFILE.";
        file.insert(file.end(), signature, signature + sizeof(signature));
        Quadrel::CDecodeTGA decoder;
        ASSERT_TRUE(Quadrel::RunDecoder(file.data(), &decoder, static_cast<int64_t>(file.size())));
        EXPECT_EQ(decoder.m_nVersion, whole ? 200 : 100);
    }
}

TEST(DecodeTest, FindExtensionAndLoadByName)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* extension;
    } cases[] = {
        {L"photo.TGA", L".TGA"},     {L"a.b\\photo", nullptr}, {L".tga", nullptr},
        {L"photo.tga.png", L".png"}, {L"photo", nullptr},      {L"dir\\photo.bmp", L".bmp"},
    };
    for (const Case& c : cases) {
        int length = -1;
        const wchar_t* ext = Quadrel::FindExtension(c.path, &length);
        if (c.extension == nullptr) {
            EXPECT_EQ(ext, nullptr) << c.path;
        } else {
            ASSERT_NE(ext, nullptr);
            EXPECT_EQ(std::wstring(ext), c.extension);
            EXPECT_EQ(length, static_cast<int>(std::wcslen(c.extension)));
        }
    }
    // The TGA decoder is chosen by name only; other names go by content.
    const std::vector<uint8_t> tga = ReadBytes(DataPath("tga_type2.tga"));
    const std::vector<uint8_t> bmp = ReadBytes(DataPath("bmp_24bit.bmp"));
    WriteBytes("load_upper.TGA", tga);
    WriteBytes("load_wrong.tga.png", tga);
    WriteBytes("load_bitmap.tga", bmp);
    WriteBytes("load_empty.bmp", {});
    struct LoadCase {
        const wchar_t* path;
        int result;
    } loads[] = {{L"load_upper.TGA", 1}, {L"load_wrong.tga.png", 0}, {L"load_bitmap.tga", 0},
                 {L"load_empty.bmp", 0}, {L"load_missing.bmp", 0},   {nullptr, 0}};
    for (const LoadCase& c : loads) {
        CImage image;
        EXPECT_EQ(image.Load(c.path), c.result) << (c.path ? c.path : L"null");
        EXPECT_EQ(image.IsValid(), c.result == 1);
    }
    for (const char* f : {"load_upper.TGA", "load_wrong.tga.png", "load_bitmap.tga", "load_empty.bmp"})
        RemoveFile(f);
}
