/*
 * Runs two sensors whose settings can span several registers. Fx3Q089Initialise takes the property
 * by reference, so a model with another property class can share it. The setters clamp the value,
 * write its parts in turn, stop at the first failure and hand the outcome to StoreIfOk. The
 * mirrors of Q096 live in m_mirrorWord, which also selects the Bayer phase.
 */
#include "device/models/fx3/MirelFx3Sensor8.h"

#include "device/core/MirelClock.h"
#include "device/core/MirelModels.h"

using namespace mirel;

namespace {

struct InitStep {
    int address;
    int value;
};

// The analogue set-up of the one chip revision that needs it.
constexpr InitStep kQ089Revision[] = {
    {0x27, 0x0B},   {0x3E, 0x40}, {0x3F, 4}, {0x40, 7}, {0x42, 5}, {0x43, 1}, {0x44, 0x203}, {0x4C, 0x10},
    {0x4E, 0x2020}, {0x4F, 0x14}, {0x51, 7}, {0x53, 7}, {0x59, 7}, {0x5A, 4}, {0x5C, 0x750}, {0x7F, 0xFF00},
};

}  // namespace

int Fx3Q089Initialise(CMirelDevicePropertyImpl& property)
{
    property.SetRegister(0x0D, 0);
    mirel::Pause(10);
    // Register 0x10 is written on both sides of 0x11 and 0x12: first 0x51, then 0x53, which adds
    // bit 1 once the other two are in place.
    property.SetRegister(0x10, 0x51);
    property.SetRegister(0x11, 0x1001);
    property.SetRegister(0x12, 1);
    property.SetRegister(0x10, 0x53);
    // Both start at 0 so that a read that delivers nothing can't match the check below.
    int version = 0, revision = 0;
    property.GetRegister(0x00, &version);
    property.GetRegister(0xFD, &revision);
    // The mask keeps bits 5 to 10: 0x00E3 gives 0xE0 and matches, 0x0103 gives 0x100 and doesn't.
    // Any other chip skips the table and still counts as initialised.
    if (version != 0x1801 || (revision & 0x7E0) != 0xE0)
        return 1;
    for (const InitStep& step : kQ089Revision)
        property.SetRegister(step.address, step.value);
    return 1;
}

// ---- Q089 ----------------------------------------------------------------------

CUSB3R5_Q089::CPropertyImpl::CPropertyImpl() : CFx3Mirror32<CFx3SensorBProperty>(2560, 1920)
{
    Fx3SetWindowModelRecords(m_records, 2560, 1920, 1);
    m_records[kSettingDigitalGlobalGain] = {0, 63, 14, 14, 1, 0};
    m_records[kSettingShutter] = {0, 16383, 1049, 1049, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = 2;
}

CUSB3R5_Q089::CPropertyImpl::~CPropertyImpl() = default;

HRESULT CUSB3R5_Q089::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const int v = Clamped(kSettingDigitalGlobalGain, gain);
    return StoreIfOk(kSettingDigitalGlobalGain, v, SetRegister(0x35, v));
}

HRESULT CUSB3R5_Q089::CPropertyImpl::SetShutter(int value)
{
    const int v = Clamped(kSettingShutter, value);
    // The low 16 bits go to 0x09 and the next four to 0x08: 1049 is sent as 0x419 and 0. Under the
    // record's limit of 16383 the upper part is 0.
    HRESULT hr = SetRegister(0x09, v & 0xFFFF);
    if (hr == kOk)
        hr = SetRegister(0x08, (v >> 16) & 0xF);
    return StoreIfOk(kSettingShutter, v, hr);
}

CUSB3R5_Q089::CUSB3R5_Q089() { m_autoExposure = true; }

CUSB3R5_Q089::~CUSB3R5_Q089()
{
    Stop();
    CloseDevice();
}

// ---- Q096 ----------------------------------------------------------------------

CUSB3R5_Q096::CPropertyImpl::CPropertyImpl() : CFx3SensorBProperty(1280, 960)
{
    Fx3SetWindowModelRecords(m_records, 1280, 960, 1);
    m_records[kSettingDigitalGlobalGain] = {0, 720, 34, 34, 1, 0};
    m_records[kSettingShutter] = {2, 958, 511, 511, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = 1;
}

CUSB3R5_Q096::CPropertyImpl::~CPropertyImpl() = default;

HRESULT CUSB3R5_Q096::CPropertyImpl::SetMirrorBit(int bit, int on, bool horizontal)
{
    int unused = 0;
    // The value is discarded: the read only shows that the sensor answers before m_mirrorWord is
    // touched. The new register value is built from that word, not from the register.
    HRESULT hr = GetRegister(7, &unused);
    if (hr < 0)
        return hr;
    m_mirrorWord = on ? m_mirrorWord | bit : m_mirrorWord & ~bit;
    hr = SetRegister(7, m_mirrorWord);
    if (hr < 0)
        return hr;
    // The sensor's readout starts on another colour for each mirror.
    static constexpr int kPhase[] = {1, 0, 3, 2};
    // Bit 1 is horizontal and bit 0 vertical. No mirror gives phase 1, as in the constructor;
    // horizontal alone is index 2 and gives 3; both together give 2.
    m_baseBayerType = kPhase[m_mirrorWord & 3];
    return horizontal ? CMirelDevicePropertyImpl::SetHorMirror(on) : CMirelDevicePropertyImpl::SetVerMirror(on);
}

HRESULT CUSB3R5_Q096::CPropertyImpl::GetMirrorBit(int bit, int id, int* on)
{
    int value = 0;
    // Asks the sensor itself instead of m_mirrorWord, then brings the record in line with the
    // answer.
    const HRESULT hr = GetRegister(7, &value);
    if (hr < 0)
        return hr;
    *on = (value & bit) ? 1 : 0;
    m_records[id].value = *on;
    return kOk;
}

HRESULT CUSB3R5_Q096::CPropertyImpl::SetHorMirror(int on) { return SetMirrorBit(2, on, true); }
HRESULT CUSB3R5_Q096::CPropertyImpl::SetVerMirror(int on) { return SetMirrorBit(1, on, false); }
HRESULT CUSB3R5_Q096::CPropertyImpl::GetHorMirror(int* on) { return GetMirrorBit(2, kSettingHorMirror, on); }
HRESULT CUSB3R5_Q096::CPropertyImpl::GetVerMirror(int* on) { return GetMirrorBit(1, kSettingVerMirror, on); }

HRESULT CUSB3R5_Q096::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const int v = Clamped(kSettingDigitalGlobalGain, gain);
    // Ten bits over two registers: the limit of 720 (0x2D0) is sent as 0xD0 and 2.
    HRESULT hr = SetRegister(0x14, v & 0xFF);
    if (hr == kOk)
        hr = SetRegister(0x15, (v >> 8) & 3);
    return StoreIfOk(kSettingDigitalGlobalGain, v, hr);
}

HRESULT CUSB3R5_Q096::CPropertyImpl::SetShutter(int value)
{
    const int v = Clamped(kSettingShutter, value);
    // Lowest byte first: 511 goes out as 0xFF, 0x01 and 0x00. A failure skips the bytes that
    // remain.
    HRESULT hr = SetRegister(0x20, v & 0xFF);
    if (hr == kOk)
        hr = SetRegister(0x21, (v >> 8) & 0xFF);
    if (hr == kOk)
        hr = SetRegister(0x22, (v >> 16) & 0xFF);
    return StoreIfOk(kSettingShutter, v, hr);
}

// The sensor keeps its whole frame; the registers are only read.
void CUSB3R5_Q096::ProgramWindow()
{
    int unused = 0;
    m_property.GetRegister(0x22, &unused);
    m_property.GetRegister(0x23, &unused);
}

CUSB3R5_Q096::CUSB3R5_Q096() { m_autoExposure = true; }

CUSB3R5_Q096::~CUSB3R5_Q096()
{
    Stop();
    CloseDevice();
}
