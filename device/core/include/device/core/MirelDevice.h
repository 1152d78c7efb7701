// Mirel: the device classes of the Sablon layer (CMirelDevice, mirelmodels) and the COM server MirelVoz.
#pragma once
// One Sablon camera: open it by device index, play, pause and stop it, take
// its frames through an observer or by polling, and reach its settings
// through its property object. The generic device owns the run state, the
// capture and processing threads with their double buffer of raw frames and
// the image buffer; bus classes derive from it and do the bus's work.

#include <cstddef>
#include <cstdint>

#include "device/image/MirelCritSec.h"
#include "MirelTypes.h"

struct tagBITMAPINFOHEADER;
class CMirelDevice;
class CMirelDeviceProperty;
class CMirelDevicePropertyImpl;
class CSablonImage;
class CSablonImageImpl;

namespace mirel {
// Waits for `handle` while dispatching the calling thread's messages. A
// WM_QUIT taken from the queue meanwhile is not dispatched: the answer is
// true, with its exit code, and the caller posts it again.
bool WaitDispatching(void* handle, int* quitCode);
}  // namespace mirel

// Event codes of OnCameraEvent.
enum MirelCameraEvent {
    kEventStateChanged = 0,
    kEventFrameReady = 1,
    kEventRegisterRead = 2,
    kEventRegisterWritten = 3,
    kEventFx3FrameReady = 4,
};

// Run states.
enum MirelRunState {
    kStateOpen = 0,
    kStatePlaying = 1,
    kStatePaused = 2,
    kStateStopped = 3,
    kStateClosed = 4,
};

class CMirelObserver {
public:
    virtual void OnCameraEvent(int event, void* data, CMirelDevice* device) = 0;

protected:
    ~CMirelObserver() = default;
};

// The virtual order is the interface's slot order.
class CMirelDevice {
public:
    virtual int IsSataCamera() = 0;  // 0
    virtual int GetMaxCameraNum() = 0;
    virtual int IsCameraValid(int index) = 0;
    virtual int IsCameraConnected() = 0;
    virtual int OpenCamera(int index) = 0;
    virtual int GetCameraNo() = 0;  // 5
    virtual int GetCameraID() = 0;
    virtual int SetObserver(CMirelObserver* observer) = 0;
    virtual int SetBufferSamples(int mode) = 0;
    virtual int GetBufferSamples() = 0;
    virtual int SetKeepRawData(int keep) = 0;  // 10
    virtual int GetKeepRawData() = 0;
    virtual CSablonImage* GetImage() = 0;
    virtual int GetCameraType() = 0;
    virtual HRESULT GetData(void* dest) = 0;
    virtual int GetBitmapInfo(tagBITMAPINFOHEADER* out) = 0;  // 15
    virtual CMirelDeviceProperty* GetProperty() = 0;
    virtual int GetStatus() = 0;
    virtual int Play() = 0;
    virtual int Pause() = 0;
    virtual int Stop() = 0;  // 20
    virtual ~CMirelDevice() = default;
};

class CMirelDeviceImpl : public CMirelDevice {
public:
    CMirelDeviceImpl();
    ~CMirelDeviceImpl() override;

    CMirelDeviceImpl(const CMirelDeviceImpl&) = delete;
    CMirelDeviceImpl& operator=(const CMirelDeviceImpl&) = delete;

    int OpenCamera(int index) override;
    int GetCameraNo() override { return m_cameraIndex; }
    int GetCameraID() override { return m_cameraIndex; }
    int SetObserver(CMirelObserver* observer) override;
    int SetBufferSamples(int mode) override;
    int GetBufferSamples() override { return m_bufferMode; }
    int SetKeepRawData(int keep) override;
    int GetKeepRawData() override { return m_keepRawData; }
    CSablonImage* GetImage() override;
    HRESULT GetData(void* dest) override;
    int GetBitmapInfo(tagBITMAPINFOHEADER* out) override;
    int GetStatus() override;
    int Play() override;
    int Pause() override;
    int Stop() override;

    virtual int OpenDevice() = 0;  // 22
    virtual int CloseDevice() = 0;
    virtual int PrepareCapture() = 0;
    virtual int EndCapture() = 0;  // 25
    virtual int ReadFrame(void* raw) = 0;
    virtual int ReadNextFrame(void* raw);
    virtual void OnCaptureIdle() {}
    virtual HRESULT GetDataBuffered(void* dest);
    virtual HRESULT GetDataDirect(void* dest);  // 30
    virtual void DeliverFrame(void* raw);
    virtual void PreprocessFrame(void* /*raw*/) {}
    virtual void SendCaptureCommand(int command);
    virtual void StopCaptureThread();
    virtual int CaptureThreadProc();  // 35
    virtual int ProcessThreadProc();

    void SetStateAndNotify(int state, void* data);
    // Forgets the frames waiting in the buffered copies (trigger changes);
    // a copy being read stays marked so until its reader is done.
    void DropBufferedFrames();
    // The copy the next buffered frame goes into, marked filling; -1 when
    // both are being read.
    int PickCopySlot();

    // The image while the device plays, as the property forwards to it.
    CSablonImageImpl* GetImageImpl() { return m_image; }
    CMirelCritSec* GetDeviceLock() { return &m_deviceLock; }

protected:
    // Capture commands.
    enum { kCommandResume = 0, kCommandSuspend = 1, kCommandQuit = 2, kCommandRun = 3 };
    // States of raw buffers 0 and 1.
    enum { kBufferFree = 0, kBufferFilling = 1, kBufferFull = 2, kBufferInUse = 3, kBufferClosed = -1 };

    struct FrameCopy {
        CSablonImageImpl* image;
        uint8_t available;
        uint8_t filling;
        uint8_t reading;
    };

    // The standard delivery: the picture starts `offsetSamples` samples into
    // the raw frame (one or two bytes each, as the property's transfer mode
    // says), and the observer hears `frameEvent`.
    void DeliverFrameAt(void* raw, size_t offsetSamples, int frameEvent);
    // The colour settings an image takes at Play.
    struct PictureSettings {
        int red = 128, green = 128, blue = 128, autoWhiteBalance = 0, saturation = 0, contrast = 0, brightness = 0,
            hue = 0, method = 0, dotThreshold = 15, dotEnabled = 0, sharpness = 0, correction = 1;
    };
    PictureSettings ReadPictureSettings();
    // The property's output, source and colour settings and the device's
    // transfer, into an image about to be played, after the preparation.
    void ConfigureImage(CSablonImageImpl* image, int format);
    void ConfigureImage(CSablonImageImpl* image, int format, const PictureSettings& settings);
    // Raw buffers come from the bus's PrepareCapture and go at Stop.
    uint8_t* AllocateRawBuffer(int which, size_t bytes);
    void FreeRawBuffers();
    // The property as the generic code reads it; null for a foreign one.
    CMirelDevicePropertyImpl* PropertyImpl();
    // One turn of a capture thread's commands: waits while suspended and
    // carries out resume and suspend (acknowledged on `ackEvent`), which
    // answer -1; any other command is the caller's to carry out.
    int ServeCaptureCommand(int& suspendCount, int& command, void* wakeEvent, void* ackEvent);
    // The capture loop, shared by the free-running and the trigger form.
    int CaptureLoop(bool trigger);
    int TriggerCaptureThreadProc();
    // The raw buffer the next read goes into, with the lock held: a free one
    // first, else the older full frame is overwritten.
    int PickRawBuffer();
    // The full raw buffer holding the older frame, with the lock held; -1
    // when neither is full.
    int PickFullBuffer();
    void PostCaptureCommand(int command);
    // Stop's end of the buffered copies.
    void DeleteCopies();

    CMirelCritSec m_deviceLock;
    int m_cameraIndex = 0;
    int m_runState = kStateClosed;
    int m_bufferMode = 0;
    int m_keepRawData = 0;
    int m_eightBitTransfer = 1;
    int m_readerWaiting = 0;
    CSablonImageImpl* m_image = nullptr;
    FrameCopy m_copies[2] = {};
    // Stop has closed the copies to new readers.
    int m_copiesClosed = 0;
    CMirelObserver* m_observer = nullptr;
    void* m_frameReadyEvent;
    void* m_threadA = nullptr;
    void* m_threadB = nullptr;
    void* m_resumeEvent;
    void* m_commandAckEvent;
    void* m_bufferedFrameEvent;
    void* m_processExitedEvent;
    void* m_captureExitedEvent;
    int m_suspendCount = 0;
    int m_captureCommand = kCommandSuspend;
    uint8_t* m_rawBuffers[3] = {};
    int m_bufferState[2] = {};
    // The read order of the frames in raw buffers 0 and 1.
    uint64_t m_bufferSequence[2] = {};
    uint64_t m_frameSequence = 0;
    int m_running = 1;
    // Trigger mode swaps the threads' roles: thread A then captures.
    int m_triggerThreads = 0;

private:
    static unsigned long __stdcall ProcessEntry(void* self);
    static unsigned long __stdcall CaptureEntry(void* self);
    static unsigned long __stdcall TriggerCaptureEntry(void* self);
};
