/*
 * Sets up four USB camera models whose frames keep a line pitch and lead-in fixed per model,
 * whatever region is chosen. The property constructors fill the setting records with ranges and
 * starting values, and InitSensorRegisters sends one of three register tables entry by entry.
 * CUsb2FixedFrameDevice::PrepareCapture derives the frame geometry from the region size and the
 * model's constants. The model with a line buffer, CMirelDeviceUSBQ041, also uses that geometry to
 * put the samples of its scrambled lines back in order.
 */
#include "device/models/usb2/MirelUsb2WideGenerator.h"

#include <new>

#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

// ---- the shared capture set-up ---------------------------------------------------

int CUsb2FixedFrameDevice::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    CMirelDevicePropertyImpl& p = FrameProperty();
    int x = 0, y = 0;
    // Only the size is kept from the region. The origin lands in locals, and the raw window below
    // takes its position from the setting records.
    p.GetROI(&x, &y, &m_imageWidth, &m_imageHeight);
    m_rawLineWidth = m_frame.pitch;
    m_headerOffset = m_frame.offset;
    // Full-pitch lines plus the lead-in, rounded up to a sample block: a pitch of 1600, an offset
    // of 3421 and 950 lines make 1523421 samples before rounding. The product is formed in 64 bits
    // and narrowed only at the end.
    m_pixelCount = static_cast<int>(
        RoundUpToBlock(static_cast<int64_t>(m_imageHeight) * m_frame.pitch + m_frame.offset, kUsb2SampleBlock));
    if (m_frame.rawWindow)
        p.SetRawWindow(p.Record(kSettingRegionX).value, p.Record(kSettingRegionY).value,
                       p.Record(kSettingRegionWidth).value, p.Record(kSettingRegionHeight).value);
    // These two calls come last, so the geometry members and the raw window are already settled
    // when they run.
    SetCapturePhase();
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

namespace {

// What all four constructors set beside the window and the gain and
// exposure ranges.
void SetWideRecords(MirelSettingRecord* records, int width, int height)
{
    Usb2SetWindowRecords(records, width, height);
    Usb2SetRecord(records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(records[kSettingStrobe], 0, 1280, 0);
    Usb2SetRecord(records[kSettingAnalogGlobalGain], 0, 4, 0);
}

// Assigns the current value explicitly besides the range and start; the other three constructors
// leave that to Usb2SetRecord.
void SetStartValue(MirelSettingRecord& r, int minimum, int maximum, int start)
{
    Usb2SetRecord(r, minimum, maximum, start);
    r.value = start;
}

// The writes' results are not looked at: a camera that missed one still
// opens, and the next set-up writes the table again.
template <class Property>
void WriteWideTable(Property& p, WideTable table)
{
    // The table's order must be kept: its last entry rewrites register 128 with bit 7 set, after
    // all the other words are in.
    for (const RegisterWrite& w : WideGeneratorTable(table))
        p.SetRegister(w.address, static_cast<int>(w.value));
}

constexpr int kTransModeCommand = 10;

}  // namespace

// ---- Q037 ------------------------------------------------------------------

CMirelDeviceUSBQ037::CPropertyImpl::CPropertyImpl()
{
    SetWideRecords(m_records, 1280, 950);
    SetStartValue(m_records[kSettingDigitalGlobalGain], 0, 1023, 146);
    SetStartValue(m_records[kSettingShutter], 3, 2079, 3);
    SetOutputFormat(5);
    // The capture set-up sets it again; a frame never comes before that.
    m_baseBayerType = 2;
}

int CMirelDeviceUSBQ037::CPropertyImpl::InitSensorRegisters()
{
    WriteWideTable(*this, WideTable::A);
    // The qualified call runs the USB base version itself, past any override.
    CMirelDevicePropertyImplUSB::SetTransMode(0);
    return 1;
}

CMirelDeviceUSBQ037::CMirelDeviceUSBQ037() : CUsb2FixedFrameDevice({1600, 3421, true}) {}

CMirelDeviceUSBQ037::~CMirelDeviceUSBQ037()
{
    Stop();
    CloseDevice();
}

// ---- Q040 ------------------------------------------------------------------

CMirelDeviceUSBQ040::CPropertyImpl::CPropertyImpl()
{
    SetWideRecords(m_records, 1280, 950);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 0);
    Usb2SetRecord(m_records[kSettingShutter], 2, 2079, 1370);
    SetOutputFormat(5);
    m_baseBayerType = 2;
}

int CMirelDeviceUSBQ040::CPropertyImpl::InitSensorRegisters()
{
    WriteWideTable(*this, WideTable::B);
    CMirelDevicePropertyImplUSB::SetTransMode(0);
    return 1;
}

CMirelDeviceUSBQ040::CMirelDeviceUSBQ040() : CUsb2FixedFrameDevice({1600, 1821, true}) {}

CMirelDeviceUSBQ040::~CMirelDeviceUSBQ040()
{
    Stop();
    CloseDevice();
}

// ---- Q041 ------------------------------------------------------------------

CMirelDeviceUSBQ041::CPropertyImpl::CPropertyImpl()
{
    SetWideRecords(m_records, 2456, 2058);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 0);
    Usb2SetRecord(m_records[kSettingShutter], 2, 2079, 1370);
    SetOutputFormat(5);
    m_baseBayerType = 2;
}

// The requested mode is ignored and the fixed pair {10, 1} is sent. With no device attached
// nothing is sent and the call still reports success.
HRESULT CMirelDeviceUSBQ041::CPropertyImpl::SetTransMode(int)
{
    if (GetAttachedDevice())
        Send({kTransModeCommand, 1});
    return kOk;
}

int CMirelDeviceUSBQ041::CPropertyImpl::InitSensorRegisters()
{
    // No transfer mode is set here; this model sends it from PrepareCapture, at each capture
    // set-up.
    WriteWideTable(*this, WideTable::C);
    return 1;
}

CMirelDeviceUSBQ041::CMirelDeviceUSBQ041() : CUsb2FixedFrameDevice({3848, 43740, true})
{
    // A failed allocation leaves the pointer null instead of throwing, and PreprocessFrame then
    // returns with the frame as it arrived.
    m_lineBuffer.reset(new (std::nothrow) uint8_t[kLineBufferBytes]);
}

CMirelDeviceUSBQ041::~CMirelDeviceUSBQ041()
{
    // Capture stops and the device closes before the buffer is released, because PreprocessFrame
    // writes through it.
    Stop();
    CloseDevice();
    m_lineBuffer.reset();
}

int CMirelDeviceUSBQ041::PrepareCapture()
{
    CUsb2FixedFrameDevice::PrepareCapture();
    m_property.SetTransMode(1);
    return 1;
}

// One byte a sample: the camera reads this sensor in eight bits only.
void CMirelDeviceUSBQ041::PreprocessFrame(void* raw)
{
    if (!m_lineBuffer || !raw)
        return;
    // Built from the members PrepareCapture fills, so it describes the frame only after that call.
    // Pitch and offset in samples serve directly as byte counts here.
    const TwoEndedLayout layout = {static_cast<size_t>(FrameBytes()), static_cast<size_t>(m_headerOffset),
                                   static_cast<size_t>(m_rawLineWidth), static_cast<size_t>(m_imageWidth),
                                   static_cast<size_t>(m_imageHeight)};
    UnscrambleTwoEndedLines(static_cast<uint8_t*>(raw), m_lineBuffer.get(), kLineBufferBytes, layout);
}

// ---- Q057 ------------------------------------------------------------------

CMirelDeviceUSBQ057::CPropertyImpl::CPropertyImpl()
{
    SetWideRecords(m_records, 1280, 960);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 500);
    Usb2SetRecord(m_records[kSettingShutter], 3, 2079, 3);
    SetOutputFormat(5);
    m_baseBayerType = 1;
}

HRESULT CMirelDeviceUSBQ057::CPropertyImpl::GetRegister(int address, int* value)
{
    // Without a device the caller's value stays untouched; otherwise it is set to 0 before the
    // base class reads into it, so value must point to a valid int.
    if (!GetAttachedDevice())
        return kFail;
    *value = 0;
    return CUsb2WideBase::GetRegister(address, value);
}

int CMirelDeviceUSBQ057::CPropertyImpl::InitSensorRegisters()
{
    WriteWideTable(*this, WideTable::B);
    CMirelDevicePropertyImplUSB::SetTransMode(0);
    return 1;
}

CMirelDeviceUSBQ057::CMirelDeviceUSBQ057() : CUsb2FixedFrameDevice({1600, 3520, true}) {}

CMirelDeviceUSBQ057::~CMirelDeviceUSBQ057()
{
    Stop();
    CloseDevice();
}
