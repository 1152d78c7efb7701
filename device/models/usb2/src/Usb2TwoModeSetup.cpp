/*
 * Builds the ordered list of steps, each an address, a value and a readOr flag, that takes a
 * sequencer from idle to running. BuildSetup appends to one vector the control word with its start
 * bit clear, the register values, the sequencer slots, the programs, the table and last the
 * control word with the start bit set. The helpers share nothing but that vector, so the order of
 * their calls is the order of the steps. TwoModeSetup builds the list on its first call and hands
 * out the same one afterwards.
 */
#include "device/models/usb2/Usb2TwoModeSetup.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace mirel {

namespace {

constexpr uint32_t kControlIdle = 0x7A809;
constexpr uint32_t kControlRun = 0x7A889;  // bit 7 starts the sequencer
constexpr uint32_t kProgramEnd = 0x807FFF;

void Add(std::vector<TwoModeSetupStep>& s, int address, uint32_t value, bool readOr = false)
{
    s.push_back({address, value, readOr});
}

void AddZeros(std::vector<TwoModeSetupStep>& s, int first, int last)
{
    for (int a = first; a <= last; ++a)
        Add(s, a, 0);
}

// Addresses rise with gaps, such as 10 to 12, that get no step. Register 128 receives the idle
// word again, so the start bit stays clear while the rest is loaded.
void AddRegisterSet(std::vector<TwoModeSetupStep>& s)
{
    const std::pair<int, uint32_t> head[] = {
        {0, 0x20},     {1, 0x6}, {4, 0x10000}, {5, 0x3C100}, {6, 0x410410},  {7, 0x410410}, {8, 0x820820}, {9, 0x145},
        {13, 0xE9F82}, {14, 0},  {48, 0},      {64, 0x19},   {65, 0x800032}, {66, 0},       {67, 0x800000}};
    for (const auto& [a, v] : head)
        Add(s, a, v);
    AddZeros(s, 68, 69);
    Add(s, 70, 0x8080FF);
    AddZeros(s, 71, 75);
    Add(s, 76, 0x555);
    Add(s, 77, 0x800569);
    AddZeros(s, 78, 79);
    Add(s, 80, 0x8080FF);
    AddZeros(s, 81, 87);
    const std::pair<int, uint32_t> control[] = {{128, kControlIdle}, {129, 0},        {130, 0x18},     {131, 0x509},
                                                {132, 0x4000},       {133, 0x81008},  {134, 0x185103}, {135, 0x1F207},
                                                {136, 0x89C00},      {137, 0x7},      {138, 0x4FFFF},  {139, 0x1FFFFF},
                                                {140, 0x1FFFFF},     {141, 0x1FFFFF}, {142, 0xF0FFFF}, {143, 0xF0003F}};
    for (const auto& [a, v] : control)
        Add(s, a, v);
    AddZeros(s, 144, 147);
    const std::pair<int, uint32_t> timing[] = {{148, 0x1FFFE9}, {149, 0x3C},     {150, 0x80008C}, {151, 0}, {152, 0},
                                               {153, 0x800002}, {154, 0x802064}, {155, 0x8000FF}, {156, 0}};
    for (const auto& [a, v] : timing)
        Add(s, a, v);
    AddZeros(s, 165, 183);
    Add(s, 184, 0x800064);
    Add(s, 185, 0x10003);
    AddZeros(s, 186, 191);
    Add(s, 192, 0x800064);
    Add(s, 193, 0x10003);
    AddZeros(s, 194, 195);
}

// 21 slots of 32 words; the last slot is written up to its first eight.
void AddSequencer(std::vector<TwoModeSetupStep>& s)
{
    constexpr int kSlotWords = 32, kSlots = 21, kPrograms = 17;
    int address = kTwoModeSequencer;
    for (int slot = 0; slot < kSlots; ++slot) {
        std::vector<uint32_t> words;
        if (slot == 0) {
            words = {0x980001, 0xA00001, 0x840001, 0x940001, 0x1A6001, 0x11C002,
                     0x1F0003, 0x1A6004, 0xA40007, 0x9C00FF, 0xFC00FF};
        } else if (slot < kPrograms) {
            // Slot 5 has a body of 4 + 5 % 3 = 6 words, 0x1A6050 to 0x1A6055, and closes with
            // 0xFC0005.
            words = {0x980001, 0xA00001, 0x840001, 0x940000u + static_cast<uint32_t>(slot)};
            const int body = 4 + slot % 3;
            for (int i = 0; i < body; ++i)
                words.push_back(0x1A6000u + static_cast<uint32_t>(slot * 16 + i));
            words.push_back(0xFC0000u | static_cast<uint32_t>(slot));
        } else if (slot == kSlots - 1) {
            words = {0x980001, 0xA00001, 0x840001, 0x940001, 0x1A6001, 0x9C00FF, 0xFC00FF};
        }
        const int length = slot == kSlots - 1 ? 8 : kSlotWords;
        // At most 11 words are filled, so this pads with zeros and cuts nothing. Slots 17 to 19
        // have no words of their own and become all zeros.
        words.resize(static_cast<size_t>(length), 0);
        for (uint32_t w : words)
            Add(s, address++, w);
        address += kSlotWords - length;
    }
}

// 21 programs, each closed by the end word; all but two followed by one
// zero word, the last one's at the memory's last address.
void AddPrograms(std::vector<TwoModeSetupStep>& s)
{
    constexpr int kLengths[21] = {73, 5, 60, 45, 30, 52, 41, 38, 47, 55, 36, 49, 44, 39, 50, 33, 48, 42, 37, 40, 43};
    int address = kTwoModePrograms;
    for (int p = 0; p < 21; ++p) {
        // A length counts the end word: program 0 takes 72 words here, then the end word and a
        // zero, so program 1 starts 74 addresses later.
        for (int i = 0; i < kLengths[p] - 1; ++i) {
            uint32_t w;
            if (p == 0 && i < 4) {
                constexpr uint32_t kFirst[4] = {0x19003C, 0x0980A0, 0x2800FA, 0x78012C};
                w = kFirst[i];
            } else {
                // Word 3 of program 2 is 0x0B above 120 + 150 = 0x10E, so 0x0B010E. At these
                // lengths the high byte stays at or below 0x4F and cannot match the end word.
                w = static_cast<uint32_t>((0x08 + (i % 0x70)) << 16 | ((p * 60 + i * 50) & 0xFFFF));
            }
            Add(s, address++, w);
        }
        Add(s, address++, kProgramEnd);
        if (p != 4 && p != 9)
            Add(s, address++, 0);
    }
}

// The same 19-word table twice; the second copy's last word differs.
void AddTable(std::vector<TwoModeSetupStep>& s)
{
    int address = kTwoModeTable;
    for (uint32_t last : {0x0000FFu, 0x0001FFu})
        for (int i = 0; i < 19; ++i)
            Add(s, address++, i == 18 ? last : 0x000040u + static_cast<uint32_t>(i) * 0x10);
}

std::vector<TwoModeSetupStep> BuildSetup()
{
    std::vector<TwoModeSetupStep> s;
    Add(s, 128, kControlIdle);
    AddRegisterSet(s);
    // These repeat values from the register set, as do 133 to 135 below. Change both places
    // together, or the later step wins.
    for (const auto& [a, v] : std::initializer_list<std::pair<int, uint32_t>>{
             {70, 0x8080FF}, {76, 0x555}, {77, 0x800569}, {80, 0x8080FF}, {136, 0x89C00}, {137, 0x7}, {138, 0x4FFFF}})
        Add(s, a, v);
    // The three flagged steps carry bits the set left clear. Register 185 was given 0x10003, which
    // a plain write of 0x800000 would replace.
    Add(s, 144, 0xC, true);
    Add(s, 185, 0x800000, true);
    Add(s, 193, 0x800000, true);
    for (const auto& [a, v] :
         std::initializer_list<std::pair<int, uint32_t>>{{133, 0x81008}, {134, 0x185103}, {135, 0x1F207}})
        Add(s, a, v);
    AddSequencer(s);
    AddPrograms(s);
    AddTable(s);
    // Must stay last, since it starts the sequencer on the memory loaded above.
    Add(s, 128, kControlRun);
    return s;
}

}  // namespace

const std::vector<TwoModeSetupStep>& TwoModeSetup()
{
    // Built once, even when threads arrive together, and the returned reference stays valid until
    // the program exits.
    static const std::vector<TwoModeSetupStep> setup = BuildSetup();
    return setup;
}

}  // namespace mirel
