// Saved pictures. The files stay in the test's working folder, where
// check_saved_files.sh reads them back with ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image_test_util.h"

using namespace sablontest;

namespace {

// Saves pictures through SaveFile and checks the written bytes against the buffer they came from.
// ReadFile loads a result whole, Little32 picks header fields out of it, and Exists confirms that
// a refused save left no file. Two tests also write the bare pixels next to the bitmap for the
// later check outside the program, so those file names and their layout must stay in step with it.
std::vector<uint8_t> ReadFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return in.good();
}

// The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would not
// fit an int.
uint32_t Little32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

TEST(SaveFile, ThirtyTwoBitPictureBetweenBlackBands)
{
    CSablonImageImpl32 image(1);
    SetRawGeometry(image, 752, 480);
    // The slowly growing second term breaks the 256-byte repeat of the first, so shifted data is
    // easier to notice.
    for (int i = 0; i < 752 * 480 * 4; ++i)
        image.GetBits()[i] = static_cast<uint8_t>(i * 7 + i / 3000);
    ASSERT_TRUE(image.SaveFile(L"saved32.bmp"));
    const std::vector<uint8_t> file = ReadFile("saved32.bmp");
    // 54 header bytes plus 612 rows of 3008 bytes; the 612 are 480 picture rows between two bands
    // of 66.
    ASSERT_EQ(file.size(), 1840950u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Little32(&file[2]), 1840950u);
    EXPECT_EQ(Little32(&file[10]), 54u);
    // A negative height marks a bitmap stored from the top row down.
    EXPECT_EQ(static_cast<int32_t>(Little32(&file[22])), -612);
    const size_t row = 752 * 4;
    for (size_t i = 0; i < 66 * row; ++i) {
        ASSERT_EQ(file[54 + i], 0);
        ASSERT_EQ(file[file.size() - 1 - i], 0);
    }
    EXPECT_EQ(0, std::memcmp(&file[54 + 66 * row], image.GetBits(), 480 * row));
    // The pixels, for the check with ImageMagick.
    std::ofstream("saved32.bmp.pixels", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.GetBits()), 480 * row);
}

TEST(SaveFile, BlackBandsOfAnyWidth)
{
    CSablonImageImpl32 image(0);
    SetRawGeometry(image, 6700, 2);
    ASSERT_TRUE(image.SaveFile(L"wide32.bmp"));
    const std::vector<uint8_t> file = ReadFile("wide32.bmp");
    const size_t row = 6700 * 4;
    ASSERT_EQ(file.size(), 54 + row * 134);
    for (size_t i = 0; i < 66 * row; ++i) {
        ASSERT_EQ(file[54 + i], 0) << i;
        ASSERT_EQ(file[file.size() - 1 - i], 0) << i;
    }
    // The first picture byte still has the 0xFF that AllocateBuffers presets.
    EXPECT_EQ(file[54 + 66 * row], 0xFF);
}

TEST(SaveFile, RawOutputIsNotSaved)
{
    // A file left by an earlier run would make the Exists check fail.
    std::remove("raw32.bmp");
    CSablonImageImpl32 image(1);
    SetRawGeometry(image, 64, 32, 0);
    EXPECT_FALSE(image.SaveFile(L"raw32.bmp"));
    EXPECT_FALSE(Exists("raw32.bmp"));
    // Nor a buffer without pixels.
    image.FreeBuffers();
    // Back to a format that can be saved, so the missing pixels are the remaining reason to
    // refuse.
    image.SetOutputFormat(5);
    EXPECT_FALSE(image.SaveFile(L"raw32.bmp"));
    EXPECT_FALSE(Exists("raw32.bmp"));
}

TEST(SaveFile, TwentyFourBitOnlyAsBitmap)
{
    std::remove("x.jpg");
    CSablonImageImpl24 image(1);
    image.SetOutputFormat(4);
    image.SetWidth(33);
    image.SetHeight(5);
    image.AllocateBuffers();
    for (int i = 0; i < image.GetStride() * 5; ++i)
        image.GetBits()[i] = static_cast<uint8_t>(i);
    // The upper-case extension must be accepted too.
    EXPECT_TRUE(image.SaveFile(L"X.BMP"));
    const std::vector<uint8_t> file = ReadFile("X.BMP");
    // 33 pixels take 99 bytes, padded to 100 in a row; this buffer gets no black bands.
    ASSERT_EQ(file.size(), 54u + 100 * 5);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(static_cast<int32_t>(Little32(&file[22])), -5);
    EXPECT_EQ(0, std::memcmp(&file[54], image.GetBits(), 500));
    std::ofstream("X.BMP.pixels", std::ios::binary).write(reinterpret_cast<const char*>(image.GetBits()), 500);

    EXPECT_FALSE(image.SaveFile(L"x.jpg"));
    EXPECT_FALSE(Exists("x.jpg"));
}

}  // namespace
