// The generator words, set-up tables and two-ended line reorder of the
// USB 2 CCD models.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <vector>

#include "device/models/usb2/Usb2TimingGenerator.h"

using namespace mirel;

namespace {

// Lays a word out as it is sent: code, bit count, then four bytes from the low end. Each cast
// keeps the low eight bits of the shifted word, so no mask is needed.
std::vector<uint8_t> SerialBytes(const RegisterFileWord& w)
{
    return {4,
            static_cast<uint8_t>(w.bits),
            static_cast<uint8_t>(w.word),
            static_cast<uint8_t>(w.word >> 8),
            static_cast<uint8_t>(w.word >> 16),
            static_cast<uint8_t>(w.word >> 24)};
}

// Replays a table into the values the registers hold at its end. A later write to an address
// replaces the earlier one, and an address the table does not write has no entry, so at() throws
// on it and fails the test.
std::map<int, uint32_t> Final(const std::vector<RegisterWrite>& t)
{
    std::map<int, uint32_t> m;
    for (const RegisterWrite& w : t)
        m[w.address] = w.value;
    return m;
}

}  // namespace

TEST(Usb2TimingGenerator, WidePacket)
{
    // Behind the code, the bit count and 0xFE come the address and the 24-bit value, both low byte
    // first: 0x8001 as 01 80 and 0x123456 as 56 34 12.
    const std::array<uint8_t, 64> p = WideGeneratorPacket(0x8001, 0x123456);
    const uint8_t head[8] = {4, 0x30, 0xFE, 0x01, 0x80, 0x56, 0x34, 0x12};
    // The full 64 bytes are compared, so everything after the eight used ones must be zero.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], i < 8 ? head[i] : 0) << i;
    // Bits above 24 never reach the wire.
    EXPECT_EQ(WideGeneratorPacket(154, 0x7F80214D)[7], 0x80);
}

// One table over the three widths, with and without the register file's
// gap at 192-255.
TEST(Usb2TimingGenerator, SerialWordsOverWidthsAndAddresses)
{
    // Each row goes through both encoders, which must agree except in the gap. For 512 with
    // 0x032019 the word is 0x032019 << 10 | 512 = 0xC806600, read from the low end as 00 66 80 0C.
    // Values too wide for their register are masked: 0x41 at 255 is sent as 1.
    struct Case {
        int address, value;
        std::vector<uint8_t> bytes;  // empty: refused
        bool gapOnly;                // refused only by the register file
    } cases[] = {
        {5, 0x47, {4, 0x10, 0x05, 0x1C, 0x00, 0x00}, false},
        {35, 62, {4, 0x10, 0x23, 0xF8, 0x00, 0x00}, false},
        {191, 0x3F, {4, 0x10, 0xBF, 0xFC, 0x00, 0x00}, false},
        {200, 1, {4, 0x10, 0xC8, 0x04, 0x00, 0x00}, true},
        {255, 0x41, {4, 0x10, 0xFF, 0x04, 0x00, 0x00}, true},
        {300, 0xABCD, {4, 0x1A, 0x2C, 0x35, 0xAF, 0x02}, false},
        {300, 0x1234, {4, 0x1A, 0x2C, 0xD1, 0x48, 0x00}, false},
        {383, 0x1FFFF, {4, 0x1A, 0x7F, 0xFD, 0xFF, 0x03}, false},
        {512, 0x032019, {4, 0x20, 0x00, 0x66, 0x80, 0x0C}, false},
        {1000, 0x3FFFFF, {4, 0x20, 0xE8, 0xFF, 0xFF, 0xFF}, false},
        {1024, 1, {}, false},
        {1056, 1, {}, false},
        {-1, 1, {}, false},
    };
    for (const Case& c : cases) {
        const RegisterFileWord generator = EncodeGeneratorWord(c.address, c.value);
        const RegisterFileWord file = EncodeRegisterFileWord(c.address, c.value);
        // A refused address is reported as a word of 0 bits, and callers must test for that before
        // sending. The other bytes of such a word are not compared.
        if (c.bytes.empty()) {
            EXPECT_EQ(generator.bits, 0) << c.address;
            EXPECT_EQ(file.bits, 0) << c.address;
            continue;
        }
        // The generator encoder has no gap, so rows marked gapOnly still need the right bytes here
        // and are refused just by the register file's encoder below.
        EXPECT_EQ(SerialBytes(generator), c.bytes) << c.address;
        if (c.gapOnly)
            EXPECT_EQ(file.bits, 0) << c.address;
        else
            EXPECT_EQ(SerialBytes(file), c.bytes) << c.address;
    }
}

TEST(Usb2TimingGenerator, WideTables)
{
    const std::vector<RegisterWrite> a = WideGeneratorTable(WideTable::A);
    const std::vector<RegisterWrite> b = WideGeneratorTable(WideTable::B);
    const std::vector<RegisterWrite> c = WideGeneratorTable(WideTable::C);
    ASSERT_EQ(a.size(), 178u);
    ASSERT_EQ(b.size(), 178u);
    // The 16 extra entries of C are all pattern memory: its last pattern address is 0x884B,
    // against 0x883B in B.
    ASSERT_EQ(c.size(), 194u);
    for (const auto* t : {&a, &b, &c}) {
        // Register 128 opens and closes each table, and the closing value adds bit 0x80 to the
        // opening one. It also appears at index 36 in its own block, where it must still have the
        // opening value.
        EXPECT_EQ(t->front().address, 128);
        EXPECT_EQ(t->front().value, 0x07A809u);
        EXPECT_EQ(t->back().address, 128);
        EXPECT_EQ(t->back().value, 0x07A889u);
        // Blocks in ascending order: 64-87, 128-156, 165-195, the two
        // vertical blocks and the pattern memory.
        EXPECT_EQ((*t)[12].address, 64);
        EXPECT_EQ((*t)[36].address, 128);
        EXPECT_EQ((*t)[36].value, 0x07A809u);
        EXPECT_EQ((*t)[65].address, 165);
        EXPECT_EQ((*t)[96].address, 0x8000);
        EXPECT_EQ((*t)[106].address, 0x8020);
        EXPECT_EQ((*t)[117].address, 0x8800);
        // The bound i + 2 leaves out the closing write to register 128, which does not continue
        // the run of pattern addresses.
        for (size_t i = 117; i + 2 < t->size(); ++i)
            EXPECT_EQ((*t)[i + 1].address, (*t)[i].address + 1);
        for (const RegisterWrite& w : *t)
            EXPECT_LE(w.value, 0xFFFFFFu);
    }
    EXPECT_EQ(c[c.size() - 2].address, 0x884B);
    EXPECT_EQ(b[b.size() - 2].address, 0x883B);

    // From here on the end state is compared, not the entries, because repeated registers such as
    // 128 count with their last value.
    const std::map<int, uint32_t> fa = Final(a), fb = Final(b), fc = Final(c);
    // Step-4 values of B, and where A and C differ from it.
    EXPECT_EQ(fb.at(154), 0x80214Du);
    EXPECT_EQ(fb.at(139), 0x1FFFFFu);
    EXPECT_EQ(fb.at(151), 0u);
    EXPECT_EQ(fb.at(65), 0x80002Eu);
    // The two vertical blocks hold matching values one place apart: 0x8007 is offset 7 in the
    // first, 0x8028 offset 8 in the second. The pair 0x8003 and 0x8024 in the list below follows
    // the same shift.
    EXPECT_EQ(fb.at(0x8007), 0xA4000Du);
    EXPECT_EQ(fb.at(0x8028), 0xA4000Du);
    EXPECT_EQ(fb.at(0x802A), 0xFC03E9u);
    // Each row gives the values for A, B and C in that order. An address listed here must be
    // written by all three tables, since at() throws otherwise.
    const std::map<int, std::array<uint32_t, 3>> differences = {
        {4, {0x102A8, 0x10000, 0x10000}},
        {9, {0x820, 0x145, 0x145}},
        {64, {0x18, 0x18, 0x294}},
        {65, {0x800028, 0x80002E, 0x8002B2}},
        {70, {0x8083E9, 0x8083E9, 0x80881F}},
        {80, {0x8083E9, 0x8083E9, 0x80881F}},
        {76, {0x128, 0x128, 0x14}},
        {77, {0x80012C, 0x80012C, 0x800027}},
        {136, {0x9102F, 0x30CC0, 0x9102F}},
        {138, {0xFFFF, 0x4FFFF, 0xFFFF}},
        {148, {0x1FFFE9, 0x1FFFE9, 0x19CE9}},
        {149, {0x33, 0x33, 0x29}},
        {150, {0x80005D, 0x80005D, 0x80007A}},
        {154, {0x80214D, 0x80214D, 0x80255A}},
        {155, {0x8003E9, 0x8003E9, 0x80081F}},
        {0x8007, {0xA4000C, 0xA4000D, 0x9C081F}},
        {0x8028, {0xA4000C, 0xA4000D, 0x9C081F}},
        {0x8003, {0x22001, 0x22001, 0x1}},
        {0x8024, {0x22001, 0x22001, 0x1}},
        {0x8009, {0xFC03E9, 0xFC03E9, 0}},
    };
    for (const auto& [address, v] : differences) {
        EXPECT_EQ(fa.at(address), v[0]) << address;
        EXPECT_EQ(fb.at(address), v[1]) << address;
        EXPECT_EQ(fc.at(address), v[2]) << address;
    }
}

TEST(Usb2TimingGenerator, SerialTablesDAndE)
{
    for (SerialTable table : {SerialTable::D, SerialTable::E}) {
        const bool d = table == SerialTable::D;
        const std::vector<RegisterWrite> t = SerialGeneratorTable(table);
        // The size follows from the registers covered. E writes 1024 - 93 = 931 different
        // registers, so none twice. D leaves out two more, and its 931 entries therefore hold two
        // repeats.
        ASSERT_EQ(t.size(), 931u);
        EXPECT_EQ(t[0].address, 35);
        EXPECT_EQ(t[0].value, d ? 63u : 23u);
        // Twelve entries come first, then the 512 registers from 512 up, then those from 256.
        // Register 32 has to be last in both tables.
        EXPECT_EQ(t[12].address, 512);
        EXPECT_EQ(t[523].address, 1023);
        EXPECT_EQ(t[524].address, 256);
        EXPECT_EQ(t.back().address, 32);
        EXPECT_EQ(t.back().value, d ? 11u : 3u);
        std::set<int> written;
        for (const RegisterWrite& w : t) {
            // A width of 0 means the register file refuses the address, so each entry must lie
            // outside the gap. The next check makes sure that the mask cuts nothing off the value.
            EXPECT_NE(RegisterFileDataBits(w.address), 0) << w.address;
            EXPECT_LT(w.value, 1u << RegisterFileDataBits(w.address)) << w.address;
            written.insert(w.address);
        }
        // Every register but 63 and 164-255 (and on D 0 and 31).
        std::set<int> skipped;
        // Collecting the registers that were not written, instead of counting entries, also
        // catches a table in which one register is doubled and another left out.
        for (int r = 0; r < 1024; ++r)
            if (!written.count(r))
                skipped.insert(r);
        std::set<int> expected = {63};
        for (int r = 164; r < 256; ++r)
            expected.insert(r);
        if (d)
            expected.insert({0, 31});
        EXPECT_EQ(skipped, expected);
        const std::map<int, uint32_t> f = Final(t);
        EXPECT_EQ(f.at(384), d ? 0x1C001u : 1u);
        EXPECT_EQ(f.at(d ? 407 : 394), d ? 0x3E01FFu : 0x3E03E9u);
        EXPECT_EQ(f.at(158), d ? 36u : 3u);
        EXPECT_EQ(f.at(140), d ? 59u : 51u);
        EXPECT_EQ(f.at(7), d ? 3u : 7u);
    }
    // D writes the exposure twice more, just before register 32.
    const std::vector<RegisterWrite> d = SerialGeneratorTable(SerialTable::D);
    // Entries 928 and 929 leave index 930 for register 32, so the repeated exposure does not
    // displace the closing write.
    EXPECT_EQ(d[928].address, 158);
    EXPECT_EQ(d[929].address, 159);
}

TEST(Usb2TimingGenerator, TableT)
{
    const std::vector<RegisterWrite> t = SerialGeneratorTableT(false);
    const std::vector<RegisterWrite> v = SerialGeneratorTableT(true);
    ASSERT_EQ(t.size(), 932u);
    ASSERT_EQ(v.size(), 932u);
    // The first entry tells the tables apart: 62 here, 63 in D and 23 in E.
    EXPECT_EQ(t[0].value, 62u);
    EXPECT_EQ(t[12].address, 512);
    EXPECT_EQ(t[12].value, 0x032019u);
    // Ten patterns, positions rising inside each, each closed by 0x3FE6FE.
    const int starts[] = {512, 540, 565, 592, 629, 657, 721, 782, 845, 926, 990};
    for (int k = 0; k < 10; ++k) {
        for (int r = starts[k]; r < starts[k + 1] - 1; ++r) {
            // The position is the low twelve bits of a word. The last comparison of a pattern is
            // with its closing word, so each position must also stay below 0x6FE. The first word,
            // 0x032019, is at position 0x019.
            EXPECT_LT(t[12 + r - 512].value & 0xFFF, t[12 + r - 511].value & 0xFFF) << r;
            EXPECT_NE(t[12 + r - 512].value, 0x3FE6FEu) << r;
        }
        EXPECT_EQ(t[12 + starts[k + 1] - 1 - 512].value, 0x3FE6FEu) << k;
    }
    // The 34 registers behind the last pattern are written as zeros, not left out, so the pattern
    // memory is complete after set-up.
    for (int r = 990; r <= 1023; ++r)
        EXPECT_EQ(t[12 + r - 512].value, 0u);
    EXPECT_EQ(t[12 + 512].address, 256);
    EXPECT_EQ(t.back().address, 32);
    EXPECT_EQ(t.back().value, 11u);
    const std::map<int, uint32_t> f = Final(t);
    EXPECT_EQ(f.count(31), 0u);
    EXPECT_EQ(f.count(63), 0u);
    EXPECT_EQ(f.at(408), 0x09110Bu);
    EXPECT_EQ(f.at(33), 0u);
    // The exposure is split after six bits: 36 + 64 x 1 = 100.
    EXPECT_EQ(f.at(158) + 64 * f.at(159), 100u);
    // The variant differs in registers 140 and 143 only.
    size_t differing = 0;
    // The two tables are walked by index, so they must have the same addresses in the same order,
    // not just the same end state. The count afterwards fails if one of the two differences
    // disappears.
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].address, v[i].address);
        if (t[i].value != v[i].value) {
            ++differing;
            EXPECT_TRUE(t[i].address == 140 || t[i].address == 143) << t[i].address;
            EXPECT_EQ(t[i].value, 24u);
            EXPECT_EQ(v[i].value, 39u);
        }
    }
    EXPECT_EQ(differing, 2u);
}

TEST(Usb2TimingGenerator, TwoEndedLinesReadLeftToRight)
{
    // Two lines of six samples behind a three-byte lead-in, pitch eight.
    std::vector<uint8_t> frame = {0xAA, 0xAA, 0xAA, 10, 15, 11, 14, 12,   13,   0xBB,
                                  0xBB, 20,   25,   21, 24, 22, 23, 0xBB, 0xBB, 0xCC};
    // Scratch space for one line at a time; it has to hold the samples of a line, here six, not
    // the whole frame.
    uint8_t buffer[16];
    // The layout gives frame size, lead-in, pitch, samples per line and number of lines. Samples
    // arrive in turn from the left and the right end, so 10 15 11 14 12 13 becomes 10 to 15. The
    // 0xAA, 0xBB and 0xCC bytes lie outside the lines and must not move.
    UnscrambleTwoEndedLines(frame.data(), buffer, sizeof(buffer), {frame.size(), 3, 8, 6, 2});
    const std::vector<uint8_t> want = {0xAA, 0xAA, 0xAA, 10, 11, 12, 13, 14,   15,   0xBB,
                                       0xBB, 20,   21,   22, 23, 24, 25, 0xBB, 0xBB, 0xCC};
    EXPECT_EQ(frame, want);

    // An odd line keeps its unpaired middle sample in the middle.
    std::vector<uint8_t> odd = {1, 5, 2, 4, 3};
    UnscrambleTwoEndedLines(odd.data(), buffer, sizeof(buffer), {odd.size(), 0, 5, 5, 1});
    EXPECT_EQ(odd, (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    // Layouts that would reach past the frame or the line buffer are left
    // alone.
    struct Case {
        // The limit is lead-in + (lines - 1) x pitch + samples. In the 20-byte frame a third line
        // would end at 3 + 16 + 6 = 25, and a lead-in of 15 would end the first at 21. A lead-in
        // of 30 is refused even with an empty line.
        TwoEndedLayout layout;
        size_t bufferBytes;
    } refused[] = {
        {{frame.size(), 3, 8, 6, 3}, 16},   // third line past the end
        {{frame.size(), 15, 8, 6, 1}, 16},  // first line past the end
        {{frame.size(), 3, 8, 6, 2}, 4},    // line longer than the buffer
        {{frame.size(), 3, 4, 6, 2}, 16},   // line longer than the pitch
        {{frame.size(), 3, 0, 6, 2}, 16},  {{frame.size(), 30, 8, 0, 1}, 16},
    };
    // The check and the reorder are tested together: a layout the check refuses must also make the
    // reorder return with the frame unchanged.
    for (const Case& c : refused) {
        EXPECT_FALSE(TwoEndedLayoutFits(c.layout, c.bufferBytes));
        std::vector<uint8_t> copy = frame;
        UnscrambleTwoEndedLines(copy.data(), buffer, c.bufferBytes, c.layout);
        EXPECT_EQ(copy, frame);
    }
    // The full frame of the large sensor fits its 4096-byte line buffer.
    EXPECT_TRUE(TwoEndedLayoutFits({7963648, 43740, 3848, 2456, 2058}, 4096));
    // The last line ends at 43740 + 2057 x 3848 + 2456 = 7961532. That fits into 7963648 bytes,
    // but not into the 7959799 left here after about one pitch is taken away.
    EXPECT_FALSE(TwoEndedLayoutFits({7963647 - 3848, 43740, 3848, 2456, 2058}, 4096));
}
