/*
 * Controls the Q087 camera, with a 1280 by 720 sensor behind an FPGA that has registers of its
 * own. Sensor registers travel in fixed-size packets, and reads and writes build theirs in the
 * same m_registerPacket buffer, so two accesses must not overlap. Most settings are reported from
 * their records, which are updated once the hardware writes have gone out. The window, subsampling
 * and horizontal mirror live in the records alone, from which the Bayer phase and the frame layout
 * are worked out.
 */
#include "device/models/usb2/MirelUsb2Q087.h"

#include <algorithm>
#include <cstring>

#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

namespace {

enum {
    kRegShutterLow = 8,
    kRegShutterHigh = 9,
    kRegGainFineLow = 28,
    kRegGainFineHigh = 29,
    kRegGainCoarse = 30,
    kRegFrameLow = 124,
    kRegFrameHigh = 125,
    kRegReadMode = 0x3040,
    kRegReset = 0x301A,
    kRegRowSkip = 0x30A6,
};

constexpr int kFpgaClock = 15;
constexpr int kFpgaSampleWidth = 14;

}  // namespace

CMirelDeviceUSBQ087::CPropertyImpl::CPropertyImpl()
{
    // The highest origins, 1276 and 717, leave just the smallest window of 4 by 3.
    m_records[kSettingRegionX] = {0, 1276, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 717, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 1280, 1280, 1280, 1, 0};
    m_records[kSettingRegionHeight] = {3, 720, 720, 720, 1, 0};
    m_records[kSettingSubSampleX] = {0, 2, 0, 0, 1, 0};
    m_records[kSettingSubSampleY] = {0, 2, 0, 0, 1, 0};
    m_records[kSettingHorMirror].supported = 1;
    m_records[kSettingVerMirror].supported = 1;
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    m_records[kSettingHalfClock] = {0, 5, 2, m_records[kSettingHalfClock].value, 1, 0};
    // The generic gain preset lies beyond the 119 steps: the value starts
    // at the default.
    m_records[kSettingDigitalGlobalGain] = {1, 119, 104, 104, 1, 0};
    m_records[kSettingShutter] = {0, 1280, 1049, m_records[kSettingShutter].value, 1, 0};
    SetOutputFormat(5);
    m_baseBayerType = 0;
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetRegister(int address, int value)
{
    if (!m_device)
        return kFail;
    // The whole packet is sent, so bytes left over from an earlier command are cleared first.
    std::memset(m_registerPacket, 0, sizeof(m_registerPacket));
    // Command 4, then address and value, high byte first: writing 0x8000 to 0x3040 sends 4, 0x30,
    // 0x40, 0x80, 0x00.
    const uint8_t head[] = {4, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    std::memcpy(m_registerPacket, head, sizeof(head));
    return m_usb.WriteAll(kUsbPipeCommand, kUsbPacketSize, m_registerPacket) ? kOk : kFail;
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::GetRegister(int address, int* value)
{
    if (!m_device || !value)
        return kFail;
    std::memset(m_registerPacket, 0, sizeof(m_registerPacket));
    const uint8_t head[] = {12, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), 0x88, 0x88};
    std::memcpy(m_registerPacket, head, sizeof(head));
    uint8_t answer[kUsbPacketSize];
    // One request is followed by two answer packets. The second overwrites the first and supplies
    // the value, and both must be read, or the next request would find the leftover one.
    if (!m_usb.WriteAll(kUsbPipeCommand, kUsbPacketSize, m_registerPacket) ||
        !m_usb.ReadAll(kUsbPipeAnswer, kUsbPacketSize, answer) ||
        !m_usb.ReadAll(kUsbPipeAnswer, kUsbPacketSize, answer))
        return kFail;
    *value = answer[0] * 256 + answer[1];
    return kOk;
}

// The horizontal mirror is the picture's: no register changes.
HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetHorMirror(int on)
{
    if (!m_records[kSettingHorMirror].supported)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetHorMirror(on);
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::GetHorMirror(int* on)
{
    return Report(on, m_records[kSettingHorMirror].value);
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetVerMirror(int on)
{
    int mode = 0;
    HRESULT hr = GetRegister(kRegReadMode, &mode);
    if (hr < 0)
        return hr;
    // Bit 15 alone changes. The mode has to be read successfully first, or the other readout bits
    // would be lost in the write.
    mode = on ? mode | 0x8000 : mode & 0x7FFF;
    if ((hr = SetRegister(kRegReadMode, mode)) < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetVerMirror(on);
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::GetVerMirror(int* on)
{
    return Report(on, m_records[kSettingVerMirror].value);
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetROI(int x, int y, int w, int h)
{
    StoreWindow(x, y, w, h);
    return kOk;
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::GetROI(int* x, int* y, int* w, int* h)
{
    const int code = m_records[kSettingSubSampleX].value;
    if (code > 0) {
        // Subsampling always covers the whole sensor, and the window stored earlier is replaced
        // for good.
        StoreWindow(0, 0, 1280, 720);
    }
    // Code 1 gives 640 by 360 and code 2 gives 320 by 180; the records keep the undivided size.
    const int factor = code == 1 ? 2 : code == 2 ? 4 : 1;
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / factor;
    *h = m_records[kSettingRegionHeight].value / factor;
    return 1;
}

// Triggered: the sensor's restart bit off and its trigger-enable bit on.
HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetExtTrigger(int mode)
{
    if (!m_device)
        return kFail;
    int r = 0;
    GetRegister(kRegReset, &r);
    // From 0x10DC, a triggered mode gives 0x10DA and free running gives 0x10DE; the other bits
    // stay.
    r = mode ? (r & ~6) | 2 : r | 6;
    SetRegister(kRegReset, r);
    return CMirelDevicePropertyImplUSB::SetExtTrigger(mode);
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetHalfClock(int mode)
{
    if (!m_device)
        return kFail;
    // A mode out of range becomes 0, not the nearest limit: 9 is sent as 0, not 5.
    if (mode < 0 || mode > 5)
        mode = 0;
    SetFpgaRegister(kFpgaClock, mode);
    const int code = m_records[kSettingSubSampleX].value;
    // The row skip is sent along with the clock and follows the stored subsample code: 1, 3 or 7
    // for codes 0, 1 and 2.
    if (code >= 0 && code <= 2)
        SetRegister(kRegRowSkip, code == 0 ? 1 : code == 1 ? 3 : 7);
    Send({10, 1});
    SetFpgaRegister(kFpgaSampleWidth, 0);
    // Calls CMirelDevicePropertyImpl directly, unlike the other setters here, so a version in the
    // USB class would be passed over.
    return CMirelDevicePropertyImpl::SetHalfClock(mode);
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::GetHalfClock(int* mode)
{
    if (!m_device)
        return kFail;
    int value = 0;
    // When the FPGA does not answer, the recorded mode is reported and the call still succeeds.
    if (GetFpgaRegister(kFpgaClock, &value) == kOk)
        m_records[kSettingHalfClock].value = value;
    *mode = m_records[kSettingHalfClock].value;
    return kOk;
}

// Clamp and store: the step is limited to the record, and the record
// follows once all three registers took it.
HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const MirelSettingRecord& r = m_records[kSettingDigitalGlobalGain];
    const int step = std::clamp(gain, r.minimum, r.maximum);
    const Sensor720GainRegisters g = Sensor720Gain(step);
    // The chain stops at the first failed write. Registers before it may already hold the new step
    // while the record keeps the old one.
    const bool ok = SetRegister(kRegGainFineLow, g.fineLow) == kOk &&
                    SetRegister(kRegGainFineHigh, g.fineHigh) == kOk && SetRegister(kRegGainCoarse, g.coarse) == kOk;
    if (!ok)
        return kFail;
    m_records[kSettingDigitalGlobalGain].value = step;
    return kOk;
}

HRESULT CMirelDeviceUSBQ087::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    return Report(gain, m_records[kSettingDigitalGlobalGain].value);
}

// The sensor counts the exposure down from the frame length.
HRESULT CMirelDeviceUSBQ087::CPropertyImpl::SetShutter(int value)
{
    const MirelSettingRecord& r = m_records[kSettingShutter];
    const int limited = std::clamp(value, r.minimum, r.maximum);
    const int frame = r.maximum;
    // The default of 1049 is written as 1280 - 1049 = 231, and the frame length 1280, or 0x500, as
    // 0x00 and 0x05. A longer exposure therefore means a smaller number, down to 0 at the maximum.
    const int exposure = frame - limited;
    const bool ok = SetRegister(kRegFrameLow, frame & 0xFF) == kOk &&
                    SetRegister(kRegFrameHigh, (frame >> 8) & 0xFF) == kOk &&
                    SetRegister(kRegShutterLow, exposure & 0xFF) == kOk &&
                    SetRegister(kRegShutterHigh, (exposure >> 8) & 0xFF) == kOk;
    if (!ok)
        return kFail;
    m_records[kSettingShutter].value = limited;
    return kOk;
}

// A mirror with an even extent moves the first pixel by one row or column:
// the vertical one toggles the row phase, the horizontal one the column
// phase.
int CMirelDeviceUSBQ087::CPropertyImpl::ComputeBayerMode()
{
    // Taken from the records rather than from GetROI, which would divide the size and, with
    // subsampling on, reset the window.
    BayerWindow w;
    w.x = m_records[kSettingRegionX].value;
    w.y = m_records[kSettingRegionY].value;
    w.width = m_records[kSettingRegionWidth].value;
    w.height = m_records[kSettingRegionHeight].value;
    w.horMirror = m_records[kSettingHorMirror].value != 0;
    w.verMirror = m_records[kSettingVerMirror].value != 0;
    return ComputeBayerModeMirrored(m_baseBayerType, w);
}

CMirelDeviceUSBQ087::~CMirelDeviceUSBQ087()
{
    // Done here because the members and overrides of this class are gone by the time a base
    // destructor runs.
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ087::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    // Takes the size after subsampling, so line pitch and sample count match the reduced picture.
    const Usb2FrameGeometry g = Sensor720Geometry(w, h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    // Comes last, once the layout fields are filled in, and its result is the result of the call.
    return CMirelDeviceImplUSB::PrepareCapture();
}
