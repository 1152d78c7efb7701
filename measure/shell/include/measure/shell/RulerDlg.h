#pragma once
// Loading and saving named calibration rulers of the configuration.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "ShellDialogIds.h"

// Chooses a saved ruler; its values are the dialog's after OK.
class CDlgRulerLoad : public ATL::CDialogImpl<CDlgRulerLoad> {
public:
    enum { IDD = IDD_RULER_LOAD };

    BEGIN_MSG_MAP(CDlgRulerLoad)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_RULER_SAVED, CBN_SELCHANGE, OnSelect)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

    double m_dScale = 1.0;
    double m_dLength = 100.0;
    int m_nUnit = 0;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSelect(WORD, WORD, HWND, BOOL&);
    LRESULT OnClose(WORD, WORD, HWND, BOOL&);
    void Take(int index);
};

// Saves the current image's ruler under a name; deletes saved ones.
class CDlgRulerSave : public ATL::CDialogImpl<CDlgRulerSave> {
public:
    enum { IDD = IDD_RULER_SAVE };
    CDlgRulerSave(double scale, int unit, double length) : m_dScale(scale), m_dLength(length), m_nUnit(unit) {}

    BEGIN_MSG_MAP(CDlgRulerSave)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_RULER_SAVED, CBN_SELCHANGE, OnSelect)
    COMMAND_ID_HANDLER(IDC_RULER_DELETE_ALL, OnDeleteAll)
    COMMAND_ID_HANDLER(IDC_RULER_DELETE, OnDelete)
    COMMAND_ID_HANDLER(IDOK, OnSave)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSelect(WORD, WORD, HWND, BOOL&);
    LRESULT OnDeleteAll(WORD, WORD, HWND, BOOL&);
    LRESULT OnDelete(WORD, WORD, HWND, BOOL&);
    LRESULT OnSave(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    void ShowSelected();

    double m_dScale;
    double m_dLength;
    int m_nUnit;
};

// The known length of a measured line and its unit, in one box: the line
// becomes the picture's scale. The unit starts at the one used last; the
// length is chosen whole, so that typing replaces it.
class CDlgUseAsScale : public ATL::CDialogImpl<CDlgUseAsScale> {
public:
    enum { IDD = IDD_USE_AS_SCALE };
    CDlgUseAsScale(double length, int unit) : m_dLength(length), m_nUnit(unit) {}

    BEGIN_MSG_MAP(CDlgUseAsScale)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // After OK: the length (positive) and the unit (0 cm to 4 mil).
    double m_dLength;
    int m_nUnit;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
};
