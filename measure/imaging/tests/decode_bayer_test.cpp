#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Quadrel/DecodeBayer.h"
#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"

using Quadrel::CDecodeBayer;

namespace {

// Colour of photosite (x, y) for each Bayer type: 0 red, 1 green, 2 blue.
int SiteColour(int type, int x, int y)
{
    static const int pattern[4][2][2] = {{{1, 0}, {2, 1}}, {{2, 1}, {1, 0}}, {{0, 1}, {1, 2}}, {{1, 2}, {0, 1}}};
    return pattern[type][y & 1][x & 1];
}

std::vector<uint8_t> Mosaic(int type, int width, int height, const int levels[3])
{
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raw[y * width + x] = static_cast<uint8_t>(levels[SiteColour(type, x, y)]);
    return raw;
}

constexpr int kTight = -999;  // lines of exactly the width

struct Decoded {
    bool ok;
    std::vector<uint8_t> pixels;
    int gainRed, gainBlue;
};

Decoded Decode(const std::vector<uint8_t>& raw, int width, int height, int type, bool whiteBalance,
               int lineBytes = kTight, int offset = 0)
{
    CDecodeBayer decoder;
    decoder.m_nLineBytes = lineBytes == kTight ? width : lineBytes;
    decoder.m_nDataOffset = offset;
    decoder.m_bAutoWhiteBalance = whiteBalance;
    decoder.m_nBayerType = type;
    Decoded d{decoder.Decode(raw.data(), width, height, static_cast<int64_t>(raw.size())), {}, 0, 0};
    if (d.ok)
        d.pixels.assign(decoder.m_pOutput, decoder.m_pOutput + static_cast<size_t>(width) * height * 4);
    d.gainRed = decoder.m_params.nGainRed;
    d.gainBlue = decoder.m_params.nGainBlue;
    return d;
}

// Every pixel of the picture equals blue, green, red, 255.
::testing::AssertionResult AllPixels(const Decoded& d, int b, int g, int r)
{
    if (!d.ok)
        return ::testing::AssertionFailure() << "decode failed";
    for (size_t i = 0; i < d.pixels.size(); i += 4) {
        if (d.pixels[i] != b || d.pixels[i + 1] != g || d.pixels[i + 2] != r || d.pixels[i + 3] != 255)
            return ::testing::AssertionFailure() << "pixel " << i / 4 << " is " << int(d.pixels[i]) << ","
                                                 << int(d.pixels[i + 1]) << "," << int(d.pixels[i + 2]);
    }
    return ::testing::AssertionSuccess();
}

// Plain model of the whole decode: mirrored border, the four 5 x 5 filters,
// grey-world gains, the colour matrix in wrapping 16-bit halves.
struct ModelFilter {
    int centre, vertical1, horizontal1, vertical2, horizontal2, diagonal, add, shift;
};
constexpr ModelFilter kA{10, 8, 0, -2, 1, -2, 8, 4};
constexpr ModelFilter kB{10, 0, 8, 1, -2, -2, 8, 4};
constexpr ModelFilter kC{4, 2, 2, -1, -1, 0, 4, 3};
constexpr ModelFilter kD{12, 0, 0, -3, -3, 4, 8, 4};

int ModelMirror(int i, int n)
{
    if (n == 1)
        return 0;
    for (int k = 0; k < 4 && (i < 0 || i >= n); ++k) {
        if (i < 0)
            i = -i;
        if (i >= n)
            i = 2 * (n - 1) - i;
    }
    return std::min(std::max(i, 0), n - 1);
}

std::vector<uint8_t> ModelDecode(const std::vector<uint8_t>& raw, int w, int h, int type, bool whiteBalance)
{
    type = (type >= 0 && type <= 2) ? type : 3;
    auto s = [&](int x, int y) { return static_cast<int>(raw[ModelMirror(y, h) * w + ModelMirror(x, w)]); };
    auto filter = [&](const ModelFilter& f, int x, int y) {
        int v = f.centre * s(x, y) + f.vertical1 * (s(x, y - 1) + s(x, y + 1)) +
                f.horizontal1 * (s(x - 1, y) + s(x + 1, y)) + f.vertical2 * (s(x, y - 2) + s(x, y + 2)) +
                f.horizontal2 * (s(x - 2, y) + s(x + 2, y)) +
                f.diagonal * (s(x - 1, y - 1) + s(x + 1, y - 1) + s(x - 1, y + 1) + s(x + 1, y + 1));
        return std::min(255, (std::max(v, 0) + f.add) >> f.shift);
    };
    auto site = [&](int x, int y, int rgb[3]) {
        const int own = SiteColour(type, x, y);
        rgb[own] = s(x, y);
        if (own == 1) {
            rgb[SiteColour(type, x + 1, y)] = filter(kB, x, y);
            rgb[SiteColour(type, x, y + 1)] = filter(kA, x, y);
        } else {
            rgb[1] = filter(kC, x, y);
            rgb[2 - own] = filter(kD, x, y);
        }
    };
    int gains[3] = {128, 128, 128};
    if (whiteBalance) {
        double sum[3] = {0, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int rgb[3];
                site(x, y, rgb);
                for (int c = 0; c < 3; ++c)
                    sum[c] += rgb[c];
            }
        const double total = sum[0] + sum[1] + sum[2];
        for (int c : {0, 2}) {
            gains[c] = (sum[c] <= 0 || sum[1] <= 0)
                           ? 0
                           : static_cast<int>(std::min(65535.0, ((total / sum[c]) / 3 * 128) / ((total / sum[1]) / 3)));
        }
    }
    const int matrix[4][3] = {{87, -16, -6}, {-14, 90, -20}, {-9, -10, 91}, {0, 0, 0}};
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int rgb[3];
            site(x, y, rgb);
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<int>(std::min<int64_t>(255, (int64_t{rgb[c]} * gains[c]) >> 7));
            int result[3];
            for (int j = 0; j < 3; ++j) {
                uint16_t positive = 0, negative = 0;
                for (int i = 0; i < 4; ++i) {
                    const uint16_t term = static_cast<uint16_t>(std::abs(matrix[i][j]) * (i < 3 ? rgb[i] : 1));
                    (matrix[i][j] > 0 ? positive : negative) += term;
                }
                result[j] = (positive >> 6) > (negative >> 6) ? std::min(255, (positive >> 6) - (negative >> 6)) : 0;
            }
            out.insert(out.end(), {static_cast<uint8_t>(result[2]), static_cast<uint8_t>(result[1]),
                                   static_cast<uint8_t>(result[0]), 255});
        }
    return out;
}

}  // namespace

TEST(DecodeBayerTest, MatchesTheModelForEveryTypeAndSize)
{
    for (auto [w, h] : {std::pair{16, 8}, std::pair{21, 9}, std::pair{37, 12}, std::pair{8, 8}, std::pair{5, 3},
                        std::pair{1, 7}, std::pair{33, 1}}) {
        std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint8_t>((i * 97 + (i / w) * 31) % 256);
        for (int type : {0, 1, 2, 3, 7})
            for (bool wb : {false, true}) {
                const Decoded d = Decode(raw, w, h, type, wb);
                ASSERT_TRUE(d.ok);
                EXPECT_EQ(d.pixels, ModelDecode(raw, w, h, type, wb))
                    << w << "x" << h << " type " << type << " wb " << wb;
            }
    }
}

// A picture large enough to be split over the worker threads, rows of odd
// and even counts per part: the bytes and the white balance's gains are the
// model's at every thread count, and a decoder kept across thread counts
// gives them too.
TEST(DecodeBayerTest, EveryThreadCountGivesTheModelsBytes)
{
    const int w = 611, h = 437;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>((i * 131 + (i / w) * 17 + (i >> 9)) % 256);
    const std::vector<uint8_t> expected = ModelDecode(raw, w, h, 1, true);
    CDecodeBayer kept;
    kept.m_nLineBytes = w;
    kept.m_nBayerType = 1;
    for (int threads : {1, 2, 3, 8, 0}) {
        Quadrel::SetWorkerLimit(threads);
        const Decoded d = Decode(raw, w, h, 1, true);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.pixels, expected) << threads << " threads";
        ASSERT_TRUE(kept.Decode(raw.data(), w, h, static_cast<int64_t>(raw.size())));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kept.m_pOutput)) << threads << " threads, kept";
    }
    Quadrel::SetWorkerLimit(0);
}

// One decoder decodes picture after picture into the buffers it keeps:
// whatever an earlier, wider or larger picture left in them, each picture
// comes out as if decoded alone, and an output handed away is never written.
TEST(DecodeBayerTest, ADecoderKeptForManyPicturesDecodesEachAsAlone)
{
    struct Step {
        int w, h, type;
        bool wb;
    };
    const Step steps[] = {{37, 12, 2, true},  {37, 12, 0, false}, {36, 11, 1, true}, {64, 40, 3, true},
                          {33, 30, 2, false}, {5, 3, 0, true},    {64, 40, 2, true}, {1, 7, 1, false}};
    CDecodeBayer decoder;
    uint8_t* handedAway = nullptr;
    std::vector<uint8_t> handedAwayBytes;
    int n = 0;
    for (const Step& step : steps) {
        std::vector<uint8_t> raw(static_cast<size_t>(step.w) * step.h);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint8_t>((i * 89 + (i / step.w) * 23 + n * 7) % 256);
        decoder.m_nLineBytes = step.w;
        decoder.m_nBayerType = step.type;
        decoder.m_bAutoWhiteBalance = step.wb;
        // Without white balance the gains are the caller's; they stay as set.
        if (!step.wb)
            decoder.m_params.nGainRed = decoder.m_params.nGainGreen = decoder.m_params.nGainBlue = 128;
        ASSERT_TRUE(decoder.Decode(raw.data(), step.w, step.h, static_cast<int64_t>(raw.size())));
        const std::vector<uint8_t> pixels(decoder.m_pOutput,
                                          decoder.m_pOutput + static_cast<size_t>(step.w) * step.h * 4);
        EXPECT_EQ(pixels, ModelDecode(raw, step.w, step.h, step.type, step.wb)) << "picture " << n;
        if (n == 4) {
            // Handed to a taker as the raw import's image takes it.
            handedAway = decoder.m_pOutput;
            handedAwayBytes = pixels;
            decoder.Detach();
        }
        if (n == 5) {
            // A refused picture between two good ones leaves nothing to decode.
            EXPECT_FALSE(decoder.Decode(raw.data(), step.w, step.h + 1, static_cast<int64_t>(raw.size())));
            EXPECT_FALSE(decoder.Decode());
        }
        ++n;
    }
    ASSERT_NE(handedAway, nullptr);
    EXPECT_TRUE(std::equal(handedAwayBytes.begin(), handedAwayBytes.end(), handedAway));
    Quadrel::FreePixels(handedAway);
}

TEST(DecodeBayerTest, ColourMatrixInSixtyFourths)
{
    CDecodeBayer decoder;
    const int expected[16] = {87, -16, -6, 0, -14, 90, -20, 0, -9, -10, 91, 0, 0, 0, 0, 64};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(decoder.m_nColor[i], expected[i]) << i;
}

TEST(DecodeBayerTest, FlatPictures)
{
    struct Case {
        int level, b, g, r;
    } cases[] = {{100, 102, 100, 100}, {0, 0, 0, 0}, {255, 255, 255, 255}};
    for (const Case& c : cases)
        for (int type = 0; type < 4; ++type)
            for (bool wb : {false, true})
                for (auto [w, h] : {std::pair{16, 8}, std::pair{21, 9}, std::pair{3, 2}, std::pair{1, 1}}) {
                    const int levels[3] = {c.level, c.level, c.level};
                    EXPECT_TRUE(AllPixels(Decode(Mosaic(type, w, h, levels), w, h, type, wb), c.b, c.g, c.r))
                        << "level " << c.level << " type " << type << " wb " << wb << " " << w << "x" << h;
                }
}

TEST(DecodeBayerTest, ColouredMosaicPerType)
{
    const int levels[3] = {50, 100, 200};
    for (int type : {0, 1, 2, 3, 4, -1}) {
        const int phase = (type >= 0 && type <= 3) ? type : 3;
        const std::vector<uint8_t> raw = Mosaic(phase, 21, 9, levels);
        EXPECT_TRUE(AllPixels(Decode(raw, 21, 9, type, false), 249, 97, 17)) << type;
        const Decoded balanced = Decode(raw, 21, 9, type, true);
        EXPECT_EQ(balanced.gainRed, 256) << type;
        EXPECT_EQ(balanced.gainBlue, 64) << type;
        EXPECT_TRUE(AllPixels(balanced, 102, 100, 100)) << type;
    }
}

TEST(DecodeBayerTest, BorderMirrorsTheLastRowsAndColumns)
{
    // A 16 x 8 picture that is itself mirrored about its last row and column
    // beyond the border decodes exactly like the middle of a larger one.
    std::vector<uint8_t> big(24 * 12);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>((i * 73 + (i / 24) * 29) % 251);
    // Mirror the larger picture about column 15 and row 7, keeping rows and columns 0..15 / 0..7.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            const int mx = x > 15 ? 30 - x : x;
            const int my = y > 7 ? 14 - y : y;
            big[y * 24 + x] = big[my * 24 + mx];
        }
    std::vector<uint8_t> small(16 * 8);
    for (int y = 0; y < 8; ++y)
        std::memcpy(&small[y * 16], &big[y * 24], 16);
    const Decoded a = Decode(small, 16, 8, 2, false);
    const Decoded b = Decode(big, 24, 12, 2, false);
    ASSERT_TRUE(a.ok && b.ok);
    // Rows 6..7 and columns 14..15 need the border below and to the right.
    for (int y = 5; y < 8; ++y)
        for (int x = 12; x < 16; ++x)
            EXPECT_EQ(0, std::memcmp(&a.pixels[(y * 16 + x) * 4], &b.pixels[(y * 24 + x) * 4], 4)) << x << "," << y;
}

TEST(DecodeBayerTest, LineStrideAndDataOffset)
{
    const int levels[3] = {50, 100, 200};
    const std::vector<uint8_t> tight = Mosaic(2, 10, 9, levels);
    std::vector<uint8_t> padded(7 + 16 * 9, 0xEE);
    for (int y = 0; y < 9; ++y)
        std::memcpy(&padded[7 + y * 16], &tight[y * 10], 10);
    const Decoded a = Decode(tight, 10, 9, 2, true);
    const Decoded b = Decode(padded, 10, 9, 2, true, 16, 7);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.pixels, b.pixels);
    // A buffer too short for the settings is refused instead of read past.
    std::vector<uint8_t> cut(padded.begin(), padded.begin() + 7 + 8 * 16 + 9);
    EXPECT_FALSE(Decode(cut, 10, 9, 2, true, 16, 7).ok);
    EXPECT_FALSE(Decode(tight, 10, 9, 2, true, -3, 0).ok);
    EXPECT_FALSE(Decode(tight, 0, 9, 2, true).ok);
}

// One column by 159,072,860 rows is under the pixel cap, but its bordered
// work area (27 bytes a row) is 2^32 + 32 bytes: refused, not wrapped to a
// 32-byte area the row copies run past.
TEST(DecodeBayerTest, WorkAreaBeyondWhatItCanAddressIsRefused)
{
    const std::vector<uint8_t> raw(64, 100);
    CDecodeBayer decoder;
    decoder.m_nLineBytes = 1;
    EXPECT_FALSE(decoder.Decode(raw.data(), 1, 159072860));
    EXPECT_EQ(decoder.m_pWork, nullptr);
    EXPECT_EQ(decoder.m_pOutput, nullptr);
}

TEST(DecodeBayerTest, WhiteBalanceEdgeCases)
{
    // All black: the empty channels get gain 0 and stay 0.
    const int black[3] = {0, 0, 0};
    const Decoded d = Decode(Mosaic(0, 16, 8, black), 16, 8, 0, true);
    EXPECT_EQ(d.gainRed, 0);
    EXPECT_TRUE(AllPixels(d, 0, 0, 0));
    // Red more than 512 times darker than green: the gain stops at the
    // largest factor instead of wrapping to a small one.
    const int noRed[3] = {0, 255, 255};
    std::vector<uint8_t> raw = Mosaic(2, 64, 64, noRed);
    raw[0] = 1;  // one dim red photosite
    const Decoded dim = Decode(raw, 64, 64, 2, true);
    EXPECT_EQ(dim.gainRed, 65535);
}

// Above 16.8 megapixels a 32-bit sum of a bright channel would wrap.
TEST(DecodeBayerTest, WhiteBalanceSumsOfLargePictures)
{
    const int levels[3] = {255, 100, 50};
    const int width = 4200, height = 4020;
    const Decoded d = Decode(Mosaic(2, width, height, levels), width, height, 2, true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.gainRed, 128 * 100 / 255);
    EXPECT_EQ(d.gainBlue, 128 * 100 / 50);
}

// The raw import's hand-over: the image takes the output, the decoder lets go.
TEST(DecodeBayerTest, OutputPassesToAnImage)
{
    const int levels[3] = {100, 100, 100};
    const std::vector<uint8_t> raw = Mosaic(2, 16, 8, levels);
    Quadrel::CImage image;
    {
        CDecodeBayer decoder;
        decoder.m_nLineBytes = 16;
        ASSERT_TRUE(decoder.Decode(raw.data(), 16, 8));
        image.Attach(16, 8, 64, decoder.m_pOutput);
        image.m_bOwnsBits = 1;
        decoder.Detach();
        EXPECT_EQ(decoder.m_pOutput, nullptr);
        EXPECT_EQ(decoder.m_pWork, nullptr);
    }
    EXPECT_EQ(image.GetBits()[16 * 8 * 4 - 4], 102);
}
