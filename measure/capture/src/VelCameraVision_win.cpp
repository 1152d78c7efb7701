/*
 * Drives one vision camera through a device object: setters store a value in m_config and mostly
 * write it to the matching device node, while the start and stop methods run a thread that fetches
 * frames. DeviceStart opens a stream and starts the thread; each fetched frame reaches
 * DeliverFrame, which converts or refuses it and hands the rest to OnFrame. Two flags tie the
 * threads together: m_bAcquiring keeps the fetch loop going, and m_nLife decides whether the owner
 * or the thread deletes the camera. A process-wide count of acquiring cameras blocks pixel-format
 * changes while it is above zero. DevicePrepare has to come before frames flow, because it sets
 * the geometry they are checked against.
 */
#include "measure/capture/VelCameraVision.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "measure/capture/CameraFrameCore.h"
#include "measure/capture/Convertor.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VisionCameraCore.h"

namespace {

// Number of cameras in the process whose m_bAcquiring is set. It changes only together with that
// flag, so each camera counts at most once.
volatile LONG g_acquiringCameras = 0;

void DefaultVisionMessage(const wchar_t* text, const wchar_t* caption) { MessageBoxW(nullptr, text, caption, MB_OK); }
VisionMessageFunction g_visionMessage = DefaultVisionMessage;

const char* OnOff(int value, const char* on, const char* off) { return value != 0 ? on : off; }

// Waits for `object` up to `milliseconds` (INFINITE allowed) while serving
// the messages other threads send to this one: a frame thread may sit in a
// synchronous snapshot message to the very thread that waits here.
bool WaitDispatchingSent(HANDLE object, DWORD milliseconds)
{
    // Elapsed time is an unsigned difference, so it survives the tick counter wrapping: a start of
    // 0xFFFFFFF0 and a reading of 0x10 give 32 ms.
    const DWORD start = GetTickCount();
    // With no object the count is 0 and the call becomes a sleep that still serves sent messages;
    // it then ends by returning false.
    const DWORD count = object != nullptr ? 1 : 0;
    for (;;) {
        // Serve what is already waiting first: a look at the queue elsewhere
        // marks it as seen, and the wait below would not wake for it.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD spent = GetTickCount() - start;
            remaining = spent >= milliseconds ? 0 : milliseconds - spent;
        }
        // MWMO_INPUTAVAILABLE makes the wait return for messages already in the queue, not only
        // for new ones.
        const DWORD result = MsgWaitForMultipleObjectsEx(count, count != 0 ? &object : nullptr, remaining,
                                                         QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (count != 0 && result == WAIT_OBJECT_0)
            return true;
        // The index just past the handles means a sent message has arrived. The loop goes round so
        // that the peek serves it, and the remaining time is worked out afresh.
        if (result == WAIT_OBJECT_0 + count)
            continue;
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED)
            return false;
    }
}

// Carries the thread's own reference to the stream, so the stream outlives m_stream being reset
// while the thread is still in a fetch.
struct ThreadStart {
    CVelCameraVision* camera;
    std::shared_ptr<CVisionStream> stream;
};

}  // namespace

// Returns the function that was in place so a caller can put it back. Null restores the message
// box, so g_visionMessage is never null.
VisionMessageFunction SetVisionMessageFunction(VisionMessageFunction function)
{
    const VisionMessageFunction previous = g_visionMessage;
    g_visionMessage = function != nullptr ? function : DefaultVisionMessage;
    return previous;
}

// Exchanging 0 for 0 leaves the value as it is, which makes this an atomic read; the same idiom
// reads the flags below.
LONG GetAcquiringVisionCameras() { return InterlockedCompareExchange(&g_acquiringCameras, 0, 0); }

CVelCameraVision::CVelCameraVision(std::unique_ptr<CVisionDevice> device, int index) : m_device(std::move(device))
{
    // "%s-%d" of the SDK's text (in the ANSI code page) and the list index.
    const std::string base = m_device->Identity();
    std::wstring name;
    // The byte count is passed explicitly, so the length returned has no terminator in it. An
    // empty identity gives 0, and the name is then just the dash and the index, such as "-2".
    const int length = MultiByteToWideChar(CP_ACP, 0, base.data(), static_cast<int>(base.size()), nullptr, 0);
    if (length > 0) {
        name.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_ACP, 0, base.data(), static_cast<int>(base.size()), &name[0], length);
    }
    name += L"-" + std::to_wstring(index);
    SetName(name.c_str());
    bool mirrored = false;
    if (m_device->GetBoolean(VisionImageFormat, "reverseY", &mirrored))
        m_bMirrorV = mirrored ? 1 : 0;
    // Manual-reset and initially unsignalled: the thread sets it as it finishes, and DeviceStart
    // resets it before the next run.
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CVelCameraVision::~CVelCameraVision()
{
    // Deleted directly while its thread still runs: the thread must end first,
    // and it ends once the frame in hand is through.
    if (InterlockedCompareExchange(&m_nLife, 0, 0) == 0) {
        ClearAcquisitionSwitch();
        WaitDispatchingSent(m_hThread, INFINITE);
    }
    ClearAcquisitionSwitch();
    if (m_hThread != nullptr)
        CloseHandle(m_hThread);
    if (m_hStopEvent != nullptr)
        CloseHandle(m_hStopEvent);
    // The stream was created by the device, so it is let go first.
    m_stream.reset();
    m_device.reset();
}

// Needs a camera allocated with new, and the caller must not touch it afterwards. m_nLife is 0
// while a thread runs, 1 once it has ended and 2 when the owner has let go. The acquisition switch
// is left alone here, and the thread ends only after that has been cleared.
void CVelCameraVision::Destroy()
{
    // While the thread runs it owns the last word: it deletes the camera as
    // it ends. Otherwise the camera goes now.
    if (InterlockedCompareExchange(&m_nLife, 2, 0) == 0)
        return;
    delete this;
}

bool CVelCameraVision::IsAcquisitionThreadRunning() const
{
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_nLife), 0, 0) == 0;
}

void CVelCameraVision::SetName(const wchar_t* name)
{
    if (name == nullptr || name[0] == 0) {
        StoreName(nullptr);
        return;
    }
    // Keeps at most 250 characters; a longer name is cut rather than refused.
    std::wstring copy(name, wcsnlen(name, 250));
    StoreName(copy.c_str());
}

// ---- sizes and ranges ----

void CVelCameraVision::GetMaxSize(int* width, int* height)
{
    int64_t w = 0, h = 0;
    if (!m_device->GetIntegerMax(VisionImageFormat, "width", &w))
        w = 0;
    if (!m_device->GetIntegerMax(VisionImageFormat, "height", &h))
        h = 0;
    if (width)
        *width = static_cast<int>(w);
    if (height)
        *height = static_cast<int>(h);
}

void CVelCameraVision::GetImageRect(int* x, int* y, int* width, int* height)
{
    // A zero in either dimension replaces both with the device maximum, so a stored 640 x 0 does
    // not keep its 640. The result stays in m_config, and the offsets are not changed.
    if (m_config.ImageW == 0 || m_config.ImageH == 0)
        GetMaxSize(&m_config.ImageW, &m_config.ImageH);
    if (x)
        *x = m_config.ImageX;
    if (y)
        *y = m_config.ImageY;
    if (width)
        *width = m_config.ImageW;
    if (height)
        *height = m_config.ImageH;
}

void CVelCameraVision::GetShutterRange(int* min, int* max)
{
    double low = 0, high = 0;
    // Without a range from the device the base class supplies one.
    if (!m_device->GetDoubleRange(VisionAcquisition, "exposureTime", &low, &high)) {
        CVelCamera::GetShutterRange(min, max);
        return;
    }
    if (min)
        *min = static_cast<int>(low);
    if (max)
        *max = static_cast<int>(high);
}

void CVelCameraVision::GetGainRange(int* min, int* max)
{
    double low = 0, high = 0;
    if (!m_device->GetDoubleRange(VisionAnalog, "gainRaw", &low, &high)) {
        CVelCamera::GetGainRange(min, max);
        return;
    }
    if (min)
        *min = static_cast<int>(low);
    if (max)
        *max = static_cast<int>(high);
}

int CVelCameraVision::LoadSettings(int index)
{
    LoadConfig(index);
    return 1;
}

int CVelCameraVision::SaveSettings(int index)
{
    SaveConfig(index);
    return 1;
}

// ---- settings ----

int CVelCameraVision::SetMirrorV(int value)
{
    m_config.MirrorV = value;
    m_device->SetBoolean(VisionImageFormat, "reverseY", value != 0);
    // Reads the node back because the device may not have taken the value. DeliverFrame picks the
    // frame format from the real state, on another thread, hence the interlocked store. If the
    // read fails, the last known state stays.
    bool mirrored = false;
    if (m_device->GetBoolean(VisionImageFormat, "reverseY", &mirrored))
        InterlockedExchange(&m_bMirrorV, mirrored ? 1 : 0);
    return 1;
}

int CVelCameraVision::SetMirrorH(int value)
{
    m_config.MirrorH = value;
    m_device->SetBoolean(VisionImageFormat, "reverseX", value != 0);
    return 1;
}

int CVelCameraVision::SetAwb(int value)
{
    m_config.Awb = value;
    m_device->SetSymbol(VisionAnalog, "balanceWhiteAuto", OnOff(value, "Continuous", "Off"));
    // Switching off puts the stored channel values back to 128; the device's balance ratios are
    // not written here.
    if (value == 0) {
        m_config.Red = 128;
        m_config.Green = 128;
        m_config.Blue = 128;
    }
    return 1;
}

// Tries YUV422 only when colour correction is wanted and falls back to BayerRG8 if the device
// refuses it. Returns 0 only when the Bayer format is refused as well.
int CVelCameraVision::SelectPixelFormat(int colorCorrection)
{
    if (colorCorrection != 0 && m_device->SetSymbol(VisionImageFormat, "pixelFormat", "YUV422_8_UYVY"))
        return 1;
    return m_device->SetSymbol(VisionImageFormat, "pixelFormat", "BayerRG8") ? 1 : 0;
}

int CVelCameraVision::SetColorful(int value)
{
    // Refused while any camera in the process acquires, not just this one, and then m_config stays
    // unchanged too.
    if (GetAcquiringVisionCameras() != 0)
        return 0;
    m_config.Colorful = value;
    if (value == 0) {
        m_device->SetSymbol(VisionImageFormat, "pixelFormat", "Mono8");
    } else {
        SelectPixelFormat(m_config.ColorCorrection);
    }
    return 1;
}

int CVelCameraVision::SetColorCorrection(int value)
{
    if (GetAcquiringVisionCameras() != 0)
        return 0;
    m_config.ColorCorrection = value;
    // In mono mode the value is only stored; SetColorful uses it when colour is next switched on.
    if (m_config.Colorful != 0)
        SelectPixelFormat(value);
    return 1;
}

int CVelCameraVision::SetSaturation(int value)
{
    m_config.Saturation = value;
    m_device->SetInteger(VisionImageProcessing, "saturation", visioncore::SaturationNodeValue(value));
    return 1;
}

int CVelCameraVision::SetBrightness(int value)
{
    m_config.Brightness = value;
    m_device->SetInteger(VisionImageProcessing, "brightness", visioncore::BrightnessNodeValue(value));
    return 1;
}

int CVelCameraVision::SetContrast(int value)
{
    m_config.Contrast = value;
    m_device->SetInteger(VisionImageProcessing, "contrast", visioncore::ContrastNodeValue(value));
    return 1;
}

int CVelCameraVision::SetHue(int value)
{
    m_config.Hue = value;
    m_device->SetInteger(VisionImageProcessing, "hue", visioncore::HueNodeValue(value));
    return 1;
}

int CVelCameraVision::SetSharpness(int value)
{
    m_config.Sharpness = value;
    // Sharpening is enabled and taken off automatic before the number is written, so that the
    // manual value is the one in force.
    m_device->SetSymbol(VisionImageProcessing, "sharpnessEnable", "On");
    m_device->SetBoolean(VisionImageProcessing, "sharpnessAuto", false);
    m_device->SetInteger(VisionImageProcessing, "sharpness", visioncore::SharpnessNodeValue(value));
    return 1;
}

int CVelCameraVision::SetGamma(int value)
{
    m_config.Gamma = value;
    m_device->SetDouble(VisionAnalog, "gamma", visioncore::GammaNodeValue(value));
    return 1;
}

int CVelCameraVision::SetGammaEnabled(int value)
{
    // Only stored in m_config; no device node is written.
    m_config.GammaEnabled = value;
    return 1;
}

int CVelCameraVision::SetBalanceRatio(const char* channel, int value)
{
    // The selector must come first: balanceRatio applies to whichever channel is selected at that
    // moment.
    m_device->SetSymbol(VisionAnalog, "balanceRatioSelector", channel);
    m_device->SetDouble(VisionAnalog, "balanceRatio", visioncore::BalanceRatioNodeValue(value));
    return 1;
}

int CVelCameraVision::SetRed(int value)
{
    m_config.Red = value;
    return SetBalanceRatio("Red", value);
}

int CVelCameraVision::SetGreen(int value)
{
    m_config.Green = value;
    return SetBalanceRatio("Green", value);
}

int CVelCameraVision::SetBlue(int value)
{
    m_config.Blue = value;
    return SetBalanceRatio("Blue", value);
}

int CVelCameraVision::SetShutter(int value)
{
    m_config.Shutter = value;
    m_device->SetDouble(VisionAcquisition, "exposureTime", value);
    return 1;
}

int CVelCameraVision::SetGain(int value)
{
    m_config.Gain = value;
    m_device->SetDouble(VisionAnalog, "gainRaw", value);
    return 1;
}

int CVelCameraVision::SetAGC(int value)
{
    m_config.AGC = value;
    m_device->SetSymbol(VisionAnalog, "gainAuto", OnOff(value, "Continuous", "Off"));
    return 1;
}

int CVelCameraVision::SetAEC(int value)
{
    m_config.AEC = value;
    m_device->SetSymbol(VisionAcquisition, "exposureAuto", OnOff(value, "Continuous", "Off"));
    return 1;
}

int CVelCameraVision::SetTrigger(int value)
{
    m_config.Trigger = value;
    // The source is chosen before the mode goes on, so triggering does not start on another input.
    // Switching off leaves the source as it was.
    if (value != 0)
        m_device->SetSymbol(VisionAcquisition, "triggerSource", "Line1");
    m_device->SetSymbol(VisionAcquisition, "triggerMode", OnOff(value, "On", "Off"));
    return 1;
}

void CVelCameraVision::SetTimeout(int value)
{
    m_config.Timeout = value;
    // The value goes to the device as its trigger delay; it does not affect how long a frame fetch
    // waits.
    m_device->SetDouble(VisionAcquisition, "triggerDelay", value);
}

int CVelCameraVision::SetHalfClock(int value)
{
    m_config.HalfClock = value;
    return 1;
}

int CVelCameraVision::SetBayerInterpolation(int method)
{
    m_config.BayerDecode = method;
    return 1;
}

int CVelCameraVision::GetSerialNumber(char*) { return 0; }
int CVelCameraVision::SetSerialNumber(int) { return 0; }

void CVelCameraVision::SetDotFilterThreshold(int value)
{
    // The value is kept twice: in the base class and in m_config, which the getter reads.
    CVelCamera::SetDotFilterThreshold(value);
    m_config.DotFilterThreshold = value;
}
int CVelCameraVision::GetDotFilterThreshold() { return m_config.DotFilterThreshold; }
void CVelCameraVision::SetDotFilterEnabled(int value)
{
    CVelCamera::SetDotFilterEnabled(value);
    m_config.DotFilterEnabled = value;
}
int CVelCameraVision::GetDotFilterEnabled() { return m_config.DotFilterEnabled; }

int CVelCameraVision::ConfigureRecorder()
{
    if (m_pRecorder == nullptr)
        return 0;
    return CVelCamera::ConfigureRecorder();
}

// ---- the life cycle ----

int CVelCameraVision::DeviceOpen() { return m_device->Connect() ? 1 : 0; }

int CVelCameraVision::DevicePrepare()
{
    int width = 0, height = 0;
    // The size stored here is what DeliverFrame measures every frame against.
    GetImageRect(nullptr, nullptr, &width, &height);
    m_nWidth = width;
    m_nHeight = height;
    SetColorful(m_config.Colorful);
    return 1;
}

void CVelCameraVision::ClearAcquisitionSwitch()
{
    // The exchange returns the old flag, so only the call that really turns it off lowers the
    // count. Repeated calls, as in DeviceStop followed by the destructor, are harmless.
    if (InterlockedExchange(&m_bAcquiring, 0) != 0)
        InterlockedDecrement(&g_acquiringCameras);
}

// Returns nothing about the outcome: after a timeout the thread may still run, so callers that
// care must ask IsAcquisitionThreadRunning again.
void CVelCameraVision::WaitForThread(DWORD milliseconds)
{
    // The thread's handle rather than its stop event: the handle is signalled
    // only once the thread has also given up its claim on the camera.
    if (!IsAcquisitionThreadRunning())
        return;
    WaitDispatchingSent(m_hThread, milliseconds);
}

int CVelCameraVision::DeviceStart()
{
    // A thread that outlived the last stop ends with the frame in hand.
    if (IsAcquisitionThreadRunning())
        WaitForThread(1000);
    // A second thread must not start beside the first, so the start fails if the old one is still
    // there after a second.
    if (IsAcquisitionThreadRunning())
        return 0;
    // Raised before the thread exists, because the loop in RunAcquisition ends at once when it
    // finds the flag at 0.
    if (InterlockedExchange(&m_bAcquiring, 1) == 0)
        InterlockedIncrement(&g_acquiringCameras);
    InterlockedExchange(&m_bPaused, 0);
    bool grabbing = m_stream != nullptr;
    if (!grabbing) {
        std::shared_ptr<CVisionStream> stream = m_device->CreateStream();
        if (stream != nullptr && stream->StartGrabbing()) {
            m_stream = stream;
            grabbing = true;
        }
    }
    // Read before the thread starts, since DeliverFrame uses the name there without a lock.
    m_modelName = m_device->ModelName();
    if (!grabbing) {
        // Nothing acquires for this camera, so its switch must not hold back the
        // pixel-format changes of the others.
        ClearAcquisitionSwitch();
        g_visionMessage(L"The camera is playing in other places", L"warn");
        return 0;
    }
    if (m_hThread != nullptr) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    ResetEvent(m_hStopEvent);
    // Must precede CreateThread. A thread that ended quickly would otherwise finish before the 0
    // was written, and the camera would count as running for good.
    InterlockedExchange(&m_nLife, 0);
    ThreadStart* start = new ThreadStart{this, m_stream};
    m_hThread = CreateThread(nullptr, 0, AcquisitionThread, start, 0, nullptr);
    if (m_hThread == nullptr) {
        delete start;
        // No thread exists to do the final delete, so the claim is taken back; otherwise Destroy
        // would leave the camera to a thread that never ran.
        InterlockedExchange(&m_nLife, 1);
        ClearAcquisitionSwitch();
        return 0;
    }
    return 1;
}

int CVelCameraVision::DeviceResume()
{
    InterlockedExchange(&m_bPaused, 0);
    return 1;
}

int CVelCameraVision::DevicePause()
{
    // The thread goes on fetching while paused; DeliverFrame drops the frames.
    InterlockedExchange(&m_bPaused, 1);
    return 1;
}

int CVelCameraVision::DeviceStop()
{
    if (InterlockedCompareExchange(&m_bAcquiring, 0, 0) != 0) {
        // Pausing first keeps new frames from going downstream while the one in hand finishes.
        InterlockedExchange(&m_bPaused, 1);
        // Lets a frame in progress through, serving its snapshot if it sends one.
        WaitDispatchingSent(nullptr, 400);
        ClearAcquisitionSwitch();
        WaitForThread(1000);
    }
    if (m_stream != nullptr) {
        m_stream->StopGrabbing();
        // Drops only this object's reference. A thread that outlasted the wait still holds its
        // own, and the next DeviceStart waits for it again.
        m_stream.reset();
    }
    return 1;
}

int CVelCameraVision::DeviceClose()
{
    // Goes by the model name that DeviceStart stored, and must come before the disconnect because
    // it writes to the device.
    if (visioncore::IsBottomUpBayerModel(m_modelName.c_str())) {
        m_device->SetSymbol(VisionImageFormat, "pixelFormat", "BayerGB8");
    }
    m_device->Disconnect();
    return 1;
}

// ---- the acquisition thread ----

DWORD WINAPI CVelCameraVision::AcquisitionThread(void* parameter)
{
    ThreadStart* start = static_cast<ThreadStart*>(parameter);
    CVelCameraVision* camera = start->camera;
    std::shared_ptr<CVisionStream> stream = std::move(start->stream);
    delete start;
    camera->RunAcquisition(std::move(stream));
    // Comes before the exchange below: once m_nLife is 1 the owner may delete the camera, so
    // nothing may touch it after that.
    SetEvent(camera->m_hStopEvent);
    // The owner may have let go of the camera while this thread ran.
    if (InterlockedCompareExchange(&camera->m_nLife, 1, 0) == 2)
        delete camera;
    return 0;
}

void CVelCameraVision::RunAcquisition(std::shared_ptr<CVisionStream> stream)
{
    // The switch is looked at only between fetches, so a stop takes effect after the current fetch
    // returns.
    while (InterlockedCompareExchange(&m_bAcquiring, 0, 0) != 0) {
        stream->FetchFrame(500, DeliverFrame, this);
    }
}

void CVelCameraVision::DeliverFrame(void* context, const CVisionFrame& frame)
{
    CVelCameraVision* camera = static_cast<CVelCameraVision*>(context);
    const int format = visioncore::FrameFormatFor(frame.pixelFormat, camera->m_modelName.c_str(),
                                                  InterlockedCompareExchange(&camera->m_bMirrorV, 0, 0) != 0);
    if (InterlockedCompareExchange(&camera->m_bPaused, 0, 0) != 0)
        return;
    const void* data = frame.data;
    uint32_t size = frame.size;
    // Code 0 means 32-bit BGRA to everything downstream: the wider and RGB
    // formats become that here, any other unlisted format is refused.
    if (format == 0 && visioncore::ConvertedSourceBytes(frame.pixelFormat) != 0) {
        // Worked out in 64 bits so that large sizes cannot wrap: 32768 x 16384 x 4 is 2147483648,
        // one above the limit, and is refused.
        const uint64_t bytes = static_cast<uint64_t>(frame.width) * frame.height * 4;
        if (bytes > 0x7FFFFFFFu)
            return;
        // The buffer is kept between frames to save allocations, and the next converted frame
        // overwrites it.
        camera->m_converted.resize(static_cast<size_t>(bytes));
        if (!visioncore::ConvertToBgra(frame.pixelFormat, static_cast<const uint8_t*>(frame.data), frame.size,
                                       frame.width, frame.height, camera->m_converted.data())) {
            return;
        }
        data = camera->m_converted.data();
        size = static_cast<uint32_t>(bytes);
    } else if (format == 0) {
        return;
    }
    // Everything after this reads the frame with the prepared geometry; a
    // frame of another size (the camera's own width below its maximum, say)
    // would be read past its end.
    if (!visioncore::FrameFitsGeometry(frame.width, frame.height, size, camera->m_nWidth, camera->m_nHeight,
                                       camcore::FrameBytesPerPixel(format))) {
        return;
    }
    // The pointer leads into the fetched frame or into m_converted, so OnFrame works on memory it
    // does not own.
    camera->OnFrame(const_cast<void*>(data), format);
}
