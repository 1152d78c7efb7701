#include "Panels/FusedBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#define getpid _getpid
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Strip;

namespace {

std::string Unique(const std::string& stem)
{
    return stem + "-" + std::to_string(getpid()) + ".bmp";
}

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

uint32_t Get32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A 24-bit picture, padded rows, with a gradient so that channels and rows
// cannot be mixed up unnoticed.
std::vector<unsigned char> Gradient(int width, int height)
{
    std::vector<unsigned char> p(Pitch24(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &p[Pitch24(width) * y + 3 * x];
            px[0] = static_cast<unsigned char>(40 + x % 160);
            px[1] = static_cast<unsigned char>(40 + y % 160);
            px[2] = static_cast<unsigned char>(120);
        }
    return p;
}

} // namespace

TEST(FusedBitmap, HeaderAndName)
{
    const std::vector<unsigned char> h = FusedBitmapHeader(641, 3);
    ASSERT_EQ(h.size(), 54u);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(Pitch24(641), 1924u); // 1923 bytes padded to 4
    EXPECT_EQ(Get32(h, 2), 54u + 1924 * 3);
    EXPECT_EQ(Get32(h, 10), 54u);
    EXPECT_EQ(Get32(h, 14), 40u);
    EXPECT_EQ(Get32(h, 18), 641u);
    EXPECT_EQ(static_cast<int32_t>(Get32(h, 22)), -3); // top-down
    EXPECT_EQ(h[26] | h[27] << 8, 1);
    EXPECT_EQ(h[28] | h[29] << 8, 24);
    EXPECT_EQ(Get32(h, 30), 0u);
    EXPECT_EQ(Get32(h, 34), 1924u * 3);
    EXPECT_EQ(Get32(h, 38), 3780u);
    EXPECT_EQ(Get32(h, 42), 3780u);
    EXPECT_EQ(Get32(h, 46), 0u);

    EXPECT_EQ(FusedFileName("C:\\Pictures", 12, 4, 9, 5, 7, 30), "C:\\Pictures\\fused-12.4-9;5;7;30.bmp");
}

TEST(FusedBitmap, TooFewOrUnequalPicturesWriteNothing)
{
    const std::string path = Unique("panels-refused");
    int asked = 0;
    auto pixels = [&](int) -> const unsigned char* {
        ++asked;
        return nullptr;
    };
    EXPECT_EQ(FusePictures({}, pixels, path), FuseTooFew);
    EXPECT_EQ(FusePictures({{64, 48}}, pixels, path), FuseTooFew);
    EXPECT_EQ(FusePictures({{64, 48}, {64, 48}, {48, 64}}, pixels, path), FuseSizeMismatch);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_STREQ(FuseMessageText(FuseTooFew), "eFuseImageCount");
    EXPECT_STREQ(FuseMessageText(FuseSizeMismatch), "eFuseImageSize");
    EXPECT_EQ(FuseMessageText(FuseFailed), nullptr);
    EXPECT_EQ(FuseMessageText(FuseWritten), nullptr);
}

TEST(FusedBitmap, TwoPicturesMakeTheExpectedFile)
{
    const int w = 640, h = 480;
    const std::vector<unsigned char> picture = Gradient(w, h);
    const std::string path = Unique("panels-fused");
    std::remove(path.c_str());
    ASSERT_EQ(FusePictures({{w, h}, {w, h}}, [&](int) { return picture.data(); }, path), FuseWritten);

    const std::vector<unsigned char> file = ReadAll(path);
    ASSERT_EQ(file.size(), 921654u);
    EXPECT_EQ(Get32(file, 2), 921654u);
    // A picture fused with itself comes back as it was.
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            const int d = file[54 + Pitch24(w) * y + x] - picture[Pitch24(w) * y + x];
            worst = std::max(worst, d < 0 ? -d : d);
        }
    EXPECT_LE(worst, 4); // the colour goes through luma and chroma and back
    // Left for the file and ImageMagick checks that run after the tests.
    std::rename(path.c_str(), "panels-fused.bmp");
}

TEST(FusedBitmap, UnreadablePictures)
{
    const int w = 33, h = 17; // rows need padding
    const std::vector<unsigned char> picture = Gradient(w, h);
    const std::string path = Unique("panels-partial");
    std::remove(path.c_str());

    // The first picture unreadable: nothing at all.
    EXPECT_EQ(FusePictures({{w, h}, {w, h}}, [](int) -> const unsigned char* { return nullptr; }, path),
              FuseFailed);
    EXPECT_FALSE(Exists(path));

    // A later one unreadable: what was fused so far is written.
    std::vector<int> asked;
    auto pixels = [&](int i) -> const unsigned char* {
        asked.push_back(i);
        return i == 0 ? picture.data() : nullptr;
    };
    ASSERT_EQ(FusePictures({{w, h}, {w, h}, {w, h}}, pixels, path), FuseWritten);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    const std::vector<unsigned char> file = ReadAll(path);
    ASSERT_EQ(file.size(), 54 + Pitch24(w) * h);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), file.begin() + 54));
    std::remove(path.c_str());
}

TEST(FusedBitmap, AFileThatCannotBeFinishedLeavesNothing)
{
    // The target is taken by a folder: the finished picture cannot be put
    // in place, and neither it nor its temporary file may stay.
    const std::string dir = Unique("panels-blocked");
    const std::vector<unsigned char> picture = Gradient(8, 4);
#ifdef _WIN32
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
#else
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
#endif
    EXPECT_EQ(FusePictures({{8, 4}, {8, 4}}, [&](int) { return picture.data(); }, dir), FuseFailed);
    EXPECT_FALSE(Exists(dir + ".part-" + std::to_string(getpid())));
    EXPECT_FALSE(WriteBitmapFile("no-such-folder-" + std::to_string(getpid()) + "/x.bmp",
                                 FusedBitmapHeader(8, 4), picture));
#ifdef _WIN32
    RemoveDirectoryA(dir.c_str());
#else
    rmdir(dir.c_str());
#endif
}
