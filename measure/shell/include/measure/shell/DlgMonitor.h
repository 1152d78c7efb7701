#pragma once
// The monitor options: two cross-hairs, gain, exposure and white balance
// laid out with two colour bars. It only shows its controls; nothing is read
// from or written to the camera, and a note in the window says so.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>
#include <commctrl.h>

#include "Panels/WndSmallPanels.h"
#include "ShellDialogIds.h"

class CVelCamera;

class CDlgMonitor : public ATL::CDialogImpl<CDlgMonitor> {
public:
    enum { IDD = IDD_MONITOR };
    // The camera is not kept.
    explicit CDlgMonitor(CVelCamera*) {}

    HWND GetColorbar(int index) const { return m_bars[index].GetWindow(); }

    BEGIN_MSG_MAP(CDlgMonitor)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnEnd)
    COMMAND_ID_HANDLER(IDCANCEL, OnEnd)
    COMMAND_ID_HANDLER(IDC_MON_C1_BAR, OnIgnored)
    COMMAND_ID_HANDLER(IDC_MON_C2_BAR, OnIgnored)
    NOTIFY_HANDLER(IDC_MON_C1_CX_SPIN, UDN_DELTAPOS, OnIgnoredNotify)
    NOTIFY_HANDLER(IDC_MON_C1_RX_SPIN, UDN_DELTAPOS, OnIgnoredNotify)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnd(WORD, WORD id, HWND, BOOL&)
    {
        EndDialog(id);
        return 0;
    }
    LRESULT OnIgnored(WORD, WORD, HWND, BOOL&) { return 0; }
    LRESULT OnIgnoredNotify(int, LPNMHDR, BOOL&) { return 0; }

    CWndColorbar m_bars[2];
};
