/*
 * Declares a dialog that works on one camera and one plug-in factory, both handed in at
 * construction; its message map routes initialisation, spin scrolling and the three buttons to
 * private handlers.
 */
#pragma once
// Which pattern-recognition plug-in the current camera runs, and how often.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "ShellDialogIds.h"

class CVelCamera;
namespace Quadrel {
class CPatternBridge;
class CPatternFactory;
}  // namespace Quadrel

class CDlgPattern : public ATL::CDialogImpl<CDlgPattern> {
public:
    // CDialogImpl reads this name to find the dialog template, so it must stay IDD.
    enum { IDD = IDD_PATTERN };
    // The plug-ins listed are `factory`'s.
    CDlgPattern(CVelCamera* camera, Quadrel::CPatternFactory* factory);

    // Command entries match on the id alone, whatever the notification code; Enter and Esc also
    // arrive as IDOK and IDCANCEL.
    BEGIN_MSG_MAP(CDlgPattern)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_VSCROLL, OnSpin)
    COMMAND_ID_HANDLER(IDC_PATTERN_REMOVE, OnRemove)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSpin(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRemove(WORD, WORD, HWND, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

    CVelCamera* m_pCamera;
    Quadrel::CPatternFactory* m_pFactory;
    Quadrel::CPatternBridge* m_pAttached = nullptr;
};
