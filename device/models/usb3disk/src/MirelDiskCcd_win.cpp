/*
 * Shared code for the CCD cameras, which differ mainly in a table of sizes and shutter ranges. The
 * property turns two switches, vertical binning and dual output, into an active frame geometry and
 * a matching shutter range. PrepareCapture applies pending switches, copies the geometry into
 * m_prepared and programs the readout; PreprocessFrame then works from that copy to put
 * dual-output lines in order. A switch changed during a capture is stored at once but becomes
 * active at the next PrepareCapture. Q075 can also build its frames from halves, which it sets up
 * when binning is off.
 */
#include <algorithm>
#include <cstring>

#include "device/core/MirelDevice.h"
#include "device/models/usb3disk/MirelDiskModels.h"

using namespace mirel;

namespace {

enum {
    kRegGain = 0x0005,
    kRegTrigger = 0x2003,
    kRegExposure = 0x2004,
    kRegReadoutLatch = 0x3000,
    kRegSingleOutput = 0x3001,
    kRegBinning = 0x3002,
    kRegGainEnable = 0x3003,
};

}  // namespace

// Property.

CDiskCcdProperty::CDiskCcdProperty(const DiskCcdGeometry& geometry) : m_geometry(geometry)
{
    SetFrameRecords(geometry.width, geometry.height);
    // The gain starts at its default: the generic preset lies outside the
    // 10-bit range.
    SetRecord(kSettingDigitalGlobalGain, 0, 1023, 100, 100, 1);
    if (geometry.trigger)
        SetRecord(kSettingExtTrigger, 0, 1, 0, 0, 1);
    else
        SetUnsupported({kSettingExtTrigger});
    SetUnsupported({kSettingHorMirror, kSettingVerMirror, kSettingHalfClock});
    // The first mode update rescales the preset exposure; the range is then
    // the constructor's own until the camera opens.
    UpdateModeGeometry(true);
    const int shutter = m_records[kSettingShutter].value;
    SetRecord(kSettingShutter, geometry.constructorShutterMin, geometry.constructorShutterMax, 2, shutter, 1);
}

bool CDiskCcdProperty::Capturing() const
{
    if (!m_device)
        return false;
    // Paused counts as capturing, so a switch changed during a pause waits too. Without a device
    // no capture can be running.
    const int state = m_device->GetStatus();
    return state == kStatePlaying || state == kStatePaused;
}

// Copies the switches into the active ones if asked, then derives sizes and shutter range from the
// active ones. With applySwitches false the result is the geometry already in force.
void CDiskCcdProperty::UpdateModeGeometry(bool applySwitches)
{
    if (applySwitches) {
        m_activeBinning = m_binning;
        m_activeDual = m_dual;
    }
    m_frameWidth = m_geometry.width;
    m_outputWidth = m_activeDual ? m_geometry.width / 2 : m_geometry.width;
    m_frameHeight = m_activeBinning ? m_geometry.binnedHeight : m_geometry.height;

    MirelSettingRecord& r = m_records[kSettingShutter];
    const int maximum = m_activeBinning ? m_geometry.shutterMaxBinned : m_geometry.shutterMax;
    // The old range must still be in the record here, since the exposure keeps its relative place:
    // 2228 in 1..4455 becomes 1115 in 1..2228. An unchanged range gives the same value back.
    const int value = mireldisk::RescaleShutter(r.minimum, r.maximum, r.value, m_geometry.shutterMin, maximum);
    r.minimum = m_geometry.shutterMin;
    r.maximum = maximum;
    // Comes after the new limits are stored because SetShutter clamps against them. It also sends
    // the exposure to the sensor again.
    SetShutter(value);
}

// The caller's window is ignored: the region is the whole frame of the active mode.
HRESULT CDiskCcdProperty::SetROI(int, int, int, int) { return FixedROI(m_frameWidth, m_frameHeight); }

HRESULT CDiskCcdProperty::SetExtTrigger(int on)
{
    if (!m_geometry.trigger)
        return kNotImpl;
    const int mode = Clamp(kSettingExtTrigger, on);
    SetRegister(kRegTrigger, mode);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

HRESULT CDiskCcdProperty::GetExtTrigger(int* on)
{
    if (!m_geometry.trigger)
        return ClearedExtTrigger(on);
    return Stored(kSettingExtTrigger, on);
}

HRESULT CDiskCcdProperty::SetDigitalGlobalGain(int gain)
{
    // The gain enable register is written ahead of each gain, so no earlier set-up step is needed.
    SetRegister(kRegGainEnable, 1);
    const int value = Clamp(kSettingDigitalGlobalGain, gain);
    SetRegister(kRegGain, value);
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(value);
}

HRESULT CDiskCcdProperty::SetShutter(int value)
{
    const int lines = Clamp(kSettingShutter, value);
    // The result is not checked: this also runs from the constructor, through UpdateModeGeometry,
    // before a camera is attached, and the record must still be set.
    SetRegister(kRegExposure, lines);
    return CMirelDevicePropertyImpl::SetShutter(lines);
}

// A switch changed while the camera captures would leave the buffers and
// the readout of the running capture behind the geometry: it waits for the
// next capture set-up.
HRESULT CDiskCcdProperty::SetVerticalBinning(int on)
{
    m_binning = on;
    // Tells PrepareCapture to write the readout registers; until then the switch has not reached
    // the sensor.
    m_reprogram = 1;
    UpdateModeGeometry(!Capturing());
    return kOk;
}

HRESULT CDiskCcdProperty::SetDualOutput(int on)
{
    m_dual = on;
    m_reprogram = 1;
    UpdateModeGeometry(!Capturing());
    return kOk;
}

int CDiskCcdProperty::InitSensorRegisters()
{
    // Replaces the constructor's shutter range by the mode's own. Going from 2..4453 to 1..4455,
    // the ends map to the ends: 2 becomes 1 and 4453 becomes 4455.
    UpdateModeGeometry(true);
    return 1;
}

// Device.

CDiskCcdDevice::CDiskCcdDevice(int width, int height)
    : m_reassembly(static_cast<size_t>(width) * static_cast<size_t>(height), 0)
{}

int CDiskCcdDevice::PrepareCapture()
{
    CDiskCcdProperty* property = CcdProperty();
    if (!property)
        return 0;
    // Must come first: the copy in m_prepared and the register writes below use the active
    // switches, which this call brings up to date.
    property->UpdateModeGeometry(true);
    m_prepared.dual = property->Dual();
    m_prepared.outputWidth = property->OutputWidth();
    m_prepared.frameWidth = property->FrameWidth();
    m_prepared.frameHeight = property->FrameHeight();
    if (m_prepared.dual) {
        // Both pointers lead into one buffer, the right half starting outputWidth bytes into the
        // first line, the layout ReorderDualOutput writes.
        m_left = m_reassembly.data();
        m_right = m_reassembly.data() + m_prepared.outputWidth;
    }
    if (property->ReprogramMark()) {
        // The latch register goes to 0 before the two mode registers change and to 1 after them,
        // so the four writes keep this order. The output register is inverted: 0 means dual.
        property->SetRegister(kRegReadoutLatch, 0);
        property->SetRegister(kRegSingleOutput, property->Dual() ? 0 : 1);
        property->SetRegister(kRegBinning, property->Binning() ? 1 : 0);
        property->SetRegister(kRegReadoutLatch, 1);
    }
    if (!property->Binning()) {
        int x = 0, y = 0, w = 0, h = 0;
        property->GetROI(&x, &y, &w, &h);
        PrepareHalves(w, h);
    }
    property->ClearReprogramMark();
    property->SetBayerMode(property->ComputeBayerMode());
    return CMirelDeviceImplUSB3::PrepareCapture();
}

void CDiskCcdDevice::PreprocessFrame(void* raw)
{
    const Prepared& g = m_prepared;
    if (!g.dual || !raw || g.frameWidth <= 0)
        return;
    // The region need not have followed a mode change: never reorder more
    // lines than the frame read or the reassembly buffer holds.
    const size_t width = static_cast<size_t>(g.frameWidth);
    // The smallest of three line counts wins. With lines of 1024 bytes and a reassembly buffer of
    // 1024 by 1024, a frame of 512 lines reorders 512, even if the buffer has room for more.
    const int lines = static_cast<int>(
        std::min<size_t>({static_cast<size_t>(g.frameHeight), FrameBytes() / width, m_reassembly.size() / width}));
    auto* frame = static_cast<uint8_t*>(raw);
    // The lines cannot be reordered in place, as the right half is filled backwards from bytes
    // still to be read; they go through the buffer and are copied back.
    mireldisk::ReorderDualOutput(frame, m_left, g.outputWidth, g.frameWidth, lines);
    std::memcpy(frame, m_reassembly.data(), width * static_cast<size_t>(lines));
}

// Models.

namespace {

// The third number in each row is half the second.
const DiskCcdGeometry kQ075 = {6576, 4384, 2192, 1, 4455, 2228, 1, 4455, false};
const DiskCcdGeometry kQ076 = {2336, 1752, 876, 1, 1803, 902, 2, 4453, false};
const DiskCcdGeometry kQ078 = {4896, 3264, 1632, 1, 3335, 1668, 2, 4453, false};
const DiskCcdGeometry kQ079 = {1920, 1080, 540, 1, 4455, 2228, 2, 4453, true};
const DiskCcdGeometry kQ080 = {1600, 1200, 600, 1, 4455, 2228, 2, 4453, true};
const DiskCcdGeometry kQ081 = {1024, 1024, 512, 1, 4455, 2228, 2, 4453, false};
const DiskCcdGeometry kQ083 = {3296, 2472, 1236, 2, 2522, 1261, 2, 2522, false};

}  // namespace

// Each model gets its own destructor because Stop and CloseDevice must run while that class's
// members exist; for Q075 this Stop is the override further down.
#define MIREL_DISK_CCD_BODIES(Q, GEOMETRY)                                                                             \
    Q::CProperty::CProperty() : CDiskCcdProperty(GEOMETRY) {}                                                          \
    Q::Q() : CDiskCcdDevice(GEOMETRY.width, GEOMETRY.height) { m_property.SetOutputFormat(5); }                        \
    Q::~Q()                                                                                                            \
    {                                                                                                                  \
        Stop();                                                                                                        \
        CloseDevice();                                                                                                 \
    }

MIREL_DISK_CCD_BODIES(CMirelDevice3UQ075, kQ075)
MIREL_DISK_CCD_BODIES(CMirelDevice3UQ076, kQ076)
MIREL_DISK_CCD_BODIES(CMirelDevice3UQ078, kQ078)
MIREL_DISK_CCD_BODIES(CMirelDevice3UQ079, kQ079)
MIREL_DISK_CCD_BODIES(CMirelDevice3UQ080, kQ080)
MIREL_DISK_CCD_BODIES(CMirelDevice3UQ081, kQ081)
MIREL_DISK_CCD_BODIES(CMirelDevice3UQ083, kQ083)

void CMirelDevice3UQ075::PrepareHalves(int width, int height)
{
    m_halves.Prepare(width, height);
    // A half remembered from an earlier capture must not pair with one from the new capture.
    m_tags.Reset();
}

int CMirelDevice3UQ075::Stop()
{
    // While this is set, EndCapture leaves the halves alone if the base Stop calls it; they are
    // released once the base Stop has returned.
    m_halves.m_stopping = true;
    const int stopped = CDiskModelDevice::Stop();
    m_halves.m_stopping = false;
    m_halves.Release();
    return stopped;
}

int CMirelDevice3UQ075::EndCapture()
{
    CMirelDeviceImplUSB3::EndCapture();
    if (!m_halves.m_stopping)
        m_halves.Release();
    return 1;
}

int CMirelDevice3UQ075::ReadFrame(void* raw)
{
    // Halves are not prepared for a binned capture, and then the ordinary read is used. Otherwise
    // the reader passes tags to m_tags through the callback, and its answer says whether a frame
    // is complete.
    if (!m_halves.Prepared())
        return CMirelDeviceImplUSB3::ReadFrame(raw);
    return m_halves.Read(m_drive.get(), m_status, AssemblyBuffer(), FrameBytes(), static_cast<uint8_t*>(raw),
                         [this](uint8_t tag) { return m_tags.Offer(tag); })
               ? 1
               : 0;
}
