/*
 * Checks the layout and register arithmetic of several sensors against worked numbers, without a
 * camera. From a window and a subsample code the functions derive the line pitch, the offset of
 * the first pixel and a sample count rounded up to whole blocks; others derive skip bits, gain
 * words and pin maps. The register helpers take the present register values and change only their
 * own fields, so mirror or trigger bits held in the same register survive. Some sensors also have
 * a second, shorter transfer count next to the sample count.
 */
#include <gtest/gtest.h>

#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

TEST(Sensor1280Geometry, PitchOffsetAndRoundedSampleCount)
{
    struct Case {
        // The pitch is the width plus 244 but never below 553. 309 is the last width on the
        // shortest line; 310 gives 554.
        int width, height, pitch;
        int64_t samples;
    } cases[] = {
        {1280, 1024, 1524, 1561600},                        // 1524 x 1024 + 241, next 1024
        {160, 128, 553, 71680},                             // narrow: the shortest line
        {308, 10, 553, 6144},        {309, 10, 553, 6144},  // 309 + 244 = 553 as well
        {310, 10, 554, 6144},        {1328, 1048, 1572, 1648640},
    };
    for (const Case& c : cases) {
        const Usb2FrameGeometry g = Sensor1280Geometry(c.width, c.height);
        EXPECT_EQ(g.linePitch, c.pitch) << c.width;
        EXPECT_EQ(g.firstPixelOffset, 241);
        EXPECT_EQ(g.sampleCount, c.samples) << c.width << "x" << c.height;
        EXPECT_EQ(g.sampleCount % 1024, 0);
        // The rounded count must still cover the offset and every line, or the last rows would be
        // cut off.
        EXPECT_GE(g.sampleCount, static_cast<int64_t>(c.height) * c.pitch + 241);
    }
}

TEST(Sensor1280Geometry, ShorterTransferCount)
{
    // Two samples a line and two lines fewer than the full count, which comes out five blocks of
    // 1024 below the 1561600 above.
    EXPECT_EQ(Sensor1280TransferCount(1280, 1024), 1556480);  // 1522 x 1022 + 241, next 1024
}

TEST(Sensor1280Geometry, RawWindowSkipsTheDarkMargins)
{
    const RawWindow w = Sensor1280RawWindow(0, 0, 1280, 1024);
    EXPECT_EQ(w.x, 20);
    EXPECT_EQ(w.y, 12);
    // Besides the shift past the margins, the window loses one column and one row: 1280 becomes
    // 1279 and 1024 becomes 1023.
    EXPECT_EQ(w.width, 1279);
    EXPECT_EQ(w.height, 1023);
}

TEST(Sensor1280Subsample, SkipBitsPerCode)
{
    struct Case {
        // Bits 2 to 5 of register 30 and bits 3 and 4 of register 32 hold the skip fields. Code 1
        // clears the first and sets the second; codes 2 and 3 do the reverse. Codes outside 0 to 3
        // clear both, as code 0 does.
        int code, r30, r32;
    } cases[] = {
        {0, 0xFFFF & 0xFFC3, 0xFFFF & 0xFFE7},
        {1, 0xFFC3, 0xFFFF},
        {2, 0xFFFF, 0xFFE7},
        {3, 0xFFFF, 0xFFE7},
        {-1, 0xFFC3, 0xFFE7},
        {4, 0xFFC3, 0xFFE7},
    };
    for (const Case& c : cases) {
        const ReadoutRegisters r = Sensor1280Subsample(c.code, {0xFFFF, 0xFFFF});
        EXPECT_EQ(r.r30, c.r30) << c.code;
        EXPECT_EQ(r.r32, c.r32) << c.code;
    }
    // Starting from all ones, codes 2 and 3 look alike, because each only adds its bits to
    // register 30. Starting from mostly clear registers separates them: code 3 adds 0x30, code 2
    // adds 0x0C.
    const ReadoutRegisters three = Sensor1280Subsample(3, {0x0100, 0x8000});
    EXPECT_EQ(three.r30, 0x0130);  // bits 4 and 5 set, the trigger bit kept
    EXPECT_EQ(three.r32, 0x8000);
    const ReadoutRegisters two = Sensor1280Subsample(2, {0, 0x18});
    EXPECT_EQ(two.r30, 0x0C);
    EXPECT_EQ(two.r32, 0);
}

TEST(SubsampleDivisor, PerCode)
{
    // The last entry and the -1 below show that unknown codes divide by 1, so a bad code cannot
    // lead to a division by zero.
    const int expected[] = {1, 2, 4, 8, 1};
    for (int code = 0; code < 5; ++code)
        EXPECT_EQ(SubsampleDivisor(code), expected[code]);
    EXPECT_EQ(SubsampleDivisor(-1), 1);
}

TEST(Sensor752Geometry, Q009PerBinningAndWidth)
{
    struct Case {
        // W and H are the window before shrinking, w and h after it. The pitch is the raw width
        // plus the blanking, divided by the binning: (648 + 80) / 2 = 364, and 322 + 340 = 662
        // without binning. Version 0x1324 starts 37 samples later than 0x1311 and has 37 more
        // blanking, so the same window gets 722 in place of 685.
        int code, x, y, W, H, w, h, version;
        int pitch, offset, blanking, binBits;
        RawWindow raw;
    } cases[] = {
        // Binned 2x2: the whole sensor at half size.
        {1, 0, 0, 640, 480, 320, 240, 0x1311, 364, 23 + 2 * 364, 80, 0x5, {0, 0, 648, 488}},
        {2, 0, 0, 640, 480, 160, 120, 0x1311, 182, 7, 80, 0xA, {0, 0, 648, 488}},
        // Narrow: start and blanking grow by 617 - 320.
        {0, 4, 6, 320, 200, 320, 200, 0x1311, 662, 317 + 4 * 662, 340, 0, {4, 6, 322, 208}},
        {0, 0, 0, 640, 480, 640, 480, 0x1311, 685, 20 + 4 * 685, 43, 0, {0, 0, 642, 488}},
        {0, 0, 0, 640, 480, 640, 480, 0x1324, 722, 57 + 4 * 722, 80, 0, {0, 0, 642, 488}},
    };
    for (const Case& c : cases) {
        const Sensor752Frame f = Sensor752FrameQ009(c.code, c.x, c.y, c.W, c.H, c.w, c.h, c.version);
        EXPECT_EQ(f.geometry.linePitch, c.pitch) << c.code << " " << c.W;
        EXPECT_EQ(f.geometry.firstPixelOffset, c.offset) << c.code << " " << c.W;
        EXPECT_EQ(f.blanking, c.blanking);
        EXPECT_EQ(f.binBits, c.binBits);
        EXPECT_EQ(f.geometry.sampleCount % 1024, 0);
        EXPECT_GE(f.geometry.sampleCount, c.offset + static_cast<int64_t>(c.pitch) * c.h);
        // With the two checks above, this fixes the count as the next whole block: enough for
        // offset and lines, and less than one block of surplus.
        EXPECT_LT(f.geometry.sampleCount, c.offset + static_cast<int64_t>(c.pitch) * c.h + 1024);
        EXPECT_EQ(f.raw.x, c.raw.x);
        EXPECT_EQ(f.raw.y, c.raw.y);
        EXPECT_EQ(f.raw.width, c.raw.width);
        EXPECT_EQ(f.raw.height, c.raw.height);
    }
}

TEST(Sensor752Geometry, Q010Q036Q038)
{
    const Sensor752Frame full = Sensor752FrameQ010(0, 640, 480);
    EXPECT_EQ(full.geometry.linePitch, 728);
    EXPECT_EQ(full.geometry.firstPixelOffset, 56);
    EXPECT_EQ(full.geometry.sampleCount, 353280);  // 56 + 484 x 728, next 1024
    // 320 wide is below the shortest line, so the pitch is raised to 640 and the first pixel moves
    // back from 56 to 290.
    const Sensor752Frame narrow = Sensor752FrameQ010(0, 320, 100);
    EXPECT_EQ(narrow.geometry.linePitch, 640);
    EXPECT_EQ(narrow.geometry.firstPixelOffset, 290);
    const Sensor752Frame binned = Sensor752FrameQ010(1, 320, 240);
    EXPECT_EQ(binned.geometry.linePitch, 364);
    EXPECT_EQ(binned.geometry.firstPixelOffset, 22);
    EXPECT_EQ(binned.binBits, 0x5);
    EXPECT_EQ(binned.geometry.sampleCount, 89088);                           // 22 + 242 x 364, next 1024
    EXPECT_EQ(Sensor752FrameQ010(2, 160, 120).geometry.sampleCount, 22528);  // 7 + 120 x 182

    // 480 x 752 + 34080 = 395040, raised to 386 blocks of 1024.
    EXPECT_EQ(Sensor752GeometryQ036(752).sampleCount, 395264);  // 480 x 752 + 34080
    EXPECT_EQ(Sensor752GeometryQ036(752).firstPixelOffset, 34080);
    EXPECT_EQ(Sensor752GeometryQ038(480).sampleCount, 406528);  // 846 x 480
    EXPECT_EQ(Sensor752GeometryQ038(480).linePitch, 846);
}

TEST(Sensor720, GainWordsAgreeWithTheFormula)
{
    // floor(4096 x 10^(-0.015 j)), j = i - 20 floor(i / 30), evaluated
    // independently in Python.
    const int expected[120] = {4096, 3956, 3822, 3692, 3567, 3446, 3329, 3216, 3107, 3001, 2899, 2801, 2706, 2614, 2525,
                               2439, 2357, 2276, 2199, 2125, 2052, 1983, 1915, 1850, 1787, 1727, 1668, 1611, 1557, 1504,
                               2899, 2801, 2706, 2614, 2525, 2439, 2357, 2276, 2199, 2125, 2052, 1983, 1915, 1850, 1787,
                               1727, 1668, 1611, 1557, 1504, 1453, 1403, 1356, 1310, 1265, 1222, 1181, 1141, 1102, 1065,
                               2052, 1983, 1915, 1850, 1787, 1727, 1668, 1611, 1557, 1504, 1453, 1403, 1356, 1310, 1265,
                               1222, 1181, 1141, 1102, 1065, 1028, 993,  960,  927,  896,  865,  836,  807,  780,  753,
                               1453, 1403, 1356, 1310, 1265, 1222, 1181, 1141, 1102, 1065, 1028, 993,  960,  927,  896,
                               865,  836,  807,  780,  753,  728,  703,  679,  656,  634,  612,  592,  571,  552,  533};
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(Sensor720GainWord(i), expected[i]) << i;

    struct Case {
        // The fine word is split into a low byte and a high part: 1727 is 0x6BF, so 0xBF and 6.
        // Steps are held to 1 to 119, so 0 gives the word of 1 and 500 that of 119.
        int step, low, high, coarse;
    } cases[] = {
        {45, 0xBF, 6, 21},   // 1727
        {0, 0x74, 0x0F, 0},  // as 1: 3956
        {500, 0x15, 2, 63},  // as 119: 533
        {30, 0x53, 0x0B, 21},
    };
    for (const Case& c : cases) {
        const Sensor720GainRegisters r = Sensor720Gain(c.step);
        EXPECT_EQ(r.fineLow, c.low) << c.step;
        EXPECT_EQ(r.fineHigh, c.high) << c.step;
        EXPECT_EQ(r.coarse, c.coarse) << c.step;
    }
}

TEST(Sensor720, GeometryInWholeBlocks)
{
    const Usb2FrameGeometry g = Sensor720Geometry(1280, 720);
    EXPECT_EQ(g.linePitch, 1520);
    EXPECT_EQ(g.firstPixelOffset, 240);
    // This sensor rounds to 2048 and not 1024: 1094640 samples become 535 blocks.
    EXPECT_EQ(g.sampleCount, 1095680);  // 720 x 1520 + 240, next 2048
}

TEST(Sensor2To5MGeometry, PitchesAndShorterTransfers)
{
    struct Case {
        const char* name;
        Usb2ShortGeometry g;
        int pitch, offset;
        // The transfer leaves out two lines and two samples of each remaining line before
        // rounding: for the first row 1198 x 1956 + 321 = 2343609, raised to 2343936. An odd width
        // on the 2048 sensor counts as the next even one, 1002 + 413 = 1415. The 2560 sensor takes
        // its offset as an argument and includes it in the pitch: 2560 + 884 + 16 = 3460.
        int64_t samples, transfer;
    } cases[] = {
        {"1600 full", Sensor2MGeometry(1600, 1200), 1958, 321, 2350080, 2343936},
        {"1600 narrow", Sensor2MGeometry(259, 100), 617, 321, 62464, 61440},
        {"2048 odd", Sensor3MGeometry(1001, 10), 1415, 388, 15360, 12288},
        {"2048 even", Sensor3MGeometry(1000, 10), 1413, 388, 15360, 12288},
        {"2048 narrow", Sensor3MGeometry(200, 10), 649, 388, 7168, 6144},
        {"2560 by 8", Sensor5MGeometry(320, 240, 8, 608), 320 + 608 + 16 + 46, 608, 238592, 236544},
        {"2560 full", Sensor5MGeometry(2560, 1920, 1, 884), 3460, 884, 6644736, 6633472},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.g.frame.linePitch, c.pitch) << c.name;
        EXPECT_EQ(c.g.frame.firstPixelOffset, c.offset) << c.name;
        EXPECT_EQ(c.g.frame.sampleCount, c.samples) << c.name;
        EXPECT_EQ(c.g.transferCount, c.transfer) << c.name;
    }
}

TEST(Sensor2To5MGeometry, SkipFieldsAndReadoutRegisters)
{
    // The mask clears the old field, and the code then sets that many low bits: 1 gives 1, 2 gives
    // 3, 3 gives 7. So 0x0004 with code 2 loses its old bit and becomes 0x0003.
    EXPECT_EQ(SkipField(1, 0xFFFF, 0xFFC8), 0xFFC9);
    EXPECT_EQ(SkipField(3, 0xFFFF, 0xFFF8), 0xFFFF);
    EXPECT_EQ(SkipField(0, 0xFFFF, 0xFFF8), 0xFFF8);
    EXPECT_EQ(SkipField(2, 0x0004, 0xFFC8), 0x0003);
    // Unlike the 1280 sensor, this one clears the field it does not use, so all ones going in
    // still end as 0xFFF3.
    const ReadoutRegisters three = Sensor2MSubsample(3, {0xFFFF, 0xFFFF});
    EXPECT_EQ(three.r30, 0xFFF3);  // the 4x field cleared, the 8x one set
    EXPECT_EQ(three.r32, 0xFFE7);
    const ReadoutRegisters one = Sensor2MSubsample(1, {0xFFFF, 0});
    EXPECT_EQ(one.r30, 0xFFC3);
    EXPECT_EQ(one.r32, 0x18);
}

TEST(Sensor2To5MGeometry, IoPinMaps)
{
    // The six logical lines spread over seven bits and leave bit 2 free, hence 0x7B.
    EXPECT_EQ(IoPinMapAOut(0x3F), 0x7B);
    EXPECT_EQ(IoPinMapAIn(0x7B), 0x3F);
    // Every six-bit value must survive the way out and back; two lines mapped to one pin would
    // fail here.
    for (int v = 0; v < 0x40; ++v)
        EXPECT_EQ(IoPinMapAIn(IoPinMapAOut(v)), v) << v;
    // In the second map, bits 2 to 4 go out on pins 0, 5 and 6, and pins 0 and 1 come in as bits 4
    // and 5.
    EXPECT_EQ(IoPinMapBOut(0x1C), 0x61);
    EXPECT_EQ(IoPinMapBIn(0x61), 0x1C);
    EXPECT_EQ(IoPinMapBIn(0x03), 0x30);
}
