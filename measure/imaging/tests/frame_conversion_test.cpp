#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Quadrel/Image.h"

using Quadrel::CImage;

namespace {

struct Pixel {
    int b, g, r, a;
    bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

Pixel At(const CImage& image, int x, int y)
{
    const uint8_t* p = image.GetBits() + y * image.GetPitch() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Attaches a raw frame the way a camera does (pitch width x 4) and converts.
void Convert(CImage& image, std::vector<uint8_t>& frame, int width, int height, int format)
{
    frame.resize(std::max<size_t>(frame.size(), static_cast<size_t>(width) * height * 4));
    image.Attach(width, height, width * 4, frame.data());
    image.ConvertToRGB32(format);
}

// Straightforward model of the demosaic: the bilinear colour at the centre
// of the cell of rows r - 1, r and columns c, c + 1, clamped to the rows
// 2 .. h - 3 and columns 3 .. w - 4. phase 1 is the GBRG mosaic.
Pixel ReferenceDemosaic(const std::vector<uint8_t>& m, int w, int h, int phase, int x, int y)
{
    const int r = std::clamp(y, 2, h - 3);
    const int c = std::clamp(x, 3, w - 4);
    auto s = [&](int row, int col) { return static_cast<int>(m[row * w + col]); };
    auto colour = [&](int row, int col) {  // 0 red, 1 green, 2 blue
        const int rp = (row + phase) & 1;
        const int cp = col & 1;
        return rp == 0 && cp == 0 ? 0 : (rp == 1 && cp == 1 ? 2 : 1);
    };
    int green = 0, red = 0, blue = 0;
    for (int row = r - 1; row <= r; ++row)
        for (int col = c; col <= c + 1; ++col) {
            const int k = colour(row, col);
            if (k == 1) {
                green += s(row, col);
                continue;
            }
            const int col2 = col == c ? col + 2 : col - 2;
            const int row2 = row == r - 1 ? row + 2 : row - 2;
            const int v = (9 * s(row, col) + 3 * s(row, col2) + 3 * s(row2, col) + s(row2, col2)) >> 4;
            (k == 0 ? red : blue) = v;
        }
    return {blue, green >> 1, red, 255};
}

std::vector<uint8_t> RandomMosaic(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> m(static_cast<size_t>(w) * h);
    for (auto& v : m)
        v = static_cast<uint8_t>(rng());
    return m;
}

}  // namespace

// Widths cover whole 16-pixel groups, their tails and the smallest frames
// that have a computed pixel (7 x 5).
TEST(FrameConversionTest, DemosaicMatchesTheModelForEveryWidthAndBothMosaics)
{
    for (int format : {Quadrel::kFrameBayerRGGB, Quadrel::kFrameBayerGBRG}) {
        const int phase = format == Quadrel::kFrameBayerGBRG ? 1 : 0;
        for (int w : {7, 8, 13, 16, 19, 21, 22, 34, 35, 64, 67}) {
            for (int h : {5, 6, 9}) {
                std::vector<uint8_t> mosaic = RandomMosaic(w, h, static_cast<unsigned>(w * 31 + h));
                std::vector<uint8_t> frame(mosaic);
                CImage image;
                Convert(image, frame, w, h, format);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(At(image, x, y), ReferenceDemosaic(mosaic, w, h, phase, x, y))
                            << "format " << format << " size " << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

TEST(FrameConversionTest, FlatAndSingleColourMosaics)
{
    struct Case {
        int format;
        int width, height;
    } cases[] = {{1, 16, 8},
                 {4, 16, 8},
                 {1, 13, 7},
                 {4, 21, 9},
                 // Frames too small for a computed pixel are converted all the same.
                 {1, 1, 1},
                 {1, 2, 2},
                 {1, 6, 4},
                 {4, 3, 5},
                 {1, 7, 1},
                 {4, 1, 9}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(static_cast<size_t>(c.width) * c.height, 87);
        CImage flat;
        Convert(flat, frame, c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(At(flat, x, y), (Pixel{87, 87, 87, 255}));

        // Red samples only: red at even columns of the red rows (even rows for
        // RGGB, odd rows for GBRG).
        if (c.width < 2 || c.height < 2)
            continue;
        const int redRow = c.format == 4 ? 1 : 0;
        std::vector<uint8_t> red(static_cast<size_t>(c.width) * c.height, 0);
        for (int y = redRow; y < c.height; y += 2)
            for (int x = 0; x < c.width; x += 2)
                red[y * c.width + x] = 255;
        CImage image;
        Convert(image, red, c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(At(image, x, y), (Pixel{0, 0, 255, 255}))
                    << c.width << "x" << c.height << " " << x << "," << y;
    }
}

TEST(FrameConversionTest, BordersRepeatTheNearestComputedPixel)
{
    std::vector<uint8_t> frame = RandomMosaic(16, 8, 7);
    CImage image;
    Convert(image, frame, 16, 8, 1);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(At(image, x, 0), At(image, x, 2));
        EXPECT_EQ(At(image, x, 1), At(image, x, 2));
        EXPECT_EQ(At(image, x, 6), At(image, x, 5));
        EXPECT_EQ(At(image, x, 7), At(image, x, 5));
    }
    for (int y = 0; y < 8; ++y) {
        for (int x : {0, 1, 2})
            EXPECT_EQ(At(image, x, y), At(image, 3, y));
        for (int x : {13, 14, 15})
            EXPECT_EQ(At(image, x, y), At(image, 12, y));
    }
}

TEST(FrameConversionTest, GreyAndYuvTables)
{
    std::vector<uint8_t> grey = {0, 255, 17, 128};
    CImage image;
    Convert(image, grey, 2, 2, Quadrel::kFrameGray8);
    EXPECT_EQ(At(image, 0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(image, 1, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(At(image, 0, 1), (Pixel{17, 17, 17, 255}));
    EXPECT_EQ(image.m_nTableKind, 2);

    // Every grey level, through the vector groups and the tail.
    std::vector<uint8_t> ramp(256 + 7);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> rampFrame(ramp);
    CImage ramped;
    Convert(ramped, rampFrame, static_cast<int>(ramp.size()), 1, Quadrel::kFrameGray8);
    for (size_t i = 0; i < ramp.size(); ++i) {
        const int v = ramp[i];
        ASSERT_EQ(At(ramped, static_cast<int>(i), 0), (Pixel{v, v, v, 255})) << i;
    }

    struct Case {
        uint8_t u, y0, v, y1;
        Pixel first, second;
    } cases[] = {
        {128, 16, 128, 235, {16, 16, 16, 255}, {235, 235, 235, 255}},
        {255, 128, 128, 128, {255, 78, 128, 255}, {255, 78, 128, 255}},
        // Blue clamps from -58.5.
        {50, 100, 200, 100, {0, 89, 182, 255}, {0, 89, 182, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame = {c.u, c.y0, c.v, c.y1};
        CImage yuv;
        Convert(yuv, frame, 2, 1, Quadrel::kFrameUYVY);
        EXPECT_EQ(At(yuv, 0, 0), c.first);
        EXPECT_EQ(At(yuv, 1, 0), c.second);
        EXPECT_EQ(yuv.m_nTableKind, 3);
    }
    // A grey build must not leave grey in the YUV entries whose Y, U and V are
    // equal, nor the other way round: (200, 200, 200) as YUV is not grey.
    std::vector<uint8_t> uyvy = {200, 200, 200, 200};
    CImage yuv;
    Convert(yuv, uyvy, 2, 1, Quadrel::kFrameUYVY);
    EXPECT_EQ(At(yuv, 0, 0), (Pixel{255, 130, 255, 255}));
    std::vector<uint8_t> g = {200, 200};
    CImage grey2;
    Convert(grey2, g, 2, 1, Quadrel::kFrameGray8);
    EXPECT_EQ(At(grey2, 0, 0), (Pixel{200, 200, 200, 255}));
}

TEST(FrameConversionTest, OddYuvPixelCountConvertsTheLastPixel)
{
    std::vector<uint8_t> frame = {128, 40, 128, 50, 128, 60};
    CImage image;
    Convert(image, frame, 3, 1, Quadrel::kFrameUYVY);
    EXPECT_EQ(At(image, 2, 0), (Pixel{60, 60, 60, 255}));
}

TEST(FrameConversionTest, FormatZeroRepeatedCallsAndOwnedImagesAreLeftAlone)
{
    std::vector<uint8_t> frame(4 * 4 * 4, 3);
    CImage image;
    image.Attach(4, 4, 16, frame.data());
    image.ConvertToRGB32(Quadrel::kFrameBGRA32);
    EXPECT_EQ(image.GetBits(), frame.data());
    image.ConvertToRGB32(17);
    EXPECT_EQ(image.GetBits(), frame.data());

    // A second conversion of the same frame keeps the first result.
    std::vector<uint8_t> mosaic = RandomMosaic(16, 8, 3);
    std::vector<uint8_t> raw(mosaic);
    CImage bayer;
    Convert(bayer, raw, 16, 8, 1);
    std::vector<uint8_t> first(bayer.GetBits(), bayer.GetBits() + 16 * 8 * 4);
    bayer.ConvertToRGB32(1);
    EXPECT_EQ(0, std::memcmp(first.data(), bayer.GetBits(), first.size()));
    // The next frame is shown raw again after Attach.
    bayer.Attach(16, 8, 64, frame.data());
    EXPECT_EQ(bayer.GetBits(), frame.data());

    // A frame attached with a wider pitch: the converted pixels are tight.
    std::vector<uint8_t> wide(8 * 2 * 4, 100);
    CImage padded;
    padded.Attach(4, 2, 32, wide.data());
    padded.ConvertToRGB32(Quadrel::kFrameGray8);
    EXPECT_EQ(padded.GetPitch(), 16);

    CImage owned(4, 4);
    uint8_t* pixels = owned.GetBits();
    owned.ConvertToRGB32(Quadrel::kFrameGray8);
    EXPECT_EQ(owned.GetBits(), pixels);
}

// Several capture threads converting at once share the tables safely.
TEST(FrameConversionTest, ConcurrentConversionsGiveTheSameResult)
{
    std::vector<std::thread> threads;
    std::vector<int> ok(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &ok] {
            std::vector<uint8_t> frame(8 * 2 * 4);
            for (int i = 0; i < 8 * 2 * 2; i += 4) {
                frame[i] = 50;
                frame[i + 1] = 100;
                frame[i + 2] = 200;
                frame[i + 3] = 100;
            }
            CImage image;
            const int format = (t & 1) ? Quadrel::kFrameUYVY : Quadrel::kFrameGray8;
            image.Attach(8, 2, 32, frame.data());
            image.ConvertToRGB32(format);
            const uint8_t* p = image.GetBits();
            ok[t] = (t & 1) ? (p[0] == 0 && p[1] == 89 && p[2] == 182) : (p[0] == 50 && p[2] == 50);
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(ok[t], 1) << t;
}

namespace {

// FNV-1a over the converted pixels: a frame's result in 64 bits.
uint64_t Digest(const uint8_t* bytes, size_t count)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

// The same bytes for a frame of any code on every machine: a fixed
// generator, never the library's own distributions.
std::vector<uint8_t> PatternFrame(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> frame(bytes);
    uint32_t x = seed;
    for (auto& v : frame) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return frame;
}

}  // namespace

// Every code at sizes that reach the small-frame, vector and parallel paths
// gives the bytes recorded from the converters as they stood (codes 1 to 4
// from the picture type's, 5 to 9 from the GenIVoz camera's): a change of
// where or how frames are converted must leave each byte alone. Codes 1 to 4
// give them through the picture type too.
TEST(FrameConversionTest, EveryCodeGivesItsRecordedBytes)
{
    struct Case {
        int format;
        int width, height;
        uint64_t digest;
    } const cases[] = {
        {Quadrel::kFrameBayerRGGB, 3, 2, 0x01947D8779892145ull},
        {Quadrel::kFrameBayerRGGB, 37, 11, 0x669DC47D7FD3301Dull},
        {Quadrel::kFrameBayerRGGB, 640, 480, 0x9CB38A72C37A3168ull},
        {Quadrel::kFrameBayerGBRG, 6, 4, 0x524C464177668E65ull},
        {Quadrel::kFrameBayerGBRG, 37, 11, 0x424529E97E5761D3ull},
        {Quadrel::kFrameBayerGBRG, 640, 480, 0x7A8460335F841B21ull},
        {Quadrel::kFrameGray8, 5, 3, 0xFA2AB8FB0A26EDFAull},
        {Quadrel::kFrameGray8, 640, 480, 0xE6F2F38FC663ADD2ull},
        {Quadrel::kFrameUYVY, 5, 3, 0x620634882B3C29D2ull},
        {Quadrel::kFrameUYVY, 640, 480, 0xCBB5669FC927F058ull},
        {Quadrel::kFrameMono10, 5, 3, 0xB040AB8648D269C2ull},
        {Quadrel::kFrameMono10, 64, 48, 0xAE32C1174A0638A7ull},
        {Quadrel::kFrameMono12, 5, 3, 0xC0F4A7DFDDC5EF6Aull},
        {Quadrel::kFrameMono12, 64, 48, 0xBBB6309ED108FF3Aull},
        {Quadrel::kFrameMono16, 5, 3, 0xA458F811FF0C678Aull},
        {Quadrel::kFrameMono16, 64, 48, 0x42D24E7443532FD7ull},
        {Quadrel::kFrameRGB24, 5, 3, 0x08CA1C01EEBE116Eull},
        {Quadrel::kFrameRGB24, 64, 48, 0xD1FE2B301EF5052Dull},
        {Quadrel::kFrameBGR24, 5, 3, 0x1755A81A0E6FE105ull},
        {Quadrel::kFrameBGR24, 64, 48, 0x30E6B075D7924B47ull},
    };
    for (const Case& c : cases) {
        const size_t pixels = static_cast<size_t>(c.width) * c.height;
        const uint64_t source = Quadrel::FrameSourceBytes(c.format, c.width, c.height);
        std::vector<uint8_t> frame = PatternFrame(source, static_cast<uint32_t>(c.format * 7919 + c.width));
        // Wide samples within their bits, a few beyond them.
        if (c.format == Quadrel::kFrameMono10 || c.format == Quadrel::kFrameMono12)
            for (size_t i = 1; i < frame.size(); i += 2)
                frame[i] &= c.format == Quadrel::kFrameMono10 ? 0x07 : 0x1F;
        std::vector<uint8_t> out(pixels * 4);
        ASSERT_TRUE(Quadrel::ConvertFrame(c.format, frame.data(), source, c.width, c.height, out.data()));
        EXPECT_EQ(Digest(out.data(), out.size()), c.digest)
            << "format " << c.format << " " << c.width << "x" << c.height;
        if (c.format > Quadrel::kFrameBayerGBRG)
            continue;
        frame.resize(pixels * 4);
        CImage image;
        image.Attach(c.width, c.height, c.width * 4, frame.data());
        image.ConvertToRGB32(c.format);
        ASSERT_NE(image.GetBits(), frame.data());
        EXPECT_EQ(Digest(image.GetBits(), pixels * 4), c.digest)
            << "picture, format " << c.format << " " << c.width << "x" << c.height;
    }
}

// What the entry cannot read it refuses without writing a byte.
TEST(FrameConversionTest, RefusesUnknownCodesBadSizesAndShortFrames)
{
    struct Case {
        int format;
        int width, height;
        uint64_t bytes;
    } const cases[] = {
        {Quadrel::kFrameBGRA32, 4, 2, 32},
        {10, 4, 2, 64},
        {-1, 4, 2, 64},
        {Quadrel::kFrameGray8, 0, 2, 64},
        {Quadrel::kFrameGray8, 4, -2, 64},
        {Quadrel::kFrameGray8, 4, 2, 7},
        {Quadrel::kFrameUYVY, 3, 1, 7},
        {Quadrel::kFrameBayerRGGB, 8, 5, 39},
        {Quadrel::kFrameMono16, 4, 2, 15},
        {Quadrel::kFrameRGB24, 4, 2, 23},
    };
    std::vector<uint8_t> source(64, 0x55);
    for (const Case& c : cases) {
        std::vector<uint8_t> out(8 * 5 * 4, 0xA5);
        EXPECT_FALSE(Quadrel::ConvertFrame(c.format, source.data(), c.bytes, c.width, c.height, out.data()))
            << "format " << c.format << " " << c.width << "x" << c.height << " from " << c.bytes;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0xA5; })) << c.format;
    }
    std::vector<uint8_t> out(4 * 4);
    EXPECT_FALSE(Quadrel::ConvertFrame(Quadrel::kFrameGray8, nullptr, 4, 2, 2, out.data()));
    // An odd UYVY frame reads the half group it ends in.
    EXPECT_EQ(Quadrel::FrameSourceBytes(Quadrel::kFrameUYVY, 3, 1), 8u);
    EXPECT_TRUE(Quadrel::ConvertFrame(Quadrel::kFrameUYVY, source.data(), 8, 3, 1, out.data()));
}
