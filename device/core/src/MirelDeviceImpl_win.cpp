#include "device/core/MirelDevice.h"

#include <windows.h>

#include <cstring>

#include "device/core/MirelDeviceProperty.h"
#include "device/image/SablonImageImpl.h"

using namespace mirel;

static_assert(sizeof(BITMAPINFOHEADER) == sizeof(SablonBitmapInfoHeader), "same bitmap header");

namespace {

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

void PumpingWait(HANDLE handle)
{
    int quitCode = 0;
    if (mirel::WaitDispatching(handle, &quitCode))
        PostQuitMessage(quitCode);
}

}  // namespace

// Waits for one handle while dispatching this thread's messages, so that an
// observer that sends window messages to this thread cannot block the wait.
// A WM_QUIT met on the way is kept from the dispatch and reported, for the
// caller to post again once its waiting is over.
bool mirel::WaitDispatching(void* handle, int* quitCode)
{
    bool sawQuit = false;
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                sawQuit = true;
                *quitCode = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return sawQuit;
}

CMirelDeviceImpl::CMirelDeviceImpl()
    : m_frameReadyEvent(NewEvent()), m_resumeEvent(NewEvent()), m_commandAckEvent(NewEvent()),
      m_bufferedFrameEvent(NewEvent()), m_processExitedEvent(NewEvent()), m_captureExitedEvent(NewEvent())
{}

CMirelDeviceImpl::~CMirelDeviceImpl()
{
    SetStateAndNotify(kStateStopped, nullptr);
    // A device released without Stop (safe only in direct mode, which runs
    // no threads) still holds its image and raw buffers.
    for (FrameCopy& copy : m_copies)
        delete copy.image;
    delete m_image;
    FreeRawBuffers();
    for (void* event : {m_frameReadyEvent, m_resumeEvent, m_commandAckEvent, m_bufferedFrameEvent, m_processExitedEvent,
                        m_captureExitedEvent})
        CloseHandle(event);
}

CMirelDevicePropertyImpl* CMirelDeviceImpl::PropertyImpl()
{
    return dynamic_cast<CMirelDevicePropertyImpl*>(GetProperty());
}

void CMirelDeviceImpl::SetStateAndNotify(int state, void* data)
{
    CMirelObserver* observer;
    {
        CMirelAutoLock lock(&m_deviceLock);
        m_runState = state;
        observer = m_observer;
    }
    if (observer)
        observer->OnCameraEvent(kEventStateChanged, data, this);
}

// The bus opens the device in the open state (its set-up may ask for it);
// observers hear of the state once the open has succeeded. Another camera
// is opened only once the open one has stopped and closed: its threads read
// through what the bus's close releases. An index that opens no camera
// leaves the open one as it was: a negative one touches nothing, and when
// the bus cannot open the new index the previous camera is opened again, in
// the state it had. Only when that fails too is the device left closed.
int CMirelDeviceImpl::OpenCamera(int index)
{
    const int before = GetStatus();
    if (index == m_cameraIndex && before != kStateClosed)
        return 1;
    if (index < 0)
        return 0;
    const int previous = m_cameraIndex;
    if (before == kStatePlaying || before == kStatePaused)
        Stop();
    CloseDevice();
    m_cameraIndex = index;
    {
        CMirelAutoLock lock(&m_deviceLock);
        m_runState = kStateOpen;
    }
    if (OpenDevice()) {
        SetStateAndNotify(kStateOpen, nullptr);
        return 1;
    }
    if (before == kStateClosed) {
        CMirelAutoLock lock(&m_deviceLock);
        m_runState = kStateClosed;
        return 0;
    }
    m_cameraIndex = previous;
    if (!OpenDevice()) {
        SetStateAndNotify(kStateClosed, nullptr);
        return 0;
    }
    SetStateAndNotify(before == kStateStopped ? kStateStopped : kStateOpen, nullptr);
    if ((before == kStatePlaying || before == kStatePaused) && Play() && before == kStatePaused)
        Pause();
    return 0;
}

int CMirelDeviceImpl::SetObserver(CMirelObserver* observer)
{
    CMirelAutoLock lock(&m_deviceLock);
    m_observer = observer;
    return 1;
}

int CMirelDeviceImpl::SetBufferSamples(int mode)
{
    const int state = GetStatus();
    if (state == kStatePlaying || state == kStatePaused) {
        // The capture threads run in every mode but direct reads: a change
        // into or out of direct reads would need them started or ended, and
        // is refused until Stop.
        if ((mode == 2) != (m_bufferMode == 2))
            return 0;
        // Buffered copies are made at Play only in that mode; a change to it
        // while playing makes them here, before the processing thread can
        // see the mode. They take the picture's shape with the first frame
        // copied into them (the picture is the processing thread's meanwhile).
        if (mode == 1) {
            CMirelAutoLock lock(&m_deviceLock);
            for (FrameCopy& copy : m_copies) {
                if (copy.image)
                    continue;
                copy.image = new CSablonImageImpl32(0);
                copy.image->SetLock(&m_deviceLock);
                copy.available = copy.filling = copy.reading = 0;
            }
        }
    }
    CMirelAutoLock lock(&m_deviceLock);
    m_bufferMode = mode;
    return 1;
}

int CMirelDeviceImpl::SetKeepRawData(int keep)
{
    m_keepRawData = keep;
    return 1;
}

CSablonImage* CMirelDeviceImpl::GetImage() { return m_image; }

HRESULT CMirelDeviceImpl::GetData(void* dest)
{
    return m_bufferMode == 2 ? GetDataDirect(dest) : GetDataBuffered(dest);
}

int CMirelDeviceImpl::GetBitmapInfo(tagBITMAPINFOHEADER* out)
{
    if (!m_image)
        return 0;
    if (out)
        std::memcpy(out, m_image->GetBitmapInfo(), sizeof(BITMAPINFOHEADER));
    return 1;
}

int CMirelDeviceImpl::GetStatus()
{
    CMirelAutoLock lock(&m_deviceLock);
    return m_runState;
}

int CMirelDeviceImpl::Play()
{
    const int state = GetStatus();
    if (state == kStateClosed)
        return 0;
    if (state == kStatePlaying)
        return 1;
    if (state == kStatePaused) {
        // Without a capture thread (direct reads) nobody would acknowledge.
        if (m_threadA)
            SendCaptureCommand(kCommandResume);
        SetStateAndNotify(kStatePlaying, nullptr);
        return 1;
    }

    CMirelDevicePropertyImpl* property = PropertyImpl();
    // The bus sizes and reads its raw frames by the transfer depth.
    int transMode = 0;
    if (property)
        property->GetTransMode(&transMode);
    m_eightBitTransfer = transMode == 0 ? 1 : 0;
    ResetEvent(m_frameReadyEvent);
    const PictureSettings settings = ReadPictureSettings();

    int format = 5;
    if (property)
        property->GetOutputFormat(&format);
    CSablonImageImpl* image =
        format == 4 ? static_cast<CSablonImageImpl*>(new CSablonImageImpl24(1)) : new CSablonImageImpl32(1);
    image->SetLock(&m_deviceLock);
    m_image = image;
    // What the model sets while it prepares (window, binning, source
    // layout, field distance) belongs to this Play's picture: the image
    // takes the settings once the preparation is done.
    if (!PrepareCapture()) {
        FreeRawBuffers();
        m_image = nullptr;
        delete image;
        return 0;
    }
    ConfigureImage(image, format, settings);
    // The window and base phase are final now: the picture starts on the
    // colour they give.
    if (property)
        property->SetBayerMode(property->ComputeBayerMode());

    {
        CMirelAutoLock lock(&m_deviceLock);
        m_bufferState[0] = m_bufferState[1] = kBufferFree;
        m_bufferSequence[0] = m_bufferSequence[1] = 0;
        m_frameSequence = 0;
        m_running = 1;
    }
    image->AllocateBuffers();
    {
        CMirelAutoLock lock(&m_deviceLock);
        m_captureCommand = kCommandRun;
    }
    SetStateAndNotify(kStatePlaying, nullptr);
    if (m_bufferMode == 2)
        return 1;

    if (m_bufferMode == 1) {
        CSablonImageImpl* copies[2];
        for (CSablonImageImpl*& copy : copies) {
            copy = new CSablonImageImpl32(0);
            copy->SetLock(&m_deviceLock);
            image->CopyTo(copy);
        }
        // A reader on another thread may be looking for a copy already.
        CMirelAutoLock lock(&m_deviceLock);
        for (int i = 0; i < 2; ++i)
            m_copies[i] = FrameCopy{copies[i], 0, 0, 0};
        m_copiesClosed = 0;
    }

    m_readerWaiting = 0;
    m_suspendCount = 0;
    m_triggerThreads = property && property->GetExtTriggerValue() != 0 ? 1 : 0;
    HANDLE a = CreateThread(nullptr, 0, m_triggerThreads ? &TriggerCaptureEntry : &ProcessEntry, this, CREATE_SUSPENDED,
                            nullptr);
    HANDLE b =
        CreateThread(nullptr, 0, m_triggerThreads ? &ProcessEntry : &CaptureEntry, this, CREATE_SUSPENDED, nullptr);
    SetThreadPriority(a, THREAD_PRIORITY_HIGHEST);
    SetThreadPriority(b, THREAD_PRIORITY_TIME_CRITICAL);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    if (info.dwNumberOfProcessors >= 2) {
        SetThreadAffinityMask(b, 1);
        SetThreadAffinityMask(a, 2);
    }
    m_threadA = a;
    m_threadB = b;
    ResumeThread(a);
    ResumeThread(b);
    return 1;
}

// The property's colour settings, read while no image is playing: once one
// is, the property reports the image's own gains.
CMirelDeviceImpl::PictureSettings CMirelDeviceImpl::ReadPictureSettings()
{
    PictureSettings s;
    if (CMirelDevicePropertyImpl* property = PropertyImpl()) {
        property->GetColorGain(kSettingRedGain, &s.red);
        property->GetColorGain(kSettingGreenGain, &s.green);
        property->GetColorGain(kSettingBlueGain, &s.blue);
        property->GetAutoWhiteBalance(&s.autoWhiteBalance);
        property->GetSaturation(&s.saturation);
        property->GetContrast(&s.contrast);
        property->GetBrightness(&s.brightness);
        property->GetHue(&s.hue);
        property->GetBayerDecodingMethod(&s.method);
        property->GetColorCorrection(&s.correction);
        property->GetDotFilterThreshold(&s.dotThreshold);
        property->GetDotFilterEnabled(&s.dotEnabled);
        property->GetSharpness(&s.sharpness);
    }
    return s;
}

void CMirelDeviceImpl::ConfigureImage(CSablonImageImpl* image, int format)
{
    ConfigureImage(image, format, ReadPictureSettings());
}

// The image takes the colour settings as they stood at Play, and the
// source, packing and transfer the model's preparation left.
void CMirelDeviceImpl::ConfigureImage(CSablonImageImpl* image, int format, const PictureSettings& s)
{
    CMirelDevicePropertyImpl* property = PropertyImpl();
    image->SetOutputFormat(format);
    image->SetSourceFormat(property ? property->GetSourceFormat() : 0);
    image->SetLock(&m_deviceLock);
    int packing = 0;
    if (property) {
        packing = property->GetPixelPacking();
        property->GetAutoFocus()->AttachProperty(property);
    }
    image->SetRedGain(s.red);
    image->SetGreenGain(s.green);
    image->SetBlueGain(s.blue);
    image->SetAutoWhiteBalance(s.autoWhiteBalance);
    image->SetSaturation(s.saturation);
    image->SetContrast(s.contrast);
    image->SetBrightness(s.brightness);
    image->SetHue(s.hue);
    image->SetEightBitTransfer(m_eightBitTransfer != 0);
    image->SetBayerDecodingMethod(s.method);
    image->SetKeepRawData(m_keepRawData != 0);
    image->SetColorCorrection(s.correction);
    image->SetPixelPacking(packing);
    image->SetDotFilterThreshold(s.dotThreshold);
    image->SetDotFilterEnabled(s.dotEnabled);
    image->SetSharpness(s.sharpness);
}

int CMirelDeviceImpl::Pause()
{
    if (GetStatus() != kStatePlaying)
        return 0;
    if (m_threadA)
        SendCaptureCommand(kCommandSuspend);
    SetStateAndNotify(kStatePaused, nullptr);
    return 1;
}

int CMirelDeviceImpl::Stop()
{
    const int state = GetStatus();
    if (state != kStatePlaying && state != kStatePaused)
        return 0;

    HANDLE a = InterlockedExchangePointer(&m_threadA, nullptr);
    HANDLE b = m_threadB;
    m_threadB = nullptr;
    ResetEvent(m_captureExitedEvent);
    if (a) {
        ResetEvent(m_processExitedEvent);
        {
            CMirelAutoLock lock(&m_deviceLock);
            m_running = 0;
            OnCaptureIdle();
        }
        StopCaptureThread();
        PumpingWait(a);
        CloseHandle(a);
    }

    SetStateAndNotify(kStateStopped, nullptr);
    if (CMirelDevicePropertyImpl* property = PropertyImpl())
        property->StopAcquisition();
    EndCapture();

    DeleteCopies();

    if (m_bufferMode == 0 || m_bufferMode == 1)
        WaitForSingleObject(m_captureExitedEvent, 2000);
    // A bus read may outlast that wait and still write into the raw buffers:
    // they go only once the capture thread has ended.
    if (b) {
        PumpingWait(b);
        CloseHandle(b);
    }
    FreeRawBuffers();
    delete m_image;
    m_image = nullptr;
    return 1;
}

// A reader may be copying out of a copy on another thread: no reader takes
// one from now on, those waiting are woken, and the copies go once the last
// reader has finished with its copy.
void CMirelDeviceImpl::DeleteCopies()
{
    {
        CMirelAutoLock lock(&m_deviceLock);
        m_copiesClosed = 1;
    }
    SetEvent(m_bufferedFrameEvent);
    for (;;) {
        {
            CMirelAutoLock lock(&m_deviceLock);
            if (!m_copies[0].reading && !m_copies[1].reading) {
                for (FrameCopy& copy : m_copies) {
                    delete copy.image;
                    copy = FrameCopy{};
                }
                return;
            }
        }
        Sleep(1);
    }
}

void CMirelDeviceImpl::PostCaptureCommand(int command)
{
    ResetEvent(m_commandAckEvent);
    CMirelAutoLock lock(&m_deviceLock);
    m_captureCommand = command;
    if (m_suspendCount)
        SetEvent(m_resumeEvent);
}

void CMirelDeviceImpl::SendCaptureCommand(int command)
{
    PostCaptureCommand(command);
    PumpingWait(m_commandAckEvent);
}

// Acknowledged by the processing thread's end, which follows the capture
// thread's.
void CMirelDeviceImpl::StopCaptureThread()
{
    PostCaptureCommand(kCommandQuit);
    PumpingWait(m_processExitedEvent);
}

int CMirelDeviceImpl::ReadNextFrame(void* raw) { return ReadFrame(raw); }

int CMirelDeviceImpl::PickRawBuffer()
{
    if (m_bufferState[0] == kBufferFree)
        return 0;
    if (m_bufferState[1] == kBufferFree)
        return 1;
    if (m_bufferState[0] == kBufferInUse)
        return 1;
    if (m_bufferState[1] == kBufferInUse)
        return 0;
    // Both full: the older frame goes.
    return m_bufferSequence[1] < m_bufferSequence[0] ? 1 : 0;
}

int CMirelDeviceImpl::PickFullBuffer()
{
    const bool full0 = m_bufferState[0] == kBufferFull;
    const bool full1 = m_bufferState[1] == kBufferFull;
    if (full0 && full1)
        return m_bufferSequence[1] < m_bufferSequence[0] ? 1 : 0;
    return full0 ? 0 : full1 ? 1 : -1;
}

int CMirelDeviceImpl::ServeCaptureCommand(int& suspendCount, int& command, void* wakeEvent, void* ackEvent)
{
    int suspended, current;
    {
        CMirelAutoLock lock(&m_deviceLock);
        suspended = suspendCount;
        current = command;
    }
    if (suspended) {
        WaitForSingleObject(wakeEvent, INFINITE);
        CMirelAutoLock lock(&m_deviceLock);
        --suspendCount;
        current = command;
    }
    switch (current) {
    case kCommandResume: {
        CMirelAutoLock lock(&m_deviceLock);
        suspendCount = 0;
        command = kCommandRun;
    }
        SetEvent(ackEvent);
        return -1;
    case kCommandSuspend: {
        CMirelAutoLock lock(&m_deviceLock);
        ++suspendCount;
    }
        ResetEvent(wakeEvent);
        SetEvent(ackEvent);
        return -1;
    default: return current;
    }
}

int CMirelDeviceImpl::CaptureLoop(bool trigger)
{
    for (;;) {
        switch (ServeCaptureCommand(m_suspendCount, m_captureCommand, m_resumeEvent, m_commandAckEvent)) {
        case kCommandQuit: {
            if (!trigger)
                SetEvent(m_captureExitedEvent);
            {
                CMirelAutoLock lock(&m_deviceLock);
                m_bufferState[0] = m_bufferState[1] = kBufferClosed;
            }
            SetEvent(m_frameReadyEvent);
            SetEvent(m_bufferedFrameEvent);
            return 0;
        }
        case kCommandRun: {
            int which;
            {
                CMirelAutoLock lock(&m_deviceLock);
                which = PickRawBuffer();
                m_bufferState[which] = kBufferFilling;
            }
            const int ok = trigger ? ReadNextFrame(m_rawBuffers[which]) : ReadFrame(m_rawBuffers[which]);
            CMirelAutoLock lock(&m_deviceLock);
            if (ok) {
                m_bufferState[which] = kBufferFull;
                m_bufferSequence[which] = ++m_frameSequence;
                SetEvent(m_frameReadyEvent);
            } else {
                m_bufferState[which] = kBufferFree;
                if (!m_running) {
                    m_bufferState[0] = m_bufferState[1] = kBufferClosed;
                    SetEvent(m_frameReadyEvent);
                    SetEvent(m_bufferedFrameEvent);
                }
            }
            break;
        }
        default: break;
        }
    }
}

int CMirelDeviceImpl::CaptureThreadProc() { return CaptureLoop(false); }

int CMirelDeviceImpl::TriggerCaptureThreadProc() { return CaptureLoop(true); }

// Frames go out in the order they were read. The ready event is reset with
// the lock held and the buffers looked at again before waiting: a frame that
// became full meanwhile is never left waiting for the next one.
int CMirelDeviceImpl::ProcessThreadProc()
{
    m_deviceLock.Lock();
    for (;;) {
        if (m_bufferState[0] < 0 || m_bufferState[1] < 0 || !m_running)
            break;
        const int which = PickFullBuffer();
        if (which < 0) {
            ResetEvent(m_frameReadyEvent);
            m_deviceLock.Unlock();
            WaitForSingleObject(m_frameReadyEvent, INFINITE);
            m_deviceLock.Lock();
            continue;
        }
        m_bufferState[which] = kBufferInUse;
        m_deviceLock.Unlock();

        DeliverFrame(m_rawBuffers[which]);

        m_deviceLock.Lock();
        m_bufferState[which] = kBufferFree;
    }
    m_deviceLock.Unlock();
    SetEvent(m_commandAckEvent);
    SetEvent(m_processExitedEvent);
    return 0;
}

HRESULT CMirelDeviceImpl::GetDataBuffered(void* dest)
{
    CMirelDevicePropertyImpl* property = PropertyImpl();
    const int timeout = property ? property->GetTimeoutValue() : 3000;

    auto take = [this]() {
        if (m_copiesClosed)
            return -1;
        for (int i = 0; i < 2; ++i) {
            if (m_copies[i].image && m_copies[i].available) {
                m_copies[i].reading = 1;
                m_readerWaiting = 0;
                return i;
            }
        }
        return -1;
    };

    int which;
    {
        CMirelAutoLock lock(&m_deviceLock);
        which = take();
        if (which < 0) {
            m_readerWaiting = 1;
            ResetEvent(m_bufferedFrameEvent);
        }
    }
    if (which < 0) {
        if (WaitForSingleObject(m_bufferedFrameEvent, static_cast<DWORD>(timeout)) != WAIT_OBJECT_0)
            return kNoFrame;
        CMirelAutoLock lock(&m_deviceLock);
        which = take();
        if (which < 0)
            return kNoFrame;
    }

    CSablonImageImpl* copy = m_copies[which].image;
    std::memcpy(dest, copy->GetBits(), static_cast<size_t>(copy->GetStride()) * copy->GetHeight());
    CMirelAutoLock lock(&m_deviceLock);
    m_copies[which].reading = 0;
    m_copies[which].available = 0;
    return kOk;
}

// The picture also stays readable through GetImage(); a destination, when
// given, receives it like a buffered copy (stride times height bytes).
HRESULT CMirelDeviceImpl::GetDataDirect(void* dest)
{
    if (!m_image || !m_rawBuffers[0] || !ReadFrame(m_rawBuffers[0]))
        return kFail;
    DeliverFrame(m_rawBuffers[0]);
    if (dest) {
        const uint8_t* bits = m_image->GetBits();
        if (!bits)
            return kFail;
        std::memcpy(dest, bits, static_cast<size_t>(m_image->GetStride()) * m_image->GetHeight());
    }
    return kOk;
}

void CMirelDeviceImpl::DeliverFrame(void* raw) { DeliverFrameAt(raw, 0, kEventFrameReady); }

void CMirelDeviceImpl::DeliverFrameAt(void* raw, size_t offsetSamples, int frameEvent)
{
    auto* bytes = static_cast<uint8_t*>(raw);
    PreprocessFrame(raw);
    if (offsetSamples) {
        int transMode = 0;
        if (CMirelDevicePropertyImpl* property = PropertyImpl())
            property->GetTransMode(&transMode);
        bytes += offsetSamples * (transMode == 0 ? 1 : 2);
    }
    m_image->ConvertRawFrame(bytes);
    if (CMirelDevicePropertyImpl* property = PropertyImpl())
        property->GetAutoFocus()->PushFrame(m_image->GetBits());

    if (m_bufferMode == 0) {
        CMirelObserver* observer;
        {
            CMirelAutoLock lock(&m_deviceLock);
            observer = m_observer;
        }
        if (observer)
            observer->OnCameraEvent(frameEvent, m_image->GetBits(), this);
        return;
    }
    if (m_bufferMode != 1)
        return;
    int slot;
    {
        CMirelAutoLock lock(&m_deviceLock);
        slot = PickCopySlot();
    }
    if (slot < 0)
        return;
    m_image->CopyTo(m_copies[slot].image);
    CMirelAutoLock lock(&m_deviceLock);
    m_copies[slot].available = 1;
    m_copies[slot].filling = 0;
    if (m_readerWaiting)
        SetEvent(m_bufferedFrameEvent);
}

int CMirelDeviceImpl::PickCopySlot()
{
    for (int i = 0; i < 2; ++i) {
        FrameCopy& copy = m_copies[i];
        if (copy.image && !copy.available && !copy.reading) {
            copy.filling = 1;
            return i;
        }
    }
    int chosen = -1;
    for (int i = 0; i < 2; ++i) {
        FrameCopy& copy = m_copies[i];
        if (!copy.image || copy.reading)
            continue;
        copy.available = 0;
        copy.filling = 0;
        if (chosen < 0)
            chosen = i;
    }
    if (chosen >= 0)
        m_copies[chosen].filling = 1;
    return chosen;
}

// A copy being read keeps its reading mark: its reader is still copying out
// of it and clears the mark itself, and neither the next frame nor Stop may
// take the copy from under it.
void CMirelDeviceImpl::DropBufferedFrames()
{
    CMirelAutoLock lock(&m_deviceLock);
    for (FrameCopy& copy : m_copies)
        copy.available = copy.filling = 0;
}

uint8_t* CMirelDeviceImpl::AllocateRawBuffer(int which, size_t bytes)
{
    delete[] m_rawBuffers[which];
    m_rawBuffers[which] = new uint8_t[bytes]();
    return m_rawBuffers[which];
}

void CMirelDeviceImpl::FreeRawBuffers()
{
    for (uint8_t*& buffer : m_rawBuffers) {
        delete[] buffer;
        buffer = nullptr;
    }
}

unsigned long __stdcall CMirelDeviceImpl::ProcessEntry(void* self)
{
    return static_cast<unsigned long>(static_cast<CMirelDeviceImpl*>(self)->ProcessThreadProc());
}

unsigned long __stdcall CMirelDeviceImpl::CaptureEntry(void* self)
{
    return static_cast<unsigned long>(static_cast<CMirelDeviceImpl*>(self)->CaptureThreadProc());
}

unsigned long __stdcall CMirelDeviceImpl::TriggerCaptureEntry(void* self)
{
    return static_cast<unsigned long>(static_cast<CMirelDeviceImpl*>(self)->TriggerCaptureThreadProc());
}
