#pragma once
// Every setting of the measuring program, the folders it works in, the
// recent images and the saved rulers, kept under
// HKEY_CURRENT_USER\Software\Mirel\Lensmark Delta. One instance lives for
// the process, published through g_pConfiguration.
#include <windows.h>

#include <cstdint>

#include "ProgramCodes.h"

#define LENSMARK_REGISTRY_KEY L"Software\\Mirel\\Lensmark Delta"

class CConfiguration {
public:
    class CRulerRecord {
    public:
        CRulerRecord() = default;
        virtual ~CRulerRecord();
        CRulerRecord(const CRulerRecord&) = delete;
        CRulerRecord& operator=(const CRulerRecord&) = delete;
        wchar_t* m_pszName = nullptr;
        double m_dScale = 1.0;
        double m_dLength = 100.0;
        int32_t m_nUnit = DTUnitCentimetre;  // of the length
    };

    CConfiguration();
    virtual ~CConfiguration();
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    void Load(HINSTANCE instance);
    void Save();

    void SetCamera(const wchar_t* name);
    void SetFontDir(const wchar_t* path);
    void SetImageDir(const wchar_t* path);
    // Makes the video folder again when it went away since loading; where
    // that fails the work folder takes its place and false is returned.
    bool KeepVideoDir();
    void SetFont(const wchar_t* path);
    void SetRecent(int index, const wchar_t* path);
    void ClearRecents();
    int FindRuler(const wchar_t* name) const;
    // Updates the ruler of that name or appends one; false when the name is
    // new and kMaxRulers are kept already (no more are saved).
    bool SetRuler(const wchar_t* name, int unit, double scale, double length);
    static constexpr int kMaxRulers = 32;
    void RemoveRuler(CRulerRecord* record);
    void ClearRulers();
    int SetAutoStart(int on);

    HINSTANCE m_hInstance = nullptr;
    int32_t m_nWindowsGeneration = 0;
    RECT m_rcWindow = {0, 0, 0, 0};

    // Registry DWORD values, in the order they are written.
    int32_t m_nLanguage = 1033;
    int32_t m_nMaxiMized = 0;
    uint32_t m_nMeasureColor = 0xB4FFFF00;
    uint32_t m_nRulerColor = 0xFFFF0000;
    uint32_t m_nRulerTextColor = 0xFFFF0000;
    int32_t m_nRulerPenWeight = 1;
    uint32_t m_nTextColor = 0xFFFF0000;
    uint32_t m_nBackgroundColor = 0xFF000000;
    int32_t m_nPenWeight = 1;
    int32_t m_nTextWeight = 14;
    int32_t m_nRulerWeight = 14;
    int32_t m_nImageFormat = 0;
    int32_t m_nMovieFormat = 1;
    int32_t m_nMovieQuality = 1;
    int32_t m_nDuration = 10;
    int32_t m_nLineCap = 0;
    int32_t m_nSolid = 0;
    int32_t m_nShowMeasureResult = 1;
    int32_t m_nAllCameras = 0;
    int32_t m_nAddVideo = 1;
    int32_t m_nHighSpeedRecord = 0;
    int32_t m_nLocatePx = 1;
    int32_t m_nSaveAsGray = 0;
    int32_t m_nAutoSnap = 0;
    int32_t m_nSnapInterval = 3000;
    int32_t m_nShowColorSet = 0;
    int32_t m_nAudioEnabled = 1;
    int32_t m_nAudioDevice = 0;
    int32_t m_nAudioInput = 999;
    int32_t m_nMaxImageCount = 64;
    int32_t m_nShowRecordTimer = 1;
    uint32_t m_nRecordTimerCl = 255;
    int32_t m_nRecordTimerSize = 36;
    int32_t m_nPatEnable = 0;
    int32_t m_nPatFrequnce = 0;
    int32_t m_nPatMode = 3000;
    int32_t m_nGridShow = 0;
    int32_t m_nGridWeight = 50;
    uint32_t m_nGridColor = 0xF0808080;
    int32_t m_nBlackThreshold = 95;
    int32_t m_nRunAtStartup = 0;
    int32_t m_nPreviewAtRun = 0;
    int32_t m_nRunAtShow = 0;
    int32_t m_nSingletonTrig = 0;
    int32_t m_nCameraSize = 0;
    int32_t m_nUnitRuler = DTUnitCentimetre;
    int32_t m_nUnitLength = DTUnitCentimetre;
    int32_t m_nUnitDistance = DTUnitCentimetre;
    int32_t m_nUnitAngle = DTUnitDegreeMinSec;
    int32_t m_nUnitPoint = DTUnitCentimetre;
    int32_t m_nUnitCurve = DTUnitCentimetre;
    int32_t m_nUnitCircle = DTUnitCentimetre;
    int32_t m_nUnitEllipse = DTUnitCentimetre;
    int32_t m_nUnitRectangle = DTUnitCentimetre;
    int32_t m_nUnitArea = DTUnitCentimetre;
    int32_t m_nCrossText = 1;
    int32_t m_nSharpness = 0;
    int32_t m_nSetSerialNum = 0;
    int32_t m_nSerialValue = 0;

    // Registry texts and real values.
    double m_dMultiPower = 1.0;
    double m_dReferenceScale = 1.0;
    double m_dRulerLength = 100.0;  // in m_nUnitRuler
    int32_t m_nRulerSelect = 0;
    wchar_t* m_pszCamera = nullptr;
    wchar_t* m_pszFontDir = nullptr;
    wchar_t* m_pszImageDir = nullptr;
    wchar_t* m_pszFont = nullptr;

    int32_t m_nCrossShow[8];
    int32_t m_nCrossX[8];
    int32_t m_nCrossY[8];
    int32_t m_nCrossRX[8];
    int32_t m_nCrossRY[8];
    uint32_t m_nCrossColor[8];

    wchar_t* m_pszVideoDir = nullptr;
    wchar_t* m_pszProgramDir = nullptr;
    wchar_t* m_pszWorkDir = nullptr;

    wchar_t* m_pszRecents[32] = {};

    CRulerRecord** m_pRulers = nullptr;
    int32_t m_nRulerCount = 0;
    int32_t m_nRulerCapacity = 0;
};

extern CConfiguration* g_pConfiguration;

// The one message of Load ("Can't find Application working directory"),
// shown in a message box unless a test puts its own function in.
typedef void (*ConfigurationMessageFunction)(const wchar_t* text);
ConfigurationMessageFunction SetConfigurationMessageFunction(ConfigurationMessageFunction function);
