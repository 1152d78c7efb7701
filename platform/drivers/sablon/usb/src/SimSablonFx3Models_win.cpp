// The FX3 model cameras: what each wakes up with, where its picture lies in
// a frame and how its exposure and gain registers brighten the scene.
#include "platform/drivers/sablon/usb/SimSablonUsb.h"

#include <algorithm>

namespace {

uint16_t Reg(const CSimFx3Camera& c, int address)
{
    const auto it = c.sensor.find(address);
    return it == c.sensor.end() ? 0 : it->second;
}

int FpgaLine(const CSimFx3Camera& c) { return c.fpga[0x44] | c.fpga[0x45] << 8; }

// The 2560 x 1920 sensor reads rows from register 1 less 54 dark rows and
// columns from register 2 less 16, register 3 and 4 rows and columns less
// one; all-ones skip fields in bits 0-2 of registers 0x22 and 0x23 keep
// every 2nd, 4th or 8th row and column.
SimFrameLayout Sensor2560Layout(const CSimFx3Camera& c)
{
    const int skip = Reg(c, 0x22) & Reg(c, 0x23) & 7;
    SimFrameLayout l;
    l.step = skip == 7 ? 8 : skip == 3 ? 4 : skip == 1 ? 2 : 1;
    l.row = Reg(c, 1) - 54;
    l.column = Reg(c, 2) - 16;
    l.width = (Reg(c, 4) + 1) / l.step;
    l.height = (Reg(c, 3) + 1) / l.step;
    l.linePitch = FpgaLine(c);
    return l;
}

double Sensor2560Exposure(const CSimFx3Camera& c)
{
    const double shutter = Reg(c, 0x09) | (Reg(c, 0x08) & 0xF) << 16;
    return shutter * Reg(c, 0x35) / (1049.0 * 14.0);
}

// The 1280 x 960 sensor has no window of its own: the FPGA cuts the lines
// it was told from the top left of the whole frame.
SimFrameLayout Sensor1280x960Layout(const CSimFx3Camera& c)
{
    SimFrameLayout l;
    l.width = std::min(FpgaLine(c), 1280);
    l.height = std::min(c.fpga[0x40] | c.fpga[0x41] << 8, 960);
    l.linePitch = FpgaLine(c);
    return l;
}

double Sensor1280x960Exposure(const CSimFx3Camera& c)
{
    const double shutter = (Reg(c, 0x20) & 0xFF) | (Reg(c, 0x21) & 0xFF) << 8 | (Reg(c, 0x22) & 0xFF) << 16;
    const double gain = (Reg(c, 0x14) & 0xFF) | (Reg(c, 0x15) & 3) << 8;
    return shutter * gain / (511.0 * 34.0);
}

// Sensors with 16-bit addresses cannot take a window through byte-wide
// registers: the FPGA cuts the lines it was told from the top left.
SimFrameLayout FpgaCropLayout(const CSimFx3Camera& c)
{
    SimFrameLayout l;
    l.width = FpgaLine(c);
    l.height = c.fpga[0x40] | c.fpga[0x41] << 8;
    l.linePitch = FpgaLine(c);
    return l;
}

double PagedSensorExposure(const CSimFx3Camera& c)
{
    const double shutter = (Reg(c, 0x234) & 0xFF) | (Reg(c, 0x235) & 0xFF) << 8;
    const double gain = (Reg(c, 0x21F) & 0xFF) | (Reg(c, 0x220) & 0xFF) << 8;
    return shutter * gain / (800.0 * 255.0);
}

// The 16-bit sensors read the window of registers 0x344-0x34A (behind 24
// dark columns and 4 dark rows) and bin by the read mode of register
// 0x3040 into the output size of registers 0x34C/0x34E.
SimFrameLayout Sensor16Layout(const CSimFx3Camera& c)
{
    const int mode = Reg(c, 0x3040);
    SimFrameLayout l;
    l.step = (mode & 0x1C7) == 0x1C7 ? 4 : (mode & 0xC3) == 0xC3 ? 2 : 1;
    l.row = Reg(c, 0x346) - 4;
    l.column = Reg(c, 0x344) - 24;
    l.width = Reg(c, 0x34C);
    l.height = Reg(c, 0x34E);
    l.linePitch = FpgaLine(c);
    return l;
}

// The 1280 x 728 sensor: exposure in register 15, the gain code of
// register 35 in its low byte.
double RelaySensorExposure(const CSimFx3Camera& c)
{
    return static_cast<double>(Reg(c, 15)) * (Reg(c, 35) & 0xFF) / (490.0 * 2.0);
}

// The CCD models program no window: the FPGA cuts the lines it was told
// from the top left, and a frame of a half, quarter or eighth of the
// sensor in both directions is the whole sensor binned by that much.
template <int kWidth, int kHeight>
SimFrameLayout CcdLayout(const CSimFx3Camera& c)
{
    SimFrameLayout l = FpgaCropLayout(c);
    for (int step : {2, 4, 8})
        if (l.width > 0 && l.width * step == kWidth && l.height * step == kHeight)
            l.step = step;
    l.width = std::min(l.width, kWidth / l.step);
    l.height = std::min(l.height, kHeight / l.step);
    return l;
}

const SimFx3ModelProfile kFx3Profiles[] = {
    // Skip fields clear, with neighbouring bits set that a window must keep.
    {89,
     false,
     {{0x00, 0x1801},
      {0xFD, 0x00E0},
      {1, 54},
      {2, 16},
      {3, 1919},
      {4, 2559},
      {0x09, 1049},
      {0x08, 0},
      {0x35, 14},
      {0x22, 0x0030},
      {0x23, 0x0140}},
     {},
     Sensor2560Layout,
     Sensor2560Exposure},
    {96,
     false,
     {{0x00, 0x2480}, {0x07, 0}, {0x14, 34}, {0x15, 0}, {0x20, 0xFF}, {0x21, 1}, {0x22, 0}},
     {},
     Sensor1280x960Layout,
     Sensor1280x960Exposure},
    {97, true, {{0x3820, 0x40}, {0x3821, 6}, {0x35, 14}, {0x36, 0}}, {}, FpgaCropLayout, nullptr},
    {98,
     true,
     {{0x234, 0x20}, {0x235, 3}, {0x21F, 0xFF}, {0x220, 0}, {0x20, 0}},
     {},
     FpgaCropLayout,
     PagedSensorExposure},
    // The chip version reads back as one byte.
    {110, true, {{0x00, 0x18}, {0xFD, 0xE0}, {0x35, 14}, {0x36, 0}}, {}, FpgaCropLayout, nullptr},
    {111,
     true,
     {{0x234, 0x20}, {0x235, 3}, {0x21F, 0xFF}, {0x220, 0}, {0x20, 0}},
     {},
     FpgaCropLayout,
     PagedSensorExposure},
    // Mirror bits beside the read mode's, the sensor's flip status in 0x0100.
    {90, false, {{0x3040, 0x4000}, {0x0100, 0}, {0x3016, 0x20}}, {}, Sensor16Layout, nullptr, true},
    {91, false, {{0x3040, 0x4000}, {0x0100, 0}, {0x3016, 0x20}}, {}, Sensor16Layout, nullptr, true},
    {100, false, {}, {}, FpgaCropLayout, nullptr, false, true},
    {103,
     false,
     {{15, 490}, {35, 0x0202}, {36, 0x0202}, {2, 0}},
     {},
     FpgaCropLayout,
     RelaySensorExposure,
     false,
     false,
     true},
    // CCD models with a timing generator; Q094 has 16-bit registers.
    {92, false, {}, {}, CcdLayout<1600, 1200>, nullptr},
    {93, false, {}, {}, CcdLayout<2464, 2058>, nullptr},
    {94, false, {}, {}, CcdLayout<656, 494>, nullptr, true},
    {95, false, {}, {}, CcdLayout<2464, 2058>, nullptr},
    {101, false, {}, {}, CcdLayout<4896, 3264>, nullptr},
    {102, false, {}, {}, CcdLayout<6560, 4384>, nullptr},
    {104, false, {}, {}, CcdLayout<3264, 2472>, nullptr},
    {105, false, {}, {}, CcdLayout<3264, 2472>, nullptr},
    {106, false, {}, {}, CcdLayout<2720, 2200>, nullptr},
    {107, false, {}, {}, CcdLayout<2720, 2200>, nullptr},
    {108, false, {}, {}, CcdLayout<1600, 1200>, nullptr},
};

}  // namespace

const SimFx3ModelProfile* SimFx3Profile(int type)
{
    for (const SimFx3ModelProfile& profile : kFx3Profiles)
        if (profile.type == type)
            return &profile;
    return nullptr;
}
