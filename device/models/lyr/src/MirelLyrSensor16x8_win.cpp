/*
 * Drives three sensors, Q115, Q114 and Q113, whose registers are written one byte at a time. A
 * shared template base sets up the window records and the Bayer order; each sensor adds its own
 * record limits, a start-up table sent in order, and setters for gain and shutter. These setters
 * clamp the value to its record and recode it into the sensor's bytes. The plain value, not the
 * register code, then goes into the record or on to the base class.
 */
#include "device/models/lyr/MirelLyrSensor16x8.h"

#include <algorithm>

#include "device/core/MirelClock.h"
#include "device/models/common/MirelModelMath.h"

using namespace mirel;

namespace {

using Step = LyrStep;
// In a table, this in place of a register address makes the step a pause, as after the first write
// of the Q114 and Q113 tables.
constexpr int kWait = kLyrWait;

template <class Property, size_t N>
void RunTable(Property& p, const Step (&table)[N])
{
    RunLyrTable(p, table);
}

int Clamp(const MirelSettingRecord& r, int value) { return ClampToRecord(r, value); }

// The gain code of the sensors behind Q113 and Q114: the low four bits
// fine, the bits above a thermometer of doublings.
int DoublingCode(int gain)
{
    // Each band of 16 gains adds one bit above the fine part: 20 gives 0x14, 40 gives 0x38 and 50
    // gives 0x72. From 64 on the fine bits would start again at 0x70, so callers clamp to 63
    // first.
    if (gain < 16)
        return gain;
    if (gain < 32)
        return (gain & 15) | 0x10;
    if (gain < 48)
        return (gain & 15) | 0x30;
    return (gain & 15) | 0x70;
}

}  // namespace

template <int Sends, int PauseMs>
CLyr16x8Property<Sends, PauseMs>::CLyr16x8Property(int fullWidth, int fullHeight)
{
    this->m_fullWidth = fullWidth;
    this->m_fullHeight = fullHeight;
    SetLyrWindowRecords(this->m_records, fullWidth, fullHeight);
    this->SetOutputFormat(5);
    this->m_baseBayerType = 1;
}

template <int Sends, int PauseMs>
int CLyr16x8Property<Sends, PauseMs>::ComputeBayerMode()
{
    return ComputeBayerModeMirrored(this->m_baseBayerType, LyrBayerWindow(this->m_records));
}

// The template's members are defined in this source file, so each pair of arguments in use needs
// an instantiation here; a new pair without one would fail to link.
template class CLyr16x8Property<2, 3>;
template class CLyr16x8Property<1, 0>;
template class CLyr16x8Property<2, 0>;

// ---- Q115 -------------------------------------------------------------------

namespace {

// The sensor's own settings for the one mode the camera runs: analog
// trims, timing (750 x 540 clocks a frame), the 1280 x 1024 output window,
// exposure and gain.
const Step kQ115Table[] = {
    {0x0103, 0x01}, {0x0100, 0x00}, {0x3018, 0x72}, {0x3019, 0x00}, {0x301F, 0x20}, {0x3031, 0x0A}, {0x3037, 0x20},
    {0x3038, 0x22}, {0x3200, 0x00}, {0x3201, 0x04}, {0x3202, 0x00}, {0x3203, 0x00}, {0x3204, 0x05}, {0x3205, 0x07},
    {0x3206, 0x04}, {0x3207, 0x03}, {0x3208, 0x05}, {0x3209, 0x00}, {0x320A, 0x04}, {0x320B, 0x00}, {0x320C, 0x02},
    {0x320D, 0xEE}, {0x320E, 0x02}, {0x320F, 0x1C}, {0x3210, 0x00}, {0x3211, 0x04}, {0x3220, 0x00}, {0x3221, 0x32},
    {0x3250, 0x40}, {0x3301, 0x0B}, {0x3302, 0x20}, {0x3303, 0x10}, {0x3304, 0x70}, {0x3306, 0x50}, {0x3308, 0x0A},
    {0x3309, 0x80}, {0x330A, 0x00}, {0x330B, 0xE8}, {0x330E, 0x20}, {0x3314, 0x15}, {0x331E, 0x61}, {0x331F, 0x71},
    {0x3320, 0x09}, {0x3333, 0x10}, {0x334C, 0x10}, {0x3356, 0x38}, {0x3364, 0x1E}, {0x3366, 0x92}, {0x336D, 0x03},
    {0x337A, 0x08}, {0x337B, 0x10}, {0x33A3, 0x0C}, {0x3400, 0x04}, {0x3401, 0x01}, {0x3402, 0x02}, {0x3620, 0x03},
    {0x3621, 0x08}, {0x3622, 0x16}, {0x3625, 0x0A}, {0x3630, 0x63}, {0x3631, 0x80}, {0x3632, 0x08}, {0x3633, 0x33},
    {0x3634, 0x44}, {0x3635, 0x40}, {0x3636, 0x0A}, {0x3637, 0x1F}, {0x3638, 0x0A}, {0x363A, 0x24}, {0x3641, 0x00},
    {0x3670, 0x4E}, {0x3674, 0xF0}, {0x3675, 0xC0}, {0x3676, 0xC0}, {0x367C, 0x40}, {0x367D, 0x48}, {0x3690, 0x44},
    {0x3691, 0x44}, {0x3692, 0x55}, {0x3699, 0x88}, {0x369A, 0x9F}, {0x369B, 0x9F}, {0x36A2, 0x48}, {0x36A3, 0x78},
    {0x3908, 0x11}, {0x3E01, 0x10}, {0x3E02, 0x30}, {0x3E03, 0x08}, {0x3E08, 0x03}, {0x3E09, 0x20}, {0x3F08, 0x04},
    {0x4501, 0xC0}, {0x4502, 0x16}, {0x5000, 0x01}, {0x5B00, 0x02}, {0x5B01, 0x03}, {0x5B02, 0x01}, {0x5B03, 0x01},
    {0x0100, 0x01}, {0x363A, 0x24}, {0x3630, 0x63},
};

constexpr int kQ115MirrorRegister = 0x3221;

}  // namespace

CLYRQ115::CPropertyImpl::CPropertyImpl() : CLyr16x8Property(1272, 1024)
{
    m_records[kSettingDigitalGlobalGain] = {0, 210, 0, 31, 1, 0};
    // The longest exposure, 539, is one below the 540 that the table sets as the frame length
    // (0x320E and 0x320F, 0x021C). The current value is read before the record is replaced, so the
    // earlier preset survives.
    m_records[kSettingShutter] = {0, 539, 198, m_records[kSettingShutter].value, 1, 0};
}

// The register clears a bit for each direction the sensor mirrors.
HRESULT CLYRQ115::CPropertyImpl::SetMirrorRegister(int id, int on)
{
    // Unlike gain and shutter, a value outside the record is refused rather than clamped.
    const MirelSettingRecord& r = m_records[id];
    if (on < r.minimum || on > r.maximum)
        return kInvalidArg;
    // Both directions share one register, so the one being changed takes the new value and the
    // other comes from its record; otherwise setting one would reset the other.
    const bool hor = id == kSettingHorMirror ? on != 0 : m_records[kSettingHorMirror].value != 0;
    const bool ver = id == kSettingVerMirror ? on != 0 : m_records[kSettingVerMirror].value != 0;
    // Horizontal owns bit 1, vertical bits 4 and 5. With both off the value is 50, the 0x32 of the
    // start-up table; horizontal alone gives 48, vertical alone 2, both 0.
    SetRegister(kQ115MirrorRegister, (hor ? 0 : 2) + (ver ? 0 : 48));
    m_records[id].value = on;
    return kOk;
}

HRESULT CLYRQ115::CPropertyImpl::SetHorMirror(int on) { return SetMirrorRegister(kSettingHorMirror, on); }
HRESULT CLYRQ115::CPropertyImpl::SetVerMirror(int on) { return SetMirrorRegister(kSettingVerMirror, on); }

HRESULT CLYRQ115::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    struct Band {
        int last, coarse, offset;
    };
    // Each band holds its highest gain, the coarse code and what to add to the gain for the fine
    // code. The first band that reaches the gain wins, so they must stay in rising order. A gain
    // of 100 falls into the band ending at 127: coarse 31, fine 100 - 64 = 36. The record's limit
    // of 210 lies in the last band and gives fine 63.
    static const Band kBands[] = {
        {30, 3, 32}, {61, 7, 1}, {89, 15, -31}, {127, 31, -64}, {159, 63, -96}, {191, 127, -128}, {223, 255, -147},
    };
    const int g = Clamp(m_records[kSettingDigitalGlobalGain], gain);
    SetRegister(0x3E03, 0x0B);
    for (const Band& b : kBands) {
        if (g <= b.last) {
            SetRegister(0x3E08, b.coarse);
            SetRegister(0x3E09, g + b.offset);
            break;
        }
    }
    m_records[kSettingDigitalGlobalGain].value = g;
    return kOk;
}

HRESULT CLYRQ115::CPropertyImpl::SetShutter(int value)
{
    const int s = Clamp(m_records[kSettingShutter], value);
    // The exposure is split over two registers, its low four bits in the upper half of 0x3E02 and
    // the rest in 0x3E01: 198 (0xC6) is sent as 0x60 and 0x0C. The record changes only when both
    // writes succeed.
    HRESULT hr = SetRegister(0x3E02, (s & 15) << 4);
    if (hr != kOk)
        return hr;
    hr = SetRegister(0x3E01, (s >> 4) & 255);
    if (hr == kOk)
        m_records[kSettingShutter].value = s;
    return hr;
}

void CLYRQ115::CPropertyImpl::WriteSensorTrigger(int mode)
{
    if (mode) {
        // Order matters: 0x3234 and 0x3322 change while 0x0100 is 0, and 0x0100 goes back to 1
        // only after them. Switching off writes 0x3234 alone.
        static const Step kOn[] = {{0x3812, 0}, {0x3105, 2}, {0x0100, 0}, {0x3234, 128},
                                   {0x3322, 1}, {0x0100, 1}, {0x3812, 48}};
        RunTable(*this, kOn);
    } else {
        SetRegister(0x3234, 48);
    }
}

int CLYRQ115::CPropertyImpl::InitSensorRegisters()
{
    RunTable(*this, kQ115Table);
    return 1;
}

CLYRQ115::~CLYRQ115()
{
    // Stop comes first, so that capture has ended before the device is closed. Both calls belong
    // in this destructor, where the object is still a complete CLYRQ115; in a base destructor,
    // virtual calls would no longer reach its overrides.
    Stop();
    CloseDevice();
}

// ---- Q114 -------------------------------------------------------------------

CLYRQ114::CPropertyImpl::CPropertyImpl() : CLyr16x8Property(400, 400)
{
    m_records[kSettingDigitalGlobalGain] = {0, 63, 0, 0, 1, 0};
    // The generic exposure preset lies beyond this 5-bit record: the value
    // starts at the default.
    m_records[kSettingShutter] = {0, 31, 31, 31, 1, 0};
}

HRESULT CLYRQ114::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const int g = Clamp(m_records[kSettingDigitalGlobalGain], gain);
    // The base class is given the clamped gain only after the sensor has taken it; any write error
    // comes back as plain kFail.
    if (SetRegister(0x350B, DoublingCode(g)) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(g);
}

HRESULT CLYRQ114::CPropertyImpl::SetShutter(int value)
{
    const int s = Clamp(m_records[kSettingShutter], value);
    if (SetRegister(0x3501, s) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetShutter(s);
}

int CLYRQ114::CPropertyImpl::InitSensorRegisters()
{
    // Steps depend on their order, since several registers are written more than once: 0x3024 goes
    // from 4 to 0, 0x5A00 from 8 to 4, and 0x0100 drops to 0 and returns to 1 only after the
    // second pause.
    static const Step kTable[] = {
        {0x0103, 1},    {kWait, 100},   {0x0100, 1},    {0x3025, 6},    {0x3026, 0x1C}, {0x3024, 4},
        {0x3209, 3},    {0x3701, 0x40}, {0x3702, 0x4C}, {0x3003, 0x21}, {0x3204, 0x87}, {0x3028, 0xB0},
        {0x3027, 0x20}, {0x5A22, 2},    {0x5A23, 0x20}, {0x5A24, 3},    {0x5A40, 5},    {0x3A19, 0x3E},
        {0x5A00, 8},    {0x5A00, 4},    {0x4009, 0x20}, {0x4005, 0x1A}, {0x3020, 9},    {0x3024, 0},
        {0x3A0F, 0x58}, {0x3A10, 0x48}, {0x3A1B, 0x64}, {0x3A1E, 0x40}, {0x3203, 0x27}, {0x4052, 1},
        {0x302A, 1},    {0x0100, 0},    {0x4708, 3},    {0x3503, 3},    {kWait, 100},   {0x0100, 1},
    };
    RunTable(*this, kTable);
    return 1;
}

CLYRQ114::~CLYRQ114()
{
    Stop();
    CloseDevice();
}

// ---- Q113 -------------------------------------------------------------------

namespace {

// Sensor-internal registers are reached through an index (0x3903), a data
// byte (0x3904) and a strobe (0x3909 = 55).
constexpr int kQ113Index = 0x3903;
constexpr int kQ113Data = 0x3904;
constexpr int kQ113Strobe = 0x3909;
constexpr int kQ113Select = 0x3905;

// Index, data and strobe form a unit and must stay together in this order, or a byte would go to
// the wrong internal register. Some indexes recur on purpose of sequence: 0x12 gets 0x80 first and
// 0 afterwards. Indexes 0 and 16, which the gain and shutter setters use, do not occur here.
const Step kQ113Table[] = {
    {0x3000, 0x01},
    {kWait, 200},
    {0x3000, 0x04},
    {0x3204, 0x02},
    {0x3005, 0x02},
    {0x300C, 0x01},
    {0x3905, 0x00},
    {0x3901, 0x6C},
    {0x3903, 0x12},
    {0x3904, 0x80},
    {0x3909, 55},
    {0x3903, 0x12},
    {0x3904, 0x00},
    {0x3909, 55},
    {0x3903, 0x1B},
    {0x3904, 0x5B},
    {0x3909, 55},
    {0x3903, 0x13},
    {0x3904, 0x11},
    {0x3909, 55},
    {0x3903, 0x22},
    {0x3904, 0x40},
    {0x3909, 55},
    {0x3903, 0x23},
    {0x3904, 0x3B},
    {0x3909, 55},
    {0x3903, 0x12},
    {0x3904, 0x00},
    {0x3909, 55},
    {0x3903, 0x0F},
    {0x3904, 0x20},
    {0x3909, 55},
    {0x3907, 0x20},
    // Timing.
    {0x3001, 0x00},
    {0x3003, 0x01},
    {0x3006, 0x00},
    {0x3007, 0x02},
    {0x3008, 0x01},
    {0x3009, 0x90},
    {0x300A, 0x00},
    {0x300B, 0x0F},
    {0x300D, 0x01},
    {0x300E, 0xA4},
    {0x3100, 0x01},
    {0x3101, 0x28},
    {0x3102, 0x00},
    {0x3103, 0x10},
    {0x3104, 0x80},
    {0x3105, 0x00},
    {0x3300, 0x30},
    {0x3301, 0x00},
    {0x3400, 0x21},
    {0x3401, 0x0C},
    {0x3600, 0x04},
    {0x3601, 0x28},
    {0x3602, 0x2F},
    {0x3603, 0x03},
    {0x4006, 0x00},
    {0x4007, 0x10},
    {0x4008, 0x01},
    {0x4009, 0x00},
    {0x400A, 0x00},
    {0x400B, 0x40},
    {0x400C, 0x00},
    {0x400D, 0x40},
    {0x400E, 0x00},
    {0x400F, 0x00},
    {0x4010, 0x01},
    {0x4011, 0x08},
    {0x4012, 0x00},
    {0x4013, 0x20},
    // The 400 x 400 output window from the sensor's first row and column.
    {0x4200, 0x00},
    {0x4201, 0x00},
    {0x4202, 0x00},
    {0x4203, 0x00},
    {0x4204, 0x01},
    {0x4205, 0x90},
    {0x4206, 0x01},
    {0x4207, 0x90},
    {0x4208, 0x00},
    {0x6404, 0x02},
    {0x3106, 0x20},
    {0x4080, 0x10},
    {0x4081, 0x10},
    {0x4082, 0x10},
    {0x4083, 0x10},
    {0x4084, 0x00},
    {0x4085, 0x00},
    {0x4086, 0x00},
    {0x4087, 0x00},
    {0x4088, 0x20},
    {0x4089, 0x20},
    {0x408A, 0x20},
    {0x408B, 0x20},
    {0x408C, 0x04},
    {0x408D, 0x04},
    {0x408E, 0x04},
    {0x408F, 0x04},
    {0x4090, 0x40},
    {0x4091, 0x40},
    {0x4092, 0x40},
    {0x4093, 0x40},
    {0x4094, 0x01},
    {0x4095, 0x01},
    {0x4096, 0x01},
    {0x4097, 0x01},
    {0x4098, 0x08},
    {0x4099, 0x08},
    {0x409A, 0x08},
    {0x409B, 0x08},
    {0x409C, 0x00},
    {0x3002, 0xFF},
    {0x3002, 0x00},
    {0x3503, 0x23},
    {0x3501, 0x1C},
    {0x3502, 0x00},
    {0x350B, 0x10},
    {0x4100, 0x40},
    {0x3004, 0x30},
};

}  // namespace

CLYRQ113::CPropertyImpl::CPropertyImpl() : CLyr16x8Property(400, 400)
{
    m_records[kSettingDigitalGlobalGain] = {0, 63, 0, 0, 1, 0};
    // The generic exposure preset lies beyond this 8-bit record: the value
    // starts at the default.
    m_records[kSettingShutter] = {0, 255, 31, 31, 1, 0};
}

HRESULT CLYRQ113::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    SetRegister(kQ113Select, 0);
    const int g = Clamp(m_records[kSettingDigitalGlobalGain], gain);
    // Index 0 takes the gain and index 16, in SetShutter, the exposure. The strobe must come last,
    // once index and data are in place; a gain of 40 goes out as data 0x38.
    SetRegister(kQ113Index, 0);
    SetRegister(kQ113Data, DoublingCode(g));
    SetRegister(kQ113Strobe, 55);
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(g);
}

HRESULT CLYRQ113::CPropertyImpl::SetShutter(int value)
{
    SetRegister(kQ113Select, 0);
    SetRegister(kQ113Index, 16);
    const int s = Clamp(m_records[kSettingShutter], value);
    // The exposure needs no recoding: the record's 0 to 255 fits the single data byte, so a wider
    // range would need a second register.
    SetRegister(kQ113Data, s);
    SetRegister(kQ113Strobe, 55);
    return CMirelDevicePropertyImpl::SetShutter(s);
}

int CLYRQ113::CPropertyImpl::InitSensorRegisters()
{
    RunTable(*this, kQ113Table);
    return 1;
}

CLYRQ113::~CLYRQ113()
{
    // Same order as for the other two sensors: capture ends before the device closes.
    Stop();
    CloseDevice();
}
