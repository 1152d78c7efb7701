#include <gtest/gtest.h>

#include "Usb2Geometry.h"

using namespace mirel;

TEST(Sensor1280Geometry, PitchOffsetAndRoundedSampleCount)
{
    struct Case {
        int width, height, pitch;
        int64_t samples;
    } cases[] = {
        {1280, 1024, 1524, 1561600},  // 1524 x 1024 + 241, next 1024
        {160, 128, 553, 71680},       // narrow: the shortest line
        {308, 10, 553, 6144},
        {309, 10, 553, 6144},         // 309 + 244 = 553 as well
        {310, 10, 554, 6144},
        {1328, 1048, 1572, 1648640},
    };
    for (const Case& c : cases) {
        const Usb2FrameGeometry g = Sensor1280Geometry(c.width, c.height);
        EXPECT_EQ(g.linePitch, c.pitch) << c.width;
        EXPECT_EQ(g.firstPixelOffset, 241);
        EXPECT_EQ(g.sampleCount, c.samples) << c.width << "x" << c.height;
        EXPECT_EQ(g.sampleCount % 1024, 0);
        EXPECT_GE(g.sampleCount, static_cast<int64_t>(c.height) * c.pitch + 241);
    }
}

TEST(Sensor1280Geometry, ShorterTransferCount)
{
    EXPECT_EQ(Sensor1280TransferCount(1280, 1024), 1556480);  // 1522 x 1022 + 241, next 1024
}

TEST(Sensor1280Geometry, RawWindowSkipsTheDarkMargins)
{
    const RawWindow w = Sensor1280RawWindow(0, 0, 1280, 1024);
    EXPECT_EQ(w.x, 20);
    EXPECT_EQ(w.y, 12);
    EXPECT_EQ(w.width, 1279);
    EXPECT_EQ(w.height, 1023);
}

TEST(Sensor1280Subsample, SkipBitsPerCode)
{
    struct Case {
        int code, r30, r32;
    } cases[] = {
        {0, 0xFFFF & 0xFFC3, 0xFFFF & 0xFFE7}, {1, 0xFFC3, 0xFFFF},           {2, 0xFFFF, 0xFFE7},
        {3, 0xFFFF, 0xFFE7},                   {-1, 0xFFC3, 0xFFE7},           {4, 0xFFC3, 0xFFE7},
    };
    for (const Case& c : cases) {
        const ReadoutRegisters r = Sensor1280Subsample(c.code, {0xFFFF, 0xFFFF});
        EXPECT_EQ(r.r30, c.r30) << c.code;
        EXPECT_EQ(r.r32, c.r32) << c.code;
    }
    const ReadoutRegisters three = Sensor1280Subsample(3, {0x0100, 0x8000});
    EXPECT_EQ(three.r30, 0x0130);  // bits 4 and 5 set, the trigger bit kept
    EXPECT_EQ(three.r32, 0x8000);
    const ReadoutRegisters two = Sensor1280Subsample(2, {0, 0x18});
    EXPECT_EQ(two.r30, 0x0C);
    EXPECT_EQ(two.r32, 0);
}

TEST(SubsampleDivisor, PerCode)
{
    const int expected[] = {1, 2, 4, 8, 1};
    for (int code = 0; code < 5; ++code)
        EXPECT_EQ(SubsampleDivisor(code), expected[code]);
    EXPECT_EQ(SubsampleDivisor(-1), 1);
}
