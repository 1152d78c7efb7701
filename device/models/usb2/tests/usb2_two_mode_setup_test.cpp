// The two-mode camera's initialisation: its order, its lengths and the
// shape of its pattern memories.
#include <gtest/gtest.h>

#include <vector>

#include "device/models/usb2/Usb2TwoModeSetup.h"

using namespace mirel;

namespace {

// Keeps the steps whose address lies in first to last, both ends included, in the order the set-up
// sends them. Nothing is sorted, so an index equals an address offset only while the writes ascend
// without a gap, as OrderAndLengths checks.
std::vector<TwoModeSetupStep> Between(int first, int last)
{
    std::vector<TwoModeSetupStep> out;
    for (const TwoModeSetupStep& s : TwoModeSetup())
        if (s.address >= first && s.address <= last)
            out.push_back(s);
    return out;
}

}  // namespace

TEST(Usb2TwoModeSetup, OrderAndLengths)
{
    const std::vector<TwoModeSetupStep>& s = TwoModeSetup();
    ASSERT_EQ(s.size(), 1722u);
    EXPECT_EQ(s.front().address, 128);
    EXPECT_EQ(s.front().value, 0x7A809u);
    EXPECT_EQ(s.back().address, 128);
    EXPECT_EQ(s.back().value, 0x7A889u);
    // The register set: 95 writes from register 0 to 195.
    EXPECT_EQ(s[1].address, 0);
    EXPECT_EQ(s[95].address, 195);
    std::vector<int> readOr;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].readOr)
            readOr.push_back(static_cast<int>(i));
    EXPECT_EQ(readOr, (std::vector<int>{103, 104, 105}));
    EXPECT_EQ(s[103].address, 144);
    EXPECT_EQ(s[104].address, 185);
    EXPECT_EQ(s[105].address, 193);
    EXPECT_EQ(s[109].address, kTwoModeSequencer);

    // Each memory written in ascending addresses without a gap.
    for (auto [first, last] : {std::pair{0x8000, 0x8287}, std::pair{0x8800, 0x8B9D}, std::pair{0x9000, 0x9025}}) {
        const std::vector<TwoModeSetupStep> m = Between(first, last);
        // The three ranges span 648, 926 and 38 words. The count and the address at each index
        // together rule out a missing or doubled write.
        ASSERT_EQ(m.size(), static_cast<size_t>(last - first + 1)) << first;
        for (size_t i = 0; i < m.size(); ++i)
            ASSERT_EQ(m[i].address, first + static_cast<int>(i));
    }
}

TEST(Usb2TwoModeSetup, PatternMemoriesKeepTheirShape)
{
    const std::vector<TwoModeSetupStep> seq = Between(0x8000, 0x8287);
    const uint32_t slot0[] = {0x980001, 0xA00001, 0x840001, 0x940001, 0x1A6001, 0x11C002,
                              0x1F0003, 0x1A6004, 0xA40007, 0x9C00FF, 0xFC00FF};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(seq[i].value, slot0[i]) << i;
    for (size_t slot = 0; slot < 21; ++slot) {
        SCOPED_TRACE(slot);
        // A slot takes 32 words, but 648 = 20 x 32 + 8, so slot 20 has only 8 and must end at the
        // memory's end.
        const size_t begin = slot * 32, end = slot == 20 ? seq.size() : begin + 32;
        // Words 544 to 639 are all zero and have no closing word, so the search below would fail
        // on them.
        if (slot >= 17 && slot <= 19) {
            for (size_t i = begin; i < end; ++i)
                EXPECT_EQ(seq[i].value, 0u);
            continue;
        }
        EXPECT_EQ(seq[begin].value, 0x980001u);
        EXPECT_EQ(seq[begin + 1].value, 0xA00001u);
        // The closing word has 0xFC above its low 16 bits. In slot 0 that is 0xFC00FF at index 10,
        // which gives a length of 11; the rest of the slot must be zero.
        size_t closing = begin;
        while (closing < end && (seq[closing].value >> 16) != 0xFC)
            ++closing;
        ASSERT_LT(closing, end);
        const size_t length = closing - begin + 1;
        EXPECT_TRUE(slot == 20 ? length == 7 : length >= 9 && length <= 11) << length;
        for (size_t i = closing + 1; i < end; ++i)
            EXPECT_EQ(seq[i].value, 0u);
    }

    const std::vector<TwoModeSetupStep> programs = Between(0x8800, 0x8B9D);
    EXPECT_EQ(programs[0].value, 0x19003Cu);
    EXPECT_EQ(programs[3].value, 0x78012Cu);
    EXPECT_EQ(programs.back().value, 0u);
    std::vector<size_t> lengths;
    size_t start = 0;
    for (size_t i = 0; i < programs.size(); ++i) {
        // 0x807FFF ends a program and counts towards its length.
        if (programs[i].value != 0x807FFF)
            continue;
        lengths.push_back(i - start + 1);
        start = i + 1;
        // One zero after an end word is padding and belongs to neither program; a second zero
        // would count towards the next length. The size check comes first because an end word in
        // the last place would leave start past the end.
        if (start < programs.size() && programs[start].value == 0)
            ++start;
    }
    ASSERT_EQ(lengths.size(), 21u);
    for (size_t n : lengths)
        EXPECT_TRUE(n >= 5 && n <= 73) << n;

    const std::vector<TwoModeSetupStep> table = Between(0x9000, 0x9025);
    // The 38 words form two halves of 19, so entry i pairs with 19 + i. Only the last pair, 18 and
    // 37, has to differ.
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(table[i].value, table[19 + i].value) << i;
    EXPECT_NE(table[18].value, table[37].value);
}
