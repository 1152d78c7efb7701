// The simulated LYR cameras with a timing generator the host cannot read
// (Q064, Q072, Q066, Q077, Q084, Q085) and with sensor registers in the FPGA
// (Q109, Q112). Each decodes its register packets as its camera does and
// keeps them in its register file.
#include <windows.h>

#include "platform/drivers/sablon/usb/SimSablonUsb.h"

namespace {

constexpr int kNotMine = -1;

// Command 4, byte 1 the word's length in bits (16, 26 or 32), then the word
// low byte first: ten bits of address under the data.
bool DecodeSerial(const uint8_t* p, int* address, uint32_t* value)
{
    const int bits = p[1];
    if (p[0] != 4 || (bits != 16 && bits != 26 && bits != 32))
        return false;
    uint32_t word = p[2] | p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24;
    if (bits < 32)
        word &= (1u << bits) - 1;
    *address = static_cast<int>(word & 0x3FF);
    *value = word >> 10;
    return true;
}

// Command 4 with header 0xFE: 8-bit address and data, or (length 48) a
// 16-bit address and 24-bit data, each low byte first.
bool DecodeGenerator(const uint8_t* p, int* address, uint32_t* value)
{
    if (p[0] != 4 || p[2] != 0xFE)
        return false;
    if (p[1] == 0x20) {
        *address = p[3];
        *value = p[5];
    } else if (p[1] == 0x30) {
        *address = p[3] | p[4] << 8;
        *value = static_cast<uint32_t>(p[5] | p[6] << 8 | p[7] << 16);
    } else {
        return false;
    }
    return true;
}

// Command 4 with 32 bits: address and value high byte first.
bool DecodeWide(const uint8_t* p, int* address, uint32_t* value)
{
    if (p[0] != 4 || p[1] != 0x20)
        return false;
    *address = p[2] << 8 | p[3];
    *value = static_cast<uint32_t>(p[4] << 8 | p[5]);
    return true;
}

using Decoder = bool (*)(const uint8_t*, int*, uint32_t*);

Decoder DecoderOf(int type)
{
    switch (type) {
    case 64:
    case 72:
    case 66: return DecodeSerial;
    case 77: return DecodeGenerator;
    case 84:
    case 85: return DecodeWide;
    default: return nullptr;
    }
}

template <Decoder Decode>
int GeneratorHook(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] != 4)
        return kNotMine;
    int address = 0;
    uint32_t value = 0;
    if (!Decode(p, &address, &value))
        return 0;
    c.registerFile[address] = value;
    return 1;
}

// The FPGA keeps a 16-bit value of the sensor register written with
// command 37 beside the byte the plain camera keeps; command 12 reads it
// back high byte first.
int FpgaSensorHook(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 37) {
        c.registerFile[p[1]] = static_cast<uint32_t>(p[2] << 8 | p[3]);
        return kNotMine;
    }
    if (p[0] == 12) {
        const uint32_t v = c.registerFile[p[1]];
        const uint8_t answer[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        c.Reply(answer, 2);
        return 1;
    }
    return kNotMine;
}

// The full frame with `Extra` black samples ending every line.
template <int Width, int Height, int Extra = 0>
SimFrameLayout FullFrame(const CSimUsbCamera&)
{
    SimFrameLayout l;
    l.width = Width;
    l.linePitch = Width + Extra;
    l.height = Height;
    return l;
}

SimFrameLayout NoLayout(const CSimUsbCamera&) { return SimFrameLayout{}; }

// Q077: the even rows as a field from line 1019, the odd rows as one from
// line 5, 960 lines each at the 2560-sample pitch.
void Q077Fields(const CSimUsbCamera&, std::vector<uint8_t>& frame, bool twoBytes)
{
    constexpr size_t kWidth = 2560;
    const size_t bytes = twoBytes ? 2 : 1;
    for (int row = 0; row < 1920; ++row) {
        const size_t line = (row % 2 == 0 ? 1019 : 5) + static_cast<size_t>(row / 2);
        for (size_t x = 0; x < kWidth; ++x) {
            const size_t at = line * kWidth + x;
            if ((at + 1) * bytes > frame.size())
                return;
            const uint16_t v = SimTestPicture(row, static_cast<int>(x));
            if (twoBytes) {
                frame[2 * at] = static_cast<uint8_t>(v);
                frame[2 * at + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                frame[at] = static_cast<uint8_t>(v >> 2);
            }
        }
    }
}

const SimUsbModelHooks kHooks[] = {
    {64, GeneratorHook<DecodeSerial>, nullptr},
    {72, GeneratorHook<DecodeSerial>, nullptr},
    {66, GeneratorHook<DecodeSerial>, nullptr},
    {77, GeneratorHook<DecodeGenerator>, Q077Fields},
    {84, GeneratorHook<DecodeWide>, nullptr},
    {85, GeneratorHook<DecodeWide>, nullptr},
    {109, FpgaSensorHook, nullptr},
    {112, FpgaSensorHook, nullptr},
};

const SimUsbModelProfile kProfiles[] = {
    {64, L"ZucamQ064lyr", true, 0, {}, {}, {{8, 64}}, FullFrame<1280, 960>},
    {72, L"ZucamQ072lyr", true, 0, {}, {}, {{8, 72}}, FullFrame<1600, 1200, 2>},
    {66, L"ZucamQ066lyr", true, 0, {}, {}, {{8, 66}}, FullFrame<1360, 1024>},
    {77, L"ZucamQ077lyr", true, 0, {}, {}, {{8, 77}}, NoLayout},
    {84, L"ZucamQ084LYR", true, 0, {}, {}, {{8, 84}}, FullFrame<2456, 2058>},
    {85, L"ZucamQ085LYR", true, 0, {}, {}, {{8, 85}}, FullFrame<656, 494>},
    {109, L"ZucamQ109LYR", true, 0, {}, {}, {{8, 109}}, FullFrame<320, 256>},
    {112, L"ZucamQ112LYR", true, 0, {}, {}, {{8, 112}}, FullFrame<384, 288>},
};

}  // namespace

const SimUsbModelHooks* SimLyrCcdHooks(int type)
{
    for (const SimUsbModelHooks& hooks : kHooks)
        if (hooks.type == type)
            return &hooks;
    return nullptr;
}

const SimUsbModelProfile* SimLyrCcdProfile(int type)
{
    for (const SimUsbModelProfile& profile : kProfiles)
        if (profile.type == type)
            return &profile;
    return nullptr;
}

std::vector<std::pair<int, uint32_t>> SimLyrTimingWrites(int type, const std::vector<std::vector<uint8_t>>& commands)
{
    std::vector<std::pair<int, uint32_t>> writes;
    const Decoder decode = DecoderOf(type);
    if (!decode)
        return writes;
    for (const std::vector<uint8_t>& c : commands) {
        int address = 0;
        uint32_t value = 0;
        if (c.size() >= 8 && decode(c.data(), &address, &value))
            writes.emplace_back(address, value);
    }
    return writes;
}
