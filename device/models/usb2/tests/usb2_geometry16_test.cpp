/*
 * Checks line lengths, frame geometry, readout bits and exposure limits of three sensor families
 * with plain numbers, without a camera. A window width is first turned into a line length, which
 * has a lower bound, and the geometry functions then take that length with the row count. They
 * return the pitch, the offset of the first pixel and a sample count rounded up to whole blocks of
 * 1024. A wrong line length would therefore shift every later row of the picture.
 */
#include <gtest/gtest.h>

#include "device/models/usb2/Usb2Geometry16.h"

using namespace mirel;

TEST(Sensor4MGeometry, LineLengthOffsetAndSampleCount)
{
    struct Case {
        // Wide windows add 112 to the width, as in 3856 + 112 = 3968, and at code 0 a width of
        // 1000 is raised to 1192.
        int code, width, line;
    } lines[] = {
        {0, 3856, 3968}, {2, 964, 1308},  {1, 1928, 2040}, {0, 1000, 1192},
        {1, 1079, 1193}, {0, 1080, 1192}, {1, 1080, 1192}, {3, 500, 1192},
    };
    for (const Case& c : lines)
        EXPECT_EQ(Sensor4MLineLength(c.code, c.width), c.line) << c.code << " " << c.width;

    const Usb2FrameGeometry full = Sensor4MGeometry(3968, 2764);
    EXPECT_EQ(full.linePitch, 3968);
    // Two whole lines and 5 samples come before the picture: 2 x 3968 + 5.
    EXPECT_EQ(full.firstPixelOffset, 7941);
    EXPECT_EQ(full.sampleCount, 10976256);  // 3968 x 2766 + 5, next 1024
}

TEST(Sensor4MGeometry, ReadoutModeKeepsTheMirrors)
{
    EXPECT_EQ(Sensor4MReadoutMode(0, false, false), 0x241);
    EXPECT_EQ(Sensor4MReadoutMode(1, false, false), 0x2C3);
    EXPECT_EQ(Sensor4MReadoutMode(2, true, false), 0x43C7);
    EXPECT_EQ(Sensor4MReadoutMode(0, false, true), 0x8241);
    // An unknown code reads out like code 0, 0x241, and still keeps both mirror bits, 0x4000 and
    // 0x8000.
    EXPECT_EQ(Sensor4MReadoutMode(5, true, true), 0xC241);
}

TEST(Sensor3488Geometry, LineLengthOffsetAndSampleCount)
{
    struct Case {
        int code, W, w, line;
    } lines[] = {
        {2, 3488, 872, 1720},                          // 60 + 872 raised to 1780 - 60
        {0, 3488, 3488, 3548}, {0, 1000, 1000, 1720},  // the shortest line
        {1, 3488, 1744, 1804}, {1, 1000, 500, 1220},   // the margin grows with a narrow window
    };
    for (const Case& c : lines)
        EXPECT_EQ(Sensor3488LineLength(c.code, c.W, c.w), c.line) << c.code << " " << c.W << " " << c.w;

    const Usb2FrameGeometry g = Sensor3488Geometry(3548, 2616);
    // Also two lines and 5 samples: 2 x 3548 + 5.
    EXPECT_EQ(g.firstPixelOffset, 7101);
    EXPECT_EQ(g.sampleCount, 9288704);  // 3548 x 2618 + 5, next 1024
}

// A 16-bit exposure register never takes a long exposure as a short one.
TEST(WideExposure, HeldAtTheLongestTheRegisterReaches)
{
    EXPECT_EQ(WideExposure(1000), 1000);
    EXPECT_EQ(WideExposure(0xFFFF), 0xFFFF);
    EXPECT_EQ(WideExposure(0x10000), 0xFFFF);
    EXPECT_EQ(WideExposure(0xFFFFF), 0xFFFF);
    EXPECT_EQ(Sensor4MExposureTiming(1000, 3856), 15455);
    // The limit applies after the conversion to sensor timing, since the result is what has to fit
    // in 16 bits.
    EXPECT_EQ(Sensor4MExposureTiming(0xFFFF, 3856), 0xFFFF);
    EXPECT_EQ(Sensor4MExposureTiming(1, 4), 159);
}

TEST(Sensor4384Geometry, NarrowWindowsKeepTheShortestLine)
{
    EXPECT_EQ(Sensor4384OutputWidth(1000), 1224);
    EXPECT_EQ(Sensor4384OutputWidth(1224), 1224);
    EXPECT_EQ(Sensor4384OutputWidth(4384), 4384);
    // The geometry expects the output width with 312 added, and no whole lines precede the
    // picture, so the offset is only 5.
    const Usb2FrameGeometry g = Sensor4384Geometry(1224 + 312, 100);
    EXPECT_EQ(g.linePitch, 1536);
    EXPECT_EQ(g.firstPixelOffset, 5);
    EXPECT_EQ(g.sampleCount, 154624);  // 1536 x 100 + 5, next 1024
    EXPECT_EQ(Sensor4384Geometry(2348, 1644).sampleCount, 3860480);
}
