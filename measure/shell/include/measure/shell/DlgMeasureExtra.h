#pragma once
// The dialog in which the user types the extra measurement values: one row
// per named entry, the name read-only beside its value.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "measure/settings/MeasureExtraConfig.h"
#include "ShellResources.h"

class CDlgMeasureExtra : public ATL::CDialogImpl<CDlgMeasureExtra> {
public:
    enum { IDD = IDD_MEASURE_EXTRA };

    explicit CDlgMeasureExtra(CMeasureExtraConfig* extra) : m_pExtra(extra) {}

    BEGIN_MSG_MAP(CDlgMeasureExtra)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    static const int kNameIds[CMeasureExtraConfig::kCount];
    static const int kValueIds[CMeasureExtraConfig::kCount];

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

    CMeasureExtraConfig* m_pExtra;
};
