/*
 * Checks the frame arithmetic of three sensor kinds whose registers are set bytewise or by page.
 * Window sizes and subsample codes go in; skip or binning bits and the frame layout come out.
 * Every sample count is a whole number of 1024 blocks, so small frames carry padding.
 */
#include <gtest/gtest.h>

#include "device/models/usb2/Usb2GeometrySoc.h"

using namespace mirel;

TEST(Usb2GeometrySoc, TwoByteFramesOfTheByteRegisterSensors)
{
    struct Case {
        // The codes act separately on each axis, and here the divisor is the code plus one: code 1
        // halves 1600 to 800, code 2 takes a third of 1200, 400. The pitch is twice the width, at
        // two bytes a pixel.
        int w, h, codeX, codeY;
        int width, height, pitch;
        int64_t samples;
    } cases[] = {
        {1280, 1024, 0, 0, 1280, 1024, 2560, 2 * 1280 * 1024},  // whole blocks already
        {1600, 1200, 0, 0, 1600, 1200, 3200, 2 * 1600 * 1200},
        {1600, 1200, 1, 2, 800, 400, 1600, 640000},
        {101, 3, 0, 0, 101, 3, 202, 1024},  // 606 raised to one block
    };
    for (const Case& c : cases) {
        const Usb2TwoByteFrame f = TwoByteFrame(c.w, c.h, c.codeX, c.codeY);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.geometry.linePitch, c.pitch);
        EXPECT_EQ(f.geometry.firstPixelOffset, 0);
        EXPECT_EQ(f.geometry.sampleCount, c.samples) << c.w << "x" << c.h;
    }
}

TEST(Usb2GeometrySoc, Paged1600SkipAndFrame)
{
    EXPECT_EQ(Paged1600SkipBits(0), 0);
    // Codes 1 to 3 rise by 0x24 each; 0 and anything unknown skip nothing.
    EXPECT_EQ(Paged1600SkipBits(1), 0x90);
    EXPECT_EQ(Paged1600SkipBits(2), 0xB4);
    EXPECT_EQ(Paged1600SkipBits(3), 0xD8);
    EXPECT_EQ(Paged1600SkipBits(4), 0);

    const Usb2FrameGeometry full = Paged1600Geometry(1600, 1200);
    // The width plus 162, for the skipped frame too: 800 + 162 = 962.
    EXPECT_EQ(full.linePitch, 1762);
    EXPECT_EQ(full.firstPixelOffset, 5);
    EXPECT_EQ(full.sampleCount, 2114560);  // 1200 x 1762 + 5, next 1024
    const Usb2FrameGeometry skipped = Paged1600Geometry(800, 600);
    EXPECT_EQ(skipped.linePitch, 962);
    EXPECT_EQ(skipped.sampleCount, 577536);  // 600 x 962 + 5, next 1024
}

TEST(Usb2GeometrySoc, Paged1668BinningAndFrame)
{
    struct Case {
        int code, factor, bits, w, h, pitch, start;
        int64_t samples;
    } cases[] = {
        {0, 1, 0, 1668, 1248, 2192, 0, 2736128},  // 2192 x 1248, next 1024
        {1, 2, 0x0C, 834, 624, 364, 22, 228352},  // 364 x 626 + 22
        {2, 4, 0x30, 417, 312, 370, 0, 116736},   // 370 x 315
        {3, 1, 0, 208, 156, 732, 0, 114688},      // 732 x 156, next 1024
    };
    for (const Case& c : cases) {
        const Paged1668Binning b = Paged1668BinningOf(c.code);
        EXPECT_EQ(b.factor, c.factor);
        EXPECT_EQ(b.bits, c.bits);
        // The geometry gets the factor and not the code. Code 3 has factor 1 and no bits, so it is
        // laid out like the full frame, with the same margin of 524: 1668 + 524 = 2192 and 208 +
        // 524 = 732.
        const Usb2FrameGeometry g = Paged1668Geometry(b.factor, c.w, c.h);
        EXPECT_EQ(g.linePitch, c.pitch) << c.code;
        EXPECT_EQ(g.firstPixelOffset, c.start) << c.code;
        EXPECT_EQ(g.sampleCount, c.samples) << c.code;
    }
}
