/*
 * Checks the effects in three ways: every pixel against a plain restatement of its rule, single
 * pixels against values worked out by hand, and a whole picture against stored reference files.
 * Small helpers fill a picture from a function of x and y, read one pixel and turn it into text.
 * Several destinations are filled with marker values first, so an unwritten pixel or a lost alpha
 * shows up. The widths are chosen to exercise both the four-pixel groups and the columns left
 * over.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Quadrel/Image.h"
#include "velcam/Effects.h"

namespace {

using Pixel = std::array<uint8_t, 4>;  // B, G, R, A

void Fill(Quadrel::CImage& image, int width, int height, const std::function<Pixel(int, int)>& pixel)
{
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The temporary pixel lives until the end of the full expression, so its data is still
            // valid during the copy.
            std::memcpy(image.m_pBits + y * image.m_nPitch + x * 4, pixel(x, y).data(), 4);
        }
    }
}

Pixel At(const Quadrel::CImage& image, int x, int y)
{
    Pixel p;
    std::memcpy(p.data(), image.m_pBits + y * image.m_nPitch + x * 4, 4);
    return p;
}

// Comparing text makes a failure print all four channels as decimal numbers.
std::string Str(const Pixel& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// A pattern with every channel different, so mixed-up channels show.
Pixel Varied(int x, int y)
{
    // Sums wrap at 256: red at (1, 0) is 91 + 200 = 291, stored as 35.
    return {static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 5 + y * 73 + 9),
            static_cast<uint8_t>(x * 91 + y * 3 + 200), static_cast<uint8_t>(x * 13 + y * 29 + 1)};
}

TEST(StrengthTest, DerivedLevels)
{
    struct Case {
        int32_t strength;
        int level;
        int percent;
    };
    // 998 gives 254.49 + 0.5, cut to 254, and 998 / 10 is cut to 99. The strengths of plus and
    // minus 2000000000 would overflow a 32-bit product with 255.
    const Case cases[] = {
        {500, 128, 50}, {0, 1, 0},      {1000, 255, 100},       {-20, 1, 0},         {5000, 255, 100},
        {2, 1, 0},      {998, 254, 99}, {2000000000, 255, 100}, {-2000000000, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velcam::StrengthLevel(c.strength), c.level) << c.strength;
        EXPECT_EQ(velcam::StrengthPercent(c.strength), c.percent) << c.strength;
    }
}

// Per-pixel effects: every pixel of a width that is no multiple of 4 or 8
// must follow the per-pixel rule.
TEST(PixelEffectsTest, EveryPixelFollowsTheRule)
{
    // One signature lets every effect run through the same loop. expect also gets the
    // destination's earlier pixel and its column, which only the negative's alpha rule uses.
    struct Case {
        const char* name;
        int32_t strength;
        std::function<void(Quadrel::CImage&, const Quadrel::CImage&, int32_t)> run;
        std::function<Pixel(Pixel in, Pixel before, int x, int width)> expect;
    };
    // The level is given directly, not taken from StrengthLevel, so a wrong derivation fails here
    // too.
    auto solar = [](int d) {
        return [d](Pixel in, Pixel, int, int) {
            Pixel out = in;
            for (int c = 0; c < 3; ++c)
                out[c] = in[c] < d ? in[c] : 255 - in[c];
            return out;
        };
    };
    auto mask = [](uint32_t m) {
        return [m](Pixel in, Pixel, int, int) {
            uint32_t v;
            std::memcpy(&v, in.data(), 4);
            v &= m;
            Pixel out;
            std::memcpy(out.data(), &v, 4);
            return out;
        };
    };
    // The strengths sit on both sides of each switch of the split, 299 and 300, 599 and 600, while
    // 0 and 1000 reach the level's limits of 1 and 255.
    const Case cases[] = {
        {"negative", 0, [](auto& d, auto& s, int32_t) { velcam::Negative(d, s); },
         [](Pixel in, Pixel before, int x, int width) {
             Pixel out = {uint8_t(255 - in[0]), uint8_t(255 - in[1]), uint8_t(255 - in[2]), in[3]};
             if (x >= width / 4 * 4)
                 out[3] = before[3];  // tail keeps the old alpha
             return out;
         }},
        {"solarize 500", 500, velcam::Solarize, solar(128)},
        {"solarize 0", 0, velcam::Solarize, solar(1)},
        {"solarize 1000", 1000, velcam::Solarize, solar(255)},
        {"split 299", 299, velcam::SplitRGB, mask(0xFF0000FF)},
        {"split 300", 300, velcam::SplitRGB, mask(0xFF00FF00)},
        {"split 599", 599, velcam::SplitRGB, mask(0xFF00FF00)},
        {"split 600", 600, velcam::SplitRGB, mask(0xFFFF0000)},
        {"sepia 500", 500, velcam::Sepia,
         [](Pixel in, Pixel, int, int) {
             int y = (76 * in[2] + 150 * in[1] + 29 * in[0]) >> 8;
             return Pixel{uint8_t(y), uint8_t(std::min(y + 50, 255)), uint8_t(std::min(y + 100, 255)), 0};
         }},
        {"threshold 500", 500, velcam::Threshold,
         [](Pixel in, Pixel, int, int) {
             int y = ((77 * in[2]) >> 8) + ((150 * in[1]) >> 8) + ((29 * in[0]) >> 8);
             return y >= 128 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 255};
         }},
    };
    // Width 1 has no full group, 6 has one and two columns over, 13 has three and one over, 37 has
    // nine and one over.
    for (int width : {1, 6, 13, 37}) {
        for (const Case& c : cases) {
            Quadrel::CImage source, destination;
            Fill(source, width, 3, Varied);
            // The alpha changes with position, so one taken from the next column or row is
            // noticed.
            Fill(destination, width, 3, [](int x, int y) { return Pixel{7, 7, 7, uint8_t(100 + x + y)}; });
            c.run(destination, source, c.strength);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x) {
                    Pixel before = {7, 7, 7, uint8_t(100 + x + y)};
                    EXPECT_EQ(Str(At(destination, x, y)), Str(c.expect(At(source, x, y), before, x, width)))
                        << c.name << " width " << width << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(PixelEffectsTest, WorkedValues)
{
    struct Case {
        const char* name;
        std::function<void(Quadrel::CImage&, const Quadrel::CImage&)> run;
        Pixel in, out;
    };
    // With strength 500 the sepia grey is 128 * 255 >> 8 = 127, then 50 more for green and 100 for
    // red. At 5000 the tone stops at 100, and red stops at 255 instead of 327.
    const Case cases[] = {
        {"negative", [](auto& d, auto& s) { velcam::Negative(d, s); }, {10, 20, 30, 40}, {245, 235, 225, 40}},
        {"solarize", [](auto& d, auto& s) { velcam::Solarize(d, s, 500); }, {127, 128, 200, 9}, {127, 127, 55, 9}},
        {"sepia grey", [](auto& d, auto& s) { velcam::Sepia(d, s, 500); }, {128, 128, 128, 255}, {127, 177, 227, 0}},
        {"sepia -20", [](auto& d, auto& s) { velcam::Sepia(d, s, -20); }, {128, 128, 128, 255}, {127, 127, 127, 0}},
        {"sepia 5000", [](auto& d, auto& s) { velcam::Sepia(d, s, 5000); }, {128, 128, 128, 255}, {127, 227, 255, 0}},
        {"threshold dark", [](auto& d, auto& s) { velcam::Threshold(d, s, 500); }, {128, 128, 128, 0}, {0, 0, 0, 255}},
        {"threshold light",
         [](auto& d, auto& s) { velcam::Threshold(d, s, 500); },
         {200, 200, 200, 0},
         {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Quadrel::CImage source, destination;
        // A width of 4 makes one full group, so only the SSE2 path runs; the column checked, 2,
        // lies in its upper half.
        Fill(source, 4, 1, [&](int, int) { return c.in; });
        destination.Create(4, 1);
        c.run(destination, source);
        EXPECT_EQ(Str(At(destination, 2, 0)), Str(c.out)) << c.name;
    }
}

// Straight from the definition: 16c minus the eight neighbours (edges
// repeated), over 8, floored and clamped.
Pixel SharpenReference(const Quadrel::CImage& s, int x, int y)
{
    Pixel out;
    for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                int nx = std::min(std::max(x + dx, 0), s.m_nWidth - 1);
                int ny = std::min(std::max(y + dy, 0), s.m_nHeight - 1);
                sum += At(s, nx, ny)[c];
            }
        }
        int v = 16 * At(s, x, y)[c] - sum;
        // Plain division cuts toward zero, so negative values are rounded down by hand: -255 gives
        // -(262 / 8) = -32, like the effect's arithmetic shift, where -255 / 8 would give -31.
        v = v >= 0 ? v / 8 : -((-v + 7) / 8);
        out[c] = static_cast<uint8_t>(std::min(std::max(v, 0), 255));
    }
    return out;
}

TEST(SharpenTest, MatchesDefinitionAndAlphaColumns)
{
    // Up to width 8 no column goes through the SSE2 loop; 13 uses it once per row and 22 three
    // times. Height 1 makes all three source rows the same one.
    for (int width : {1, 2, 3, 5, 8, 13, 22}) {
        for (int height : {1, 2, 5}) {
            Quadrel::CImage source, destination;
            Fill(source, width, height, Varied);
            Fill(destination, width, height, [](int, int) { return Pixel{1, 2, 3, 77}; });
            velcam::Sharpen(destination, source);
            // Without the effect's lower limit of 1 this can be 0 or negative, and the condition
            // below then expects computed alpha in every column.
            const int alphaFrom = 4 * (width / 4) - 4;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    Pixel expected = SharpenReference(source, x, y);
                    if (x != 0 && x < alphaFrom)
                        expected[3] = 77;
                    EXPECT_EQ(Str(At(destination, x, y)), Str(expected))
                        << width << "x" << height << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(SharpenTest, UniformStaysAndSinglePointStandsOut)
{
    Quadrel::CImage source, destination;
    Fill(source, 9, 7, [](int, int) { return Pixel{90, 90, 90, 90}; });
    // Width 9 puts the kept alpha in columns 1 to 3. The 0 expected in column 2 counts on Create
    // delivering zeroed pixels.
    destination.Create(9, 7);
    velcam::Sharpen(destination, source);
    EXPECT_EQ(Str(At(destination, 2, 3)), "90,90,90,0");  // interior alpha untouched
    EXPECT_EQ(Str(At(destination, 0, 0)), "90,90,90,90");

    // The point itself gives 17 * 255 - 255 = 4080, over 8 is 510, clamped to 255. Each neighbour
    // gives -255 and is clamped to 0.
    Fill(source, 9, 7, [](int x, int y) { return x == 4 && y == 3 ? Pixel{255, 255, 255, 0} : Pixel{0, 0, 0, 0}; });
    velcam::Sharpen(destination, source);
    EXPECT_EQ(Str(At(destination, 4, 3)), "255,255,255,0");
    EXPECT_EQ(Str(At(destination, 3, 2)), "0,0,0,0");
    EXPECT_EQ(Str(At(destination, 5, 4)), "0,0,0,0");
}

// Different pitches on the two sides: rows are addressed by each image's own.
TEST(PixelEffectsTest, RowsFollowEachPitch)
{
    Quadrel::CImage source, destination;
    Fill(source, 5, 3, Varied);
    std::vector<uint8_t> wide(64 * 3, 0xEE);
    // Five pixels take 20 bytes of a 64-byte pitch, so byte 20 of each row is the first that must
    // stay 0xEE.
    destination.Attach(5, 3, 64, wide.data());
    velcam::Negative(destination, source);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(At(destination, 4, y)[1], 255 - At(source, 4, y)[1]);
        EXPECT_EQ(wide[y * 64 + 20], 0xEE);  // past the row's pixels: untouched
    }
}

}  // namespace

namespace {

std::wstring DataFile(const char* name)
{
    std::string path = std::string(LENSMARK_TEST_DATA) + "/" + name;
    // Each char is widened by itself, which holds for ASCII paths.
    return std::wstring(path.begin(), path.end());
}

// ImageMagick's negate and channel masking of the same picture, bit for bit.
TEST(ImageMagickTest, NegativeAndChannelMasksAgree)
{
    Quadrel::CImage input;
    ASSERT_EQ(input.Load(DataFile("input.png").c_str()), 1);
    // Thirteen columns give three full groups and one left over, so both paths are compared with
    // the references.
    ASSERT_EQ(input.m_nWidth, 13);
    struct Case {
        const char* file;
        std::function<void(Quadrel::CImage&, const Quadrel::CImage&)> run;
    };
    const Case cases[] = {
        {"negative.png", [](auto& d, auto& s) { velcam::Negative(d, s); }},
        {"split_blue.png", [](auto& d, auto& s) { velcam::SplitRGB(d, s, 0); }},
        {"split_green.png", [](auto& d, auto& s) { velcam::SplitRGB(d, s, 500); }},
        {"split_red.png", [](auto& d, auto& s) { velcam::SplitRGB(d, s, 1000); }},
    };
    for (const Case& c : cases) {
        Quadrel::CImage reference, output;
        ASSERT_EQ(reference.Load(DataFile(c.file).c_str()), 1) << c.file;
        // The negative leaves the alpha of a row's last pixels as it was, so
        // start from the input's alpha.
        output.CopyFrom(input);
        c.run(output, input);
        // Counting first gives one message per file, not one per pixel.
        int differing = 0;
        for (int y = 0; y < input.m_nHeight; ++y) {
            for (int x = 0; x < input.m_nWidth; ++x)
                differing += At(output, x, y) != At(reference, x, y);
        }
        EXPECT_EQ(differing, 0) << c.file;
    }
}

}  // namespace
