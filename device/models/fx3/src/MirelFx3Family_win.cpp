/*
 * Common ground of the models: window, trigger and clock settings kept in records, register access
 * for two kinds of sensor, and the capture steps around them. Setting a window only changes
 * records; PrepareCapture later derives the frame sizes from them and has ProgramWindow bring the
 * sensor into line before the base class prepares the transfer. After each frame ReadFrame can run
 * the exposure loop, which goes through the same setters as the user and so keeps records and
 * camera together.
 */
#include "device/models/fx3/MirelFx3Family.h"

#include <algorithm>
#include <cstdlib>

#include "device/core/MirelModels.h"

using namespace mirel;

namespace {

constexpr int kSensorTarget = 0x90;
constexpr int kFpgaTrigger = 0x24;

}  // namespace

// ---- property ------------------------------------------------------------------

CFx3ModelProperty::CFx3ModelProperty(int fullWidth, int fullHeight) : m_fullWidth(fullWidth), m_fullHeight(fullHeight)
{}

CFx3ModelProperty::~CFx3ModelProperty() = default;

HRESULT CFx3ModelProperty::SetROI(int x, int y, int w, int h)
{
    // Nothing is sent here; a new window reaches the sensor when PrepareCapture next runs
    // ProgramWindow.
    StoreWindow(x, y, w, h);
    return kOk;
}

HRESULT CFx3ModelProperty::GetROI(int* x, int* y, int* w, int* h)
{
    const int mode = m_records[kSettingSubSampleX].value;
    if (mode > 0) {
        // Binning works on the full frame only, so this getter also overwrites the stored window.
        // The earlier window does not come back when binning is switched off.
        StoreWindow(0, 0, m_fullWidth, m_fullHeight);
    }
    // The horizontal mode divides both sides: a full frame of 2048 x 1536 in mode 2 is reported as
    // 512 x 384.
    const int divisor = Fx3BinningDivisor(mode);
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / divisor;
    *h = m_records[kSettingRegionHeight].value / divisor;
    return 1;
}

HRESULT CFx3ModelProperty::SetExtTrigger(int on)
{
    if (!m_device)
        return kFail;
    SetFpgaRegister(kFpgaTrigger, on ? 1 : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(on);
}

HRESULT CFx3ModelProperty::GetExtTrigger(int* on) { return Report(on, m_records[kSettingExtTrigger].value); }

HRESULT CFx3ModelProperty::SetHalfClock(int on)
{
    if (!m_device)
        return kFail;
    // The base class does the work; this override adds only the demand for an open device.
    return CMirelDevicePropertyImpl::SetHalfClock(on);
}

HRESULT CFx3ModelProperty::GetHalfClock(int* on)
{
    if (!m_device)
        return kFail;
    return Report(on, m_records[kSettingHalfClock].value);
}

HRESULT CFx3ModelProperty::GetDigitalGlobalGain(int* gain)
{
    return Report(gain, m_records[kSettingDigitalGlobalGain].value);
}

HRESULT CFx3ModelProperty::GetShutter(int* value) { return Report(value, m_records[kSettingShutter].value); }

int CFx3ModelProperty::ComputeBayerMode()
{
    // Uses the stored window before binning, with m_baseBayerType as the phase of an unflipped
    // window that starts on an even row.
    BayerWindow window;
    window.x = m_records[kSettingRegionX].value;
    window.y = m_records[kSettingRegionY].value;
    window.width = m_records[kSettingRegionWidth].value;
    window.height = m_records[kSettingRegionHeight].value;
    window.horMirror = m_records[kSettingHorMirror].value != 0;
    window.verMirror = m_records[kSettingVerMirror].value != 0;
    return Fx3ComputeBayerMode(m_baseBayerType, window);
}

int CFx3ModelProperty::Clamped(int id, int value) const
{
    const MirelSettingRecord& r = m_records[id];
    // The minimum is applied last and wins if a record's limits ever cross, a case std::clamp does
    // not allow.
    return std::max(r.minimum, std::min(value, r.maximum));
}

// Callers pass the register write as the last argument, so it has run by the time this decides.
// After a failure the record still shows the last accepted value.
HRESULT CFx3ModelProperty::StoreIfOk(int id, int value, HRESULT hr)
{
    if (hr == kOk)
        m_records[id].value = value;
    return hr;
}

// Every access has a driver connection of its own, so that it can go out
// while the capture thread reads a frame on the device's.
HRESULT CFx3SensorBProperty::SetRegister(int address, int value)
{
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    // One address byte, then a 16-bit value high byte first: 0x0107 for register 0x22 goes out as
    // 22 01 07.
    const uint8_t data[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value)};
    const bool sent = fx3.VendorWrite(kSensorTarget, data, 3);
    fx3.Close();
    return sent ? kOk : kFail;
}

HRESULT CFx3SensorBProperty::GetRegister(int address, int* value)
{
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    const uint8_t reg = static_cast<uint8_t>(address);
    uint8_t answer[2] = {};
    // A null pointer stops the chain before any transfer. Otherwise the address is written first
    // and the two bytes are read from the same target with bit 0 set; *value changes only if both
    // succeed.
    const bool ok = value && fx3.VendorWrite(kSensorTarget, &reg, 1) && fx3.VendorRead(kSensorTarget | 1, answer, 2);
    fx3.Close();
    if (!ok)
        return kFail;
    *value = answer[0] << 8 | answer[1];
    return kOk;
}

HRESULT CFx3SensorAProperty::SetRegister(int address, int value)
{
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    // The reverse of sensor B: a 16-bit address, high byte first, and a single value byte, so bits
    // of the value above the low eight are dropped.
    const uint8_t data[3] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                             static_cast<uint8_t>(value)};
    const bool sent = fx3.VendorWrite(kSensorTarget, data, 3);
    fx3.Close();
    return sent ? kOk : kFail;
}

HRESULT CFx3SensorAProperty::GetRegister(int address, int* value)
{
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    const uint8_t reg[2] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    uint8_t answer = 0;
    // Both address bytes go out before the read, and the answer is one byte, so the result lies
    // between 0 and 255.
    const bool ok = value && fx3.VendorWrite(kSensorTarget, reg, 2) && fx3.VendorRead(kSensorTarget | 1, &answer, 1);
    fx3.Close();
    if (!ok)
        return kFail;
    *value = answer;
    return kOk;
}

// Gain and shutter are left to the caller, whose limits differ by model. Trigger and half clock
// keep the value already in the record, so the records have to be filled before this runs; autoOn
// becomes both default and current value of the two automatic settings.
void Fx3SetWindowModelRecords(MirelSettingRecord* records, int fullWidth, int fullHeight, int autoOn)
{
    records[kSettingRegionX] = {0, fullWidth - 4, 0, 0, 1, 0};
    records[kSettingRegionY] = {0, fullHeight - 3, 0, 0, 1, 0};
    records[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    records[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    records[kSettingSubSampleX] = {0, 3, 0, 0, 1, 0};
    records[kSettingSubSampleY] = {0, 3, 0, 0, 1, 0};
    records[kSettingHorMirror].supported = 1;
    records[kSettingVerMirror].supported = 1;
    records[kSettingExtTrigger] = {0, 1, 0, records[kSettingExtTrigger].value, 1, 0};
    records[kSettingHalfClock] = {0, 5, 2, records[kSettingHalfClock].value, 0, 0};
    records[kSettingAGC] = {0, 1, autoOn, autoOn, 1, 0};
    records[kSettingAEC] = {0, 1, autoOn, autoOn, 1, 0};
}

// ---- device --------------------------------------------------------------------

int CFx3ModelDevice::PrepareCapture()
{
    CFx3ModelProperty& property = ModelProperty();
    int x = 0, y = 0, w = 0, h = 0, subsample = 0;
    // Has to precede ProgramWindow: with binning on, this call resets the stored window to the
    // full frame.
    property.GetROI(&x, &y, &w, &h);
    property.GetSubSampleX(&subsample);
    m_imageHeight = h;
    m_imageWidth = w;
    m_rawLineWidth = w;
    m_headerOffset = 0;
    m_frameSize = static_cast<int>(Fx3FrameBufferSize(w, h));
    ProgramWindow();
    return CMirelDeviceImplUSB3R5::PrepareCapture();
}

int CFx3ModelDevice::ReadFrame(void* raw)
{
    if (!CMirelDeviceImplUSB3R5::ReadFrame(raw))
        return 0;
    // The frame is already complete, so a change made here can only affect later frames and the
    // result stays 1.
    if (m_autoExposure)
        RunAutoExposure(static_cast<const uint8_t*>(raw));
    return 1;
}

void CFx3ModelDevice::RunAutoExposure(const uint8_t* frame)
{
    CFx3ModelProperty& property = ModelProperty();
    int agc = 0, aec = 0;
    property.GetAGC(&agc);
    property.GetAEC(&aec);
    if (!agc && !aec)
        return;
    const int mean = Fx3CentreMean(frame, m_imageWidth, m_imageHeight);
    // The step function tests the same band of 3; leaving here saves reading shutter and gain for
    // a frame that is close enough.
    if (std::abs(m_aeTarget - mean) <= 3)
        return;
    int shutter = 0, gain = 0;
    property.GetShutter(&shutter);
    property.GetDigitalGlobalGain(&gain);
    // A shutter record below the loop's own limit would leave the loop
    // asking for more exposure for ever, never reaching the gain.
    const Fx3AeLimits limits{80, std::min(2000, property.Record(kSettingShutter).maximum), 10, 60};
    // With a record maximum of 1112 the loop's limit is 1112 instead of 2000; once the shutter
    // stands there the step finds no change in it and turns to gain, if that is automatic.
    const Fx3AeChange change = Fx3AutoExposureStep(mean, m_aeTarget, shutter, gain, aec != 0, agc != 0, limits);
    if (change.kind == Fx3AeChange::kShutter)
        property.SetShutter(change.value);
    else if (change.kind == Fx3AeChange::kGain)
        property.SetDigitalGlobalGain(change.value);
}

void Fx3ProgramRowColumnWindow(CMirelDevicePropertyImpl& property)
{
    int x = 0, y = 0, w = 0, h = 0, subsample = 0;
    // The sizes returned are not used below, but for a CFx3ModelProperty the call still matters:
    // with binning on it puts the full frame into the records that are read further down.
    property.GetROI(&x, &y, &w, &h);
    property.GetSubSampleX(&subsample);
    int r22 = 0, r23 = 0;
    property.GetRegister(0x22, &r22);
    property.GetRegister(0x23, &r23);
    // Skip is the divisor less one, 1, 3 or 7, and so fits the three low bits; the other bits of
    // both registers are kept from the read.
    const int skip = subsample == 1 ? 1 : subsample == 2 ? 3 : subsample == 3 ? 7 : 0;
    r22 = (r22 & ~7) | skip;
    r23 = (r23 & ~7) | skip;
    // The records, not the binned sizes: the sensor reads the whole window
    // and skips within it.
    property.SetRegister(1, property.Record(kSettingRegionY).value + 54);
    property.SetRegister(2, property.Record(kSettingRegionX).value + 16);
    // The sensor takes sizes less one: 1200 rows are written as 1199.
    property.SetRegister(3, property.Record(kSettingRegionHeight).value - 1);
    property.SetRegister(4, property.Record(kSettingRegionWidth).value - 1);
    property.SetRegister(0x22, r22);
    property.SetRegister(0x23, r23);
}
