// The two readouts of the two-mode camera, at full size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/models/usb2/Usb2LineReorder.h"

using namespace mirel;

namespace {

uint8_t SourceByte(size_t line, size_t i) { return static_cast<uint8_t>(line * 7 + i * 3 + (line >> 8)); }

std::vector<uint8_t> SourceFrame(const TwoModeReadout& r)
{
    // Bytes outside the 3320 written per line keep 0xEE, which helps a copy from the wrong place
    // show up in the comparisons.
    std::vector<uint8_t> frame(r.sampleCount, 0xEE);
    for (size_t line = 0; line < r.sourceLines; ++line)
        for (size_t i = 0; i < 3320; ++i)
            frame[r.firstPixel + line * r.sourcePitch + i] = SourceByte(line, i);
    return frame;
}

}  // namespace

TEST(Usb2LineReorder, SampleCountsAreWholeBlocks)
{
    // These are 1151 and 14408 blocks of 1024 samples.
    EXPECT_EQ(kTwoModePreview.sampleCount, 1178624u);
    EXPECT_EQ(kTwoModeTriggered.sampleCount, 14753792u);
}

TEST(Usb2LineReorder, PreviewSplitsSamplePairsIntoTwoLines)
{
    const TwoModeReadout& r = kTwoModePreview;
    std::vector<uint8_t> frame = SourceFrame(r);
    // The first and last source lines get the values 1 to 8 so that the split can be checked
    // against literal bytes. The loop over k further down leaves these two lines out for that
    // reason.
    for (size_t line : {size_t{0}, size_t{249}})
        for (int i = 0; i < 8; ++i)
            frame[r.firstPixel + line * r.sourcePitch + i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> scratch(kTwoModeScratchBytes);
    ASSERT_TRUE(SplitPreviewLines(frame.data(), frame.size(), scratch.data()));

    const uint8_t* image = frame.data() + r.firstPixel;
    for (size_t line : {size_t{0}, size_t{249}}) {
        const uint8_t even[] = {1, 2, 5, 6}, odd[] = {3, 4, 7, 8};
        EXPECT_EQ(std::memcmp(image + 2 * line * r.linePitch, even, 4), 0) << line;
        EXPECT_EQ(std::memcmp(image + (2 * line + 1) * r.linePitch, odd, 4), 0) << line;
    }
    size_t wrong = 0;
    for (size_t k = 1; k < 249; ++k)
        for (size_t x = 0; x < r.linePitch; ++x) {
            // For x = 5 the even line's sample came from 4 * 2 + 1 = 9 in the source line, and the
            // odd line's from two further on, 11.
            const size_t pairStart = 4 * (x / 2) + x % 2;
            wrong += image[2 * k * r.linePitch + x] != SourceByte(k, pairStart);
            wrong += image[(2 * k + 1) * r.linePitch + x] != SourceByte(k, pairStart + 2);
        }
    EXPECT_EQ(wrong, 0u);
    // The bytes before the picture stay as they came.
    EXPECT_EQ(frame[r.firstPixel - 1], 0xEE);
}

TEST(Usb2LineReorder, TriggerGroupsInterleaveFiveWays)
{
    const TwoModeReadout& r = kTwoModeTriggered;
    std::vector<uint8_t> frame = SourceFrame(r);
    // The second buffer is working space: the finished picture is expected back in the frame
    // itself.
    std::vector<uint8_t> reorder(r.sampleCount, 0x77);
    ASSERT_TRUE(InterleaveTriggerGroups(frame.data(), frame.size(), reorder.data(), reorder.size()));

    const uint8_t* image = frame.data() + r.firstPixel;
    auto fromSource = [&](size_t imageLine, size_t sourceLine) {
        for (size_t x = 0; x < r.linePitch; ++x)
            if (image[imageLine * r.linePitch + x] != SourceByte(sourceLine, x))
                return false;
        return true;
    };
    // The first five image lines take one line from each group; the sixth returns to the first
    // group, one line further down (1729, then 1730).
    const size_t firstLines[] = {1729, 1187, 645, 104, 2272, 1730};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(fromSource(i, firstLines[i])) << i;
    size_t wrong = 0;
    for (size_t k = 0; k < 500; ++k)
        for (size_t j = 0; j < 5; ++j)
            wrong += !fromSource(5 * k + j, kTwoModeGroupStarts[j] + k);
    EXPECT_EQ(wrong, 0u);
    for (size_t i = 0; i < r.firstPixel; ++i)
        ASSERT_EQ(frame[i], 0) << i;
}

// A buffer sized for the other mode is left alone rather than read past
// its end.
TEST(Usb2LineReorder, ShortBuffersAreLeftAlone)
{
    std::vector<uint8_t> preview(kTwoModePreview.sampleCount, 0x5A), reorder(kTwoModeTriggered.sampleCount);
    std::vector<uint8_t> scratch(kTwoModeScratchBytes);
    EXPECT_FALSE(InterleaveTriggerGroups(preview.data(), preview.size(), reorder.data(), reorder.size()));
    std::vector<uint8_t> big(kTwoModeTriggered.sampleCount, 0x5A);
    // Here the frame is long enough and the working buffer is the short one, so both sizes have to
    // be checked.
    EXPECT_FALSE(InterleaveTriggerGroups(big.data(), big.size(), reorder.data(), preview.size()));
    EXPECT_FALSE(SplitPreviewLines(preview.data(), preview.size() - 1, scratch.data()));
    EXPECT_EQ(preview, std::vector<uint8_t>(kTwoModePreview.sampleCount, 0x5A));
    EXPECT_EQ(big, std::vector<uint8_t>(kTwoModeTriggered.sampleCount, 0x5A));
}
