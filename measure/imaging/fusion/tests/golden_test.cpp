// Fusion output of a fixed focus series, held against what the engine gave
// before its passes were made faster: the arithmetic of every coefficient is
// kept in its order, so the outputs must stay identical to the last bit.
#include "FusionFilter.h"
#include "measure/imaging/fusion/FusionImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kMethods[] = {CFusionImage::METHOD_LAPLACE, CFusionImage::METHOD_DWT, CFusionImage::METHOD_CDWT};

size_t RowBytes(int width, int bitsPerPixel)
{
    return bitsPerPixel == 24 ? ((static_cast<size_t>(width) * 24 + 31) / 32) * 4 : static_cast<size_t>(width) * 4;
}

// Integer arithmetic only, so that every build and C library makes the same
// series: a textured scene, picture k sharp in the k-th band of columns and
// box-blurred the more the further a column lies from it.
std::vector<std::vector<unsigned char>> Series(int width, int height, int count, int bitsPerPixel)
{
    const int bytes = bitsPerPixel / 8;
    const size_t stride = RowBytes(width, bitsPerPixel);
    std::vector<int> scene(static_cast<size_t>(width) * height * 3);
    uint32_t state = 12345;
    for (size_t i = 0; i < scene.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const int x = static_cast<int>(i / 3) % width, y = static_cast<int>(i / 3) / width;
        scene[i] = static_cast<int>((state >> 24) / 3) + ((x / 5 + y / 7) % 2) * 120 + static_cast<int>(i % 3) * 20;
    }
    std::vector<std::vector<unsigned char>> pictures;
    const int band = (width + count - 1) / count;
    for (int k = 0; k < count; ++k) {
        std::vector<unsigned char> picture(stride * height, 0xC3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int distance = x / band - k;
                const int radius = std::min(4, (distance < 0 ? -distance : distance) * 2);
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, n = 0;
                    for (int dy = -radius; dy <= radius; ++dy)
                        for (int dx = -radius; dx <= radius; ++dx) {
                            const int sx = std::min(std::max(x + dx, 0), width - 1);
                            const int sy = std::min(std::max(y + dy, 0), height - 1);
                            sum += scene[(static_cast<size_t>(sy) * width + sx) * 3 + c];
                            ++n;
                        }
                    picture[stride * y + static_cast<size_t>(x) * bytes + c] =
                        static_cast<unsigned char>(std::min(255, sum / n));
                }
            }
        pictures.push_back(picture);
    }
    return pictures;
}

struct Case {
    int width, height, count, bitsPerPixel;
};

// Odd sizes (padded planes, rows padded to 4 bytes), a wide picture, and one
// large enough that the passes are split over the threads.
const Case kCases[] = {{45, 37, 3, 32}, {70, 20, 4, 24}, {200, 150, 3, 32}};

std::vector<unsigned char> Fuse(int method, const Case& c, std::vector<float>* planes)
{
    const auto series = Series(c.width, c.height, c.count, c.bitsPerPixel);
    CFusionImage fusion;
    fusion.SetMethod(method);
    fusion.SetSize(c.width, c.height);
    for (const auto& picture : series)
        fusion.AddImage(c.bitsPerPixel, picture.data());
    std::vector<unsigned char> out(RowBytes(c.width, c.bitsPerPixel) * c.height, 0x3C);
    fusion.GetResult(c.bitsPerPixel, out.data());
    // The planes the pixels were made from, every bit of them.
    const size_t n = static_cast<size_t>(c.width) * c.height;
    planes->assign(3 * n, 0.0f);
    CFusionImage again;
    again.SetMethod(method);
    again.SetSize(c.width, c.height);
    for (const auto& picture : series)
        again.AddImage(c.bitsPerPixel, picture.data());
    again.GetPlanesFloat(planes->data(), planes->data() + n, planes->data() + 2 * n);
    return out;
}

uint64_t Hash(const void* data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    return h;
}

std::string GoldenPath() { return std::string(LENSMARK_TEST_DATA) + "/fusion_golden.txt"; }

// One line per case and method: width height count bits method, the hash of
// the pixels and of the planes, then the pixels in hex (small cases only).
struct Golden {
    uint64_t pixelHash = 0, planeHash = 0;
    std::vector<unsigned char> pixels;
};

std::string Key(const Case& c, int method)
{
    char key[64];
    std::snprintf(key, sizeof key, "%d %d %d %d %d", c.width, c.height, c.count, c.bitsPerPixel, method);
    return key;
}

bool ReadGolden(const std::string& key, Golden& golden)
{
    FILE* file = std::fopen(GoldenPath().c_str(), "r");
    if (!file)
        return false;
    std::string line;
    bool found = false;
    for (int ch; (ch = std::fgetc(file)) != EOF;) {
        if (ch != '\n') {
            line += static_cast<char>(ch);
            continue;
        }
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            unsigned long long a = 0, b = 0;
            int used = 0;
            if (std::sscanf(line.c_str() + key.size() + 1, " %llx %llx%n", &a, &b, &used) == 2) {
                golden.pixelHash = a;
                golden.planeHash = b;
                for (size_t i = key.size() + 1 + used; i < line.size(); ++i) {
                    if (line[i] == ' ')
                        continue;
                    golden.pixels.push_back(static_cast<unsigned char>(std::stoi(line.substr(i, 2), nullptr, 16)));
                    ++i;
                }
                found = true;
            }
            break;
        }
        line.clear();
    }
    std::fclose(file);
    return found;
}

}  // namespace

// FUSION_WRITE_GOLDEN=<file> writes the present outputs there instead of
// comparing: how the stored file was made, from the engine as it was.
TEST(FusionGolden, EveryMethodGivesTheStoredOutputToTheLastBit)
{
    const char* writeTo = std::getenv("FUSION_WRITE_GOLDEN");
    FILE* out = writeTo ? std::fopen(writeTo, "w") : nullptr;
    // Every vector form the processor has, the widest last (it stays on).
    std::vector<int> levels;
    for (int level = 1; level <= 3; ++level)
        if (FUSION::SetFilterVectorLevel(level) == level)
            levels.push_back(level);
    if (levels.empty())
        levels.push_back(FUSION::FilterVectorLevel());
    for (int level : levels) {
        for (const Case& c : kCases)
            for (int method : kMethods) {
                FUSION::SetFilterVectorLevel(level);
                const std::string key = Key(c, method);
                SCOPED_TRACE(key + " vector level " + std::to_string(level));
                if (out && level != levels.back())
                    continue;
                std::vector<float> planes;
                const std::vector<unsigned char> pixels = Fuse(method, c, &planes);
                const uint64_t pixelHash = Hash(pixels.data(), pixels.size());
                const uint64_t planeHash = Hash(planes.data(), planes.size() * sizeof(float));
                const bool small = pixels.size() <= 16384;
                if (out) {
                    std::fprintf(out, "%s: %016llx %016llx", key.c_str(), static_cast<unsigned long long>(pixelHash),
                                 static_cast<unsigned long long>(planeHash));
                    if (small) {
                        std::fputc(' ', out);
                        for (unsigned char p : pixels)
                            std::fprintf(out, "%02x", p);
                    }
                    std::fputc('\n', out);
                    continue;
                }
                Golden golden;
                ASSERT_TRUE(ReadGolden(key, golden)) << GoldenPath();
                if (small) {
                    // On a mismatch, say how far off the worst pixel is before
                    // the hashes say that something differs.
                    ASSERT_EQ(golden.pixels.size(), pixels.size());
                    int worst = 0;
                    size_t where = 0;
                    for (size_t i = 0; i < pixels.size(); ++i) {
                        const int d = std::abs(pixels[i] - golden.pixels[i]);
                        if (d > worst) {
                            worst = d;
                            where = i;
                        }
                    }
                    EXPECT_EQ(worst, 0) << "at byte " << where;
                }
                EXPECT_EQ(pixelHash, golden.pixelHash);
                EXPECT_EQ(planeHash, golden.planeHash);
            }
    }
    if (out)
        std::fclose(out);
}

// Planes of 2048 x 1024: large enough for the kept blocks and the large
// allocations, fused through the object and through the helper that takes
// the pictures one at a time; both give the stored pixels.
TEST(FusionGolden, LargePlanesGiveTheStoredOutputThroughEitherEntry)
{
    const Case c = {1030, 520, 3, 32};
    const auto series = Series(c.width, c.height, c.count, c.bitsPerPixel);
    for (int method : kMethods) {
        const std::string key = Key(c, method);
        SCOPED_TRACE(key);
        std::vector<unsigned char> object(RowBytes(c.width, 32) * c.height, 0x3C), streamed(object);
        {
            CFusionImage fusion;
            fusion.SetMethod(method);
            fusion.SetSize(c.width, c.height);
            for (const auto& picture : series)
                fusion.AddImage(32, picture.data());
            fusion.GetResult(32, object.data());
        }
        ASSERT_TRUE(FuseBgraPictures(
            method, c.width, c.height, c.count, [&](int i) { return series[static_cast<size_t>(i)].data(); },
            streamed.data()));
        Golden golden;
        ASSERT_TRUE(ReadGolden(key, golden)) << GoldenPath();
        EXPECT_EQ(Hash(object.data(), object.size()), golden.pixelHash);
        EXPECT_EQ(Hash(streamed.data(), streamed.size()), golden.pixelHash);
    }
}
