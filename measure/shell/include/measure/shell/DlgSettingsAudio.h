/*
 * Declares a dialog that handles slider drags, new choices in the device and line boxes, and OK
 * itself; messages it doesn't take, Cancel among them, go on to QenoDialog. Its handlers share the
 * configuration and audio factory passed to the constructor.
 */
#pragma once
// The sound source of recordings: device, input line and its volume, and
// whether recordings take sound at all.
#include <windows.h>

#include "Qeno/QenoControls.h"
#include "Qeno/QenoDialog.h"

class CConfiguration;
class CVelAudioFactory;
class CAudioDevice;
class CAudioInput;

class CDlgSettingsAudio : public QenoDialog<CDlgSettingsAudio> {
public:
    enum { IDD = 602 };
    enum { kDevice = 101, kLine = 103, kVolumeText = 104, kVolume = 105, kEnabled = 106 };

    CDlgSettingsAudio(CConfiguration* config, CVelAudioFactory* factory) : m_pConfig(config), m_pFactory(factory) {}

    // Windows sends CBN_SELCHANGE for the user's choice but not for CB_SETCURSEL, so code that
    // selects an entry itself must also refresh whatever depends on it.
    BEGIN_MSG_MAP(CDlgSettingsAudio)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(QENO_WM_SLIDER_DRAG, OnSlider)
    COMMAND_HANDLER(kDevice, CBN_SELCHANGE, OnDeviceChosen)
    COMMAND_HANDLER(kLine, CBN_SELCHANGE, OnLineChosen)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    CHAIN_MSG_MAP(QenoDialog<CDlgSettingsAudio>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSlider(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDeviceChosen(WORD, WORD, HWND, BOOL&);
    LRESULT OnLineChosen(WORD, WORD, HWND, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);

    CAudioDevice* ChosenDevice();
    CAudioInput* ChosenLine();
    void ListLines();
    void ShowVolume(int percent);

    CConfiguration* m_pConfig;
    CVelAudioFactory* m_pFactory;
};
