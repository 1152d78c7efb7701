#pragma once
// The progress dialogs of a finished recording: "Moving" while a recording
// moves to the file the user chose, "Burnning" while the recorder writes a
// buffered recording into its file.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "measure/capture/Convertor.h"
#include "MediaDialogIds.h"

class CDlgMoving : public ATL::CDialogImpl<CDlgMoving> {
public:
    enum { IDD = IDD_MOVING };
    enum { kMoved = 1, kFailed = 2 };

    CDlgMoving(const wchar_t* source, const wchar_t* destination) : m_pszSource(source), m_pszDestination(destination)
    {}

    BEGIN_MSG_MAP(CDlgMoving)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(kMsgDone, OnDone)
    MESSAGE_HANDLER(kMsgProgress, OnProgress)
    COMMAND_ID_HANDLER(IDOK, OnSwallow)
    COMMAND_ID_HANDLER(IDCANCEL, OnSwallow)
    END_MSG_MAP()

    // The system's result of the move (nonzero moved).
    BOOL m_bResult = FALSE;

private:
    static constexpr UINT kMsgDone = WM_APP + 1;
    static constexpr UINT kMsgProgress = WM_APP + 2;

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnProgress(UINT, WPARAM, LPARAM, BOOL&);
    // A move cannot be interrupted from here.
    LRESULT OnSwallow(WORD, WORD, HWND, BOOL&) { return 0; }

    static DWORD WINAPI MoveThread(void* self);
    static DWORD CALLBACK MoveProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                                       DWORD, DWORD, HANDLE, HANDLE, void* self);

    const wchar_t* m_pszSource;
    const wchar_t* m_pszDestination;
    HANDLE m_hThread = nullptr;
};

class CDlgBurn : public ATL::CDialogImpl<CDlgBurn>, public CConvertorObserver {
public:
    enum { IDD = IDD_BURN };

    explicit CDlgBurn(CConvertor* recorder) : m_pRecorder(recorder) {}

    BEGIN_MSG_MAP(CDlgBurn)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(kMsgProgress, OnProgressMessage)
    MESSAGE_HANDLER(kMsgFinished, OnFinished)
    COMMAND_ID_HANDLER(IDOK, OnCancel)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // The recorder's answer to the start of its conversion.
    int m_nBurnResult = 0;

    // From the recorder's worker thread.
    void OnStateChanged(int oldState, int newState) override;
    void OnProgress(int percent) override;

private:
    // The recorder's calls arrive on its worker thread; the controls change
    // on the dialog's own, so that a recorder being stopped from here never
    // waits on a dialog that waits on it.
    static constexpr UINT kMsgProgress = WM_APP + 1;
    static constexpr UINT kMsgFinished = WM_APP + 2;

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnProgressMessage(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFinished(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

    CConvertor* m_pRecorder;
};

// What the frame hands the camera factory: each dialog owned by the active
// window. Moving: true when the file now has its new name. Burning: the
// dialog's end code (1 done, 2 cancelled).
bool MoveRecordingWithProgress(const wchar_t* source, const wchar_t* destination);
int BurnRecordingWithProgress(CConvertor* recorder);
