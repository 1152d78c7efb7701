// Raw frame conversion: the raw Bayer chain of both buffers, the other
// source formats, and what a conversion must never write.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image_test_util.h"

using namespace sablontest;

namespace {

// The fixed seed makes the frame the same on each run.
std::vector<uint8_t> RandomFrame(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Restores the processor word a test replaced.
struct CpuOverride {
    // Members are initialised before the constructor body runs, so this reads the old word before
    // the override replaces it.
    int saved = GetCpuFeatures();
    explicit CpuOverride(int features) { OverrideCpuFeaturesForTest(features); }
    ~CpuOverride() { OverrideCpuFeaturesForTest(saved); }
};

class Conversion : public ::testing::Test {
protected:
    CSablonImageImpl32 image{1};
};

TEST_F(Conversion, TenBitSamplesKeepTheirTopEightBits)
{
    image.SetEightBitTransfer(false);
    image.SetKeepRawData(true);
    SetRawGeometry(image, 16, 8);
    ASSERT_EQ(image.GetRawStride(), 32);
    std::vector<uint8_t> raw(2 * 16 * 8, 0);
    raw[0] = 0xFF, raw[1] = 0x03;  // 0x03FF
    raw[2] = 0x04, raw[3] = 0x00;  // 0x0004
    raw[4] = 0x00, raw[5] = 0x02;  // 0x0200
    // Converts in place: each sample is shifted right by two and packed into one byte, so 0x03FF,
    // 0x0004 and 0x0200 end up as 255, 1 and 128 in the first three bytes.
    image.ConvertRawFrame(raw.data());
    EXPECT_EQ(raw[0], 255);
    EXPECT_EQ(raw[1], 1);
    EXPECT_EQ(raw[2], 128);
    // The kept copy is the frame as it came, before the reduction.
    const uint8_t* kept = image.GetRawData();
    EXPECT_EQ(kept[0], 0xFF);
    EXPECT_EQ(kept[1], 0x03);
    EXPECT_EQ(kept[5], 0x02);
}

TEST_F(Conversion, DotFilterReplacesOnlyOutliers)
{
    SetRawGeometry(image, 16, 16);
    image.SetDotFilterThreshold(15);
    image.SetDotFilterEnabled(1);
    // The filter runs in place from the top left, so the outlier sits where
    // none of its neighbours has been filtered before it.
    std::vector<uint8_t> raw(16 * 16, 100);
    // This sample is 100 away from its neighbours, beyond the threshold of 15. The next one is 10
    // away and has to survive.
    raw[2 * 16 + 2] = 200;
    raw[6 * 16 + 11] = 110;
    image.ConvertRawFrame(raw.data());
    EXPECT_EQ(raw[2 * 16 + 2], 100);
    EXPECT_EQ(raw[6 * 16 + 11], 110);
    EXPECT_EQ(raw[2 * 16 + 4], 100);

    // Disabled, the threshold does nothing.
    image.SetDotFilterEnabled(0);
    // The first conversion repaired the caller's buffer itself, so the outlier must be put back
    // before the second run.
    raw[2 * 16 + 2] = 200;
    image.ConvertRawFrame(raw.data());
    EXPECT_EQ(raw[2 * 16 + 2], 200);
}

TEST_F(Conversion, LinesReadFromBothEndsAreReordered)
{
    SetRawGeometry(image, 10, 8);
    image.SetPixelPacking(1);
    // Even positions count up from the left end and odd ones count down from the right end. Once
    // reordered, position x holds x.
    const uint8_t line[10] = {0, 9, 1, 8, 2, 7, 3, 6, 4, 5};
    std::vector<uint8_t> raw;
    for (int y = 0; y < 8; ++y)
        raw.insert(raw.end(), line, line + 10);
    image.ConvertRawFrame(raw.data());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(raw[y * 10 + x], x) << y;
}

TEST_F(Conversion, LinesLongerThanTheOldWorkLineReorder)
{
    const int n = 5000;
    SetRawGeometry(image, n, 8);
    image.SetPixelPacking(1);
    std::vector<uint8_t> raw(static_cast<size_t>(n) * 8);
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < n / 2; ++k) {
            // Position 2k takes sample k and position 2k + 1 takes sample n - 1 - k, kept modulo
            // 256. For k = 0 that is 0 and 4999, stored as 135.
            raw[y * n + 2 * k] = static_cast<uint8_t>(k);
            raw[y * n + 2 * k + 1] = static_cast<uint8_t>(n - 1 - k);
        }
    image.ConvertRawFrame(raw.data());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < n; ++x)
            ASSERT_EQ(raw[y * n + x], static_cast<uint8_t>(x)) << y;
}

TEST_F(Conversion, UniformLevelThroughTheTwoByTwoPath)
{
    // Runs the 2 x 2 code in its SSE2 form and in its plain form.
    for (int features : {static_cast<int>(kCpuSse2), 0}) {
        CpuOverride cpu(features);
        for (bool colorful : {true, false}) {
            // Method 2 stays off the filter's route even when SSE2 is present.
            image.SetBayerDecodingMethod(2);
            image.SetColorful(colorful);
            SetRawGeometry(image, 32, 16);
            std::vector<uint8_t> raw(32 * 16, 80);
            image.ConvertRawFrame(raw.data());
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x) {
                    const Bgra p = PixelAt(image.GetBits(), 32, y, x);
                    ASSERT_EQ(p.b, 80) << y << "," << x;
                    ASSERT_EQ(p.g, 80);
                    ASSERT_EQ(p.r, 80);
                    ASSERT_EQ(p.a, 255);
                }
        }
    }
}

TEST_F(Conversion, WithoutSse2EveryMethodIsTheTwoByTwo)
{
    SetRawGeometry(image, 40, 20);
    // Unequal gains and a random frame make differences in rounding visible, which a flat frame
    // would hide.
    image.SetRedGain(300);
    image.SetBlueGain(90);
    const std::vector<uint8_t> frame = RandomFrame(40 * 20, 7);
    auto convert = [&](int method) {
        image.SetBayerDecodingMethod(method);
        // Each run gets a fresh copy, because a conversion may change the raw buffer it is given.
        std::vector<uint8_t> raw = frame;
        image.ConvertRawFrame(raw.data());
        return std::vector<uint8_t>(image.GetBits(), image.GetBits() + 4 * 40 * 20);
    };
    {
        // The inner block ends the override, so the conversions after it run with the machine's
        // own features. Those must include SSE2 for the inequality below to hold.
        CpuOverride cpu(kCpuMmx | kCpuSse);
        EXPECT_EQ(convert(0), convert(1));
    }
    // With SSE2 the methods take different roads, and the two forms of the
    // 2 x 2 differ in their rounding.
    const auto fiveByFive = convert(0);
    const auto sse2Form = convert(1);
    EXPECT_NE(fiveByFive, sse2Form);
    // Stays in force to the end of the test, so the last conversion takes the plain form of the 2
    // x 2.
    CpuOverride cpu(0);
    EXPECT_NE(convert(1), sse2Form);
}

TEST(GammaTables, ZeroIsNoneAndOutOfRangeIs120)
{
    CFilterBayer filter;
    filter.SelectGammaTable(0);
    EXPECT_EQ(filter.GetCurrentGammaTable(), nullptr);
    filter.SelectGammaTable(120);
    const uint8_t* table120 = filter.GetCurrentGammaTable();
    ASSERT_NE(table120, nullptr);
    EXPECT_EQ(table120[255], 255);
    EXPECT_EQ(table120[128], 111);  // trunc(255 * (128 / 255)^1.2)
    // Comparing pointers shows that 250 and -1 select the very table of 120, not one with equal
    // contents.
    for (int gamma : {250, -1}) {
        filter.SelectGammaTable(gamma);
        EXPECT_EQ(filter.GetCurrentGammaTable(), table120) << gamma;
    }
    // Gamma 100 means an exponent of 1.0, so each level maps to itself.
    filter.SelectGammaTable(100);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(filter.GetCurrentGammaTable()[i], i);
}

TEST_F(Conversion, Yuv422GreyIsGrey)
{
    image.SetOutputFormat(5);
    image.SetSourceFormat(6);
    image.SetWidth(2);
    image.SetHeight(1);
    // The full width counts bytes here: two pixels share one group of four.
    image.SetFullWidth(4);
    image.AllocateBuffers();
    std::vector<uint8_t> raw = {128, 128, 128, 128};
    image.ConvertRawFrame(raw.data());
    for (int x = 0; x < 2; ++x) {
        const Bgra p = PixelAt(image.GetBits(), 2, 0, x);
        EXPECT_EQ(p.b, 128);
        EXPECT_EQ(p.g, 128);
        EXPECT_EQ(p.r, 128);
        EXPECT_EQ(p.a, 255);
    }
}

TEST_F(Conversion, Yuv422ColourPixelsTakeTheirGroupsUAndV)
{
    // One group Y0 U Y1 V: both pixels share U and V, each keeps its Y.
    struct Case {
        uint8_t y0, u, y1, v;
        uint32_t first, second;
    } cases[] = {
        {128, 128, 128, 128, 0xFF808080u, 0xFF808080u},
        {0, 0, 255, 0, 0xFF008700u, 0xFF6DFF1Cu},
        {255, 128, 0, 255, 0xFFFFA4FFu, 0xFF900000u},
    };
    image.SetOutputFormat(5);
    image.SetSourceFormat(6);
    image.SetWidth(2);
    image.SetHeight(1);
    image.SetFullWidth(4);
    image.AllocateBuffers();
    for (const Case& c : cases) {
        std::vector<uint8_t> raw = {c.y0, c.u, c.y1, c.v};
        image.ConvertRawFrame(raw.data());
        uint32_t pixels[2];
        // Copying the bytes avoids reading them through a cast pointer. Blue comes first in
        // memory, so it is the low byte on a little-endian machine.
        std::memcpy(pixels, image.GetBits(), sizeof pixels);
        EXPECT_EQ(pixels[0], c.first) << int(c.y0) << " " << int(c.u) << " " << int(c.v);
        EXPECT_EQ(pixels[1], c.second) << int(c.y1) << " " << int(c.u) << " " << int(c.v);
        // The frame conversion must agree with the function for a single pixel.
        EXPECT_EQ(pixels[0], SablonYuvPixel(c.y0, c.u, c.v));
    }
}

TEST_F(Conversion, Yuv422WithoutColourInterleavesTwoFields)
{
    image.SetOutputFormat(5);
    image.SetSourceFormat(6);
    image.SetColorful(false);
    image.SetWidth(4);
    image.SetHeight(4);
    image.SetFullWidth(8);
    // Two fields of two lines each, one after the other.
    image.SetPixelPacking(1 * 8);
    image.AllocateBuffers();
    std::vector<uint8_t> raw(32);
    for (int line = 0; line < 4; ++line)
        std::memset(raw.data() + 8 * line, 10 * (line + 1), 8);
    image.ConvertRawFrame(raw.data());
    const int want[4] = {10, 30, 20, 40};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(PixelAt(image.GetBits(), 4, y, 3).g, want[y]) << y;
}

TEST_F(Conversion, GreyCopyFillsWholeGroupsOfFour)
{
    image.SetColorful(false);
    // 750 is 187 groups of four and two columns over. Columns 748 and 749 are not written and
    // still show the 0xFF of the fresh buffer.
    SetRawGeometry(image, 750, 2, 1);
    std::vector<uint8_t> raw(750 * 2, 7);
    image.ConvertRawFrame(raw.data());
    EXPECT_EQ(PixelAt(image.GetBits(), 750, 1, 747).g, 7);
    EXPECT_EQ(PixelAt(image.GetBits(), 750, 1, 747).a, 0);
    EXPECT_EQ(PixelAt(image.GetBits(), 750, 1, 748).g, 0xFF);
    EXPECT_EQ(PixelAt(image.GetBits(), 750, 1, 749).g, 0xFF);
}

TEST_F(Conversion, AutoWhiteBalanceGainsAreClampedAndKept)
{
    SetRawGeometry(image, 32, 8);
    image.SetBayerMode(2);
    image.SetAutoWhiteBalance(1);
    // A red-poor scene: almost nothing on the red sites.
    std::vector<uint8_t> raw = RedSitesFrame(32, 8, 255, 0);
    // One of the 64 red sites holds 1, so the red mean is 1/64 and the gain would be 255 x 64 x
    // 128 = 2088960, which is clamped to 65535. A mean of exactly 0 would fail the measurement
    // instead.
    raw[2 * 32 + 2] = 1;
    image.ConvertRawFrame(raw.data());
    EXPECT_EQ(image.GetRedGain(), 65535);
    EXPECT_EQ(image.GetBlueGain(), 128);
    // Gain 65535 turns every non-zero red into full red.
    EXPECT_EQ(PixelAt(image.GetBits(), 32, 2, 2).r, 255);

    // Gains set by hand replace the measured ones, so the black frame shows that a failed
    // measurement stores nothing.
    image.SetRedGain(200);
    image.SetBlueGain(90);
    std::vector<uint8_t> black(32 * 8, 0);
    image.ConvertRawFrame(black.data());
    EXPECT_EQ(image.GetRedGain(), 200);
    EXPECT_EQ(image.GetGreenGain(), 128);
    EXPECT_EQ(image.GetBlueGain(), 90);
}

TEST_F(Conversion, SharpeningLeavesFlatAreasAlone)
{
    SetRawGeometry(image, 32, 16);
    image.SetSharpness(100);
    std::vector<uint8_t> raw(32 * 16, 60);
    image.ConvertRawFrame(raw.data());
    for (int i = 0; i < 32 * 16; ++i)
        ASSERT_EQ(image.GetBits()[4 * i + 1], 60);
    // A bright right half: the dark side of the step gets darker, the
    // bright side brighter.
    image.SetBayerDecodingMethod(1);
    // Without colour, the step is the same in each channel and reading green is enough.
    image.SetColorful(false);
    for (int y = 0; y < 16; ++y)
        std::memset(raw.data() + y * 32 + 16, 160, 16);
    image.ConvertRawFrame(raw.data());
    // Column 15 is the last dark one and column 16 the first bright one, where the overshoot on
    // each side shows.
    EXPECT_LT(PixelAt(image.GetBits(), 32, 8, 15).g, 60);
    EXPECT_GT(PixelAt(image.GetBits(), 32, 8, 16).g, 160);
}

TEST(Conversion24, TwoByTwoWithItsOwnGainsAndBlackEdges)
{
    CSablonImageImpl24 image(1);
    image.SetOutputFormat(4);
    image.SetWidth(40);
    image.SetHeight(12);
    image.SetFullWidth(40);
    image.SetFullHeight(12);
    image.AllocateBuffers();
    std::vector<uint8_t> raw(40 * 12, 80);
    image.ConvertRawFrame(raw.data());
    const uint8_t* bits = image.GetBits();
    const int stride = image.GetStride();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) {
            // Rows are found by the image's own stride, which need not equal three bytes times the
            // width.
            const uint8_t* p = bits + y * stride + 3 * x;
            // Two rows at the top and bottom, two columns on the left and one on the right stay
            // black.
            const bool computed = y >= 2 && y <= 9 && x >= 2 && x <= 38;
            // Red gain 128 / 1.28 = 100, blue 128 x 1.28 = 163, green none.
            ASSERT_EQ(p[0], computed ? 101 : 0) << y << "," << x;
            ASSERT_EQ(p[1], computed ? 80 : 0);
            ASSERT_EQ(p[2], computed ? 62 : 0);
        }
}

TEST(Conversion24, MeasuresOnTheRawFrame)
{
    CSablonImageImpl24 image(1);
    image.SetOutputFormat(4);
    image.SetWidth(16);
    image.SetHeight(8);
    image.SetFullWidth(16);
    image.SetFullHeight(8);
    image.SetBayerMode(2);
    image.SetAutoWhiteBalance(1);
    image.AllocateBuffers();
    std::vector<uint8_t> raw = RedSitesFrame(16, 8, 120, 60);
    image.ConvertRawFrame(raw.data());
    // The red sites hold 60 against 120 elsewhere, so red needs 128 x 120 / 60 = 256.
    EXPECT_EQ(image.GetRedGain(), 256);
    EXPECT_EQ(image.GetBlueGain(), 128);

    // Two-byte samples: a frame without a bright neutral pixel gives the
    // starting gains.
    image.SetEightBitTransfer(false);
    std::vector<uint8_t> dark(2 * 16 * 8, 0);
    // Unlike the 32-bit image, which keeps its gains on a black frame, this one goes back to 128,
    // 100 and 128, so the 256 measured before must be gone.
    image.ConvertRawFrame(dark.data());
    EXPECT_EQ(image.GetRedGain(), 128);
    EXPECT_EQ(image.GetGreenGain(), 100);
    EXPECT_EQ(image.GetBlueGain(), 128);
}

TEST_F(Conversion, NothingIsWrittenBeyondTheBuffers)
{
    // The geometry grew after allocation: nothing converts.
    SetRawGeometry(image, 16, 8);
    std::vector<uint8_t> before(image.GetBits(), image.GetBits() + 16 * 8 * 4);
    // AllocateBuffers is deliberately not called: the buffer still has 16 x 8 x 4 = 512 bytes,
    // while the new geometry would need 8192.
    image.SetWidth(64);
    image.SetHeight(32);
    image.SetFullWidth(64);
    std::vector<uint8_t> raw(64 * 32, 9);
    image.ConvertRawFrame(raw.data());
    EXPECT_EQ(0, std::memcmp(before.data(), image.GetBits(), before.size()));

    // A 32-bit buffer with 24-bit output holds three bytes a pixel; its
    // Bayer chain writes four, so it writes nothing.
    SetRawGeometry(image, 16, 8, 4);
    std::vector<uint8_t> frame(16 * 8, 9);
    image.ConvertRawFrame(frame.data());
    // The untouched buffer still shows its fill of 0xFF over all 384 bytes.
    for (int i = 0; i < 16 * 8 * 3; ++i)
        ASSERT_EQ(image.GetBits()[i], 0xFF);

    // YUV 4:2:2 colour needs four bytes a pixel too.
    image.SetSourceFormat(6);
    image.SetOutputFormat(0);
    image.AllocateBuffers();
    std::vector<uint8_t> yuv(16 * 8 * 2, 128);
    // No expectation follows: the call has to return without writing past the three bytes a pixel
    // that were allocated.
    image.ConvertRawFrame(yuv.data());
}

}  // namespace

namespace {

TEST_F(Conversion, OtherSourceFormatsAndRawPassThrough)
{
    // YUV 4:2:0: line pairs Y00 Y01 V / Y10 U Y11 per 2 x 2 block.
    image.SetOutputFormat(5);
    image.SetSourceFormat(7);
    image.SetWidth(2);
    image.SetHeight(2);
    image.AllocateBuffers();
    // Both chroma bytes are 128, which is neutral, so each pixel becomes the grey of its own Y.
    std::vector<uint8_t> yuv = {10, 20, 128, 30, 128, 40};
    image.ConvertRawFrame(yuv.data());
    const int greys[4] = {10, 20, 30, 40};
    for (int k = 0; k < 4; ++k) {
        const Bgra p = PixelAt(image.GetBits(), 2, k / 2, k % 2);
        EXPECT_EQ(p.r, greys[k]);
        EXPECT_EQ(p.b, greys[k]);
        EXPECT_EQ(p.a, 255);
    }

    // 24-bit lines, raw line length bytes apart, into 32 bits.
    image.SetSourceFormat(4);
    image.SetWidth(2);
    image.SetHeight(2);
    // Each line has six bytes of pixels and two of padding. Ignoring the line length would shift
    // the second row.
    image.SetFullWidth(8);
    image.AllocateBuffers();
    std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    image.ConvertRawFrame(bgr.data());
    const Bgra last = PixelAt(image.GetBits(), 2, 1, 1);
    // The last pixel is 10, 11, 12 in the source, so blue, green and red keep their order and
    // alpha is added.
    EXPECT_EQ(last.b, 10);
    EXPECT_EQ(last.g, 11);
    EXPECT_EQ(last.r, 12);
    EXPECT_EQ(last.a, 255);

    // Raw output: two-byte samples pass through unchanged, row by row.
    image.SetSourceFormat(0);
    image.SetOutputFormat(0);
    image.SetEightBitTransfer(false);
    image.SetWidth(3);
    image.SetHeight(2);
    // Lines hold four samples and three of them are shown.
    image.SetFullWidth(4);
    image.AllocateBuffers();
    ASSERT_EQ(image.GetStride(), 6);
    std::vector<uint8_t> raw(2 * 4 * 2);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i);
    image.ConvertRawFrame(raw.data());
    // Bytes 6 and 7 are the unused fourth sample of the first line, so the second row starts at 8.
    const uint8_t want[12] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(0, std::memcmp(image.GetBits(), want, sizeof want));
}

}  // namespace
