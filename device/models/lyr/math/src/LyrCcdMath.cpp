/*
 * Builds what the LYR timing generators are sent: 64-byte command packets for single register
 * writes, and per-model lists of writes as plain data. Each table function appends its blocks in
 * transfer order through small helpers, and nothing here talks to a device. The order is part of
 * the data, because some registers appear twice with different values and the later one has to
 * win. A kLyrFpgaReset entry is a step and not a register, so whoever plays a table must act on it
 * before packing addresses. The field merge stands apart and only describes Q077's picture layout
 * to MergeTwoFields.
 */
#include "device/models/lyr/math/LyrCcdMath.h"

#include "device/models/usb2/Usb2RegisterWords.h"

namespace mirel {

LyrSerialWord EncodeLyrSerialWord(int address, int value)
{
    // The width follows the address as given, before it is cut to 10 bits: 1029 gets 22 data bits
    // yet lands on address 5. The widest case, 22 + 10 = 32 bits, just fills the word.
    const int data = address < 256 ? 6 : address < 384 ? 16 : 22;
    const uint32_t mask = (1u << data) - 1;
    // Surplus high bits of the value are dropped, not clamped: 100 for register 0x9E keeps 100 &
    // 63 = 36, which gives 36 << 10 | 0x9E = 0x909E with a bit count of 16.
    return {data + 10, (static_cast<uint32_t>(value) & mask) << 10 | (static_cast<uint32_t>(address) & 0x3FF)};
}

std::array<uint8_t, 64> LyrSerialPacket(int address, int value)
{
    const LyrSerialWord w = EncodeLyrSerialWord(address, value);
    std::array<uint8_t, 64> p{};
    p[0] = 4;
    p[1] = static_cast<uint8_t>(w.bits);
    // Shifting fixes the byte order whatever the host's own is. A 16-bit word leaves the last two
    // of these bytes 0.
    for (int i = 0; i < 4; ++i)
        p[2 + i] = static_cast<uint8_t>(w.word >> (8 * i));
    return p;
}

std::array<uint8_t, 64> LyrWidePacket(int address, int value)
{
    std::array<uint8_t, 64> p{};
    p[0] = 4;
    p[1] = 0x20;
    p[2] = static_cast<uint8_t>(address >> 8);
    p[3] = static_cast<uint8_t>(address);
    p[4] = static_cast<uint8_t>(value >> 8);
    p[5] = static_cast<uint8_t>(value);
    return p;
}

namespace {

using Table = std::vector<LyrWrite>;

void Add(Table& t, std::initializer_list<LyrWrite> writes) { t.insert(t.end(), writes); }

// Registers first..last in order, all `fill` but the named ones.
void Run(Table& t, int first, int last, std::initializer_list<LyrWrite> named = {}, int fill = 0)
{
    // A named register outside first..last is silently dropped, and of two entries for one address
    // the later wins.
    for (int a = first; a <= last; ++a) {
        int v = fill;
        for (const LyrWrite& n : named)
            if (n.address == a)
                v = n.value;
        t.push_back({a, v});
    }
}

void Consecutive(Table& t, int first, std::initializer_list<int> values)
{
    int a = first;
    for (int v : values)
        t.push_back({a++, v});
}

// The timing generator's pattern words: the leading ones as the camera's
// maker measured them, the rest the sensor's line timing repeated with a
// drift, `bits` wide and never 0 unless `zero` says so for that index.
template <class Zero>
void Pattern(Table& t, int first, int count, std::initializer_list<int> leading, int bits, Zero zero)
{
    // `bits` must stay below 32 for this shift to be defined.
    const uint32_t mask = (1u << bits) - 1;
    int i = 0;
    for (int v : leading)
        t.push_back({first + i++, v});
    for (; i < count; ++i) {
        // The product wraps modulo 2^32, so a word depends on its register address alone and is
        // the same at each call. Bit 0 is forced on so that past the leading words only `zero` can
        // produce a 0.
        const uint32_t v = (static_cast<uint32_t>(first + i) * 2654435761u >> 7 & mask) | 1u;
        t.push_back({first + i, zero(i) ? 0 : static_cast<int>(v)});
    }
}

bool NeverZero(int) { return false; }

}  // namespace

Table LyrQ064Table()
{
    Table t;
    // Register 0x20 stays 0 while the rest loads: the runs below stop at 31 and resume at 33, and
    // the last entry sets it to 11.
    Add(t, {{0x20, 0}, {kLyrFpgaReset, 0}});
    Consecutive(t, 35, {23, 55, 49, 37, 55, 6, 20, 53, 48, 37, 5, 2});
    // 34 of the 512 words are 0.
    Pattern(t, 512, 512, {221232, 1106015, 73824, 508003}, 22, [](int i) { return i % 15 == 7; });
    Run(t, 256, 394,
        {{384, 0x1},
         {385, 0x220001},
         {386, 0x260001},
         {387, 0x19002},
         {388, 0x30003},
         {389, 0x36004},
         {390, 0x5500D},
         {391, 0x3600E},
         {392, 0x753D5},
         {393, 0x8F3E9},
         {394, 0x3E03E9}});
    // 393 and 394 are named again because the fill of this run would otherwise put them back to 0.
    Run(t, 393, 511, {{393, 0x8F3E9}, {394, 0x3E03E9}});
    Run(t, 0, 31, {{1, 8}, {6, 2}, {7, 7}, {28, 4}});
    Run(t, 33, 34, {{34, 1}});
    Run(t, 47, 62, {{47, 9}, {49, 6}});
    Run(t, 64, 163, {{140, 51}, {143, 29}, {144, 3}, {145, 2}, {152, 1}, {155, 3}, {157, 1}, {158, 4}});
    Add(t, {{0x20, 11}});
    return t;
}

Table LyrQ072Table()
{
    Table t;
    Add(t, {{kLyrFpgaReset, 0}});
    Consecutive(t, 35, {63, 7, 56, 39, 55, 6, 63, 1, 0, 39, 5, 2});
    Consecutive(t, 384, {0x1C001, 0x220001, 0x260001, 0x7D002, 0x46003, 0x61030, 0x46031, 0x4E4, 0x3E04E4});
    Consecutive(t, 400, {0xD5001, 0x220001, 0x260001, 0x130002, 0x16F009, 0x13000A, 0x951FF, 0x3E01FF});
    Pattern(t, 512, 458, {204810, 466989, 1376303, 73776}, 22, NeverZero);
    Run(t, 1, 15, {{1, 8}, {2, 3}, {7, 8}});
    Run(t, 33, 34, {{34, 1}});
    Run(t, 47, 62, {{47, 9}, {49, 6}});
    Run(t, 64, 163,
        {{140, 59},
         {141, 2},
         {143, 55},
         {144, 3},
         {145, 2},
         {146, 43},
         {147, 9},
         {149, 39},
         {150, 10},
         {151, 2},
         {152, 1},
         {155, 2},
         {157, 1},
         {158, 3},
         {161, 4}});
    // Replaces the 3 and 0 that the run above gave 158 and 159, so it has to stay behind that run.
    Add(t, {{158, 36}, {159, 1}});
    Run(t, 76, 123);
    Run(t, 16, 30, {{24, 10}, {28, 31}});
    Add(t, {{25, 0}, {26, 0}, {0x20, 11}});
    return t;
}

Table LyrQ066Table()
{
    Table t;
    Add(t, {{kLyrFpgaReset, 0}});
    Consecutive(t, 0x23, {0x3E, 7, 0x20, 0x27, 0x37, 6, 0x16, 1, 0x20, 0x27, 5, 2});
    Consecutive(t, 384, {0x35001, 0x220001, 0x1C003, 0x50006, 0x35007, 0x75011, 0x3501B, 0x42C, 0x3E042C});
    Consecutive(t, 400, {0x10E001, 0x220001, 0xD1003, 0x14D006, 0x10E007, 0x19E009, 0x10E00A, 0x9110B, 0x3E010B});
    Pattern(t, 512, 478, {0x32019, 0x72032, 0x310035, 0x252036}, 22, NeverZero);
    Run(t, 0, 30, {{1, 8}, {7, 3}, {16, 3}, {17, 30}, {18, 6}, {19, 2}, {20, 1}});
    Run(t, 33, 34, {{34, 5}});
    Run(t, 47, 62, {{47, 9}, {49, 6}});
    Run(t, 64, 75);
    Run(t, 124, 163,
        {{140, 56}, {141, 3}, {143, 56}, {144, 5}, {145, 2}, {152, 1}, {155, 7}, {157, 1}, {158, 36}, {159, 1}});
    Add(t, {{158, 36}, {159, 1}});
    Run(t, 76, 123);
    return t;
}

// Has to follow LyrQ066Table: mode 2 overrides registers 17 and 19, which the table set to 30 and
// 2. Any mode other than 1 and 2 takes the last branch. Register 32 gets its 11 here and not in
// the table.
Table LyrQ066ClockWrites(int clockMode)
{
    Table t;
    if (clockMode == 1)
        Add(t, {{25, 24}, {26, 1}});
    else if (clockMode == 2)
        Add(t, {{25, 42}, {26, 1}, {17, 24}, {19, 15}});
    else
        Add(t, {{25, 32}, {26, 1}});
    Add(t, {{32, 11}, {24, 15}});
    return t;
}

Table LyrQ077Table()
{
    Table t;
    Add(t, {{128, 9}, {kLyrFpgaReset, 0}});
    // Register 128 takes three values in turn: 9 before the reset, 15 within this run and 0x89 as
    // the last write.
    Run(t, 0, 255,
        {{0, 128},   {1, 32},    {2, 128},   {3, 2},    {6, 7},     {7, 64},    {8, 30},    {9, 30},    {10, 30},
         {11, 30},   {15, 28},   {18, 1},    {19, 8},   {21, 192},  {23, 2},    {24, 68},   {27, 1},    {32, 16},
         {34, 60},   {35, 128},  {40, 24},   {41, 152}, {52, 16},   {53, 1},    {54, 40},   {55, 129},  {60, 24},
         {61, 152},  {119, 247}, {120, 255}, {128, 15}, {129, 200}, {131, 176}, {132, 119}, {133, 2},   {135, 241},
         {136, 67},  {137, 245}, {138, 76},  {139, 48}, {141, 255}, {142, 255}, {151, 9},   {152, 176}, {154, 234},
         {155, 128}, {168, 1},   {170, 1},   {171, 128}});
    // The vertical and horizontal timing runs; the maker's leading words
    // open the first.
    static const int kRuns[][2] = {{0x8000, 0x800D}, {0x8020, 0x802E}, {0x8200, 0x820C},
                                   {0x8210, 0x821D}, {0x8220, 0x8231}, {0x8234, 0x823E},
                                   {0x8242, 0x8258}, {0x825C, 0x8261}, {0x8265, 0x826A}};
    bool first = true;
    for (const auto& run : kRuns) {
        // Both ends are included: 0x8000 to 0x800D makes 14 words. These addresses and 24-bit
        // values exceed the 10 address and 22 data bits of EncodeLyrSerialWord.
        const int count = run[1] - run[0] + 1;
        if (first)
            Pattern(t, run[0], count, {0x840001, 0x880001, 0x210001}, 24, NeverZero);
        else
            Pattern(t, run[0], count, {}, 24, NeverZero);
        first = false;
    }
    Consecutive(t, 0x8800, {0x110801, 0x5D81A, 0x14834, 0x15984E, 0x6677B1});
    Consecutive(t, 0x8808, {0x110801, 0x5D812, 0x14824, 0x159836, 0x6473D9});
    Add(t, {{128, 0x89}});
    return t;
}

void MergeLyrQ077Fields(uint8_t* frame, uint8_t* fields, size_t bytes, int width, int rawWidth)
{
    // Keeps the casts below from turning a negative width into a huge size.
    if (width <= 0 || rawWidth < width)
        return;
    TwoFieldLayout l;
    l.sampleCount = bytes;
    l.linePitch = static_cast<size_t>(rawWidth);
    l.width = static_cast<size_t>(width);
    l.fieldPairs = 960;
    l.secondFieldStart = 1019 * l.linePitch;
    l.firstFieldStart = 5 * l.linePitch;
    MergeTwoFields(frame, fields, l);
}

}  // namespace mirel
