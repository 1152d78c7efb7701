#pragma once
// The Sablon camera on the built-in device layer: every camera setting goes
// to the device's property interface, and the frames come from the device's
// processing thread. The 4700 variant adds four sensor offsets.
#include <windows.h>

#include <cstdint>

#include "device/core/MirelDevice.h"
#include "VelCamera.h"

class CMirelDeviceProperty;
class CSablonImage;

// The shell's dialogs the Sablon camera opens; the main frame installs
// them. Without them no dialog shows.
struct SablonCameraDialogs {
    // The camera settings dialog, modal over `owner`; its result.
    int (*showSettings)(HWND owner, int page, CVelCamera* camera);
    // Refreshes the camera settings panel after the dialog ended with 1.
    void (*refreshSettingsPanel)();
    // The setup dialog of dialog resource `resource`, modal over the active window.
    void (*showSetup)(int resource, CVelCamera* camera, CMirelDevice* device);
};
// Returns the previous dialogs.
SablonCameraDialogs SetSablonCameraDialogs(const SablonCameraDialogs& dialogs);

class CVelCameraSDK : public CVelCamera, public CMirelObserver {
public:
    CVelCameraSDK();
    ~CVelCameraSDK() override;

    // Takes over an opened device; Close releases it.
    void AttachDevice(CMirelDevice* device);
    CMirelDevice* GetDevice() const { return m_pDevice; }
    CMirelDeviceProperty* GetPropertyInterface() const { return m_pProperty; }

    void ShowSettingsDialog(HWND owner, int page) override;
    void ShowSetupDialog() override;
    int NeedsSetupDialog() override;
    void GetMaxSize(int* width, int* height) override;
    void GetImageRect(int* x, int* y, int* width, int* height) override;
    int SupportsFeature1() override;
    int SupportsFeature2() override;
    int SupportsAGC() override;
    int SupportsAEC() override;
    void GetShutterRange(int* min, int* max) override;
    void GetGainRange(int* min, int* max) override;
    int GetOptionCount() override;
    int HasSpecialSettings() override;
    int GetModelCode() override;
    int LoadSettings(int index) override;
    int SaveSettings(int index) override;
    int GetBayerInterpolation() override;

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
    int WriteRegister(int address, int value, int width) override;
    int ReadRegister(int address, int* value, int width) override;
    int WriteProperty(int id, int value) override;
    int ReadProperty(int id, int* value) override;
    int SendCommand(int command, int value) override;
    void SetCrossX(int cross, int value) override;
    void SetCrossY(int cross, int value) override;
    void SetCrossRX(int cross, int value) override;
    void SetCrossRY(int cross, int value) override;
    int SetCrossShow(int cross, int show) override;
    void SetCrossColor(int cross, uint32_t argb) override;
    // The buffer holds the base's 12 bytes; use ReadSerialNumber with any other.
    int GetSerialNumber(char* buffer) override;
    int SetSerialNumber(int value) override;
    int GetCrossX(int cross, int* value) override;
    int GetCrossY(int cross, int* value) override;
    int GetCrossRX(int cross, int* value) override;
    int GetCrossRY(int cross, int* value) override;
    int GetCrossColor(int cross, uint32_t* argb) override;
    int IsModelQ014() override;
    void SetProperty234() override;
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
    const void* GetRawFrameData() override;

    // Names the camera "<base>-<serial>" (the base alone for a serial without
    // a digit 1..8).
    virtual void SetName(const wchar_t* baseName);

    // The device's serial number as text in `size` bytes, always terminated;
    // the device's result code.
    int ReadSerialNumber(char* buffer, size_t size);

    // From the device's threads.
    void OnCameraEvent(int event, void* data, CMirelDevice* device) override;

protected:
    int CameraType();
    // 1 when the device took the value, 0 when it refused or is missing.
    static int Accepted(HRESULT result) { return result >= 0 ? 1 : 0; }
    int SelectCross(int cross);
    void SetCrossProperty(int cross, int id, int value);
    int GetCrossProperty(int cross, int id, int* value);
    int PropertySupported(int id, int* maximum);
    // Hands the recorder the device's conversion settings so that it can
    // convert the raw frames it keeps.
    void PrepareRawRecording(CSablonImage* image);
    // The source format of the device's frames; -1 when it cannot be told.
    int DeviceSourceFormat();
    // The trigger step before a pause or stop.
    void LeaveTrigger();

    CMirelDeviceProperty* m_pProperty = nullptr;
    CMirelDevice* m_pDevice = nullptr;
};

class CVelCameraSDK4700Kodak : public CVelCameraSDK {
public:
    CVelCameraSDK4700Kodak();

    int LoadSettings(int index) override;
    int SaveSettings(int index) override;
    int DeviceStart() override;

    // Each clamps to 0..255, stores and writes sensor register 6..9.
    void SetOffset1(int value) { SetOffset(0, value); }
    void SetOffset2(int value) { SetOffset(1, value); }
    void SetOffset3(int value) { SetOffset(2, value); }
    void SetOffset4(int value) { SetOffset(3, value); }
    int GetOffset(int which) const { return which >= 0 && which < 4 ? m_nOffset[which] : 0; }

    int32_t m_nOffset[4];

private:
    void SetOffset(int which, int value);
};

// The Sablon camera over an opened device (the 4700 variant on request);
// the factory's default for the cameras it finds.
CVelCamera* MakeSablonCamera(CMirelDevice* device, int kodakVariant);
