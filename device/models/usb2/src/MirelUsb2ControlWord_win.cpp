/*
 * Drives the USBQ025 through two small command packets: a 32-bit control word that carries the
 * exposure among other bits, and a 16-bit serial word that carries the gain. The last control word
 * sent is kept in m_controlWord, so SetShutter can change the exposure bits and leave the rest
 * alone. InitSensorRegisters sends a whole word and so replaces the exposure bits too.
 * PrepareCapture turns the stored window into the frame layout before the USB base class prepares
 * its side.
 */
#include "device/models/usb2/MirelUsb2ControlWord.h"

#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/Usb2Geometry.h"
#include "device/models/usb2/Usb2RegisterWords.h"

using namespace mirel;

namespace {

constexpr uint8_t kControlWordCommand = 0x31;
constexpr uint8_t kSerialWordCommand = 50;
constexpr int kMaxGain = 511;

}  // namespace

CMirelDeviceUSBQ025::CPropertyImpl::CPropertyImpl()
{
    Usb2SetWindowRecords(m_records, 1600, 1282);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, kMaxGain, 14);
    Usb2SetRecord(m_records[kSettingShutter], 1, 1023, 6);
    SetOutputFormat(5);
    // The command bytes are set once here; the send methods refill only the bytes behind them.
    m_controlPacket[0] = kControlWordCommand;
    m_serialPacket[0] = kSerialWordCommand;
}

HRESULT CMirelDeviceUSBQ025::CPropertyImpl::SetRegister(int, int word)
{
    if (!GetAttachedDevice())
        return kFail;
    const uint32_t w = static_cast<uint32_t>(word);
    m_controlPacket[1] = static_cast<uint8_t>(w >> 24);
    m_controlPacket[2] = static_cast<uint8_t>(w >> 16);
    m_controlPacket[3] = static_cast<uint8_t>(w >> 8);
    m_controlPacket[4] = static_cast<uint8_t>(w);
    if (!m_usb.SendPacket(m_controlPacket))
        return kFail;
    // Kept only after a successful send: a word that failed to go out must not become the base for
    // the next SetShutter.
    m_controlWord = w;
    return kOk;
}

HRESULT CMirelDeviceUSBQ025::CPropertyImpl::SetSerialWord(int word)
{
    if (!GetAttachedDevice())
        return kFail;
    // High byte first, and only the low 16 bits: 0x2008 goes out as 50, 0x20, 0x08.
    m_serialPacket[1] = static_cast<uint8_t>(word >> 8);
    m_serialPacket[2] = static_cast<uint8_t>(word);
    return m_usb.SendPacket(m_serialPacket) ? kOk : kFail;
}

// Gains above the maximum are taken as the maximum; a negative one is
// refused before the camera sees its mirrored bits.
HRESULT CMirelDeviceUSBQ025::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (gain < m_records[kSettingDigitalGlobalGain].minimum)
        return kInvalidArg;
    const int g = gain > kMaxGain ? kMaxGain : gain;
    if (SetSerialWord(GainSerialWord(g)) < 0)
        return kFail;
    // The limited value is passed on, so a request for 600 is recorded as the 511 that was sent.
    CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(g);
    return kOk;
}

// The word's other 22 bits stay as last sent.
HRESULT CMirelDeviceUSBQ025::CPropertyImpl::SetShutter(int value)
{
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    if (SetRegister(0, static_cast<int>(ControlWordWithExposure(m_controlWord, value))) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(value);
}

// The gain word is not sent: the camera keeps its own gain until set.
int CMirelDeviceUSBQ025::CPropertyImpl::InitSensorRegisters()
{
    SetRegister(0, 0x60300100);
    SetSerialWord(0x0040);
    SetSerialWord(0x2008);
    SetSerialWord(0x1040);
    return 1;
}

CMirelDeviceUSBQ025::CMirelDeviceUSBQ025() { m_byteStream = 1; }

CMirelDeviceUSBQ025::~CMirelDeviceUSBQ025()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ025::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = 2280;
    m_headerOffset = 7270;
    // The sum stays 64-bit until it is rounded. A height of 1282 gives 1282 * 2280 + 7270 =
    // 2930230 samples before rounding up to a whole block.
    m_pixelCount = static_cast<int>(RoundUpToBlock(static_cast<int64_t>(h) * 2280 + 7270, kUsb2SampleBlock));
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}
