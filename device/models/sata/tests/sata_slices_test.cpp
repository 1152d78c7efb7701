// Frames laid together from tagged slices.

#include <gtest/gtest.h>

#include <vector>

#include "device/models/sata/SataSlices.h"

using namespace mirelsata;

namespace {

using Bytes = std::vector<uint8_t>;

uint8_t Pixel(int row, int column) { return static_cast<uint8_t>(row * 7 + column * 3 + 1); }

// The picture's lines from `line` on, the line number written into the
// first line at the two positions, as the grabber sends it.
Bytes Slice(const SliceGeometry& g, int line, int lines)
{
    Bytes slice(static_cast<size_t>(g.readingLines) * g.lineBytes, 0);
    for (int r = 0; r < lines; ++r)
        for (int c = 0; c < g.lineBytes; ++c)
            slice[static_cast<size_t>(r) * g.lineBytes + c] = Pixel(line + r, c);
    slice[g.highPosition] = static_cast<uint8_t>(line >> 8);
    slice[g.lowPosition] = static_cast<uint8_t>(line);
    return slice;
}

// The picture as the assembled frame holds it: the tag bytes of each
// slice's first line replace two pixels.
Bytes Expected(const SliceGeometry& g)
{
    Bytes frame(static_cast<size_t>(g.height) * g.lineBytes);
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.lineBytes; ++c)
            frame[static_cast<size_t>(r) * g.lineBytes + c] = Pixel(r, c);
    for (int line = 0; line < g.height; line += g.readingLines) {
        frame[static_cast<size_t>(line) * g.lineBytes + g.highPosition] = static_cast<uint8_t>(line >> 8);
        frame[static_cast<size_t>(line) * g.lineBytes + g.lowPosition] = static_cast<uint8_t>(line);
    }
    return frame;
}

TEST(SliceGeometry, PositionsAndReadingLinesAreCut)
{
    struct Case {
        int lineBytes, height, lines, high, low;
        int wantLines, wantHigh, wantLow;
    } cases[] = {
        {1280, 1024, 16, 1, 0, 16, 1, 0},
        {1280, 1024, 5000, 1, 0, 1024, 1, 0},  // more lines than the frame
        {64, 32, 4, 900, 70, 4, 63, 63},       // beyond the line: its last byte
        {64, 32, 0, -3, 2, 1, 0, 2},           // at least one line
    };
    for (const Case& c : cases) {
        const SliceGeometry g = MakeSliceGeometry(c.lineBytes, c.height, c.lines, c.high, c.low, false);
        EXPECT_EQ(g.readingLines, c.wantLines);
        EXPECT_EQ(g.highPosition, c.wantHigh);
        EXPECT_EQ(g.lowPosition, c.wantLow);
    }
}

TEST(SliceAssembler, SlicesInOrderCompleteTheFrame)
{
    const SliceGeometry g = MakeSliceGeometry(1280, 1024, 16, 1, 0, false);
    CSliceAssembler a;
    a.Start(g);
    Bytes frame(1280 * 1024, 0);
    for (int line = 0; line < 1024; line += 16) {
        SCOPED_TRACE(line);
        a.PlacePending(nullptr, frame.data());
        const Bytes slice = Slice(g, line, 16);
        EXPECT_EQ(a.Add(slice.data(), frame.data()),
                  line == 1008 ? CSliceAssembler::kFrameReady : CSliceAssembler::kFramePartial);
    }
    EXPECT_EQ(frame, Expected(g));
    EXPECT_EQ(a.NextLine(), -1);
}

TEST(SliceAssembler, AnEarlierLineEndsTheFrameAndOpensTheNext)
{
    const SliceGeometry g = MakeSliceGeometry(64, 64, 16, 1, 0, false);
    CSliceAssembler a;
    a.Start(g);
    Bytes frame(64 * 64, 0);
    for (int line : {0, 16})
        a.Add(Slice(g, line, 16).data(), frame.data());
    ASSERT_EQ(a.NextLine(), 32);
    const Bytes restart = Slice(g, 0, 16);
    EXPECT_EQ(a.Add(restart.data(), frame.data()), CSliceAssembler::kFrameReady);
    EXPECT_EQ(a.PendingLines(), 16);
    // Delivered as it stood: lines 32 on were never written.
    EXPECT_EQ(frame[32 * 64 + 5], 0);
    // The held slice goes in before the next read, and the frame goes on.
    a.PlacePending(restart.data(), frame.data());
    EXPECT_EQ(a.PendingLines(), 0);
    for (int line : {16, 32})
        EXPECT_EQ(a.Add(Slice(g, line, 16).data(), frame.data()), CSliceAssembler::kFramePartial);
    EXPECT_EQ(a.Add(Slice(g, 48, 16).data(), frame.data()), CSliceAssembler::kFrameReady);
    EXPECT_EQ(frame, Expected(g));
}

TEST(SliceAssembler, SlicesBeyondTheFrameAndTheLastPartialSlice)
{
    // 40 lines in slices of 16: the slice at 32 carries only 8.
    const SliceGeometry g = MakeSliceGeometry(32, 40, 16, 3, 2, true);
    CSliceAssembler a;
    a.Start(g);
    EXPECT_EQ(a.RowBytes(2), 128u);
    Bytes frame(a.RowBytes(40) + 64, 0xEE);
    Bytes beyond(a.RowBytes(16), 0);
    beyond[3] = 0;
    beyond[2] = 40;
    EXPECT_EQ(a.Add(beyond.data(), frame.data()), CSliceAssembler::kFramePartial);
    EXPECT_EQ(a.NextLine(), -1);
    Bytes last(a.RowBytes(16), 0x5A);
    last[3] = 0;
    last[2] = 32;
    EXPECT_EQ(a.Add(last.data(), frame.data()), CSliceAssembler::kFrameReady);
    EXPECT_EQ(frame[a.RowBytes(40) - 1], 0x5A);
    EXPECT_EQ(frame[a.RowBytes(40)], 0xEE);  // nothing written past the frame
}

}  // namespace
