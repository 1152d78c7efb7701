/*
 * Packs camera settings into the bit layouts the hardware takes and builds the register tables
 * that start two kinds of timing generator. Some words travel with their bits reversed, so the
 * exposure and gain encoders share ReverseBits. The table builders return writes in sending order,
 * and that order matters: some registers are written twice, and the closing write follows the rest
 * of the set-up. MergeTwoFields works on the picture instead, weaving two separately read fields
 * into one frame after checking that the layout fits.
 */
#include "device/models/usb2/Usb2RegisterWords.h"

#include <cstring>

#include "device/models/usb2/Usb2TimingGenerator.h"

namespace mirel {

uint32_t ReverseBits(uint32_t value, int width)
{
    // Bits at or above width are dropped: 0011 in a width of 4 becomes 1100. width must not exceed
    // 32, the size of the word.
    uint32_t out = 0;
    for (int i = 0; i < width && i < 32; ++i)
        if (value >> i & 1u)
            out |= 1u << (width - 1 - i);
    return out;
}

int RegisterFileDataBits(int address)
{
    // 0 means there is no such register. With the 10 address bits, the other answers make words of
    // 16, 26 or 32 bits.
    if (address < 0 || address > 1023 || (address >= 192 && address <= 255))
        return 0;
    if (address < 192)
        return 6;
    return address < 384 ? 16 : 22;
}

RegisterFileWord EncodeRegisterFileWord(int address, int value)
{
    RegisterFileWord w;
    const int data = RegisterFileDataBits(address);
    // An address without a register returns the default-constructed word, so callers can tell it
    // by its bits field.
    if (data == 0)
        return w;
    const uint32_t mask = (1u << data) - 1;
    w.bits = 10 + data;
    // The value is cut to the register's width and sits above the address: value 58 for address 35
    // gives 58 * 1024 + 35 = 59427 in 16 bits.
    w.word = (static_cast<uint32_t>(value) & mask) << 10 | static_cast<uint32_t>(address);
    return w;
}

std::array<uint8_t, 9> SerialExposurePacket(const std::array<uint8_t, 9>& previous, int prefix, int w)
{
    // Ten bits of w sit above the eight prefix bits; higher bits of w are cut off.
    const uint32_t x = ((static_cast<uint32_t>(w) << 8) | (static_cast<uint32_t>(prefix) & 0xFF)) & 0x3FFFF;
    // The camera shifts the word in most significant bit last, four bits
    // below the top of a 22-bit field.
    const uint32_t s = ReverseBits(x, 18) << 4;
    std::array<uint8_t, 9> out = previous;
    // The top two bits of byte 2 and all bytes outside 2 to 4 come from the previous packet. With
    // w = 1 and prefix 0, bit 8 of x reverses to bit 9 and shifts to bit 13, which puts 0x20 in
    // byte 3.
    out[2] = static_cast<uint8_t>((previous[2] & 0xC0) | (s >> 16 & 0x3F));
    out[3] = static_cast<uint8_t>(s >> 8);
    // The low nibble repeats bits 16 to 19 of s, which byte 2 also carries.
    out[4] = static_cast<uint8_t>((s >> 4 & 0x0F) << 4 | (s >> 16 & 0x0F));
    return out;
}

uint32_t ControlWordWithExposure(uint32_t kept, int exposure)
{
    // The low 22 bits survive and the exposure fills the top ten, lowest bit uppermost: exposure 1
    // sets bit 31.
    return (kept & 0x3FFFFFu) | ReverseBits(static_cast<uint32_t>(exposure) & 0x3FF, 10) << 22;
}

uint16_t GainSerialWord(int gain)
{
    // The reversed gain lies below the fixed 0x3000, so gain 1 gives 0x3200 and no gain can
    // disturb the prefix.
    return static_cast<uint16_t>(0x3000 | ReverseBits(static_cast<uint32_t>(gain) & 0x3FF, 10));
}

std::array<uint8_t, 64> GeneratorPacket(int address, uint32_t value)
{
    // The short form carries one address byte and one value byte; addresses from 256 up need the
    // wide form.
    if (address >= 256)
        return WideGeneratorPacket(address, value);
    std::array<uint8_t, 64> p{};
    p[0] = 4;
    p[1] = 32;
    p[2] = 0xFE;
    p[3] = static_cast<uint8_t>(address);
    p[5] = static_cast<uint8_t>(value);
    return p;
}

namespace {

struct Block {
    int first;
    int count;
};

}  // namespace

std::vector<RegisterWrite> TwoFieldGeneratorTable()
{
    std::vector<RegisterWrite> t;
    t.push_back({128, 9});
    uint32_t shortRegisters[256] = {};
    // Register 128 is listed again with 9 because the sweep over all 256 registers would otherwise
    // zero it.
    const RegisterWrite set[] = {
        {0, 128},   {1, 32},    {2, 128},   {5, 64},    {6, 15},    {7, 64},    {8, 30},    {9, 30},
        {10, 30},   {11, 30},   {15, 28},   {18, 1},    {19, 8},    {21, 192},  {23, 2},    {24, 68},
        {27, 1},    {32, 16},   {34, 60},   {35, 128},  {40, 24},   {41, 152},  {52, 16},   {53, 1},
        {54, 40},   {55, 129},  {60, 24},   {61, 152},  {119, 247}, {120, 255}, {128, 9},   {129, 248},
        {130, 128}, {131, 176}, {132, 119}, {133, 2},   {135, 241}, {136, 67},  {137, 245}, {138, 76},
        {139, 48},  {141, 255}, {142, 255}, {151, 137}, {152, 176}, {154, 234}, {155, 128}, {160, 73},
        {161, 128}, {163, 145}, {164, 246}, {165, 130}, {167, 145}, {168, 1},   {170, 1},   {171, 128},
    };
    for (const RegisterWrite& w : set)
        shortRegisters[w.address] = w.value;
    for (int r = 0; r < 256; ++r)
        t.push_back({r, shortRegisters[r]});

    const uint32_t timing[15] = {0x840001, 0x880001, 0x210001, 0x25C002, 0x210003, 0x200009, 0x220049, 0x23404A,
                                 0x20004B, 0x265424, 0x200425, 0x24243F, 0x200440, 0x210818, 0x3F0818};
    // The same fifteen words go to both blocks.
    for (int base : {0x8000, 0x8020})
        for (int i = 0; i < 15; ++i)
            t.push_back({base + i, timing[i]});
    // The line-timing blocks: our own words, a level bit and the position.
    const Block lines[] = {{0x8200, 14}, {0x8210, 14}, {0x8220, 17}, {0x8234, 11},
                           {0x8242, 23}, {0x825C, 6},  {0x8265, 6}};
    // Bit 16 alternates along a block and the low twelve bits repeat the address: 0x8201 receives
    // 0x210201.
    for (const Block& b : lines)
        for (int i = 0; i < b.count; ++i)
            t.push_back({b.first + i, static_cast<uint32_t>(0x200000 | (i & 1) << 16 | ((b.first + i) & 0xFFF))});
    const uint32_t fieldA[5] = {0x110801, 0x05D81A, 0x014834, 0x15984E, 0x6677B1};
    const uint32_t fieldB[5] = {0x110801, 0x05D812, 0x014824, 0x159836, 0x6473D9};
    for (int i = 0; i < 5; ++i)
        t.push_back({0x8800 + i, fieldA[i]});
    for (int i = 0; i < 5; ++i)
        t.push_back({0x8808 + i, fieldB[i]});
    // 137 is the opening 9 with bit 7 added; it goes out only after the rest of the table.
    t.push_back({128, 137});
    return t;
}

namespace {

struct SequenceEntry {
    int address;
    int datum;
};

// One readout sequence: the entries all eight share, with the ones only
// some sequences carry, then the sequence's own entries and the close.
std::vector<SequenceEntry> Sequence(int n, const std::vector<SequenceEntry>& own)
{
    // n counts from 1, as the caller does. The conditional entries are inserted where they keep
    // the addresses rising.
    const bool odd13 = n == 1 || n == 3;
    const bool fourEight = n == 4 || n == 8;
    std::vector<SequenceEntry> s = {{0x016, 0x0C8}, {0x02A, 0x1C8}, {0x02B, 0x880}, {0x02C, 0x5A8}, {0x02D, 0x010}};
    if (odd13)
        s.push_back({0x02E, 0x0D0});
    const std::vector<SequenceEntry> middle = {{0x02F, 0x0D8}, {0x038, 0x530}, {0x039, 0x120},
                                               {0x045, 0x028}, {0x04F, 0x1F0}, {0x052, 0x110},
                                               {0x05D, 0x430}, {0x05E, 0x020}, {0x06A, 0x128}};
    s.insert(s.end(), middle.begin(), middle.end());
    if (fourEight)
        s.push_back({0x073, 0x810});
    const std::vector<SequenceEntry> tail = {{0x074, 0x980}, {0x075, 0x4A8}, {0x076, 0x1D8}, {0x077, 0x0C0}};
    s.insert(s.end(), tail.begin(), tail.end());
    if (odd13)
        s.push_back({0x082, 0x5D0});
    s.push_back({0x083, 0x1C0});
    // A sequence's own entries must lie above 0x083 and below 0x30C to keep that rising order.
    s.insert(s.end(), own.begin(), own.end());
    s.push_back({0x30C, 0xFF8});
    return s;
}

}  // namespace

std::vector<RegisterWrite> RegisterFileSetupTable()
{
    std::vector<RegisterWrite> t;
    const uint32_t first[12] = {58, 0, 40, 37, 55, 2, 18, 0, 56, 35, 5, 2};
    for (int i = 0; i < 12; ++i)
        t.push_back({35 + i, first[i]});

    const std::vector<SequenceEntry> own[8] = {
        {{0x309, 0x8D0}, {0x30A, 0x4F0}, {0x30B, 0x0E8}},
        {{0x30B, 0x0F0}},
        {{0x30B, 0x0F0}},
        {{0x208, 0x498}, {0x209, 0x090}, {0x20B, 0x110}, {0x228, 0x598}, {0x229, 0x190}, {0x30B, 0x0F0}},
        {{0x30A, 0x4F0}, {0x30B, 0x1E8}},
        {{0x30B, 0x0F0}},
        {{0x30A, 0x5D0}, {0x30B, 0x0F0}},
        {{0x20B, 0x110}, {0x30B, 0x0F0}},
    };
    int address = 512;
    // Sequences are packed end to end from register 512, the address running on across them. An
    // entry holds the datum above a 10-bit address, so the first one, 0x0C8 for 0x016, is stored
    // as 0x32016.
    for (int n = 1; n <= 8; ++n)
        for (const SequenceEntry& e : Sequence(n, own[n - 1]))
            t.push_back({address++, static_cast<uint32_t>(e.datum) << 10 | static_cast<uint32_t>(e.address)});
    // Clears what the sequences left of this area, so no earlier contents remain behind them.
    while (address <= 1007)
        t.push_back({address++, 0});

    const uint32_t lists[10] = {0x19001, 0x220001, 0x260001, 0x60009, 0x4500A,
                                0x7600B, 0x8B00F,  0x2E010,  0x20D,   0x3E020D};
    for (int r = 256; r <= 511; ++r) {
        uint32_t v = 0;
        if (r >= 384 && r <= 393)
            v = lists[r - 384];
        else if (r >= 400 && r <= 409)
            v = r == 404 ? 0xA100A : lists[r - 400];
        t.push_back({r, v});
    }

    for (int r = 0; r <= 30; ++r) {
        uint32_t v = 0;
        switch (r) {
        case 1: v = 8; break;
        case 2: v = 3; break;
        case 7: v = 3; break;
        case 16: v = 3; break;
        case 17: v = 30; break;
        case 18: v = 6; break;
        case 19: v = 2; break;
        case 20: v = 1; break;
        default: break;
        }
        t.push_back({r, v});
    }
    t.push_back({33, 0});
    t.push_back({34, 1});
    for (int r = 47; r <= 62; ++r)
        t.push_back({r, r == 47 ? 9u : 0u});
    for (int r = 64; r <= 163; ++r) {
        uint32_t v = 0;
        switch (r) {
        case 140: v = 18; break;
        case 141: v = 1; break;
        case 143: v = 41; break;
        case 144: v = 1; break;
        case 145: v = 2; break;
        case 152: v = 1; break;
        case 155: v = 11; break;
        case 157: v = 1; break;
        case 158: v = 36; break;
        case 159: v = 1; break;
        default: break;
        }
        t.push_back({r, v});
    }
    t.push_back({158, 36});
    t.push_back({159, 1});
    // Register 32 is skipped by the sweeps above and written last.
    t.push_back({32, 11});
    return t;
}

bool TwoFieldLayoutFits(const TwoFieldLayout& l)
{
    // No pairs always fit, and returning here keeps fieldPairs - 1 below from wrapping round. A
    // width above the pitch is refused because lines would overlap.
    if (l.fieldPairs == 0 || l.width > l.linePitch)
        return l.fieldPairs == 0;
    // The last line needs only its width, not a full pitch: three lines of width 80 at pitch 100
    // end at 280. The checks cover both source fields and the merged picture, which would end at
    // 580.
    const size_t lastLine = (l.fieldPairs - 1) * l.linePitch + l.width;
    return l.secondFieldStart + lastLine <= l.sampleCount && l.firstFieldStart + lastLine <= l.sampleCount &&
           (2 * l.fieldPairs - 1) * l.linePitch + l.width <= l.sampleCount;
}

void MergeTwoFields(uint8_t* frame, uint8_t* fields, const TwoFieldLayout& l)
{
    if (!frame || !fields || !TwoFieldLayoutFits(l))
        return;
    // The whole frame is copied out first because merged lines land on field lines not yet read.
    // fields must therefore hold sampleCount bytes.
    std::memcpy(fields, frame, l.sampleCount);
    for (size_t k = 0; k < l.fieldPairs; ++k) {
        // The second field supplies the even lines and the first the odd ones. Bytes between width
        // and pitch are not rewritten.
        std::memcpy(frame + 2 * k * l.linePitch, fields + l.secondFieldStart + k * l.linePitch, l.width);
        std::memcpy(frame + (2 * k + 1) * l.linePitch, fields + l.firstFieldStart + k * l.linePitch, l.width);
    }
}

}  // namespace mirel

#include "device/models/common/MirelModelMath.h"

namespace mirel {

int64_t ControllerFrameSamples(int height) { return RoundUpToBlock(static_cast<int64_t>(height) * 2288, 1024); }

}  // namespace mirel
