/*
 * Drives two USB cameras whose line pitch, header offset and tail are fixed per model, so that the
 * sample count of a capture varies only with the picture height. The property constructors fill
 * the setting records with limits and defaults. The gain and shutter setters check a value against
 * its record, send it to the camera and leave the storing to the base class. PrepareCapture takes
 * the window from the property, fills in the device's geometry fields and hands over to the base
 * class last.
 */
#include "device/models/usb2/MirelUsb2RegisterFileModels.h"

#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/Usb2Geometry.h"
#include "device/models/usb2/Usb2RegisterWords.h"

using namespace mirel;

namespace {

constexpr int kSerialPacketCommand = 0x31;
constexpr int kGainCommand = 50;

// Both cameras send the offset plus one line more than the picture.
struct RegisterFileGeometry {
    int pitch;
    int offset;
    // Samples added to height * pitch: 11060 + 780 = 11840 for the first camera, 11081 + 781 =
    // 11862 for the second.
    int tail;
};

// The count is worked out in 64 bits and rounded up to whole blocks: 480 lines at pitch 780 give
// 374400 + 11840 = 386240 samples before rounding.
int PrepareRegisterFileCapture(CMirelDevicePropertyImpl& p, const RegisterFileGeometry& g, int* width, int* height,
                               int* pitch, int* offset, int* samples)
{
    *samples = 0;
    *offset = 0;
    *pitch = 0;
    int x = 0, y = 0;
    p.GetROI(&x, &y, width, height);
    *pitch = g.pitch;
    *offset = g.offset;
    *samples = static_cast<int>(RoundUpToBlock(static_cast<int64_t>(*height) * g.pitch + g.tail, kUsb2SampleBlock));
    return 1;
}

}  // namespace

// ---- Q011 ------------------------------------------------------------------

CMirelDeviceUSBQ011::CPropertyImpl::CPropertyImpl()
{
    Usb2SetWindowRecords(m_records, 640, 480);
    Usb2SetRecord(m_records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 767, 20);
    Usb2SetRecord(m_records[kSettingShutter], 0, 524, 0);
    SetOutputFormat(5);
}

// Keeps the packet before sending it, because SetShutter builds its next packet from the last one.
// It stays kept even when the send fails.
HRESULT CMirelDeviceUSBQ011::CPropertyImpl::SendSerialPacket(const std::array<uint8_t, 9>& bytes)
{
    m_serialPacket = bytes;
    const auto& b = m_serialPacket;
    return Send({kSerialPacketCommand, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]});
}

// Only the gain's low byte reaches the camera.
HRESULT CMirelDeviceUSBQ011::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    Send({kGainCommand, 0x04, gain & 0xFF});
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain & 0x3FF);
}

HRESULT CMirelDeviceUSBQ011::CPropertyImpl::SetShutter(int value)
{
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    int w = value & 0xFFFF;
    // Holds the exposure in the packet at 524, the record's maximum.
    if (w > 524)
        w = 524;
    if (SendSerialPacket(SerialExposurePacket(m_serialPacket, 0, w)) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(value);
}

int CMirelDeviceUSBQ011::CPropertyImpl::InitSensorRegisters()
{
    // Also leaves this packet in m_serialPacket, where the next exposure packet starts from it.
    SendSerialPacket({0x81, 0x00, 0x80, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00});
    return 1;
}

CMirelDeviceUSBQ011::CMirelDeviceUSBQ011() { m_byteStream = 1; }

CMirelDeviceUSBQ011::~CMirelDeviceUSBQ011()
{
    // The stop comes before the close, and both run here while the class's own members still
    // exist.
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ011::PrepareCapture()
{
    PrepareRegisterFileCapture(m_property, {780, 11060, 11840}, &m_imageWidth, &m_imageHeight, &m_rawLineWidth,
                               &m_headerOffset, &m_pixelCount);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q012 ------------------------------------------------------------------

CMirelDeviceUSBQ012::CPropertyImpl::CPropertyImpl()
{
    Usb2SetWindowRecords(m_records, 659, 494);
    Usb2SetRecord(m_records[kSettingExtTrigger], 0, 1, 0);
    m_records[kSettingHalfClock].minimum = 0;
    m_records[kSettingHalfClock].maximum = 1;
    m_records[kSettingHalfClock].def = 0;
    m_records[kSettingHalfClock].supported = 0;
    Usb2SetRecord(m_records[kSettingAnalogGlobalGain], 0, 4, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 0);
    Usb2SetRecord(m_records[kSettingShutter], 11, 525, 11);
    // The same 11 that InitSensorRegisters sets after the register table.
    m_records[kSettingShutter].value = 11;
    SetOutputFormat(5);
    // The capture set-up sets it again; a frame never comes before that.
    m_baseBayerType = 2;
}

// Safe to repeat; the results are not looked at.
int CMirelDeviceUSBQ012::CPropertyImpl::InitSensorRegisters()
{
    for (const RegisterWrite& w : RegisterFileSetupTable())
        SetRegister(w.address, static_cast<int>(w.value));
    // Comes after the table, so the exposure has the last word over whatever the table wrote.
    SetShutter(11);
    return 1;
}

CMirelDeviceUSBQ012::CMirelDeviceUSBQ012() { m_byteStream = 1; }

CMirelDeviceUSBQ012::~CMirelDeviceUSBQ012()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ012::PrepareCapture()
{
    PrepareRegisterFileCapture(m_property, {781, 11081, 11862}, &m_imageWidth, &m_imageHeight, &m_rawLineWidth,
                               &m_headerOffset, &m_pixelCount);
    m_property.SetCapturePhase(2);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}
