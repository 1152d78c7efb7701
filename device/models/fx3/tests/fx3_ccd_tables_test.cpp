// The initialisation programs of the FX3 CCD models: their counts, the
// order of their blocks, the entries the cameras need, and where the
// copies of one table differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/models/fx3/Fx3CcdTables.h"

using namespace mirel;

namespace {

// All 26 low bits set. The tests take a bank entry with this value as one that holds no pattern.
constexpr uint32_t kNoPattern = 0x3FFFFFF;

// Filters by kind and keeps the order of the program, so the tests can check positions within the
// timing writes without counting pauses and FPGA steps.
std::vector<Fx3CcdStep> Only(const std::vector<Fx3CcdStep>& program, Fx3CcdStep::Kind kind)
{
    std::vector<Fx3CcdStep> steps;
    for (const Fx3CcdStep& s : program)
        if (s.kind == kind)
            steps.push_back(s);
    return steps;
}

// The pattern bank of one half as written: offset 0x00-0xBF to value.
std::map<int, uint32_t> Bank(const std::vector<Fx3CcdStep>& timing, int half)
{
    // half is 0x8000 or 0 and is stripped from the key, so 0x84B7 and 0x04B7 both become offset
    // 0xB7 and the banks of the two halves can be compared. If an address is written twice, the
    // later value stays.
    std::map<int, uint32_t> bank;
    for (const Fx3CcdStep& s : timing)
        if (s.address >= (half | 0x400) && s.address < (half | 0x4C0))
            bank[s.address - (half | 0x400)] = s.value;
    return bank;
}

std::set<int> Patterned(const std::map<int, uint32_t>& bank)
{
    // Returns offsets and not values, so two banks can be shown to use the same places even where
    // their patterns differ.
    std::set<int> at;
    for (const auto& [offset, value] : bank)
        if (value != kNoPattern)
            at.insert(offset);
    return at;
}

// Positions (in write order) at which two programs of equal shape write
// different values; the addresses must agree everywhere.
std::set<int> Differences(const std::vector<Fx3CcdStep>& a, const std::vector<Fx3CcdStep>& b)
{
    // Holds register addresses, so a register that differs in two writes appears once. A size
    // mismatch is reported but doesn't end the comparison, which then covers the common length.
    std::set<int> registers;
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(a[i].address, b[i].address) << i;
        if (a[i].value != b[i].value)
            registers.insert(a[i].address);
    }
    return registers;
}

uint32_t ValueOf(const std::vector<Fx3CcdStep>& timing, int address)
{
    // Finds the first write of an address, whereas Bank keeps the last; this matters for registers
    // written twice, such as 0x8020. A missing address fails the test and yields 0, so absence
    // can't be tested with this helper.
    for (const Fx3CcdStep& s : timing)
        if (s.address == address)
            return s.value;
    ADD_FAILURE() << std::hex << address << " not written";
    return 0;
}

}  // namespace

TEST(Fx3CcdTables, CountsAndStartSequence)
{
    // writes counts the timing steps, steps counts the whole program plus one guard read, and
    // lowerHalf is used below merely as a flag: 0 marks the tables that fill the banks of both
    // halves.
    struct Case {
        Fx3CcdTable table;
        size_t writes, steps, lowerHalf;
        std::vector<uint32_t> pauses;
    };
    // These seven pauses all belong to the closing FPGA sequence, so tables A and B have none
    // among their timing writes. C and D have three more in front: 1, 1, 2.
    const std::vector<uint32_t> start = {1, 1, 3, 1, 1, 1, 1};
    const Case cases[] = {
        {Fx3CcdTable::kA, 271, 286, 5, start},
        {Fx3CcdTable::kAQ107, 271, 286, 5, start},
        {Fx3CcdTable::kB, 270, 285, 5, start},
        {Fx3CcdTable::kBQ104, 270, 285, 5, start},
        {Fx3CcdTable::kC, 521, 540, 0, {1, 1, 2, 1, 1, 3, 1, 1, 1, 1}},
        {Fx3CcdTable::kD, 521, 540, 0, {1, 1, 2, 1, 1, 3, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.table));
        const std::vector<Fx3CcdStep> program = Fx3CcdInitProgram(c.table);
        const std::vector<Fx3CcdStep> timing = Only(program, Fx3CcdStep::kTiming);
        // For table A the sum is 271 timing writes, 7 pauses and 7 FPGA writes, 285 in all, and
        // the guard read makes it 286.
        EXPECT_EQ(timing.size(), c.writes);
        // With the guard read of FPGA register 0xF0 ahead of them.
        EXPECT_EQ(program.size() + 1, c.steps);
        std::vector<uint32_t> pauses;
        for (const Fx3CcdStep& s : Only(program, Fx3CcdStep::kPause))
            pauses.push_back(s.value);
        EXPECT_EQ(pauses, c.pauses);
        // Only five lower-half registers may appear in these tables, and in this order. Tables C
        // and D skip the check because they fill the lower bank as well.
        if (c.lowerHalf) {
            std::vector<int> lower;
            for (const Fx3CcdStep& s : timing)
                if (s.address < 0x8000)
                    lower.push_back(s.address);
            EXPECT_EQ(lower, (std::vector<int>{0x00D1, 0x0000, 0x0015, 0x0020, 0x0028}));
        }
        // The timing generator runs before the FPGA reads it, and the flag
        // comes last.
        std::vector<Fx3CcdStep> fpga(program.end() - 14, program.end());
        // Seven pairs of a pause and an FPGA write, 14 steps, which is why the slice above starts
        // at end() - 14. A step added to the sequence changes that number and the 15 below.
        const std::vector<Fx3CcdStep> expected = {
            {Fx3CcdStep::kPause, 0, 1},   {Fx3CcdStep::kFpga, 0x20, 1}, {Fx3CcdStep::kPause, 0, 1},
            {Fx3CcdStep::kFpga, 0x22, 1}, {Fx3CcdStep::kPause, 0, 3},   {Fx3CcdStep::kFpga, 0x23, 1},
            {Fx3CcdStep::kPause, 0, 1},   {Fx3CcdStep::kFpga, 0x1F, 1}, {Fx3CcdStep::kPause, 0, 1},
            {Fx3CcdStep::kFpga, 0x24, 1}, {Fx3CcdStep::kPause, 0, 1},   {Fx3CcdStep::kFpga, 0x25, 1},
            {Fx3CcdStep::kPause, 0, 1},   {Fx3CcdStep::kFpga, 0xF0, 1}};
        EXPECT_TRUE(fpga == expected);
        // The start word is the last timing-generator write (of the lower
        // half where the table programs both).
        const Fx3CcdStep& last = program[program.size() - 15];
        EXPECT_EQ(last.address, c.lowerHalf ? 0x8013 : 0x0013);
        EXPECT_EQ(last.value, c.lowerHalf ? 0x103803Du : 0x1038063u);
    }
}

TEST(Fx3CcdTables, TableAAndB)
{
    const std::vector<Fx3CcdStep> a = Only(Fx3CcdInitProgram(Fx3CcdTable::kA), Fx3CcdStep::kTiming);
    const std::vector<Fx3CcdStep> b = Only(Fx3CcdInitProgram(Fx3CcdTable::kB), Fx3CcdStep::kTiming);
    // The opening block, then the bank in ascending order.
    const int opening[] = {0x8025, 0x8026, 0x801C, 0x80D1, 0x00D1, 0x8000, 0x0000,
                           0x8015, 0x0015, 0x8017, 0x8020, 0x0020, 0x8028, 0x0028};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(a[i].address, opening[i]);
    // ASSERT stops at the first wrong address, since one shifted entry would otherwise be reported
    // for the rest of the 192 as well.
    for (int i = 0; i < 192; ++i)
        ASSERT_EQ(a[14 + i].address, 0x8400 + i);
    // The second write of 0x8020, which was already in the opening block; it marks where the bank
    // ends.
    EXPECT_EQ(a[14 + 192].address, 0x8020);

    const std::map<int, uint32_t> bankA = Bank(a, 0x8000), bankB = Bank(b, 0x8000);
    // Taken from bank A alone. The check that bank B has the same offsets is what lets the later
    // loop use this set for both.
    const std::set<int> patterned = Patterned(bankA);
    EXPECT_EQ(patterned.size(), 84u);
    EXPECT_EQ(std::count_if(patterned.begin(), patterned.end(), [](int o) { return o < 0x60; }), 12);
    EXPECT_LE(*patterned.rbegin(), 0xB9);
    EXPECT_EQ(Patterned(bankB), patterned);
    // Of the 84 shared offsets 40 carry different patterns, so a copy of one table over the other
    // would show up here.
    int differing = 0;
    for (int offset : patterned)
        differing += bankA.at(offset) != bankB.at(offset);
    EXPECT_EQ(differing, 40);
    // Each pair is table A's value, then table B's. Equal pairs such as 0x60 pin entries that must
    // not differ, and 0xBF pins an entry without a pattern.
    const std::map<int, std::pair<uint32_t, uint32_t>> named = {
        {0x02, {0x182052, 0x102042}}, {0x18, {0x5A0E6, 0x5A096}}, {0x58, {0x70844C, 0x578384}},
        {0x60, {0xF0003, 0xF0003}},   {0x62, {0x6FE, 0x773}},     {0x88, {0xF0403, 0xF0403}},
        {0xB7, {0x8B4000, 0x9D4000}}, {0xB8, {0x2001, 0x2001}},   {0xBF, {kNoPattern, kNoPattern}},
    };
    for (const auto& [offset, values] : named) {
        EXPECT_EQ(bankA.at(offset), values.first) << std::hex << offset;
        EXPECT_EQ(bankB.at(offset), values.second) << std::hex << offset;
    }

    // The telling writes: gain, exposure 200, the identification text.
    EXPECT_EQ(ValueOf(a, 0x8005), 0x120u);
    // 200 lines shifted left by 14 bits is 0x320000, the same word that the ExposureWords test
    // expects for 200 lines.
    EXPECT_EQ(ValueOf(a, 0x8075), 0x320000u);
    EXPECT_EQ(ValueOf(b, 0x8022), 0x4A026u);
    std::string text;
    // Six registers with two characters each, high byte first, give the 12 characters checked
    // below.
    for (int address = 0x8044; address <= 0x8049; ++address) {
        text += static_cast<char>(ValueOf(a, address) >> 8);
        text += static_cast<char>(ValueOf(a, address) & 0xFF);
    }
    EXPECT_EQ(text, kFx3CcdIdentification);
    EXPECT_EQ(text.size(), 12u);
    // B ends its output block at 0x803A.
    EXPECT_EQ(ValueOf(a, 0x803B), 0u);
    // Written as a loop because ValueOf would report the missing register as a failure.
    for (const Fx3CcdStep& s : b)
        EXPECT_NE(s.address, 0x803B);
}

TEST(Fx3CcdTables, ModelCopiesDifferOnlyWhereTheyMust)
{
    const auto timing = [](Fx3CcdTable t) { return Only(Fx3CcdInitProgram(t), Fx3CcdStep::kTiming); };
    // An exact set: it fails if another register starts to differ and also if 0x8038 stops
    // differing. Differences checks the sizes and the address order on the way.
    EXPECT_EQ(Differences(timing(Fx3CcdTable::kA), timing(Fx3CcdTable::kAQ107)), std::set<int>{0x8038});
    EXPECT_EQ(ValueOf(timing(Fx3CcdTable::kAQ107), 0x8038), 0x102200u);
    EXPECT_EQ(Differences(timing(Fx3CcdTable::kB), timing(Fx3CcdTable::kBQ104)), (std::set<int>{0x8038, 0x8039}));

    // C and D: the same layout; outside the banks only these registers.
    const std::vector<Fx3CcdStep> c = timing(Fx3CcdTable::kC), d = timing(Fx3CcdTable::kD);
    // Masking with 0x7FFF removes the half bit, so one range covers both banks: 0x8461 becomes
    // 0x0461 and is skipped, 0x8138 becomes 0x0138 and is kept.
    std::set<int> outside;
    for (int address : Differences(c, d))
        if ((address & 0x7FFF) < 0x400 || (address & 0x7FFF) >= 0x4C0)
            outside.insert(address);
    EXPECT_EQ(outside, (std::set<int>{0x0138, 0x0238, 0x8075, 0x8077, 0x8138, 0x8238}));
    // The two-field exposure words for 1000 and 200 lines: 1000 * 16384 + 1998 is 0xFA07CE, and
    // 200 * 16384 + 398 is 0x32018E.
    EXPECT_EQ(ValueOf(c, 0x8075), 0xFA07CEu);
    EXPECT_EQ(ValueOf(d, 0x8075), 0x32018Eu);
}

TEST(Fx3CcdTables, BothHalvesOfTablesCAndD)
{
    const std::vector<Fx3CcdStep> c = Only(Fx3CcdInitProgram(Fx3CcdTable::kC), Fx3CcdStep::kTiming);
    const std::vector<Fx3CcdStep> d = Only(Fx3CcdInitProgram(Fx3CcdTable::kD), Fx3CcdStep::kTiming);
    // The first nine writes twice, then the upper bank and the lower bank.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(c[i].address, c[9 + i].address);
    // The upper bank starts at index 23 and the lower one follows directly. Subtracting 192 lines
    // the second run up: i = 192 gives 0x0400 and i = 383 gives 0x04BF.
    for (int i = 0; i < 384; ++i)
        ASSERT_EQ(c[23 + i].address, (i < 192 ? 0x8400 : 0x0400 - 192) + i);

    for (const auto* t : {&c, &d}) {
        const std::map<int, uint32_t> upper = Bank(*t, 0x8000), lower = Bank(*t, 0);
        // The halves are not copies of each other: the upper one has 92 patterns and the lower one
        // 89, and offset 0xB8 is filled in the upper half alone.
        EXPECT_EQ(Patterned(upper).size(), 92u);
        EXPECT_EQ(Patterned(lower).size(), 89u);
        EXPECT_EQ(upper.at(0x60), 0xF0003u);
        EXPECT_EQ(lower.at(0x88), 0xF0403u);
        EXPECT_EQ(upper.at(0xB8), 0x2001u);
        EXPECT_EQ(lower.at(0xB8), kNoPattern);
    }
    // The first letter is the table and the second the half, so cu is the upper bank of C and dl
    // the lower bank of D.
    const std::map<int, uint32_t> cu = Bank(c, 0x8000), du = Bank(d, 0x8000), cl = Bank(c, 0), dl = Bank(d, 0);
    EXPECT_EQ(Patterned(cu), Patterned(du));
    EXPECT_EQ(Patterned(cl), Patterned(dl));
    // In the lower half C and D must agree below 0x60; differences between their lower banks are
    // accepted from that offset on.
    for (int offset = 0; offset < 0x60; ++offset)
        EXPECT_EQ(cl.at(offset), dl.at(offset)) << offset;
    EXPECT_EQ(cu.at(0x61), 0x10B0u);
    EXPECT_EQ(dl.at(0x62), 0xB9Cu);
    EXPECT_EQ(cl.at(0xB7), 0x1168000u);
    EXPECT_EQ(du.at(0xB7), 0xD08000u);

    // Each half gets its own gain, identification and output stage.
    EXPECT_EQ(ValueOf(c, 0x0005), 0x120u);
    EXPECT_EQ(ValueOf(c, 0x0040), 2u);
    // The same register in both halves with different values, so one half's writes can't simply be
    // repeated for the other.
    EXPECT_EQ(ValueOf(c, 0x004D), 0x4000u);
    EXPECT_EQ(ValueOf(c, 0x804D), 0x4018u);
    EXPECT_EQ(ValueOf(c, 0x003A), 0x360002u);
    EXPECT_EQ(ValueOf(d, 0x0238), 0x101232u);
}

TEST(Fx3CcdTables, ExposureWords)
{
    struct Case {
        int lines;
        bool twoFields;
        uint32_t word;
    };
    // One field gives lines * 16384. Two fields add 2 * lines - 2: nothing for 1 line, 1998 for
    // 1000 and 3330 for 1666.
    const Case cases[] = {
        {1, false, 16384}, {1112, false, 1112u << 14}, {200, false, 0x320000},
        {1, true, 16384},  {1000, true, 0xFA07CE},     {1666, true, 1666u * 16384 + 3330},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fx3CcdExposureWord(c.lines, c.twoFields), c.word) << c.lines;
}

TEST(Fx3CcdTables, TimingDPrograms)
{
    const std::vector<Fx3CcdStep> q092 = Fx3TimingDInitProgram(false), q093 = Fx3TimingDInitProgram(true);
    // ASSERT, because the fixed indices below, up to 56, would run past a shorter program.
    ASSERT_EQ(q092.size(), 62u);
    EXPECT_TRUE(q092.front() == (Fx3CcdStep{Fx3CcdStep::kTiming, 0x10, 1}));
    EXPECT_TRUE(q092[1] == (Fx3CcdStep{Fx3CcdStep::kTiming, 0x800, 0x1AA009}));
    EXPECT_TRUE(q092[13] == (Fx3CcdStep{Fx3CcdStep::kTiming, 0x80C, 0xEC8008}));
    EXPECT_TRUE(q092[33] == (Fx3CcdStep{Fx3CcdStep::kTiming, 0x0, 8}));
    EXPECT_TRUE(q092[56] == (Fx3CcdStep{Fx3CcdStep::kTiming, 0x8003, 0x88}));
    EXPECT_TRUE(q092.back() == (Fx3CcdStep{Fx3CcdStep::kTiming, 0x8002, 0}));
    // Unlike the CCD table programs above, this one has no pauses and no FPGA writes.
    for (const Fx3CcdStep& s : q092)
        EXPECT_EQ(s.kind, Fx3CcdStep::kTiming);
    // The flag changes values in these ten registers only; length and address order have to stay
    // the same, which Differences checks too.
    EXPECT_EQ(Differences(q092, q093), (std::set<int>{0x5, 0x31, 0x33, 0x35, 0x36, 0x800, 0x803, 0x80C, 0x80E, 0x818}));
    EXPECT_EQ(ValueOf(q093, 0x818), 0x1FFu);
    EXPECT_EQ(ValueOf(q093, 0x5), 0x3Fu);
}
