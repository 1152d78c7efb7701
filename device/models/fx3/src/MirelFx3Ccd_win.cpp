/*
 * Describes the CCD models as rows of constants and turns each row into setting records, register
 * writes and a start-up sequence. A property constructor fills the records from its row; later the
 * setters clamp against those records, write to the camera and store what was accepted. The two
 * timing generators take the same four-byte values through different driver requests, and Q094
 * gets its own start-up with a single clock write. Start-up steps come from tables chosen by the
 * row's table or type.
 */
#include "device/models/fx3/MirelFx3Ccd.h"

#include "device/core/MirelClock.h"
#include "device/core/MirelModels.h"

using namespace mirel;

namespace {

constexpr int kFpgaTrigger = 0x08;
constexpr int kFpgaInitialised = 0xF0;
constexpr int kFpgaClock = 15;

using T = Fx3CcdTable;
// type, driver, full frame, base phase, shutter maximum and default, gain default, table
const Fx3CcdModel kQ092 = {92, L"ZucamQ092USB3R5", 1600, 1200, 3, 1252, 2, 512, T::kA};
const Fx3CcdModel kQ093 = {93, L"ZucamQ093USB3R5", 2464, 2058, 0, 2078, 2, 310, T::kA};
const Fx3CcdModel kQ094 = {94, L"ZucamQ094USB3R5", 656, 494, 2, 524, 2, 310, T::kA};
// Same numbers as Q093; the type alone separates them, and InitSensorRegisters loads a program for
// 93 but not for 95.
const Fx3CcdModel kQ095 = {95, L"ZucamQ095USB3R5", 2464, 2058, 0, 2078, 2, 310, T::kA};
const Fx3CcdModel kQ101 = {101, L"ZucamQ101USB3R5", 4896, 3264, 2, 1666, 1049, 14, T::kD};
const Fx3CcdModel kQ102 = {102, L"ZucamQ102USB3R5", 6560, 4384, 2, 2227, 1049, 14, T::kC};
const Fx3CcdModel kQ104 = {104, L"ZucamQ104USB3R5", 3264, 2472, 0, 1112, 1, 14, T::kBQ104};
const Fx3CcdModel kQ105 = {105, L"ZucamQ105USB3R5", 3264, 2472, 3, 1112, 1, 14, T::kB};
const Fx3CcdModel kQ106 = {106, L"ZucamQ106USB3R5", 2720, 2200, 3, 1112, 1, 14, T::kA};
// Differs from Q106 only in type, name and table, so the table choice is what gives it a start-up
// program of its own.
const Fx3CcdModel kQ107 = {107, L"ZucamQ107USB3R5", 2720, 2200, 3, 1112, 1, 14, T::kAQ107};
const Fx3CcdModel kQ108 = {108, L"ZucamQ108USB3R5", 1600, 1200, 3, 1112, 1049, 14, T::kA};

// Tells Fx3CcdExposureWord which form of the exposure word to build; of the rows above, Q101 and
// Q102 answer true.
bool TwoHalves(T table) { return table == T::kC || table == T::kD; }

void PutLe32(uint8_t* p, uint32_t v)
{
    // Low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The records the models of request 0x37 and Q094 set alike: a fixed
// window without binning, gain up to 1023 and exposure from 2 lines. The
// values of gain and exposure stay as the generic presets left them.
void SetTimingDRecords(MirelSettingRecord* r, const Fx3CcdModel& m)
{
    // The furthest corner still leaves the smallest window of 4 x 3: for 656 x 494 that is column
    // 652 and row 491.
    r[kSettingRegionX].maximum = m.width - 4;
    r[kSettingRegionX].supported = 1;
    r[kSettingRegionY].maximum = m.height - 3;
    r[kSettingRegionY].supported = 1;
    r[kSettingRegionWidth] = {4, m.width, m.width, m.width, 1, 0};
    r[kSettingRegionHeight] = {3, m.height, m.height, m.height, 1, 0};
    for (int id : {kSettingSubSampleX, kSettingSubSampleY}) {
        r[id].maximum = 1;
        r[id].supported = 0;
    }
    r[kSettingExtTrigger] = {0, 1, 0, r[kSettingExtTrigger].value, 1, 0};
    r[kSettingHalfClock] = {0, 0, 0, r[kSettingHalfClock].value, 0, 0};
    r[kSettingDigitalGlobalGain] = {0, 1023, m.gainDefault, r[kSettingDigitalGlobalGain].value, 1, 0};
    r[kSettingShutter] = {2, m.shutterMax, m.shutterDefault, r[kSettingShutter].value, 1, 0};
}

}  // namespace

// ---- two-half timing generator ----------------------------------------------------

HRESULT CFx3TimingProperty::SetRegister(int address, int value)
{
    uint8_t data[4];
    PutLe32(data, static_cast<uint32_t>(value));
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    const bool sent = fx3.VendorWriteWord(address, data);
    fx3.Close();
    return sent ? kOk : kFail;
}

CFx3CcdProperty::CFx3CcdProperty(const Fx3CcdModel& model)
    : CFx3Mirror32(model.width, model.height), m_table(model.table)
{
    // Must come before the two records below. It covers the window, mirror, trigger and automatic
    // settings but neither gain nor shutter.
    Fx3SetWindowModelRecords(m_records, model.width, model.height, 1);
    // The gain default is fixed at 14 here; the row's gainDefault is read by SetTimingDRecords
    // only.
    m_records[kSettingDigitalGlobalGain] = {0, 1023, 14, 14, 1, 0};
    m_records[kSettingShutter] = {1, model.shutterMax, model.shutterDefault, model.shutterDefault, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = model.basePhase;
}

HRESULT CFx3CcdProperty::SetExtTrigger(int on)
{
    // Without a device there is no trigger register to write, so the record is left alone too.
    if (!m_device)
        return kFail;
    SetFpgaRegister(kFpgaTrigger, on ? 3 : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(on);
}

// Both halves amplify alike. A second write that fails leaves them apart
// and the record as it was.
HRESULT CFx3CcdProperty::SetDigitalGlobalGain(int gain)
{
    const int v = Clamped(kSettingDigitalGlobalGain, gain);
    const HRESULT hr = SetRegister(0x8005, v);
    if (hr != kOk)
        return hr;
    // The argument is evaluated before the call, so the second half is written first and the
    // record changes only if that write succeeded.
    return StoreIfOk(kSettingDigitalGlobalGain, v, SetRegister(0x0005, v));
}

HRESULT CFx3CcdProperty::SetShutter(int lines)
{
    const int v = Clamped(kSettingShutter, lines);
    // The camera gets the converted word while the record keeps plain lines, so GetShutter and the
    // exposure loop go on counting in lines.
    const uint32_t word = Fx3CcdExposureWord(v, TwoHalves(m_table));
    return StoreIfOk(kSettingShutter, v, SetRegister(0x8075, static_cast<int>(word)));
}

int CFx3CcdProperty::InitSensorRegisters()
{
    // A read that fails counts as a camera not yet set up.
    int initialised = 0;
    // A camera that reports 1 keeps its running set-up, and reopening it does not replay the
    // program.
    if (GetFpgaRegister(kFpgaInitialised, &initialised) == kOk && initialised == 1)
        return 1;
    // The table order matters: pauses stand between writes and give the camera time before the
    // next step.
    for (const Fx3CcdStep& step : Fx3CcdInitProgram(m_table)) {
        if (step.kind == Fx3CcdStep::kTiming)
            SetRegister(step.address, static_cast<int>(step.value));
        else if (step.kind == Fx3CcdStep::kFpga)
            SetFpgaRegister(step.address, static_cast<int>(step.value));
        else
            mirel::Pause(static_cast<int>(step.value));
    }
    return 1;
}

// ---- timing generator behind request 0x37 --------------------------------------------

CFx3TimingDProperty::CFx3TimingDProperty(const Fx3CcdModel& model)
    : CCcdGainShutter(model.width, model.height), m_type(model.type)
{
    // Sets the fixed-window records; the type is kept because InitSensorRegisters needs it to
    // choose a program.
    SetTimingDRecords(m_records, model);
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = model.basePhase;
}

HRESULT CFx3TimingDProperty::SetRegister(int address, int value)
{
    uint8_t data[4];
    PutLe32(data, static_cast<uint32_t>(value));
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    // Same byte order as the other timing generator, but the indexed request is told the length of
    // 4.
    const bool sent = fx3.VendorWriteIndexed(address, data, 4);
    fx3.Close();
    return sent ? kOk : kFail;
}

HRESULT CFx3TimingDProperty::NotFlipped(int id, int* on)
{
    *on = 0;
    // The record is cleared as well as the answer, so that ComputeBayerMode, which reads the
    // mirror records, applies no flip.
    m_records[id].value = 0;
    return kOk;
}

int CFx3TimingDProperty::InitSensorRegisters()
{
    // Q095 wakes up ready to read.
    if (m_type != 92 && m_type != 93)
        return 1;
    // Only 92 and 93 get this far, so the flag is true for Q093 and false for Q092.
    for (const Fx3CcdStep& step : Fx3TimingDInitProgram(m_type == 93))
        SetRegister(step.address, static_cast<int>(step.value));
    return 1;
}

CFx3Q093Property::CFx3Q093Property(const Fx3CcdModel& model) : CCcdFpgaClock(model)
{
    // Runs after the base constructor and so replaces its half clock record: the setting becomes
    // supported with the range 0 to 1, and the current value stays.
    m_records[kSettingHalfClock] = {0, 1, 0, m_records[kSettingHalfClock].value, 1, 0};
}

// ---- Q094 -------------------------------------------------------------------------

CFx3Q094Property::CFx3Q094Property(const Fx3CcdModel& model) : CCcdGainShutter(model.width, model.height)
{
    SetTimingDRecords(m_records, model);
    // Has to follow SetTimingDRecords, which marks the trigger as supported; this model withdraws
    // it.
    m_records[kSettingExtTrigger] = {0, 0, 0, m_records[kSettingExtTrigger].value, 0, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = model.basePhase;
}

int CFx3Q094Property::InitSensorRegisters()
{
    mirel::Pause(10);
    // The clock register is the whole start-up here, written only after the pause.
    SetFpgaRegister(kFpgaClock, 3);
    return 1;
}

// ---- models -----------------------------------------------------------------------

CUSB3R5_Q092::CUSB3R5_Q092() : CFx3CcdDevice(kQ092) {}
CUSB3R5_Q093::CUSB3R5_Q093() : CFx3CcdDevice(kQ093) {}
CUSB3R5_Q094::CUSB3R5_Q094() : CFx3CcdDevice(kQ094) {}
CUSB3R5_Q095::CUSB3R5_Q095() : CFx3CcdDevice(kQ095) {}
CUSB3R5_Q101::CUSB3R5_Q101() : CFx3CcdDevice(kQ101) {}
CUSB3R5_Q102::CUSB3R5_Q102() : CFx3CcdDevice(kQ102) {}
CUSB3R5_Q104::CUSB3R5_Q104() : CFx3CcdDevice(kQ104) {}
CUSB3R5_Q105::CUSB3R5_Q105() : CFx3CcdDevice(kQ105) {}
CUSB3R5_Q106::CUSB3R5_Q106() : CFx3CcdDevice(kQ106) {}
CUSB3R5_Q107::CUSB3R5_Q107() : CFx3CcdDevice(kQ107) {}
CUSB3R5_Q108::CUSB3R5_Q108() : CFx3CcdDevice(kQ108) {}
