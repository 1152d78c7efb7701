/*
 * Runs several USB camera models that share one register layout and one capture set-up. The
 * property keeps window, mirror, gain and shutter in setting records; gain and mirror go to the
 * sensor at once, while a new window is only stored. PrepareCapture later turns the stored window
 * and the subsampling code into register writes, and fills in the geometry by which frames are
 * read. The models differ in sensor size, in a few overridden setters, in the OnFrameSize hook and
 * in m_readoutFirst, which moves the readout mode writes ahead of the window.
 */
#include "device/models/usb2/MirelUsb2Sensor1280.h"

#include "device/core/MirelClock.h"
#include "device/models/common/MirelModelMath.h"
#include "device/core/MirelModels.h"
#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

namespace {

enum {
    kRegRowStart = 1,
    kRegColumnStart = 2,
    kRegRows = 3,
    kRegColumns = 4,
    kRegShutter = 9,
    kRegReset = 13,
    kRegReadMode1 = 30,
    kRegReadMode2 = 32,
    kRegGain = 53,
};

// Written once at open: the reset pulse, then the analogue set-up.
struct InitStep {
    int address;
    int value;
};
// Written from left to right. Register 53 is the gain, and its 14 is also the default and starting
// value of the gain record, so the two have to change together.
constexpr InitStep kFamilyTable[] = {
    {43, 14}, {44, 14}, {45, 14}, {46, 14}, {53, 14}, {41, 1}, {63, 0}, {64, 6}, {74, 96}, {78, 12},
};

}  // namespace

CUsb2Sensor1280Property::CUsb2Sensor1280Property(int fullWidth, int fullHeight)
    : m_fullWidth(fullWidth), m_fullHeight(fullHeight)
{
    // The fields run minimum, maximum, default, value, supported. The origin stops 4 columns and 3
    // rows short of the edge because the smallest window is 4 by 3: on a sensor 1280 wide, x goes
    // up to 1276.
    m_records[kSettingRegionX] = {0, fullWidth - 4, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, fullHeight - 3, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    m_records[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingVerMirror] = {0, 1, m_records[kSettingVerMirror].def, 0, 1, 0};
    m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingHalfClock] = {0, 1, 0, m_records[kSettingHalfClock].value, 1, 0};
    // The generic gain preset lies far beyond this 7-bit record: the value
    // starts at the default, the gain the family table writes at open.
    m_records[kSettingDigitalGlobalGain] = {0, 127, 14, 14, 1, 0};
    m_records[kSettingShutter] = {0, 0x3FFF, 1049, m_records[kSettingShutter].value, 1, 0};
    m_records[kSettingAutoThresh] = {0, 1, m_records[kSettingAutoThresh].def, 0, 1, 0};
    SetOutputFormat(5);
    m_baseBayerType = 0;
}

HRESULT CUsb2Sensor1280Property::SetVerMirror(int on)
{
    int r32 = 0;
    if (GetRegister(kRegReadMode2, &r32) < 0)
        return kFail;
    // Bit 15 turns the mirror on; switching it off clears bit 7 as well. The remaining bits come
    // from the read above, which is why a failed read returns before anything is written.
    r32 = on ? r32 | 0x8000 : r32 & 0x7F7F;
    if (SetRegister(kRegReadMode2, r32) < 0)
        return kFail;
    return CUsb2Sensor1280Base::SetVerMirror(on);
}

// The window reaches the sensor at the next capture set-up.
HRESULT CUsb2Sensor1280Property::SetROI(int x, int y, int w, int h)
{
    StoreWindow(x, y, w, h);
    return kOk;
}

// A subsampled frame is always the whole sensor shrunk.
HRESULT CUsb2Sensor1280Property::GetROI(int* x, int* y, int* w, int* h)
{
    const int code = m_records[kSettingSubSampleX].value;
    if (code > 0) {
        // This overwrites the stored window, so an earlier region doesn't come back when
        // subsampling is switched off again.
        StoreWindow(0, 0, m_fullWidth, m_fullHeight);
    }
    // Only the size is divided: with a divisor of 2, 1280x1024 is reported as 640x512, while the
    // records keep the full size.
    const int divisor = SubsampleDivisor(code);
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / divisor;
    *h = m_records[kSettingRegionHeight].value / divisor;
    // By the sign rule of HRESULT 1 is a success, so callers should test for a negative result.
    return 1;
}

HRESULT CUsb2Sensor1280Property::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    if (SetRegister(kRegGain, gain & 0x7F) != kOk)
        return kFail;
    // Reached only after the register write worked, so a failed write leaves the stored gain as it
    // was.
    return CUsb2Sensor1280Base::SetDigitalGlobalGain(gain & 0x3FF);
}

// Safe to repeat: the clock switch runs it again.
int CUsb2Sensor1280Property::InitSensorRegisters() { return RunSensor1280Table(*this); }

int RunSensor1280Table(CMirelDeviceProperty& property)
{
    // The reset is raised and then released, with a pause after each step so that the table meets
    // a settled sensor. All pauses together come to 2 * 100 + 10 * 30 = 500 in the unit of Pause.
    property.SetRegister(kRegReset, 1);
    Pause(100);
    property.SetRegister(kRegReset, 0);
    Pause(100);
    for (const InitStep& step : kFamilyTable) {
        property.SetRegister(step.address, step.value);
        Pause(30);
    }
    return 1;
}

// The results of the register traffic are not looked at: a failed read
// leaves the value the skip bits are laid into at zero.
int CUsb2Sensor1280Device::PrepareCapture()
{
    CUsb2Sensor1280Property& p = SensorProperty();
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    ReadoutRegisters readout;
    // Both modes are read first so that the subsampling bits are laid over what the sensor already
    // holds, such as the mirror bit from SetVerMirror.
    p.GetRegister(kRegReadMode1, &readout.r30);
    p.GetRegister(kRegReadMode2, &readout.r32);
    int code = 0;
    p.GetSubSampleX(&code);
    readout = Sensor1280Subsample(code, readout);

    int x = 0, y = 0, w = 0, h = 0;
    // Has to run before the records are read below, because with subsampling on it sets them to
    // the whole sensor. Here w and h are the size of the finished picture.
    p.GetROI(&x, &y, &w, &h);
    m_imageWidth = w;
    m_imageHeight = h;
    const Usb2FrameGeometry g = Sensor1280Geometry(w, h);
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    // Lets a model derive its own transfer size from the picture; Q013 does so for ReadFrame.
    OnFrameSize(w, h);
    // The readout modes are written once per set-up, either here or after the window, depending on
    // the model.
    if (m_readoutFirst) {
        p.SetRegister(kRegReadMode1, readout.r30);
        p.SetRegister(kRegReadMode2, readout.r32);
    }

    const MirelSettingRecord* r = &p.Record(0);
    // Built from the records and not from w and h: the sensor needs the window before shrinking,
    // and the readout modes then thin it out.
    const RawWindow raw = Sensor1280RawWindow(r[kSettingRegionX].value, r[kSettingRegionY].value,
                                              r[kSettingRegionWidth].value, r[kSettingRegionHeight].value);
    p.SetRawWindow(raw.x, raw.y, raw.width, raw.height);
    p.SetRegister(kRegRowStart, raw.y);
    p.SetRegister(kRegColumnStart, raw.x);
    p.SetRegister(kRegRows, raw.height);
    p.SetRegister(kRegColumns, raw.width);
    if (!m_readoutFirst) {
        p.SetRegister(kRegReadMode1, readout.r30);
        p.SetRegister(kRegReadMode2, readout.r32);
    }

    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

CMirelDeviceUSBQ014::CPropertyImpl::CPropertyImpl() : CUsb2Sensor1280Property(1280, 1024) {}

CMirelDeviceUSBQ014::CMirelDeviceUSBQ014() { m_byteStream = 1; }

CMirelDeviceUSBQ014::~CMirelDeviceUSBQ014()
{
    Stop();
    CloseDevice();
}

// The larger sensor moves the limits with it: x goes up to 1324 and y up to 1045.
CMirelDeviceUSBQ073::CPropertyImpl::CPropertyImpl() : CUsb2Sensor1280Property(1328, 1048) {}

CMirelDeviceUSBQ073::CMirelDeviceUSBQ073() { m_byteStream = 1; }

CMirelDeviceUSBQ073::~CMirelDeviceUSBQ073()
{
    Stop();
    CloseDevice();
}

// ---- Q013 ------------------------------------------------------------------

CMirelDeviceUSBQ013::CPropertyImpl::CPropertyImpl() : CUsb2Sensor1280Property(1280, 1024)
{
    m_records[kSettingAGC].supported = 1;
    m_records[kSettingAEC].supported = 0;
}

// The switch drives output bit 5; input bit 4 goes out again on bit 6.
HRESULT CMirelDeviceUSBQ013::CPropertyImpl::SetAGC(int on)
{
    int io = 0;
    if (GetIO(&io) != kOk)
        return kFail;
    // Moves input bits 0 and 1 up to output bits 2 and 3, counted as GetIO and SetIO pass them
    // here. With io = 3 this gives 12: switching on keeps 12, switching off masks it to 8. The off
    // mask also drops everything above bit 3.
    int lines = io * 4;
    lines = on ? lines | 4 : lines & 0x0B;
    if (SetIO(lines) != kOk)
        return kFail;
    m_records[kSettingAGC].value = on ? 1 : 0;
    return kOk;
}

// The recorded state is handed out first, so the caller still has a value when the IO read fails.
// The pointer must not be null.
HRESULT CMirelDeviceUSBQ013::CPropertyImpl::GetAGC(int* on)
{
    *on = m_records[kSettingAGC].value;
    int io = 0;
    if (GetIO(&io) != kOk)
        return kFail;
    *on = io & 1;
    m_records[kSettingAGC].value = *on;
    return kOk;
}

// The colour of the first pixel depends on where the window starts and on both mirrors, so all of
// them go in along with the base pattern.
int CMirelDeviceUSBQ013::CPropertyImpl::ComputeBayerMode()
{
    BayerWindow window;
    window.x = m_records[kSettingRegionX].value;
    window.y = m_records[kSettingRegionY].value;
    window.width = m_records[kSettingRegionWidth].value;
    window.height = m_records[kSettingRegionHeight].value;
    window.horMirror = m_records[kSettingHorMirror].value != 0;
    window.verMirror = m_records[kSettingVerMirror].value != 0;
    return ComputeBayerModeMirrored(m_baseBayerType, window);
}

CMirelDeviceUSBQ013::CMirelDeviceUSBQ013()
{
    m_byteStream = 1;
    m_readoutFirst = true;
}

CMirelDeviceUSBQ013::~CMirelDeviceUSBQ013()
{
    Stop();
    CloseDevice();
}

void CMirelDeviceUSBQ013::OnFrameSize(int width, int height)
{
    // ReadFrame sizes its read by this count, so it has to be set anew whenever the picture size
    // changes; PrepareCapture sees to that.
    m_property.m_transferCount = static_cast<int32_t>(Sensor1280TransferCount(width, height));
}

// The bus read with the shorter count.
int CMirelDeviceUSBQ013::ReadFrame(void* raw)
{
    // In bytes: 1000 samples make 1000 bytes in an eight-bit transfer and 2000 otherwise. The
    // caller's buffer must have room for all of them.
    const int n = m_property.m_transferCount * (m_eightBitTransfer ? 1 : 2);
    // The initialiser fills the rest of the packet with zeros. The request goes out before the
    // read, and without it no read is tried.
    const uint8_t start[kUsbPacketSize] = {2};
    if (!m_usb.SendPacket(start))
        return 0;
    unsigned long got = 0;
    if (m_byteStream)
        m_usb.ReadStream(kUsbPipeFrame, n, raw, &got, true);
    else
        m_usb.Transfer(kUsbPipeFrame, n, raw, &got, false);
    // The byte count alone decides: the results of the two read calls aren't used, and a short
    // frame is reported as 0.
    return got >= static_cast<unsigned long>(n) ? 1 : 0;
}

// ---- Q088 ------------------------------------------------------------------

CMirelDeviceUSBQ088::CPropertyImpl::CPropertyImpl() : CUsb2Sensor1280Property(1280, 1024)
{
    // Goes with the two trigger methods below, which refuse both setting and reading.
    m_records[kSettingExtTrigger].supported = 0;
    // The value keeps the generic preset, which lies inside this record.
    m_records[kSettingDigitalGlobalGain] = {512, 4096, 600, 800, 1, 0};
    m_records[kSettingShutter] = {0, 1080, 200, m_records[kSettingShutter].value, 1, 0};
}

HRESULT CMirelDeviceUSBQ088::CPropertyImpl::SetExtTrigger(int) { return kFail; }
HRESULT CMirelDeviceUSBQ088::CPropertyImpl::GetExtTrigger(int*) { return kFail; }

// The records keep what the caller set, so saved settings restore; only the
// sensor sees the inverted value.
HRESULT CMirelDeviceUSBQ088::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != kOk)
        return kInvalidArg;
    // A larger gain means a smaller register value: 800 is written as 4096 - 800 = 3296, and 4096
    // as 0.
    if (SetRegister(kRegGain, (m_records[kSettingDigitalGlobalGain].maximum - gain) & 0xFFFF) != kOk)
        return kFail;
    // Passes over the version in CUsb2Sensor1280Property, which would write the gain register a
    // second time with only 7 bits and turn 800 into 32.
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(gain);
}

HRESULT CMirelDeviceUSBQ088::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    int value = 0;
    // The read only tells whether the camera answers. The register holds the inverted number, so
    // the gain itself comes from the record.
    if (GetRegister(kRegGain, &value) < 0)
        return kFail;
    *gain = m_records[kSettingDigitalGlobalGain].value;
    return kOk;
}

HRESULT CMirelDeviceUSBQ088::CPropertyImpl::SetShutter(int value)
{
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    // Inverted like the gain: a shutter of 200 is written as 1080 - 200 = 880.
    if (SetRegister(kRegShutter, m_records[kSettingShutter].maximum - value) < 0)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetShutter(value);
}

CMirelDeviceUSBQ088::CMirelDeviceUSBQ088() { m_byteStream = 1; }

CMirelDeviceUSBQ088::~CMirelDeviceUSBQ088()
{
    Stop();
    CloseDevice();
}
