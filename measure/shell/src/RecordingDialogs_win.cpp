/*
 * Runs two modal progress dialogs, one that moves a recording to another path and one that has a
 * recorder convert it. The move runs on its own thread, the conversion reports through an
 * observer, and both only post messages, so that the bar is changed and the dialog ended on the
 * dialog's own thread. The two functions at the end build a dialog, run it and hand its end code
 * to the caller.
 */
#include "measure/shell/RecordingDialogs.h"

#include <commctrl.h>

#include <cwchar>

#include "measure/shell/ShellDialogIds.h"
#include "measure/shell/SkinText.h"

namespace {

// Sets the large and the small icon when the resource loads, and centres the dialog in either
// case.
void Decorate(ATL::CWindow dialog)
{
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_LENSMARK));
    if (icon != nullptr) {
        dialog.SetIcon(icon, TRUE);
        dialog.SetIcon(icon, FALSE);
    }
    dialog.CenterWindow(dialog.GetParent());
}

void ResetBar(HWND bar)
{
    ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(bar, PBM_SETPOS, 0, 0);
}

}  // namespace

LRESULT CDlgMoving::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    SetShellSkinText(m_hWnd, L"Burnning");
    ResetBar(GetDlgItem(IDC_PROGRESS_BAR));
    SetDlgItemTextW(IDC_MOVING_SOURCE, m_pszSource);
    SetDlgItemTextW(IDC_MOVING_DESTINATION, m_pszDestination);
    Decorate(*this);
    // Moving a file onto itself counts as done without starting a thread. The length test comes
    // first because lstrcmpiW compares by language rules and may call strings of unequal length
    // equal.
    if (std::wcslen(m_pszSource) == std::wcslen(m_pszDestination) && ::lstrcmpiW(m_pszSource, m_pszDestination) == 0) {
        m_bResult = TRUE;
        EndDialog(kMoved);
        return TRUE;
    }
    // Started only once its handle is kept: the thread closes it itself.
    m_hThread = ::CreateThread(nullptr, 0, MoveThread, this, CREATE_SUSPENDED, nullptr);
    if (m_hThread == nullptr) {
        EndDialog(kFailed);
        return TRUE;
    }
    ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD WINAPI CDlgMoving::MoveThread(void* self)
{
    auto* dialog = static_cast<CDlgMoving*>(self);
    // MOVEFILE_COPY_ALLOWED lets the move cross volumes, and an existing destination is replaced.
    // MOVEFILE_WRITE_THROUGH holds back the done message until the data is on disk.
    const BOOL moved =
        ::MoveFileWithProgressW(dialog->m_pszSource, dialog->m_pszDestination, MoveProgress, dialog,
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
    dialog->m_bResult = moved;
    HANDLE own = ::InterlockedExchangePointer(&dialog->m_hThread, nullptr);
    if (own != nullptr)
        ::CloseHandle(own);
    // The dialog may be gone right after this message: nothing of it is
    // touched afterwards.
    ::PostMessageW(dialog->m_hWnd, kMsgDone, moved ? kMoved : kFailed, 0);
    return 0;
}

DWORD CALLBACK CDlgMoving::MoveProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                                        DWORD, DWORD, HANDLE, HANDLE, void* self)
{
    auto* dialog = static_cast<CDlgMoving*>(self);
    // An empty file has a total of 0 and reports 0, which avoids the division; 50 of 200 bytes
    // gives 25.
    const LONGLONG percent = total.QuadPart > 0 ? transferred.QuadPart * 100 / total.QuadPart : 0;
    ::PostMessageW(dialog->m_hWnd, kMsgProgress, static_cast<WPARAM>(percent), 0);
    return PROGRESS_CONTINUE;
}

LRESULT CDlgMoving::OnProgress(UINT, WPARAM percent, LPARAM, BOOL&)
{
    ::SendMessageW(GetDlgItem(IDC_PROGRESS_BAR), PBM_SETPOS, percent, 0);
    return 0;
}

LRESULT CDlgMoving::OnDone(UINT, WPARAM code, LPARAM, BOOL&)
{
    EndDialog(static_cast<int>(code));
    return 0;
}

LRESULT CDlgBurn::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    SetShellSkinText(m_hWnd, L"Burnning");
    const wchar_t* label = ShellSkinText(L"RecordDuration");
    wchar_t text[300];
    // Whole units only: a duration of 12500 shows as 12.
    std::swprintf(text, 300, L"%ls %d", label != nullptr ? label : L"",
                  static_cast<int>(m_pRecorder->GetDuration() / 1000));
    SetDlgItemTextW(IDC_PROGRESS_DURATION, text);
    ResetBar(GetDlgItem(IDC_PROGRESS_BAR));
    Decorate(*this);
    // Set before Burn, so that a state change made during the call is not missed.
    m_pRecorder->m_pObserver = this;
    m_nBurnResult = m_pRecorder->Burn();
    // A conversion that could not start is over, whether or not the state
    // changed (a recorder already in error stays in error and says nothing).
    if (m_nBurnResult == 0) {
        m_pRecorder->m_pObserver = nullptr;
        ::PostMessageW(m_hWnd, kMsgFinished, 0, 0);
    }
    return TRUE;
}

void CDlgBurn::OnProgress(int percent) { ::PostMessageW(m_hWnd, kMsgProgress, static_cast<WPARAM>(percent), 0); }

// Only idle and error end the dialog. The observer is detached before the message is posted, so
// nothing further is reported to a dialog about to close.
void CDlgBurn::OnStateChanged(int, int newState)
{
    if (newState != RecorderIdle && newState != RecorderError)
        return;
    m_pRecorder->m_pObserver = nullptr;
    ::PostMessageW(m_hWnd, kMsgFinished, 0, 0);
}

LRESULT CDlgBurn::OnProgressMessage(UINT, WPARAM percent, LPARAM, BOOL&)
{
    SetDlgItemInt(IDC_PROGRESS_PERCENT, static_cast<UINT>(percent), TRUE);
    ::SendMessageW(GetDlgItem(IDC_PROGRESS_BAR), PBM_SETPOS, percent, 0);
    return 0;
}

LRESULT CDlgBurn::OnFinished(UINT, WPARAM, LPARAM, BOOL&)
{
    EndDialog(IDOK);
    return 0;
}

// Detached before Stop, so the state change that stopping may cause does not post a second ending.
LRESULT CDlgBurn::OnCancel(WORD, WORD id, HWND, BOOL&)
{
    m_pRecorder->m_pObserver = nullptr;
    m_pRecorder->Stop();
    EndDialog(id);
    return 0;
}

bool MoveRecordingWithProgress(const wchar_t* source, const wchar_t* destination)
{
    if (source == nullptr || destination == nullptr)
        return false;
    CDlgMoving dialog(source, destination);
    return dialog.DoModal(::GetActiveWindow()) == CDlgMoving::kMoved;
}

// IDOK says that the conversion is over, in error as well; cancelling returns the button's id, and
// a null recorder gives IDCANCEL.
int BurnRecordingWithProgress(CConvertor* recorder)
{
    if (recorder == nullptr)
        return IDCANCEL;
    CDlgBurn dialog(recorder);
    return static_cast<int>(dialog.DoModal(::GetActiveWindow()));
}
