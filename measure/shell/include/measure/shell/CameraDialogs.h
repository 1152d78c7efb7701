#pragma once
// Resource dialogs that talk to a Sablon camera's device directly: the
// register dialog, the VGA options of camera type 57 and the settings
// dialogs of the models that need one of their own.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include <string>

#include "ShellDialogIds.h"

class CVelCamera;
class CVelCameraSDK4700Kodak;
class CMirelDevice;
class CMirelDeviceProperty;

namespace shelldlg {

// A hexadecimal text read from its last character backwards: every
// character moves one place up, only hexadecimal digits add their value.
// With `stopAtX` the reading ends at an "x" or "X".
int ReadHexBackwards(const wchar_t* text, bool stopAtX);
// A register dialog number: hexadecimal when at least 3 characters long
// with "x" or "X" second, otherwise decimal with leading digits counting.
int ReadRegisterNumber(const wchar_t* text);

}  // namespace shelldlg

// The setup dialog of `resource` for a Sablon camera, modal over the active
// window; what the camera calls through its dialog table.
void ShowSablonSetupDialog(int resource, CVelCamera* camera, CMirelDevice* device);

// Dual and binning modes of the 4700 models; written on OK.
class CDlg4700 : public ATL::CDialogImpl<CDlg4700> {
public:
    enum { IDD = IDD_4700 };
    CDlg4700(CVelCamera* camera, CMirelDevice* device);

    BEGIN_MSG_MAP(CDlg4700)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

    CVelCamera* m_pCamera;
    CMirelDevice* m_pDevice;
    CMirelDeviceProperty* m_pProperty;
};

// The four sensor offsets of the Kodak 4700; every move reaches the camera.
class CDlg4700Kodak : public ATL::CDialogImpl<CDlg4700Kodak> {
public:
    enum { IDD = IDD_4700_KODAK };
    CDlg4700Kodak(CVelCamera* camera, CMirelDevice* device);

    BEGIN_MSG_MAP(CDlg4700Kodak)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_HSCROLL, OnScroll)
    MESSAGE_HANDLER(WM_VSCROLL, OnScroll)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnScroll(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(WORD, WORD, HWND, BOOL&);
    void Apply(int which, int value);

    CVelCameraSDK4700Kodak* m_pCamera;
    CMirelDevice* m_pDevice;
};

// Number of read lines and line-number position of camera type 39.
class CDlgLineNum : public ATL::CDialogImpl<CDlgLineNum> {
public:
    enum { IDD = IDD_LINE_NUMBER };
    CDlgLineNum(CVelCamera* camera, CMirelDevice* device);

    BEGIN_MSG_MAP(CDlgLineNum)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

    CVelCamera* m_pCamera;
    CMirelDevice* m_pDevice;
    CMirelDeviceProperty* m_pProperty;
};

// Channel, sampling and frame rate of camera type 42, written on OK.
class CDlgCameraQ042 : public ATL::CDialogImpl<CDlgCameraQ042> {
public:
    enum { IDD = IDD_CAMERA_Q042 };
    CDlgCameraQ042(CVelCamera* camera, CMirelDevice* device);

    BEGIN_MSG_MAP(CDlgCameraQ042)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

    CVelCamera* m_pCamera;
    CMirelDevice* m_pDevice;
    CMirelDeviceProperty* m_pProperty;
};

// Single registers of the current camera, or a list of them from a file.
class CDlgRegister : public ATL::CDialogImpl<CDlgRegister> {
public:
    enum { IDD = IDD_REGISTER };
    explicit CDlgRegister(CVelCamera* camera);

    // Writes every register line of `path` with the section numbers its
    // "[n]" lines set.
    void RunBatchFile(const wchar_t* path);

    BEGIN_MSG_MAP(CDlgRegister)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDC_REG_SET, OnSet)
    COMMAND_ID_HANDLER(IDC_REG_GET, OnGet)
    COMMAND_ID_HANDLER(IDC_REG_BATCH, OnBatch)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSet(WORD, WORD, HWND, BOOL&);
    LRESULT OnGet(WORD, WORD, HWND, BOOL&);
    LRESULT OnBatch(WORD, WORD, HWND, BOOL&);
    LRESULT OnClose(WORD, WORD, HWND, BOOL&);
    void BatchLine(const std::string& line);

    CVelCamera* m_pCamera;
    int m_nSection = 0;
    wchar_t m_szAddress[256] = {};
    wchar_t m_szValue[256] = {};
};

// The FPGA registers of camera type 57: test mode, resolution, live video,
// position, colour and gains. Every change reaches the camera at once.
class CDlgVgaOptions : public ATL::CDialogImpl<CDlgVgaOptions> {
public:
    enum { IDD = IDD_VGA_OPTIONS };
    CDlgVgaOptions(CVelCamera* camera, CMirelDevice* device);

    BEGIN_MSG_MAP(CDlgVgaOptions)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_HSCROLL, OnScroll)
    MESSAGE_HANDLER(WM_VSCROLL, OnScroll)
    COMMAND_RANGE_HANDLER(IDC_VGA_SENSOR, IDC_VGA_TEST, OnTestMode)
    COMMAND_HANDLER(IDC_VGA_RESOLUTION, CBN_SELCHANGE, OnResolution)
    COMMAND_ID_HANDLER(IDC_VGA_LIVE, OnLiveVideo)
    COMMAND_ID_HANDLER(IDC_VGA_SNAPSHOT, OnPulse)
    COMMAND_ID_HANDLER(IDC_VGA_FLASH_LOAD, OnPulse)
    COMMAND_ID_HANDLER(IDC_VGA_FLASH_SAVE, OnPulse)
    COMMAND_ID_HANDLER(IDC_VGA_COLOR, OnColorFlags)
    COMMAND_ID_HANDLER(IDC_VGA_WB, OnColorFlags)
    COMMAND_ID_HANDLER(IDC_VGA_CALC_WB, OnColorFlags)
    COMMAND_ID_HANDLER(IDC_VGA_DEFAULT, OnDefault)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnScroll(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTestMode(WORD, WORD, HWND, BOOL&);
    LRESULT OnResolution(WORD, WORD, HWND, BOOL&);
    LRESULT OnLiveVideo(WORD, WORD, HWND, BOOL&);
    LRESULT OnPulse(WORD, WORD, HWND, BOOL&);
    LRESULT OnColorFlags(WORD, WORD, HWND, BOOL&);
    LRESULT OnDefault(WORD, WORD, HWND, BOOL&);
    LRESULT OnClose(WORD, WORD, HWND, BOOL&);

    int Read(int address);
    void Write(int address, int value);
    void Pulse(int address, int bit);
    // Reads X and Y, brings them inside the resolution (writing them back
    // when they change) and returns them.
    void ClampPosition(int* x, int* y);
    void SetupPosition();
    void ShowValue(int track, int edit, int spin, int low, int high, int value);

    CVelCamera* m_pCamera;
    CMirelDevice* m_pDevice;
    CMirelDeviceProperty* m_pProperty = nullptr;
    int m_nTestMode = 0;
    int m_nResolution = 0;
};
