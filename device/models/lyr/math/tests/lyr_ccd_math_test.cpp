// Serial words, set-up tables and the two-field merge of the LYR cameras
// with a serially loaded timing generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/models/lyr/math/LyrCcdMath.h"

using namespace mirel;

namespace {

// Widens the bytes to int so that a failed comparison prints numbers and not characters; `n` may
// be at most 64.
std::vector<int> Head(const std::array<uint8_t, 64>& p, int n) { return std::vector<int>(p.begin(), p.begin() + n); }

// The cases sit on both sides of the width changes at 256 and 384, with values too large for their
// register to show that the surplus bits are cut: 70000 in 16 bits leaves 70000 - 65536 = 4464.
TEST(LyrSerialWord, WidthsAndPacketsByAddress)
{
    struct Case {
        int address, value, bits;
        uint32_t word;
    } cases[] = {
        {0x9E, 100, 16, 36u << 10 | 0x9E},                                                    // 6 bits: only 36 fits
        {255, 63, 16, 63u << 10 | 255},                                                       // last 6-bit register
        {256, 0x1FFFF, 26, 0xFFFFu << 10 | 256},                                              // first 16-bit one
        {383, 70000, 26, 4464u << 10 | 383},     {384, 0x7FFFFF, 32, 0x3FFFFFu << 10 | 384},  // first 22-bit one
        {1023, 1, 32, 1u << 10 | 1023},          {1024 + 5, 1, 32, 1u << 10 | 5},  // beyond the file: the address wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const LyrSerialWord w = EncodeLyrSerialWord(c.address, c.value);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.word, c.word);
        const auto p = LyrSerialPacket(c.address, c.value);
        EXPECT_EQ(p[0], 4);
        EXPECT_EQ(p[1], c.bits);
        // Rebuilds the word from its bytes, which proves the low-byte-first order without relying
        // on the host's. The cast brings a set top bit back to unsigned before the comparison.
        EXPECT_EQ(static_cast<uint32_t>(p[2] | p[3] << 8 | p[4] << 16 | p[5] << 24), c.word);
        EXPECT_TRUE(std::all_of(p.begin() + 6, p.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(Head(LyrSerialPacket(0x9E, 100), 6), (std::vector<int>{4, 16, 0x9E, 0x90, 0, 0}));
    // The address is wider than a byte, so its upper two bits share the second byte with the data:
    // 0x3E01FF << 10 | 400 = 0xF807FD90.
    EXPECT_EQ(Head(LyrSerialPacket(400, 0x3E01FF), 6), (std::vector<int>{4, 32, 0x90, 0xFD, 0x07, 0xF8}));
    EXPECT_EQ(Head(LyrSerialPacket(300, 70000), 6), (std::vector<int>{4, 26, 0x2C, 0xC1, 0x45, 0x00}));
    // The wide packet runs the other way, high byte first: 300 = 0x012C goes out as 01 2C.
    EXPECT_EQ(Head(LyrWidePacket(0x9A, 300), 6), (std::vector<int>{4, 0x20, 0x00, 0x9A, 0x01, 0x2C}));
    EXPECT_EQ(Head(LyrWidePacket(2000, 0xBEEF), 6), (std::vector<int>{4, 0x20, 0x07, 0xD0, 0xBE, 0xEF}));
}

// Leaves out the kLyrFpgaReset steps, whose address is negative, so the totals count register
// writes only.
int Writes(const std::vector<LyrWrite>& t)
{
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](const LyrWrite& w) { return w.address >= 0; }));
}

// The writes to [first, last] in table order.
std::vector<int> ValuesOf(const std::vector<LyrWrite>& t, int first, int last, size_t from = 0)
{
    // A register written twice gives two values here, which lets the tests see repeated writes and
    // their order.
    std::vector<int> out;
    for (size_t i = from; i < t.size(); ++i)
        if (t[i].address >= first && t[i].address <= last)
            out.push_back(t[i].value);
    return out;
}

// Returns the table's size when the address does not occur, so the result must be checked before
// it is used as an index.
size_t IndexOf(const std::vector<LyrWrite>& t, int address, size_t from = 0)
{
    for (size_t i = from; i < t.size(); ++i)
        if (t[i].address == address)
            return i;
    return t.size();
}

// Pins the totals so that a dropped or doubled entry shows up at once, then checks the places
// where order or exact values matter.
TEST(LyrCcdTables, CountsAndOrder)
{
    const auto q064 = LyrQ064Table(), q072 = LyrQ072Table(), q066 = LyrQ066Table(), q077 = LyrQ077Table();
    // The blocks in order add up to 1 + 12 + 512 + 139 + 119 + 32 + 2 + 16 + 100 + 1 = 934.
    EXPECT_EQ(Writes(q064), 934);
    EXPECT_EQ(Writes(q072), 688);
    // The table has 659 writes and the clock part adds 4; mode 2 adds 6, as it also rewrites
    // registers 17 and 19.
    EXPECT_EQ(Writes(q066) + Writes(LyrQ066ClockWrites(0)), 663);
    EXPECT_EQ(Writes(q066) + Writes(LyrQ066ClockWrites(1)), 663);
    EXPECT_EQ(Writes(q066) + Writes(LyrQ066ClockWrites(2)), 665);
    EXPECT_EQ(Writes(q077), 388);
    for (const auto* t : {&q064, &q072, &q066, &q077})
        EXPECT_EQ(std::count_if(t->begin(), t->end(), [](const LyrWrite& w) { return w.address == kLyrFpgaReset; }), 1);

    // Q064: the trigger register off before the reset, on at the end; the
    // pattern words from 512 with 34 of them 0.
    EXPECT_EQ(q064[0].address, 0x20);
    EXPECT_EQ(q064[1].address, kLyrFpgaReset);
    EXPECT_EQ(q064.back().address, 0x20);
    EXPECT_EQ(q064.back().value, 11);
    const size_t pattern = IndexOf(q064, 512);
    // Two opening steps and twelve writes from register 35 come first. This has to be an ASSERT,
    // because the loop below indexes 512 entries from here.
    ASSERT_EQ(pattern, 14u);
    std::vector<int> words;
    for (size_t i = pattern; i < pattern + 512; ++i) {
        EXPECT_EQ(q064[i].address, static_cast<int>(512 + i - pattern));
        words.push_back(q064[i].value);
    }
    EXPECT_EQ(std::vector<int>(words.begin(), words.begin() + 4), (std::vector<int>{221232, 1106015, 73824, 508003}));
    // The zeros fall on indices 7, 22 and so on up to 502, which makes (502 - 7) / 15 + 1 = 34.
    EXPECT_EQ(std::count(words.begin(), words.end(), 0), 34);
    // Starting behind the pattern words, this expects 13 values for 11 registers, since 393 and
    // 394 are written again by the following run.
    EXPECT_EQ(ValuesOf(q064, 384, 394, pattern + 512),
              (std::vector<int>{0x1, 0x220001, 0x260001, 0x19002, 0x30003, 0x36004, 0x5500D, 0x3600E, 0x753D5, 0x8F3E9,
                                0x3E03E9, 0x8F3E9, 0x3E03E9}));

    // Q072: named registers 384-392 and 400-407, 458 non-zero words after.
    EXPECT_EQ(q072[0].address, kLyrFpgaReset);
    EXPECT_EQ(ValuesOf(q072, 384, 392),
              (std::vector<int>{0x1C001, 0x220001, 0x260001, 0x7D002, 0x46003, 0x61030, 0x46031, 0x4E4, 0x3E04E4}));
    EXPECT_EQ(ValuesOf(q072, 400, 407),
              (std::vector<int>{0xD5001, 0x220001, 0x260001, 0x130002, 0x16F009, 0x13000A, 0x951FF, 0x3E01FF}));
    const auto q072Words = ValuesOf(q072, 512, 1023);
    EXPECT_EQ(q072Words.size(), 458u);
    EXPECT_EQ(std::count(q072Words.begin(), q072Words.end(), 0), 0);
    EXPECT_EQ(std::vector<int>(q072Words.begin(), q072Words.begin() + 4),
              (std::vector<int>{204810, 466989, 1376303, 73776}));
    // 22 bits is all that EncodeLyrSerialWord keeps at these addresses, so a larger word would
    // lose its top bits.
    EXPECT_TRUE(std::all_of(q072Words.begin(), q072Words.end(), [](int v) { return v <= 0x3FFFFF; }));

    // Q066: the words from 512 none 0; Q077: the timing words 24 bits wide.
    const auto q066Words = ValuesOf(q066, 512, 1023);
    EXPECT_EQ(q066Words.size(), 478u);
    EXPECT_EQ(std::count(q066Words.begin(), q066Words.end(), 0), 0);
    EXPECT_EQ(q077.front().address, 128);
    EXPECT_EQ(q077.front().value, 9);
    EXPECT_EQ(q077.back().value, 0x89);
    const auto timing = ValuesOf(q077, 0x8000, 0x8FFF);
    // The nine timing runs hold 120 words and the two blocks from 0x8800 and 0x8808 five each.
    EXPECT_EQ(timing.size(), 130u);
    EXPECT_EQ(std::vector<int>(timing.begin(), timing.begin() + 3), (std::vector<int>{0x840001, 0x880001, 0x210001}));
    EXPECT_TRUE(std::all_of(timing.begin(), timing.end(), [](int v) { return v > 0 && v <= 0xFFFFFF; }));
}

// Output line 2k is raw line 1019 + k and line 2k + 1 raw line 5 + k; every
// raw line carries its number in each sample.
TEST(LyrQ077Merge, LaysBothFieldsIntoOnePicture)
{
    // Width 7 shows that the merge needs neither an even nor an aligned line length.
    for (int width : {2560, 1024, 7}) {
        SCOPED_TRACE(width);
        const size_t bytes = static_cast<size_t>(width) * 2080;
        std::vector<uint8_t> frame(bytes), fields(bytes);
        for (size_t i = 0; i < bytes; ++i)
            frame[i] = static_cast<uint8_t>((i / width) * 7 + (i / width) / 256 * 3 + (i % width));
        // The merge works in place and overwrites lines it has yet to deliver, so the expected
        // lines must come from a copy taken before it.
        const std::vector<uint8_t> raw = frame;
        MergeLyrQ077Fields(frame.data(), fields.data(), bytes, width, width);
        EXPECT_EQ(fields, raw);
        // ASSERT ends the test at the first wrong line, where EXPECT could report up to 1920 of
        // them.
        for (int k = 0; k < 960; ++k) {
            ASSERT_EQ(0, std::memcmp(&frame[2 * k * width], &raw[(1019 + k) * static_cast<size_t>(width)], width));
            ASSERT_EQ(0, std::memcmp(&frame[(2 * k + 1) * width], &raw[(5 + k) * static_cast<size_t>(width)], width));
        }
        // Below the picture the transfer stays as it came.
        EXPECT_EQ(0, std::memcmp(&frame[1920 * width], &raw[1920 * width], bytes - 1920 * width));
    }
}

TEST(LyrQ077Merge, ShortTransferIsLeftAlone)
{
    const int width = 64;
    const size_t bytes = static_cast<size_t>(width) * 1978 - 1;  // the last field line does not fit
    // The frame holds 3 and the scratch buffer 0, so a sample that did not come from the transfer
    // would stand out.
    std::vector<uint8_t> frame(bytes, 3), fields(bytes, 0);
    MergeLyrQ077Fields(frame.data(), fields.data(), bytes, width, width);
    EXPECT_EQ(frame, std::vector<uint8_t>(bytes, 3));
}

}  // namespace
