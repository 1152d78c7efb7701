#pragma once
// The snapshot settings: file format, folder, grey saving, automatic
// snapshots and their interval, single-trigger mode, and a serial number the
// frame may hand to the current camera.
#include <windows.h>

#include "Qeno/QenoDialog.h"

class CConfiguration;

class CDlgSettingsSnap : public QenoDialog<CDlgSettingsSnap> {
public:
    enum { IDD = 601 };
    enum {
        kBrowse = 101,
        kFolder = 102,
        kFormat = 104,
        kGray = 105,
        kAutoSnap = 106,
        kInterval = 107,
        kSingleTrigger = 108,
        kWriteSerial = 109,
        kSerial = 110,
    };

    explicit CDlgSettingsSnap(CConfiguration* config) : m_pConfig(config) {}

    // After OK: whether 109 was ticked, and the number 110 then held.
    bool WantsSerial() const { return m_bWriteSerial; }
    int GetSerialNumber() const { return m_nSerialNumber; }

    BEGIN_MSG_MAP(CDlgSettingsSnap)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(kBrowse, OnBrowse)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    CHAIN_MSG_MAP(QenoDialog<CDlgSettingsSnap>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);

    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void SetText(int id, const wchar_t* text);

    CConfiguration* m_pConfig;
    bool m_bWriteSerial = false;
    int m_nSerialNumber = 0;
};
