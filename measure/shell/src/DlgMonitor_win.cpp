/*
 * Sets up the monitor window: two colour bars, numbered cross check boxes, translated labels and
 * the icon. OnInitDialog creates the bars as child windows over placeholder frames in the dialog,
 * and OnDestroy destroys those that still have a window.
 */
#include "measure/shell/DlgMonitor.h"

#include <cwchar>

#include "measure/shell/ShellResources.h"
#include "measure/shell/SkinText.h"

LRESULT CDlgMonitor::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    const int frames[2] = {IDC_MON_C1_BAR, IDC_MON_C2_BAR};
    for (int i = 0; i < 2; ++i) {
        // The bar covers the frame control, in the dialog's coordinates.
        HWND frame = GetDlgItem(frames[i]);
        // GetClientRect gives a rectangle starting at 0,0 in the frame itself. Mapping it as two
        // points moves both corners, so a frame placed at 20,30 yields a bar at 20,30.
        RECT rect = {};
        ::GetClientRect(frame, &rect);
        ::MapWindowPoints(frame, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        m_bars[i].Create(m_hWnd, rect, ATL::_AtlBaseModule.GetResourceInstance(), frames[i]);
    }
    const wchar_t* cross = ShellSkinText(L"Cross");
    if (cross != nullptr) {
        const int checks[2] = {IDC_MON_CROSS1, IDC_MON_CROSS2};
        for (int i = 0; i < 2; ++i) {
            wchar_t text[128];
            // One skin text serves both boxes: i + 1 makes them end in 1 and 2. Without that text
            // the boxes keep their captions from the resource.
            std::swprintf(text, 128, L"%ls %d", cross, i + 1);
            SetDlgItemTextW(checks[i], text);
        }
    }
    struct Label {
        int id;
        const wchar_t* key;
    };
    // Both channels share a key, so the two labels of a pair get the same text.
    static const Label kLabels[] = {
        {IDC_MON_C1_CX_LABEL, L"CrossCX"}, {IDC_MON_C2_CX_LABEL, L"CrossCX"},     {IDC_MON_C1_RX_LABEL, L"CrossRX"},
        {IDC_MON_C2_RX_LABEL, L"CrossRX"}, {IDC_MON_C1_CY_LABEL, L"CrossCY"},     {IDC_MON_C2_CY_LABEL, L"CrossCY"},
        {IDC_MON_C1_RY_LABEL, L"CrossRY"}, {IDC_MON_C2_RY_LABEL, L"CrossRY"},     {IDC_MON_WB, L"rawAwb"},
        {IDC_MON_R_LABEL, L"ChannelRed"},  {IDC_MON_G_LABEL, L"ChannelGreen"},    {IDC_MON_B_LABEL, L"ChannelBlue"},
        {IDC_MON_GAIN_LABEL, L"Gain"},     {IDC_MON_EXPOSURE_LABEL, L"Exposure"},
    };
    for (const Label& label : kLabels)
        SetShellSkinText(GetDlgItem(label.id), label.key);
    // Its number fields stay empty: the window says that it only shows
    // them, and where the camera's values are set.
    SetShellSkinText(GetDlgItem(IDC_MON_NOTE), L"hMonitorShownOnly");
    SetShellSkinText(m_hWnd, L"MMonitor");
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    if (icon != nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgMonitor::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    for (CWndColorbar& bar : m_bars)
        if (bar.GetWindow() != nullptr)
            ::DestroyWindow(bar.GetWindow());
    // Leaves the message unhandled so that the default processing of the destroy still runs.
    handled = FALSE;
    return 0;
}
