#include "device/models/usb2/MirelUsb2TwoMode.h"

#include <new>

#include "device/models/usb2/Usb2TwoModeSetup.h"

using namespace mirel;

namespace {

constexpr int kWriteCommand = 4;
constexpr int kWordBits = 48;  // address and 24-bit value after the header
constexpr int kWordHeader = 0xFE;
constexpr int kSetIOCommand = 40;
constexpr int kMirrorRegister = 30;
constexpr int kPreviewWidth = 1600, kPreviewHeight = 500;
constexpr int kFullWidth = 3320, kFullHeight = 2500;

}  // namespace

// ---- property ------------------------------------------------------------------

CMirelDeviceUSBQ030::CPropertyImpl::CPropertyImpl()
{
    m_records[kSettingRegionX].maximum = kFullWidth - 4;
    m_records[kSettingRegionX].supported = 1;
    m_records[kSettingRegionY].maximum = kFullHeight - 3;
    m_records[kSettingRegionY].supported = 1;
    m_records[kSettingRegionWidth] = {4, kFullWidth, kFullWidth, kPreviewWidth, 1, 0};
    m_records[kSettingRegionHeight] = {3, kFullHeight, kPreviewHeight, kPreviewHeight, 1, 0};
    Usb2SetRecord(m_records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingHalfClock], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingAnalogGlobalGain], 0, 4, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 0);
    Usb2SetRecord(m_records[kSettingShutter], 2, 2079, 1370);
    SetOutputFormat(5);
}

// Any 16-bit address goes out, pattern memories included; only the
// ordinary registers are remembered.
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetRegister(int address, int value)
{
    if (!GetAttachedDevice())
        return kFail;
    if (Send({kWriteCommand, kWordBits, kWordHeader, address & 0xFF, address >> 8 & 0xFF, value & 0xFF,
              value >> 8 & 0xFF, value >> 16 & 0xFF}) != kOk)
        return kFail;
    if (address >= 0 && address < kShadowSize)
        m_shadow[address] = value;
    return kOk;
}

HRESULT CMirelDeviceUSBQ030::CPropertyImpl::GetRegister(int address, int* value)
{
    if (!GetAttachedDevice())
        return kFail;
    if (address < 0 || address >= kShadowSize || (address >= 192 && address <= 255))
        return kNotImpl;
    *value = m_shadow[address];
    return kOk;
}

HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetMirrorBit(int bit, int on, bool horizontal)
{
    int r = 0;
    HRESULT hr = GetRegisterB(kMirrorRegister, &r);
    if (hr != kOk)
        return hr;
    r &= ~(1 << bit) & 0xFF;
    if (on == 1)
        r |= 1 << bit;
    hr = SetRegisterB(kMirrorRegister, r);
    if (hr != kOk)
        return hr;
    return horizontal ? CMirelDevicePropertyImplUSB::SetHorMirror(on) : CMirelDevicePropertyImplUSB::SetVerMirror(on);
}

// The mirror records stay unsupported: the bit is reported, the answer is
// E_NOTIMPL all the same.
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::GetMirrorBit(int bit, int id, int* on)
{
    int r = 0;
    const HRESULT hr = GetRegisterB(kMirrorRegister, &r);
    if (hr != kOk)
        return hr;
    *on = r >> bit & 1;
    m_records[id].value = *on;
    return kNotImpl;
}

HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetHorMirror(int on) { return SetMirrorBit(5, on, true); }
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetVerMirror(int on) { return SetMirrorBit(4, on, false); }
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::GetHorMirror(int* on) { return GetMirrorBit(5, kSettingHorMirror, on); }
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::GetVerMirror(int* on) { return GetMirrorBit(4, kSettingVerMirror, on); }

void CMirelDeviceUSBQ030::CPropertyImpl::SetPreviewWindow() { StoreWindow(0, 0, kPreviewWidth, kPreviewHeight); }

// The window follows the readout; no caller chooses it.
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetROI(int, int, int, int)
{
    SetPreviewWindow();
    return kOk;
}

// Reprograms the readout at once; the capture buffers follow at the next
// Play, which is when the device picks the matching reorder rule.
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetExtTrigger(int mode)
{
    SetPreviewWindow();
    if (!GetAttachedDevice())
        return kFail;
    if (Send({kSetIOCommand, mode ? 1 : 0}) != kOk)
        return kFail;
    SetRegister(184, 0x64);
    SetRegister(185, 0x808096);
    if (mode) {
        SetRegister(1, 4);
        SetRegister(129, 13);
        m_records[kSettingRegionWidth].value = kFullWidth;
        m_records[kSettingRegionHeight].value = kFullHeight;
    } else {
        SetRegister(192, 100);
        SetRegister(193, 0x8080C8);
        SetRegister(144, 12);
        SetRegister(1, 6);
        SetRegister(129, 0);
    }
    return CMirelDevicePropertyImplUSB::SetExtTrigger(mode);
}

// Triggered, the camera keeps the gain and exposure of its trigger
// programme: the setters are accepted and do nothing.
HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (m_records[kSettingExtTrigger].value)
        return kOk;
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    if (SetRegister(4, (gain & 0xFFFF) | 0x8000) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain & 0x3FF);
}

HRESULT CMirelDeviceUSBQ030::CPropertyImpl::SetShutter(int value)
{
    if (m_records[kSettingExtTrigger].value)
        return kOk;
    const int v = (value < 3 ? 3 : value > 2079 ? 2079 : value) & 0xFFFF;
    if (SetRegister(154, (v & 0xFFF) | 0x802000) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(v & 0xFFF);
}

// The results are not looked at: a camera that missed a word is set up
// again by the next half-clock switch or open. The read-modify-writes read
// the shadow itself: register 193 lies in the range that GetRegister does
// not answer, and the camera needs its timing bits kept there as in 185.
int CMirelDeviceUSBQ030::CPropertyImpl::InitSensorRegisters()
{
    for (const TwoModeSetupStep& step : TwoModeSetup()) {
        if (step.readOr) {
            const int value = m_shadow[step.address];
            SetRegister(step.address, value | static_cast<int>(step.value));
        } else {
            SetRegister(step.address, static_cast<int>(step.value));
        }
    }
    return 1;
}

// ---- device ------------------------------------------------------------------

CMirelDeviceUSBQ030::~CMirelDeviceUSBQ030()
{
    Stop();
    CloseDevice();
    m_reorder.reset();
}

int CMirelDeviceUSBQ030::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0;
    m_property.GetROI(&x, &y, &m_imageWidth, &m_imageHeight);
    const bool triggered = m_property.Record(kSettingExtTrigger).value != 0;
    const TwoModeReadout& r = triggered ? kTwoModeTriggered : kTwoModePreview;
    m_byteStream = triggered ? 1 : 0;
    m_rawLineWidth = static_cast<int>(r.linePitch);
    m_headerOffset = static_cast<int>(r.firstPixel);
    m_pixelCount = static_cast<int>(r.sampleCount);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// Keyed on the readout the buffers were prepared for, not on the trigger
// record: a trigger switch while playing would otherwise run the full
// frame's rule over a preview-sized buffer.
void CMirelDeviceUSBQ030::PreprocessFrame(void* raw)
{
    if (!raw)
        return;
    auto* frame = static_cast<uint8_t*>(raw);
    const size_t bytes = static_cast<size_t>(FrameBytes());
    if (m_byteStream == 0) {
        SplitPreviewLines(frame, bytes, m_scratch);
        return;
    }
    const size_t reorderBytes = kTwoModeTriggered.sampleCount;
    if (!m_reorder)
        m_reorder.reset(new (std::nothrow) uint8_t[reorderBytes]);
    if (m_reorder)
        InterleaveTriggerGroups(frame, bytes, m_reorder.get(), reorderBytes);
}
