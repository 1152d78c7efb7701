/*
 * Saves small pictures with the 32-bit and grey bitmap writers and checks the files byte by byte:
 * header fields, palette, row order, padding and grey values. Most tests read the file back
 * through ReadBytes and the little-endian helpers, then remove it. The 32-bit files store the
 * bottom row first and the grey ones the top row first, so the topDown argument tells which image
 * row is the top, not how the file is laid out. The last test leaves its files and their expected
 * pixels for an outside reader.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Quadrel/Image.h"
#include "imaging_test_util.h"

using namespace imaging_test;
using Quadrel::CImage;

namespace {

// Fills pixel (x, y) with blue x, green y, red 10 + x + y, alpha 200 + x.
void FillPattern(CImage& image)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Alpha peaks at 212 and red at 26 in the largest picture used here, 13 x 5, so no
            // channel wraps.
            uint8_t* p = image.GetBits() + y * image.GetPitch() + x * 4;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(10 + x + y);
            p[3] = static_cast<uint8_t>(200 + x);
        }
}

}  // namespace

TEST(BitmapWriterTest, ThirtyTwoBitLayoutAndRowOrder)
{
    CImage image(2, 2);
    FillPattern(image);
    const std::string path = "writer_32.bmp";
    for (int topDown : {0, 1}) {
        ASSERT_EQ(image.SaveBitmap(Wide(path).c_str(), topDown), 1);
        const std::vector<uint8_t> file = ReadBytes(path);
        // 14 + 40 header bytes and 2 * 2 * 4 = 16 pixel bytes make 70.
        ASSERT_EQ(file.size(), 70u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), 70u);
        EXPECT_EQ(Le32(file, 10), 54u);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), 2u);
        // The height stays positive for both values of topDown: the file is always bottom first,
        // and only the choice of image rows changes.
        EXPECT_EQ(static_cast<int32_t>(Le32(file, 22)), 2);
        EXPECT_EQ(Le16(file, 26), 1);
        EXPECT_EQ(Le16(file, 28), 32);
        EXPECT_EQ(Le32(file, 34), 16u);
        EXPECT_EQ(Le32(file, 38), 3780u);
        // The first stored row is the picture's bottom: image row 1 when row 0 is the top.
        const int firstRow = topDown ? 1 : 0;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(file[54 + i], image.GetBits()[firstRow * 8 + i]) << i;
    }
    RemoveFile(path);
}

TEST(BitmapWriterTest, GreyLayoutPaletteAndPadding)
{
    CImage image(3, 1);
    FillPattern(image);
    const std::string path = "writer_grey.bmp";
    ASSERT_EQ(image.SaveBitmapGray(Wide(path).c_str(), 1), 1);
    const std::vector<uint8_t> file = ReadBytes(path);
    // 54 header bytes, 256 palette entries of 4 bytes and one row of 3 pixels padded to 4 make
    // 1082; the pixels start at 54 + 1024 = 1078. The height of -1 below marks rows stored top
    // first.
    ASSERT_EQ(file.size(), 1082u);
    EXPECT_EQ(Le32(file, 2), 1082u);
    EXPECT_EQ(Le32(file, 10), 1078u);
    EXPECT_EQ(static_cast<int32_t>(Le32(file, 22)), -1);
    EXPECT_EQ(Le16(file, 28), 8);
    EXPECT_EQ(Le32(file, 34), 4u);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(file[54 + i * 4], i);
        EXPECT_EQ(file[54 + i * 4 + 2], i);
        EXPECT_EQ(file[54 + i * 4 + 3], 0);
    }
    for (int x = 0; x < 3; ++x) {
        const uint8_t* p = image.GetBits() + x * 4;
        // The weights add up to 256, so white gives exactly 255. Pixel 2 has blue 2, green 0 and
        // red 12: (924 + 0 + 58) / 256 = 3, rounded down.
        EXPECT_EQ(file[1078 + x], (77 * p[2] + 150 * p[1] + 29 * p[0]) / 256) << x;
    }
    RemoveFile(path);
}

// One grey formula for every pixel: white stays 255 in the vector groups of
// eight and in the row tails alike, and both row orders give the same picture.
TEST(BitmapWriterTest, GreyIsTheSameFormulaForEveryPixelAndRowOrder)
{
    // Thirteen pixels are one group of eight and a tail of five; the stored row is padded to 16
    // bytes.
    CImage image(13, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 13; ++x) {
            uint8_t* p = image.GetBits() + y * image.GetPitch() + x * 4;
            p[0] = p[1] = p[2] = (y == 0) ? 255 : static_cast<uint8_t>(x * 19);
            // Only row 1 changes, so its green differs from blue and red and a swapped weight
            // shows. At x = 1 the bytes are 19, 70, 19, which give 12514 >> 8 = 48.
            p[1] = static_cast<uint8_t>(p[1] ^ (y * 0x55));
        }
    const std::string top = "writer_grey_top.bmp";
    const std::string bottom = "writer_grey_bottom.bmp";
    ASSERT_EQ(image.SaveBitmapGray(Wide(top).c_str(), 1), 1);
    const std::vector<uint8_t> file = ReadBytes(top);
    const size_t rowBytes = 16;
    for (int x = 0; x < 13; ++x)
        EXPECT_EQ(file[1078 + x], 255) << x;
    for (int x = 0; x < 13; ++x) {
        const uint8_t* p = image.GetBits() + image.GetPitch() + x * 4;
        EXPECT_EQ(file[1078 + rowBytes + x], (77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8) << x;
    }
    // Image row 0 as the bottom: the file (always stored top first) reverses.
    ASSERT_EQ(image.SaveBitmapGray(Wide(bottom).c_str(), 0), 1);
    const std::vector<uint8_t> flipped = ReadBytes(bottom);
    // All 16 bytes of a row are compared, so the padding must match as well.
    for (size_t i = 0; i < rowBytes; ++i) {
        EXPECT_EQ(flipped[1078 + i], file[1078 + rowBytes + i]);
        EXPECT_EQ(flipped[1078 + rowBytes + i], file[1078 + i]);
    }
    RemoveFile(top);
    RemoveFile(bottom);
}

TEST(BitmapWriterTest, RefusesWhatCannotBeWrittenAndLeavesNoFile)
{
    CImage empty;
    CImage image(2, 2);
    EXPECT_EQ(empty.SaveBitmap(L"writer_empty.bmp", 0), 0);
    EXPECT_EQ(empty.SaveBitmapGray(L"writer_empty.bmp", 0), 0);
    EXPECT_FALSE(FileExists("writer_empty.bmp"));
    EXPECT_EQ(image.SaveBitmap(nullptr, 0), 0);
    // A folder that does not exist cannot take the file.
    EXPECT_EQ(image.SaveBitmap(L"no_such_folder/x.bmp", 0), 0);
    EXPECT_EQ(image.SaveBitmapGray(L"no_such_folder/x.bmp", 0), 0);
}

// Left in the working folder for ImageMagick to read back afterwards.
TEST(BitmapWriterTest, FilesForImageMagick)
{
    CImage image(13, 5);
    FillPattern(image);
    // With alpha 255 the expected pixels hold whether a reader keeps the fourth byte or treats the
    // picture as opaque.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            image.GetBits()[y * image.GetPitch() + x * 4 + 3] = 255;
    ASSERT_EQ(image.SaveBitmap(L"writer_check_32.bmp", 1), 1);
    ASSERT_EQ(image.SaveBitmapGray(L"writer_check_grey.bmp", 1), 1);
    std::vector<uint8_t> colour(image.GetBits(), image.GetBits() + 13 * 5 * 4);
    std::vector<uint8_t> grey;
    for (size_t i = 0; i < colour.size(); i += 4) {
        const uint8_t g = Quadrel::GrayOf(&colour[i]);
        grey.insert(grey.end(), {g, g, g, 255});
    }
    WriteBytes("writer_check_32.bmp.expect.bgra", colour);
    WriteBytes("writer_check_grey.bmp.expect.bgra", grey);
}
