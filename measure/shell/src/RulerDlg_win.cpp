/*
 * Three dialogs for measuring scales: one loads a saved ruler, one saves or deletes rulers, one
 * takes a known length and its unit. The first two list the rulers of the shared g_pConfiguration
 * in a combo box whose items carry pointers to the configuration's own records, so list and
 * configuration must change together. Results stay in the dialog's members, to be read after it
 * has ended. Labels come from the skin, and messages fall back to their key.
 */
#include "measure/shell/RulerDlg.h"

#include <cstdio>
#include <cwchar>

#include "measure/settings/Configuration.h"
#include "measure/shell/SkinText.h"

namespace {

using Record = CConfiguration::CRulerRecord;

void Decorate(ATL::CWindow dialog)
{
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_LENSMARK));
    if (icon != nullptr) {
        dialog.SetIcon(icon, TRUE);
        dialog.SetIcon(icon, FALSE);
    }
    dialog.CenterWindow(dialog.GetParent());
}

// Shows six decimals: a scale of 2.5 reads "1 : 2.500000".
void ShowScale(HWND dialog, int id, double scale)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"1 : %f", scale);
    ::SetDlgItemTextW(dialog, id, text);
}

// The configuration's rulers by name, each with its record.
void FillRulers(HWND combo)
{
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (g_pConfiguration == nullptr)
        return;
    // The record is attached to the position CB_ADDSTRING returns, not to i, because a sorting
    // combo box may place the name elsewhere.
    for (int i = 0; i < g_pConfiguration->m_nRulerCount; ++i) {
        Record* record = g_pConfiguration->m_pRulers[i];
        const wchar_t* name = record->m_pszName != nullptr ? record->m_pszName : L"";
        const int item = static_cast<int>(::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)));
        ::SendMessageW(combo, CB_SETITEMDATA, item, reinterpret_cast<LPARAM>(record));
    }
    ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// Gives null for no selection (a negative index) and for an index past the end, which the combo
// box answers with CB_ERR. The record still belongs to the configuration and must not be freed
// here.
Record* RecordAt(HWND combo, int index)
{
    if (index < 0)
        return nullptr;
    const LRESULT data = ::SendMessageW(combo, CB_GETITEMDATA, index, 0);
    return data == CB_ERR ? nullptr : reinterpret_cast<Record*>(data);
}

int Selection(HWND combo) { return static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// The skin's text, or its key when the skin has none.
const wchar_t* TextOrKey(const wchar_t* key)
{
    const wchar_t* text = ShellSkinText(key);
    return text != nullptr ? text : key;
}

}  // namespace

// ---- CDlgRulerLoad ----

LRESULT CDlgRulerLoad::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    Decorate(*this);
    SetShellSkinText(m_hWnd, L"RulerLoad");
    SetShellSkinText(GetDlgItem(IDC_RULER_SAVED_LABEL), L"RulerSaved");
    SetShellSkinText(GetDlgItem(IDC_RULER_SCALE_LABEL), L"RulerScale");
    SetShellSkinText(GetDlgItem(IDOK), L"Load");
    SetShellSkinText(GetDlgItem(IDCANCEL), L"Cancel");
    FillRulers(GetDlgItem(IDC_RULER_SAVED));
    // FillRulers has selected the first item, so its values are taken at once; OK without touching
    // the list then loads that ruler. With no rulers the members keep what they held.
    Take(0);
    return TRUE;
}

// Copies the values out of the record, so the result no longer depends on it once the dialog has
// closed.
void CDlgRulerLoad::Take(int index)
{
    const Record* record = RecordAt(GetDlgItem(IDC_RULER_SAVED), index);
    if (record == nullptr)
        return;
    m_dScale = record->m_dScale;
    m_dLength = record->m_dLength;
    m_nUnit = record->m_nUnit;
    ShowScale(m_hWnd, IDC_RULER_SCALE, m_dScale);
}

LRESULT CDlgRulerLoad::OnSelect(WORD, WORD, HWND, BOOL&)
{
    const int index = Selection(GetDlgItem(IDC_RULER_SAVED));
    if (index < 0)
        return 0;
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nRulerSelect = index;
    Take(index);
    return 0;
}

// Ends with the id of the button. The members hold the last ruler looked at even after Cancel, so
// the caller has to check the end code before using them.
LRESULT CDlgRulerLoad::OnClose(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}

// ---- CDlgRulerSave ----

LRESULT CDlgRulerSave::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    Decorate(*this);
    SetShellSkinText(m_hWnd, L"RulerSave");
    SetShellSkinText(GetDlgItem(IDC_RULER_SCALE_LABEL), L"RulerScale");
    SetShellSkinText(GetDlgItem(IDC_RULER_CURRENT_LABEL), L"RulerScale");
    SetShellSkinText(GetDlgItem(IDC_RULER_NAME_LABEL), L"RulerName");
    SetShellSkinText(GetDlgItem(IDC_RULER_SAVED_LABEL), L"RulerSaved");
    SetShellSkinText(GetDlgItem(IDC_RULER_DELETE_ALL), L"RulerDelAll");
    SetShellSkinText(GetDlgItem(IDC_RULER_DELETE), L"RulerDel");
    SetShellSkinText(GetDlgItem(IDOK), L"Save");
    SetShellSkinText(GetDlgItem(IDCANCEL), L"Cancel");
    ShowScale(m_hWnd, IDC_RULER_CURRENT, m_dScale);
    FillRulers(GetDlgItem(IDC_RULER_SAVED));
    ShowSelected();
    return TRUE;
}

// Shows the scale of the selected ruler beside the current one, and blanks the field when nothing
// is selected, as with an empty list.
void CDlgRulerSave::ShowSelected()
{
    const HWND combo = GetDlgItem(IDC_RULER_SAVED);
    const Record* record = RecordAt(combo, Selection(combo));
    if (record != nullptr) {
        ShowScale(m_hWnd, IDC_RULER_SCALE, record->m_dScale);
    } else {
        ::SetDlgItemTextW(m_hWnd, IDC_RULER_SCALE, L"");
    }
}

LRESULT CDlgRulerSave::OnSelect(WORD, WORD, HWND, BOOL&)
{
    ShowSelected();
    return 0;
}

LRESULT CDlgRulerSave::OnDeleteAll(WORD, WORD, HWND, BOOL&)
{
    if (g_pConfiguration != nullptr)
        g_pConfiguration->ClearRulers();
    // The items still point to the records just cleared, so the list is emptied in the same step.
    SendDlgItemMessage(IDC_RULER_SAVED, CB_RESETCONTENT, 0, 0);
    ::SetDlgItemTextW(m_hWnd, IDC_RULER_SCALE, L"");
    return 0;
}

// The record is fetched from the item before either is removed. Deleting the selected item leaves
// the combo box without a selection, hence the blank scale afterwards.
LRESULT CDlgRulerSave::OnDelete(WORD, WORD, HWND, BOOL&)
{
    const HWND combo = GetDlgItem(IDC_RULER_SAVED);
    const int index = Selection(combo);
    Record* record = RecordAt(combo, index);
    if (record == nullptr)
        return 0;
    if (g_pConfiguration != nullptr)
        g_pConfiguration->RemoveRuler(record);
    ::SendMessageW(combo, CB_DELETESTRING, index, 0);
    ::SetDlgItemTextW(m_hWnd, IDC_RULER_SCALE, L"");
    return 0;
}

// Each refusal returns with the dialog still open, so the typed name is not lost. The order
// matters: an empty name is caught first, an existing one needs a Yes, and only then is the ruler
// stored.
LRESULT CDlgRulerSave::OnSave(WORD, WORD, HWND, BOOL&)
{
    // Holds 255 characters and the terminator; a longer name is cut.
    wchar_t name[256] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_RULER_NAME, name, 256);
    if (name[0] == 0) {
        ::MessageBoxW(m_hWnd, TextOrKey(L"eRulerEmptyName"), nullptr, MB_OK);
        return 0;
    }
    if (g_pConfiguration == nullptr)
        return 0;
    if (g_pConfiguration->FindRuler(name) >= 0 &&
        ::MessageBoxW(m_hWnd, TextOrKey(L"eRulerOverwrite"), nullptr, MB_YESNO) != IDYES) {
        return 0;
    }
    // A false result is reported as a full list, and nothing closes.
    if (!g_pConfiguration->SetRuler(name, m_nUnit, m_dScale, m_dLength)) {
        ::MessageBoxW(m_hWnd, TextOrKey(L"eRulerFull"), nullptr, MB_OK);
        return 0;
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgRulerSave::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

// ---- CDlgUseAsScale ----

LRESULT CDlgUseAsScale::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    Decorate(*this);
    SetShellSkinText(m_hWnd, L"UseAsScale");
    SetShellSkinText(GetDlgItem(IDC_SCALE_LENGTH_LABEL), L"ScaleKnownLength");
    SetShellSkinText(GetDlgItem(IDOK), L"OK");
    SetShellSkinText(GetDlgItem(IDCANCEL), L"Cancel");
    const HWND units = GetDlgItem(IDC_SCALE_UNIT);
    // The position in this list is the stored unit: 0 for centimetres, 1 millimetres, 2
    // micrometres, 3 inches, 4 mils. Reordering the keys would change the meaning of m_nUnit. A
    // value outside 0 to 4 selects millimetres.
    for (const wchar_t* key : {L"UnitCm", L"UnitMm", L"UnitUm", L"UnitInch", L"UnitMil"})
        ::SendMessageW(units, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextOrKey(key)));
    ::SendMessageW(units, CB_SETCURSEL, m_nUnit >= 0 && m_nUnit <= 4 ? m_nUnit : 1, 0);
    wchar_t text[64];
    std::swprintf(text, 64, L"%g", m_dLength);
    const HWND length = GetDlgItem(IDC_SCALE_LENGTH);
    ::SetWindowTextW(length, text);
    ::SetFocus(length);
    ::SendMessageW(length, EM_SETSEL, 0, -1);
    // The focus is given here.
    return FALSE;
}

LRESULT CDlgUseAsScale::OnOk(WORD, WORD, HWND, BOOL&)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(IDC_SCALE_LENGTH, text, 64);
    wchar_t* end = nullptr;
    const double length = std::wcstod(text, &end);
    // Refuses text that does not begin with a number, and lengths below 0.0001. Written as a
    // negated comparison so that NaN is refused too. Text after the number is ignored: "12 mm"
    // gives 12.
    if (end == text || !(length >= 0.0001)) {
        wchar_t title[128] = L"";
        GetWindowTextW(title, 128);
        ::MessageBoxW(m_hWnd, TextOrKey(L"eWrongLength"), title, MB_OK | MB_ICONWARNING);
        ::SetFocus(GetDlgItem(IDC_SCALE_LENGTH));
        ::SendDlgItemMessageW(m_hWnd, IDC_SCALE_LENGTH, EM_SETSEL, 0, -1);
        return 0;
    }
    m_dLength = length;
    m_nUnit = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_SCALE_UNIT, CB_GETCURSEL, 0, 0));
    // No selection comes back as -1 and falls to millimetres, as when the dialog opened.
    if (m_nUnit < 0)
        m_nUnit = 1;
    EndDialog(IDOK);
    return 0;
}

// Leaves m_dLength and m_nUnit as the caller gave them, since only OnOk writes them.
LRESULT CDlgUseAsScale::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}
