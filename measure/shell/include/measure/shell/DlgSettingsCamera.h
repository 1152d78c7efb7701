#pragma once
// The settings of the current camera: sub-sampling, image rectangle,
// trigger, time-out, transfer and sync switches, half clock.
#include <windows.h>

#include "Qeno/QenoDialog.h"

class CVelCamera;

class CDlgSettingsCamera : public QenoDialog<CDlgSettingsCamera> {
public:
    enum { IDD = 605 };
    enum {
        kStep = 100,
        kSubSample = 101,
        kLeft = 103,
        kTop = 105,
        kWidth = 107,
        kHeight = 109,
        kLargest = 111,
        kVga = 112,
        kTrigger = 113,
        kTimeout = 114,
        kDoubleTrans = 115,
        kTransBits = 116,
        kSyncH = 117,
        kSyncV = 118,
        kHalfClock = 119,
        kHalfClockLabel = 120,
        kHalfClockLevel = 121,
        kProductId = 900,
        kDefaults = 500,
    };

    // `camera` may be null: the dialog then only shows the skin's controls.
    explicit CDlgSettingsCamera(CVelCamera* camera) : m_pCamera(camera) {}

    BEGIN_MSG_MAP(CDlgSettingsCamera)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(kStep, OnStep)
    COMMAND_HANDLER(kSubSample, CBN_SELCHANGE, OnSubSampleChosen)
    COMMAND_ID_HANDLER(kTrigger, OnTrigger)
    COMMAND_ID_HANDLER(kDoubleTrans, OnDoubleTrans)
    COMMAND_ID_HANDLER(kHalfClock, OnHalfClock)
    COMMAND_HANDLER(kHalfClockLevel, CBN_SELCHANGE, OnHalfClockLevel)
    COMMAND_ID_HANDLER(kProductId, OnProductId)
    COMMAND_ID_HANDLER(kDefaults, OnDefaults)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    CHAIN_MSG_MAP(QenoDialog<CDlgSettingsCamera>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStep(WORD, WORD, HWND, BOOL&);
    LRESULT OnSubSampleChosen(WORD, WORD, HWND, BOOL&);
    LRESULT OnTrigger(WORD, WORD, HWND, BOOL&);
    LRESULT OnDoubleTrans(WORD, WORD, HWND, BOOL&);
    LRESULT OnHalfClock(WORD, WORD, HWND, BOOL&);
    LRESULT OnHalfClockLevel(WORD, WORD, HWND, BOOL&);
    LRESULT OnProductId(WORD, WORD, HWND, BOOL&);
    LRESULT OnDefaults(WORD, WORD, HWND, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);

    void EnableRectangle(bool enabled);
    void ShowRectangle(int x, int y, int width, int height);
    void ApplyVisibility();
    // A DirectShow camera's device kind; 0 for every other camera.
    int DirectShowKind() const;

    CVelCamera* m_pCamera;
    int m_nMaxWidth = 752;
    int m_nMaxHeight = 480;
};

// The camera settings dialog of `camera`, modal over `owner`; its result.
// What a camera's settings operation calls through its dialog table.
int ShowCameraSettingsDialog(HWND owner, int page, CVelCamera* camera);
