// The frame reordering and the small state machines of the disk-protocol
// models, at full frame sizes natively.
#include <gtest/gtest.h>

#include <vector>

#include "device/models/usb3disk/DiskFrameMath.h"

using namespace mireldisk;

namespace {

// A picture whose every pixel can be told from its neighbours.
uint8_t Pixel(int row, int column) { return static_cast<uint8_t>(row * 31 + column * 7 + (row >> 4) * (column >> 4)); }

}  // namespace

// Bytes at even positions fill the line from the left edge, those at odd positions from the right
// edge inwards. So 1 and 2, the first pair, end up at the two ends, and 11 and 12, the last pair,
// meet in the middle.
TEST(DualOutput, PairStreamSplitsIntoBothHalves)
{
    const int ow = 6;
    std::vector<uint8_t> in(2 * ow), out(2 * ow);
    for (int i = 0; i < 2 * ow; ++i)
        in[i] = static_cast<uint8_t>(i + 1);
    ReorderDualOutput(in.data(), out.data(), ow, 2 * ow, 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 3, 5, 7, 9, 11, 12, 10, 8, 6, 4, 2}));
}

TEST(DualOutput, FullFramesAndBinnedFramesComeBackWhole)
{
    // Full frames of the largest CCD model and the binned height.
    for (int lines : {4384, 2192}) {
        const int width = 6576, ow = width / 2;
        std::vector<uint8_t> in(static_cast<size_t>(width) * lines), out(in.size());
        // What the camera sends: the left output from the left edge, the
        // right one from the right edge, interleaved.
        for (int y = 0; y < lines; ++y)
            for (int j = 0; j < ow; ++j) {
                in[static_cast<size_t>(y) * width + 2 * j] = Pixel(y, j);
                in[static_cast<size_t>(y) * width + 2 * j + 1] = Pixel(y, width - 1 - j);
            }
        ReorderDualOutput(in.data(), out.data(), ow, width, lines);
        // Mismatches are counted and checked once, since a check per pixel would run up to 28
        // million times and could flood the log.
        size_t wrong = 0;
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x)
                wrong += out[static_cast<size_t>(y) * width + x] != Pixel(y, x);
        EXPECT_EQ(wrong, 0u) << lines;
    }
}

// Each group of four bytes holds one pixel per quadrant, in the order bottom left, top left,
// bottom right, top right. The rest of the input is zero, so a letter in the wrong corner shows at
// once.
TEST(Quadrants, FirstGroupLandsInTheFourCorners)
{
    const int w = 8, h = 6;
    std::vector<uint8_t> in(w * h, 0), out(w * h, 0);
    in[0] = 'a';
    in[1] = 'b';
    in[2] = 'c';
    in[3] = 'd';
    ReassembleQuadrants(in.data(), out.data(), w, h);
    EXPECT_EQ(out[(h - 1) * w], 'a');
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(out[(h - 1) * w + w - 1], 'c');
    EXPECT_EQ(out[w - 1], 'd');
}

TEST(Quadrants, FullFramesReassembleToThePicture)
{
    struct Size {
        int w, h;
    } sizes[] = {{4896, 3264}, {6644, 4384}};
    for (const Size& s : sizes) {
        std::vector<uint8_t> in(static_cast<size_t>(s.w) * s.h), out(in.size());
        uint8_t* p = in.data();
        // Builds the camera's stream: r runs from the top and bottom rows towards the middle, j
        // from the side edges inwards. Four bytes for each of w/2 x h/2 steps fill the buffer
        // exactly, which needs both sizes to be even.
        for (int r = 0; r < s.h / 2; ++r)
            for (int j = 0; j < s.w / 2; ++j) {
                *p++ = Pixel(s.h - 1 - r, j);
                *p++ = Pixel(r, j);
                *p++ = Pixel(s.h - 1 - r, s.w - 1 - j);
                *p++ = Pixel(r, s.w - 1 - j);
            }
        ReassembleQuadrants(in.data(), out.data(), s.w, s.h);
        size_t wrong = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                wrong += out[static_cast<size_t>(y) * s.w + x] != Pixel(y, x);
        EXPECT_EQ(wrong, 0u) << s.w;
    }
}

// The value keeps its share of the range. For 300 in 2..4453 that is 298/4451 of the new span
// 4454, about 298.2, and adding the new minimum 1 gives 299. An old range without width has no
// share to compute, so the new minimum comes back.
TEST(ShutterRescale, KeepsTheRelativePlace)
{
    struct Case {
        int lo, hi, value, newMin, newMax, expected;
    } cases[] = {
        {2, 2522, 2522, 2, 1261, 1261},  // maximum stays the maximum
        {2, 1261, 1261, 2, 2522, 2522},
        {2, 2522, 2, 2, 1261, 2},        // minimum stays the minimum
        {2, 4453, 300, 1, 4455, 299},    // rounded in single precision
        {2, 2522, 9999, 2, 1261, 1261},  // held to the old range first
        {5, 5, 5, 1, 10, 1},             // an empty old range
    };
    for (const Case& c : cases)
        EXPECT_EQ(RescaleShutter(c.lo, c.hi, c.value, c.newMin, c.newMax), c.expected) << c.value;
}

// The high four bits of a tag name the frame, the low four the half: 0 or F. The halves may come
// in either order but must share the frame number, so 0x4F does not complete 0x30. Other low
// values, such as the 5 in 0x35, count as neither half.
TEST(HalfFrames, TaggedPairsCompleteOnceEach)
{
    struct Case {
        std::vector<uint8_t> tags;
        std::vector<bool> frames;
    } cases[] = {
        {{0x30, 0x3F}, {false, true}},
        {{0x3F, 0x30}, {false, true}},
        {{0x30, 0x4F, 0x40}, {false, false, true}},
        // Once reported, the same tags must arrive again.
        {{0x30, 0x3F, 0x35, 0x3F, 0x30}, {false, true, false, false, true}},
        {{0x31, 0x3E}, {false, false}},
    };
    for (const Case& c : cases) {
        CHalfFramePair pair;
        pair.Reset();
        for (size_t i = 0; i < c.tags.size(); ++i)
            EXPECT_EQ(pair.Offer(c.tags[i]), c.frames[i]) << i;
    }
}

// A second half completes a frame only after a first half with the same counter, and that first
// half is used up by it: a repeated 0x5F reports nothing. After a torn frame the next full pair,
// 0x70 and 0x7F, is accepted again.
TEST(HalfFrames, CountedHalvesNeedTheirOwnFirstHalf)
{
    struct Case {
        std::vector<uint8_t> tags;
        std::vector<bool> frames;
    } cases[] = {
        {{0x50, 0x5F}, {false, true}},
        // A missed first half: the second half of frame 6 alone is torn.
        {{0x50, 0x6F, 0x6F}, {false, false, false}},
        {{0x50, 0x6F, 0x70, 0x7F}, {false, false, false, true}},
        {{0x5F, 0x5F}, {false, false}},
        {{0x50, 0x5F, 0x5F}, {false, true, false}},
    };
    for (const Case& c : cases) {
        CCountedHalves halves;
        for (size_t i = 0; i < c.tags.size(); ++i)
            EXPECT_EQ(halves.Offer(c.tags[i]), c.frames[i]) << i;
        // The counter follows the last tag offered, even when that tag completed no frame.
        EXPECT_EQ(halves.LastCounter(), c.tags.back() >> 4);
    }
}

TEST(Journal, GrowsFrom32ByDoubling)
{
    GrowArray a;
    EXPECT_EQ(a.Capacity(), 0);
    // SetSize sets aside room and adds no entries: the capacity becomes 32 while the count stays
    // 0.
    ASSERT_TRUE(a.SetSize(1));
    EXPECT_EQ(a.Capacity(), 32);
    EXPECT_EQ(a.Count(), 0);
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(a.Append(i, i * 3));
        // Notes a capacity only when it changes, so 100 appends leave just the three steps.
        if (seen.empty() || seen.back() != a.Capacity())
            seen.push_back(a.Capacity());
    }
    EXPECT_EQ(seen, (std::vector<int>{32, 64, 128}));
    // Entries written before a growth must survive the move to the larger block.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a[i].value, i * 3);
    // Size 0 drops the entries together with the room.
    ASSERT_TRUE(a.SetSize(0));
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Count(), 0);
}

TEST(CodedGain, BitsTenToTwelveMoveUpTwo)
{
    // 5000 is 4 x 1024 + 904. The 4 moves from bit 10 up to bit 12 and gives 0x4000, while 904
    // stays as 0x388.
    EXPECT_EQ(EncodeCodedGain(5000), 0x4388);
    EXPECT_EQ(DecodeCodedGain(0x4388), 5000);
    EXPECT_EQ(EncodeCodedGain(0), 1);
    EXPECT_EQ(EncodeCodedGain(-7), 1);
    EXPECT_EQ(EncodeCodedGain(9000), 0x73FF);  // 8191: bits 0-9 and 12-14
    // Starts at 1 because 0 is encoded as 1 and would not come back as itself.
    for (int g = 1; g <= 8191; ++g)
        ASSERT_EQ(DecodeCodedGain(EncodeCodedGain(g)), g);
}
