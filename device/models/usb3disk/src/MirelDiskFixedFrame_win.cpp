/*
 * Drives a group of fixed-frame cameras from table rows: each DiskFixedFrame row supplies the
 * frame size, the exposure and gain ranges and the way mirror calls answer. The shared property
 * turns its row into setting records, and its setters clamp against those records, write the
 * register and then hand the value to the base class. A macro builds the constructors and
 * destructor of each model. Three models add capture steps of their own: quadrant reassembly,
 * frames read as two halves, or exposure and gain sent again over the first frames.
 */
#include <algorithm>
#include <cstring>

#include "device/core/MirelClock.h"
#include "device/core/MirelDevice.h"
#include "device/models/usb3disk/MirelDiskModels.h"
#include "device/image/SablonImage.h"

using namespace mirel;

namespace {

enum { kRegGain = 4, kRegExposure = 0x9A };

}  // namespace

// Property.

CDiskFixedFrameProperty::CDiskFixedFrameProperty(const DiskFixedFrame& model)
    : CDiskWordProperty(model.shadowed), m_model(model)
{
    SetFrameRecords(model.width, model.height);
    // Gain and exposure start at their defaults where the generic presets
    // lie outside the model's ranges.
    const int shutter = Clamp(kSettingShutter, m_records[kSettingShutter].value);
    // The preset is first held to its old range and then to the model's, so the start value is one
    // the model accepts. With limits of 2 and 1250, a preset of 2000 starts at 1250.
    SetRecord(kSettingShutter, model.shutterMin, model.shutterMax, model.shutterMin,
              std::min(std::max(shutter, model.shutterMin), model.shutterMax), 1);
    SetRecord(kSettingDigitalGlobalGain, 0, model.gainMax, model.gainDefault, model.gainDefault, 1);
    // Rows marked kBothZero lose only the mirrors here; the other rows lose the external trigger
    // and the half clock as well.
    if (model.mirrors == DiskFixedFrame::kBothZero)
        SetUnsupported({kSettingHorMirror, kSettingVerMirror});
    else
        SetUnsupported({kSettingHorMirror, kSettingVerMirror, kSettingExtTrigger, kSettingHalfClock});
}

HRESULT CDiskFixedFrameProperty::SetHorMirror(int on)
{
    return m_model.mirrors == DiskFixedFrame::kGeneric ? CMirelDevicePropertyImpl::SetHorMirror(on) : kNotImpl;
}

HRESULT CDiskFixedFrameProperty::SetVerMirror(int on)
{
    return m_model.mirrors == DiskFixedFrame::kGeneric ? CMirelDevicePropertyImpl::SetVerMirror(on) : kNotImpl;
}

HRESULT CDiskFixedFrameProperty::GetHorMirror(int* on)
{
    switch (m_model.mirrors) {
    case DiskFixedFrame::kGeneric: return CMirelDevicePropertyImpl::GetHorMirror(on);
    case DiskFixedFrame::kBothZero: return Report(on, 0);
    // Reached by both kHorizontalAbsent and kBothAbsent rows, which answer with a zero and
    // kNotImpl.
    default: return AbsentMirror(on);
    }
}

HRESULT CDiskFixedFrameProperty::GetVerMirror(int* on)
{
    switch (m_model.mirrors) {
    case DiskFixedFrame::kGeneric: return CMirelDevicePropertyImpl::GetVerMirror(on);
    case DiskFixedFrame::kBothZero: return Report(on, 0);
    case DiskFixedFrame::kBothAbsent: return AbsentMirror(on);
    // Rows marked kHorizontalAbsent end here with *on left untouched, so a caller must not read it
    // after kNotImpl.
    default: return kNotImpl;
    }
}

HRESULT CDiskFixedFrameProperty::SetDigitalGlobalGain(int gain)
{
    const int value = Clamp(kSettingDigitalGlobalGain, gain);
    // The register goes first: if the transfer fails, the base class is not called with a gain the
    // sensor never received.
    if (SetRegister(kRegGain, value) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(value);
}

HRESULT CDiskFixedFrameProperty::SetShutter(int value)
{
    const int lines = Clamp(kSettingShutter, value);
    SetRegister(kRegExposure, lines);
    return CMirelDevicePropertyImpl::SetShutter(lines);
}

// Quadrant reassembly.

CDiskQuadrantDevice::CDiskQuadrantDevice(int width, int height)
    : m_width(width), m_height(height), m_reassembly(static_cast<size_t>(width) * static_cast<size_t>(height), 0)
{}

void CDiskQuadrantDevice::PreprocessFrame(void* raw)
{
    // Only a whole frame can be reassembled.
    if (!raw || FrameBytes() < m_reassembly.size())
        return;
    auto* frame = static_cast<uint8_t*>(raw);
    // Reassembly needs a second buffer because pixels change places across the frame. Copying the
    // result back leaves it in the buffer the caller passed in, and bytes beyond width times
    // height stay as they were.
    mireldisk::ReassembleQuadrants(frame, m_reassembly.data(), m_width, m_height);
    std::memcpy(frame, m_reassembly.data(), m_reassembly.size());
}

// Models.

namespace {

const DiskFixedFrame kQ052 = {2456, 2058, 2, 2078, 1023, 14, false, DiskFixedFrame::kBothZero, true};
const DiskFixedFrame kQ053 = {1600, 1200, 2, 1250, 1023, 100, true, DiskFixedFrame::kBothAbsent, false};
const DiskFixedFrame kQ054 = {6644, 4384, 2, 2230, 511, 100, false, DiskFixedFrame::kHorizontalAbsent, false};
const DiskFixedFrame kQ055 = {659, 494, 3, 524, 1023, 100, true, DiskFixedFrame::kBothAbsent, false};
const DiskFixedFrame kQ058 = {4896, 3264, 2, 2230, 511, 100, false, DiskFixedFrame::kGeneric, false};
const DiskFixedFrame kQ062 = {3296, 2472, 2, 2230, 511, 100, false, DiskFixedFrame::kHorizontalAbsent, false};

}  // namespace

// PHASE becomes the model's base Bayer phase, and the trailing argument is an optional base
// initialiser, left empty by models without quadrants. The destructor body stops the capture and
// then closes the device while m_property and the other members still exist.
#define MIREL_DISK_FIXED_BODIES(Q, MODEL, PHASE, ...)                                                                  \
    Q::CProperty::CProperty() : CDiskFixedFrameProperty(MODEL) { m_baseBayerType = PHASE; }                            \
    Q::Q() __VA_ARGS__ { m_property.SetOutputFormat(5); }                                                              \
    Q::~Q()                                                                                                            \
    {                                                                                                                  \
        Stop();                                                                                                        \
        CloseDevice();                                                                                                 \
    }

MIREL_DISK_FIXED_BODIES(CMirelDevice3UQ052, kQ052, 2, )
MIREL_DISK_FIXED_BODIES(CMirelDevice3UQ053, kQ053, 0, )
MIREL_DISK_FIXED_BODIES(CMirelDevice3UQ062, kQ062, 0, )
MIREL_DISK_FIXED_BODIES(CMirelDevice3UQ058, kQ058, 2, : CDiskQuadrantDevice(kQ058.width, kQ058.height))
MIREL_DISK_FIXED_BODIES(CMirelDevice3UQ054, kQ054, 0, : CDiskQuadrantDevice(kQ054.width, kQ054.height))
MIREL_DISK_FIXED_BODIES(CMirelDevice3UQ055, kQ055, 2, )

// Q054: halves numbered by a counter.

int CMirelDevice3UQ054::PrepareCapture()
{
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    m_counter.Reset();
    m_halves.Prepare(w, h);
    // This override calls CMirelDeviceImplUSB3 directly and so bypasses
    // CDiskModelDevice::PrepareCapture; the Bayer step done there has to be repeated here.
    m_property.SetBayerMode(m_property.ComputeBayerMode());
    return CMirelDeviceImplUSB3::PrepareCapture();
}

int CMirelDevice3UQ054::Stop()
{
    // If EndCapture runs during the base class Stop, this flag keeps it from releasing the half
    // buffer; the release follows once that Stop has returned.
    m_halves.m_stopping = true;
    const int stopped = CDiskModelDevice::Stop();
    m_halves.m_stopping = false;
    m_halves.Release();
    return stopped;
}

int CMirelDevice3UQ054::EndCapture()
{
    CMirelDeviceImplUSB3::EndCapture();
    if (!m_halves.m_stopping)
        m_halves.Release();
    return 1;
}

int CMirelDevice3UQ054::ReadFrame(void* raw)
{
    return m_halves.Read(m_drive.get(), m_status, AssemblyBuffer(), FrameBytes(), static_cast<uint8_t*>(raw),
                         [this](uint8_t tag) { return m_counter.Offer(tag); })
               ? 1
               : 0;
}

// Q055: 672-byte lines and the settling re-sends.

HRESULT CMirelDevice3UQ055::CProperty::ApplyColorMatrix()
{
    if (!m_device || !m_drive)
        return kHandle;
    if (!SendCommand3(0x10, 0, 0))
        return kFail;
    int x = 0, y = 0, w = 0, h = 0;
    GetROI(&x, &y, &w, &h);
    // The size counts whole transfer lines, not visible columns: 494 lines of 672 bytes make
    // 331,968 bytes before padding.
    m_frameBytes = PaddedFrameBytes(kLineBytes, h);
    mirel::Pause(80);
    // Both settings are remembered as they are sent, because PreprocessFrame repeats them over the
    // first frames.
    m_resendShutter = m_records[kSettingShutter].value;
    SetShutter(m_resendShutter);
    mirel::Pause(80);
    m_resendGain = m_records[kSettingDigitalGlobalGain].value;
    SetDigitalGlobalGain(m_resendGain);
    return CMirelDevicePropertyImpl::ApplyColorMatrix();
}

int CMirelDevice3UQ055::PrepareCapture()
{
    m_frameCounter = 0;
    m_property.SetBayerMode(m_property.ComputeBayerMode());
    // ApplyColorMatrix works out the frame size, so it has to run before the size is fetched and
    // the raw buffers are allocated.
    if (m_property.ApplyColorMatrix() != kOk)
        return 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    m_frameBytes = m_property.GetFrameBytes();
    for (int i = 0; i < 3; ++i)
        AllocateRawBuffer(i, m_frameBytes);
    if (CSablonImage* image = GetImage()) {
        image->SetWidth(w);
        image->SetHeight(h);
        // The full width is the stored line length and the width is the visible part, so the
        // surplus bytes at the end of a line do not shift the next one.
        image->SetFullWidth(kLineBytes);
        image->SetFullHeight(h);
    }
    return 1;
}

void CMirelDevice3UQ055::PreprocessFrame(void*)
{
    // Frames 0 to 3 repeat the exposure and frames 4 and 5 the gain. The counter then rests at 6,
    // so later frames cause no register traffic until PrepareCapture sets it back to 0.
    if (m_frameCounter < 4)
        m_property.SetShutter(m_property.m_resendShutter);
    else if (m_frameCounter < 6)
        m_property.SetDigitalGlobalGain(m_property.m_resendGain);
    if (m_frameCounter < 6)
        ++m_frameCounter;
}
