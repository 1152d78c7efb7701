/*
 * Drives two sensors with 16-bit registers behind an FX3 USB bridge, where a register access is a
 * vendor transfer. The property setters clamp a setting to its record, write the sensor and hand
 * the result to StoreIfOk. The constructors fill those records, InitSensorRegisters replays the
 * start program of the model, and ProgramWindow turns the region and binning into sensor geometry.
 * The start programs also write registers that the setters use, such as 0x3012 and 0x3040, so
 * settings have to be sent after them to hold.
 */
#include "device/models/fx3/MirelFx3Sensor16.h"

#include <algorithm>

#include "device/core/MirelClock.h"
#include "device/core/MirelModels.h"

using namespace mirel;

namespace {

constexpr int kSensorTarget = 0x20;

struct InitStep {
    int address;
    int value;
};

// The sequencer program of the 4608 x 3288 sensor, at 0x3D00 onwards.
constexpr uint16_t kQ090Sequencer[] = {
    0x0439, 0x47FF, 0x9CD5, 0xFFFF, 0x8173, 0x770A, 0x0003, 0x13CA, 0x2791, 0x3B58, 0x4F1F, 0x62E6, 0x76AD, 0x8A74,
    0x9E3A, 0xB201, 0xC5C8, 0xD98F, 0xED56, 0x011D, 0x14E4, 0x28AB, 0x3C71, 0x5038, 0x63FF, 0x77C6, 0x8B8D, 0x9F54,
    0xB31B, 0xC6E2, 0xDAA8, 0xEE6F, 0x0236, 0x15FD, 0x29C4, 0x3D8B, 0x5152, 0x6519, 0x78DF, 0x8CA6, 0xA06D, 0xB434,
    0xC7FB, 0xDBC2, 0xEF89, 0x0350, 0x1716, 0x2ADD, 0x3EA4, 0x526B, 0x6632, 0x79F9, 0x8DC0, 0xA187, 0xB54D, 0xC914,
    0xDCDB, 0xF0A2, 0x0469, 0x1830, 0x2BF7, 0x3FBE, 0x5384, 0x674B, 0x7B12, 0x8ED9, 0xA2A0, 0xB667, 0xCA2E, 0xDDF5,
    0xF1BB, 0x0582, 0x1949, 0x2D10, 0x40D7, 0x549E, 0x6865, 0x7C2C, 0x8FF2, 0xA3B9, 0xB780, 0xCB47, 0xDF0E, 0xF2D5,
    0x069C, 0x1A63, 0x2E29, 0x41F0, 0x55B7, 0x697E, 0x7D45, 0x910C, 0xA4D3, 0xB89A, 0xCC60, 0xE027, 0xF3EE, 0x07B5,
    0x1B7C, 0x2F43, 0x430A, 0x56D1, 0x6A97, 0x7E5E, 0x9225, 0xA5EC, 0xB9B3, 0xCD7A, 0xE141, 0xF508, 0x08CE, 0x1C95,
    0x305C, 0x4423, 0x57EA, 0x6BB1, 0x7F78, 0x933F, 0xA705, 0xBACC, 0xCE93, 0xE25A, 0xF621, 0x09E8, 0x1DAF, 0x3176,
    0x453C, 0x5903, 0x6CCA, 0x8091, 0x9458, 0xA81F, 0xBBE6, 0xCFAD, 0xE373, 0xF73A, 0x0B01, 0x1EC8, 0x328F, 0x4656,
    0x5A1D, 0x6DE4, 0x81AA, 0x9571, 0xA938, 0xBCFF, 0xD0C6, 0xE48D, 0xF854, 0x0C1B, 0x1FE1, 0x33A8, 0x476F, 0x5B36,
    0x6EFD, 0x82C4, 0x968B, 0xAA52, 0xBE18, 0xD1DF, 0xE5A6, 0xF96D, 0x0D34, 0x20FB, 0x34C2, 0x4889, 0x5C4F, 0x7016,
    0x83DD, 0x97A4, 0xAB6B, 0xBF32, 0xD2F9, 0xE6C0, 0xFA86, 0x0E4D, 0x2214, 0x35DB, 0x49A2, 0x5D69, 0x7130, 0x84F7,
    0x98BD, 0xAC84, 0xC04B, 0xD412, 0xE7D9, 0xFBA0, 0x0F67, 0x232E, 0x36F4, 0x4ABB, 0x5E82, 0x7249, 0x8610, 0x99D7,
    0xAD9E, 0xC165, 0xD52B, 0xE8F2, 0xFCB9, 0x1080, 0x2447, 0x380E, 0x4BD5, 0x5F9C, 0x7362, 0x8729, 0x9AF0, 0xAEB7,
    0xC27E, 0xD645, 0xEA0C, 0xFDD3, 0x1199, 0x2560, 0x3927, 0x4CEE, 0x60B5, 0x747C, 0x8843, 0x9C0A, 0xAFD0, 0xC397,
    0xD75E, 0xEB25, 0x0000, 0x0000, 0x0000, 0x0000,
};
// InitSensorRegisters counts to 230 and writes to every second address, so the last word lands at
// 0x3D00 + 2 * 229 = 0x3ECA. A new table length has to be carried into that loop too.
static_assert(sizeof(kQ090Sequencer) / sizeof(kQ090Sequencer[0]) == 230, "0x3D00 to 0x3ECA");

// Replayed from top to bottom: 0x301A takes four different values on the way, so the entries can't
// be sorted or merged by address.
constexpr InitStep kQ090Start[] = {
    {0x301A, 0x10D0}, {0x0008, 0x150},  {0x301A, 0x10D8}, {0x316C, 0xB468}, {0x3044, 0x594}, {0x300, 4},
    {0x302, 1},       {0x304, 4},       {0x306, 0x80},    {0x308, 8},       {0x30A, 1},      {0x3064, 0x805},
    {0x112, 0xC0C},   {0x301A, 0x10DC}, {0x103, 1},       {0x301A, 0x10},   {0x31AE, 0x301}, {0x3154, 0x2C00},
    {0x3156, 0x4A80}, {0x30D4, 0xB400}, {0x3ED2, 0xAF60}, {0x3EE4, 0x630D}, {0x3EE8, 0x46},
};

constexpr InitStep kQ090End[] = {
    {0x301E, 0xA8}, {0x100, 0},      {0x306E, 0x9080}, {0x3176, 0},      {0x3178, 0},
    {0x3178, 0},    {0x3016, 0x101}, {0x3012, 0xD66},  {0x100, 0},       {0x206, 0x10},
    {0x208, 0x10},  {0x20A, 0x10},   {0x20C, 0x10},    {0x20E, 0x100},   {0x210, 0x100},
    {0x212, 0x100}, {0x214, 0x100},  {0x3026, 0xFC7F}, {0x301A, 0x11DC}, {0x3070, 0},
};

constexpr InitStep kQ091Pll[] = {{0x300, 4}, {0x302, 2}, {0x304, 1}, {0x306, 0x20}, {0x308, 8}, {0x30A, 2}};

constexpr InitStep kQ091Analog[] = {
    {0x316C, 0x429},  {0x3174, 0x8000}, {0x3E40, 0xDC05}, {0x3E42, 0x6E22}, {0x3E44, 0xDC22},
    {0x3E46, 0xFF00}, {0x3ED4, 0xF998}, {0x3ED6, 0x9789}, {0x3EDE, 0xE430}, {0x3EE0, 0xA43F},
    {0x3EE2, 0xA4B7}, {0x3EEC, 0x1C1C}, {0x31AE, 0x301},  {0x301A, 0x10DC},
};

// Has to come last because it replaces earlier values: 0x306 goes from the 0x20 of kQ091Pll to
// 0x10, and 0x3016 from the merged value to 0x121. The 0x241 for 0x3040 has bit 15 clear, the bit
// that SetVerMirror sets.
constexpr InitStep kQ091Timing[] = {
    {0x3040, 0x241}, {0x342, 0xEC0}, {0x340, 0xB4C},  {0x3010, 0x48}, {0x3014, 0x228},
    {0x3170, 0x71},  {0x306, 0x10},  {0x3016, 0x121}, {0x3070, 4},
};

// N is deduced from the array, so a table can grow without a count to maintain. Write results are
// dropped, and one failed register doesn't stop the rest.
template <size_t N>
void WriteAll(CMirelDevicePropertyImpl& property, const InitStep (&steps)[N])
{
    for (const InitStep& step : steps)
        property.SetRegister(step.address, step.value);
}

}  // namespace

// ---- register space ----------------------------------------------------------

HRESULT CFx3SensorCProperty::SetRegister(int address, int value)
{
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    // Address and value go out high byte first: 802 for register 0x3012 becomes 30 12 03 22. Bits
    // of the value above the lowest 16 are dropped.
    const uint8_t data[4] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    const bool sent = fx3.VendorWrite(kSensorTarget, data, 4);
    fx3.Close();
    return sent ? kOk : kFail;
}

HRESULT CFx3SensorCProperty::GetRegister(int address, int* value)
{
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    const uint8_t reg[2] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    uint8_t answer[2] = {};
    // A read takes two transfers: the address is written first, then two bytes are fetched from
    // target 0x21. The chain stops at the first failure, and a null pointer stops it before any
    // transfer. Close still runs, and on failure *value is left untouched.
    const bool ok = value && fx3.VendorWrite(kSensorTarget, reg, 2) && fx3.VendorRead(kSensorTarget | 1, answer, 2);
    fx3.Close();
    if (!ok)
        return kFail;
    *value = answer[0] << 8 | answer[1];
    return kOk;
}

// ---- shared bodies -----------------------------------------------------------------

HRESULT CFx3Sensor16Property::GetFlip(int bit, int id, int* on)
{
    int value = 0;
    const HRESULT hr = GetRegister(0x0100, &value);
    if (hr < 0)
        return hr;
    *on = (value & bit) ? 1 : 0;
    m_records[id].value = *on;
    return kOk;
}

HRESULT CFx3Sensor16Property::SetVerMirror(int on)
{
    int mode = 0;
    // The register holds other mode bits, so only bit 15 may change: 0x0241 becomes 0x8241 when
    // on, and 0x0241 again when off. If the read fails, nothing is written and the base class
    // isn't told.
    HRESULT hr = GetRegister(0x3040, &mode);
    if (hr < 0)
        return hr;
    hr = SetRegister(0x3040, on ? mode | 0x8000 : mode & 0x7FFF);
    if (hr < 0)
        return hr;
    return CMirelDevicePropertyImpl::SetVerMirror(on);
}

HRESULT CFx3Sensor16Property::SetDigitalGlobalGain(int gain)
{
    const int v = Clamped(kSettingDigitalGlobalGain, gain);
    // The low seven bits carry the gain and 0x1100 is fixed, so 32 is sent as 0x1120. The write
    // runs first, as an argument, and StoreIfOk receives its result.
    return StoreIfOk(kSettingDigitalGlobalGain, v, SetRegister(0x305E, (v & 0x7F) | 0x1100));
}

HRESULT CFx3Sensor16Property::SetShutter(int value)
{
    const int v = Clamped(kSettingShutter, value);
    return StoreIfOk(kSettingShutter, v, SetRegister(0x3012, v));
}

void CFx3Sensor16Device::ProgramWindow()
{
    CFx3ModelProperty& p = ModelProperty();
    int x = 0, y = 0, w = 0, h = 0, binning = 0, mode = 0;
    // w and h only satisfy the call: the size given to Fx3Sensor16WindowFor comes straight from
    // the two region records.
    p.GetROI(&x, &y, &w, &h);
    p.GetSubSampleX(&binning);
    // The current mode word enters the calculation because 0x3040 is rewritten as a whole from
    // window.readMode below.
    p.GetRegister(0x3040, &mode);
    const Fx3Sensor16Window window = Fx3Sensor16WindowFor(x, y, p.Record(kSettingRegionWidth).value,
                                                          p.Record(kSettingRegionHeight).value, binning, mode);
    // The order matters: 0x0104 is 1 while the geometry is written and returns to 0 afterwards, so
    // new geometry entries belong between the two. 0x3040 follows once that bracket is closed.
    const InitStep steps[] = {
        {0x0104, 1},
        {0x0344, window.columnStart},
        {0x0348, window.columnEnd},
        {0x0346, window.rowStart},
        {0x034A, window.rowEnd},
        {0x0400, 2},
        {0x0404, 16},
        {0x034C, window.outputWidth},
        {0x034E, window.outputHeight},
        {0x0342, window.lineLength},
        {0x0340, window.frameLength},
        {0x3010, 0x100},
        {0x3014, 0x56A},
        {0x301A, 0x10DE},
        {0x0104, 0},
        {0x3040, window.readMode},
    };
    for (const InitStep& step : steps)
        p.SetRegister(step.address, step.value & 0xFFFF);
}

// ---- Q090 ------------------------------------------------------------------------

CUSB3R5_Q090::CPropertyImpl::CPropertyImpl() : CFx3Sensor16Property(4608, 3288)
{
    // The largest offset leaves room for the smallest region: 4608 - 4 = 4604 columns and 3288 - 3
    // = 3285 rows. Offset limits and minimum sizes have to change together.
    m_records[kSettingRegionX] = {0, 4604, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 3285, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 4608, 4608, 4608, 1, 0};
    m_records[kSettingRegionHeight] = {3, 3288, 3288, 3288, 1, 0};
    m_records[kSettingSubSampleX].maximum = 2;
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingSubSampleY].maximum = 2;
    m_records[kSettingSubSampleY].supported = 1;
    m_records[kSettingVerMirror].supported = 1;
    // The fourth entry is the current value; taking it from the old record keeps what was there
    // before while the limits change.
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    m_records[kSettingHalfClock] = {0, 0, 0, m_records[kSettingHalfClock].value, 0, 0};
    // The value starts at the default: the generic preset lies far beyond
    // this 7-bit record, and a saved setting would not come back.
    m_records[kSettingDigitalGlobalGain] = {0, 127, 32, 32, 1, 0};
    m_records[kSettingShutter] = {1, 16383, 802, m_records[kSettingShutter].value, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = 0;
}

CUSB3R5_Q090::CPropertyImpl::~CPropertyImpl() = default;

int CUSB3R5_Q090::CPropertyImpl::InitSensorRegisters()
{
    // This write and the pause come before any table. Results aren't checked here, and the method
    // returns 1 even if transfers fail.
    SetRegister(0x301A, 1);
    mirel::Pause(10);
    WriteAll(*this, kQ090Start);
    for (int i = 0; i < 230; ++i)
        SetRegister(0x3D00 + 2 * i, kQ090Sequencer[i]);
    WriteAll(*this, kQ090End);
    return 1;
}

CUSB3R5_Q090::CUSB3R5_Q090() = default;

CUSB3R5_Q090::~CUSB3R5_Q090()
{
    // Done here and not left to the base destructor, where virtual calls no longer reach this
    // class and its members are gone. Stop comes before the device is closed.
    Stop();
    CloseDevice();
}

// ---- Q091 ------------------------------------------------------------------------

CUSB3R5_Q091::CPropertyImpl::CPropertyImpl() : CFx3Sensor16Property(3856, 2764)
{
    m_records[kSettingRegionX] = {0, 3852, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 2761, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 3856, 3856, 3856, 1, 0};
    m_records[kSettingRegionHeight] = {3, 2764, 2764, 2764, 1, 0};
    m_records[kSettingSubSampleX].maximum = 2;
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingSubSampleY].maximum = 2;
    m_records[kSettingSubSampleY].supported = 1;
    m_records[kSettingHorMirror].supported = 1;
    m_records[kSettingVerMirror].supported = 1;
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    // Kept as a value only: nothing reaches the camera for it.
    m_records[kSettingHalfClock] = {0, 5, 2, m_records[kSettingHalfClock].value, 1, 0};
    m_records[kSettingDigitalGlobalGain] = {0, 127, 14, 14, 1, 0};
    m_records[kSettingShutter] = {1, 8192, 100, 100, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = 0;
}

CUSB3R5_Q091::CPropertyImpl::~CPropertyImpl() = default;

int CUSB3R5_Q091::CPropertyImpl::InitSensorRegisters()
{
    SetRegister(0x301A, 1);
    mirel::Pause(10);
    WriteAll(*this, kQ091Pll);
    // Bits already set in 0x3016 survive the merge: 0x0020 gives 0x0121. If the read fails, 0x101
    // is written alone and the set-up goes on.
    int control = 0;
    if (GetRegister(0x3016, &control) != kOk)
        control = 0;
    SetRegister(0x3016, control | 0x101);
    WriteAll(*this, kQ091Analog);
    WriteAll(*this, kQ091Timing);
    return 1;
}

CUSB3R5_Q091::CUSB3R5_Q091() = default;

CUSB3R5_Q091::~CUSB3R5_Q091()
{
    Stop();
    CloseDevice();
}
