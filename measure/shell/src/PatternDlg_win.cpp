/*
 * Lets the user choose the pattern the camera runs and when it runs. OnInitDialog fills the
 * controls from g_pConfiguration, lists the factory's patterns and remembers in m_pAttached the
 * one the camera already had. Nothing outside the dialog changes until OnOk, which writes the
 * configuration, hands interval and mode to the camera and swaps the pattern if the selection now
 * differs from m_pAttached. OnCancel just closes.
 */
#include "measure/shell/PatternDlg.h"

#include <commctrl.h>

#include "measure/settings/Configuration.h"
#include "Quadrel/EffectFactory.h"
#include "measure/shell/SkinText.h"
#include "measure/capture/VelCamera.h"

namespace {

constexpr int kSpinLow = 10;
// The up-down stops here, yet longer intervals typed in are taken.
constexpr int kSpinHigh = 6000;
// Both bounds are inclusive; OnOk checks the typed number against them.
constexpr int kIntervalLow = 10;
constexpr int kIntervalHigh = 60000;

// Configuration's mode numbers.
enum { kAtInterval = 0, kWithSnapshot = 1, kEveryFrame = 2 };

}  // namespace

// Either pointer may be null: the handlers test them before use, and the dialog then only edits
// the configuration or shows an empty list.
CDlgPattern::CDlgPattern(CVelCamera* camera, Quadrel::CPatternFactory* factory) : m_pCamera(camera), m_pFactory(factory)
{}

LRESULT CDlgPattern::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    struct Label {
        int id;
        const wchar_t* key;
    };
    static const Label kLabels[] = {
        {IDC_PATTERN_SELECTOR, L"PtSelector"},
        {IDC_PATTERN_REMOVE, L"PtRemove"},
        {IDC_PATTERN_GROUP, L"PtFrequnce"},
        {IDC_PATTERN_EACH, L"PtEach"},
        {IDC_PATTERN_SNAP, L"PtSnap"},
        {IDC_PATTERN_TIME, L"PtTime"},
        {IDOK, L"OK"},
        {IDCANCEL, L"Cancel"},
    };
    for (const Label& label : kLabels)
        SetShellSkinText(GetDlgItem(label.id), label.key);
    SetShellSkinText(m_hWnd, L"MPatternRecognition");

    // m_nPatMode holds the interval and m_nPatFrequnce the mode, here as in OnOk, so go by the use
    // and not by the names. Without a configuration the dialog shows 0 and the every-frame choice.
    const int interval = g_pConfiguration != nullptr ? g_pConfiguration->m_nPatMode : 0;
    const int mode = g_pConfiguration != nullptr ? g_pConfiguration->m_nPatFrequnce : kEveryFrame;
    SetDlgItemInt(IDC_PATTERN_INTERVAL, static_cast<UINT>(interval), TRUE);
    SendDlgItemMessage(IDC_PATTERN_SPIN, UDM_SETRANGE32, kSpinLow, kSpinHigh);
    SendDlgItemMessage(IDC_PATTERN_SPIN, UDM_SETPOS32, 0, interval);
    // A stored mode other than 0 or 1 shows as every frame, and OnOk would then store it as 2.
    const int radio = mode == kAtInterval     ? IDC_PATTERN_TIME
                      : mode == kWithSnapshot ? IDC_PATTERN_SNAP
                                              : IDC_PATTERN_EACH;
    ::CheckRadioButton(m_hWnd, IDC_PATTERN_EACH, IDC_PATTERN_TIME, radio);

    m_pAttached = m_pCamera != nullptr ? m_pCamera->GetPatternBridge() : nullptr;
    if (m_pFactory != nullptr) {
        for (int i = 0; i < m_pFactory->m_nCount; ++i) {
            Quadrel::CPatternBridge* bridge = m_pFactory->GetPattern(i);
            if (bridge == nullptr)
                continue;
            const int item = static_cast<int>(SendDlgItemMessage(IDC_PATTERN_LIST, LB_ADDSTRING, 0,
                                                                 reinterpret_cast<LPARAM>(bridge->m_pszName.c_str())));
            // The item carries its bridge pointer, so OnOk needs no mapping from list row to
            // factory index; the two part ways as soon as a null pattern is skipped.
            SendDlgItemMessage(IDC_PATTERN_LIST, LB_SETITEMDATA, item, reinterpret_cast<LPARAM>(bridge));
            if (bridge == m_pAttached)
                SendDlgItemMessage(IDC_PATTERN_LIST, LB_SETCURSEL, item, 0);
        }
    }
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_LENSMARK));
    if (icon != nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    CenterWindow(GetParent());
    return TRUE;
}

// Scroll messages from any other control are passed on as unhandled, so that only the up-down
// writes to the interval field.
LRESULT CDlgPattern::OnSpin(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const HWND control = reinterpret_cast<HWND>(lParam);
    if (control == nullptr || ::GetDlgCtrlID(control) != IDC_PATTERN_SPIN) {
        handled = FALSE;
        return 0;
    }
    const int pos = static_cast<int>(::SendMessageW(control, UDM_GETPOS32, 0, 0));
    SetDlgItemInt(IDC_PATTERN_INTERVAL, static_cast<UINT>(pos), TRUE);
    return 0;
}

LRESULT CDlgPattern::OnRemove(WORD, WORD, HWND, BOOL&)
{
    // Clears the selection only. The camera keeps its pattern until OnOk, which finds no
    // selection, leaves chosen null and, if a pattern was attached, calls SetPattern with null.
    SendDlgItemMessage(IDC_PATTERN_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return 0;
}

LRESULT CDlgPattern::OnOk(WORD, WORD, HWND, BOOL&)
{
    if (g_pConfiguration != nullptr) {
        BOOL ok = FALSE;
        const int interval = static_cast<int>(GetDlgItemInt(IDC_PATTERN_INTERVAL, &ok, TRUE));
        // Text that is no number, or one out of range such as 5 or 70000, leaves the earlier
        // interval in place; the mode is still stored and the dialog still closes.
        if (ok && interval >= kIntervalLow && interval <= kIntervalHigh)
            g_pConfiguration->m_nPatMode = interval;
        g_pConfiguration->m_nPatFrequnce = ::IsDlgButtonChecked(m_hWnd, IDC_PATTERN_TIME) == BST_CHECKED ? kAtInterval
                                           : ::IsDlgButtonChecked(m_hWnd, IDC_PATTERN_SNAP) == BST_CHECKED
                                               ? kWithSnapshot
                                               : kEveryFrame;
    }
    if (m_pCamera != nullptr) {
        if (g_pConfiguration != nullptr) {
            m_pCamera->SetPatternInterval(g_pConfiguration->m_nPatMode);
            m_pCamera->SetPatternMode(g_pConfiguration->m_nPatFrequnce);
        }
        Quadrel::CPatternBridge* chosen = nullptr;
        const LRESULT item = SendDlgItemMessage(IDC_PATTERN_LIST, LB_GETCURSEL, 0, 0);
        if (item != LB_ERR) {
            chosen = reinterpret_cast<Quadrel::CPatternBridge*>(
                SendDlgItemMessage(IDC_PATTERN_LIST, LB_GETITEMDATA, item, 0));
        }
        // An unchanged selection is not set again, so pressing OK just to alter the interval
        // leaves the attached pattern alone.
        if (chosen != m_pAttached)
            m_pCamera->SetPattern(chosen, nullptr);
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgPattern::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}
