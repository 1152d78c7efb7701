#pragma once
// The program options: language, text font, the image strip's size and
// what the program does when it starts and shows.
#include <windows.h>

#include <cstdint>

#include <functional>

#include "Qeno/QenoDialog.h"

class CConfiguration;

class CDlgOptions : public QenoDialog<CDlgOptions> {
public:
    enum { IDD = 604 };
    enum {
        kFontBrowse = 101,
        kFont = 102,
        kLanguage = 104,
        kStripSize = 106,
        kRunAtStartup = 107,
        kPreviewAtRun = 108,
        kRunAtShow = 109,
        kEmptyStrip = 110,
        kDefaults = 500,
    };

    // What the dialog asks of the image strip: to be emptied (at once, when
    // the button is pressed) and to take a new largest size (on OK).
    struct StripActions {
        std::function<void()> empty;
        std::function<void(int)> setSize;
    };

    // The system's file dialog for a font file, starting in `folder`: the
    // chosen path into `path` (MAX_PATH characters), true on OK. Replaceable.
    using FontPicker = bool (*)(HWND owner, const wchar_t* folder, wchar_t* path);
    static FontPicker s_pickFont;
    static bool PickFontFile(HWND owner, const wchar_t* folder, wchar_t* path);

    CDlgOptions(CConfiguration* config, StripActions strip) : m_pConfig(config), m_strip(std::move(strip)) {}

    BEGIN_MSG_MAP(CDlgOptions)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(kFontBrowse, OnBrowse)
    COMMAND_ID_HANDLER(kDefaults, OnDefaults)
    COMMAND_ID_HANDLER(kEmptyStrip, OnEmptyStrip)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    CHAIN_MSG_MAP(QenoDialog<CDlgOptions>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
    LRESULT OnDefaults(WORD, WORD, HWND, BOOL&);
    LRESULT OnEmptyStrip(WORD, WORD, HWND, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);

    // Whether a strip size of `count` (already within 12..320) is taken.
    bool Accepts(unsigned count);
    // Tells, in `language`, that the new language shows from the next start.
    void ShowRestartNotice(uint32_t language);

    CConfiguration* m_pConfig;
    StripActions m_strip;
    bool m_bFontChanged = false;
};
