// Model Q061: the two-drive disk-protocol camera.

#include "device/models/usb3disk/MirelDiskTwoDrive.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "device/core/MirelClock.h"
#include "device/models/common/MirelModelMath.h"
#include "device/core/MirelModels.h"
#include "device/image/SablonImageImpl.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

using namespace mirel;
using namespace mireldisk;
using sablon::kSectorBytes;

namespace {

constexpr int kFullWidth = 2048;
constexpr int kFullHeight = 1080;
constexpr int kMirrorRegister = 40;
constexpr int kGainRegister = 103;
constexpr uint8_t kStartCommand = 0x10;
constexpr uint8_t kWordCommand = 0x20;

// The event is manual-reset and starts unset: a signal given before the wait begins is kept until
// someone calls ResetEvent. The order of resets and waits below depends on this.
HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// Raw drive transfers move whole sectors, so a frame size is rounded up and the buffers must have
// room for the surplus.
size_t RoundToSectors(long long bytes) { return static_cast<size_t>(RoundUpToBlock(bytes, kSectorBytes)); }

}  // namespace

// Shared by all instances and changed by each thread on entry and exit without a lock, hence
// atomic.
std::atomic<int> CMirelDevice3UQ061::s_liveThreads{0};

// Property.

CMirelDevice3UQ061::CProperty::CProperty()
{
    // The position limits leave room for the smallest window at the far edge: 2044 + 4 is the full
    // 2048 columns, and 1077 + 3 the full 1080 lines.
    auto set = [this](int id, int minimum, int maximum, int def, int value, int supported) {
        m_records[id] = {minimum, maximum, def, value, supported, 0};
    };
    set(kSettingRegionX, 0, 2044, 0, 0, 1);
    set(kSettingRegionY, 0, 1077, 0, 0, 1);
    set(kSettingRegionWidth, 4, kFullWidth, kFullWidth, kFullWidth, 1);
    set(kSettingRegionHeight, 3, kFullHeight, kFullHeight, kFullHeight, 1);
    set(kSettingSubSampleX, 0, 2, 0, 0, 1);
    set(kSettingSubSampleY, 0, 2, 0, 0, 1);
    set(kSettingHorMirror, 0, 1, 0, 0, 1);
    set(kSettingVerMirror, 0, 1, 0, 0, 1);
    set(kSettingExtTrigger, 0, 0, 0, 0, 0);
    set(kSettingDigitalGlobalGain, 0, 63, 32, 32, 1);
    set(kSettingShutter, 1, 8192, 100, 100, 1);
    m_baseBayerType = 3;
    m_outputFormat = 1;
}

CMirelDevice3UQ061::CProperty::~CProperty() = default;

// The cast gives null both when no device is attached and when the device is of another type;
// ToImages then leaves the images alone.
CMirelDevice3UQ061* CMirelDevice3UQ061::CProperty::Owner() const { return dynamic_cast<CMirelDevice3UQ061*>(m_device); }

// Common tail of the image setters. The base class call is the first argument, so it has finished
// and stored its value before apply runs; images are touched only if it returned kOk. The base
// class result is handed back in either case.
template <class Apply>
HRESULT CMirelDevice3UQ061::CProperty::ToImages(HRESULT hr, Apply apply)
{
    if (hr == kOk) {
        if (CMirelDevice3UQ061* owner = Owner())
            owner->ForEachImage(apply);
    }
    return hr;
}

HRESULT CMirelDevice3UQ061::CProperty::SetBayerDecodingMethod(int method)
{
    // The lambda reads the member, not the argument, so the images get the method as the base
    // class stored it.
    return ToImages(CMirelDevicePropertyImpl::SetBayerDecodingMethod(method),
                    [this](CSablonImageImpl* image) { image->SetBayerDecodingMethod(m_bayerDecodingMethod); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetBayerMode(int type)
{
    return ToImages(CMirelDevicePropertyImpl::SetBayerMode(type),
                    [type](CSablonImageImpl* image) { image->SetBayerMode(type); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetColorful(int on)
{
    return ToImages(CMirelDevicePropertyImpl::SetColorful(on),
                    [this](CSablonImageImpl* image) { image->SetColorful(m_colorful != 0); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetAutoWhiteBalance(int mode)
{
    return ToImages(CMirelDevicePropertyImpl::SetAutoWhiteBalance(mode),
                    [mode](CSablonImageImpl* image) { image->SetAutoWhiteBalance(mode); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetColorGain(int channel, int gain)
{
    // A channel other than red, green or blue gets the base class answer but changes no image.
    return ToImages(CMirelDevicePropertyImpl::SetColorGain(channel, gain), [channel, gain](CSablonImageImpl* image) {
        if (channel == kSettingRedGain)
            image->SetRedGain(gain);
        else if (channel == kSettingGreenGain)
            image->SetGreenGain(gain);
        else if (channel == kSettingBlueGain)
            image->SetBlueGain(gain);
    });
}

HRESULT CMirelDevice3UQ061::CProperty::SetGamma(int value)
{
    return ToImages(CMirelDevicePropertyImpl::SetGamma(value),
                    [value](CSablonImageImpl* image) { image->SetGamma(value); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetSaturation(int value)
{
    return ToImages(CMirelDevicePropertyImpl::SetSaturation(value),
                    [value](CSablonImageImpl* image) { image->SetSaturation(value); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetBrightness(int value)
{
    return ToImages(CMirelDevicePropertyImpl::SetBrightness(value),
                    [value](CSablonImageImpl* image) { image->SetBrightness(value); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetContrast(int value)
{
    return ToImages(CMirelDevicePropertyImpl::SetContrast(value),
                    [value](CSablonImageImpl* image) { image->SetContrast(value); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetHue(int value)
{
    return ToImages(CMirelDevicePropertyImpl::SetHue(value),
                    [value](CSablonImageImpl* image) { image->SetHue(value); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetColorCorrection(int on)
{
    return ToImages(CMirelDevicePropertyImpl::SetColorCorrection(on),
                    [on](CSablonImageImpl* image) { image->SetColorCorrection(on); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetColorMatrixElement(int a, int b, float v)
{
    // Indices outside 0 to 3 are left to the base class to answer and never reach the images.
    if (a < 0 || a > 3 || b < 0 || b > 3)
        return CMirelDevicePropertyImpl::SetColorMatrixElement(a, b, v);
    return ToImages(CMirelDevicePropertyImpl::SetColorMatrixElement(a, b, v),
                    [a, b, v](CSablonImageImpl* image) { image->SetColorMatrixElement(a, b, v); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetDotFilterThreshold(int value)
{
    return ToImages(CMirelDevicePropertyImpl::SetDotFilterThreshold(value),
                    [value](CSablonImageImpl* image) { image->SetDotFilterThreshold(value); });
}

HRESULT CMirelDevice3UQ061::CProperty::SetDotFilterEnabled(int on)
{
    return ToImages(CMirelDevicePropertyImpl::SetDotFilterEnabled(on),
                    [on](CSablonImageImpl* image) { image->SetDotFilterEnabled(on); });
}

// The register keeps both mirrors, so the bit image is written whole; the
// switch follows only what the sensor was told.
HRESULT CMirelDevice3UQ061::CProperty::SetMirrorBit(int id, int bit, int on)
{
    // With the vertical mirror on, the image is 2; adding the horizontal one gives 2 | 1 = 3, and
    // dropping the vertical one then leaves 3 & ~2 = 1.
    m_mirrors = on ? (m_mirrors | bit) : (m_mirrors & ~bit);
    const HRESULT hr = SetRegister(kMirrorRegister, m_mirrors);
    if (hr != kOk)
        return hr;
    const int value = on ? 1 : 0;
    // ComputeBayerMode reads the mirror records, so the record changes first and the phase is
    // recomputed after it. An unchanged mirror skips that work and the pass over the images.
    if (m_records[id].value != value) {
        m_records[id].value = value;
        SetBayerMode(ComputeBayerMode());
    }
    return kOk;
}

HRESULT CMirelDevice3UQ061::CProperty::SetHorMirror(int on) { return SetMirrorBit(kSettingHorMirror, 1, on); }
HRESULT CMirelDevice3UQ061::CProperty::SetVerMirror(int on) { return SetMirrorBit(kSettingVerMirror, 2, on); }

HRESULT CMirelDevice3UQ061::CProperty::GetHorMirror(int* on)
{
    // The getter answers from the register image and brings the record, which ComputeBayerMode
    // relies on, into line with it.
    m_records[kSettingHorMirror].value = m_mirrors & 1;
    return Report(on, m_mirrors & 1);
}

HRESULT CMirelDevice3UQ061::CProperty::GetVerMirror(int* on)
{
    m_records[kSettingVerMirror].value = (m_mirrors >> 1) & 1;
    return Report(on, (m_mirrors >> 1) & 1);
}

void CMirelDevice3UQ061::CProperty::ClearMirrors()
{
    // OpenDevice calls this right after attaching, so that the bit image and the register both
    // start from zero.
    m_mirrors = 0;
    SetRegister(kMirrorRegister, 0);
}

// The sensor reads whole lines: only the lines are chosen.
HRESULT CMirelDevice3UQ061::CProperty::SetROI(int, int y, int, int h)
{
    // Columns are ignored and the full width is stored. A top row of 1200 falls back to 0, and a
    // height of 2000 to 1080.
    StoreWindow(0, y <= kFullHeight ? y : 0, kFullWidth, h <= kFullHeight ? h : kFullHeight);
    return kOk;
}

HRESULT CMirelDevice3UQ061::CProperty::GetROI(int* x, int* y, int* w, int* h)
{
    const int sx = m_records[kSettingSubSampleX].value, sy = m_records[kSettingSubSampleY].value;
    // Subsampling works on the full frame, so this getter also replaces the stored window. The
    // height handed out is divided while the record keeps the undivided one: a divisor of 2 would
    // report 540 for 1080 lines.
    if (sx > 0 || sy > 0) {
        StoreWindow(0, 0, kFullWidth, kFullHeight);
    }
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value;
    *h = m_records[kSettingRegionHeight].value /
         TwoDriveSubsampleReadout(std::max(sx, sy), m_records[kSettingRegionHeight].value).heightDivisor;
    return kOk;
}

HRESULT CMirelDevice3UQ061::CProperty::SetExtTrigger(int) { return kFail; }

HRESULT CMirelDevice3UQ061::CProperty::GetExtTrigger(int* on)
{
    m_records[kSettingExtTrigger].value = 0;
    return Report(on, 0);
}

// Both seeks must succeed before anything is written, so a failed seek sends no command to either
// drive. A short write counts as a failure, and drive B is written only after drive A took the
// whole sector.
bool CMirelDevice3UQ061::CProperty::SendBoth(const uint8_t* command)
{
    uint32_t doneA = 0, doneB = 0;
    return m_driveA->Seek(kCommandOffset) && m_driveB->Seek(kCommandOffset) &&
           m_driveA->Write(command, kSectorBytes, &doneA) && doneA == kSectorBytes &&
           m_driveB->Write(command, kSectorBytes, &doneB) && doneB == kSectorBytes;
}

HRESULT CMirelDevice3UQ061::CProperty::SetRegister(int address, int value)
{
    if (!m_driveA || !m_driveB)
        return kHandle;
    // The initialiser sets the rest of the sector to zero. The address goes high byte first, so
    // register 103 is sent as 00 67.
    uint8_t command[kSectorBytes] = {kWordCommand, 0, static_cast<uint8_t>(address >> 8),
                                     static_cast<uint8_t>(address)};
    if (!SendBoth(command))
        return kFail;
    // The second sector reuses the buffer with the phase byte set to 1. Only the low 16 bits of
    // the value are sent.
    command[1] = 1;
    command[2] = static_cast<uint8_t>(value >> 8);
    command[3] = static_cast<uint8_t>(value);
    return SendBoth(command) ? kOk : kFail;
}

HRESULT CMirelDevice3UQ061::CProperty::GetRegister(int, int*) { return kNotImpl; }

HRESULT CMirelDevice3UQ061::CProperty::SetDigitalGlobalGain(int gain)
{
    const MirelSettingRecord& r = m_records[kSettingDigitalGlobalGain];
    gain = std::min(std::max(gain, r.minimum), r.maximum);
    // The gain is stored only after both drives took it, so a failed transfer leaves the base
    // class value as it was.
    if (SetRegister(kGainRegister, gain) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(gain);
}

HRESULT CMirelDevice3UQ061::CProperty::SetShutter(int value)
{
    const MirelSettingRecord& r = m_records[kSettingShutter];
    value = std::min(std::max(value, r.minimum), r.maximum);
    // The exposure is spread over three registers of one byte each, lowest first: 8192 is sent as
    // 0, 32, 0.
    SetRegister(42, value & 0xFF);
    SetRegister(43, (value >> 8) & 0xFF);
    SetRegister(44, (value >> 16) & 0xFF);
    return CMirelDevicePropertyImpl::SetShutter(value);
}

int CMirelDevice3UQ061::CProperty::ComputeBayerMode()
{
    int phase;
    // A vertical mirror fixes the phase at 2, whatever the base phase and the top row are. Without
    // it, an odd top row steps the base phase, since the window then starts on the other line of
    // the colour pattern.
    if (m_records[kSettingVerMirror].value) {
        phase = 2;
    } else {
        phase = m_baseBayerType;
        if (m_records[kSettingRegionY].value & 1)
            phase = BayerOddRowStep(phase);
    }
    // With an even width, mirroring the columns moves the phase by two, modulo four: 3 becomes 1,
    // and 2 becomes 0.
    if (m_records[kSettingHorMirror].value && (m_records[kSettingRegionWidth].value & 1) == 0)
        phase = (phase + 2) % 4;
    return phase;
}

bool CMirelDevice3UQ061::CProperty::Identified(sablon::CSectorDevice* drive)
{
    // Drives are opened by number alone, so the status sector has to prove that this one belongs
    // to the camera: the signature and both model bytes must match. The check overwrites m_sector.
    return sablon::ReadSectorsAt(drive, kStatusOffset, m_sector, kSectorBytes) &&
           std::memcmp(m_sector, "SABLON", 6) == 0 && m_sector[27] == 6 && m_sector[26] == 0x80;
}

void CMirelDevice3UQ061::CProperty::CloseDrives()
{
    m_driveA.reset();
    m_driveB.reset();
}

// Either drive failing leaves neither open: a half-attached camera would
// hold the other drive until the next detach.
HRESULT CMirelDevice3UQ061::CProperty::AttachDevice(CMirelDeviceImpl* device)
{
    m_device = device;
    // Old handles are dropped before the argument is checked, so attaching null also leaves both
    // drives closed.
    CloseDrives();
    if (!device)
        return kInvalidArg;
    // The camera occupies two consecutive drive numbers: camera 3 uses drives 3 and 4.
    const int n = device->GetCameraNo();
    m_driveA.reset(OpenPhysicalDrive(n));
    m_driveB.reset(OpenPhysicalDrive(n + 1));
    if (!m_driveA || !m_driveB || !Identified(m_driveA.get()) || !Identified(m_driveB.get())) {
        CloseDrives();
        return kInvalidArg;
    }
    return kOk;
}

HRESULT CMirelDevice3UQ061::CProperty::DetachDevice()
{
    m_device = nullptr;
    CloseDrives();
    return kOk;
}

HRESULT CMirelDevice3UQ061::CProperty::ApplyColorMatrix()
{
    if (!m_device || !m_driveA || !m_driveB)
        return kHandle;
    const uint8_t start[kSectorBytes] = {kStartCommand};
    if (!SendBoth(start))
        return kFail;
    int x = 0, y = 0, w = 0, h = 0;
    // GetROI reports the height after subsampling, so the frame size covers the lines that are
    // really transferred. A full frame is 2048 x 1080 = 2,211,840 bytes before rounding; the wide
    // cast keeps the product out of int range limits.
    GetROI(&x, &y, &w, &h);
    m_frameBytes = RoundToSectors(static_cast<long long>(w) * h);
    mirel::Pause(8);
    // The stored gain and exposure are sent again once the start command has gone out and the
    // pause is over.
    SetDigitalGlobalGain(m_records[kSettingDigitalGlobalGain].value);
    SetShutter(m_records[kSettingShutter].value);
    return CMirelDevicePropertyImpl::ApplyColorMatrix();
}

// Device.

CMirelDevice3UQ061::CMirelDevice3UQ061()
{
    // Each drive has its own four events: wake rouses a suspended capture loop, ack answers a
    // command, ready announces a full buffer, and exit tells that the process loop has ended.
    for (int i = 0; i < 2; ++i) {
        Drive& d = m_drives[i];
        d.device = this;
        d.flag = i;
        d.wake = NewEvent();
        d.ack = NewEvent();
        d.ready = NewEvent();
        d.exit = NewEvent();
    }
}

CMirelDevice3UQ061::~CMirelDevice3UQ061()
{
    // CloseDevice stops the capture first; the events may be closed only when no thread waits on
    // them any more.
    CloseDevice();
    for (Drive& d : m_drives)
        for (void* event : {d.wake, d.ack, d.ready, d.exit})
            CloseHandle(event);
}

CMirelDeviceProperty* CMirelDevice3UQ061::GetProperty() { return &m_property; }

int CMirelDevice3UQ061::ThreadHandles() const
{
    return static_cast<int>(std::count_if(std::begin(m_threads), std::end(m_threads), [](void* h) { return h; }));
}

int CMirelDevice3UQ061::OpenDevice()
{
    if (m_property.AttachDevice(this) != kOk)
        return 0;
    m_property.ClearMirrors();
    // Frames are read through handles of their own, apart from the command handles in the
    // property, so register writes do not move the file position of a frame read.
    m_drives[0].frames.reset(OpenPhysicalDrive(m_cameraIndex));
    m_drives[1].frames.reset(OpenPhysicalDrive(m_cameraIndex + 1));
    SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 0);
    return 1;
}

// The threads read through the frame handles: they end before the handles go.
int CMirelDevice3UQ061::CloseDevice()
{
    Stop();
    m_property.DetachDevice();
    // Noted before the handles go, because the slot is given back only if a drive was open. A
    // second close, such as the one from the destructor, leaves the slot alone.
    const bool open = m_drives[0].frames || m_drives[1].frames;
    for (Drive& d : m_drives)
        d.frames.reset();
    if (open)
        SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 1);
    return 1;
}

int CMirelDevice3UQ061::PrepareCapture()
{
    CProperty* p = &m_property;
    int x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    // This call has to come first: with subsampling on, it resets the stored window to the full
    // frame, and the line count, top row and Bayer phase below are taken from those records.
    p->GetROI(&x, &y, &w, &h);
    p->GetSubSampleX(&sx);
    p->GetSubSampleY(&sy);
    const int lines0 = p->Record(kSettingRegionHeight).value;
    const int top = p->Record(kSettingRegionY).value;
    const TwoDriveReadout readout = TwoDriveSubsampleReadout(std::max(sx, sy), lines0);
    // Line count and top row are split into a low and a high byte: 1080 lines are sent as 56 and
    // 4.
    p->SetRegister(1, readout.lines & 0xFF);
    p->SetRegister(2, readout.lines >> 8);
    p->SetRegister(3, top & 0xFF);
    p->SetRegister(4, (top >> 8) & 0xFF);
    p->SetRegister(35, readout.code);
    p->SetRegister(36, 0);
    p->SetRegister(37, readout.code);
    p->SetRegister(38, 0);
    const int phase = p->ComputeBayerMode();
    p->SetBayerMode(phase);
    if (p->ApplyColorMatrix() != kOk)
        return 0;
    // Sized and rounded as in ApplyColorMatrix, since ReadDriveFrame fills these buffers with
    // whole sectors.
    const size_t bytes = RoundToSectors(static_cast<long long>(w) * h);
    for (int i = 0; i < 3; ++i)
        std::memset(AllocateRawBuffer(i, bytes), 0, bytes);
    // Two drives with two buffers each need four, one more than the three raw buffers allocated
    // above.
    m_fourthBuffer.assign(bytes, 0);
    // The drives only borrow these pointers. With a pair for each, one buffer can be filled while
    // the other is converted.
    m_drives[0].raw[0] = m_rawBuffers[0];
    m_drives[0].raw[1] = m_rawBuffers[1];
    m_drives[1].raw[0] = m_rawBuffers[2];
    m_drives[1].raw[1] = m_fourthBuffer.data();
    for (ImageSlot& slot : m_slots) {
        if (!slot.image)
            continue;
        slot.image->SetWidth(w);
        slot.image->SetHeight(h);
        slot.image->SetFullWidth(w);
        slot.image->SetFullHeight(h);
        slot.image->SetBayerMode(phase);
    }
    return 1;
}

int CMirelDevice3UQ061::EndCapture()
{
    m_property.StopAcquisition();
    return 1;
}

int CMirelDevice3UQ061::ReadDriveFrame(sablon::CSectorDevice* drive, uint8_t* buffer, uint8_t* status)
{
    const size_t bytes = m_property.FrameBytes();
    if (!drive || !buffer || bytes == 0)
        return 0;
    // The status sector must report 1 at byte 256 before the frame is read. Otherwise 0 is
    // returned, and the capture loop frees the buffer and asks again.
    if (!sablon::ReadSectorsAt(drive, kStatusOffset, status, kSectorBytes) || status[256] != 1)
        return 0;
    return sablon::ReadSectorsAt(drive, kFrameOffset, buffer, static_cast<uint32_t>(bytes)) ? 1 : 0;
}

int CMirelDevice3UQ061::Play()
{
    const int state = GetStatus();
    if (state == kStateClosed)
        return 0;
    if (state == kStatePlaying)
        return 1;
    // A paused capture still has its threads, images and buffers, so a command is enough to go on.
    if (state == kStatePaused) {
        SendCaptureCommand(kCommandResume);
        SetStateAndNotify(kStatePlaying, nullptr);
        return 1;
    }
    int transMode = 0, format = 5;
    m_property.GetTransMode(&transMode);
    m_property.GetOutputFormat(&format);
    m_eightBitTransfer = transMode == 0 ? 1 : 0;
    for (Drive& d : m_drives)
        ResetEvent(d.ready);
    for (ImageSlot& slot : m_slots) {
        slot.image = new CSablonImageImpl32(1);
        slot.image->SetLock(&m_deviceLock);
        // A tag of -1 marks a slot that has not held a frame yet; m_lastTag starts at the same
        // value.
        slot.tag = -1;
        slot.state = kSlotFree;
    }
    m_lastTag = -1;
    // The images take the settings as the preparation leaves them.
    if (!PrepareCapture()) {
        // No thread has been started and the state has not changed yet, so freeing the buffers and
        // images undoes the attempt.
        FreeRawBuffers();
        for (ImageSlot& slot : m_slots) {
            delete slot.image;
            slot.image = nullptr;
        }
        return 0;
    }
    for (ImageSlot& slot : m_slots)
        ConfigureImage(slot.image, format);
    {
        CMirelAutoLock lock(&m_deviceLock);
        for (Drive& d : m_drives)
            d.state[0] = d.state[1] = kBufferFree;
        m_running = 1;
    }
    // Image buffers are allocated only now, after PrepareCapture has given the images their size.
    ForEachImage([](CSablonImageImpl* image) { image->AllocateBuffers(); });
    SetStateAndNotify(kStatePlaying, nullptr);
    {
        CMirelAutoLock lock(&m_deviceLock);
        m_suspendCount = 0;
        m_captureCommand = kCommandRun;
        // These fields must be set before the threads exist: ProcessLoop leaves at once if running
        // is 0, and CaptureLoop acts on the command it finds.
        for (Drive& d : m_drives) {
            d.suspend = 0;
            d.command = kCommandRun;
            d.running = 1;
        }
    }
    m_threads[kProcessA] = CreateThread(nullptr, 0, &ProcessEntry, &m_drives[0], 0, nullptr);
    m_threads[kProcessB] = CreateThread(nullptr, 0, &ProcessEntry, &m_drives[1], 0, nullptr);
    m_threads[kCaptureA] = CreateThread(nullptr, 0, &CaptureEntry, &m_drives[0], 0, nullptr);
    m_threads[kCaptureB] = CreateThread(nullptr, 0, &CaptureEntry, &m_drives[1], 0, nullptr);
    return 1;
}

int CMirelDevice3UQ061::Pause()
{
    if (GetStatus() != kStatePlaying)
        return 0;
    // Waits for both acknowledgements, so the paused state is announced only after the capture
    // loops have taken the command.
    SendCaptureCommand(kCommandSuspend);
    SetStateAndNotify(kStatePaused, nullptr);
    return 1;
}

void CMirelDevice3UQ061::WaitBoth(void* first, void* second)
{
    int code = 0;
    bool quit = false;
    // Null handles are skipped, so a thread that could not be created does not block the wait. The
    // wait stands left of the || so that the second handle is waited for even when the first wait
    // reported a quit.
    for (void* handle : {first, second})
        if (handle)
            quit = WaitDispatching(handle, &code) || quit;
    // The quit is posted again after both waits, so the message loop of the calling thread still
    // gets to see it.
    if (quit)
        PostQuitMessage(0);
}

void CMirelDevice3UQ061::SendCaptureCommand(int command)
{
    // The acknowledgements are cleared before the command is published; clearing them later could
    // wipe out an answer already given.
    for (Drive& d : m_drives)
        ResetEvent(d.ack);
    {
        CMirelAutoLock lock(&m_deviceLock);
        for (Drive& d : m_drives) {
            d.command = command;
            // Only a suspended loop needs waking; a running one meets the new command on its next
            // round.
            if (d.suspend)
                SetEvent(d.wake);
        }
    }
    WaitBoth(m_drives[0].ack, m_drives[1].ack);
}

void CMirelDevice3UQ061::StopCaptureThread()
{
    for (Drive& d : m_drives)
        ResetEvent(d.ack);
    {
        CMirelAutoLock lock(&m_deviceLock);
        for (Drive& d : m_drives) {
            d.command = kCommandQuit;
            if (d.suspend)
                SetEvent(d.wake);
        }
    }
    // The exit events come from the process loops. A quitting capture loop closes its buffers and
    // sets ready, which wakes the process loop so that it can leave and set exit.
    WaitBoth(m_drives[0].exit, m_drives[1].exit);
}

// The capture threads are waited for and closed as well: they end on the
// quit command, and nothing would release their handles otherwise.
int CMirelDevice3UQ061::Stop()
{
    const int state = GetStatus();
    if (state != kStatePlaying && state != kStatePaused)
        return 0;
    void* threads[4];
    // The exchange hands each handle to exactly one caller, so a second Stop running meanwhile
    // finds null and neither waits for nor closes the same thread.
    for (int i = 0; i < 4; ++i)
        threads[i] = InterlockedExchangePointer(&m_threads[i], nullptr);
    if (threads[kProcessA] || threads[kProcessB]) {
        // Cleared before running drops to 0, because a process loop may set exit as soon as it
        // sees that.
        for (Drive& d : m_drives)
            ResetEvent(d.exit);
        {
            CMirelAutoLock lock(&m_deviceLock);
            for (Drive& d : m_drives)
                d.running = 0;
            m_running = 0;
            OnCaptureIdle();
        }
        StopCaptureThread();
        WaitBoth(threads[kProcessA], threads[kProcessB]);
        WaitBoth(threads[kCaptureA], threads[kCaptureB]);
    }
    for (void* thread : threads)
        if (thread)
            CloseHandle(thread);
    SetStateAndNotify(kStateStopped, nullptr);
    m_property.StopAcquisition();
    EndCapture();
    // Images and raw buffers go only after the waits above, since the threads write into them
    // until they end.
    DeleteImages();
    // The borrowed pointers are cleared before the memory behind them is freed.
    for (Drive& d : m_drives)
        d.raw[0] = d.raw[1] = nullptr;
    FreeRawBuffers();
    m_fourthBuffer.clear();
    m_fourthBuffer.shrink_to_fit();
    return 1;
}

void CMirelDevice3UQ061::DeleteImages()
{
    // Deleting and clearing a slot under one lock means that another holder of the lock finds
    // either a live image or an empty slot.
    CMirelAutoLock lock(&m_deviceLock);
    for (ImageSlot& slot : m_slots) {
        delete slot.image;
        slot = ImageSlot{};
    }
}

int CMirelDevice3UQ061::CaptureLoop(Drive& d)
{
    for (;;) {
        switch (ServeCaptureCommand(d.suspend, d.command, d.wake, d.ack)) {
        case kCommandQuit: {
            // The buffers are closed before ready is set, so that the process loop finds them
            // closed when it wakes.
            CMirelAutoLock lock(&m_deviceLock);
            d.state[0] = d.state[1] = kBufferClosed;
        }
            SetEvent(d.ack);
            SetEvent(d.ready);
            return 0;
        case kCommandRun: {
            int which;
            {
                CMirelAutoLock lock(&m_deviceLock);
                // Buffer 0 is taken if it is free, or if buffer 1 is not free and 0 is not being
                // converted; otherwise buffer 1. With 0 full and 1 in use, the unread frame in 0
                // gives way to a newer one; with 0 in use, the choice is 1. The buffer being
                // converted is never picked.
                which = d.state[0] == kBufferFree || (d.state[1] != kBufferFree && d.state[0] != kBufferInUse) ? 0 : 1;
                d.state[which] = kBufferFilling;
            }
            // The transfer runs without the lock so that the process loop can go on meanwhile; the
            // filling state keeps that loop away from this buffer.
            const int ok = ReadDriveFrame(d.frames.get(), d.raw[which], d.status);
            CMirelAutoLock lock(&m_deviceLock);
            // After a failed read the buffer is free again and ready stays unset, so the process
            // loop is not woken for it.
            d.state[which] = ok ? kBufferFull : kBufferFree;
            if (d.running) {
                if (ok)
                    SetEvent(d.ready);
                break;
            }
            // Running was cleared during the read: the loop ends here without waiting for the quit
            // command, and ready wakes the process loop so that it ends too.
            d.state[0] = d.state[1] = kBufferClosed;
            SetEvent(d.ready);
            return 0;
        }
        default: break;
        }
    }
}

int CMirelDevice3UQ061::ProcessLoop(Drive& d)
{
    for (;;) {
        {
            CMirelAutoLock lock(&m_deviceLock);
            if (!d.running)
                break;
        }
        WaitForSingleObject(d.ready, INFINITE);
        m_deviceLock.Lock();
        // A negative state marks closed buffers, which means the capture loop has ended.
        if (d.state[0] < 0 || d.state[1] < 0 || !d.running) {
            m_deviceLock.Unlock();
            break;
        }
        const int which = d.state[0] == kBufferFull ? 0 : d.state[1] == kBufferFull ? 1 : -1;
        if (which < 0) {
            m_deviceLock.Unlock();
            break;
        }
        // The conversion runs without the lock; this state keeps the capture loop from refilling
        // the buffer in the meantime.
        d.state[which] = kBufferInUse;
        m_deviceLock.Unlock();
        DeliverDriveFrame(d.raw[which], d.flag);
        {
            CMirelAutoLock lock(&m_deviceLock);
            d.state[which] = kBufferFree;
            if (!d.running)
                break;
        }
        ResetEvent(d.ready);
    }
    SetEvent(d.ack);
    // Each way out of the loop passes here, because StopCaptureThread waits for this event.
    SetEvent(d.exit);
    return 0;
}

void CMirelDevice3UQ061::DeliverDriveFrame(uint8_t* raw, int flag)
{
    int states[kTwoDriveSlots], tags[kTwoDriveSlots];
    int slot;
    {
        // Picking a slot and marking it happen under one lock, so the other drive's thread sees
        // the slot as taken when it makes its own choice.
        CMirelAutoLock lock(&m_deviceLock);
        for (int i = 0; i < kTwoDriveSlots; ++i)
            states[i] = m_slots[i].state;
        slot = PickImageSlot(states, flag);
        m_slots[slot].state = kSlotConverting;
    }
    // Converted without the lock, so frames from both drives can be converted at the same time.
    m_slots[slot].image->ConvertRawFrame(raw);
    DeliveryChoice choice;
    CSablonImageImpl* image;
    {
        CMirelAutoLock lock(&m_deviceLock);
        // The tag comes from the first byte of the frame. Comparing tags with the last one
        // delivered lets the frames of the two drives be put into sequence.
        m_slots[slot].tag = raw[0] & kTagMask;
        m_slots[slot].state = kSlotReady;
        for (int i = 0; i < kTwoDriveSlots; ++i) {
            states[i] = m_slots[i].state;
            tags[i] = m_slots[i].tag;
        }
        choice = ChooseDelivery(states, tags, m_lastTag);
        // A negative choice means that no frame is due yet; the image named by choice.first then
        // goes to the auto focus only. Otherwise the slot is claimed and its tag becomes the new
        // reference under the same lock.
        if (choice.deliver >= 0) {
            m_slots[choice.deliver].state = kSlotDelivering;
            m_lastTag = m_slots[choice.deliver].tag;
        }
        image = m_slots[choice.deliver >= 0 ? choice.deliver : choice.first].image;
    }
    m_property.GetAutoFocus()->PushFrame(image->GetBits());
    if (choice.deliver < 0)
        return;
    CMirelObserver* observer;
    {
        CMirelAutoLock lock(&m_deviceLock);
        // The pointer is copied under the lock but called without it, so an observer that calls
        // back into the device does not hold up the other threads.
        observer = m_observer;
    }
    if (observer)
        observer->OnCameraEvent(kEventFrameReady, image->GetBits(), this);
    CMirelAutoLock lock(&m_deviceLock);
    // The slot stays claimed until the observer returns, so the image bits belong to the observer
    // only for the length of the call.
    m_slots[choice.deliver].state = kSlotFree;
}

unsigned long __stdcall CMirelDevice3UQ061::CaptureEntry(void* drive)
{
    Drive& d = *static_cast<Drive*>(drive);
    // The count covers the whole run of the loop and drops only after it has returned.
    ++s_liveThreads;
    const int result = d.device->CaptureLoop(d);
    --s_liveThreads;
    return static_cast<unsigned long>(result);
}

unsigned long __stdcall CMirelDevice3UQ061::ProcessEntry(void* drive)
{
    Drive& d = *static_cast<Drive*>(drive);
    ++s_liveThreads;
    const int result = d.device->ProcessLoop(d);
    --s_liveThreads;
    return static_cast<unsigned long>(result);
}
