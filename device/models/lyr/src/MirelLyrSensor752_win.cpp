/*
 * Runs the 752x480 LYR sensor through its numbered registers. Setters check or clamp their
 * argument, write the hardware and hand over to the base-class setter last, so an early failure
 * returns before that call. The read-mode register is shared: mirror changes and window changes
 * both read it, replace their own bits and write it back. Initialisation resets the chip, reads
 * its version and passes that to InitModel, where two of the models load their own register
 * tables.
 */
#include "device/models/lyr/MirelLyrSensor752.h"

#include <algorithm>

#include "device/models/lyr/math/LyrWindowMath.h"
#include "device/core/MirelClock.h"
#include "device/models/common/MirelModelMath.h"

using namespace mirel;

namespace {

constexpr int kRegChipVersion = 0;
constexpr int kRegControl = 7;
constexpr int kRegExposure = 11;
constexpr int kRegReset = 12;
constexpr int kRegReadMode = 13;
constexpr int kRegTrigger = 32;
constexpr int kRegGain = 53;
constexpr int kRegTrigger2 = 71;
constexpr int kRegBinningCompanion = 114;
constexpr int kRegAuto = 175;

// These two bits are inverted: a set bit means that direction is not mirrored, so turning a mirror
// on clears its bit.
constexpr int kNoHorMirror = 0x20;
constexpr int kNoVerMirror = 0x10;
constexpr int kAecBit = 0;
constexpr int kAgcBit = 1;

constexpr int kNonVolatileFlagByte = 5;

bool InRange(const MirelSettingRecord& r, int value) { return value >= r.minimum && value <= r.maximum; }

}  // namespace

CLyr752Property::CLyr752Property(int clockDefault)
{
    m_fullWidth = 752;
    m_fullHeight = 480;
    MirelSettingRecord* r = m_records;
    // The largest offsets leave room for the smallest window: 748 + 4 = 752 columns and 477 + 3 =
    // 480 lines.
    r[kSettingRegionX] = {0, 748, 0, 0, 1, 0};
    r[kSettingRegionY] = {0, 477, 0, 0, 1, 0};
    r[kSettingRegionWidth] = {4, 752, 752, 752, 1, 0};
    r[kSettingRegionHeight] = {3, 480, 480, 480, 1, 0};
    // Just these two fields change here; the rest of both records stays as the base constructor
    // left it.
    for (int id : {kSettingSubSampleX, kSettingSubSampleY}) {
        r[id].maximum = 1;
        r[id].supported = 1;
    }
    for (int id : {kSettingHorMirror, kSettingVerMirror})
        r[id] = {0, 1, 0, 0, 1, 0};
    // The braced list is evaluated before the assignment, so the value already in the record is
    // carried over while its limits and default are replaced.
    r[kSettingExtTrigger] = {0, 1, 0, r[kSettingExtTrigger].value, 1, 0};
    r[kSettingHalfClock] = {0, 5, clockDefault, r[kSettingHalfClock].value, 1, 0};
    // The generic gain preset lies far beyond this record: the value starts
    // at the default.
    r[kSettingDigitalGlobalGain] = {16, 64, 16, 16, 1, 0};
    // The maximum, 32767, is 0x7FFF, the same 15 bits that SetShutter masks with.
    r[kSettingShutter] = {0, 32767, 480, r[kSettingShutter].value, 1, 0};
    for (int id : {kSettingAGC, kSettingAEC})
        r[id] = {0, 1, 0, 0, 1, 0};
    SetOutputFormat(5);
    m_baseBayerType = 1;
}

// The read mode has a bit for each direction the sensor does not mirror.
HRESULT CLyr752Property::SetMirrorBits(int id, int on)
{
    if (!InRange(m_records[id], on))
        return kInvalidArg;
    int mode = 0;
    if (GetRegister(kRegReadMode, &mode) != kOk)
        return kFail;
    // The direction being changed comes from the argument and the other from its record, so both
    // bits are rewritten on each call. With horizontal on and vertical off, 0x30 becomes 0x10.
    const bool hor = id == kSettingHorMirror ? on != 0 : m_records[kSettingHorMirror].value != 0;
    const bool ver = id == kSettingVerMirror ? on != 0 : m_records[kSettingVerMirror].value != 0;
    mode = hor ? mode & ~kNoHorMirror : mode | kNoHorMirror;
    mode = ver ? mode & ~kNoVerMirror : mode | kNoVerMirror;
    if (SetRegister(kRegReadMode, mode) != kOk)
        return kFail;
    return id == kSettingHorMirror ? CMirelDevicePropertyImpl::SetHorMirror(on)
                                   : CMirelDevicePropertyImpl::SetVerMirror(on);
}

HRESULT CLyr752Property::SetHorMirror(int on) { return SetMirrorBits(kSettingHorMirror, on); }
HRESULT CLyr752Property::SetVerMirror(int on) { return SetMirrorBits(kSettingVerMirror, on); }

HRESULT CLyr752Property::SetExtTrigger(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    if (!InRange(m_records[kSettingExtTrigger], mode))
        return kInvalidArg;
    // Both registers are read before anything is written, so a failed read leaves the trigger
    // set-up as it was.
    int r32 = 0, r71 = 0;
    if (GetRegister(kRegTrigger, &r32) != kOk || GetRegister(kRegTrigger2, &r71) != kOk)
        return kFail;
    if (mode) {
        // 0x204 is bits 2 and 9, and 0xFDFB below is its 16-bit complement: 0x1D1 becomes 0x3D5
        // with the trigger on and returns to 0x1D1 with it off.
        r32 |= 0x204;
        r71 |= 1;
    } else {
        r32 &= 0xFDFB;
        r71 &= 0xFFFE;
    }
    // The two values differ in bit 4 alone: 920 is 0x398 and 904 is 0x388, which is also what the
    // CLyrQ099Property tables load into this register.
    if (SetRegister(kRegControl, mode ? 920 : 904) != kOk)
        return kFail;
    SetRegister(kRegTrigger, r32);
    SetRegister(kRegTrigger2, r71);
    SetFpgaRegister(11, mode ? 1 : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

HRESULT CLyr752Property::SetDigitalGlobalGain(int gain)
{
    // The clamped gain goes to both the sensor and the base setter: a request for 100 is written
    // and passed on as 64.
    const int g = std::min(std::max(gain, 16), 64);
    if (SetRegister(kRegGain, g) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(g);
}

HRESULT CLyr752Property::SetShutter(int value)
{
    const MirelSettingRecord& r = m_records[kSettingShutter];
    const int s = std::min(std::max(value, r.minimum), r.maximum);
    if (SetRegister(kRegExposure, s & 0x7FFF) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetShutter(s);
}

// Register 175 holds both switches beside two bits of its own; turning one
// off keeps only the low four bits beside it.
HRESULT CLyr752Property::SetAutoBit(int id, int on)
{
    if (!InRange(m_records[id], on))
        return kInvalidArg;
    int value = 0;
    if (GetRegister(kRegAuto, &value) != kOk)
        return kFail;
    const int bit = id == kSettingAGC ? kAgcBit : kAecBit;
    // Worked example for AGC off: the mask is 0xF & ~2 = 0xD, so 0x13 becomes 0x01. The shift
    // binds tighter than the bitwise or, so AGC on ors in 2.
    value = on ? value | 1 << bit : value & (0xF & ~(1 << bit));
    if (SetRegister(kRegAuto, value) != kOk)
        return kFail;
    return id == kSettingAGC ? CMirelDevicePropertyImpl::SetAGC(on) : CMirelDevicePropertyImpl::SetAEC(on);
}

// The stored value goes out first, so a failed register read returns kFail with the last known
// state in the output. A good read refreshes the record as well.
HRESULT CLyr752Property::GetAutoBit(int id, int* on)
{
    *on = m_records[id].value;
    int value = 0;
    if (GetRegister(kRegAuto, &value) != kOk)
        return kFail;
    const int bit = id == kSettingAGC ? kAgcBit : kAecBit;
    m_records[id].value = value >> bit & 1;
    *on = m_records[id].value;
    return kOk;
}

HRESULT CLyr752Property::SetAGC(int on) { return SetAutoBit(kSettingAGC, on); }
HRESULT CLyr752Property::GetAGC(int* on) { return GetAutoBit(kSettingAGC, on); }
HRESULT CLyr752Property::SetAEC(int on) { return SetAutoBit(kSettingAEC, on); }
HRESULT CLyr752Property::GetAEC(int* on) { return GetAutoBit(kSettingAEC, on); }

int CLyr752Property::ComputeBayerMode() { return ComputeBayerModeOffset(m_baseBayerType, LyrBayerWindow(m_records)); }

void CLyr752Property::ApplyWindow()
{
    const auto [x, y, w, h, W, H, subSample] = CurrentWindow();
    // The record window is translated here into register values; the lines below just deliver
    // them.
    const Lyr752Window win = ComputeLyr752Window(x, y, w, W, H, subSample);
    // The read mode's other bits hold the mirrors: without them it is not
    // rewritten.
    int mode = 0;
    if (GetRegister(kRegReadMode, &mode) == kOk)
        SetRegister(kRegReadMode, (mode & ~0xF) | win.binning);
    SetRegister(kRegBinningCompanion, win.reg114);
    SetRegister(5, win.hBlank);
    SetRegister(6, win.vBlank);
    SetRegister(1, win.column);
    SetRegister(2, win.row);
    SetRegister(3, win.height);
    SetRegister(4, win.width);
}

int CLyr752Property::InitSensorRegisters()
{
    // The flag is read before InitModel runs because CLyrQ099Property picks a register value by
    // it. A failed read keeps the previous flag.
    int flag = 0;
    if (GetSROMRegister(kNonVolatileFlagByte, &flag) == kOk)
        m_nonVolatileFlag = flag != 0 ? 1 : 0;
    SetRegister(kRegReset, 1);
    // The reset gets its pause before the next sensor access, the version read.
    Pause(100);
    int version = 0;
    if (GetRegister(kRegChipVersion, &version) == kOk)
        m_chipVersion = version;
    else
        version = -1;
    // After a failed version read this passes -1, which matches neither version CLyrQ099Property
    // tests for, so that model loads no table. m_chipVersion keeps its earlier value.
    InitModel(version);
    return 1;
}

// The version argument is ignored; m_sensorVariant alone decides whether the table is loaded.
void CLyrQ063Property::InitModel(int)
{
    if (m_sensorVariant != 0x1300)
        return;
    static const int kTable[][2] = {
        {5, 100},      {0x20, 0x11}, {0x2C, 6},    {0xA9, 2},    {0x47, 0x8081}, {0x48, 0x14}, {0x10, 0x1F}, {0x70, 4},
        {0x0A, 0x177}, {0x1C, 3},    {0x31, 0x10}, {0x32, 0x0D}, {0x33, 4},      {0x34, 4},    {0x36, 0x3F}, {7, 0x344},
    };
    for (const auto& w : kTable) {
        SetRegister(w[0], w[1]);
        Pause(1);
    }
}

void CLyrQ099Property::InitModel(int chipVersion)
{
    if (chipVersion == 0x1313) {
        // The order matters because some registers appear twice and the later write stands: 32
        // ends at 0x1D1 and 43 at 0.
        static const int kTable[][2] = {
            {7, 0x388},  {15, 0x11},   {19, 0x2D32}, {49, 0x1F}, {50, 0x1A},   {51, 0x12},  {175, 0},     {43, 3},
            {16, 0x40},  {16, 0x40},   {32, 0x1D5},  {43, 0},    {72, 0},      {112, 4},    {115, 0x2F7}, {171, 0},
            {191, 0x14}, {21, 0x7F32}, {32, 0x1D1},  {28, 2},    {194, 0x840}, {116, 0x10},
        };
        for (const auto& w : kTable)
            SetRegister(w[0], w[1]);
    } else if (chipVersion == 0x1324) {
        static const int kTable[][2] = {
            {7, 0x388}, {27, 2}, {28, 2}, {49, 0x1F}, {50, 0x1A}, {51, 0x12}, {175, 0}, {114, 0x10},
        };
        for (const auto& w : kTable)
            SetRegister(w[0], w[1]);
        SetRegister(15, m_nonVolatileFlag == 1 ? 0 : 2);
    }
}
