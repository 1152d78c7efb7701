/*
 * Runs two cameras, Q020 and Q027, whose gain and exposure are plain register writes. A setter
 * first checks the value against its setting record, then writes the register, and calls the base
 * class setter only if the write succeeded, so a refused or failed change does not reach the base.
 * Q020 builds its own register packets and answers reads from a local shadow, while Q027 asks the
 * camera for its trigger state. Before a capture, both fill in the frame layout and then call the
 * base class.
 */
#include "device/models/usb2/MirelUsb2Controller.h"

#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/Usb2Geometry.h"
#include "device/models/usb2/Usb2RegisterWords.h"

using namespace mirel;

namespace {

constexpr int kGetIOCommand = 41;

}  // namespace

// ---- Q020 ------------------------------------------------------------------

CMirelDeviceUSBQ020::CPropertyImpl::CPropertyImpl()
{
    Usb2SetWindowRecords(m_records, 1360, 1024);
    Usb2SetRecord(m_records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 255, 100);
    Usb2SetRecord(m_records[kSettingShutter], 0, 1067, 8);
    SetOutputFormat(5);
}

// Addresses beyond the shadow still reach the camera; they are just not
// remembered.
HRESULT CMirelDeviceUSBQ020::CPropertyImpl::SetRegister(int address, int value)
{
    if (!GetAttachedDevice())
        return kFail;
    // The value follows the address low byte first: 1000, which is 0x03E8, goes out as 0xE8, 0x03.
    const uint8_t payload[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(value),
                                static_cast<uint8_t>(value >> 8)};
    if (!m_usb.WriteRegisters(3, payload))
        return kFail;
    // Reached only after a successful write, so after a failed one GetRegister still reports the
    // earlier value.
    if (address >= 0 && address < kShadowSize)
        m_shadow[address] = static_cast<uint32_t>(value);
    return kOk;
}

// Nothing is read from the camera: the answer is the value SetRegister last stored. An attached
// device is still required, and an address outside the shadow gives kNotImpl with *value
// untouched.
HRESULT CMirelDeviceUSBQ020::CPropertyImpl::GetRegister(int address, int* value)
{
    if (!GetAttachedDevice())
        return kFail;
    if (address < 0 || address >= kShadowSize)
        return kNotImpl;
    *value = static_cast<int>(m_shadow[address]);
    return kOk;
}

HRESULT CMirelDeviceUSBQ020::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    if (SetRegister(0, gain) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain);
}

HRESULT CMirelDeviceUSBQ020::CPropertyImpl::SetShutter(int value)
{
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    if (SetRegister(1, value) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(value);
}

CMirelDeviceUSBQ020::CMirelDeviceUSBQ020() { m_byteStream = 1; }

CMirelDeviceUSBQ020::~CMirelDeviceUSBQ020()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ020::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = 1790;
    m_headerOffset = 23688;
    // Fixed, whatever the window. It covers 1024 lines of 1790 samples plus the offset: 1832960 +
    // 23688 = 1856648.
    m_pixelCount = 1857536;
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q027 ------------------------------------------------------------------

CMirelDeviceUSBQ027::CPropertyImpl::CPropertyImpl()
{
    Usb2SetWindowRecords(m_records, 2288, 1700);
    Usb2SetRecord(m_records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 231, 128);
    Usb2SetRecord(m_records[kSettingShutter], 0, 2047, 0);
    SetOutputFormat(5);
}

HRESULT CMirelDeviceUSBQ027::CPropertyImpl::GetExtTrigger(int* mode)
{
    if (!GetAttachedDevice())
        return kFail;
    uint8_t answer[kUsbPacketSize];
    // On failure, both *mode and the record keep their old values.
    if (Query({kGetIOCommand}, answer) != kOk)
        return kFail;
    *mode = answer[0] != 0 ? 1 : 0;
    // The record follows the camera's answer, with any nonzero byte counted as 1.
    m_records[kSettingExtTrigger].value = *mode;
    return kOk;
}

HRESULT CMirelDeviceUSBQ027::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    if (SetRegister(2, gain) != kOk)
        return kFail;
    // A gain admitted by the 0 to 231 record fits in ten bits, so the mask does not change it.
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain & 0x3FF);
}

HRESULT CMirelDeviceUSBQ027::CPropertyImpl::SetShutter(int value)
{
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    if (SetRegister(13, value) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(value);
}

CMirelDeviceUSBQ027::CMirelDeviceUSBQ027() { m_byteStream = 1; }

CMirelDeviceUSBQ027::~CMirelDeviceUSBQ027()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ027::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = 2288;
    m_headerOffset = 0;
    // Depends on the height alone: the raw line stays at 2288 samples even when the window is
    // narrower.
    m_pixelCount = static_cast<int>(ControllerFrameSamples(h));
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}
