/*
 * Controls two cameras, Q048 and Q015, whose sensor registers are grouped in pages. Register
 * access selects the page and then transfers a 16-bit value; the shared property class builds
 * mirrors, gain, exposure and white balance on top of it, mostly as read-modify-write so that
 * neighbouring bits survive. Window and subsampling are only stored when they are set. They take
 * effect in PrepareCapture, which combines them with the mirror bits already in the sensor, works
 * out the frame layout and then hands over to the base class.
 */
#include "device/models/usb2/MirelUsb2PagedSensor.h"

#include "device/models/common/MirelModelMath.h"
#include "device/image/SablonImageImpl.h"
#include "device/models/usb2/Usb2GeometrySoc.h"

using namespace mirel;

namespace {

// A number above 0xFF carries its page in the high byte: 0x1C6 is register 0xC6 on page 1.
enum {
    kRegRowStart = 0x01,
    kRegColumnStart = 0x02,
    kRegWindowHeight = 0x03,
    kRegWindowWidth = 0x04,
    kRegHorBlank = 0x05,
    kRegVerBlank = 0x06,
    kRegExposure = 0x09,
    kRegReadoutMode = 0x20,
    kRegGain = 0x2F,
    kRegPage = 0xF0,
    kRegBalanceSetup = 0x1C6,
    kRegBalance = 0x1C8,
};

constexpr int kBalanceSetup = 0xA102;
constexpr int kBalanceOn = 0x04;

}  // namespace

// ---- paged register access ---------------------------------------------------------

HRESULT CUsb2PagedRegisters::SelectPage(int index)
{
    const uint8_t payload[3] = {kRegPage, 0x00, static_cast<uint8_t>(index >> 8)};
    return m_usb.WriteRegisters(3, payload) ? kOk : kFail;
}

// The page is selected anew for every access, so no caller depends on what an earlier one left
// selected. Writing 4 to 0x1C8 sends 0xF0, 0x00, 0x01 and then 0xC8, 0x00, 0x04.
HRESULT CUsb2PagedRegisters::SetRegister(int index, int value)
{
    if (SelectPage(index) != kOk)
        return kFail;
    const uint8_t payload[3] = {static_cast<uint8_t>(index), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value)};
    return m_usb.WriteRegisters(3, payload) ? kOk : kFail;
}

HRESULT CUsb2PagedRegisters::GetRegister(int index, int* value)
{
    uint8_t bytes[2] = {};
    // The pointer is tested before anything is sent, and the page must be selected before the
    // read, since the read passes only the low byte of the index. On failure *value stays as the
    // caller set it.
    if (!value || SelectPage(index) != kOk || !m_usb.ReadRegisters(index & 0xFF, bytes, 2))
        return kFail;
    *value = bytes[0] * 256 + bytes[1];
    return kOk;
}

// ---- what both models share -----------------------------------------------------

CUsb2PagedSensorProperty::CUsb2PagedSensorProperty(int fullWidth, int fullHeight)
    : m_fullWidth(fullWidth), m_fullHeight(fullHeight)
{
    MirelSettingRecord* r = m_records;
    // The last origin that still leaves room for the smallest window, which is 4 columns by 3
    // rows.
    r[kSettingRegionX].maximum = fullWidth - 4;
    r[kSettingRegionX].supported = 1;
    r[kSettingRegionY].maximum = fullHeight - 3;
    r[kSettingRegionY].supported = 1;
    r[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    r[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    r[kSettingSubSampleX].supported = 1;
    // The fields run minimum, maximum, default, value, supported. Where the record's own def or
    // value is passed back in, what the base class put there survives the assignment.
    r[kSettingVerMirror] = {0, 1, r[kSettingVerMirror].def, 0, 1, 0};
    r[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
    r[kSettingHalfClock] = {0, 1, 0, r[kSettingHalfClock].value, 1, 0};
    r[kSettingDigitalGlobalGain] = {0, 2047, 32, r[kSettingDigitalGlobalGain].value, 1, 0};
    r[kSettingShutter] = {0, 65535, 1232, r[kSettingShutter].value, 1, 0};
    r[kSettingAutoThresh] = {0, 1, r[kSettingAutoThresh].def, 0, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
}

// Here bit is a mask, not a position. If the read fails nothing is written, because writing from a
// mode of 0 would clear the other readout bits.
HRESULT CUsb2PagedSensorProperty::SetReadoutBit(int bit, bool on)
{
    int mode = 0;
    if (GetRegister(kRegReadoutMode, &mode) < 0)
        return kFail;
    mode = on ? mode | bit : mode & ~bit;
    return SetRegister(kRegReadoutMode, mode) < 0 ? kFail : kOk;
}

// The register is written even though the record refuses: the horizontal
// mirror record is unsupported on both models.
HRESULT CUsb2PagedSensorProperty::SetHorMirror(int on)
{
    const HRESULT hr = SetReadoutBit(0x02, on != 0);
    return hr != kOk ? hr : CUsb2AutoThreshBit::SetHorMirror(on);
}

HRESULT CUsb2PagedSensorProperty::SetVerMirror(int on)
{
    const HRESULT hr = SetReadoutBit(0x01, on != 0);
    return hr != kOk ? hr : CUsb2AutoThreshBit::SetVerMirror(on);
}

HRESULT CUsb2PagedSensorProperty::SetROI(int x, int y, int w, int h)
{
    // Stored without touching the sensor; a new window is used from the next PrepareCapture.
    StoreWindow(x, y, w, h);
    return kOk;
}

// A skipped or binned frame is always the whole sensor shrunk.
HRESULT CUsb2PagedSensorProperty::GetROI(int* x, int* y, int* w, int* h)
{
    const int code = m_records[kSettingSubSampleX].value;
    // This overwrites the stored window, so a smaller one set earlier does not come back when
    // subsampling is switched off.
    if (code > 0)
        SetROI(0, 0, m_fullWidth, m_fullHeight);
    // The records keep full sensor coordinates; only the size handed to the caller is divided.
    const int divisor = SubsampleDivisor(code);
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / divisor;
    *h = m_records[kSettingRegionHeight].value / divisor;
    return 1;
}

// The sensor balances when it can be reached; otherwise the image pipeline
// does, and the caller still gets its switch.
HRESULT CUsb2PagedSensorProperty::SetAutoWhiteBalance(int on)
{
    m_autoWhiteBalance = on;
    int balance = 0;
    // The order matters: the setup word goes out before the balance register is used, and the
    // register is read before it is written so that only bit 0x04 changes. The first step that
    // fails ends the chain and leads to the image pipeline below.
    if (SetRegister(kRegBalanceSetup, kBalanceSetup) >= 0 && GetRegister(kRegBalance, &balance) >= 0 &&
        SetRegister(kRegBalance, on ? balance | kBalanceOn : balance & ~kBalanceOn) >= 0)
        return kOk;
    if (CSablonImageImpl* image = Image())
        image->SetAutoWhiteBalance(on);
    return kOk;
}

HRESULT CUsb2PagedSensorProperty::GetAutoWhiteBalance(int* on)
{
    SetRegister(kRegBalanceSetup, kBalanceSetup);
    int balance = 0;
    // If the read fails, the switch last requested or read is reported instead.
    if (GetRegister(kRegBalance, &balance) >= 0)
        m_autoWhiteBalance = (balance & kBalanceOn) ? 1 : 0;
    return Report(on, m_autoWhiteBalance);
}

// The range test comes first: a gain beyond the 11-bit record is refused,
// not cut to its low bits.
HRESULT CUsb2PagedSensorProperty::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    if (SetRegister(kRegGain, gain & 0x7FF) != kOk)
        return kFail;
    return CUsb2AutoThreshBit::SetDigitalGlobalGain(gain & 0x7FF);
}

HRESULT CUsb2PagedSensorProperty::GetDigitalGlobalGain(int* gain)
{
    int value = 0;
    if (GetRegister(kRegGain, &value) < 0)
        return kFail;
    // The record is refreshed from the sensor; bits above the 11 gain bits are ignored.
    m_records[kSettingDigitalGlobalGain].value = value & 0x7FF;
    return Report(gain, value & 0x7FF);
}

// An exposure beyond the 16-bit register is refused before it is written,
// not written as its low bits.
HRESULT CUsb2PagedSensorProperty::SetShutter(int value)
{
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    if (SetRegister(kRegExposure, value) < 0)
        return kFail;
    return CUsb2AutoThreshBit::SetShutter(value);
}

// Output lines 0 and 1 are the camera's own.
HRESULT CUsb2PagedSensorProperty::SetIO(int value) { return Send({40, value & 0xFC}); }

HRESULT CUsb2PagedSensorProperty::GetIO(int* value)
{
    uint8_t answer[kUsbPacketSize];
    if (!value || Query({41}, answer, 30) != kOk)
        return kFail;
    *value = answer[0] & 3;
    return kOk;
}

// ---- Q048 -------------------------------------------------------------------

int CMirelDeviceUSBQ048::CPropertyImpl::ComputeBayerMode()
{
    BayerWindow window;
    window.x = m_records[kSettingRegionX].value;
    window.y = m_records[kSettingRegionY].value;
    return ComputeBayerModeOffset(m_baseBayerType, window);
}

int CMirelDeviceUSBQ048::CPropertyImpl::InitSensorRegisters()
{
    // Sent in table order, with the balance setup word ahead of the balance register. The zeros
    // switch off the sensor's own white balance and clear the mirror bits in the readout mode.
    const int writes[][2] = {{0x65, 0x8000},   {0x109, 8}, {kRegBalanceSetup, kBalanceSetup},
                             {kRegBalance, 0}, {0xF2, 11}, {kRegReadoutMode, 0},
                             {0x22, 271}};
    for (const auto& w : writes)
        SetRegister(w[0], w[1]);
    return 1;
}

CMirelDeviceUSBQ048::~CMirelDeviceUSBQ048()
{
    Stop();
    CloseDevice();
}

// The window, blanking and skipping go to the sensor at every start of
// capture. The readout mode keeps its upper byte and the mirror bits the
// mirror setters wrote: dropping them would unmirror every capture.
int CMirelDeviceUSBQ048::PrepareCapture()
{
    CPropertyImpl& p = m_property;
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0, code = 0;
    p.GetROI(&x, &y, &w, &h);
    p.GetSubSampleX(&code);
    int mode = 0;
    p.GetRegister(kRegReadoutMode, &mode);
    // The mask clears bits 2 to 7 to make room for the skip bits: a mode of 0x0133 keeps 0x0103.
    mode = (mode & 0xFF03) | Paged1600SkipBits(code);
    p.SetRegister(kRegHorBlank, kPaged1600Blanking);
    p.SetRegister(kRegVerBlank, 4);

    // w and h are already divided for subsampling, so the layout describes the frame as it is
    // delivered, not the sensor area it covers.
    const Usb2FrameGeometry g = Paged1600Geometry(w, h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);

    p.SetRegister(kRegReadoutMode, mode);
    const bool skipped = code > 0;
    // With skipping, the sensor needs its whole 1600 by 1200 area, since w and h hold the reduced
    // size. Otherwise the window is moved by the fixed origin: x = 100 starts at column 160.
    p.SetRegister(kRegRowStart, skipped ? 28 : y + 28);
    p.SetRegister(kRegColumnStart, skipped ? 60 : x + 60);
    p.SetRegister(kRegWindowHeight, skipped ? 1200 : h);
    p.SetRegister(kRegWindowWidth, skipped ? 1600 : w);
    p.SetBaseBayer(0);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q015 -------------------------------------------------------------------

CMirelDeviceUSBQ015::~CMirelDeviceUSBQ015()
{
    Stop();
    CloseDevice();
}

// Binning is programmed here, at every start of capture; the mirror bits
// of the readout mode stay.
int CMirelDeviceUSBQ015::PrepareCapture()
{
    CPropertyImpl& p = m_property;
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0, code = 0, codeY = 0;
    p.GetROI(&x, &y, &w, &h);
    p.GetSubSampleX(&code);
    p.GetSubSampleY(&codeY);
    const Paged1668Binning binning = Paged1668BinningOf(code);
    int mode = 0;
    p.GetRegister(kRegReadoutMode, &mode);
    // Bits 2 to 5 are cleared first; otherwise the bits of an earlier binning would mix with the
    // new ones.
    p.SetRegister(kRegReadoutMode, (mode & 0xFFC3) | binning.bits);

    // The layout needs the binning factor as well as the reduced size from GetROI.
    const Usb2FrameGeometry g = Paged1668Geometry(binning.factor, w, h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}
