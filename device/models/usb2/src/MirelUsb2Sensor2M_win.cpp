/*
 * Drives several USB 2 camera models. Setters that touch a sensor register write it first and pass
 * the value to the base setter once that has succeeded. PrepareCapture reads the subsampling code
 * and the region, computes the frame geometry, programs the window registers and ends with the
 * base PrepareCapture. ReadFrame sizes its read from the stored transfer count, so a capture has
 * to be prepared before a frame is read.
 */
#include "device/models/usb2/MirelUsb2Sensor2M.h"

#include <utility>

#include "device/core/MirelClock.h"
#include "device/models/usb2/MirelUsb2Sensor1280.h"
#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

namespace {

enum {
    kRegRowStart = 1,
    kRegColumnStart = 2,
    kRegRows = 3,
    kRegColumns = 4,
    kRegHorizontalBlanking = 5,
    kRegVerticalBlanking = 6,
    kRegShutter = 9,
    kRegReadMode1 = 30,
    kRegReadMode2 = 32,
    kRegGain = 53,
};

}  // namespace

// The start limits leave room for the smallest window: with a width of 2560, x may reach 2556,
// which leaves the minimum of 4 columns; with a height of 1920, y stops at 1917 and leaves 3 rows.
CUsb2Sensor2MProperty::CUsb2Sensor2MProperty(int fullWidth, int fullHeight)
    : m_fullWidth(fullWidth), m_fullHeight(fullHeight)
{
    m_records[kSettingRegionX] = {0, fullWidth - 4, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, fullHeight - 3, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    m_records[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingVerMirror].supported = 1;
    // The braced list is evaluated before the assignment, so the value already in the record is
    // carried over while its limits are replaced.
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    // The generic gain preset lies beyond the 7-bit record: the value
    // starts at the default.
    m_records[kSettingDigitalGlobalGain] = {0, 127, 14, 14, 1, 0};
    m_records[kSettingShutter] = {1, 0x3FFF, 1049, m_records[kSettingShutter].value, 1, 0};
    SetOutputFormat(5);
}

HRESULT CUsb2Sensor2MProperty::SetROI(int x, int y, int w, int h)
{
    StoreWindow(x, y, w, h);
    return kOk;
}

// A subsampled frame is always the whole sensor shrunk.
HRESULT CUsb2Sensor2MProperty::GetROI(int* x, int* y, int* w, int* h)
{
    // With a code above 0 this getter overwrites the stored region with the full sensor, so an
    // earlier partial window is lost and does not return when subsampling is switched off.
    const int code = m_records[kSettingSubSampleX].value;
    if (code > 0) {
        StoreWindow(0, 0, m_fullWidth, m_fullHeight);
    }
    // The records keep sensor pixels and only the reported size is divided. With a divisor of 2, a
    // 2560 x 1920 region is reported as 1280 x 960, while x and y stay undivided.
    const int divisor = SubsampleDivisor(code);
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / divisor;
    *h = m_records[kSettingRegionHeight].value / divisor;
    return 1;
}

// The range test comes first, so a refused gain leaves the register untouched. The base setter
// runs only after the register write reports kOk.
HRESULT CUsb2Sensor2MProperty::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    const int cut = gain & 0x7F;
    if (SetRegister(kRegGain, cut) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(cut);
}

// No exposure is shorter than one line; beyond the record is refused
// before anything is written.
HRESULT CUsb2Sensor2MProperty::SetShutter(int value)
{
    // Zero and negative values become 1 before the range test, so they are accepted rather than
    // refused; 0x4000 is above the record's maximum of 0x3FFF and is answered with kInvalidArg.
    if (value <= 0)
        value = 1;
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    const int cut = value & 0x3FFF;
    const HRESULT hr = SetRegister(kRegShutter, cut);
    if (hr < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetShutter(cut);
}

// The results of the register traffic are not looked at.
int CUsb2Sensor2MDevice::PrepareCapture()
{
    CUsb2Sensor2MProperty& p = SensorProperty();
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    // Registers 30 and 32 are read first because Sensor2MSubsample works from their present
    // contents; its result is written back only after the window has been programmed.
    ReadoutRegisters readout;
    p.GetRegister(kRegReadMode1, &readout.r30);
    p.GetRegister(kRegReadMode2, &readout.r32);
    int code = 0;
    p.GetSubSampleX(&code);
    readout = Sensor2MSubsample(code, readout);

    // GetROI has to run before the records are read below, since with subsampling on it resets the
    // stored region. The image size and the geometry use the divided width and height it reports,
    // whereas the raw window is built from the undivided records.
    int x = 0, y = 0, w = 0, h = 0;
    p.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    const Usb2ShortGeometry g = Sensor2MGeometry(w, h);
    m_rawLineWidth = g.frame.linePitch;
    m_headerOffset = g.frame.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.frame.sampleCount);
    OnTransferCount(g.transferCount);

    const MirelSettingRecord* r = &p.Record(0);
    const RawWindow raw = Sensor1280RawWindow(r[kSettingRegionX].value, r[kSettingRegionY].value,
                                              r[kSettingRegionWidth].value, r[kSettingRegionHeight].value);
    p.SetRawWindow(raw.x, raw.y, raw.width, raw.height);
    p.SetRegister(kRegRowStart, raw.y);
    p.SetRegister(kRegColumnStart, raw.x);
    p.SetRegister(kRegRows, raw.height);
    p.SetRegister(kRegColumns, raw.width);
    p.SetRegister(kRegHorizontalBlanking, 53);
    p.SetRegister(kRegVerticalBlanking, 36);
    p.SetRegister(kRegReadMode1, readout.r30);
    p.SetRegister(kRegReadMode2, readout.r32);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q024 ------------------------------------------------------------------

HRESULT CMirelDeviceUSBQ024::CPropertyImpl::SetIO(int value) { return Send({40, IoPinMapAOut(value)}); }

// A null pointer is refused before the query is sent, and on failure the caller's value stays
// unwritten.
HRESULT CMirelDeviceUSBQ024::CPropertyImpl::GetIO(int* value)
{
    uint8_t answer[kUsbPacketSize];
    if (!value || Query({41}, answer, 30) != kOk)
        return kFail;
    *value = IoPinMapAIn(answer[0]);
    return kOk;
}

// Stopping and closing happen in this destructor's body because the class's own members, such as
// m_property, are still alive there; they are destroyed before the base destructor runs.
CMirelDeviceUSBQ024::~CMirelDeviceUSBQ024()
{
    Stop();
    CloseDevice();
}

// The bus read with the shorter count.
int CMirelDeviceUSBQ024::ReadFrame(void* raw)
{
    // The stored count is turned into bytes, one per unit in eight-bit transfer and two otherwise:
    // a count of 1000 asks for 1000 or 2000 bytes.
    const int n = m_property.m_transferCount * (m_eightBitTransfer ? 1 : 2);
    const uint8_t start[kUsbPacketSize] = {2};
    if (!m_usb.SendPacket(start))
        return 0;
    unsigned long got = 0;
    if (m_byteStream)
        m_usb.ReadStream(kUsbPipeFrame, n, raw, &got, true);
    else
        m_usb.Transfer(kUsbPipeFrame, n, raw, &got, false);
    return got >= static_cast<unsigned long>(n) ? 1 : 0;
}

// ---- Q031 ------------------------------------------------------------------

int CMirelDeviceUSBQ031::CPropertyImpl::InitSensorRegisters() { return RunSensor1280Table(*this); }

CMirelDeviceUSBQ031::~CMirelDeviceUSBQ031()
{
    Stop();
    CloseDevice();
}

// ---- the 2048x1536 models ------------------------------------------------------

namespace {

enum {
    kRegSkipRows = 34,
    kRegSkipColumns = 35,
    kSkipKeep = 0xFFC8,
};

// Shared by the 3M family and Q028. The start packet has 2 in its first byte and zeros in the
// rest. The return values of the read calls are not used: the received count decides, giving 1 for
// at least the requested bytes and 0 for a short read or an unsent packet.
int32_t ShortRead(CUsbDevice& usb, bool byteStream, int bytes, void* raw)
{
    const uint8_t start[kUsbPacketSize] = {2};
    if (!usb.SendPacket(start))
        return 0;
    unsigned long got = 0;
    if (byteStream)
        usb.ReadStream(kUsbPipeFrame, bytes, raw, &got, true);
    else
        usb.Transfer(kUsbPipeFrame, bytes, raw, &got, false);
    return got >= static_cast<unsigned long>(bytes) ? 1 : 0;
}

}  // namespace

// Mirroring sets bit 15 of register 32, and bit 7 along with it only for an even region height.
// From 0x0080, an even height gives 0x8080 and an odd one 0x8000. The parity is taken from the
// height record at the time of this call; switching off clears bit 15 alone.
HRESULT CUsb2Sensor3MProperty::SetVerMirror(int on)
{
    int r32 = 0;
    HRESULT hr = GetRegister(kRegReadMode2, &r32);
    if (hr < 0)
        return hr;
    if (!on)
        r32 &= 0x7FFF;
    else if (m_records[kSettingRegionHeight].value % 2 == 0)
        r32 |= 0x8080;
    else
        r32 = (r32 & 0x7F7F) | 0x8000;
    if ((hr = SetRegister(kRegReadMode2, r32)) < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetVerMirror(on);
}

int CUsb2Sensor3MDevice::PrepareCapture()
{
    CUsb2Sensor3MProperty& p = SensorProperty();
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int r34 = 0, r35 = 0;
    p.GetRegister(kRegSkipRows, &r34);
    p.GetRegister(kRegSkipColumns, &r35);
    int code = 0;
    p.GetSubSampleX(&code);
    const int factor = SubsampleDivisor(code);
    r34 = SkipField(code, r34, kSkipKeep);
    r35 = SkipField(code, r35, kSkipKeep);

    int x = 0, y = 0, w = 0, h = 0;
    p.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    const Usb2ShortGeometry g = Sensor3MGeometry(w, h);
    m_rawLineWidth = g.frame.linePitch;
    m_headerOffset = g.frame.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.frame.sampleCount);
    // TransferCount() hands back a reference, so this assignment stores the count that ReadFrame
    // later turns into bytes.
    TransferCount() = static_cast<int32_t>(g.transferCount);

    const MirelSettingRecord* r = &p.Record(0);
    // The start moves with the subsampling factor: for x = 0 and y = 0 a factor of 1 gives 32 and
    // 20, a factor of 2 gives 34 and 22. The size goes out less one, so a width of 2048 is written
    // as 2047.
    const int rawX = r[kSettingRegionX].value + 2 * factor + 30;
    const int rawY = r[kSettingRegionY].value + 2 * factor + 18;
    const int rawW = r[kSettingRegionWidth].value - 1;
    const int rawH = r[kSettingRegionHeight].value - 1;
    p.SetRawWindow(rawX, rawY, rawW, rawH);
    p.SetRegister(kRegRowStart, rawY);
    p.SetRegister(kRegColumnStart, rawX);
    p.SetRegister(kRegRows, rawH);
    p.SetRegister(kRegColumns, rawW);
    p.SetRegister(kRegHorizontalBlanking, 42);
    p.SetRegister(kRegVerticalBlanking, 48);
    p.SetRegister(kRegSkipRows, r34);
    p.SetRegister(kRegSkipColumns, r35);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// The bus read with the shorter count.
int CUsb2Sensor3MDevice::ReadFrame(void* raw)
{
    return ShortRead(m_usb, m_byteStream != 0, TransferCount() * (m_eightBitTransfer ? 1 : 2), raw);
}

// The version in register 0 is read only after register 13 has been written and a pause has
// passed, and it picks which three extra writes are made. Any other version skips both branches
// and still gets the common list.
int CMirelDeviceUSBQ046::CPropertyImpl::InitSensorRegisters()
{
    SetRegister(13, 0);
    mirel::Pause(100);
    int version = 0;
    GetRegister(0, &version);
    if (version == 0x1611) {
        SetRegister(32, 0);
        SetRegister(79, 40);
        SetRegister(255, 0x1611);
    } else if (version == 0x1621) {
        SetRegister(32, 0x2000);
        SetRegister(79, 20);
        SetRegister(255, 0x1621);
    }
    // The first element names the pair type so that the braced ones after it can be converted to
    // it.
    for (const auto& [address, value] : {std::pair<int, int>{43, 14},
                                         {44, 14},
                                         {45, 14},
                                         {46, 14},
                                         {53, 14},
                                         {41, 1},
                                         {63, 0},
                                         {64, 6},
                                         {74, 96},
                                         {78, 12}}) {
        SetRegister(address, value);
        mirel::Pause(30);
    }
    return 1;
}

CMirelDeviceUSBQ046::~CMirelDeviceUSBQ046()
{
    Stop();
    CloseDevice();
}

CMirelDeviceUSBQ026::CPropertyImpl::CPropertyImpl()
{
    m_records[kSettingHalfClock] = {0, 5, 2, m_records[kSettingHalfClock].value, 0, 0};
}

HRESULT CMirelDeviceUSBQ026::CPropertyImpl::SetExtTrigger(int mode)
{
    if (!m_device)
        return kFail;
    int r30 = 0;
    HRESULT hr = GetRegister(kRegReadMode1, &r30);
    if (hr < 0)
        return hr;
    // Switching on sets bit 8 and keeps the rest; switching off clears bits 8 to 10 together, so
    // 0x0700 becomes 0.
    r30 = mode ? r30 | 0x100 : r30 & 0xF8FF;
    if ((hr = SetRegister(kRegReadMode1, r30)) < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetExtTrigger(mode);
}

HRESULT CMirelDeviceUSBQ026::CPropertyImpl::SetHalfClock(int on)
{
    if (!m_device)
        return kFail;
    return CMirelDevicePropertyImpl::SetHalfClock(on);
}

// Answers from the record without a register read, yet still requires a device.
HRESULT CMirelDeviceUSBQ026::CPropertyImpl::GetHalfClock(int* on)
{
    if (!m_device)
        return kFail;
    return Report(on, m_records[kSettingHalfClock].value);
}

HRESULT CMirelDeviceUSBQ026::CPropertyImpl::SetIO(int value) { return Send({40, IoPinMapBOut(value)}); }

HRESULT CMirelDeviceUSBQ026::CPropertyImpl::GetIO(int* value)
{
    uint8_t answer[kUsbPacketSize];
    if (!value || Query({41}, answer, 30) != kOk)
        return kFail;
    *value = IoPinMapBIn(answer[0]);
    return kOk;
}

CMirelDeviceUSBQ026::~CMirelDeviceUSBQ026()
{
    Stop();
    CloseDevice();
}

// ---- Q028 ------------------------------------------------------------------

CMirelDeviceUSBQ028::CPropertyImpl::CPropertyImpl() : CUsb2Sensor2MProperty(2560, 1920)
{
    m_records[kSettingSubSampleY].supported = 1;
    m_records[kSettingHorMirror].supported = 1;
    m_records[kSettingHalfClock].supported = 1;
    m_records[kSettingDigitalGlobalGain] = {0, 63, 14, 14, 1, 0};
    // 0x10000 is 65536, one more than 16 bits can hold, which is why SetShutter spreads the value
    // over two registers.
    m_records[kSettingShutter] = {1, 0x10000, 100, m_records[kSettingShutter].value, 1, 0};
}

HRESULT CMirelDeviceUSBQ028::CPropertyImpl::SetHorMirror(int on)
{
    int r32 = 0;
    HRESULT hr = GetRegister(kRegReadMode2, &r32);
    if (hr < 0)
        return hr;
    r32 = on ? r32 | 0x4000 : r32 & 0xBFFF;
    if ((hr = SetRegister(kRegReadMode2, r32)) < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetHorMirror(on);
}

// The answer comes from bit 14 of the register, and the record is refreshed with it: 0x4000 gives
// 1, 0x8040 gives 0. A failed read leaves both *on and the record unchanged.
HRESULT CMirelDeviceUSBQ028::CPropertyImpl::GetHorMirror(int* on)
{
    int r32 = 0;
    const HRESULT hr = GetRegister(kRegReadMode2, &r32);
    if (hr < 0)
        return hr;
    *on = (r32 >> 14) & 1;
    m_records[kSettingHorMirror].value = *on;
    return kOk;
}

// As the family's, but answers 0.
HRESULT CMirelDeviceUSBQ028::CPropertyImpl::GetROI(int* x, int* y, int* w, int* h)
{
    CUsb2Sensor2MProperty::GetROI(x, y, w, h);
    return 0;
}

HRESULT CMirelDeviceUSBQ028::CPropertyImpl::SetExtTrigger(int mode)
{
    if (!m_device)
        return kFail;
    int r30 = 0;
    HRESULT hr = GetRegister(kRegReadMode1, &r30);
    if (hr < 0)
        return hr;
    // Here the trigger takes bits 8 and 9 as a pair, unlike Q026, which sets bit 8 alone.
    r30 = mode ? r30 | 0x300 : r30 & 0xFCFF;
    if ((hr = SetRegister(kRegReadMode1, r30)) < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetExtTrigger(mode);
}

HRESULT CMirelDeviceUSBQ028::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    const int cut = gain & 0x7FFF;
    if (SetRegister(kRegGain, cut) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(cut);
}

// No exposure is shorter than one line; beyond the record is refused
// before either register is written.
HRESULT CMirelDeviceUSBQ028::CPropertyImpl::SetShutter(int value)
{
    if (value < 1)
        value = 1;
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    // The low 16 bits go to register 9 and the next four to register 8: 65536 is written as 0 and
    // 1, 100 as 100 and 0. Both writes must succeed before the base setter is called.
    HRESULT hr = SetRegister(kRegShutter, value & 0xFFFF);
    if (hr < 0)
        return hr;
    if ((hr = SetRegister(8, (value >> 16) & 0x0F)) < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetShutter(value);
}

void CMirelDeviceUSBQ028::CPropertyImpl::StopAcquisition()
{
    if (m_records[kSettingHalfClock].value != 0)
        SetHalfClock(0);
}

int CMirelDeviceUSBQ028::CPropertyImpl::InitSensorRegisters()
{
    SetRegister(13, 0);
    mirel::Pause(100);
    int value = 0;
    // Version and revision are kept as members because PrepareCapture picks its lead-in from them.
    // A failed read leaves the earlier value. The revision is bits 5 to 10 of register 253: 0x00E0
    // shifted right by 5 gives 7.
    if (GetRegister(0, &value) == kOk)
        m_chipVersion = value;
    if (GetRegister(253, &value) == kOk)
        m_chipRevision = (value >> 5) & 0x3F;
    if (m_chipVersion == 0x1801 && m_chipRevision == 7) {
        for (const auto& [address, v] : {std::pair<int, int>{39, 11},
                                         {62, 64},
                                         {63, 4},
                                         {64, 7},
                                         {66, 5},
                                         {67, 1},
                                         {68, 515},
                                         {76, 16},
                                         {78, 0x2020},
                                         {79, 20},
                                         {81, 7},
                                         {83, 7},
                                         {89, 7},
                                         {90, 4},
                                         {92, 1872},
                                         {127, 0xFF00}}) {
            SetRegister(address, v);
            mirel::Pause(10);
        }
    }
    // These six writes are made whatever the version. The 0x8040 for register 32 has bit 14 clear,
    // so horizontal mirroring is off after initialisation.
    for (const auto& [address, v] :
         {std::pair<int, int>{43, 14}, {44, 14}, {45, 14}, {46, 14}, {53, 14}, {32, 0x8040}}) {
        SetRegister(address, v);
        mirel::Pause(10);
    }
    return 1;
}

CMirelDeviceUSBQ028::~CMirelDeviceUSBQ028()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ028::PrepareCapture()
{
    CPropertyImpl& p = m_property;
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int version = 0;
    if (p.GetRegister(0, &version) == kOk)
        p.m_chipVersion = version;
    // Version 0x1800 or revision 7 alone is enough for 608; version 0x1801 with revision 5 gets
    // 884. The version is read afresh here, but the revision is the one InitSensorRegisters
    // stored.
    const int leadIn = p.m_chipVersion == 0x1800 || p.m_chipRevision == 7 ? 608 : 884;
    int r34 = 0, r35 = 0;
    p.GetRegister(kRegSkipRows, &r34);
    p.GetRegister(kRegSkipColumns, &r35);
    int code = 0;
    p.GetSubSampleX(&code);
    const int factor = SubsampleDivisor(code);
    r34 = SkipField(code, r34, 0xFFF8);
    r35 = SkipField(code, r35, 0xFFF8);

    int x = 0, y = 0, w = 0, h = 0;
    p.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    const Usb2ShortGeometry g = Sensor5MGeometry(w, h, factor, leadIn);
    m_rawLineWidth = g.frame.linePitch;
    m_headerOffset = g.frame.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.frame.sampleCount);
    p.m_transferCount = static_cast<int32_t>(g.transferCount);

    const MirelSettingRecord* r = &p.Record(0);
    // The offsets are fixed, without the subsampling factor used for the 3M window. A full 2560 x
    // 1920 region goes out as start 16 and 54, size 2559 and 1919.
    const int rawX = r[kSettingRegionX].value + 16;
    const int rawY = r[kSettingRegionY].value + 54;
    const int rawW = r[kSettingRegionWidth].value - 1;
    const int rawH = r[kSettingRegionHeight].value - 1;
    p.SetRawWindow(rawX, rawY, rawW, rawH);
    p.SetRegister(kRegRowStart, rawY);
    p.SetRegister(kRegColumnStart, rawX);
    p.SetRegister(kRegRows, rawH);
    p.SetRegister(kRegColumns, rawW);
    p.SetRegister(kRegSkipRows, r34);
    p.SetRegister(kRegSkipColumns, r35);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

int CMirelDeviceUSBQ028::ReadFrame(void* raw)
{
    return ShortRead(m_usb, m_byteStream != 0, m_property.m_transferCount * (m_eightBitTransfer ? 1 : 2), raw);
}
