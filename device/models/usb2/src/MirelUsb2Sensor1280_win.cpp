#include "MirelUsb2Sensor1280.h"

#include "MirelClock.h"
#include "MirelModels.h"
#include "Usb2Geometry.h"

using namespace mirel;

namespace {

enum {
    kRegRowStart = 1,
    kRegColumnStart = 2,
    kRegRows = 3,
    kRegColumns = 4,
    kRegShutter = 9,
    kRegReset = 13,
    kRegReadMode1 = 30,
    kRegReadMode2 = 32,
    kRegGain = 53,
    kRegBlackLevel = 95,
};

constexpr int kTriggerBit = 0x100;
constexpr int kAutoThreshBit = 0x80;

// Written once at open: the reset pulse, then the analogue set-up.
struct InitStep {
    int address;
    int value;
};
constexpr InitStep kFamilyTable[] = {
    {43, 14}, {44, 14}, {45, 14}, {46, 14}, {53, 14}, {41, 1}, {63, 0}, {64, 6}, {74, 96}, {78, 12},
};

}  // namespace

CUsb2Sensor1280Property::CUsb2Sensor1280Property(int fullWidth, int fullHeight)
    : m_fullWidth(fullWidth), m_fullHeight(fullHeight)
{
    m_records[kSettingRegionX] = {0, fullWidth - 4, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, fullHeight - 3, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    m_records[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingVerMirror] = {0, 1, m_records[kSettingVerMirror].def, 0, 1, 0};
    m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingHalfClock] = {0, 1, 0, m_records[kSettingHalfClock].value, 1, 0};
    m_records[kSettingDigitalGlobalGain] = {0, 127, 14, m_records[kSettingDigitalGlobalGain].value, 1, 0};
    m_records[kSettingShutter] = {0, 0x3FFF, 1049, m_records[kSettingShutter].value, 1, 0};
    m_records[kSettingAutoThresh] = {0, 1, m_records[kSettingAutoThresh].def, 0, 1, 0};
    SetOutputFormat(5);
    m_baseBayerType = 0;
}

HRESULT CUsb2Sensor1280Property::Admit(int id, int value) const
{
    const MirelSettingRecord& r = m_records[id];
    return value < r.minimum || value > r.maximum ? kInvalidArg : kOk;
}

HRESULT CUsb2Sensor1280Property::SetVerMirror(int on)
{
    if (Admit(kSettingVerMirror, on) != kOk)
        return kInvalidArg;
    int r32 = 0;
    if (GetRegister(kRegReadMode2, &r32) < 0)
        return kFail;
    r32 = on ? r32 | 0x8000 : r32 & 0x7F7F;
    if (SetRegister(kRegReadMode2, r32) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetVerMirror(on);
}

// The window reaches the sensor at the next capture set-up.
HRESULT CUsb2Sensor1280Property::SetROI(int x, int y, int w, int h)
{
    m_records[kSettingRegionX].value = x;
    m_records[kSettingRegionY].value = y;
    m_records[kSettingRegionWidth].value = w;
    m_records[kSettingRegionHeight].value = h;
    return kOk;
}

// A subsampled frame is always the whole sensor shrunk.
HRESULT CUsb2Sensor1280Property::GetROI(int* x, int* y, int* w, int* h)
{
    const int code = m_records[kSettingSubSampleX].value;
    if (code > 0) {
        m_records[kSettingRegionX].value = 0;
        m_records[kSettingRegionY].value = 0;
        m_records[kSettingRegionWidth].value = m_fullWidth;
        m_records[kSettingRegionHeight].value = m_fullHeight;
    }
    const int divisor = SubsampleDivisor(code);
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / divisor;
    *h = m_records[kSettingRegionHeight].value / divisor;
    return 1;
}

HRESULT CUsb2Sensor1280Property::SetExtTrigger(int on)
{
    if (!m_device)
        return kFail;
    if (Admit(kSettingExtTrigger, on) != kOk)
        return kInvalidArg;
    int r30 = 0;
    if (GetRegister(kRegReadMode1, &r30) != kOk)
        return kFail;
    r30 = on ? r30 | kTriggerBit : r30 & 0xFEFF;
    if (SetRegister(kRegReadMode1, r30) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetExtTrigger(on);
}

HRESULT CUsb2Sensor1280Property::GetExtTrigger(int* on)
{
    if (!m_device)
        return kFail;
    int r30 = 0;
    if (GetRegister(kRegReadMode1, &r30) != kOk)
        return kFail;
    *on = (r30 & kTriggerBit) ? 1 : 0;
    m_records[kSettingExtTrigger].value = *on;
    return kOk;
}

HRESULT CUsb2Sensor1280Property::SetDigitalGlobalGain(int gain)
{
    if (Admit(kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    if (SetRegister(kRegGain, gain & 0x7F) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain & 0x3FF);
}

HRESULT CUsb2Sensor1280Property::GetDigitalGlobalGain(int* gain)
{
    int value = 0;
    if (GetRegister(kRegGain, &value) != kOk)
        return kFail;
    *gain = value & 0x7F;
    m_records[kSettingDigitalGlobalGain].value = *gain;
    return kOk;
}

HRESULT CUsb2Sensor1280Property::SetAutoThresh(int on)
{
    if (Admit(kSettingAutoThresh, on) != kOk)
        return kInvalidArg;
    int r95 = 0;
    if (GetRegister(kRegBlackLevel, &r95) != kOk)
        return kFail;
    r95 &= 0xFF7F;
    if (on)
        r95 |= kAutoThreshBit;
    if (SetRegister(kRegBlackLevel, r95) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetAutoThresh(on);
}

HRESULT CUsb2Sensor1280Property::GetAutoThresh(int* on)
{
    int r95 = 0;
    if (GetRegister(kRegBlackLevel, &r95) != kOk)
        return kFail;
    *on = (r95 & kAutoThreshBit) ? 1 : 0;
    m_records[kSettingAutoThresh].value = *on;
    return kOk;
}

HRESULT CUsb2Sensor1280Property::SetShutter(int value)
{
    if (Admit(kSettingShutter, value) != kOk)
        return kInvalidArg;
    const int cut = value & 0x3FFF;
    if (SetRegister(kRegShutter, cut) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(cut);
}

// Safe to repeat: the clock switch runs it again.
int CUsb2Sensor1280Property::InitSensorRegisters()
{
    SetRegister(kRegReset, 1);
    Pause(100);
    SetRegister(kRegReset, 0);
    Pause(100);
    for (const InitStep& step : kFamilyTable) {
        SetRegister(step.address, step.value);
        Pause(30);
    }
    return 1;
}

// The results of the register traffic are not looked at: a failed read
// leaves the value the skip bits are laid into at zero.
int CUsb2Sensor1280Device::PrepareCapture()
{
    CUsb2Sensor1280Property& p = SensorProperty();
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    ReadoutRegisters readout;
    p.GetRegister(kRegReadMode1, &readout.r30);
    p.GetRegister(kRegReadMode2, &readout.r32);
    int code = 0;
    p.GetSubSampleX(&code);
    readout = Sensor1280Subsample(code, readout);

    int x = 0, y = 0, w = 0, h = 0;
    p.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    const Usb2FrameGeometry g = Sensor1280Geometry(w, h);
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);

    const MirelSettingRecord* r = &p.Record(0);
    const RawWindow raw = Sensor1280RawWindow(r[kSettingRegionX].value, r[kSettingRegionY].value,
                                              r[kSettingRegionWidth].value, r[kSettingRegionHeight].value);
    p.SetRawWindow(raw.x, raw.y, raw.width, raw.height);
    p.SetRegister(kRegRowStart, raw.y);
    p.SetRegister(kRegColumnStart, raw.x);
    p.SetRegister(kRegRows, raw.height);
    p.SetRegister(kRegColumns, raw.width);
    p.SetRegister(kRegReadMode1, readout.r30);
    p.SetRegister(kRegReadMode2, readout.r32);

    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

CMirelDeviceUSBQ014::CPropertyImpl::CPropertyImpl() : CUsb2Sensor1280Property(1280, 1024) {}

CMirelDeviceUSBQ014::CMirelDeviceUSBQ014() { m_byteStream = 1; }

CMirelDeviceUSBQ014::~CMirelDeviceUSBQ014()
{
    Stop();
    CloseDevice();
}
