#pragma once
// Finds the dead (black) pixels of a picture of an even bright surface and
// saves their map, which cameras read when they open, or the picture with
// the map applied.
#include <windows.h>

#include "Qeno/QenoControls.h"
#include "Qeno/QenoDialog.h"
#include "Quadrel/BlackRemover.h"
#include "Quadrel/Image.h"

class CConfiguration;

class CDlgSettingsDetectBlack : public QenoDialog<CDlgSettingsDetectBlack> {
public:
    enum { IDD = 606 };
    enum {
        kThreshold = 101,
        kThresholdText = 102,
        kResult = 103,
        kOpen = 104,
        kSaveCorrected = 105,
        kSaveMap = 106,
        kDetect = 107,
    };

    // The system's file dialog: an existing picture to open (`save` false) or
    // a bitmap to write (`save` true); the path into `path` (MAX_PATH
    // characters), true on OK. Replaceable.
    using FilePicker = bool (*)(HWND owner, bool save, wchar_t* path);
    static FilePicker s_pickFile;
    static bool PickFile(HWND owner, bool save, wchar_t* path);
    // The system file dialog's flags of `PickFile`.
    static DWORD FileDialogFlags(bool save);

    explicit CDlgSettingsDetectBlack(CConfiguration* config) : m_pConfig(config) {}

    BEGIN_MSG_MAP(CDlgSettingsDetectBlack)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(QENO_WM_SLIDER_DRAG, OnSlider)
    COMMAND_HANDLER(kThresholdText, EN_CHANGE, OnThresholdTyped)
    COMMAND_ID_HANDLER(kOpen, OnOpen)
    COMMAND_ID_HANDLER(kDetect, OnDetect)
    COMMAND_ID_HANDLER(kSaveCorrected, OnSaveCorrected)
    COMMAND_ID_HANDLER(kSaveMap, OnSaveMap)
    CHAIN_MSG_MAP(QenoDialog<CDlgSettingsDetectBlack>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSlider(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnThresholdTyped(WORD, WORD, HWND, BOOL&);
    LRESULT OnOpen(WORD, WORD, HWND, BOOL&);
    LRESULT OnDetect(WORD, WORD, HWND, BOOL&);
    LRESULT OnSaveCorrected(WORD, WORD, HWND, BOOL&);
    LRESULT OnSaveMap(WORD, WORD, HWND, BOOL&);

    void ShowThreshold(int threshold);

    CConfiguration* m_pConfig;
    CBlackRemover m_remover;
    Quadrel::CImage m_source;
    Quadrel::CImage m_corrected;
    // Set while the dialog itself writes the threshold text.
    bool m_bShowing = false;
};
