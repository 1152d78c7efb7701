/*
 * Drives the Q034 camera, whose settings travel either as sensor registers or as short command
 * packets for the clock, the I/O lines and a set of bus devices. The property object keeps window,
 * subsampling and mirror in its records. PrepareCapture reads window and subsampling from there,
 * programs the readout registers and works out how many samples a frame brings. Both must
 * therefore be set before it runs, and its sample count has to agree with the line blanking and
 * lead-in the camera sends.
 */
#include "device/models/usb2/MirelUsb2ColourStream.h"

#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/MirelUsb2RegisterBodies.h"
#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

namespace {

constexpr int kFullWidth = 1440, kFullHeight = 1080;
constexpr int kRegExposure = 9;
constexpr int kRegReadoutA = 30;
constexpr int kRegReadoutB = 32;  // bit 15 vertical mirror, bit 7 its row phase
constexpr int kRegGain = 53;
// Narrower lines leave the camera no room for its colour line blanking.
constexpr int kMinimumWidth = 260;
// Added to the picture width before the sum is tripled, so it lengthens each raw line by 2148
// samples.
constexpr int kLineBlanking = 716;
// Samples that arrive before the first line, 2102 in all; PrepareCapture uses it both as the
// header offset and as part of the frame's sample count.
constexpr int kLeadIn = 3 * 700 + 2;

constexpr int kSetHalfClockCommand = 35;
constexpr int kGetHalfClockCommand = 36;
constexpr int kSetIOCommand = 40;
constexpr int kGetIOCommand = 41;
constexpr int kBusWriteCommand = 42;
constexpr int kBusReadCommand = 43;
// Callers name a bus device by its index here, 0-6, and the entry goes into the command packet as
// the device's address.
constexpr int kBusDevices[7] = {0x09, 0x0A, 0x0B, 0x19, 0x58, 0x59, 0x5A};
constexpr int kBusCount = 7;

// Codes 1, 2 and 3 mean 2, 4 and 8. Any other code gives 1, so GetROI can divide by the result
// without a test for zero.
int SubsampleFactor(int code) { return code == 1 ? 2 : code == 2 ? 4 : code == 3 ? 8 : 1; }

}  // namespace

CMirelDeviceUSBQ034::CPropertyImpl::CPropertyImpl()
{
    m_records[kSettingRegionX].maximum = kFullWidth - 4;
    m_records[kSettingRegionX].supported = 1;
    m_records[kSettingRegionY].maximum = kFullHeight - 3;
    m_records[kSettingRegionY].supported = 1;
    m_records[kSettingRegionWidth] = {4, kFullWidth, kFullWidth, kFullWidth, 1, 0};
    m_records[kSettingRegionHeight] = {3, kFullHeight, kFullHeight, kFullHeight, 1, 0};
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingVerMirror].minimum = 0;
    m_records[kSettingVerMirror].maximum = 1;
    m_records[kSettingVerMirror].value = 0;
    m_records[kSettingVerMirror].supported = 1;
    m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
    Usb2SetRecord(m_records[kSettingHalfClock], 0, 1, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 127, 14);
    // The upper limit is the largest value of 14 bits, the same width GetShutter masks out of the
    // register.
    Usb2SetRecord(m_records[kSettingShutter], 2, 0x3FFF, 1049);
    m_records[kSettingAutoThresh].minimum = 0;
    m_records[kSettingAutoThresh].maximum = 1;
    m_records[kSettingAutoThresh].value = 0;
    m_records[kSettingAutoThresh].supported = 1;
    m_sourceFormat = 4;
    SetOutputFormat(5);
}

// The row-phase bit follows the window height at the time of the call.
HRESULT CMirelDeviceUSBQ034::CPropertyImpl::SetVerMirror(int on)
{
    int r = 0;
    if (GetRegister(kRegReadoutB, &r) < 0)
        return kFail;
    // Both bits are settled together. From a register of 0 a height of 1080 gives 0x8080 and a
    // height of 1079 gives 0x8000; switching the mirror off clears both and keeps the rest.
    if (on) {
        r |= 0x8000;
        if (m_records[kSettingRegionHeight].value % 2 == 0)
            r |= 0x80;
        else
            r &= 0xFF7F;
    } else {
        r &= 0x7F7F;
    }
    if (SetRegister(kRegReadoutB, r) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetVerMirror(on);
}

HRESULT CMirelDeviceUSBQ034::CPropertyImpl::GetVerMirror(int* on)
{
    int r = 0;
    if (GetRegister(kRegReadoutB, &r) != kOk)
        return kFail;
    *on = r >> 15 & 1;
    m_records[kSettingVerMirror].value = *on;
    return kOk;
}

HRESULT CMirelDeviceUSBQ034::CPropertyImpl::SetROI(int x, int y, int w, int h)
{
    // The limit applies to the width before subsampling; x, y and h are passed on without a test
    // here.
    if (w < kMinimumWidth)
        return kInvalidArg;
    StoreWindow(x, y, w, h);
    return kOk;
}

// The window as the camera sends it: shrunk by the subsampling factor.
HRESULT CMirelDeviceUSBQ034::CPropertyImpl::GetROI(int* x, int* y, int* w, int* h)
{
    // Width and height are divided with the remainder dropped, so 1082 lines at factor 4 give 270.
    // x and y are not divided and stay in full sensor coordinates.
    const int factor = SubsampleFactor(m_records[kSettingSubSampleX].value);
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / factor;
    *h = m_records[kSettingRegionHeight].value / factor;
    return 1;
}

// Only the clock changes: the sensor keeps its settings across it.
HRESULT CMirelDeviceUSBQ034::CPropertyImpl::SetHalfClock(int on)
{
    if (!GetAttachedDevice())
        return kFail;
    // The record changes only after the camera has taken the command, so a failed send leaves the
    // old clock stored.
    if (Send({kSetHalfClockCommand, on ? 1 : 0}) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetHalfClock(on);
}

HRESULT CMirelDeviceUSBQ034::CPropertyImpl::GetHalfClock(int* on)
{
    if (!GetAttachedDevice())
        return kFail;
    uint8_t answer[kUsbPacketSize];
    if (Query({kGetHalfClockCommand}, answer) != kOk)
        return kFail;
    *on = answer[0] ? 1 : 0;
    m_records[kSettingHalfClock].value = *on;
    return kOk;
}

// A bus index beyond the seven devices names no device: refused before
// anything goes out.
HRESULT CMirelDeviceUSBQ034::CPropertyImpl::SetRegisterEx(int address, int value, int bus)
{
    // A negative bus means the sensor's own registers, reached by the ordinary register path.
    if (bus < 0)
        return SetRegister(address, value);
    if (bus >= kBusCount)
        return kInvalidArg;
    // The address is cut to 8 bits and the value to 16, sent high byte first: 0x1234 goes out as
    // 0x12, 0x34. GetRegisterEx joins its two answer bytes in the same order.
    return Send({kBusWriteCommand, kBusDevices[bus], 3, address & 0xFF, value >> 8 & 0xFF, value & 0xFF}) == kOk
               ? kOk
               : kFail;
}

HRESULT CMirelDeviceUSBQ034::CPropertyImpl::GetRegisterEx(int address, int* value, int bus)
{
    if (bus < 0)
        return GetRegister(address, value);
    if (bus >= kBusCount)
        return kInvalidArg;
    uint8_t answer[kUsbPacketSize];
    if (Query({kBusReadCommand, kBusDevices[bus], 2, address & 0xFF}, answer) != kOk)
        return kFail;
    *value = answer[0] * 256 + answer[1];
    return kOk;
}

// The gain is cut to the register's seven bits before the range test.
HRESULT CMirelDeviceUSBQ034::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    // Masking is not clamping: 200 becomes 72, and that is the value the base class receives.
    const int g = gain & 0x7F;
    if (SetRegister(kRegGain, g) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(g);
}

HRESULT CMirelDeviceUSBQ034::CPropertyImpl::GetShutter(int* value)
{
    int r = 0;
    if (GetRegister(kRegExposure, &r) < 0)
        return kFail;
    *value = r & 0x3FFF;
    m_records[kSettingShutter].value = *value;
    return kOk;
}

HRESULT CMirelDeviceUSBQ034::CPropertyImpl::SetIO(int value)
{
    if (!GetAttachedDevice())
        return kHandle;
    // Only bits 3-2 of the value are used, moved to bits 6-5 of the command byte: 0x04 is sent as
    // 0x20 and 0x0C as 0x60.
    return Send({kSetIOCommand, (value & 0x0C) << 3}) == kOk ? kOk : kFail;
}

HRESULT CMirelDeviceUSBQ034::CPropertyImpl::GetIO(int* value)
{
    if (!GetAttachedDevice())
        return kHandle;
    // The answer carries the inputs in bits 4-3 and they are returned in bits 1-0, so 0x18 reads
    // as 3. These positions differ from the ones SetIO uses.
    uint8_t answer[kUsbPacketSize];
    if (Query({kGetIOCommand}, answer) != kOk)
        return kFail;
    *value = answer[0] >> 3 & 3;
    return kOk;
}

CMirelDeviceUSBQ034::~CMirelDeviceUSBQ034()
{
    // The capture has to end before the device it reads from is closed.
    Stop();
    CloseDevice();
}

// The subsampling reaches the sensor through its readout registers, as
// with the other models of this register interface.
int CMirelDeviceUSBQ034::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    const int code = m_property.Record(kSettingSubSampleX).value;
    int r30 = 0, r32 = 0;
    // Both registers are read before either is written. If one read fails neither is changed, and
    // the preparation goes on with the sensor's present readout.
    if (m_property.GetRegister(kRegReadoutA, &r30) == kOk && m_property.GetRegister(kRegReadoutB, &r32) == kOk) {
        // The fields of both registers are cleared first because a code uses only one of them:
        // code 1 sets its bits in register 32, codes 2 and 3 in register 30. Otherwise a change
        // from code 1 to 2 would leave both active.
        r30 &= ~0x3C;
        r32 &= ~0x18;
        if (code == 1)
            r32 |= 0x18;
        else if (code == 2)
            r30 |= 0x0C;
        else if (code == 3)
            r30 |= 0x30;
        m_property.SetRegister(kRegReadoutA, r30);
        m_property.SetRegister(kRegReadoutB, r32);
    }
    m_imageWidth = w;
    m_imageHeight = h;
    int64_t samples = 2;
    m_headerOffset = 2;
    // w is already divided by the subsampling factor, so a stored width of 400 with code 1 arrives
    // as 200 and keeps the two-sample defaults.
    if (w >= kMinimumWidth) {
        m_rawLineWidth = 3 * (w + kLineBlanking);
        m_headerOffset = kLeadIn;
        // The full frame has 3 * (1440 + 716) = 6468 samples a line, and 6468 * 1080 + 2102 =
        // 6987542 in all before rounding up to a whole block. The product is formed in 64 bits so
        // that it cannot overflow on the way.
        samples = static_cast<int64_t>(m_rawLineWidth) * h + kLeadIn;
    }
    m_pixelCount = static_cast<int>(RoundUpToBlock(samples, kUsb2SampleBlock));
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}
