#pragma once
// The dot filter of the current camera: its threshold and its switch, both
// handed to the camera as they change.
#include <windows.h>

#include "Qeno/QenoControls.h"
#include "Qeno/QenoDialog.h"

class CVelCamera;

class CDlgDot : public QenoDialog<CDlgDot> {
public:
    enum { IDD = 607 };
    enum { kThreshold = 101, kThresholdText = 102, kEnabled = 103 };

    // `camera` may be null: the dialog then shows the filter's defaults.
    explicit CDlgDot(CVelCamera* camera) : m_pCamera(camera) {}

    BEGIN_MSG_MAP(CDlgDot)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(QENO_WM_SLIDER_DRAG, OnSlider)
    COMMAND_ID_HANDLER(kEnabled, OnSwitch)
    CHAIN_MSG_MAP(QenoDialog<CDlgDot>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSlider(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSwitch(WORD, WORD, HWND, BOOL&);

    CVelCamera* m_pCamera;
};
