/*
 * Checks how dark pixels are found in one frame, mended in later ones, and kept as a map on disk
 * or in memory. Synthetic four-byte-per-pixel frames go through detection, which leaves a mean and
 * a list of records, each pairing a dark pixel with a source pixel; applying the map copies source
 * over target. The map tests build or save the same little-endian layout, then load it and look at
 * how many records survive. Detection or loading has to come before applying, since the records
 * live in the remover object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Quadrel/BlackRemover.h"
#include "imaging_test_util.h"

using namespace imaging_test;

namespace {

// Rows are tightly packed, so the stride is width * 4. The fourth byte of a pixel stays 255
// whatever level is set, because Set writes three bytes only. At does no bounds check: x and y
// must lie inside the frame.
struct Frame {
    int width, height;
    std::vector<uint8_t> bits;
    Frame(int w, int h, uint8_t level) : width(w), height(h), bits(static_cast<size_t>(w) * h * 4, level)
    {
        for (size_t i = 3; i < bits.size(); i += 4)
            bits[i] = 255;
    }
    uint8_t* At(int x, int y) { return &bits[(static_cast<size_t>(y) * width + x) * 4]; }
    void Set(int x, int y, uint8_t level) { std::memset(At(x, y), level, 3); }
    int Detect(CBlackRemover& remover) { return remover.Detect(bits.data(), width, height, width * 4); }
};

// Layout: a 12-byte header of width, height and count, then four 32-bit values a record: x, y,
// source x, source y. The count is written as given and not compared with the records, so a test
// can make the two disagree.
std::vector<uint8_t> Map(int32_t width, int32_t height, int32_t count, const std::vector<int32_t>& records)
{
    std::vector<uint8_t> b(12 + records.size() * 4);
    PutLe32(b, 0, static_cast<uint32_t>(width));
    PutLe32(b, 4, static_cast<uint32_t>(height));
    PutLe32(b, 8, static_cast<uint32_t>(count));
    for (size_t i = 0; i < records.size(); ++i)
        PutLe32(b, 12 + i * 4, static_cast<uint32_t>(records[i]));
    return b;
}

}  // namespace

TEST(BlackRemoverTest, OneBlackPixelOnWhite)
{
    Frame frame(100, 100, 255);
    frame.Set(50, 50, 0);
    CBlackRemover remover;
    ASSERT_EQ(frame.Detect(remover), 1);
    // The mean covers only the pixels inside a 12-pixel margin: 76 x 76 = 5776 of them, one black,
    // giving 255 - 255 / 5776, about 254.9559. Averaging the whole frame would give 254.9745 and
    // fail.
    EXPECT_NEAR(remover.m_fMean, 254.95588, 1e-4);
    EXPECT_EQ(remover.m_pRecords[0].x, 50);
    EXPECT_EQ(remover.m_pRecords[0].y, 50);
    EXPECT_EQ(remover.m_pRecords[0].sourceX, 49);
    EXPECT_EQ(remover.m_pRecords[0].sourceY, 50);

    Frame live(100, 100, 255);
    live.Set(50, 50, 3);
    // 222 occurs nowhere else in this frame, so finding it at (50, 50) shows that the recorded
    // source was copied, not some other white neighbour.
    live.Set(49, 50, 222);
    remover.Apply(live.bits.data(), 100, 100, 400);
    EXPECT_EQ(live.At(50, 50)[0], 222);

    // A frame of another size is left untouched.
    Frame other(100, 99, 255);
    other.Set(50, 50, 3);
    remover.Apply(other.bits.data(), 100, 99, 400);
    EXPECT_EQ(other.At(50, 50)[0], 3);
}

TEST(BlackRemoverTest, WhatDetectionMarks)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> dark;
        int count;
    } cases[] = {
        {"uniform", {}, 0},
        {"inside the margin", {{5, 50}, {50, 11}, {88, 50}}, 0},
        {"first inner pixel", {{12, 12}}, 1},
    };
    for (const Case& c : cases) {
        Frame frame(100, 100, 128);
        for (auto [x, y] : c.dark)
            frame.Set(x, y, 0);
        CBlackRemover remover;
        EXPECT_EQ(frame.Detect(remover), c.count) << c.name;
    }
    // The only healthy neighbours lie in the margin: they still serve as source.
    Frame frame(40, 40, 200);
    // In a 40-pixel frame the inner columns are 12 to 27, so this darkens the whole first inner
    // row: 16 records.
    for (int x = 12; x <= 27; ++x)
        frame.Set(x, 12, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x)
            frame.Set(x, y, 200);
    CBlackRemover remover;
    EXPECT_EQ(frame.Detect(remover), 16);
    EXPECT_EQ(remover.m_pRecords[5].sourceY, 11);
}

TEST(BlackRemoverTest, PixelWithoutHealthyNeighbourGetsNoRecord)
{
    // A dark cross of arm length 60 around (70, 70): every candidate up to
    // distance 59 is dark too.
    Frame frame(141, 141, 255);
    for (int i = 0; i <= 60; ++i) {
        frame.Set(70 - i, 70, 0);
        frame.Set(70 + i, 70, 0);
        frame.Set(70, 70 - i, 0);
        frame.Set(70, 70 + i, 0);
    }
    CBlackRemover remover;
    const int count = frame.Detect(remover);
    // Only the centre is ruled out: other arm pixels have white ones beside them and may well be
    // recorded, so the count itself is not checked.
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(remover.m_pRecords[i].x == 70 && remover.m_pRecords[i].y == 70);
    }
}

TEST(BlackRemoverTest, FramesNoLargerThanTheMarginsMarkNothing)
{
    // 24 is exactly two margins and leaves no inner pixel, where a plain average would be 0 / 0;
    // 25 leaves the single pixel (12, 12), which is no darker than its own mean.
    for (int size : {1, 24, 25}) {
        Frame frame(size, size, 0);
        CBlackRemover remover;
        EXPECT_EQ(frame.Detect(remover), 0) << size;
        EXPECT_FALSE(std::isnan(remover.m_fMean)) << size;
    }
}

TEST(BlackRemoverTest, SaveAndLoadTheMap)
{
    CBlackRemover empty;
    EXPECT_EQ(empty.SaveMap(L"remove_empty.bin"), 0);
    EXPECT_FALSE(FileExists("remove_empty.bin"));

    Frame frame(60, 60, 255);
    frame.Set(20, 20, 0);
    frame.Set(30, 40, 0);
    CBlackRemover remover;
    ASSERT_EQ(frame.Detect(remover), 2);
    ASSERT_EQ(remover.SaveMap(L"remove_two.bin"), 1);
    const std::vector<uint8_t> bytes = ReadBytes("remove_two.bin");
    // 12 header bytes plus two records of 16.
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(Le32(bytes, 0), 60u);
    EXPECT_EQ(Le32(bytes, 8), 2u);

    CBlackRemover loaded;
    loaded.LoadMap(L"remove_two.bin");
    ASSERT_EQ(loaded.m_nCount, 2);
    EXPECT_EQ(loaded.m_pRecords[1].x, 30);
    EXPECT_EQ(loaded.m_pRecords[1].y, 40);
    EXPECT_EQ(loaded.SaveMap(L"no_such_folder/remove.bin"), 0);
    RemoveFile("remove_two.bin");

    // A missing file changes nothing.
    loaded.LoadMap(L"remove_missing.bin");
    EXPECT_EQ(loaded.m_nCount, 2);
}

TEST(BlackRemoverTest, LoadMapTakesOnlyRecordsTheFileAndFrameCanHold)
{
    // A count above width * height refuses the whole map, even when the bytes are there: 5 records
    // for a 2 x 2 frame load as 0. A count the frame could hold is cut to the complete records
    // present, so 1000000 with one record loads as 1.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int count;
    } cases[] = {
        {"count 3, two records", Map(4, 4, 3, {1, 1, 0, 1, 2, 2, 2, 1}), 2},
        {"count beyond the frame", Map(2, 2, 5, std::vector<int32_t>(20, 0)), 0},
        {"count far above the file", Map(4000, 3000, 1000000, {1, 1, 0, 1}), 1},
        {"huge count", Map(4000, 3000, 0x7FFFFFFF, {1, 1, 0, 1}), 0},
        {"negative count", Map(4, 4, -1, {}), 0},
        {"zero width", Map(0, 4, 1, {1, 1, 0, 1}), 0},
        {"header cut", std::vector<uint8_t>(8, 1), 0},
    };
    for (const Case& c : cases) {
        CBlackRemover remover;
        remover.LoadMapMemory(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(remover.m_nCount, c.count) << c.name;
    }
    // Records that point outside the frame are skipped by Apply.
    std::vector<uint8_t> outside = Map(2, 2, 2, {0, 0, 5, 0, 1, 1, 0, 0});
    CBlackRemover remover;
    remover.LoadMapMemory(outside.data(), outside.size());
    Frame frame(2, 2, 0);
    frame.Set(0, 0, 9);
    remover.Apply(frame.bits.data(), 2, 2, 8);
    EXPECT_EQ(frame.At(0, 0)[0], 9);
    EXPECT_EQ(frame.At(1, 1)[0], 9);
}
