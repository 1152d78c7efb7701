#include "Panels/FusedBitmap.h"

#include "measure/imaging/fusion/FusionImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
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

std::string Unique(const std::string& stem) { return stem + "-" + std::to_string(getpid()) + ".bmp"; }

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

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

// A focus series of a known sharp scene, 24-bit padded rows: picture k is
// sharp in the k-th band of rows and the more blurred the further a row lies
// from it.
struct FocusSeries {
    int width, height;
    std::vector<unsigned char> scene;
    std::vector<std::vector<unsigned char>> pictures;
};

FocusSeries MakeFocusSeries(int width, int height, int count)
{
    FocusSeries s{width, height, std::vector<unsigned char>(Pitch24(width) * height, 0), {}};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = 128 + 60 * std::sin(x * 0.07 + 2 * c) * std::cos(y * 0.05) + noise(random);
                s.scene[Pitch24(width) * y + 3 * x + c] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, v)));
            }
    const int band = height / count;
    for (int k = 0; k < count; ++k) {
        std::vector<unsigned char> picture = s.scene;
        for (int y = 0; y < height; ++y) {
            const int radius = std::min(6, std::abs(std::min(y / band, count - 1) - k) * 2);
            for (int x = 0; radius > 0 && x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = -radius; dy <= radius; ++dy)
                        for (int dx = -radius; dx <= radius; ++dx) {
                            const int sy = std::min(std::max(y + dy, 0), height - 1);
                            const int sx = std::min(std::max(x + dx, 0), width - 1);
                            sum += s.scene[Pitch24(width) * sy + 3 * sx + c];
                        }
                    picture[Pitch24(width) * y + 3 * x + c] =
                        static_cast<unsigned char>(sum / ((2 * radius + 1) * (2 * radius + 1)));
                }
        }
        s.pictures.push_back(std::move(picture));
    }
    return s;
}

// Peak signal to noise of the picture's own bytes (not the row padding)
// against the sharp scene, in dB.
double Psnr(const FocusSeries& s, const unsigned char* pixels)
{
    double squares = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < 3 * s.width; ++x) {
            const double d = double(pixels[Pitch24(s.width) * y + x]) - s.scene[Pitch24(s.width) * y + x];
            squares += d * d;
        }
    return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * s.width * s.height)));
}

// The engine's own fusion of the whole series in one pass.
std::vector<unsigned char> OnePass(const FocusSeries& s)
{
    CFusionImage fusion;
    EXPECT_TRUE(fusion.SetSize(s.width, s.height));
    for (const std::vector<unsigned char>& picture : s.pictures)
        fusion.AddImage(24, picture.data());
    std::vector<unsigned char> out(Pitch24(s.width) * s.height, 0);
    fusion.GetResult(24, out.data());
    return out;
}

// The series fused pair by pair through 8-bit pictures, each step fusing
// the running result with the next picture.
std::vector<unsigned char> PairByPair(const FocusSeries& s)
{
    std::vector<unsigned char> result = s.pictures[0], fused(result.size(), 0);
    for (size_t i = 1; i < s.pictures.size(); ++i) {
        CFusionImage fusion;
        EXPECT_TRUE(fusion.SetSize(s.width, s.height));
        fusion.AddImage(24, result.data());
        fusion.AddImage(24, s.pictures[i].data());
        fusion.GetResult(24, fused.data());
        result.swap(fused);
    }
    return result;
}

}  // namespace

TEST(FusedBitmap, HeaderAndName)
{
    const std::vector<unsigned char> h = FusedBitmapHeader(641, 3);
    ASSERT_EQ(h.size(), 54u);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(Pitch24(641), 1924u);  // 1923 bytes padded to 4
    EXPECT_EQ(Get32(h, 2), 54u + 1924 * 3);
    EXPECT_EQ(Get32(h, 10), 54u);
    EXPECT_EQ(Get32(h, 14), 40u);
    EXPECT_EQ(Get32(h, 18), 641u);
    EXPECT_EQ(static_cast<int32_t>(Get32(h, 22)), -3);  // top-down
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
    ASSERT_EQ(FusePictures(
                  {{w, h}, {w, h}}, [&](int) { return picture.data(); }, path),
              FuseWritten);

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
    EXPECT_LE(worst, 4);  // the colour goes through luma and chroma and back
    // Left for the file and ImageMagick checks that run after the tests.
    std::rename(path.c_str(), "panels-fused.bmp");
}

TEST(FusedBitmap, UnreadablePictures)
{
    const int w = 33, h = 17;  // rows need padding
    const std::vector<unsigned char> picture = Gradient(w, h);
    const std::string path = Unique("panels-partial");
    std::remove(path.c_str());

    // The first picture unreadable: nothing at all.
    EXPECT_EQ(FusePictures(
                  {{w, h}, {w, h}}, [](int) -> const unsigned char* { return nullptr; }, path),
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
    EXPECT_EQ(FusePictures(
                  {{8, 4}, {8, 4}}, [&](int) { return picture.data(); }, dir),
              FuseFailed);
    EXPECT_FALSE(Exists(dir + ".part-" + std::to_string(getpid())));
    EXPECT_FALSE(
        WriteBitmapFile("no-such-folder-" + std::to_string(getpid()) + "/x.bmp", FusedBitmapHeader(8, 4), picture));
#ifdef _WIN32
    RemoveDirectoryA(dir.c_str());
#else
    rmdir(dir.c_str());
#endif
}

TEST(FusedBitmap, EveryPictureCountsAlikeInOneFusion)
{
    for (int count : {4, 8}) {
        SCOPED_TRACE(count);
        const FocusSeries s = MakeFocusSeries(131, 96, count);  // rows need padding
        const std::string path = Unique("panels-series");
        std::remove(path.c_str());
        // The caller's rows last only until the next picture is asked for.
        std::vector<unsigned char> rows;
        std::vector<int> asked;
        auto pixels = [&](int i) -> const unsigned char* {
            asked.push_back(i);
            rows = s.pictures[i];
            return rows.data();
        };
        ASSERT_EQ(FusePictures(std::vector<PictureSize>(count, {s.width, s.height}), pixels, path), FuseWritten);
        std::vector<int> inOrder(count);
        for (int i = 0; i < count; ++i)
            inOrder[i] = i;
        EXPECT_EQ(asked, inOrder);
        const std::vector<unsigned char> file = ReadAll(path);
        std::remove(path.c_str());
        ASSERT_EQ(file.size(), 54 + Pitch24(s.width) * s.height);
        const std::vector<unsigned char> fused(file.begin() + 54, file.end());

        // The command's picture is the engine's own fusion of the series...
        EXPECT_TRUE(fused == OnePass(s));
        // ...and nearer the sharp scene than fusing pair by pair.
        const double command = Psnr(s, fused.data());
        const double pairwise = Psnr(s, PairByPair(s).data());
        RecordProperty("psnr_" + std::to_string(count),
                       std::to_string(command) + " dB, pair by pair " + std::to_string(pairwise) + " dB");
        EXPECT_GT(command, pairwise) << command << " dB against " << pairwise << " dB";
    }
}
