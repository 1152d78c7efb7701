/*
 * Builds the register tables for the wide and the serial timing generators, encodes single writes
 * for each, and restores lines whose samples arrive from both ends. A table is a list of writes to
 * be sent in order; AddRange fills a span with zeros except for listed registers, and AddList
 * fills consecutive ones. The wide tables open and close on register 128, and the serial ones end
 * with register 32. UnscrambleTwoEndedLines works in place through a one-line buffer and relies on
 * TwoEndedLayoutFits to keep it inside the frame.
 */
#include "device/models/usb2/Usb2TimingGenerator.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>

namespace mirel {

namespace {

using Values = std::initializer_list<RegisterWrite>;

// Registers first..last in ascending order, 0 unless listed.
void AddRange(std::vector<RegisterWrite>& t, int first, int last, Values listed)
{
    // A register listed twice takes its last value, and one outside first to last is ignored. An
    // empty list clears the whole span.
    std::map<int, uint32_t> set;
    for (const RegisterWrite& w : listed)
        set[w.address] = w.value;
    for (int r = first; r <= last; ++r) {
        const auto it = set.find(r);
        t.push_back({r, it == set.end() ? 0u : it->second});
    }
}

void AddList(std::vector<RegisterWrite>& t, int first, std::initializer_list<uint32_t> values)
{
    int r = first;
    for (uint32_t v : values)
        t.push_back({r++, v});
}

}  // namespace

// ---- the wide generator write --------------------------------------------------

std::array<uint8_t, 64> WideGeneratorPacket(int address, uint32_t value)
{
    std::array<uint8_t, 64> p{};
    p[0] = 4;
    p[1] = 0x30;
    p[2] = 0xFE;
    // Address and value go low byte first, the value in 24 bits; anything above is dropped.
    // Writing 0x07A809 to register 128 puts 0x80, 0x00 in the address bytes and 0x09, 0xA8, 0x07
    // in the value bytes.
    p[3] = static_cast<uint8_t>(address);
    p[4] = static_cast<uint8_t>(address >> 8);
    p[5] = static_cast<uint8_t>(value);
    p[6] = static_cast<uint8_t>(value >> 8);
    p[7] = static_cast<uint8_t>(value >> 16);
    return p;
}

std::vector<RegisterWrite> WideGeneratorTable(WideTable table)
{
    // Table B is the case where neither flag is set.
    const bool a = table == WideTable::A;
    const bool c = table == WideTable::C;
    std::vector<RegisterWrite> t;
    t.push_back({128, 0x07A809});
    t.insert(t.end(), {{0, 0x20},
                       {1, 6},
                       {4, a ? 0x102A8u : 0x10000u},
                       {5, 0x3C100},
                       {6, 0x410410},
                       {7, 0x410410},
                       {8, 0x820820},
                       {9, a ? 0x820u : 0x145u},
                       {13, 0x89202},
                       {14, 0},
                       {48, 0}});
    const uint32_t lineTiming = c ? 0x80881F : 0x8083E9;
    AddRange(t, 64, 87,
             {{64, c ? 0x294u : 0x18u},
              {65, a   ? 0x800028u
                   : c ? 0x8002B2u
                       : 0x80002Eu},
              {67, 0x800000},
              {70, lineTiming},
              {76, c ? 0x14u : 0x128u},
              {77, c ? 0x800027u : 0x80012Cu},
              {80, lineTiming}});
    AddRange(t, 128, 156,
             {{128, 0x07A809},
              {130, 0x18},
              {131, 0x509},
              {132, 0x4000},
              {133, 0x1F040},
              {136, a || c ? 0x9102Fu : 0x30CC0u},
              {138, a || c ? 0xFFFFu : 0x4FFFFu},
              {139, 0x1FFFFF},
              {140, 0x1FFFFF},
              {141, 0x1FFFFF},
              {142, 0xF0FFFF},
              {143, 0xF0003F},
              {148, c ? 0x19CE9u : 0x1FFFE9u},
              {149, c ? 0x29u : 0x33u},
              {150, c ? 0x80007Au : 0x80005Du},
              {153, 0x800002},
              {154, c ? 0x80255Au : 0x80214Du},
              {155, c ? 0x80081Fu : 0x8003E9u}});
    AddRange(t, 165, 195, {});

    // The two vertical-timing blocks; the large sensor's differ from the
    // fourth word on.
    const uint32_t closing = a ? 0xA4000C : 0xA4000D;
    if (c) {
        AddList(t, 0x8000, {0x980001, 0xA00001, 0x840001, 0x1, 0x2C002, 0x34003, 0xA4000A, 0x9C081F, 0xFC081F, 0});
        AddList(t, 0x8020,
                {0x980001, 0xA00001, 0x840001, 0x880001, 0x1, 0x2C002, 0x34003, 0xA4000A, 0x9C081F, 0xFC081F, 0});
    } else {
        AddList(t, 0x8000, {0x980001, 0xA00001, 0x840001, 0x22001, 0x2, 0x1A003, 0x22004, closing, 0x9C03E9, 0xFC03E9});
        // The second block is the first with 0x880001 inserted as fourth word, in both branches.
        AddList(t, 0x8020,
                {0x980001, 0xA00001, 0x840001, 0x880001, 0x22001, 0x2, 0x1A003, 0x22004, closing, 0x9C03E9, 0xFC03E9});
    }

    // The horizontal pattern memory: our own words, a level in bit 20, a
    // toggle position in bits 11-0 rising through the line.
    const int patternWords = c ? 76 : 60;
    for (int i = 0; i < patternWords; ++i)
        t.push_back({0x8800 + i, static_cast<uint32_t>((i & 1) << 20 | (i / 2) << 13 | (0x020 + 24 * i))});
    // The opening word with bit 7 added, sent once the rest of the table is in.
    t.push_back({128, 0x07A889});
    return t;
}

// ---- the serial generator word ------------------------------------------------

RegisterFileWord EncodeGeneratorWord(int address, int value)
{
    RegisterFileWord w;
    // An address outside the 10-bit range returns the default-constructed word.
    if (address < 0 || address > 1023)
        return w;
    // The data width depends on the address, making words of 16, 26 or 32 bits. Unlike
    // EncodeRegisterFileWord, this accepts addresses 192 to 255, with six data bits.
    const int data = address < 256 ? 6 : address < 384 ? 16 : 22;
    w.bits = 10 + data;
    w.word = (static_cast<uint32_t>(value) & ((1u << data) - 1)) << 10 | static_cast<uint32_t>(address);
    return w;
}

std::vector<RegisterWrite> SerialGeneratorTable(SerialTable table)
{
    const bool d = table == SerialTable::D;
    std::vector<RegisterWrite> t;
    if (d)
        AddList(t, 35, {63, 7, 56, 39, 55, 6, 63, 1, 0, 39, 5, 2});
    else
        AddList(t, 35, {23, 55, 49, 37, 55, 6, 20, 53, 48, 37, 5, 2});

    // The pattern memory: our own words, a 10-bit level field over a 12-bit
    // position.
    for (int r = 512; r <= 1023; ++r)
        t.push_back({r, static_cast<uint32_t>(((r - 512) & 0x3FF) << 12 | ((r * (d ? 7 : 11)) & 0xFFF))});

    // Cleared in full, so nothing remains here from a table loaded earlier.
    AddRange(t, 256, 383, {});
    if (d)
        AddRange(t, 384, 511,
                 {{384, 0x1C001},
                  {385, 0x220001},
                  {386, 0x260001},
                  {387, 0x7D002},
                  {388, 0x46003},
                  {389, 0x61009},
                  {390, 0x4600A},
                  {391, 0x4E4},
                  {392, 0x3E04E4},
                  {400, 0xD5001},
                  {401, 0x220001},
                  {402, 0x260001},
                  {403, 0x130002},
                  {404, 0x16F009},
                  {405, 0x13000A},
                  {406, 0x951FF},
                  {407, 0x3E01FF}});
    else
        AddRange(t, 384, 511,
                 {{384, 1},
                  {385, 0x220001},
                  {386, 0x260001},
                  {387, 0x19002},
                  {388, 0x30003},
                  {389, 0x36004},
                  {390, 0x5500C},
                  {391, 0x3600D},
                  {392, 0x753D5},
                  {393, 0x8F3E9},
                  {394, 0x3E03E9}});

    if (d) {
        // Table D starts at register 1, while the other starts at 0 and also covers 31. Both leave
        // out 32, which they write last.
        AddRange(t, 1, 30, {{1, 8}, {2, 3}, {7, 3}, {16, 3}, {17, 30}, {18, 6}, {19, 2}, {20, 1}, {28, 4}});
        AddRange(t, 33, 34, {{34, 1}});
        AddRange(t, 47, 62, {{47, 9}, {49, 6}});
        AddRange(t, 64, 163,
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
                  {158, 36},
                  {159, 1}});
        t.push_back({158, 36});
        t.push_back({159, 1});
        t.push_back({32, 11});
    } else {
        AddRange(t, 0, 31, {{1, 8}, {6, 2}, {7, 7}, {28, 4}});
        AddRange(t, 33, 34, {{34, 1}});
        AddRange(t, 47, 62, {{47, 9}, {49, 6}});
        AddRange(t, 64, 163, {{140, 51}, {143, 29}, {144, 3}, {145, 2}, {152, 1}, {155, 3}, {157, 1}, {158, 3}});
        t.push_back({32, 3});
    }
    return t;
}

std::vector<RegisterWrite> SerialGeneratorTableT(bool variant)
{
    std::vector<RegisterWrite> t;
    AddList(t, 35, {62, 7, 40, 39, 55, 6, 22, 1, 56, 39, 5, 2});

    // Ten patterns, each rising through its 12-bit positions and closed by
    // 0x3FE6FE; the first is the camera maker's, the others our own.
    AddList(t, 512, {0x032019, 0x072032, 0x310035, 0x252036, 0x104037, 0x006038, 0x034039, 0x03603A, 0x14C057, 0x048058,
                     0x07C060, 0x10A077, 0x00E078, 0x144097, 0x046098, 0x10C0B7, 0x0080B8, 0x14A0D7, 0x04E0D8, 0x250186,
                     0x112187, 0x076188, 0x03018A, 0x070199, 0x07419C, 0x13C6FC, 0x03A6FD, 0x3FE6FE});
    // The first pattern's 28 words fill 512 to 539, hence the start at 540. The last number, 990,
    // only marks where the ninth pattern ends, so the loop stops one short of the array.
    const int starts[] = {540, 565, 592, 629, 657, 721, 782, 845, 926, 990};
    for (int k = 0; k + 1 < 10; ++k) {
        const int first = starts[k];
        const int closing = starts[k + 1] - 1;
        for (int r = first; r < closing; ++r) {
            const int i = r - first;
            // The modulus keeps the level below 0x3FE, the level of the closing word, so no
            // ordinary entry can look like a close. For k = 1 and i = 2 the level is 37 + 26 = 63,
            // and register 567 receives 0x3F030.
            const uint32_t level = static_cast<uint32_t>((k * 37 + i * 13) % 0x3FE);
            t.push_back({r, level << 12 | static_cast<uint32_t>(0x010 + 16 * i)});
        }
        t.push_back({closing, 0x3FE6FE});
    }
    // Clears the pattern memory left over after the last close.
    AddRange(t, 990, 1023, {});

    AddRange(t, 256, 383, {});
    AddList(t, 384,
            {0x035001, 0x220001, 0x260001, 0x01C003, 0x050006, 0x035007, 0x075009, 0x03500A, 0x00042C, 0x3E042C});
    AddRange(t, 394, 399, {});
    AddList(t, 400,
            {0x10E001, 0x220001, 0x260001, 0x0D1003, 0x14D006, 0x10E007, 0x19E009, 0x10E00A, 0x09110B, 0x3E010B});
    AddRange(t, 410, 511, {});

    AddRange(t, 0, 30, {{1, 8}, {7, 3}, {16, 3}, {17, 30}, {18, 6}, {19, 2}, {20, 1}});
    t.push_back({33, 0});
    t.push_back({34, 1});
    AddRange(t, 47, 62, {{47, 9}, {49, 6}});
    // The only thing variant changes; the value goes to registers 140 and 143 alike.
    const uint32_t clamp = variant ? 39 : 24;
    AddRange(
        t, 64, 163,
        {{140, clamp}, {141, 2}, {143, clamp}, {144, 3}, {145, 2}, {152, 1}, {155, 7}, {157, 1}, {158, 36}, {159, 1}});
    t.push_back({158, 36});
    t.push_back({159, 1});
    // Register 32 is left out of the sweeps above and written last.
    t.push_back({32, 11});
    return t;
}

// ---- lines read from both ends ------------------------------------------------

bool TwoEndedLayoutFits(const TwoEndedLayout& l, size_t lineBufferBytes)
{
    // An empty picture fits whatever the other fields hold, and height - 1 below cannot wrap.
    if (l.height == 0)
        return true;
    // A zero pitch would divide by zero below, and an offset past the frame would make room wrap
    // round.
    if (l.pitch == 0 || l.width > lineBufferBytes || l.width > l.pitch || l.offset > l.frameBytes)
        return false;
    const size_t room = l.frameBytes - l.offset;
    // Dividing instead of multiplying height by pitch avoids overflow. With room 1000, pitch 300
    // and width 250, 750 / 300 = 2, so three lines fit. The min keeps the subtraction from
    // wrapping, and the final test then rejects a line wider than the room.
    return (l.height - 1) <= (room - std::min(room, l.width)) / l.pitch && l.width <= room;
}

void UnscrambleTwoEndedLines(uint8_t* frame, uint8_t* lineBuffer, size_t lineBufferBytes, const TwoEndedLayout& l)
{
    if (!frame || !lineBuffer || !TwoEndedLayoutFits(l, lineBufferBytes))
        return;
    const size_t half = l.width / 2;
    for (size_t y = 0; y < l.height; ++y) {
        uint8_t* line = frame + l.offset + y * l.pitch;
        for (size_t j = 0; j < half; ++j) {
            // Even samples fill the line from the left and odd ones from the right: samples 0 1 2
            // 3 4 end up as 0 2 4 3 1. Done directly in the line, this would overwrite samples
            // still to be read.
            lineBuffer[j] = line[2 * j];
            lineBuffer[l.width - 1 - j] = line[2 * j + 1];
        }
        // An odd line ends with its middle sample, unpaired.
        if (l.width & 1)
            lineBuffer[half] = line[l.width - 1];
        // Only the width is copied back; the blanking up to the pitch stays as received.
        std::memcpy(line, lineBuffer, l.width);
    }
}

}  // namespace mirel
