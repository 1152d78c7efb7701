/*
 * Checks the YUV 4:2:0 converters against hand-written bytes: ConvertToSurface, which picks a
 * layout by format code, the packed and BGRX routines called directly, and the bottom-up BGR24
 * plane. Frames are small vectors described by an SYuvFrame, which holds plane pointers, pitches
 * and a size. Destinations are mostly filled with 0xEE first, so that a byte left unwritten, or
 * one written where none belongs, shows up in the comparison. The colour tests use uniform frames,
 * and the layout tests use distinct values per plane, sample or row, so that a swapped order is
 * visible.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "YuvConvert.h"

using namespace Renderkit;

namespace {

// A frame of one colour, with pitches a little wider than its rows.
struct UniformFrame {
    // The members are initialised in declaration order, so u must stay declared before v, whose
    // size is taken from it. For width 3, w / 2 rounds down to 1 and the two extra bytes give a
    // chroma pitch of 3, while height 4 gives two chroma rows: 6 bytes per chroma plane.
    UniformFrame(int32_t w, int32_t h, uint8_t Y, uint8_t U, uint8_t V)
        : w(w), h(h), y(static_cast<size_t>((w + 2) * h), Y), u(static_cast<size_t>((w / 2 + 2) * (h / 2)), U),
          v(u.size(), V)
    {
        for (size_t i = 0; i < u.size(); ++i)
            v[i] = V;
    }
    // The result points into this object's vectors and must not outlive it. The pitches repeat the
    // sums in the constructor, so the two have to change together.
    SYuvFrame frame() const { return {{y.data(), u.data(), v.data()}, {w + 2, w / 2 + 2, w / 2 + 2}, w, h}; }
    int32_t w, h;
    std::vector<uint8_t> y, u, v;
};

// The two paths round differently, mid-grey being 129 in one and 130 in the other, so each has its
// own expected bytes.
struct ColourCase {
    uint8_t y, u, v;
    uint8_t bgrx[3];   // B, G, R in the Direct3D path
    uint8_t bgr24[3];  // B, G, R in the GDI path
};

// With U and V at 128 the GDI value is the high 16 bits of 8 * (Y - 16) * 9576: white gives 8 *
// 219 * 9576 = 16777152, and divided by 65536 that is 255.99, cut to 255.
const ColourCase kColours[] = {
    {128, 128, 128, {129, 129, 129}, {130, 130, 130}},  // mid-grey
    {16, 128, 128, {0, 0, 0}, {0, 0, 0}},               // black
    {235, 128, 128, {253, 253, 253}, {255, 255, 255}},  // white
    {81, 90, 240, {0, 0, 253}, {0, 0, 254}},            // red
    {255, 0, 255, {18, 223, 255}, {19, 225, 255}},
};

}  // namespace

// Every pixel of a uniform frame takes the colour the formulas give, both in
// whole groups (16 wide) and on the per-pixel path (3 wide).
TEST(YuvConvert, ColoursOfBothPathsAndBothGroupings)
{
    for (const ColourCase& c : kColours) {
        for (int32_t w : {16, 3}) {
            SCOPED_TRACE(testing::Message()
                         << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v) << " width " << w);
            const UniformFrame f(w, 4, c.y, c.u, c.v);
            std::vector<uint8_t> bgrx(static_cast<size_t>(4 * w * 4), 0xEE);
            ASSERT_TRUE(ConvertToSurface(kFormatX8R8G8B8, bgrx.data(), 4 * w, f.frame()));
            // The line buffer is one output row plus 4 bytes, 52 for width 16; the refusal test
            // below shows that 51 is too few.
            std::vector<uint8_t> bgr(static_cast<size_t>(3 * w * 4), 0xEE), line(static_cast<size_t>(3 * w + 4));
            ASSERT_TRUE(I420ToBGR24(f.y.data(), w + 2, f.u.data(), f.v.data(), w / 2 + 2, bgr.data(), w, -4, 3 * w,
                                    line.data(), static_cast<int64_t>(line.size())));
            // Neither destination has row padding, so one index runs through the pixels of all
            // four rows.
            for (int32_t i = 0; i < w * 4; ++i) {
                ASSERT_EQ(0, std::memcmp(&bgrx[4 * i], c.bgrx, 3)) << "pixel " << i;
                // The unused fourth byte must be written as 0, not left at its 0xEE fill.
                ASSERT_EQ(0, bgrx[4 * i + 3]);
                ASSERT_EQ(0, std::memcmp(&bgr[3 * i], c.bgr24, 3)) << "pixel " << i;
            }
        }
    }
}

TEST(YuvConvert, PackedByteOrder)
{
    const uint8_t y[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    const uint8_t u[2] = {20, 21}, v[2] = {30, 31};
    const SYuvFrame f{{y, u, v}, {4, 2, 2}, 4, 2};
    std::vector<uint8_t> yuy2(16), uyvy(16);
    ASSERT_TRUE(I420ToYUY2(f, yuy2.data(), 8, 4, 2));
    ASSERT_TRUE(I420ToUYVY(f, uyvy.data(), 8, 4, 2));
    // The frame has a single chroma row, so both luma rows repeat 20, 30, 21, 31; each U and V
    // pair serves two neighbouring pixels.
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 11, 30, 12, 21, 13, 31, 14, 20, 15, 30, 16, 21, 17, 31}), yuy2);
    EXPECT_EQ((std::vector<uint8_t>{20, 10, 30, 11, 21, 12, 31, 13, 20, 14, 30, 15, 21, 16, 31, 17}), uyvy);
}

TEST(YuvConvert, YV12PlanesFollowTheLumaPlane)
{
    const int32_t w = 640, h = 480;
    std::vector<uint8_t> y(w * h, 0), u(w / 2 * h / 2, 1), v(u.size(), 2);
    const SYuvFrame f{{y.data(), u.data(), v.data()}, {w, w / 2, w / 2}, w, h};
    std::vector<uint8_t> surface(w * h * 3 / 2, 0xEE);
    ASSERT_TRUE(ConvertToSurface(kFormatYV12, surface.data(), w, f));
    // Luma fills 640 * 480 = 307200 bytes, then each chroma plane takes 320 * 240 = 76800. V comes
    // first, at 307200 to 383999, and U follows from 384000, the reverse of the order in
    // SYuvFrame.
    EXPECT_EQ(0, surface[307199]);
    EXPECT_EQ(2, surface[307200]);
    EXPECT_EQ(2, surface[383999]);
    EXPECT_EQ(1, surface[384000]);
    EXPECT_EQ(1, surface.back());
}

// The GDI plane is bottom-up: its first row is the frame's last; the last row
// is built in the line buffer and copied into place.
TEST(YuvConvert, BGR24RowsBottomUpWithTheLastThroughTheLineBuffer)
{
    const int32_t w = 8, h = 4;
    // Neutral chroma makes B, G and R equal, so one grey value describes a whole row.
    std::vector<uint8_t> y(w * h), u(w / 2 * h / 2, 128), v(u.size(), 128);
    for (int32_t row = 0; row < h; ++row)
        std::memset(&y[row * w], 16 + 60 * row, w);
    std::vector<uint8_t> plane(3 * w * h + 16, 0xEE), line(3 * w + 4, 0);
    ASSERT_TRUE(I420ToBGR24(y.data(), w, u.data(), v.data(), w / 2, plane.data(), w, -h, 3 * w, line.data(),
                            static_cast<int64_t>(line.size())));
    // Row 1, for example, has 8 * 60 * 9576 = 4596480, and divided by 65536 that is 70.1, cut to
    // 70.
    const uint8_t grey[h] = {0, 70, 140, 210};  // high16(8·(Y−16)·9576) for Y = 16, 76, 136, 196
    for (int32_t outRow = 0; outRow < h; ++outRow)
        for (int32_t i = 0; i < 3 * w; ++i)
            ASSERT_EQ(grey[h - 1 - outRow], plane[3 * w * outRow + i]) << outRow;
    EXPECT_EQ(0, std::memcmp(line.data(), &plane[3 * w * (h - 1)], 3 * w));
    for (size_t i = 3 * w * h; i < plane.size(); ++i)
        ASSERT_EQ(0xEE, plane[i]) << "past the plane";
}

// Frames that do not fit their planes or their destination are refused
// before a byte is written.
TEST(YuvConvert, RefusesWhatDoesNotFit)
{
    // Width 16 needs a luma pitch of at least 16 and a chroma pitch of at least 8; the short
    // pitches below miss by one.
    const UniformFrame good(16, 4, 100, 110, 120);
    struct Case {
        const char* what;
        uint32_t format;
        int32_t dstPitch;
        SYuvFrame frame;
    };
    // Each copy shares the planes of good and gets one field spoilt, so a refusal can be put down
    // to that field.
    SYuvFrame noY = good.frame(), shortY = good.frame(), shortChroma = good.frame(), noU = good.frame(),
              negative = good.frame(), zero = good.frame(), shortV = good.frame();
    noY.plane[0] = nullptr;
    shortY.pitch[0] = 15;
    shortChroma.pitch[1] = 7;
    noU.plane[1] = nullptr;
    negative.pitch[0] = -18;
    zero.width = 0;
    shortV.pitch[2] = 7;  // only the YV12 copy reads V with its own pitch
    const Case cases[] = {
        {"no Y plane", kFormatX8R8G8B8, 64, noY},
        {"Y pitch below the width", kFormatYUY2, 32, shortY},
        {"chroma pitch below half the width", kFormatUYVY, 32, shortChroma},
        {"no U plane", kFormatX8R8G8B8, 64, noU},
        {"negative pitch", kFormatYV12, 16, negative},
        {"zero width", kFormatX8R8G8B8, 64, zero},
        {"V pitch below half the width", kFormatYV12, 16, shortV},
        {"surface rows too short (BGRX)", kFormatX8R8G8B8, 63, good.frame()},
        {"surface rows too short (YUY2)", kFormatYUY2, 31, good.frame()},
        {"surface rows too short (YV12)", kFormatYV12, 15, good.frame()},
        {"unknown format", 21, 64, good.frame()},
    };
    for (const Case& c : cases) {
        // 512 bytes is twice the largest surface here, 64 * 4 for BGRX, and the whole buffer is
        // compared afterwards.
        std::vector<uint8_t> dst(64 * 8, 0xEE);
        EXPECT_FALSE(ConvertToSurface(c.format, dst.data(), c.dstPitch, c.frame)) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(dst.size(), 0xEE), dst) << c.what;
    }
    std::vector<uint8_t> plane(3 * 16 * 4), line(3 * 16 + 3);
    EXPECT_FALSE(I420ToBGR24(good.y.data(), 18, good.u.data(), good.v.data(), 10, plane.data(), 16, -4, 48, line.data(),
                             static_cast<int64_t>(line.size())))
        << "line buffer without its slack";
    EXPECT_FALSE(
        I420ToBGR24(good.y.data(), 18, good.u.data(), good.v.data(), 10, plane.data(), 16, -4, 47, line.data(), 52))
        << "rows shorter than the pixels";
}

// A flipped BGRX conversion puts the first row at the bottom.
TEST(YuvConvert, BGRXFlip)
{
    const int32_t w = 16, h = 2;
    std::vector<uint8_t> y(w * h), u(w / 2, 128), v(w / 2, 128);
    std::memset(y.data(), 16, w);
    std::memset(y.data() + w, 235, w);
    std::vector<uint8_t> dst(4 * w * h);
    ASSERT_TRUE(I420ToBGRX(dst.data(), 4 * w, y.data(), u.data(), v.data(), w, w / 2, w, h, true));
    // White, the frame's second row, now comes first with the Direct3D path's 253, and the black
    // first row starts one pitch later, at byte 64.
    EXPECT_EQ(253, dst[0]);
    EXPECT_EQ(0, dst[4 * w]);
}
