// The 5 x 5 demosaic kernels and the grey-world measurement.
#include <gtest/gtest.h>

#include "image_test_util.h"

using namespace sablontest;

namespace {

// Runs the Bayer kernels on small synthetic frames whose results can be worked out by hand, then
// checks the white balance measurement and the vector kernels against the scalar ones. A test
// loads samples into a CFilterBayer, sets gains, matrix or gamma on it, and reads the pixels that
// the Demosaic helper returns. The settings live in the filter beside the plane, so several tests
// change them and run again without reloading. Matrix elements are in 64ths and channel gains in
// 128ths, which makes 64 and 128 the neutral values.
const int kIdentity[16] = {64, 0, 0, 0, 0, 64, 0, 0, 0, 0, 64, 0, 0, 0, 0, 64};

// A filter on a uniform plane with unit gains and no colour processing.
struct Uniform {
    CFilterBayer filter;
    Uniform(int width, int height, uint8_t level)
    {
        // Turns the matrix off; a test that needs one calls SetFixedMatrix afterwards, which turns
        // it on again.
        filter.SetColorCorrection(0);
        LoadPlane(filter, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, level));
    }
};

// On a flat plane the interpolation has to return the level itself, whichever colour a site
// carries. Running the identity matrix as well shows that the matrix path adds no rounding error,
// including at the limits 0 and 255.
TEST(DemosaicKernel, UniformPlaneKeepsItsLevelInEveryType)
{
    for (int type = 0; type < 4; ++type)
        for (int level : {0, 1, 100, 255}) {
            Uniform u(32, 16, static_cast<uint8_t>(level));
            const auto plain = Demosaic(u.filter, type, false);
            SetFixedMatrix(u.filter, kIdentity);
            const auto matrix = Demosaic(u.filter, type, false);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x) {
                    for (const auto& out : {plain, matrix}) {
                        const Bgra p = PixelAt(out, 32, y, x);
                        ASSERT_EQ(p.b, level);
                        ASSERT_EQ(p.g, level);
                        ASSERT_EQ(p.r, level);
                        ASSERT_EQ(p.a, 255);
                    }
                }
        }
}

TEST(DemosaicKernel, RedImpulseOfRggb)
{
    CFilterBayer filter;
    filter.SetColorCorrection(0);
    std::vector<uint8_t> samples(16 * 16, 0);
    // Row 4, column 4 is a red site of type 2, far enough inside the frame that the checked
    // neighbours do not depend on the borders.
    samples[4 * 16 + 4] = 255;
    LoadPlane(filter, 16, 16, samples);
    const auto out = Demosaic(filter, 2, false);
    struct Case {
        int y, x, b, g, r;
    } cases[] = {
        {4, 4, 191, 128, 255}, {4, 3, 0, 0, 128}, {4, 5, 0, 0, 128}, {3, 4, 0, 0, 128}, {5, 4, 0, 0, 128},
        {3, 3, 0, 0, 64},      {3, 5, 0, 0, 64},  {5, 3, 0, 0, 64},  {5, 5, 0, 0, 64},  {4, 2, 0, 0, 0},
        {4, 6, 0, 0, 0},       {2, 4, 0, 0, 0},   {6, 4, 0, 0, 0},
    };
    // The results fit weights in eighths, rounded to nearest. At the impulse blue gets 6/8 of 255
    // = 191.25, so 191, and green 4/8 = 127.5, so 128. Red is 4/8 beside it and 2/8 = 63.75, so
    // 64, on the diagonals. Two sites away the result must stay at 0 and not wrap to a large byte.
    for (const Case& c : cases) {
        const Bgra p = PixelAt(out, 16, c.y, c.x);
        EXPECT_EQ(p.b, c.b) << c.y << "," << c.x;
        EXPECT_EQ(p.g, c.g) << c.y << "," << c.x;
        EXPECT_EQ(p.r, c.r) << c.y << "," << c.x;
    }
    const auto grey = Demosaic(filter, 2, true);
    // Grey fits weights of 77, 150 and 29 over 256 for red, green and blue, with each product
    // truncated by itself: 255, 128 and 191 give 76 + 75 + 21 = 172. Beside the impulse red 128
    // alone gives 38.
    EXPECT_EQ(PixelAt(grey, 16, 4, 4).g, 172);
    EXPECT_EQ(PixelAt(grey, 16, 4, 3).g, 38);
}

TEST(DemosaicKernel, GainsScaleAndSaturate)
{
    struct Case {
        int level, red, green, blue, wantB, wantG, wantR;
    } cases[] = {
        {100, 256, 128, 128, 100, 100, 200},
        {100, 0, 128, 128, 100, 100, 0},
        {1, 65535, 65535, 65535, 255, 255, 255},
        {0, 65535, 65535, 65535, 0, 0, 0},
        // Only the low 16 bits of a gain reach the kernel.
        {100, 65536 + 256, 128, 128, 100, 100, 200},
    };
    for (const Case& c : cases) {
        Uniform u(16, 8, static_cast<uint8_t>(c.level));
        // A gain of 256 doubles: 100 * 256 / 128 = 200. At 65535 a level of 1 would become 511 and
        // saturates at 255, while a level of 0 stays 0.
        u.filter.SetChannelGains(c.red, c.green, c.blue);
        const Bgra p = PixelAt(Demosaic(u.filter, 1, false), 16, 3, 5);
        EXPECT_EQ(p.b, c.wantB) << c.level << " " << c.red;
        EXPECT_EQ(p.g, c.wantG) << c.level << " " << c.red;
        EXPECT_EQ(p.r, c.wantR) << c.level << " " << c.red;
    }
}

TEST(DemosaicKernel, GreyKernelsIgnoreMatrixAndGamma)
{
    // Truncating the three weighted parts separately loses up to two levels: 100 gives 30 + 58 +
    // 11 = 99, and 255 gives 76 + 149 + 28 = 253.
    for (auto [level, want] : {std::pair{255, 253}, {64, 63}, {100, 99}}) {
        Uniform u(16, 8, static_cast<uint8_t>(level));
        const int doubling[16] = {128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 64};
        // Both settings would change a colour result visibly, so an unchanged grey level shows
        // that neither was applied.
        SetFixedMatrix(u.filter, doubling);
        u.filter.SelectGammaTable(50);
        for (int type = 0; type < 4; ++type) {
            const Bgra p = PixelAt(Demosaic(u.filter, type, true), 16, 5, 7);
            EXPECT_EQ(p.b, want);
            EXPECT_EQ(p.g, want);
            EXPECT_EQ(p.r, want);
            EXPECT_EQ(p.a, 255);
        }
    }
}

TEST(DemosaicKernel, MatrixDoublesAndOffsetsByWholeLevels)
{
    const int doubling[16] = {128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 64};
    for (auto [level, want] : {std::pair{100, 200}, {128, 255}, {200, 255}}) {
        Uniform u(16, 8, static_cast<uint8_t>(level));
        SetFixedMatrix(u.filter, doubling);
        EXPECT_EQ(PixelAt(Demosaic(u.filter, 0, false), 16, 2, 2).r, want);
    }
    struct Case {
        // An offset is in 64ths of a level and its fraction is dropped toward zero before it is
        // added: 64 adds 1, but 32 and -32 both leave 100 unchanged. Subtracting a level from 0
        // clamps at 0.
        int level, offset, wantRed;
    } offsets[] = {{100, 64, 101}, {100, -64, 99}, {0, -64, 0}, {100, 32, 100}, {100, -32, 100}};
    for (const Case& c : offsets) {
        Uniform u(16, 8, static_cast<uint8_t>(c.level));
        int m[16];
        std::copy(kIdentity, kIdentity + 16, m);
        // Element 12 is the offset of red alone, which is why green is expected to keep the level.
        m[12] = c.offset;
        SetFixedMatrix(u.filter, m);
        const Bgra p = PixelAt(Demosaic(u.filter, 0, false), 16, 2, 2);
        EXPECT_EQ(p.r, c.wantRed) << c.offset;
        EXPECT_EQ(p.g, c.level);
    }
}

TEST(DemosaicKernel, GammaKeepsTheFourthByte)
{
    Uniform u(16, 8, 64);
    u.filter.SelectGammaTable(50);
    // The fill value 0x11 makes an unwritten fourth byte recognisable. With a gamma table it
    // survives; with table 0 the kernel stores 255 there.
    const auto out = Demosaic(u.filter, 3, false, 0x11);
    const Bgra p = PixelAt(out, 16, 4, 4);
    EXPECT_EQ(p.a, 0x11);
    EXPECT_EQ(p.g, 127);  // trunc(255 * sqrt(64 / 255))
    u.filter.SelectGammaTable(0);
    EXPECT_EQ(PixelAt(Demosaic(u.filter, 3, false, 0x11), 16, 4, 4).a, 255);
}

TEST(DemosaicKernel, RowTailsStayInsideTheFrame)
{
    for (bool grey : {false, true}) {
        // Width 21 is no multiple of 4, 8 or 16, so a row cannot end on a whole vector step.
        Uniform u(21, 8, 77);
        u.filter.SelectGammaTable(grey ? 0 : 80);
        const auto out = Demosaic(u.filter, 2, grey, 0xEE, 256);
        const size_t frame = 4 * 21 * 8;
        for (size_t i = frame; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "byte " << i << " past the frame";
        // Every row stores all 21 pixels, rows without gaps.
        for (int y = 0; y < 8; ++y)
            ASSERT_NE(PixelAt(out, 21, y, 20).g, 0xEE) << y;
    }
}

TEST(DemosaicKernel, OtherBayerTypesWriteNothing)
{
    Uniform u(16, 8, 50);
    // Without guard bytes the buffer is exactly the frame, so the loop proves that no pixel byte
    // was touched.
    const auto out = Demosaic(u.filter, 4, false, 0x33, 0);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0x33);
}

TEST(GreyWorld, MeasuresOverWholeBlocks)
{
    // Even a flat plane does not give 128 for red and blue over these blocks. Type 0 exchanges the
    // two gains, and type 4, which the colour kernels ignore, is measured with the same result as
    // type 2.
    struct Case {
        int type, red, green, blue;
    } cases[] = {{2, 122, 128, 133}, {0, 133, 128, 122}, {3, 122, 128, 133}, {4, 122, 128, 133}};
    for (const Case& c : cases) {
        CFilterBayer filter;
        LoadPlane(filter, 21, 8, std::vector<uint8_t>(21 * 8, 100));
        // Starting at -1 exposes a gain that was left unwritten although the call reported
        // success.
        int r = -1, g = -1, b = -1;
        ASSERT_TRUE(filter.MeasureWhiteBalance(0, nullptr, c.type, 0, &r, &g, &b));
        EXPECT_EQ(r, c.red);
        EXPECT_EQ(g, c.green);
        EXPECT_EQ(b, c.blue);
    }
}

TEST(GreyWorld, DarkRedSitesGiveLargeRedGain)
{
    // Type 2: red on even rows and columns.
    std::vector<uint8_t> samples = RedSitesFrame(32, 8, 255, 1);
    CFilterBayer filter;
    LoadPlane(filter, 32, 8, samples);
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(filter.MeasureWhiteBalance(0, nullptr, 2, 0, &r, &g, &b));
    // Green is the reference and keeps 128; red gets 128 * 255 / 1 = 32640.
    EXPECT_EQ(r, 32640);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 128);

    // Far less red than green: the gain stops at 16 bits instead of wrapping.
    samples = RedSitesFrame(32, 8, 255, 0);
    samples[2 * 32 + 2] = 1;  // rows 0 and 1 take the mirrored border
    LoadPlane(filter, 32, 8, samples);
    ASSERT_TRUE(filter.MeasureWhiteBalance(0, nullptr, 2, 0, &r, &g, &b));
    EXPECT_EQ(r, 65535);
}

TEST(GreyWorld, NoSamplesOrBlackKeepsTheGains)
{
    CFilterBayer filter;
    LoadPlane(filter, 32, 8, std::vector<uint8_t>(32 * 8, 0));
    // Uneven starting gains show that a failed measurement leaves them alone instead of resetting
    // them to 128.
    int r = 200, g = 128, b = 90;
    EXPECT_FALSE(filter.MeasureWhiteBalance(0, nullptr, 2, 0, &r, &g, &b));
    EXPECT_EQ(r, 200);
    EXPECT_EQ(b, 90);
    CFilterBayer oneRow;
    // A single row cannot fill a block two rows high, so there is nothing to measure although the
    // samples are not black.
    LoadPlane(oneRow, 32, 1, std::vector<uint8_t>(32, 90));
    EXPECT_FALSE(oneRow.MeasureWhiteBalance(0, nullptr, 2, 0, &r, &g, &b));
    EXPECT_EQ(r, 200);
}

}  // namespace

#include <random>

#include "DemosaicRows.h"

namespace {

// The vector form against the scalar definition, over random frames and
// settings, widths with row tails, and 16-bit wrapping matrices.
TEST(DemosaicKernel, VectorFormGivesTheScalarBytes)
{
    std::mt19937 rng(99);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    uint8_t gamma[256];
    // A falling curve from 255 to 128 differs from the identity, so a skipped or misplaced lookup
    // shows.
    for (int i = 0; i < 256; ++i)
        gamma[i] = static_cast<uint8_t>(255 - i / 2);
    for (int round = 0; round < 60; ++round) {
        const int width = pick(1, 70), height = pick(1, 12);
        CFilterBayer filter;
        std::vector<uint8_t> samples(static_cast<size_t>(width) * height);
        for (auto& s : samples)
            s = static_cast<uint8_t>(pick(0, 255));
        LoadPlane(filter, width, height, samples);
        // The arguments hold plain pointers to the filter's plane, signs and gamma, so these must
        // outlive both kernel calls.
        sablon::KernelArgs a = {};
        a.origin = filter.GetOrigin();
        a.width = width;
        a.height = height;
        a.stride = filter.GetPlaneStride();
        uint8_t signs[16];
        // Three in four gains stay near usual values; the rest span 16 bits to reach saturation.
        for (int c = 0; c < 3; ++c)
            a.gain[c] = static_cast<unsigned>(pick(0, 3) ? pick(0, 400) : pick(0, 65535));
        for (int k = 0; k < 16; ++k) {
            a.magnitude[k] = static_cast<unsigned>(pick(0, 2) ? pick(0, 130) : pick(0, 65535));
            signs[k] = static_cast<uint8_t>(pick(0, 1));
        }
        a.signs = signs;
        a.gamma = gamma;
        // Sixty rounds take the five variants in turn, twelve times each.
        const auto variant = static_cast<CFilterBayer::Variant>(round % 5);
        const int type = pick(0, 3);
        // Both buffers start with the same fill and 64 extra bytes, so comparing them whole also
        // catches unwritten pixels and writes past the frame that differ.
        std::vector<uint8_t> scalar(4 * samples.size() + 64, 0x77), vector(scalar);
        a.output = scalar.data();
        sablon::DemosaicRowsScalar(a, type, variant);
        a.output = vector.data();
        if (!sablon::DemosaicRowsSse2(a, type, variant))
            GTEST_SKIP() << "no SSE2 form in this build";
        ASSERT_EQ(scalar, vector) << width << "x" << height << " type " << type << " variant " << variant;
    }
}

}  // namespace
