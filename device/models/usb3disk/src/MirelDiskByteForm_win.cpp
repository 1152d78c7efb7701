/*
 * Settings and capture set-up for three cameras, Q047, Q050 and Q044, whose controls are sensor
 * registers. A setter brings the value into range, writes the register and then passes the same
 * value to the generic setter, so that record and sensor agree. Q047 and Q050 share their gain and
 * shutter code and differ in the ranges given to the constructor. Q044 also reads mirrors,
 * trigger, gain and exposure back from the sensor, and programs its window in PrepareCapture
 * before the base class sets up the capture.
 */
#include <algorithm>

#include "device/core/MirelDevice.h"
#include "device/models/usb3disk/MirelDiskCmos.h"

using namespace mirel;

namespace {

enum { kRegShutter = 0x0202, kRegGain = 0x305E, kRegReadMode = 0x3040, kRegTrigger = 0x3160 };

}  // namespace

CDiskByteProperty::CDiskByteProperty(int width, int height, int gainMax, int gainDefault)
{
    SetFrameRecords(width, height);
    // Read before SetRecord below replaces the record, because the preset is what gets tested
    // against gainMax.
    const int gain = m_records[kSettingDigitalGlobalGain].value;
    // A preset gain outside the range starts at the default instead.
    SetRecord(kSettingDigitalGlobalGain, 0, gainMax, gainDefault, gain <= gainMax ? gain : gainDefault, 1);
}

// Q047 and Q050.

CDiskFixedByteProperty::CDiskFixedByteProperty(int shutterMin, int shutterMax)
    : CDiskByteProperty(1360, 1024, 1023, 500)
{
    SetRecord(kSettingShutter, shutterMin, shutterMax, 8, m_records[kSettingShutter].value, 1);
    SetRecord(kSettingExtTrigger, 0, 0, 0, 0, 0);
}

HRESULT CDiskFixedByteProperty::SetDigitalGlobalGain(int gain)
{
    const int value = Clamp(kSettingDigitalGlobalGain, gain);
    // A failed write ends here, so the generic setter never sees a gain the sensor did not take.
    if (SetRegister(kRegGain, value) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(value);
}

HRESULT CDiskFixedByteProperty::SetShutter(int value)
{
    const int lines = Clamp(kSettingShutter, value);
    SetRegister(kRegShutter, lines);
    return CMirelDevicePropertyImpl::SetShutter(lines);
}

CMirelDevice3UQ047::CProperty::CProperty() : CDiskFixedByteProperty(8, 1068)
{
    SetUnsupported({kSettingAGC, kSettingAEC});
}
CMirelDevice3UQ047::CMirelDevice3UQ047() { m_property.SetOutputFormat(5); }
CMirelDevice3UQ047::~CMirelDevice3UQ047()
{
    // Stop and close belong in this destructor and not in a base one: m_property is a member of
    // this class and is gone by the time the base destructors run.
    Stop();
    CloseDevice();
}

CMirelDevice3UQ050::CProperty::CProperty() : CDiskFixedByteProperty(0, 1058) { m_baseBayerType = 1; }
CMirelDevice3UQ050::CMirelDevice3UQ050() { m_property.SetOutputFormat(5); }
CMirelDevice3UQ050::~CMirelDevice3UQ050()
{
    Stop();
    CloseDevice();
}

// Q044.

// The records give what the sensor keeps: a 13-bit coded gain from 1 and a
// 16-bit exposure register.
CMirelDevice3UQ044::CProperty::CProperty() : CDiskByteProperty(3488, 2616, 8191, 4128)
{
    // The base constructor allowed a gain of 0, but the coded gain starts at 1, so a preset of 0
    // is raised.
    SetRecord(kSettingDigitalGlobalGain, 1, 8191, 4128, std::max(m_records[kSettingDigitalGlobalGain].value, 1), 1);
    SetRecord(kSettingShutter, 1, 0xFFFF, 100, m_records[kSettingShutter].value, 1);
    SetRecord(kSettingSubSampleX, 0, 2, 0, 0, 1);
    SetRecord(kSettingSubSampleY, 0, 2, 0, 0, 1);
    SetRecord(kSettingHorMirror, 0, 1, 0, 0, 1);
    SetRecord(kSettingVerMirror, 0, 1, 0, 0, 1);
}

HRESULT CMirelDevice3UQ044::CProperty::SetMirrorBit(int id, int bit, int on)
{
    int mode = 0;
    // The register is read first because its other bits must survive; a failed read therefore ends
    // the call with nothing written.
    HRESULT hr = GetRegister(kRegReadMode, &mode);
    if (hr != kOk)
        return hr;
    mode = on ? (mode | 1 << bit) : (mode & ~(1 << bit));
    hr = SetRegister(kRegReadMode, mode);
    if (hr != kOk)
        return hr;
    MirelSettingRecord& r = m_records[id];
    if (!r.supported)
        return kNotImpl;
    // The Bayer mode is worked out again just when the stored mirror changes, and after the record
    // has its new value.
    if (r.value != on) {
        r.value = on;
        SetBayerMode(ComputeBayerMode());
    }
    return kOk;
}

// Read back from the read-mode register the setter writes.
HRESULT CMirelDevice3UQ044::CProperty::GetMirrorBit(int id, int bit, int* on)
{
    int value = 0;
    const HRESULT hr = GetRegister(kRegReadMode, &value);
    if (hr != kOk)
        return hr;
    m_records[id].value = (value >> bit) & 1;
    return Report(on, m_records[id].value);
}

HRESULT CMirelDevice3UQ044::CProperty::SetROI(int x, int y, int w, int h)
{
    StoreWindow(x, y, w, h);
    return kOk;
}

HRESULT CMirelDevice3UQ044::CProperty::GetROI(int* x, int* y, int* w, int* h)
{
    RawROI(x, y, w, h);
    // A subsampled frame has a fixed size whatever window is stored: 3488 by 2616 becomes 1744 by
    // 1308 for code 1 and 872 by 654 for code 2. The horizontal setting alone decides. The
    // caller's w and h must not be null in these two cases.
    const int s = m_records[kSettingSubSampleX].value;
    if (s == 1) {
        *w = 1744;
        *h = 1308;
    } else if (s == 2) {
        *w = 872;
        *h = 654;
    }
    return kOk;
}

HRESULT CMirelDevice3UQ044::CProperty::SetExtTrigger(int on)
{
    if (!m_device)
        return kFail;
    int value = 0;
    HRESULT hr = GetRegister(kRegTrigger, &value);
    if (hr != kOk)
        return hr;
    // Bit 0 is the switch; the bits read above are written back as they were.
    hr = SetRegister(kRegTrigger, on ? (value | 1) : (value & ~1));
    if (hr != kOk)
        return hr;
    return CMirelDevicePropertyImpl::SetExtTrigger(on);
}

HRESULT CMirelDevice3UQ044::CProperty::GetExtTrigger(int* on)
{
    if (!m_device)
        return kFail;
    int value = 0;
    const HRESULT hr = GetRegister(kRegTrigger, &value);
    if (hr != kOk)
        return hr;
    m_records[kSettingExtTrigger].value = value & 1;
    return Report(on, value & 1);
}

HRESULT CMirelDevice3UQ044::CProperty::SetDigitalGlobalGain(int gain)
{
    const int coded = mireldisk::EncodeCodedGain(gain);
    if (SetRegister(kRegGain, coded) != kOk)
        return kFail;
    // The record gets the gain decoded from what was written, not the caller's number: 0 is stored
    // as 1 and 9000 as 8191.
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(mireldisk::DecodeCodedGain(coded));
}

HRESULT CMirelDevice3UQ044::CProperty::GetDigitalGlobalGain(int* gain)
{
    int value = 0;
    // When the read fails the stored gain is reported instead of an error.
    if (GetRegister(kRegGain, &value) == kOk)
        m_records[kSettingDigitalGlobalGain].value = mireldisk::DecodeCodedGain(value);
    return Stored(kSettingDigitalGlobalGain, gain);
}

HRESULT CMirelDevice3UQ044::CProperty::SetShutter(int value)
{
    // The register holds 16 bits: a longer exposure is cut to the longest
    // the register can carry rather than wrapped.
    const int lines = std::min(std::max(value, 1), 0xFFFF);
    SetRegister(kRegShutter, lines);
    return CMirelDevicePropertyImpl::SetShutter(lines);
}

HRESULT CMirelDevice3UQ044::CProperty::GetShutter(int* value)
{
    int lines = 0;
    if (GetRegister(kRegShutter, &lines) == kOk)
        m_records[kSettingShutter].value = lines;
    return Stored(kSettingShutter, value);
}

int CMirelDevice3UQ044::CProperty::InitSensorRegisters()
{
    SetRegister(0x301A, 0x58);
    SetRegister(0x0304, 2);
    return 1;
}

CMirelDevice3UQ044::CMirelDevice3UQ044() { m_property.SetOutputFormat(5); }
CMirelDevice3UQ044::~CMirelDevice3UQ044()
{
    Stop();
    CloseDevice();
}

int CMirelDevice3UQ044::PrepareCapture()
{
    CProperty& p = m_property;
    int x = 0, y = 0, w = 0, h = 0, s = 0;
    p.GetROI(&x, &y, &w, &h);
    p.GetSubSampleX(&s);
    p.SetRegister(0x301A, 0x58);
    // Register 0x0104 stays 1 while the window table is written and goes back to 0 after it. Keep
    // the table between the two writes.
    p.SetRegister(0x0104, 1);
    int rows[11];
    if (s == 1) {
        // The subsampled tables are constants, so x and y play no part in them; the last two
        // numbers equal the size GetROI reports.
        const int v[11] = {3, 3, 8, 8, 3493, 2621, 1451, 753, 2497, 1744, 1308};
        std::copy(v, v + 11, rows);
    } else if (s == 2) {
        const int v[11] = {7, 7, 16, 16, 3497, 2625, 797, 753, 1625, 872, 654};
        std::copy(v, v + 11, rows);
    } else {
        // The window starts 8 pixels in on both axes. A full frame gives columns 8 to 3495 and
        // rows 8 to 2623, then h + 143 = 2759 and w + 145 = 3633.
        const int v[11] = {1, 1, x + 8, y + 8, x + w + 7, y + h + 7, h + 143, 753, w + 145, w, h};
        std::copy(v, v + 11, rows);
        int discard = 0;
        p.GetRegister(0x0342, &discard);
    }
    // Matched with rows by index: a change of order here needs the same change in all three tables
    // above.
    const int registers[11] = {0x0382, 0x0386, 0x0344, 0x0346, 0x0348, 0x034A, 0x0340, 0x1148, 0x0342, 0x034C, 0x034E};
    for (int i = 0; i < 11; ++i)
        p.SetRegister(registers[i], rows[i]);
    p.SetRegister(0x0104, 0);
    p.SetBayerMode(p.ComputeBayerMode());
    return CMirelDeviceImplUSB3::PrepareCapture();
}
