#pragma once
// The camera kind for GenIVoz cameras (GigE Vision, USB3 Vision, Camera
// Link) reached through the camera SDK. The camera talks to the SDK through
// the small CVisionDevice / CVisionStream seam below: the program's own
// back end forwards to KLSDK's classes, tests put simulated cameras behind it.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/core/MirelDevice.h"
#include "VelCamera.h"

class CVelCameraFactory;

// The feature-control objects of one camera whose nodes the camera sets.
enum VisionControl {
    VisionAcquisition = 0,
    VisionAnalog = 1,
    VisionImageProcessing = 2,
    VisionImageFormat = 3,
};

// One grabbed frame as the SDK describes it; the bytes live as long as the
// SDK's frame object.
struct CVisionFrame {
    uint32_t pixelFormat;
    uint32_t width;
    uint32_t height;
    uint32_t size;  // bytes of image data
    const void* data;
};

// One stream channel of a camera. Frames are handed to a callback so that a
// frame's bytes never outlive the SDK's frame object.
class CVisionStream {
public:
    typedef void (*FrameFunction)(void* context, const CVisionFrame& frame);
    virtual ~CVisionStream() = default;
    // Count 0 (no limit), strategy 0; false when the camera grabs elsewhere.
    virtual bool StartGrabbing() = 0;
    virtual void StopGrabbing() = 0;
    // Waits up to `timeoutMs` for a frame; a valid one goes to `use` and is
    // released after it. False after a time-out or for an invalid frame.
    virtual bool FetchFrame(unsigned timeoutMs, FrameFunction use, void* context) = 0;
};

// One discovered camera. Node names are the SDK controls' operation names
// ("pixelFormat", "reverseY", "exposureTime", ...).
class CVisionDevice {
public:
    virtual ~CVisionDevice() = default;
    // The identifying text the SDK gives the camera.
    virtual std::string Identity() = 0;
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    // The "DeviceModelName" string node.
    virtual std::string ModelName() = 0;
    // The stream source on channel 0, or null.
    virtual std::shared_ptr<CVisionStream> CreateStream() = 0;
    virtual bool SetSymbol(VisionControl control, const char* node, const char* symbol) = 0;
    virtual bool SetInteger(VisionControl control, const char* node, int64_t value) = 0;
    virtual bool SetDouble(VisionControl control, const char* node, double value) = 0;
    virtual bool SetBoolean(VisionControl control, const char* node, bool value) = 0;
    virtual bool GetBoolean(VisionControl control, const char* node, bool* value) = 0;
    virtual bool GetIntegerMax(VisionControl control, const char* node, int64_t* value) = 0;
    virtual bool GetDoubleRange(VisionControl control, const char* node, double* minimum, double* maximum) = 0;
};

// The SDK's discovery over every interface type.
class CVisionSystem {
public:
    virtual ~CVisionSystem() = default;
    // Appends the cameras found, in the SDK's order; false when discovery failed.
    virtual bool Discover(std::vector<std::unique_ptr<CVisionDevice>>* cameras) = 0;
};

// The system the factory's enumeration asks; null puts KLSDK's back. Returns
// the previous one (null for KLSDK's).
CVisionSystem* SetVisionSystem(CVisionSystem* system);

// Adds one CVelCameraVision per discovered camera to the factory.
void EnumerateGenIVozCameras(CVelCameraFactory* factory);

// The message box a camera that cannot start shows (text, caption); tests
// answer it. Null puts MessageBoxW back. Returns the previous one.
typedef void (*VisionMessageFunction)(const wchar_t* text, const wchar_t* caption);
VisionMessageFunction SetVisionMessageFunction(VisionMessageFunction function);

// How many GenIVoz cameras are acquiring: the pixel format of any of them
// may change only while none is.
LONG GetAcquiringVisionCameras();

class CVelCameraVision : public CVelCamera, public CMirelObserver {
public:
    CVelCameraVision(std::unique_ptr<CVisionDevice> device, int index);
    ~CVelCameraVision() override;

    void GetMaxSize(int* width, int* height) override;
    void GetImageRect(int* x, int* y, int* width, int* height) override;
    void GetShutterRange(int* min, int* max) override;
    void GetGainRange(int* min, int* max) override;
    int GetOptionCount() override { return 3; }
    int GetModelCode() override { return 75; }
    int LoadSettings(int index) override;
    int SaveSettings(int index) override;

    int SetMirrorV(int value) override;
    int SetMirrorH(int value) override;
    int SetAwb(int value) override;
    int SetColorful(int value) override;
    int SetColorCorrection(int value) override;
    int SetSaturation(int value) override;
    int SetBrightness(int value) override;
    int SetContrast(int value) override;
    int SetHue(int value) override;
    int SetSharpness(int value) override;
    int SetGamma(int value) override;
    int SetGammaEnabled(int value) override;
    int SetRed(int value) override;
    int SetGreen(int value) override;
    int SetBlue(int value) override;
    int SetShutter(int value) override;
    int SetGain(int value) override;
    int SetAGC(int value) override;
    int SetAEC(int value) override;
    int SetTrigger(int value) override;
    int SetHalfClock(int value) override;
    void SetTimeout(int value) override;
    int SetBayerInterpolation(int method) override;
    int GetSerialNumber(char* buffer) override;
    int SetSerialNumber(int value) override;
    void SetDotFilterThreshold(int value) override;
    int GetDotFilterThreshold() override;
    void SetDotFilterEnabled(int value) override;
    int GetDotFilterEnabled() override;

    int DeviceOpen() override;
    int DeviceClose() override;
    int DevicePrepare() override;
    int DeviceStart() override;
    int DeviceResume() override;
    int DevicePause() override;
    int DeviceStop() override;
    int ConfigureRecorder() override;
    void Destroy() override;

    void OnCameraEvent(int, void*, CMirelDevice*) override {}

    // Keeps a copy cut to 250 characters; an empty text leaves no name.
    void SetName(const wchar_t* name);
    // True while this camera's acquisition thread has not ended.
    bool IsAcquisitionThreadRunning() const;

private:
    static DWORD WINAPI AcquisitionThread(void* parameter);
    static void DeliverFrame(void* context, const CVisionFrame& frame);
    void RunAcquisition(std::shared_ptr<CVisionStream> stream);
    int SetBalanceRatio(const char* channel, int value);
    int SelectPixelFormat(int colorCorrection);
    void ClearAcquisitionSwitch();
    void WaitForThread(DWORD milliseconds);

    std::unique_ptr<CVisionDevice> m_device;
    std::shared_ptr<CVisionStream> m_stream;
    volatile LONG m_bPaused = 0;
    // This camera's acquisition switch; every set switch counts once in the
    // program-wide number of acquiring cameras.
    volatile LONG m_bAcquiring = 0;
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hThread = nullptr;
    // 0 thread running, 1 no thread or ended, 2 the owner let go of the camera
    // while its thread ran: the thread deletes the camera when it ends.
    volatile LONG m_nLife = 1;
    std::string m_modelName;
    volatile LONG m_bMirrorV = 0;
    // BGRA pixels of a frame converted on the acquisition thread.
    std::vector<uint8_t> m_converted;
};
