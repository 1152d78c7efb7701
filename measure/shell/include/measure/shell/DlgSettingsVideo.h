/*
 * Declares a dialog whose own handlers cover initialisation, slider drags and OK. No other control
 * has an entry here, so changing one runs no handler of this class before OK.
 */
#pragma once
// Recording settings: format, quality, duration, sound, high-speed
// recording and the recording timer's look.
#include <windows.h>

#include "Qeno/QenoControls.h"
#include "Qeno/QenoDialog.h"

class CConfiguration;

class CDlgSettingsVideo : public QenoDialog<CDlgSettingsVideo> {
public:
    enum { IDD = 603 };
    enum {
        kFormat = 101,
        kQuality = 103,
        kDuration = 105,
        kDurationText = 106,
        kHighSpeed = 107,
        kAddVideo = 108,
        kShowTimer = 109,
        kTimerColor = 110,
        kTimerSize = 111,
    };

    explicit CDlgSettingsVideo(CConfiguration* config) : m_pConfig(config) {}

    // Entries are tried from top to bottom, so the chain stays last: these handlers get each
    // message before QenoDialog can take it.
    BEGIN_MSG_MAP(CDlgSettingsVideo)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(QENO_WM_SLIDER_DRAG, OnSlider)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    CHAIN_MSG_MAP(QenoDialog<CDlgSettingsVideo>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSlider(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);

    CConfiguration* m_pConfig;
};
