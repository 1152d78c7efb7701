/*
 * Captures frames that arrive as two fields in one transfer and merges them into one picture, for
 * two camera models. Each device passes its field layout to the shared base, whose PrepareCapture
 * sizes the capture and allocates the scratch buffer that PreprocessFrame later needs for the
 * merge. The property classes turn gain and exposure calls into register writes: the value is
 * checked against its record, then sent, and handed to the base class only after the send
 * succeeded. The first model also loads a table by FPGA commands, while the second sends a
 * generator table and answers register reads from a shadow copy.
 */
#include "device/models/usb2/MirelUsb2TwoField.h"

#include <new>

#include "device/models/usb2/Usb2RegisterWords.h"

using namespace mirel;

namespace {

constexpr size_t kFieldLinePitch = 2894;
constexpr int kFpgaWriteCommand = 42;
constexpr int kFpgaReadCommand = 43;
constexpr int kGetIOCommand = 41;

}  // namespace

// ---- the shared capture path ---------------------------------------------------

CUsb2TwoFieldDevice::CUsb2TwoFieldDevice(const TwoFieldLayout& layout) : m_layout(layout) { m_byteStream = 1; }

// Writes no register: the camera's fields are fixed.
int CUsb2TwoFieldDevice::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    // The property belongs to the derived device and is reached through TwoFieldProperty, so the
    // window is the model's own.
    TwoFieldProperty().GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = static_cast<int>(kFieldLinePitch);
    m_headerOffset = 0;
    // The count covers the whole transfer, blank lines and margins included, not just the visible
    // window; the field offsets are in m_layout.
    m_pixelCount = static_cast<int>(m_layout.sampleCount);
    // As large as the transfer itself. If the allocation fails, the pointer is null, preparation
    // still returns 1, and PreprocessFrame leaves the frames unmerged.
    m_fields.reset(new (std::nothrow) uint8_t[m_layout.sampleCount]);
    SetCapturePhase();
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// The frame is one byte a sample; lines keep the transfer's pitch.
void CUsb2TwoFieldDevice::PreprocessFrame(void* raw)
{
    if (m_fields)
        MergeTwoFields(static_cast<uint8_t*>(raw), m_fields.get(), m_layout);
}

// ---- Q029 ------------------------------------------------------------------

CMirelDeviceUSBQ029::CPropertyImpl::CPropertyImpl()
{
    Usb2SetWindowRecords(m_records, 2560, 1920);
    Usb2SetRecord(m_records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 256);
    Usb2SetRecord(m_records[kSettingShutter], 0, 2047, 256);
    SetOutputFormat(5);
    m_baseBayerType = 3;
}

// Input bit 3 is low while the camera waits for a trigger.
HRESULT CMirelDeviceUSBQ029::CPropertyImpl::GetExtTrigger(int* mode)
{
    if (!GetAttachedDevice())
        return kFail;
    uint8_t answer[kUsbPacketSize];
    if (Query({kGetIOCommand}, answer) != kOk)
        return kFail;
    *mode = (answer[0] & 0x08) ? 0 : 1;
    // The record follows the camera's answer: 0x08 gives mode 0, 0x00 gives mode 1.
    m_records[kSettingExtTrigger].value = *mode;
    return kOk;
}

HRESULT CMirelDeviceUSBQ029::CPropertyImpl::SetFpgaRegister(int address, int value)
{
    // Three packets make one write: low address byte, high address byte, value. The chain stops at
    // the first failure, so a value is not sent after an address packet that failed. Address 0x3FF
    // goes out as 0xFF, then 0x03.
    if (Send({kFpgaWriteCommand, 4, address & 0xFF}) != kOk ||
        Send({kFpgaWriteCommand, 5, address >> 8 & 0xFF}) != kOk || Send({kFpgaWriteCommand, 6, value & 0xFF}) != kOk)
        return kFail;
    return kOk;
}

HRESULT CMirelDeviceUSBQ029::CPropertyImpl::GetFpgaRegister(int address, int* value)
{
    uint8_t answer[kUsbPacketSize];
    // Unlike the write, a read carries both address bytes in a single packet. A null pointer is
    // refused before anything is sent.
    if (!value || Query({kFpgaReadCommand, 4, address & 0xFF, address >> 8 & 0xFF}, answer) != kOk)
        return kFail;
    *value = answer[0];
    return kOk;
}

HRESULT CMirelDeviceUSBQ029::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    // The mask 0x3FF equals the record's maximum of 1023, so it changes no admitted gain.
    if (SetRegister(0, gain & 0x3FF) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain & 0x3FF);
}

HRESULT CMirelDeviceUSBQ029::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    int value = 0;
    // The gain is written to register 0 but read back from register 128. On failure neither *gain
    // nor the record changes.
    if (GetRegister(128, &value) < 0)
        return kFail;
    *gain = value & 0x3FF;
    m_records[kSettingDigitalGlobalGain].value = *gain;
    return kOk;
}

HRESULT CMirelDeviceUSBQ029::CPropertyImpl::SetShutter(int value)
{
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    // 0x7FF is 2047, the top of the shutter record.
    if (SetRegister(1, value & 0x7FF) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(value);
}

// An identity table: each entry's value packet carries the index's low byte.
int CMirelDeviceUSBQ029::CPropertyImpl::InitSensorRegisters()
{
    // Entry 300, which is 0x12C, therefore gets 0x2C, and the values start again from 0 every 256
    // entries. With three packets an entry the loop makes up to 3072 sends.
    for (int i = 0; i < 1024; ++i)
        SetFpgaRegister(i, i);
    return 1;
}

CMirelDeviceUSBQ029::CMirelDeviceUSBQ029()
    : CUsb2TwoFieldDevice(
          {5869568, kFieldLinePitch, 2560, 960, 1067 * kFieldLinePitch + 1155, 5 * kFieldLinePitch + 205})
{}

CMirelDeviceUSBQ029::~CMirelDeviceUSBQ029()
{
    Stop();
    CloseDevice();
}

// ---- Q033 ------------------------------------------------------------------

CMirelDeviceUSBQ033::CPropertyImpl::CPropertyImpl()
{
    Usb2SetWindowRecords(m_records, 2584, 1960);
    Usb2SetRecord(m_records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 0);
    Usb2SetRecord(m_records[kSettingShutter], 0, 1014, 128);
    SetOutputFormat(5);
    m_baseBayerType = 3;
}

// Whether or not a camera is attached: the send simply fails without one.
HRESULT CMirelDeviceUSBQ033::CPropertyImpl::SetRegister(int address, int value)
{
    const std::array<uint8_t, 64> packet = GeneratorPacket(address, static_cast<uint32_t>(value));
    if (!m_usb.SendPacket(packet.data()))
        return kFail;
    // The shadow changes only after a successful send. An address outside it is still sent, but
    // not remembered.
    if (address >= 0 && address < kShadowSize)
        m_shadow[address] = static_cast<uint32_t>(value);
    return kOk;
}

HRESULT CMirelDeviceUSBQ033::CPropertyImpl::GetRegister(int address, int* value)
{
    // Addresses 192 to 255 are refused on reading although SetRegister stores them; the rest is
    // answered from the shadow without asking the camera.
    if (address < 0 || address >= kShadowSize || (address >= 192 && address <= 255))
        return kFail;
    *value = static_cast<int>(m_shadow[address]);
    return kOk;
}

HRESULT CMirelDeviceUSBQ033::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    // The ten bits are split over two registers: gain 700, or 0x2BC, puts 0xBC in register 2 and 2
    // in register 3. The base class records the gain only when both writes went out.
    if (SetRegister(2, gain & 0xFF) != kOk || SetRegister(3, gain >> 8 & 3) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain & 0x3FF);
}

// The generator counts the exposure down from the end of the field; the
// short writes carry each value's low byte.
HRESULT CMirelDeviceUSBQ033::CPropertyImpl::SetShutter(int s)
{
    if (AdmitSetting(*this, kSettingShutter, s) != kOk)
        return kInvalidArg;
    // The record admits 0 to 1014, so n stays in that range too and neither value reaches the high
    // bits set below. For s = 128, n is 886 or 0x376: registers 162 and 166 get 0x76, 163 and 167
    // get 0x93, and 164 and 165 both get 0x80.
    const int n = 1014 - s;
    const HRESULT first = SetRegister(162, n & 0xFF);
    SetRegister(163, (n | 0x9000) >> 8);
    SetRegister(164, s & 0xFF);
    SetRegister(165, (s | 0x8000) >> 8);
    SetRegister(166, n & 0xFF);
    SetRegister(167, (n | 0x9000) >> 8);
    if (first != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(s);
}

int CMirelDeviceUSBQ033::CPropertyImpl::InitSensorRegisters()
{
    for (const RegisterWrite& w : TwoFieldGeneratorTable())
        SetRegister(w.address, static_cast<int>(w.value));
    return 1;
}

CMirelDeviceUSBQ033::CMirelDeviceUSBQ033()
    : CUsb2TwoFieldDevice(
          {6020096, kFieldLinePitch, 2584, 980, 1090 * kFieldLinePitch + 320, 76 * kFieldLinePitch + 320})
{}

CMirelDeviceUSBQ033::~CMirelDeviceUSBQ033()
{
    Stop();
    CloseDevice();
}
