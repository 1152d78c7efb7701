/*
 * Drives four sensors, Q086, Q082, Q071 and Q069, by register writes, with one shared property
 * class and a derived class for each. The shared setters fit or check the caller's value against
 * its settings record before they write to the sensor. Each derived class supplies its limits, a
 * start-up routine and an ApplyWindow that turns the recorded subsampling, and for all but Q086
 * the window too, into registers. A clock change goes through ApplyWindow as well.
 */
#include "device/models/lyr/MirelLyrSensor16x16.h"

#include <algorithm>

#include "device/models/lyr/math/LyrWindowMath.h"
#include "device/models/common/MirelModelMath.h"
#include "device/image/SablonImageImpl.h"

using namespace mirel;

namespace {

constexpr int kRegGroupHold = 0x0104;
constexpr int kRegReadout = 0x3040;
constexpr int kRegGain = 0x305E;
constexpr int kRegPllDivider = 0x0302;
constexpr int kRegPllDivider2 = 0x030A;
constexpr int kRegReset = 0x301A;
constexpr int kFpgaTrigger = 11;
constexpr int kTriggerOn = 37;

// FPGA register 15 (the clock mode) as a table step.
constexpr LyrStep FpgaClock(int mode) { return {kLyrFpga, 15 << 8 | mode}; }

}  // namespace

// The limits and the exposure register come from the derived class, so one SetShutter serves all
// four sensors: 0x3012 for Q086, Q082 and Q071, 0x0202 for Q069.
CLyr16x16Property::CLyr16x16Property(int fullWidth, int fullHeight, MirelSettingRecord gain, MirelSettingRecord shutter,
                                     int exposureRegister)
    : m_exposureRegister(exposureRegister)
{
    m_fullWidth = fullWidth;
    m_fullHeight = fullHeight;
    MirelSettingRecord* r = m_records;
    SetLyrWindowRecords(r, fullWidth, fullHeight);
    SetRangeRecord(r[kSettingDigitalGlobalGain], gain);
    SetRangeRecord(r[kSettingShutter], shutter);
    SetOutputFormat(5);
}

// An out-of-range gain is clamped, not refused. The register takes GainCode's form while the
// record keeps the plain gain, and only after a successful write, so a failed one leaves the old
// value standing.
HRESULT CLyr16x16Property::SetDigitalGlobalGain(int gain)
{
    const int g = ClampToRecord(m_records[kSettingDigitalGlobalGain], gain);
    const HRESULT hr = SetRegister(kRegGain, GainCode(g));
    if (hr == kOk)
        m_records[kSettingDigitalGlobalGain].value = g;
    return hr;
}

HRESULT CLyr16x16Property::SetShutter(int value)
{
    const int s = ClampToRecord(m_records[kSettingShutter], value);
    const HRESULT hr = SetRegister(m_exposureRegister, s);
    if (hr == kOk)
        m_records[kSettingShutter].value = s;
    return hr;
}

// Reads the mode back from the PLL divider: 1 means mode 2, 4 means mode 1 and anything else mode
// 0. If the read fails, the last recorded mode is returned, still with kOk.
HRESULT CLyr16x16Property::GetSensorClock(int* mode)
{
    if (!GetAttachedDevice())
        return kFail;
    int divider = 0;
    if (GetRegister(kRegPllDivider, &divider) == kOk)
        m_records[kSettingHalfClock].value = divider == 1 ? 2 : divider == 4 ? 1 : 0;
    *mode = m_records[kSettingHalfClock].value;
    return kOk;
}

HRESULT CLyr16x16Property::SetSensorClock(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    if (AdmitSetting(*this, kSettingHalfClock, mode) != kOk)
        return kInvalidArg;
    // The inverse of GetSensorClock: mode 0 gives divider 2, mode 1 gives 4 and mode 2 gives 1.
    // The two mappings must change together, or a mode would read back as another.
    const int divider = mode == 1 ? 4 : mode == 2 ? 1 : 2;
    SetRegister(kRegPllDivider, divider);
    SetRegister(kRegPllDivider2, divider);
    ApplyWindow();
    RestoreSampleWidth();
    return CMirelDevicePropertyImpl::SetHalfClock(mode);
}

HRESULT CLyr16x16Property::SetTrigger(int mode, bool sensorSteps)
{
    if (!GetAttachedDevice())
        return kFail;
    if (AdmitSetting(*this, kSettingExtTrigger, mode) != kOk)
        return kInvalidArg;
    if (sensorSteps) {
        SetRegister(0x3046, 0);
        SetRegister(0x3048, 32);
        SetRegister(0x3162, 159);
    }
    // The FPGA gets on or off only: any non-zero mode sends the same 37.
    SetFpgaRegister(kFpgaTrigger, mode ? kTriggerOn : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

// ---- Q086 -------------------------------------------------------------------

CLyrQ086Property::CLyrQ086Property()
    : CLyr16x16Property(1280, 960, {28, 127, 32, -1, 1, 0}, {1, 9600, 200, -1, 1, 0}, 0x3012)
{
    m_records[kSettingContrast] = {-10, 10, 0, 0, 1, 0};
}

// The sensor is told the mirrors, but the records answer for them.
HRESULT CLyrQ086Property::GetHorMirror(int* on) { return CMirelDevicePropertyImpl::GetHorMirror(on); }
HRESULT CLyrQ086Property::GetVerMirror(int* on) { return CMirelDevicePropertyImpl::GetVerMirror(on); }

// The image works on a contrast one step above the record's; the record
// keeps the caller's value, so that saved settings come back unchanged.
HRESULT CLyrQ086Property::SetContrast(int value)
{
    if (AdmitSetting(*this, kSettingContrast, value) != kOk)
        return kInvalidArg;
    m_records[kSettingContrast].value = value;
    // Without an image only the record changes. With one, the record's -10 to 10 reaches it as -9
    // to 11.
    if (CSablonImageImpl* image = Image())
        image->SetContrast(value + 1);
    return kOk;
}

int CLyrQ086Property::ComputeBayerMode()
{
    return ComputeBayerModeMirrored(m_baseBayerType, LyrBayerWindow(m_records));
}

// The sensor always reads its whole frame; only the skip changes.
void CLyrQ086Property::ApplyWindow()
{
    int s = 0;
    GetSubSampleX(&s);
    // Codes 0, 1 and 2 become 1, 3 and 7, that is 2^(s + 1) - 1; any other code leaves the
    // register alone.
    if (s >= 0 && s <= 2)
        SetRegister(0x30A6, s == 0 ? 1 : s == 1 ? 3 : 7);
}

int CLyrQ086Property::InitSensorRegisters()
{
    // Order matters, since registers recur and the last write stands: 0x301E gets 0x12C twice and
    // ends at 0. The exposure register 0x3012 is left at 0xB3, or 179, while the shutter record
    // stays untouched.
    static const LyrStep kTable[] = {
        {kRegReset, 1},   FpgaClock(0),     {kLyrWait, 50}, {kRegReset, 0x11DC}, {0x301E, 0x12C},     {0x30A8, 0x3F},
        {0x3008, 0x501},  {0x306E, 0x9000}, {0x302A, 0x0C}, {0x3018, 0},         {0x300C, 0x672},     {0x300A, 0x3DE},
        {0x3008, 0x501},  {0x3008, 0x501},  {0x3016, 0x10}, {0x3064, 0x1982},    {0x306E, 0x9000},    {0x3070, 0},
        {0x303C, 0x20},   {0x303A, 0},      {0x3032, 0},    {0x3030, 0x32},      {0x302E, 2},         {0x3074, 0},
        {0x3000, 0x2401}, {0x3076, 0},      {0x3012, 0xB3}, {0x316C, 0xB468},    {kRegReset, 0x11DC}, {0x30D4, 0xE700},
        {0x3046, 0},      {0x3044, 0x404},  {0x3002, 4},    {0x303A, 0},         {0x3032, 0},         {0x302E, 2},
        {0x3030, 0x32},   {0x3032, 0},      {0x303A, 0},    {0x3072, 0},         {kRegReadout, 0},    {0x3006, 0x3C3},
        {0x3046, 0},      {0x300C, 0x672},  {0x300E, 1},    {0x3010, 0xBEEF},    {0x3014, 0},         {0x3016, 0x10},
        {0x3004, 2},      {0x301E, 0x12C},  {0x302C, 2},    {0x301E, 0},
    };
    RunLyrTable(*this, kTable);
    return 1;
}

// ---- Q082 and Q071: a window with binning modes in 0x3040 -------------------

namespace {

// The output of a window with SubSampleX `s`: the region getter's w x h
// rounded up to the binning cell, or the whole window W x H unbinned.
void BinnedOutput(int s, int w, int h, int W, int H, int* ow, int* oh)
{
    // The cell is 2 or 4 pixels wide and high: a width of 1001 comes out as 1002 for code 1 and as
    // 1004 for code 2.
    const int cell = s == 1 ? 2 : s == 2 ? 4 : 0;
    *ow = cell ? RoundUpToMultiple(w, cell) : W;
    *oh = cell ? RoundUpToMultiple(h, cell) : H;
}

}  // namespace

CLyrQ082Property::CLyrQ082Property()
    : CLyr16x16Property(4608, 3288, {0, 127, 32, -1, 1, 0}, {1, 16383, 1200, -1, 1, 0}, 0x3012)
{
    // The camera mirrors lines on its own.
    m_records[kSettingHorMirror] = {0, 0, 0, 0, 0, 0};
}

void CLyrQ082Property::ApplyWindow()
{
    const auto [x, y, w, h, W, H, s] = CurrentWindow();
    int v = 0;
    GetRegister(kRegReadout, &v);
    int ow = 0, oh = 0;
    BinnedOutput(s, w, h, W, H, &ow, &oh);
    // For codes 0 to 2 the line length is the output width plus 312, but at least 2518: 4608 gives
    // 4920, while 1000 would give 1312 and is raised.
    int ll = std::max(ow + 312, 2518);
    // For codes 0 to 2 the bits cleared and the bits set together make up 0xDFF, so nothing of the
    // previous mode survives and the bits outside that mask are kept. The new value holds 1, 3 or
    // 7 twice, from bit 0 and from bit 6, as in 0xC3 = 3 << 6 | 3.
    switch (s) {
    case 0: v = (v & ~0xDBE) | 0x41; break;
    case 1: v = (v & ~0xD3C) | 0xC3; break;
    case 2: v = (v & ~0xC38) | 0x1C7; break;
    default: ll = W + 312; break;
    }
    // End addresses are inclusive: with x = 0 and W = 4608 the columns run from 24 to 4631, and
    // with y = 0 and H = 3288 the rows run from 4 to 3291.
    const LyrStep steps[] = {
        {kRegGroupHold, 1},  {kRegReadout, v},  {0x0344, x + 24}, {0x0348, x + W + 23}, {0x0346, y + 4},
        {0x034A, y + H + 3}, {0x0400, 0},       {0x0404, 16},     {0x034C, ow},         {0x034E, oh},
        {0x0342, ll},        {0x0340, oh + 80}, {0x3010, 148},    {0x3014, 1020},       {kRegReset, 0x10DE},
    };
    RunLyrTable(*this, steps);
}

namespace {

// The table's tail: the analog block, then the sensor's sequencer program
// in consecutive words from 0x3D00.
constexpr int kQ082SequencerWords = 240;

}  // namespace

int CLyrQ082Property::InitSensorRegisters()
{
    static const LyrStep kHead[] = {
        {kRegReset, 1},
        FpgaClock(3),
        {kRegReset, 0x10D0},
        {0x0008, 0x150},
        {kRegReset, 0x10D8},
        {0x316C, 0xB468},
        {0x3044, 0x594},
        {0x0300, 8},
        {kRegPllDivider, 2},
        {0x0304, 2},
        {0x0306, 0x20},
        {0x0308, 8},
        {kRegPllDivider2, 2},
        {0x3064, 0x805},
        {0x0112, 0xC0C},
        {kRegReset, 0x10DC},
        {0x0103, 1},
        {kRegReset, 0x10},
        // Analog block. The sensor maker's values for this sensor are not at
        // hand; those of the 3856 x 2764 sensor of the same family stand in.
        {0x31AE, 0x301},
        {0x316C, 0x429},
        {0x3174, 0x8000},
        {0x3E40, 0xDC05},
        {0x3E42, 0x6E22},
        {0x3E44, 0xDC22},
        {0x3E46, 0xFF00},
        {0x3ED4, 0xF998},
        {0x3ED6, 0x9789},
        {0x3EDE, 0xE430},
        {0x3EE0, 0xA43F},
        {0x3EE2, 0xA4B7},
        {0x3EE4, 0x0000},
        {0x3EE6, 0x0000},
        {0x3EE8, 0x0000},
    };
    RunLyrTable(*this, kHead);
    // The sequencer words are the sensor maker's and not at hand: zeros keep
    // the table's shape and length until the real program is put here.
    for (int i = 0; i < kQ082SequencerWords; ++i)
        SetRegister(0x3D00 + 2 * i, 0);
    return 1;
}

CLyrQ071Property::CLyrQ071Property()
    : CLyr16x16Property(3856, 2764, {0, 127, 14, 14, 1, 0}, {1, 8192, 100, 100, 1, 0}, 0x3012)
{}

void CLyrQ071Property::ApplyWindow()
{
    const auto [x, y, w, h, W, H, s] = CurrentWindow();
    int v = 0;
    GetRegister(kRegReadout, &v);
    int ow = 0, oh = 0;
    BinnedOutput(s, w, h, W, H, &ow, &oh);
    // Codes 1 and 2 clear the whole 0xDFF mask first, so adding the new bits cannot carry and
    // equals an OR.
    switch (s) {
    case 0: v = (v & ~0xDBE) | 0x41; break;
    case 1: v = (v & ~0xDFF) + 0xC3; break;
    case 2: v = (v & ~0xDFF) + 0x1C7; break;
    default: break;
    }
    // The line length is the output width plus 254 from 1082 up, and 1336 below; both meet at 1082
    // + 254 = 1336, so there is no jump. A full 3856 x 2764 output gives 4110 by 3249.
    const LyrStep steps[] = {
        {kRegGroupHold, 1},
        {kRegReadout, v},
        {0x0344, x + 32},
        {0x0348, x + W + 31},
        {0x0346, y + 8},
        {0x034A, y + H + 7},
        {0x0400, 0},
        {0x0404, 16},
        {0x034C, ow},
        {0x034E, oh},
        {0x0342, ow >= 1082 ? ow + 254 : 1336},
        {0x0340, oh + 485},
        {0x3010, 256},
        {0x3014, 1386},
        {0x3018, 0},
    };
    RunLyrTable(*this, steps);
    int reset = 0;
    GetRegister(kRegReset, &reset);
    SetRegister(kRegReset, reset | 2);
    // The hold raised by the table's first step ends only here, after the last setting, so that
    // window and timing change together. A return added before this line would leave it on.
    SetRegister(kRegGroupHold, 0);
}

int CLyrQ071Property::InitSensorRegisters()
{
    static const LyrStep kClocks[] = {
        {kRegReset, 1}, FpgaClock(0), {0x0300, 4}, {kRegPllDivider, 2},
        {0x0304, 1},    {0x0306, 32}, {0x0308, 8}, {kRegPllDivider2, 2},
    };
    // Must run after kClocks and the change to 0x3016, because it overrides both: 0x0306 goes from
    // 32 to 16, and 0x3016 ends at 0x121, which still contains the bits 0x101.
    static const LyrStep kAnalog[] = {
        {0x316C, 0x429},  {0x3174, 0x8000}, {0x3E40, 0xDC05}, {0x3E42, 0x6E22},    {0x3E44, 0xDC22},
        {0x3E46, 0xFF00}, {0x3ED4, 0xF998}, {0x3ED6, 0x9789}, {0x3EDE, 0xE430},    {0x3EE0, 0xA43F},
        {0x3EE2, 0xA4B7}, {0x3EEC, 0x1C1C}, {0x31AE, 0x301},  {kRegReset, 0x10DC}, {kRegReadout, 0x241},
        {0x0342, 0xEC0},  {0x0340, 0xB4C},  {0x3010, 0x48},   {0x3014, 0x228},     {0x3170, 0x71},
        {0x0306, 0x10},   {0x3016, 0x121},  {0x3070, 4},
    };
    RunLyrTable(*this, kClocks);
    int v = 0;
    GetRegister(0x3016, &v);
    SetRegister(0x3016, v | 0x101);
    RunLyrTable(*this, kAnalog);
    return 1;
}

// ---- Q069 -------------------------------------------------------------------

CLyrQ069Property::CLyrQ069Property()
    : CLyr16x16Property(3488, 2616, {0, 127, 32, -1, 1, 0}, {1, 8191, 100, -1, 1, 0}, 0x0202)
{
    // Both limits are 0, so this sensor offers no trigger mode other than off.
    m_records[kSettingExtTrigger] = {0, 0, 0, 0, 0, 0};
}

void CLyrQ069Property::ApplyWindow()
{
    const auto [x, y, w, h, W, H, s] = CurrentWindow();
    SetRegister(kRegReset, 0x58);
    SetRegister(kRegGroupHold, 1);
    // Binned, the sensor reads its whole array at a fixed timing.
    struct Window {
        int skip, x0, y0, x1, y1, frameLength, lineLength, width, height;
    } win;
    // All three cases keep one rule: last address = first address + size - skip. For code 1 that
    // is 8 + 3488 - 3 = 3493 across and 8 + 2616 - 3 = 2621 down. The binned outputs are a half
    // and a quarter of the full 3488 x 2616, whatever region is set.
    if (s == 1)
        win = {3, 8, 8, 3493, 2621, 1451, 2497, 1744, 1308};
    else if (s == 2)
        win = {7, 16, 16, 3497, 2625, 797, 1625, 872, 654};
    else
        win = {1, x + 8, y + 8, x + w + 7, y + h + 7, h + 143, w + 145, w, h};
    // The last step releases the hold set above, so new steps belong before it.
    const LyrStep steps[] = {
        {0x0382, win.skip},       {0x0386, win.skip},  {0x0344, win.x0},          {0x0346, win.y0},
        {0x0348, win.x1},         {0x034A, win.y1},    {0x0340, win.frameLength}, {0x1148, 753},
        {0x0342, win.lineLength}, {0x034C, win.width}, {0x034E, win.height},      {kRegGroupHold, 0},
    };
    RunLyrTable(*this, steps);
}

int CLyrQ069Property::InitSensorRegisters()
{
    SetRegister(kRegReset, 0x58);
    SetRegister(0x0304, 2);
    return 1;
}
