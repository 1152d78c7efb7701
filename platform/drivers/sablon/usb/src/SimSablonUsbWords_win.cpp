// The simulated cameras of the USB 2 models that take their settings as
// words of their own kind, decoded here as each camera reads them, and the
// camera that sends its picture as two fields.
#include <windows.h>

#include <cstring>

#include "platform/drivers/sablon/usb/SimSablonUsb.h"

namespace {

constexpr int kNotMine = -1;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// ---- words ------------------------------------------------------------------

// The controller register: address, then the value low byte first.
int LowFirstRegisters(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] != 4)
        return kNotMine;
    c.registerFile[p[1]] = static_cast<uint32_t>(p[2] | p[3] << 8);
    return 1;
}

// The register file: byte 1 the word's length in bits, then the word low
// byte first, its ten low bits the address and the data above them.
int RegisterFileWords(CSimUsbCamera& c, const uint8_t* p)
{
    switch (p[0]) {
    case 4: {
        const int bits = p[1];
        if (bits != 16 && bits != 26 && bits != 32)
            return 0;
        uint32_t word = Le32(p + 2);
        if (bits < 32)
            word &= (1u << bits) - 1;
        c.registerFile[static_cast<int>(word & 0x3FF)] = word >> 10;
        return 1;
    }
    case 0x31: {
        // The exposure sits mirrored in data bytes 3 and 4: its bit 0 in
        // byte 3 bit 5 down to bit 5 in bit 0, bits 6-9 from byte 4 bit 7
        // down to bit 4.
        int w = 0;
        for (int i = 0; i < 6; ++i)
            w |= (p[4] >> (5 - i) & 1) << i;
        for (int i = 6; i < 10; ++i)
            w |= (p[5] >> (13 - i) & 1) << i;
        c.exposure = w;
        return 1;
    }
    case 50:
        if (p[1] == 4)
            c.gain = p[2];
        return 1;
    default: return kNotMine;
    }
}

// The FPGA look-up table: the entry's address in two steps, then its value.
int FpgaTable(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 42) {
        if (p[1] == 4)
            c.tableAddress = (c.tableAddress & 0xFF00) | p[2];
        else if (p[1] == 5)
            c.tableAddress = (c.tableAddress & 0xFF) | p[2] << 8;
        else if (p[1] == 6)
            c.registerFile[c.tableAddress] = p[2];
        else
            return 0;
        return 1;
    }
    if (p[0] == 43 && p[1] == 4) {
        const uint8_t answer[1] = {static_cast<uint8_t>(c.registerFile[p[2] | p[3] << 8])};
        c.Reply(answer, 1);
        return 1;
    }
    return kNotMine;
}

// The timing generator behind header byte 0xFE: 8-bit addresses with 8-bit
// data, or 16-bit addresses with 24-bit data, both low byte first.
int GeneratorWords(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] != 4 || p[2] != 0xFE)
        return kNotMine;
    if (p[1] == 32)
        c.registerFile[p[3]] = p[5];
    else if (p[1] == 48)
        c.registerFile[p[3] | p[4] << 8] = static_cast<uint32_t>(p[5] | p[6] << 8 | p[7] << 16);
    else
        return 0;
    return 1;
}

// A 32-bit control word most significant byte first, with the exposure
// mirrored into bits 31-22; 16-bit words with a selector in bits 13-12,
// selector 3 the gain mirrored into bits 9-0.
int SerialWords(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 0x31) {
        const uint32_t word = static_cast<uint32_t>(p[1]) << 24 | p[2] << 16 | p[3] << 8 | p[4];
        c.registerFile[0] = word;
        int e = 0;
        for (int i = 0; i < 10; ++i)
            e |= static_cast<int>(word >> (31 - i) & 1) << i;
        c.exposure = e;
        return 1;
    }
    if (p[0] == 50) {
        const int word = p[1] << 8 | p[2];
        const int selector = word >> 12 & 3;
        c.registerFile[0x100 + selector] = static_cast<uint32_t>(word);
        if (selector == 3) {
            int g = 0;
            for (int i = 0; i < 10; ++i)
                g |= (word >> (9 - i) & 1) << i;
            c.gain = g;
        }
        return 1;
    }
    return kNotMine;
}

// ---- pictures ------------------------------------------------------------------

// Fixed windows: the lead-in, then the picture's lines at the camera's
// pitch.
template <int LeadIn, int Pitch, int Width, int Height>
SimFrameLayout FixedLayout(const CSimUsbCamera&)
{
    SimFrameLayout l;
    l.leadIn = LeadIn;
    l.linePitch = Pitch;
    l.width = Width;
    l.height = Height;
    return l;
}

SimFrameLayout NoPlainLayout(const CSimUsbCamera&) { return SimFrameLayout{}; }

// Two interlaced fields in 2894-sample lines: the odd rows from the first
// field's start, the even rows from the second's, a line's picture running
// on into the next transfer line where it must.
template <int Width, int Pairs, int SecondStart, int FirstStart>
void TwoFields(const CSimUsbCamera&, std::vector<uint8_t>& frame, bool twoBytes)
{
    constexpr size_t kPitch = 2894;
    const size_t bytes = twoBytes ? 2 : 1;
    const size_t samples = frame.size() / bytes;
    for (int row = 0; row < 2 * Pairs; ++row) {
        const size_t start = (row % 2 == 0 ? SecondStart : FirstStart) + static_cast<size_t>(row / 2) * kPitch;
        for (int x = 0; x < Width; ++x) {
            const size_t at = start + static_cast<size_t>(x);
            if (at >= samples)
                break;
            const uint16_t v = SimTestPicture(row, x);
            if (twoBytes) {
                frame[2 * at] = static_cast<uint8_t>(v);
                frame[2 * at + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                frame[at] = static_cast<uint8_t>(v >> 2);
            }
        }
    }
}

// ---- camera-on-chip sensors ------------------------------------------------------

// 8-bit registers: one (address, value) pair a write, the 32 registers from
// the address on a read.
int ByteSensorRegisters(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 4) {
        c.sensor[p[1]] = p[2];
        return 1;
    }
    if (p[0] != 12)
        return kNotMine;
    uint8_t answer[32];
    for (int i = 0; i < 32; ++i)
        answer[i] = static_cast<uint8_t>(c.sensor[(p[1] + i) & 255]);
    c.Reply(answer, sizeof(answer));
    return 1;
}

// 16-bit registers in pages: a write to address 0xF0 of any page selects the
// page (kept as the address the camera is pointed at), every other access
// reaches the selected page. Registers are kept by page << 8 | address.
int PagedSensorRegisters(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 4) {
        if (p[1] == 0xF0)
            c.tableAddress = p[3];
        else
            c.wideRegisters[c.tableAddress << 8 | p[1]] = static_cast<uint16_t>(p[2] << 8 | p[3]);
        return 1;
    }
    if (p[0] != 12)
        return kNotMine;
    const auto at = c.wideRegisters.find(c.tableAddress << 8 | p[1]);
    const int v = p[1] == 0xF0 ? c.tableAddress : at == c.wideRegisters.end() ? 0 : at->second;
    const uint8_t answer[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    c.Reply(answer, sizeof(answer));
    return 1;
}

int Paged(const CSimUsbCamera& c, int index)
{
    const auto at = c.wideRegisters.find(index);
    return at == c.wideRegisters.end() ? 0 : at->second;
}

// The 1600x1200 sensor sends the window of registers 0x01-0x04 (its starts
// 28 rows and 60 columns into the array), each line followed by the
// blanking of register 0x05, after five samples; the skip setting in the
// low byte of the readout mode takes every 2nd, 4th or 8th row and column.
SimFrameLayout Paged1600Layout(const CSimUsbCamera& c)
{
    const int skip = Paged(c, 0x20) & 0xFF;
    SimFrameLayout l;
    l.step = skip == 0x90 ? 2 : skip == 0xB4 ? 4 : skip == 0xD8 ? 8 : 1;
    l.width = Paged(c, 0x04) / l.step;
    l.height = Paged(c, 0x03) / l.step;
    l.linePitch = l.width + Paged(c, 0x05);
    l.leadIn = 5;
    l.row = Paged(c, 0x01) - 28;
    l.column = Paged(c, 0x02) - 60;
    return l;
}

// The 1668x1248 sensor has no window: unbinned it sends the whole frame in
// lines of 2192 samples; binned (readout mode bits 5-2) it is left black.
SimFrameLayout Paged1668Layout(const CSimUsbCamera& c)
{
    if (Paged(c, 0x20) & 0x3C)
        return SimFrameLayout{};
    return FixedLayout<0, 2192, 1668, 1248>(c);
}

// Bits beside the fields the models change are set at power-on, so that
// tests see them survive.
const std::vector<std::pair<uint16_t, uint16_t>> kPagedPowerOn = {
    {0x1E, 0x0006},
    {0x20, 0x0300},
    {0x5F, 0x02B1},
    {0x1C8, 0x0010},
};

// Q068's byte registers: {4, 2, address, value}.
int ByteRegisters(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] != 4)
        return kNotMine;
    if (p[1] != 2)
        return 0;
    c.registerFile[p[2]] = p[3];
    return 1;
}

// ---- the CCD cameras with a timing generator ----------------------------------

// The serial generator: words of 16, 26 or 32 bits; other command-4
// packets are the controller's own registers.
int SerialGenerator(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 4 && (p[1] == 16 || p[1] == 26 || p[1] == 32))
        return RegisterFileWords(c, p);
    return kNotMine;
}

// Cameras whose trigger command carries 1 for an external trigger: input
// bit 4 answers it.
int TriggerLineFromBit0(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] != 40)
        return kNotMine;
    c.ioLines = p[1] ? 0x10 : 0;
    return 1;
}

int SerialGeneratorBit0Trigger(CSimUsbCamera& c, const uint8_t* p)
{
    const int taken = TriggerLineFromBit0(c, p);
    return taken != kNotMine ? taken : SerialGenerator(c, p);
}

int WideGenerator(CSimUsbCamera& c, const uint8_t* p)
{
    const int taken = TriggerLineFromBit0(c, p);
    return taken != kNotMine ? taken : GeneratorWords(c, p);
}

// Where the two-ended camera keeps what command 10 last told it.
constexpr int kTwoEndedModeKey = 0x10000;

// The two-ended camera keeps sending one byte a sample whatever command
// 10 says; the command only switches its readout.
int WideGeneratorTwoEnded(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 10) {
        c.registerFile[kTwoEndedModeKey] = p[1];
        return 1;
    }
    return WideGenerator(c, p);
}

// The 2456-sample lines read from both ends at once: the first sample from
// the left, the first from the right, the second from the left, ...
void TwoEndedLines(const CSimUsbCamera&, std::vector<uint8_t>& frame, bool twoBytes)
{
    constexpr size_t kWidth = 2456, kPitch = 3848, kLeadIn = 43740, kHeight = 2058;
    const size_t bytes = twoBytes ? 2 : 1;
    std::vector<uint8_t> picture(kWidth * bytes);
    for (size_t y = 0; y < kHeight; ++y) {
        const size_t start = (kLeadIn + y * kPitch) * bytes;
        if (start + picture.size() > frame.size())
            break;
        std::memcpy(picture.data(), frame.data() + start, picture.size());
        for (size_t k = 0; k < kWidth / 2; ++k) {
            std::memcpy(frame.data() + start + 2 * k * bytes, picture.data() + k * bytes, bytes);
            std::memcpy(frame.data() + start + (2 * k + 1) * bytes, picture.data() + (kWidth - 1 - k) * bytes, bytes);
        }
    }
}

// The two-mode camera: generator words of 24-bit values, 8-bit controller
// registers beside them (the mirrors in register 30), the trigger on bit 0.
int TwoModeCommands(CSimUsbCamera& c, const uint8_t* p)
{
    int taken = WideGenerator(c, p);
    return taken != kNotMine ? taken : ByteSensorRegisters(c, p);
}

// Register 1 chooses the readout. Free running (6), each 4710-sample line
// carries two 1660-sample picture lines interleaved in sample pairs;
// triggered (4), the 2500 picture lines come in five groups of 500 in
// 5310-sample lines, line 5k + j in line k of group j.
void TwoModeLines(const CSimUsbCamera& c, std::vector<uint8_t>& frame, bool twoBytes)
{
    const auto mode = c.registerFile.find(1);
    const bool triggered = mode != c.registerFile.end() && mode->second == 4;
    const size_t bytes = twoBytes ? 2 : 1;
    const size_t samples = frame.size() / bytes;
    auto put = [&](size_t at, int row, int x) {
        if (at >= samples)
            return;
        const uint16_t v = SimTestPicture(row, x);
        if (twoBytes) {
            frame[2 * at] = static_cast<uint8_t>(v);
            frame[2 * at + 1] = static_cast<uint8_t>(v >> 8);
        } else {
            frame[at] = static_cast<uint8_t>(v >> 2);
        }
    };
    if (triggered) {
        constexpr size_t kGroupStart[5] = {1729, 1187, 645, 104, 2272};
        for (int row = 0; row < 2500; ++row) {
            const size_t line = kGroupStart[row % 5] + static_cast<size_t>(row / 5);
            for (int x = 0; x < 3320; ++x)
                put(1699 + line * 5310 + static_cast<size_t>(x), row, x);
        }
        return;
    }
    for (int row = 0; row < 500; ++row) {
        const size_t line = 1096 + static_cast<size_t>(row / 2) * 4710;
        for (int x = 0; x < 1660; ++x)
            put(line + 4 * static_cast<size_t>(x / 2) + 2 * static_cast<size_t>(row % 2) + static_cast<size_t>(x % 2),
                row, x);
    }
}

// The colour camera's serial bus: command 42 writes a 16-bit value (high
// byte first) to a device's register, command 43 answers it; kept by
// device code << 8 | address.
int ColourBus(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 42) {
        if (p[2] != 3)
            return 0;
        c.registerFile[p[1] << 8 | p[3]] = static_cast<uint32_t>(p[4] << 8 | p[5]);
        return 1;
    }
    if (p[0] == 43) {
        if (p[2] != 2)
            return 0;
        const uint32_t v = c.registerFile[p[1] << 8 | p[3]];
        const uint8_t answer[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        c.Reply(answer, sizeof(answer));
        return 1;
    }
    return kNotMine;
}

// Three bytes a pixel of the whole sensor shrunk by the
// readout bits of registers 30 and 32; 716 pixels of blanking a line after
// a 2102-byte lead-in.
void ColourLines(const CSimUsbCamera& c, std::vector<uint8_t>& frame, bool)
{
    const int r30 = c.sensor[30], r32 = c.sensor[32];
    const int step = (r30 & 0x30) == 0x30 ? 8 : (r30 & 0x0C) == 0x0C ? 4 : (r32 & 0x18) == 0x18 ? 2 : 1;
    const int width = 1440 / step, height = 1080 / step;
    const size_t pitch = 3 * static_cast<size_t>(width + 716);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 2102 + static_cast<size_t>(y) * pitch + 3 * static_cast<size_t>(x);
            if (at + 3 > frame.size())
                return;
            // Blue the test picture's upper bits, green and red that
            // with alternate bits flipped.
            const auto v = static_cast<uint8_t>(SimTestPicture(y * step, x * step) >> 2);
            frame[at] = v;
            frame[at + 1] = static_cast<uint8_t>(v ^ 0x55);
            frame[at + 2] = static_cast<uint8_t>(v ^ 0xAA);
        }
}

// The video converter: its decoder's 8-bit registers, the colour switch
// (command 10, kept at 0x10000) and the input line of command 34.
int VideoDecoder(CSimUsbCamera& c, const uint8_t* p)
{
    if (p[0] == 10) {
        c.registerFile[0x10000] = p[1];
        return 1;
    }
    if (p[0] == 34) {
        const uint8_t answer[1] = {c.ioLines};
        c.Reply(answer, 1);
        return 1;
    }
    return ByteSensorRegisters(c, p);
}

// The converter's two fields, one byte a sample while its colour switch is
// off: the timing of the standard and sampling option its status register
// 136 reports, each field's lines after its lines before the field, the
// second field one field length after the first. Both fields
// carry the longer active height; a shorter frame leaves the rest unread.
void VideoFields(const CSimUsbCamera& c, std::vector<uint8_t>& frame, bool)
{
    const auto colour = c.registerFile.find(0x10000);
    if (colour != c.registerFile.end() && colour->second)
        return;
    const int status = c.sensor[136];
    const int nibble = status & 0x0F;
    const int standard = nibble == 2 || nibble == 3     ? 1
                         : nibble == 4 || nibble == 5   ? 2
                         : nibble == 10 || nibble == 11 ? 3
                                                        : 0;
    const int option = 1 - (status & 1);
    constexpr int kRows[8][6] = {
        {88, 720, 858, 12, 240, 263},  {88, 640, 780, 12, 240, 263}, {81, 720, 864, 16, 285, 313},
        {104, 768, 944, 16, 285, 313}, {0, 860, 858, 10, 240, 263},  {0, 860, 858, 10, 240, 263},
        {0, 860, 864, 15, 279, 313},   {0, 860, 864, 15, 279, 313},
    };
    const int* r = kRows[option + 2 * standard];
    for (int field = 0; field < 2; ++field)
        for (int line = 0; line < r[4]; ++line) {
            const size_t start = static_cast<size_t>(r[0]) + static_cast<size_t>(r[2]) * (r[3] + line) +
                                 static_cast<size_t>(field) * static_cast<size_t>(r[5]) * r[2];
            for (int x = 0; x < r[1] && start + x < frame.size(); ++x)
                frame[start + x] = static_cast<uint8_t>(SimTestPicture(2 * line + field, x) >> 2);
        }
}

constexpr int kLine = 2894;

const SimUsbModelHooks kHooks[] = {
    {11, RegisterFileWords, nullptr},
    {12, RegisterFileWords, nullptr},
    {20, LowFirstRegisters, nullptr},
    {25, SerialWords, nullptr},
    {29, FpgaTable, TwoFields<2560, 960, 1067 * kLine + 1155, 5 * kLine + 205>},
    {33, GeneratorWords, TwoFields<2584, 980, 1090 * kLine + 320, 76 * kLine + 320>},
    {16, ByteSensorRegisters, nullptr},
    {17, ByteSensorRegisters, nullptr},
    {48, PagedSensorRegisters, nullptr},
    {15, PagedSensorRegisters, nullptr},
    {68, ByteRegisters, nullptr},
    {37, WideGenerator, nullptr},
    {40, WideGenerator, nullptr},
    {41, WideGeneratorTwoEnded, TwoEndedLines},
    {57, WideGenerator, nullptr},
    {18, SerialGenerator, nullptr},
    {19, SerialGenerator, nullptr},
    {56, SerialGenerator, nullptr},
    {21, SerialGeneratorBit0Trigger, nullptr},
    {22, SerialGenerator, nullptr},
    {23, SerialGeneratorBit0Trigger, nullptr},
    {74, SerialGenerator, nullptr},
    {30, TwoModeCommands, TwoModeLines},
    {34, ColourBus, ColourLines},
    {42, VideoDecoder, VideoFields},
};

const SimUsbModelProfile kProfiles[] = {
    {11, L"VelVozQ011", false, 0, {}, {}, {{8, 0x11}}, FixedLayout<11060, 780, 640, 480>},
    {12, L"ZucamQ012", false, 0, {}, {}, {{8, 0x12}}, FixedLayout<11081, 781, 659, 494>},
    {20, L"ZucamQ020", false, 0, {}, {}, {{8, 0x20}}, FixedLayout<23688, 1790, 1360, 1024>},
    {25, L"Q025", false, 0, {}, {}, {{8, 0x25}}, FixedLayout<7270, 2280, 1600, 1282>},
    {27, L"ZucamQ027", false, 0, {{2, 128}}, {}, {{8, 0x27}}, FixedLayout<0, 2288, 2288, 1700>},
    {29, L"ZucamQ029", false, 0, {}, {}, {{8, 0x29}}, NoPlainLayout},
    {33, L"ZucamQ033", false, 0, {}, {}, {{8, 0x33}}, NoPlainLayout},
    // Two bytes a pixel: lines of twice the sensor's width.
    {16, L"ZucamQ016", false, 0, {}, {}, {{8, 0x16}}, FixedLayout<0, 2560, 2560, 1024>},
    {17,
     L"ZucamQ017",
     false,
     0,
     {{0x03, 0xF0}, {0x04, 0xFC}, {0x0A, 0x76}, {0x0B, 0x73}, {0x13, 0xE0}, {0x1E, 0x01}, {0xA1, 0xC0}},
     {},
     {{8, 0x17}},
     FixedLayout<0, 3200, 3200, 1200>},
    {48, L"ZucamQ048", false, 0, {}, {}, {{8, 0x48}}, Paged1600Layout, false, kPagedPowerOn},
    {15, L"ZucamQ015", false, 0, {}, {}, {{8, 0x15}}, Paged1668Layout, false, kPagedPowerOn},
    {37, L"ZucamQ037", false, 0, {}, {}, {{8, 0x37}}, FixedLayout<3421, 1600, 1280, 950>},
    {40, L"ZucamQ040", false, 0, {}, {}, {{8, 0x40}}, FixedLayout<1821, 1600, 1280, 950>},
    {41, L"ZucamQ041", false, 0, {}, {}, {{8, 0x41}}, FixedLayout<43740, 3848, 2456, 2058>},
    {57, L"ZucamQ057", false, 0, {}, {}, {{8, 0x57}}, FixedLayout<3520, 1600, 1280, 960>},
    {18, L"ZucamQ018", false, 0, {}, {}, {{8, 0x18}}, FixedLayout<9913, 1921, 1600, 1200>},
    {19, L"ZucamQ019", false, 0, {}, {}, {{8, 0x19}}, FixedLayout<9913, 1921, 1620, 1220>},
    {56, L"ZucamQ056", false, 0, {}, {}, {{8, 0x56}}, FixedLayout<3520, 1600, 1280, 950>},
    // Q021 keeps its serial number in memory bytes 8-15.
    {21,
     L"ZucamQ021",
     false,
     0,
     {},
     {},
     {{8, 'S'}, {9, 'N'}, {10, '0'}, {11, '2'}, {12, '1'}, {13, '-'}, {14, '0'}, {15, '7'}},
     FixedLayout<14752, 1791, 1360, 1024>},
    {30, L"ZucamQ030", false, 0, {}, {}, {{8, 0x30}}, NoPlainLayout},
    {42, L"Q042", false, 0, {}, {}, {{8, 0x42}}, NoPlainLayout},
    {22, L"ZucamQ022", false, 0, {}, {}, {{8, 0x22}}, FixedLayout<14752, 1791, 1360, 1024>},
    {23, L"ZucamQ023", false, 0, {}, {}, {{8, 0x23}}, FixedLayout<14752, 1791, 1360, 1024>},
    {74, L"ZucamQ074", false, 0, {}, {}, {{8, 0x74}}, FixedLayout<14752, 1791, 1360, 1024>},
};

}  // namespace

const SimUsbModelHooks* SimUsbHooks(int type)
{
    for (const SimUsbModelHooks& hooks : kHooks)
        if (hooks.type == type)
            return &hooks;
    if (const SimUsbModelHooks* hooks = SimLyrCcdHooks(type))
        return hooks;
    return nullptr;
}

const SimUsbModelProfile* SimUsbWordModelProfile(int type)
{
    for (const SimUsbModelProfile& profile : kProfiles)
        if (profile.type == type)
            return &profile;
    return nullptr;
}
