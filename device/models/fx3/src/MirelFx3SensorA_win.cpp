/*
 * Handles two groups of sensors: paged ones, set up from one table with a column per model, and
 * ones whose gain and shutter each fit a single register. The constructors set the record limits
 * to which the setters clamp before they write. The table also writes the paged gain and shutter
 * registers, so those settings have to be sent after InitSensorRegisters to hold. Q110 borrows the
 * initialisation of Q089 and doubles its line width, as a pixel takes two bytes.
 */
#include "device/models/fx3/MirelFx3SensorA.h"

#include "device/core/MirelClock.h"
#include "device/models/fx3/MirelFx3Sensor8.h"
#include "device/core/MirelModels.h"

using namespace mirel;

namespace {

// Negative, so it can't be mistaken for a register byte; a plain 0 is a real value in the table.
constexpr int kNotWritten = -1;

// The paged set-up of the sensor family: (register, Q111's value, Q098's).
struct PagedStep {
    int address;
    int q111;
    int q098;
};
// One table serves both models so that their common rows can't drift apart. A row that applies to
// Q111 alone, such as 0x215, has kNotWritten in the last column.
constexpr PagedStep kPagedTable[] = {
    {0x203, 0x50, 0x50}, {0x204, 0x01, 0x01}, {0x20D, 0x00, 0x02},        {0x20E, 0x0C, 0x0C},
    {0x20F, 0x10, 0x00}, {0x210, 0x20, 0x20}, {0x215, 0x32, kNotWritten}, {0x216, 0x00, kNotWritten},
    {0x21F, 0xFA, 0xFA}, {0x220, 0x00, 0x00}, {0x22C, 0x34, 0x61},        {0x22E, 0x00, kNotWritten},
    {0x22F, 0xAD, 0x48}, {0x230, 0x01, 0x03}, {0x234, 0xE8, 0xE8},        {0x235, 0x03, 0x03},
    {0x259, 0x10, 0x12}, {0x260, 0xEB, 0xEB}, {0x261, 0x10, 0x10},        {0x262, 0x35, 0x35},
    {0x263, 0x5A, 0x5A}, {0x264, 0x7F, 0x7F}, {0x265, 0xA4, 0xA4},        {0x266, 0xC9, 0xC9},
    {0x267, 0xEE, 0xEE}, {0x268, 0x13, 0x13}, {0x269, 0x38, 0x38},        {0x26A, 0x5D, 0x5D},
    {0x26B, 0x82, 0x82}, {0x26C, 0xA7, 0xA7}, {0x26D, 0xCC, 0xCC},        {0x26E, 0xF1, 0xF1},
    {0x26F, 0x16, 0x16}, {0x270, 0x3B, 0x3B}, {0x271, 0x60, 0x60},        {0x272, 0x85, 0x85},
    {0x273, 0xAA, 0xAA}, {0x300, 0x0B, 0x0B}, {0x302, 0x55, 0x55},        {0x304, 0x9F, 0x9F},
    {0x306, 0xE9, 0xE9}, {0x308, 0x33, 0x33}, {0x30A, 0x7D, 0x7D},        {0x30C, 0xC7, 0xC7},
    {0x30E, 0x11, 0x11}, {0x310, 0x5B, 0x5B}, {0x312, 0xA5, 0xA5},        {0x314, 0xEF, 0xEF},
    {0x316, 0x39, 0x39}, {0x318, 0x83, 0x83}, {0x31A, 0xCD, 0xCD},        {0x31C, 0x17, 0x17},
    {0x31E, 0x61, 0x61}, {0x320, 0xAB, 0xAB}, {0x322, 0xF5, 0xF5},        {0x324, 0x3F, 0x3F},
    {0x326, 0x89, 0x89}, {0x328, 0xD3, 0xD3}, {0x32A, 0x1D, 0x1D},        {0x32C, 0x67, 0x67},
    {0x32E, 0xB1, 0xB1}, {0x400, 0x0B, 0x0B}, {0x403, 0x7A, 0x7A},        {0x406, 0xE9, 0xE9},
    {0x409, 0x58, 0x58}, {0x40C, 0xC7, 0xC7}, {0x40F, 0x36, 0x36},        {0x412, 0xA5, 0xA5},
    {0x415, 0x14, 0x14}, {0x418, 0x83, 0x83}, {0x41B, 0xF2, 0xF2},        {0x41E, 0x61, 0x61},
    {0x421, 0xD0, 0xD0}, {0x424, 0x3F, 0x3F}, {0x427, 0xAE, 0xAE},        {0x42A, 0x1D, 0x1D},
    {0x42D, 0x8C, 0x8C}, {0x430, 0xFB, 0xFB}, {0x433, 0x6A, 0x6A},        {0x436, 0xD9, 0xD9},
    {0x439, 0x48, 0x48}, {0x43C, 0xB7, 0xB7}, {0x43F, 0x26, 0x26},        {0x442, 0x95, 0x95},
    {0x445, 0x04, 0x04}, {0x540, 0x4B, 0x4B}, {0x542, 0x95, 0x95},        {0x544, 0xDF, 0xDF},
    {0x546, 0x29, 0x29}, {0x548, 0x73, 0x73}, {0x54A, 0xBD, 0xBD},        {0x54C, 0x07, 0x07},
    {0x54E, 0x51, 0x51}, {0x550, 0x9B, 0x9B}, {0x552, 0xE5, 0xE5},        {0x554, 0x2F, 0x2F},
    {0x556, 0x79, 0x79}, {0x558, 0xC3, 0xC3}, {0x55A, 0x0D, 0x0D},        {0x55C, 0x57, 0x57},
    {0x55E, 0xA1, 0xA1}, {0x560, 0xEB, 0xEB}, {0x562, 0x35, 0x35},        {0x564, 0x7F, 0x7F},
    {0x566, 0xC9, 0xC9}, {0x568, 0x13, 0x13}, {0x56A, 0x5D, 0x5D},        {0x5B4, 0xFE, 0xFE},
    {0x5B5, 0x06, 0x06}, {0x5B9, 0x00, 0x00},
};

}  // namespace

// ---- paged sensor (Q098, Q111) ---------------------------------------------------

CFx3PagedSensorProperty::CFx3PagedSensorProperty(int fullWidth, int fullHeight, bool q111)
    : CFx3Mirror32<CFx3SensorAProperty>(fullWidth, fullHeight), m_q111(q111)
{
    Fx3SetWindowModelRecords(m_records, fullWidth, fullHeight, 0);
    // The limit of 511 needs nine bits, which is why the gain setter spreads the value over 0x21F
    // and 0x220.
    m_records[kSettingDigitalGlobalGain] = {0, 511, 255, 255, 1, 0};
    m_records[kSettingShutter] = {0, 2144, 800, 800, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = 0;
}

HRESULT CFx3PagedSensorProperty::SetDigitalGlobalGain(int gain)
{
    const int v = Clamped(kSettingDigitalGlobalGain, gain);
    // Low byte first: 511 is sent as 0xFF and 1. If the first write fails the second is skipped,
    // and StoreIfOk gets the failure.
    HRESULT hr = SetRegister(0x21F, v & 0xFF);
    if (hr == kOk)
        hr = SetRegister(0x220, (v >> 8) & 0xFF);
    return StoreIfOk(kSettingDigitalGlobalGain, v, hr);
}

HRESULT CFx3PagedSensorProperty::SetShutter(int value)
{
    const int v = Clamped(kSettingShutter, value);
    // Split like the gain: 800 (0x320) is sent as 0x20 and 0x03, and the limit of 2144 (0x860) as
    // 0x60 and 0x08.
    HRESULT hr = SetRegister(0x234, v & 0xFF);
    if (hr == kOk)
        hr = SetRegister(0x235, (v >> 8) & 0xFF);
    return StoreIfOk(kSettingShutter, v, hr);
}

int CFx3PagedSensorProperty::InitSensorRegisters()
{
    // The table is written while 0x200 holds 7. Afterwards the register is stepped down, first to
    // 6 and, after a pause, to 0, so new set-up rows belong in the table and not after the loop.
    SetRegister(0x200, 7);
    for (const PagedStep& step : kPagedTable) {
        // m_q111 is fixed by the constructor: Q111 passes true and Q098 false. Register 0x22C thus
        // gets 0x34 on the one and 0x61 on the other.
        const int value = m_q111 ? step.q111 : step.q098;
        if (value != kNotWritten)
            SetRegister(step.address, value);
    }
    SetRegister(0x200, 6);
    mirel::Pause(5);
    SetRegister(0x200, 0);
    mirel::Pause(20);
    // Sent only after the second pause, with 0x200 already back at 0. No write result is looked
    // at, so the method reports 1 in any case.
    SetRegister(0x208, 0);
    return 1;
}

// ---- gain and exposure in registers 0x35/0x36 (Q097, Q110) -------------------------

HRESULT CFx3Byte35Property::SetDigitalGlobalGain(int gain)
{
    const int v = Clamped(kSettingDigitalGlobalGain, gain);
    // The value goes out whole, without a mask, so the record limits are what keep it in range:
    // the two models that use this class set 63 for gain and 3 for shutter.
    return StoreIfOk(kSettingDigitalGlobalGain, v, SetRegister(0x35, v));
}

HRESULT CFx3Byte35Property::SetShutter(int value)
{
    const int v = Clamped(kSettingShutter, value);
    return StoreIfOk(kSettingShutter, v, SetRegister(0x36, v));
}

// ---- Q097 ------------------------------------------------------------------------

CUSB3R5_Q097::CPropertyImpl::CPropertyImpl() : CFx3Byte35Property(2592, 1920)
{
    Fx3SetWindowModelRecords(m_records, 2592, 1920, 1);
    m_records[kSettingDigitalGlobalGain] = {0, 63, 14, 14, 1, 0};
    m_records[kSettingShutter] = {0, 3, 0, 0, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = 1;
}

CUSB3R5_Q097::CPropertyImpl::~CPropertyImpl() = default;

HRESULT CUSB3R5_Q097::CPropertyImpl::SetHorMirror(int on)
{
    int unused = 0;
    // The value read is not used; a sensor that doesn't answer ends the call before anything is
    // written or stored.
    HRESULT hr = GetRegister(0x3821, &unused);
    if (hr < 0)
        return hr;
    // The whole register is replaced, not one bit merged: 4 is mirrored and 6 is not.
    // InitSensorRegisters writes the same 6.
    hr = SetRegister(0x3821, on ? 4 : 6);
    if (hr < 0)
        return hr;
    return CMirelDevicePropertyImpl::SetHorMirror(on);
}

HRESULT CUSB3R5_Q097::CPropertyImpl::SetVerMirror(int on)
{
    int unused = 0;
    // A failed read still ends the call with an error. Only the result of the write further down
    // is ignored, unlike in SetHorMirror.
    const HRESULT hr = GetRegister(0x3820, &unused);
    if (hr < 0)
        return hr;
    // The flip register is not confirmed: the setting is stored regardless.
    SetRegister(0x3820, on ? 0x46 : 0x40);
    return CMirelDevicePropertyImpl::SetVerMirror(on);
}

int CUSB3R5_Q097::CPropertyImpl::InitSensorRegisters()
{
    // Puts the sensor in the state that SetHorMirror(0) would give, so it starts unmirrored.
    SetRegister(0x3821, 6);
    return 1;
}

CUSB3R5_Q097::CUSB3R5_Q097() = default;

CUSB3R5_Q097::~CUSB3R5_Q097()
{
    Stop();
    CloseDevice();
}

// ---- Q098 ------------------------------------------------------------------------

CUSB3R5_Q098::CPropertyImpl::CPropertyImpl() : CFx3PagedSensorProperty(3086, 2080, false) {}
CUSB3R5_Q098::CPropertyImpl::~CPropertyImpl() = default;

CUSB3R5_Q098::CUSB3R5_Q098() { m_autoExposure = true; }

CUSB3R5_Q098::~CUSB3R5_Q098()
{
    Stop();
    CloseDevice();
}

// ---- Q110 ------------------------------------------------------------------------

CUSB3R5_Q110::CPropertyImpl::CPropertyImpl() : CFx3Byte35Property(1280, 720)
{
    Fx3SetWindowModelRecords(m_records, 1280, 720, 1);
    m_records[kSettingDigitalGlobalGain] = {0, 63, 14, 14, 1, 0};
    m_records[kSettingShutter] = {0, 3, 0, 0, 1, 0};
    // Packed 4:2:2 luminance and chrominance, two bytes a pixel.
    m_sourceFormat = 6;
    SetOutputFormat(5);
    m_baseBayerType = 0;
}

CUSB3R5_Q110::CPropertyImpl::~CPropertyImpl() = default;

// The sequence is a free function on the base property because this class and that of Q089 have
// different bases.
int CUSB3R5_Q110::CPropertyImpl::InitSensorRegisters() { return Fx3Q089Initialise(*this); }

int CUSB3R5_Q110::PrepareCapture()
{
    // The region is in pixels while the capture fields are in bytes per line, so w is doubled
    // below: a width of 1280 gives lines of 2560 bytes.
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    Fx3ProgramRowColumnWindow(m_property);
    m_imageHeight = h;
    m_imageWidth = 2 * w;
    m_rawLineWidth = 2 * w;
    m_headerOffset = 0;
    // The size allows for 128 extra rows and 64 extra columns: 1280 x 720 gives 4 * 848 * 1344 =
    // 4558848 bytes, or 556.5 blocks of 8192, before RoundUpToBlock. The casts make the product 64
    // bits wide, so it can't overflow before the final cast to int.
    m_frameSize =
        static_cast<int>(RoundUpToBlock(4 * (static_cast<int64_t>(h) + 128) * (static_cast<int64_t>(w) + 64), 8192));
    // Called last, so the base class finds the fields above already filled in; its result becomes
    // the result of this call.
    return CMirelDeviceImplUSB3R5::PrepareCapture();
}

CUSB3R5_Q110::CUSB3R5_Q110() = default;

CUSB3R5_Q110::~CUSB3R5_Q110()
{
    Stop();
    CloseDevice();
}

// ---- Q111 ------------------------------------------------------------------------

CUSB3R5_Q111::CPropertyImpl::CPropertyImpl() : CFx3PagedSensorProperty(2592, 1944, true) {}
CUSB3R5_Q111::CPropertyImpl::~CPropertyImpl() = default;

CUSB3R5_Q111::CUSB3R5_Q111() { m_autoExposure = true; }

CUSB3R5_Q111::~CUSB3R5_Q111()
{
    Stop();
    CloseDevice();
}
