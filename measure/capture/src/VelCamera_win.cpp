/*
 * Holds the behaviour shared by cameras: fixed answers for features a camera lacks, stored
 * settings, the effect chain, the life cycle, recording and the per-frame routine. Callers mostly
 * leave flags behind, and OnFrame collects them, plans the frame, alters the pixels and passes
 * them to the recorder, the snapshot and the owner. m_csState guards the requests, modes, timers
 * and pattern, while m_csEffect guards the list of effects. Open must succeed before Start, and
 * Stop has to come before Close, because Close clears the flag that Stop checks first.
 */
#include "measure/capture/VelCamera.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "measure/capture/CameraShellLink.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/Convertor.h"
#include "Quadrel/EffectFactory.h"
#include "measure/capture/VelAudioFactory.h"
#include "measure/capture/VelCameraFactory.h"
#include "StateLock_win.h"

// Returns false only when memory runs out, and then leaves the old data, count and capacity as
// they were. Slots gained by growing hold no defined value for pointer types, so the caller must
// fill them before reading.
template <class T>
bool GrowArray<T>::SetSize(int32_t count)
{
    // Frees the array itself but not what its pointers refer to; the owner of the elements deletes
    // those first.
    if (count <= 0) {
        delete[] m_pData;
        m_pData = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
        return true;
    }
    if (count > m_nCapacity) {
        // Capacity doubles, starting at 32, unless more is asked for: from 0 a count of 1 gives
        // 32, a count of 33 then gives 64, and a jump from 32 to 100 gives exactly 100.
        int32_t grown = m_nCapacity + (m_nCapacity == 0 ? 32 : m_nCapacity);
        int32_t capacity = count > grown ? count : grown;
        T* data = new (std::nothrow) T[capacity];
        if (data == nullptr)
            return false;
        // The old elements are copied before their array is freed, and the members change only
        // after the allocation has succeeded.
        for (int32_t i = 0; i < m_nCount; ++i)
            data[i] = m_pData[i];
        delete[] m_pData;
        m_pData = data;
        m_nCapacity = capacity;
    }
    m_nCount = count;
    return true;
}

// SetSize is defined in a source file, so other sources can link only to the element types
// instantiated here. A new element type needs its own line.
template struct GrowArray<CVelEffectEntry*>;
template struct GrowArray<CVelCamera*>;
struct MediaTypeEntry;
template struct GrowArray<MediaTypeEntry*>;
template struct GrowArray<CAudioInput*>;
template struct GrowArray<CAudioDevice*>;

namespace {

// Null for a missing or empty text: the camera keeps no empty name or path.
wchar_t* CopyUnlessEmpty(const wchar_t* text)
{
    if (text == nullptr || text[0] == 0)
        return nullptr;
    const size_t length = std::wcslen(text);
    // The extra element is for the terminating zero. The caller owns the copy and frees it with
    // delete[].
    wchar_t* copy = new wchar_t[length + 1];
    std::memcpy(copy, text, (length + 1) * sizeof(wchar_t));
    return copy;
}

// The program's settings; a camera made before the configuration exists
// (tests, tools) sees the defaults.
const CConfiguration& Settings()
{
    if (g_pConfiguration != nullptr)
        return *g_pConfiguration;
    // Built on the first call that finds no configuration and kept until the program ends, so the
    // returned reference stays valid.
    static CConfiguration defaults;
    return defaults;
}

}  // namespace

CVelCamera::CVelCamera()
{
    InitializeCriticalSection(&m_csEffect);
    InitializeCriticalSection(&m_csState);
    // Points at the frame image from the start, because ConvertCurrent compares this pointer with
    // it and RunPattern does nothing while it is null.
    m_pCurrentImage = &m_imgFrame;
}

CVelCamera::~CVelCamera()
{
    delete[] m_pszName;
    delete[] m_pszDevicePath;
    m_imgWork.Clear();
    // The camera owns a recorder nobody collected.
    if (m_pRecorder != nullptr)
        CConvertor::Release(m_pRecorder);
    // Releases only the array of pointers. The entries and their effect instances are destroyed by
    // Close, which must have run by now.
    m_effects.SetSize(0);
    DeleteCriticalSection(&m_csEffect);
    DeleteCriticalSection(&m_csState);
}

void CVelCamera::ShowSettingsDialog(HWND, int) {}
void CVelCamera::ShowSetupDialog() {}
int CVelCamera::NeedsSetupDialog() { return 0; }
// Either output pointer may be null, and that value is then skipped. The rectangle, shutter and
// gain getters below follow the same rule.
void CVelCamera::GetMaxSize(int* width, int* height)
{
    if (width)
        *width = 752;
    if (height)
        *height = 480;
}
void CVelCamera::GetImageRect(int* x, int* y, int* width, int* height)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (width)
        *width = 752;
    if (height)
        *height = 480;
}
int CVelCamera::SupportsFeature1() { return 0; }
int CVelCamera::SupportsFeature2() { return 0; }
int CVelCamera::SupportsAGC() { return 0; }
int CVelCamera::SupportsAEC() { return 0; }
void CVelCamera::GetShutterRange(int* min, int* max)
{
    if (min)
        *min = 0;
    if (max)
        *max = 1200;
}
void CVelCamera::GetGainRange(int* min, int* max)
{
    if (min)
        *min = 0;
    if (max)
        *max = 1200;
}
int CVelCamera::GetOptionCount() { return 0; }
int CVelCamera::GetDeviceKind() { return CameraDeviceBuiltIn; }
int CVelCamera::HasSpecialSettings() { return 0; }
int CVelCamera::GetModelCode() { return 1; }
int CVelCamera::LoadSettings(int) { return 0; }
int CVelCamera::SaveSettings(int) { return 0; }
// Comparing with 0 and exchanging for 0 never changes the value, so this is an atomic read that
// matches the atomic write in SetEffectChainOn.
int CVelCamera::IsEffectChainOn() { return InterlockedCompareExchange(&m_nEffectChainOn, 0, 0); }

// The argument must be the exact name of a member of m_config: CAMERA_SETTING(Gain) produces
// GetGain, which returns m_config.Gain.
#define CAMERA_SETTING(Name)                                                                                           \
    int CVelCamera::Get##Name() { return m_config.Name; }
CAMERA_SETTING(MirrorV)
CAMERA_SETTING(MirrorH)
CAMERA_SETTING(Awb)
CAMERA_SETTING(Colorful)
CAMERA_SETTING(ColorCorrection)
CAMERA_SETTING(Saturation)
CAMERA_SETTING(Brightness)
CAMERA_SETTING(Contrast)
CAMERA_SETTING(Hue)
CAMERA_SETTING(Sharpness)
CAMERA_SETTING(Gamma)
CAMERA_SETTING(GammaEnabled)
CAMERA_SETTING(Red)
CAMERA_SETTING(Green)
CAMERA_SETTING(Blue)
CAMERA_SETTING(Shutter)
CAMERA_SETTING(Gain)
CAMERA_SETTING(AGC)
CAMERA_SETTING(AEC)
CAMERA_SETTING(SubSample)
CAMERA_SETTING(VGA)
CAMERA_SETTING(Trigger)
CAMERA_SETTING(SaveTrigger)
CAMERA_SETTING(Timeout)
CAMERA_SETTING(DoubleTrans)
CAMERA_SETTING(TransBits)
CAMERA_SETTING(SyncH)
CAMERA_SETTING(SyncV)
CAMERA_SETTING(HalfClock)
CAMERA_SETTING(EnablePreview)
#undef CAMERA_SETTING

int CVelCamera::GetBayerInterpolation() { return 0; }
// The frame routine reads the flag once per frame, so a change reaches the next frame that gets
// that far. The result is 1 whatever the value.
int CVelCamera::SetEffectChainOn(int on)
{
    InterlockedExchange(&m_nEffectChainOn, on);
    return 1;
}

// These setters only store the value, without a range check and without touching the device, and
// return 0.
#define CAMERA_SETTER(Name)                                                                                            \
    int CVelCamera::Set##Name(int value)                                                                               \
    {                                                                                                                  \
        m_config.Name = value;                                                                                         \
        return 0;                                                                                                      \
    }
CAMERA_SETTER(MirrorV)
CAMERA_SETTER(MirrorH)
CAMERA_SETTER(Awb)
CAMERA_SETTER(Colorful)
CAMERA_SETTER(ColorCorrection)
CAMERA_SETTER(Saturation)
CAMERA_SETTER(Brightness)
CAMERA_SETTER(Contrast)
CAMERA_SETTER(Hue)
CAMERA_SETTER(Sharpness)
CAMERA_SETTER(Gamma)
CAMERA_SETTER(GammaEnabled)
CAMERA_SETTER(Red)
CAMERA_SETTER(Green)
CAMERA_SETTER(Blue)
CAMERA_SETTER(Shutter)
CAMERA_SETTER(Gain)
CAMERA_SETTER(AGC)
CAMERA_SETTER(AEC)
CAMERA_SETTER(Trigger)
CAMERA_SETTER(SaveTrigger)
CAMERA_SETTER(HalfClock)
#undef CAMERA_SETTER

void CVelCamera::SetImageRect(int x, int y, int width, int height)
{
    m_config.ImageX = x;
    m_config.ImageY = y;
    m_config.ImageW = width;
    m_config.ImageH = height;
}

// The same plain store for settings whose setters return nothing.
#define CAMERA_STORE(Name)                                                                                             \
    void CVelCamera::Set##Name(int value) { m_config.Name = value; }
CAMERA_STORE(SubSample)
CAMERA_STORE(VGA)
CAMERA_STORE(Timeout)
CAMERA_STORE(TransBits)
CAMERA_STORE(DoubleTrans)
CAMERA_STORE(SyncH)
CAMERA_STORE(SyncV)
CAMERA_STORE(EnablePreview)
#undef CAMERA_STORE

void CVelCamera::ChangeProductId() {}
int CVelCamera::SetBayerInterpolation(int) { return 1; }

int CVelCamera::WriteRegister(int, int, int) { return 0; }
// The output is set to 0 even though nothing is read, so a caller never goes on with an
// uninitialised variable.
int CVelCamera::ReadRegister(int, int* value, int)
{
    if (value)
        *value = 0;
    return 0;
}
int CVelCamera::WriteProperty(int, int) { return 0; }
int CVelCamera::ReadProperty(int, int* value)
{
    if (value)
        *value = 0;
    return 0;
}
int CVelCamera::SendCommand(int, int) { return 0; }
void CVelCamera::SetCrossX(int, int) {}
void CVelCamera::SetCrossY(int, int) {}
void CVelCamera::SetCrossRX(int, int) {}
void CVelCamera::SetCrossRY(int, int) {}
// Sixteen crosses, 0 to 15, have a visibility flag. Any other index stores nothing, yet the index
// is returned all the same, so the result does not tell whether the call took effect.
int CVelCamera::SetCrossShow(int cross, int show)
{
    if (cross >= 0 && cross <= 15)
        m_nCrossShow[cross] = show;
    return cross;
}
void CVelCamera::SetCrossColor(int, uint32_t) {}
int CVelCamera::GetCrossX(int, int* value)
{
    if (value)
        *value = 0;
    return 0;
}
int CVelCamera::GetCrossY(int, int* value)
{
    if (value)
        *value = 0;
    return 0;
}
int CVelCamera::GetCrossRX(int, int* value)
{
    if (value)
        *value = 0;
    return 0;
}
int CVelCamera::GetCrossRY(int, int* value)
{
    if (value)
        *value = 0;
    return 0;
}
// Returns 1 even for an index outside 0 to 15, and then leaves the output untouched, so the caller
// should give it a value beforehand.
int CVelCamera::GetCrossShow(int cross, int* show)
{
    if (show != nullptr && cross >= 0 && cross <= 15)
        *show = m_nCrossShow[cross];
    return 1;
}
int CVelCamera::GetCrossColor(int, uint32_t* argb)
{
    if (argb)
        *argb = 0;
    return 0;
}
int CVelCamera::IsModelQ014() { return 0; }
void CVelCamera::SetProperty234() {}
void CVelCamera::SetDotFilterThreshold(int value) { m_nDotFilterThreshold = value; }
int CVelCamera::GetDotFilterThreshold() { return m_nDotFilterThreshold; }
void CVelCamera::SetDotFilterEnabled(int value) { m_nDotFilterEnabled = value; }
int CVelCamera::GetDotFilterEnabled() { return m_nDotFilterEnabled; }
// The device steps called by the life cycle below. Open accepts only 1 as success, and Start keeps
// the answer of DeviceStart as the started flag.
int CVelCamera::DeviceOpen() { return 1; }
int CVelCamera::DeviceClose() { return 1; }
int CVelCamera::DevicePrepare() { return 1; }
int CVelCamera::DeviceStart() { return 1; }
int CVelCamera::DeviceResume() { return 1; }
int CVelCamera::DevicePause() { return 1; }
int CVelCamera::DeviceStop() { return 1; }
// With null here, OnFrame writes nothing to a recorder that is in raw mode.
const void* CVelCamera::GetRawFrameData() { return nullptr; }

// ---- names, requests and modes ----

void CVelCamera::StoreName(const wchar_t* name)
{
    // The old text is freed before the new one is copied, so the argument must not be the stored
    // name itself.
    delete[] m_pszName;
    m_pszName = CopyUnlessEmpty(name);
}

void CVelCamera::SetDevicePath(const wchar_t* path)
{
    StateLock lock(&m_csState);
    delete[] m_pszDevicePath;
    m_pszDevicePath = CopyUnlessEmpty(path);
}

void CVelCamera::RequestSnapshot()
{
    // Only leaves a flag, which OnFrame takes and clears. Several requests before the next frame
    // therefore give one snapshot.
    StateLock lock(&m_csState);
    m_bSnapshotRequest = 1;
}

void CVelCamera::SetAutoSnap(int on)
{
    StateLock lock(&m_csState);
    // With an interval of 5000 and a clock at 3000 the unsigned subtraction wraps round, and the
    // clock minus the last time still comes to 5000. Set the interval before switching on, because
    // the last time is worked out from the interval in force at this moment.
    m_bAutoSnap = on;
    // The first automatic snapshot comes with the next frame. A last time of
    // 0 would not do that in the first seconds after the machine starts, when
    // the millisecond clock is still below the interval.
    m_timers.lastAutoSnap = CameraNow() - m_timers.autoSnapInterval;
    m_nLastAutoSnapTime = m_timers.lastAutoSnap;
}

void CVelCamera::SetAutoSnapInterval(int ms)
{
    StateLock lock(&m_csState);
    // The value is kept twice, and both copies must change together: frame planning is handed the
    // one in m_timers.
    m_nAutoSnapInterval = static_cast<uint32_t>(ms);
    m_timers.autoSnapInterval = static_cast<uint32_t>(ms);
}

void CVelCamera::RequestStartRecording(int on)
{
    // Recording does not start here. OnFrame takes the flag and calls StartRecording itself, so
    // the recorder is created on the thread that delivers frames.
    StateLock lock(&m_csState);
    m_bStartRecordingRequest = on;
}

int CVelCamera::IsStartRecordingRequested()
{
    StateLock lock(&m_csState);
    return m_bStartRecordingRequest;
}

void CVelCamera::SetTriggerMode(int on)
{
    // OnFrame copies this and the following modes under the same lock, so a change takes effect
    // with the next frame planned.
    StateLock lock(&m_csState);
    m_bTriggerMode = on;
}

void CVelCamera::SetTriggerSave(int on)
{
    StateLock lock(&m_csState);
    m_bTriggerSave = on;
}

void CVelCamera::SetDeadPixelRemoval(int on)
{
    StateLock lock(&m_csState);
    m_bDeadPixelRemoval = on;
}

void CVelCamera::SetPatternMode(int mode)
{
    StateLock lock(&m_csState);
    m_nPatternMode = mode;
}

void CVelCamera::SetPatternInterval(int ms)
{
    StateLock lock(&m_csState);
    m_timers.patternInterval = static_cast<uint32_t>(ms);
}

void CVelCamera::SetPatternEnabled(int on)
{
    StateLock lock(&m_csState);
    m_bPatternEnabled = on;
}

Quadrel::CPatternBridge* CVelCamera::GetPatternBridge()
{
    StateLock lock(&m_csState);
    return m_pPatternBridge;
}

Quadrel::CPattern* CVelCamera::GetPatternInstance()
{
    // The lock covers only the reading of the pointer. The camera keeps ownership, and SetPattern
    // or Close may destroy the instance later.
    StateLock lock(&m_csState);
    return m_pPattern;
}

void CVelCamera::SetPattern(Quadrel::CPatternBridge* bridge, HKEY settings)
{
    StateLock lock(&m_csState);
    // Setting the same bridge again keeps the running instance and does not reload its settings.
    if (bridge == m_pPatternBridge)
        return;
    // The instance has to go back to the bridge that created it, so this comes before the bridge
    // pointer is replaced.
    if (m_pPattern != nullptr && m_pPatternBridge != nullptr)
        m_pPatternBridge->DestroyInstance(m_pPattern);
    m_pPattern = nullptr;
    m_pPatternBridge = bridge;
    if (bridge == nullptr)
        return;
    Quadrel::CPattern* pattern = nullptr;
    // Any result other than 1 leaves the camera with a bridge but no pattern, and RunPattern then
    // does nothing.
    if (bridge->CreateInstance(&pattern) == 1)
        m_pPattern = pattern;
    if (settings != nullptr && m_pPattern != nullptr)
        m_pPattern->LoadSettings(settings);
}

void CVelCamera::RunPattern(int kind, uint64_t frame)
{
    // Held during the whole of Process, so that SetPattern and Close cannot destroy the instance
    // while it is working on the image.
    StateLock lock(&m_csState);
    if (m_pPattern == nullptr || m_pCurrentImage == nullptr)
        return;
    // The frame number travels as its low and high 32 bits: frame 0x100000002 is passed as 2 and
    // 1.
    m_pPattern->Process(m_pCurrentImage, kind, static_cast<int>(frame & 0xFFFFFFFFu), static_cast<int>(frame >> 32));
}

void CVelCamera::NotifyPatternWindow()
{
    StateLock lock(&m_csState);
    if (m_pPattern == nullptr || m_pCurrentImage == nullptr)
        return;
    m_pPattern->SetMainWindow(GetCameraMainWindow());
}

// ---- effect chain ----

int CVelCamera::GetEffectCount()
{
    StateLock lock(&m_csEffect);
    return m_effects.m_nCount;
}

CVelEffectEntry* CVelCamera::GetEffect(int index)
{
    // An index outside the list gives null. The entry still belongs to the camera and is deleted
    // by RemoveMarkedEffects or Close.
    StateLock lock(&m_csEffect);
    if (index < 0 || index >= m_effects.m_nCount)
        return nullptr;
    return m_effects.m_pData[index];
}

int CVelCamera::AddEffect(Quadrel::CEffect* instance, Quadrel::CEffectBridge* bridge)
{
    // Returns the number of effects afterwards. If memory runs out the number is unchanged, and
    // the instance has not been taken over, so it remains the caller's to destroy.
    CVelCameraFactoryObserver* observer = m_pOwner != nullptr ? m_pOwner->m_pObserver : nullptr;
    StateLock lock(&m_csEffect);
    CVelEffectEntry* entry = new (std::nothrow) CVelEffectEntry{bridge, instance, 0};
    if (entry == nullptr)
        return m_effects.m_nCount;
    const int32_t count = m_effects.m_nCount;
    if (!m_effects.SetSize(count + 1)) {
        delete entry;
        return count;
    }
    m_effects.m_pData[count] = entry;
    // Called when the entry is already in the list and with the effect lock held, so a handler
    // must not wait for another thread that needs this lock.
    if (observer != nullptr)
        observer->OnEffectAdded(entry);
    return m_effects.m_nCount;
}

void CVelCamera::RemoveMarkedEffects()
{
    CVelCameraFactoryObserver* observer = m_pOwner != nullptr ? m_pOwner->m_pObserver : nullptr;
    StateLock lock(&m_csEffect);
    // Each pass removes the first marked entry and searches again from the start, because removal
    // shifts the later ones. With the second and fourth of A, B, C, D marked, the list becomes A,
    // C, D and then A, C.
    for (;;) {
        int32_t found = -1;
        for (int32_t i = 0; i < m_effects.m_nCount; ++i) {
            if (m_effects.m_pData[i] != nullptr && m_effects.m_pData[i]->remove) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return;
        CVelEffectEntry* entry = m_effects.m_pData[found];
        // The observer hears of the removal while the entry and its instance still exist.
        if (observer != nullptr)
            observer->OnEffectRemoved(entry);
        if (entry->bridge != nullptr && entry->instance != nullptr)
            entry->bridge->DestroyInstance(entry->instance);
        delete entry;
        for (int32_t i = found; i + 1 < m_effects.m_nCount; ++i)
            m_effects.m_pData[i] = m_effects.m_pData[i + 1];
        --m_effects.m_nCount;
    }
}

int CVelCamera::RunEffectChain()
{
    // Format 0 with the flag already true means the frame counts as BGRA, so no conversion takes
    // place.
    bool converted = true;
    return RunEffectChainOn(0, &converted);
}

int CVelCamera::RunEffectChainOn(int format, bool* converted)
{
    StateLock lock(&m_csEffect);
    const int count = m_effects.m_nCount;
    // Without effects the frame is not converted here; the caller's flag stays as it was, and a
    // later user converts if needed.
    if (count <= 0)
        return 0;
    // Effects read and write four bytes a pixel: a narrower frame becomes
    // BGRA first, decided under the lock so a chain that grows meanwhile
    // never sees the raw bytes.
    ConvertCurrent(format, converted);
    m_imgWork.Create(m_nWidth, m_nHeight);
    // The conversion may already have happened when this returns 0. The caller learns of it
    // through the flag, not through the result.
    if (!m_imgWork.IsValid() || !m_imgFrame.IsValid())
        return 0;
    // The effects alternate between the two images, each reading what the one before it wrote. The
    // image returned becomes the current one, which the pattern, the recorder and the snapshot
    // then use.
    m_pCurrentImage = camcore::RunPingPong(&m_imgFrame, &m_imgWork, count,
                                           [this](int i, Quadrel::CImage* destination, Quadrel::CImage* source) {
                                               CVelEffectEntry* entry = m_effects.m_pData[i];
                                               if (entry != nullptr && entry->instance != nullptr)
                                                   entry->instance->Process(destination, source, 0, 0);
                                           });
    return count;
}

void CVelCamera::ConvertCurrent(int format, bool* converted)
{
    // The flag belongs to one frame and makes repeated calls harmless: if dead-pixel removal has
    // converted the frame, the later calls for the recorder and the snapshot return here.
    if (*converted)
        return;
    *converted = true;
    if (format == 0)
        return;
    // Only the frame image can hold an unconverted frame: effects have made
    // any other current image from converted pixels.
    if (m_pCurrentImage == &m_imgFrame)
        m_imgFrame.ConvertToRGB32(format);
}

// ---- the life cycle ----

int CVelCamera::Open()
{
    // The dead-pixel map is loaded before the device is opened, and opening goes on whatever comes
    // of it.
    const CConfiguration& settings = Settings();
    if (settings.m_pszProgramDir != nullptr) {
        std::wstring path = settings.m_pszProgramDir;
        path += L"\\removepixels.bin";
        m_blackRemover.LoadMap(path.c_str());
    }
    if (DeviceOpen() != 1)
        return 0;
    // The settings hold eight crosses, fewer than the sixteen that SetCrossShow accepts; the
    // others keep their flags.
    for (int i = 0; i < 8; ++i) {
        SetCrossColor(i, settings.m_nCrossColor[i]);
        SetCrossX(i, settings.m_nCrossX[i]);
        SetCrossY(i, settings.m_nCrossY[i]);
        SetCrossRX(i, settings.m_nCrossRX[i]);
        SetCrossRY(i, settings.m_nCrossRY[i]);
        SetCrossShow(i, settings.m_nCrossShow[i]);
    }
    // Set last, so a failed open leaves Prepare, Start, Resume, Pause and Stop refusing to work.
    m_bOpened = 1;
    return 1;
}

void CVelCamera::Close()
{
    // Cleared first, so that Start and Resume are refused while the effects and the pattern are
    // being taken down.
    m_bOpened = 0;
    DeviceClose();
    {
        // The inner block releases the effect lock before the state lock is taken, so the two are
        // not held together here.
        StateLock lock(&m_csEffect);
        for (int32_t i = 0; i < m_effects.m_nCount; ++i) {
            CVelEffectEntry* entry = m_effects.m_pData[i];
            if (entry == nullptr)
                continue;
            if (entry->bridge != nullptr && entry->instance != nullptr)
                entry->bridge->DestroyInstance(entry->instance);
            delete entry;
        }
        m_effects.SetSize(0);
    }
    StateLock lock(&m_csState);
    if (m_pPattern != nullptr && m_pPatternBridge != nullptr)
        m_pPatternBridge->DestroyInstance(m_pPattern);
    m_pPattern = nullptr;
    m_pPatternBridge = nullptr;
}

int CVelCamera::Prepare() { return m_bOpened ? DevicePrepare() : 0; }

int CVelCamera::Start()
{
    if (!m_bOpened)
        return 0;
    // Saving on a trigger needs the trigger itself, so it is switched on before the device starts.
    if (GetSaveTrigger() != 0)
        SetTrigger(1);
    m_bStarted = DeviceStart();
    const uint32_t now = CameraNow();
    m_clock.Restart(now);
    {
        // The pattern interval counts from the start, not from a time left over from an earlier
        // run.
        StateLock lock(&m_csState);
        m_timers.lastPattern = now;
    }
    ShowCameraInfoLine(m_nTileIndex, 1);
    return m_bStarted;
}

int CVelCamera::Resume()
{
    if (!m_bOpened)
        return 0;
    const int result = DeviceResume();
    const uint32_t now = CameraNow();
    // Only the frame-rate window begins anew, so the time spent paused does not count in it. The
    // total frame count carries on, unlike after Stop.
    m_clock.lastFpsTime = now;
    m_clock.framesSince = 0;
    StateLock lock(&m_csState);
    m_timers.lastPattern = now;
    return result;
}

int CVelCamera::Pause() { return m_bOpened ? DevicePause() : 0; }

int CVelCamera::Stop()
{
    if (!m_bOpened)
        return 0;
    m_bStarted = 0;
    const int result = DeviceStop();
    m_bHighSpeedRecord = 0;
    {
        // Pending requests are dropped, otherwise the first frame after the next Start would still
        // carry them out. The recorder is left alone and waits for DetachRecorder or the
        // destructor.
        StateLock lock(&m_csState);
        m_bSnapshotRequest = 0;
        m_bAutoSnap = 0;
        m_bStartRecordingRequest = 0;
    }
    m_clock.frameCount = 0;
    m_clock.framesSince = 0;
    ShowCameraInfoLine(m_nTileIndex, 0);
    // Frees the working image; RunEffectChainOn creates it again when the chain next runs.
    m_imgWork.Clear();
    return result;
}

// ---- recording ----

wchar_t* CVelCamera::MakeRecordingPath()
{
    // The path is built from the video folder, the camera name and the local time down to
    // milliseconds. The caller frees the result with delete[]; null means no path could be made.
    SYSTEMTIME time;
    GetLocalTime(&time);
    const std::wstring path = camcore::RecordingPath(Settings().m_pszVideoDir, m_pszName, time.wMonth, time.wDay,
                                                     time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    if (path.empty())
        return nullptr;
    return CopyUnlessEmpty(path.c_str());
}

int CVelCamera::StartRecording()
{
    // One recording at a time, and none before the frame size is known, because the recorder is
    // set up with that size.
    if (m_pRecorder != nullptr || m_nHeight <= 0 || m_nWidth <= 0)
        return 0;
    CConvertor* recorder = CConvertor::Create();
    if (recorder == nullptr)
        return 0;
    // Stored before it is set up because ConfigureRecorder works on the member. Every failure
    // below must therefore clear the member as well as release the recorder.
    m_pRecorder = recorder;
    m_bHighSpeedRecord = Settings().m_nHighSpeedRecord;
    // Only a normal recording gets its file name at this point; a high-speed one starts without
    // it.
    if (m_bHighSpeedRecord == 0) {
        wchar_t* path = MakeRecordingPath();
        if (path == nullptr) {
            m_pRecorder = nullptr;
            CConvertor::Release(recorder);
            return 0;
        }
        recorder->SetFileName(path);
        if (m_pOwner != nullptr)
            m_pOwner->UpdateCaptureRegion(this);
        delete[] path;
    }
    if (ConfigureRecorder() == 0) {
        m_pRecorder = nullptr;
        CConvertor::Release(recorder);
        return 0;
    }
    if (recorder->Start() == 0) {
        // The recorder told the user why and holds nothing to save: the
        // camera plays on without a recording, and the tool bar offers to
        // record again.
        m_pRecorder = nullptr;
        CConvertor::Release(recorder);
        if (m_pOwner != nullptr)
            m_pOwner->RecordingFailed(this);
        return 0;
    }
    return 1;
}

int CVelCamera::ConfigureRecorder()
{
    CConvertor* recorder = m_pRecorder;
    if (recorder == nullptr)
        return 0;
    const CConfiguration& settings = Settings();
    const int64_t duration = camcore::RecordingMilliseconds(settings.m_nDuration);
    recorder->m_bLiveMode = settings.m_nHighSpeedRecord == 0 ? 1 : 0;
    recorder->m_bTimeStamp = settings.m_nShowRecordTimer;
    const uint32_t colour = settings.m_nRecordTimerCl;
    // The colour is split from the low byte upwards: 0xFF8040 is passed as 0x40, 0x80 and 0xFF.
    recorder->SetTimeStampColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    recorder->m_nTimeStampSize = settings.m_nRecordTimerSize;
    recorder->SetDuration(duration);
    recorder->SetTimeStampFont(settings.m_pszFont);
    // The 32 bits match the BGRA pixels that OnFrame writes with a pitch of four bytes a pixel.
    recorder->SetVideoSize(m_nWidth, m_nHeight, 32);
    recorder->SetMovieQuality(settings.m_nMovieQuality);
    recorder->SetMovieFormat(settings.m_nMovieFormat);
    // Sound comes from the chosen line of the chosen audio device.
    CVelAudioFactory* audio = g_pAudioFactory;
    CAudioDevice* device = audio != nullptr ? audio->GetCurrentDevice() : nullptr;
    CAudioInput* line = device != nullptr ? device->GetCurrentInput() : nullptr;
    // If the factory, the device or the line is absent, the sound settings of the recorder are
    // left untouched and the setup still succeeds.
    if (line != nullptr) {
        recorder->m_bSound = settings.m_nAudioEnabled;
        recorder->SetAudioSource(device->m_pFilter, line->m_pPin);
    }
    return 1;
}

CConvertor* CVelCamera::DetachRecorder()
{
    // Ownership passes to the caller, who has to release the recorder. Later frames find null and
    // write nothing, and StartRecording may be used again.
    CConvertor* recorder = m_pRecorder;
    m_pRecorder = nullptr;
    return recorder;
}

// ---- the per-frame routine ----

void CVelCamera::OnFrame(void* data, int format)
{
    const uint32_t now = CameraNow();
    const wchar_t* title = m_clock.Count(now, m_pszName);

    camcore::FrameRequests requests;
    camcore::FramePlan plan;
    {
        // Requests and modes are copied under one lock, so the whole frame works from a consistent
        // set. The snapshot and recording requests are cleared as they are taken and so act once;
        // the others are modes and stay on.
        StateLock lock(&m_csState);
        requests.snapshot = m_bSnapshotRequest;
        requests.patternEnabled = m_bPatternEnabled;
        requests.patternMode = m_nPatternMode;
        requests.startRecording = m_bStartRecordingRequest;
        requests.autoSnap = m_bAutoSnap;
        requests.trigger = m_bTriggerMode;
        requests.deadPixels = m_bDeadPixelRemoval;
        requests.triggerSave = m_bTriggerSave;
        m_bSnapshotRequest = 0;
        m_bStartRecordingRequest = 0;
        plan = camcore::PlanFrame(requests, m_timers, now);
        m_nLastAutoSnapTime = m_timers.lastAutoSnap;
    }

    // Called after the state lock is released and before the pixels are handled, so the frame that
    // carried the request can be the first one recorded.
    if (requests.startRecording)
        StartRecording();

    void* handOff = data;
    int handOffFormat = format;
    const int width = m_nWidth;
    const int height = m_nHeight;
    // The row length of a BGRA image, for example 752 pixels times 4, or 3008 bytes.
    const int pitch = width * 4;
    // A frame without data, size or a known format skips all processing but is still forwarded to
    // the owner below.
    if (data != nullptr && width > 0 && height > 0 && camcore::FrameBytesPerPixel(format) != 0) {
        uint8_t* bytes = static_cast<uint8_t*>(data);
        m_imgFrame.Attach(width, height, pitch, bytes);
        // The effect chain of the previous frame may have left the current image on the working
        // image, so it is set back for each frame.
        m_pCurrentImage = &m_imgFrame;
        bool converted = format == 0;
        // Dead-pixel removal and the pattern read and write four bytes a
        // pixel: a narrower frame is converted before them.
        const bool patternRuns = plan.intervalPattern || plan.snapshotPattern;
        if (!converted && (requests.deadPixels || patternRuns))
            ConvertCurrent(format, &converted);
        // Runs before the effects, so they read pixels that are already corrected.
        if (requests.deadPixels)
            m_blackRemover.Apply(m_imgFrame.GetBits(), width, height, pitch);

        int effectsRan = 0;
        if (IsEffectChainOn())
            effectsRan = RunEffectChainOn(format, &converted);

        // Comes after the effects and works on whichever image they left as the current one.
        if (plan.intervalPattern)
            RunPattern(plan.intervalPatternKind, m_clock.frameCount);

        CConvertor* recorder = m_pRecorder;
        if (recorder != nullptr) {
            // Raw mode records the device's own data, without effects or conversion. Otherwise the
            // recorder gets the current image as BGRA; both use the same millisecond clock for the
            // time.
            if (recorder->m_bRawMode) {
                const void* raw = GetRawFrameData();
                if (raw != nullptr)
                    recorder->Write(static_cast<const uint8_t*>(raw), pitch, static_cast<int64_t>(now));
            } else {
                ConvertCurrent(format, &converted);
                recorder->Write(m_pCurrentImage->GetBits(), pitch, static_cast<int64_t>(now));
            }
        }

        if (plan.snapshot) {
            // The recorder has already been given this frame, so what the pattern changes for the
            // snapshot does not reach the recording.
            if (plan.snapshotPattern)
                RunPattern(1, m_clock.frameCount);
            ConvertCurrent(format, &converted);
            SendCameraSnapshot(this, m_pCurrentImage->GetBits(), plan.snapshotFlag);
        }

        // What the live view shows is what snapshots and recordings get: after
        // effects or a conversion made for them, the processed BGRA pixels.
        // A frame converted here goes on converted, so the view never
        // converts the same frame a second time.
        const bool convertedHere = format != 0 && converted && m_pCurrentImage->GetBits() != bytes;
        // A one-byte frame converted for the recorder goes on as format 0 with the new pixels. If
        // nothing was converted and no effect ran, the original pointer and format are passed on.
        if (effectsRan > 0 || convertedHere) {
            handOff = m_pCurrentImage->GetBits();
            handOffFormat = 0;
        }
    }

    // The pointer may refer to the camera's own images, which the next frame overwrites, so the
    // owner has to use the pixels before then.
    if (m_pOwner != nullptr)
        m_pOwner->ForwardFrame(this, handOff, title, handOffFormat);
}
