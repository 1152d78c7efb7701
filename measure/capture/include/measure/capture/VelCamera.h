// Velcam: the program's camera and effect names (CVelCamera and its kinds, the live image "Velcam", velcam.effect).
#pragma once
// The common base of every camera the program opens. It owns what does not
// depend on the kind of camera: the settings block, the requests other
// threads raise and the frame thread serves, frame counting, the effect
// chain, the pattern plug-in, the recorder while a recording runs, dead-pixel
// removal and the cross hairs. Each kind supplies the Device... halves of the
// life cycle and calls OnFrame with every frame.
#include <windows.h>

#include <cstdint>

#include "measure/settings/CameraConfig.h"
#include "CameraFrameCore.h"
#include "Quadrel/BlackRemover.h"
#include "Quadrel/Image.h"

class CConvertor;
class CVelCameraFactory;
namespace Quadrel {
class CEffect;
class CEffectBridge;
class CPattern;
class CPatternBridge;
class CEffectFactory;
class CPatternFactory;
}  // namespace Quadrel

// The plug-in factories the program loaded (owned by the main frame); the
// effect chain and pattern of a camera are restored from them.
extern Quadrel::CEffectFactory* g_pEffectFactory;
extern Quadrel::CPatternFactory* g_pPatternFactory;

// One effect of a camera's chain, as the camera panel shows it.
struct CVelEffectEntry {
    Quadrel::CEffectBridge* bridge;
    Quadrel::CEffect* instance;
    int32_t remove;
};

// A growable array of pointers: a size of 0 frees it; growing takes the
// larger of the wanted count and twice the capacity (32 from empty).
template <class T>
struct GrowArray {
    T* m_pData = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
    bool SetSize(int32_t count);
    ~GrowArray() { SetSize(0); }
};

enum CameraDeviceKind { CameraDeviceForeign = 0, CameraDeviceBuiltIn = 1 };

class CVelCamera {
public:
    CVelCamera();
    virtual ~CVelCamera();
    CVelCamera(const CVelCamera&) = delete;
    CVelCamera& operator=(const CVelCamera&) = delete;

    virtual void ShowSettingsDialog(HWND owner, int page);
    virtual void ShowSetupDialog();
    virtual int NeedsSetupDialog();
    virtual void OnFrame(void* data, int format);
    virtual void GetMaxSize(int* width, int* height);
    virtual void GetImageRect(int* x, int* y, int* width, int* height);
    virtual int SupportsFeature1();
    virtual int SupportsFeature2();
    virtual int SupportsAGC();
    virtual int SupportsAEC();
    virtual void GetShutterRange(int* min, int* max);
    virtual void GetGainRange(int* min, int* max);
    virtual int GetOptionCount();
    virtual int GetDeviceKind();
    virtual int HasSpecialSettings();
    virtual int GetModelCode();
    virtual int LoadSettings(int index);
    virtual int SaveSettings(int index);
    virtual int IsEffectChainOn();

    virtual int GetMirrorV();
    virtual int GetMirrorH();
    virtual int GetAwb();
    virtual int GetColorful();
    virtual int GetColorCorrection();
    virtual int GetSaturation();
    virtual int GetBrightness();
    virtual int GetContrast();
    virtual int GetHue();
    virtual int GetSharpness();
    virtual int GetGamma();
    virtual int GetGammaEnabled();
    virtual int GetRed();
    virtual int GetGreen();
    virtual int GetBlue();
    virtual int GetShutter();
    virtual int GetGain();
    virtual int GetAGC();
    virtual int GetAEC();
    virtual int GetSubSample();
    virtual int GetVGA();
    virtual int GetTrigger();
    virtual int GetSaveTrigger();
    virtual int GetTimeout();
    virtual int GetDoubleTrans();
    virtual int GetTransBits();
    virtual int GetSyncH();
    virtual int GetSyncV();
    virtual int GetHalfClock();
    virtual int GetEnablePreview();
    virtual int GetBayerInterpolation();
    virtual int SetEffectChainOn(int on);

    virtual int SetMirrorV(int value);
    virtual int SetMirrorH(int value);
    virtual int SetAwb(int value);
    virtual int SetColorful(int value);
    virtual int SetColorCorrection(int value);
    virtual int SetSaturation(int value);
    virtual int SetBrightness(int value);
    virtual int SetContrast(int value);
    virtual int SetHue(int value);
    virtual int SetSharpness(int value);
    virtual int SetGamma(int value);
    virtual int SetGammaEnabled(int value);
    virtual int SetRed(int value);
    virtual int SetGreen(int value);
    virtual int SetBlue(int value);
    virtual int SetShutter(int value);
    virtual int SetGain(int value);
    virtual int SetAGC(int value);
    virtual int SetAEC(int value);
    virtual int SetTrigger(int value);
    virtual int SetSaveTrigger(int value);
    virtual int SetHalfClock(int value);
    virtual void SetImageRect(int x, int y, int width, int height);
    virtual void SetSubSample(int value);
    virtual void SetVGA(int value);
    virtual void SetTimeout(int value);
    virtual void SetTransBits(int value);
    virtual void SetDoubleTrans(int value);
    virtual void SetSyncH(int value);
    virtual void SetSyncV(int value);
    virtual void SetEnablePreview(int value);

    virtual void ChangeProductId();
    virtual int SetBayerInterpolation(int method);
    virtual int StartRecording();
    virtual int Open();
    virtual void Close();
    virtual int Prepare();
    virtual int Start();
    virtual int Resume();
    virtual int Pause();
    virtual int Stop();
    virtual int WriteRegister(int address, int value, int width);
    virtual int ReadRegister(int address, int* value, int width);
    virtual int WriteProperty(int id, int value);
    virtual int ReadProperty(int id, int* value);
    virtual int SendCommand(int command, int value);
    virtual void SetCrossX(int cross, int value);
    virtual void SetCrossY(int cross, int value);
    virtual void SetCrossRX(int cross, int value);
    virtual void SetCrossRY(int cross, int value);
    virtual int SetCrossShow(int cross, int show);
    virtual void SetCrossColor(int cross, uint32_t argb);
    virtual int GetSerialNumber(char* buffer) = 0;
    virtual int SetSerialNumber(int value) = 0;
    virtual int GetCrossX(int cross, int* value);
    virtual int GetCrossY(int cross, int* value);
    virtual int GetCrossRX(int cross, int* value);
    virtual int GetCrossRY(int cross, int* value);
    virtual int GetCrossShow(int cross, int* show);
    virtual int GetCrossColor(int cross, uint32_t* argb);
    virtual int IsModelQ014();
    virtual void SetProperty234();
    virtual void SetDotFilterThreshold(int value);
    virtual int GetDotFilterThreshold();
    virtual void SetDotFilterEnabled(int value);
    virtual int GetDotFilterEnabled();
    virtual int DeviceOpen();
    virtual int DeviceClose();
    virtual int DevicePrepare();
    virtual int DeviceStart();
    virtual int DeviceResume();
    virtual int DevicePause();
    virtual int DeviceStop();
    virtual int ConfigureRecorder();
    // The raw frame a high-speed (raw mode) recording writes; only a kind that
    // records raw device frames answers it.
    virtual const void* GetRawFrameData();
    // How the owner lets go of a camera. A kind whose frame thread may still be
    // inside OnFrame after its bounded stop wait defers the delete to that thread.
    virtual void Destroy() { delete this; }

    // Operations every caller shares (state lock unless said otherwise).
    // Keeps a copy of the name; each kind's own SetName stores it through this.
    void StoreName(const wchar_t* name);
    void SetDevicePath(const wchar_t* path);
    void RequestSnapshot();
    void SetAutoSnap(int on);
    void SetAutoSnapInterval(int ms);
    void RequestStartRecording(int on);
    int IsStartRecordingRequested();
    void SetTriggerMode(int on);
    void SetTriggerSave(int on);
    void SetDeadPixelRemoval(int on);
    void SetPatternMode(int mode);
    void SetPatternInterval(int ms);
    void SetPatternEnabled(int on);
    Quadrel::CPatternBridge* GetPatternBridge();
    Quadrel::CPattern* GetPatternInstance();
    void SetPattern(Quadrel::CPatternBridge* bridge, HKEY settings);
    void RunPattern(int kind, uint64_t frame);
    void NotifyPatternWindow();
    int GetEffectCount();
    CVelEffectEntry* GetEffect(int index);
    int AddEffect(Quadrel::CEffect* instance, Quadrel::CEffectBridge* bridge);
    void RemoveMarkedEffects();
    // Returns how many effects ran on the frame.
    int RunEffectChain();
    // A new string the caller frees with delete[], or null.
    wchar_t* MakeRecordingPath();
    // The recorder between StartRecording and the factory's SaveRecordings.
    CConvertor* GetRecorder() const { return m_pRecorder; }
    CConvertor* DetachRecorder();
    Quadrel::CImage* GetCurrentImage() const { return m_pCurrentImage; }

    // Requests and modes (state lock).
    int32_t m_bSnapshotRequest = 0;
    int32_t m_bStartRecordingRequest = 0;
    int32_t m_bAutoSnap = 0;
    int32_t m_bDeadPixelRemoval = 0;
    int32_t m_bTriggerMode = 0;
    int32_t m_bTriggerSave = 0;
    uint32_t m_nLastAutoSnapTime = 0;
    uint32_t m_nAutoSnapInterval = 3000;

    CRITICAL_SECTION m_csEffect;
    CRITICAL_SECTION m_csState;

    CVelCameraFactory* m_pOwner = nullptr;
    Quadrel::CImage* m_pCurrentImage = nullptr;
    Quadrel::CImage m_imgFrame;
    Quadrel::CImage m_imgWork;
    GrowArray<CVelEffectEntry*> m_effects;
    Quadrel::CPattern* m_pPattern = nullptr;
    Quadrel::CPatternBridge* m_pPatternBridge = nullptr;
    wchar_t* m_pszName = nullptr;
    wchar_t* m_pszDevicePath = nullptr;
    int32_t m_bOpened = 0;
    int32_t m_bStarted = 0;
    int32_t m_nHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_nOffsetX = 0;
    int32_t m_nOffsetY = 0;
    int32_t m_nTileIndex = 0;
    int32_t m_bBottomUp = 0;
    int32_t m_bBottomUpSave = 0;
    int32_t m_bHighSpeedRecord = 0;
    volatile LONG m_nEffectChainOn = 1;
    // The camera's number in the factory's list and whether it is a
    // DirectShow device, as the shell's dialogs read them.
    int32_t m_nNumber = 0;
    int32_t m_bDirectShow = 0;

    // Frame clock, counters and title texts; the pattern and auto-snap timers.
    camcore::FrameClock m_clock;
    camcore::FrameTimers m_timers;

    int32_t m_nPatternMode = 0;
    int32_t m_bPatternEnabled = 0;

    CCameraConfig m_config;
    // m_config of this camera's name and index, with the effect chain and
    // pattern kept below it; 0 when nothing was stored.
    int LoadConfig(int index);
    int SaveConfig(int index);
    CConvertor* m_pRecorder = nullptr;
    CBlackRemover m_blackRemover;
    int32_t m_nCrossShow[16] = {};
    char m_szSerialNumber[12] = {};
    int32_t m_nDotFilterThreshold = 15;
    int32_t m_nDotFilterEnabled = 0;

private:
    int RunEffectChainOn(int format, bool* converted);
    void ConvertCurrent(int format, bool* converted);
};
