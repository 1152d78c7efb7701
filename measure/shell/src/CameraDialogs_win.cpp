/*
 * Shows the modal setup dialogs for cameras and their capture devices. A dialog fills its controls
 * from the device or camera when it opens; some write back only on OK, while the ones with sliders
 * write at each movement, so closing them undoes nothing. Handlers test their camera or property
 * pointer, so a dialog without a device still opens but changes nothing. The register dialog sends
 * typed numbers or a batch file to the camera, and the VGA dialog works through read-modify-write
 * of FPGA registers.
 */
#include "measure/shell/CameraDialogs.h"

#include <commctrl.h>

#include <atldlgs.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "device/core/MirelDevice.h"
#include "device/core/MirelDeviceProperty.h"
#include "measure/shell/SkinText.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraSDK.h"

namespace shelldlg {

namespace {

// Returns -1 for anything that is not a hex digit, so the caller can tell it from a number.
int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

}  // namespace

// Adds up hex digits from the last character to the first, four bits apiece. "0x1F" with stopAtX
// gives 15, then 1 << 4, and stops at the x: 31. A character that is no hex digit adds nothing but
// still takes up a place, so "1 2" reads as 0x102. Only the last eight places count, and
// "FFFFFFFF" comes back as -1. Empty text gives 0.
int ReadHexBackwards(const wchar_t* text, bool stopAtX)
{
    // Unsigned so that long texts wrap instead of overflowing.
    uint32_t value = 0;
    int shift = 0;
    for (size_t i = wcslen(text); i-- > 0;) {
        if (stopAtX && (text[i] == L'x' || text[i] == L'X'))
            break;
        const int digit = HexDigit(text[i]);
        // A shift of 32 or more on a 32-bit value is undefined, so the places beyond the eighth
        // are left out.
        if (digit > 0 && shift < 32)
            value += static_cast<uint32_t>(digit) << shift;
        shift += 4;
    }
    return static_cast<int>(value);
}

// An x as the second character selects hexadecimal, otherwise the text is decimal: "0x10" is 16
// and "10" is 10. The length test comes first so that text[1] is not read from an empty string.
// Text that is no number gives 0.
int ReadRegisterNumber(const wchar_t* text)
{
    if (wcslen(text) >= 3 && (text[1] == L'x' || text[1] == L'X'))
        return ReadHexBackwards(text, true);
    return _wtoi(text);
}

}  // namespace shelldlg

namespace {

// Icon 128 of the program and a place in the middle of the parent.
void DecorateDialog(ATL::CWindow dialog)
{
    // LoadIconW returns a shared icon, so nothing has to destroy it. The two SetIcon calls set the
    // large and the small icon.
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_LENSMARK));
    if (icon != nullptr) {
        dialog.SetIcon(icon, TRUE);
        dialog.SetIcon(icon, FALSE);
    }
    dialog.CenterWindow(dialog.GetParent());
}

// "<camera name> - <camera number>" when the camera has a name.
void TitleWithCamera(ATL::CWindow dialog, CVelCamera* camera, CMirelDevice* device)
{
    if (camera == nullptr || camera->m_pszName == nullptr || camera->m_pszName[0] == 0)
        return;
    wchar_t title[512];
    // Without a device the number shown is 0.
    std::swprintf(title, 512, L"%ls - %d", camera->m_pszName, device != nullptr ? device->GetCameraNo() : 0);
    dialog.SetWindowText(title);
}

// Passes a missing device on as a null property, which is what the dialogs' handlers test for.
CMirelDeviceProperty* PropertyOf(CMirelDevice* device) { return device != nullptr ? device->GetProperty() : nullptr; }

void CheckItem(HWND dialog, int id, bool on) { ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool IsItemChecked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The format must take exactly one int; the callers use %d and %x, whose longest results fit
// easily in 32 characters.
void SetItemNumber(HWND dialog, int id, const wchar_t* format, int value)
{
    wchar_t text[32];
    std::swprintf(text, 32, format, value);
    ::SetDlgItemTextW(dialog, id, text);
}

// The range goes in before the position, because a trackbar forces a position into the range it
// has at that moment. With the default range of 0 to 100, a position of 200 set first would end up
// as 100.
void SetTrack(HWND dialog, int id, int low, int high, int pos)
{
    ::SendDlgItemMessageW(dialog, id, TBM_SETRANGEMIN, FALSE, low);
    ::SendDlgItemMessageW(dialog, id, TBM_SETRANGEMAX, TRUE, high);
    ::SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, pos);
}

// Uses the 32-bit messages, since the older ones carry only 16-bit values. As with the trackbar,
// the range precedes the position.
void SetSpin(HWND dialog, int id, int low, int high, int pos)
{
    ::SendDlgItemMessageW(dialog, id, UDM_SETRANGE32, low, high);
    ::SendDlgItemMessageW(dialog, id, UDM_SETPOS32, 0, pos);
}

int TrackPos(HWND control) { return static_cast<int>(::SendMessageW(control, TBM_GETPOS, 0, 0)); }
int SpinPos(HWND control) { return static_cast<int>(::SendMessageW(control, UDM_GETPOS32, 0, 0)); }

}  // namespace

// Opens the dialog that belongs to a resource id and returns once the user closes it. The dialog
// object lives on the stack for just that time. An id without a case is ignored.
void ShowSablonSetupDialog(int resource, CVelCamera* camera, CMirelDevice* device)
{
    // The trackbar and up-down classes have to be registered before a template that uses them is
    // created, or the dialog fails to open.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    const HWND owner = ::GetActiveWindow();
    switch (resource) {
    case IDD_CAMERA_Q042: {
        CDlgCameraQ042 dialog(camera, device);
        dialog.DoModal(owner);
        break;
    }
    case IDD_LINE_NUMBER: {
        CDlgLineNum dialog(camera, device);
        dialog.DoModal(owner);
        break;
    }
    case IDD_VGA_OPTIONS: {
        CDlgVgaOptions dialog(camera, device);
        dialog.DoModal(owner);
        break;
    }
    case IDD_4700_KODAK: {
        CDlg4700Kodak dialog(camera, device);
        dialog.DoModal(owner);
        break;
    }
    case IDD_4700: {
        CDlg4700 dialog(camera, device);
        dialog.DoModal(owner);
        break;
    }
    default: break;
    }
}

// ---- CDlg4700 ----

CDlg4700::CDlg4700(CVelCamera* camera, CMirelDevice* device)
    : m_pCamera(camera), m_pDevice(device), m_pProperty(PropertyOf(device))
{}

LRESULT CDlg4700::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    DecorateDialog(*this);
    TitleWithCamera(*this, m_pCamera, m_pDevice);
    // The zeros are what the boxes show, both unticked, when there is no property to ask.
    int dual = 0, binning = 0;
    if (m_pProperty != nullptr) {
        m_pProperty->GetDualOutput(&dual);
        m_pProperty->GetVerticalBinning(&binning);
    }
    CheckItem(m_hWnd, IDC_4700_DUAL, dual != 0);
    CheckItem(m_hWnd, IDC_4700_BINNING, binning != 0);
    return TRUE;
}

// The only place where this dialog writes to the device; OnCancel closes it without touching the
// settings.
LRESULT CDlg4700::OnOk(WORD, WORD, HWND, BOOL&)
{
    if (m_pProperty != nullptr) {
        m_pProperty->SetDualOutput(IsItemChecked(m_hWnd, IDC_4700_DUAL) ? 1 : 0);
        m_pProperty->SetVerticalBinning(IsItemChecked(m_hWnd, IDC_4700_BINNING) ? 1 : 0);
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlg4700::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

// ---- CDlg4700Kodak ----

namespace {
// The position of a row in the table is the offset's index, the same one that GetOffset and Apply
// take.
struct OffsetControls {
    int track, edit, spin;
};
constexpr OffsetControls kOffsetControls[4] = {
    {IDC_OFFSET1_TRACK, IDC_OFFSET1_EDIT, IDC_OFFSET1_SPIN},
    {IDC_VGA_Y_TRACK, IDC_VGA_Y_EDIT, IDC_VGA_Y_SPIN},
    {IDC_VGA_COLOR, IDC_VGA_WB, IDC_VGA_CALC_WB},
    {IDC_VGA_R_TRACK, IDC_VGA_R_EDIT, IDC_VGA_R_SPIN},
};
}  // namespace

// The cast gives null for a camera of another type as well as for no camera. The dialog then shows
// zeros, and Apply returns without doing anything.
CDlg4700Kodak::CDlg4700Kodak(CVelCamera* camera, CMirelDevice* device)
    : m_pCamera(dynamic_cast<CVelCameraSDK4700Kodak*>(camera)), m_pDevice(device)
{}

LRESULT CDlg4700Kodak::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    DecorateDialog(*this);
    for (int i = 0; i < 4; ++i) {
        const int value = m_pCamera != nullptr ? m_pCamera->GetOffset(i) : 0;
        SetTrack(m_hWnd, kOffsetControls[i].track, 0, 255, value);
        SetSpin(m_hWnd, kOffsetControls[i].spin, 0, 255, value);
        SetItemNumber(m_hWnd, kOffsetControls[i].edit, L"%d", value);
    }
    return TRUE;
}

// Finds the control that moved, copies its position to the number field and to the partner
// control, and applies it at once. lParam holds the control's window; a message from the window's
// own scroll bar has none, and its id of 0 is meant to match no row. Unmatched messages are handed
// on through handled.
LRESULT CDlg4700Kodak::OnScroll(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const HWND control = reinterpret_cast<HWND>(lParam);
    const int id = control != nullptr ? ::GetDlgCtrlID(control) : 0;
    for (int i = 0; i < 4; ++i) {
        if (id == kOffsetControls[i].track) {
            const int value = TrackPos(control);
            SetItemNumber(m_hWnd, kOffsetControls[i].edit, L"%d", value);
            ::SendDlgItemMessageW(m_hWnd, kOffsetControls[i].spin, UDM_SETPOS32, 0, value);
            Apply(i, value);
            return 0;
        }
        if (id == kOffsetControls[i].spin) {
            const int value = SpinPos(control);
            SetItemNumber(m_hWnd, kOffsetControls[i].edit, L"%d", value);
            ::SendDlgItemMessageW(m_hWnd, kOffsetControls[i].track, TBM_SETPOS, TRUE, value);
            Apply(i, value);
            return 0;
        }
    }
    handled = FALSE;
    return 0;
}

// Takes the row index from OnScroll, which is 0 to 3, so the default case stands for the fourth
// offset.
void CDlg4700Kodak::Apply(int which, int value)
{
    if (m_pCamera == nullptr)
        return;
    switch (which) {
    case 0: m_pCamera->SetOffset1(value); break;
    case 1: m_pCamera->SetOffset2(value); break;
    case 2: m_pCamera->SetOffset3(value); break;
    default: m_pCamera->SetOffset4(value); break;
    }
}

// The id of the button that was pressed becomes the result of DoModal.
LRESULT CDlg4700Kodak::OnClose(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}

// ---- CDlgLineNum ----

CDlgLineNum::CDlgLineNum(CVelCamera* camera, CMirelDevice* device)
    : m_pCamera(camera), m_pDevice(device), m_pProperty(PropertyOf(device))
{}

LRESULT CDlgLineNum::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    DecorateDialog(*this);
    TitleWithCamera(*this, m_pCamera, m_pDevice);
    int lines = 1, high = 0, low = 0;
    if (m_pProperty != nullptr) {
        m_pProperty->GetAuxValue(&lines);
        // The second argument chooses the half of the pair: 1 for the high position, 0 for the low
        // one. OnOk uses the same numbers when it writes.
        m_pProperty->GetAuxPair(&high, 1);
        m_pProperty->GetAuxPair(&low, 0);
    }
    SetItemNumber(m_hWnd, IDC_LINE_COUNT, L"%d", lines);
    // Fourteen characters and a terminator fill the 15-character buffer that OnOk reads these
    // fields into.
    SendDlgItemMessage(IDC_LINE_POS_HIGH, EM_LIMITTEXT, 14, 0);
    SendDlgItemMessage(IDC_LINE_POS_LOW, EM_LIMITTEXT, 14, 0);
    SetItemNumber(m_hWnd, IDC_LINE_POS_HIGH, L"%x", high);
    SetItemNumber(m_hWnd, IDC_LINE_POS_LOW, L"%x", low);
    return TRUE;
}

// Writes the line count and both positions. The positions are read as hexadecimal with or without
// a prefix, to match the %x they were shown with, so "10" means 16.
LRESULT CDlgLineNum::OnOk(WORD, WORD, HWND, BOOL&)
{
    if (m_pProperty != nullptr) {
        int lines = static_cast<int>(GetDlgItemInt(IDC_LINE_COUNT, nullptr, TRUE));
        // An empty or unreadable field comes back from GetDlgItemInt as 0, so this also turns bad
        // input into one line.
        if (lines < 1)
            lines = 1;
        m_pProperty->SetAuxValue(lines);
        wchar_t text[15] = {};
        ::GetDlgItemTextW(m_hWnd, IDC_LINE_POS_HIGH, text, 15);
        m_pProperty->SetAuxPair(shelldlg::ReadHexBackwards(text, false), 1);
        ::GetDlgItemTextW(m_hWnd, IDC_LINE_POS_LOW, text, 15);
        m_pProperty->SetAuxPair(shelldlg::ReadHexBackwards(text, false), 0);
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgLineNum::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

// ---- CDlgCameraQ042 ----

CDlgCameraQ042::CDlgCameraQ042(CVelCamera* camera, CMirelDevice* device)
    : m_pCamera(camera), m_pDevice(device), m_pProperty(PropertyOf(device))
{}

LRESULT CDlgCameraQ042::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    DecorateDialog(*this);
    TitleWithCamera(*this, m_pCamera, m_pDevice);
    if (m_pProperty != nullptr) {
        // The channel starts at -1 so that no button is ticked unless the device reports one from
        // 0 to 5. The button ids must follow one another from IDC_Q042_CHANNEL0 for the addition
        // below to hit the right one.
        int channel = -1, sampling = 0, highRate = 0;
        m_pProperty->GetChannel(&channel);
        if (channel >= 0 && channel <= 5)
            CheckItem(m_hWnd, IDC_Q042_CHANNEL0 + channel, true);
        m_pProperty->GetSamplingRate(&sampling);
        CheckItem(m_hWnd, sampling == 0 ? IDC_Q042_BT601 : IDC_Q042_SQUARE, true);
        m_pProperty->GetHighFrameRate(&highRate);
        CheckItem(m_hWnd, IDC_Q042_HIGH_RATE, highRate != 0);
    }
    return TRUE;
}

// Turns the ticked button back into a channel number. The search starts with 5 and keeps it as
// long as nothing is found, so channel 5 is also the result when no button is ticked. The loop
// covers 0 to 3 and ends at the first hit; 4 is tested by its own id.
LRESULT CDlgCameraQ042::OnOk(WORD, WORD, HWND, BOOL&)
{
    if (m_pProperty != nullptr) {
        int channel = 5;
        for (int i = 0; i < 4 && channel == 5; ++i) {
            if (IsItemChecked(m_hWnd, IDC_Q042_CHANNEL0 + i))
                channel = i;
        }
        if (channel == 5 && IsItemChecked(m_hWnd, IDC_Q042_CHANNEL4))
            channel = 4;
        m_pProperty->SetChannel(channel);
        m_pProperty->SetSamplingRate(IsItemChecked(m_hWnd, IDC_Q042_BT601) ? 0 : 1);
        m_pProperty->SetHighFrameRate(IsItemChecked(m_hWnd, IDC_Q042_HIGH_RATE) ? 1 : 0);
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgCameraQ042::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

// ---- CDlgRegister ----

CDlgRegister::CDlgRegister(CVelCamera* camera) : m_pCamera(camera) {}

// Both fields start as "0x0", which puts them in hexadecimal form; OnGet takes the form of its
// answer from the address field.
LRESULT CDlgRegister::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    // Titled as the menu entry that opens it, in the skin's language.
    SetShellSkinText(m_hWnd, L"MRegister");
    DecorateDialog(*this);
    ::SetDlgItemTextW(m_hWnd, IDC_REG_ADDRESS, L"0x0");
    ::SetDlgItemTextW(m_hWnd, IDC_REG_VALUE, L"0x0");
    return TRUE;
}

// Sends one register write, with 0 as the last argument where a batch line passes its section.
// Address and value are parsed separately, so "0x10" with "10" writes decimal 10 to register 16.
// An empty field ends the call without a message.
LRESULT CDlgRegister::OnSet(WORD, WORD, HWND, BOOL&)
{
    if (m_pCamera == nullptr)
        return 0;
    ::GetDlgItemTextW(m_hWnd, IDC_REG_ADDRESS, m_szAddress, 256);
    ::GetDlgItemTextW(m_hWnd, IDC_REG_VALUE, m_szValue, 256);
    if (m_szAddress[0] == 0 || m_szValue[0] == 0)
        return 0;
    const int address = shelldlg::ReadRegisterNumber(m_szAddress);
    const int value = shelldlg::ReadRegisterNumber(m_szValue);
    if (!m_pCamera->WriteRegister(address, value, 0))
        ::MessageBoxW(m_hWnd, L"Set register failed", nullptr, MB_ICONERROR | MB_OK);
    return 0;
}

// Reads the register named in the address field and shows the value in the same notation as the
// address. When the read fails, the old value text stays in place.
LRESULT CDlgRegister::OnGet(WORD, WORD, HWND, BOOL&)
{
    if (m_pCamera == nullptr)
        return 0;
    ::GetDlgItemTextW(m_hWnd, IDC_REG_ADDRESS, m_szAddress, 256);
    if (m_szAddress[0] == 0)
        return 0;
    int value = 0;
    if (!m_pCamera->ReadRegister(shelldlg::ReadRegisterNumber(m_szAddress), &value, 0)) {
        ::MessageBoxW(m_hWnd, L"Get register failed", nullptr, MB_ICONERROR | MB_OK);
        return 0;
    }
    const bool hex = wcslen(m_szAddress) >= 3 && (m_szAddress[1] == L'x' || m_szAddress[1] == L'X');
    if (hex) {
        wchar_t digits[32];
        // The number is padded with blanks to eight places, and the loop then skips them: 255
        // becomes six blanks and "ff", shown as "0xff". Zero still prints one digit, so the loop
        // always stops at a character.
        std::swprintf(digits, 32, L"%8x", static_cast<unsigned>(value));
        const wchar_t* start = digits;
        while (*start == L' ')
            ++start;
        std::swprintf(m_szValue, 256, L"0x%ls", start);
    } else {
        std::swprintf(m_szValue, 256, L"%d", value);
    }
    ::SetDlgItemTextW(m_hWnd, IDC_REG_VALUE, m_szValue);
    return 0;
}

LRESULT CDlgRegister::OnBatch(WORD, WORD, HWND, BOOL&)
{
    // The filter text needs its double null at the end, since the file dialog reads pairs of
    // strings up to an empty one.
    WTL::CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                            L"Register ini File\0*.ini\0\0", m_hWnd);
    if (dialog.DoModal(m_hWnd) != IDOK)
        return 0;
    RunBatchFile(dialog.m_szFileName);
    return 0;
}

// Splits the file into lines byte by byte and passes each one to BatchLine. It ends a line at
// either \r or \n, so a Windows line end produces an extra empty line, which BatchLine drops. A
// file that cannot be opened is skipped silently.
void CDlgRegister::RunBatchFile(const wchar_t* path)
{
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr)
        return;
    // A line longer than 1022 characters is no register line: it is skipped
    // whole, and the lines after it are still written.
    std::string line;
    bool overlong = false;
    // An int, not a char, so that a byte of 0xFF is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\r' || c == '\n') {
            if (!overlong)
                BatchLine(line);
            line.clear();
            overlong = false;
            continue;
        }
        if (overlong)
            continue;
        // The 1023rd character sets the flag. The rest of the line is then read and thrown away
        // until a line end clears the flag again.
        if (line.size() >= 1022) {
            overlong = true;
            line.clear();
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    // The last line may have no line end, so it is handed over here.
    if (!overlong)
        BatchLine(line);
}

// Handles one line of a batch file. A line such as "[3]" sets the section for the writes after it.
// Otherwise the address is the text before the first separator and the value the text after the
// last one, so "12 = 0x34" writes 52 to register 12 and ignores the middle. The result of a write
// is not looked at, so one failure does not stop the rest, and a 2 ms pause follows each write.
void CDlgRegister::BatchLine(const std::string& line)
{
    // An address, a separator and a value need at least three characters, so shorter lines,
    // including empty ones, hold nothing to write.
    if (line.size() <= 2 || m_pCamera == nullptr)
        return;
    if (line[0] == '[') {
        m_nSection = std::atoi(line.c_str() + 1);
        return;
    }
    // Only the first 64 characters are searched, so a value that lies beyond them is not seen.
    const std::string head = line.substr(0, 64);
    const size_t first = head.find_first_of(" ,;");
    const size_t last = head.find_last_of(" ,;");
    // Drops a line with no separator, with one at the very start, or with nothing after the last
    // one. The test for npos has to come before last is used.
    if (first == std::string::npos || first == 0 || last + 1 >= head.size())
        return;
    const std::wstring address(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(first));
    const std::wstring value(head.begin() + static_cast<std::ptrdiff_t>(last + 1), head.end());
    m_pCamera->WriteRegister(shelldlg::ReadRegisterNumber(address.c_str()), shelldlg::ReadRegisterNumber(value.c_str()),
                             m_nSection);
    ::Sleep(2);
}

LRESULT CDlgRegister::OnClose(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}

// ---- CDlgVgaOptions ----

namespace {

enum {
    kRegMode = 32,
    kRegWidth = 36,
    kRegX = 52,
    kRegY = 54,
    kRegColor = 96,
    kRegRed = 98,
    kRegGreen = 100,
    kRegBlue = 102,
    kRegTest = 160,
    kRegVideo = 162,
    kRegFlashSave = 228,
    kRegFlashLoad = 230,
};
constexpr int kGainDefault = 256;

// Describes one display mode. The first two timing values, width and height, also serve as the
// upper limits of the position sliders.
struct Resolution {
    const wchar_t* text;
    // The value for the mode register. Bit 5 is clear in all three rows, because OnResolution sets
    // it only while it writes the timing.
    int base;
    // Registers 36 to 50: width, height and the six timing values.
    int timing[8];
};
constexpr Resolution kResolutions[3] = {
    {L" 800 x  600", 16, {800, 600, 240, 66, 61, 120, 21, 6}},
    {L"1024 x  768", 784, {1024, 768, 320, 38, 24, 136, 3, 6}},
    {L"1280 x 1024", 1040, {1280, 1024, 432, 30, 48, 184, 1, 3}},
};

struct Slider {
    int track, edit, spin, reg;
};
// The order matters: rows 0 and 1 are the position, whose range follows the resolution, and rows 2
// to 4 are the colours with a range of 0 to 1023. The loops in OnInitDialog and OnDefault start at
// 2 for that reason.
constexpr Slider kSliders[5] = {
    {IDC_VGA_X_TRACK, IDC_VGA_X_EDIT, IDC_VGA_X_SPIN, kRegX},
    {IDC_VGA_Y_TRACK, IDC_VGA_Y_EDIT, IDC_VGA_Y_SPIN, kRegY},
    {IDC_VGA_R_TRACK, IDC_VGA_R_EDIT, IDC_VGA_R_SPIN, kRegRed},
    {IDC_VGA_G_TRACK, IDC_VGA_G_EDIT, IDC_VGA_G_SPIN, kRegGreen},
    {IDC_VGA_B_TRACK, IDC_VGA_B_EDIT, IDC_VGA_B_SPIN, kRegBlue},
};

}  // namespace

CDlgVgaOptions::CDlgVgaOptions(CVelCamera* camera, CMirelDevice* device) : m_pCamera(camera), m_pDevice(device) {}

// Gives 0 when there is no property, and the result of the register call is not checked.
int CDlgVgaOptions::Read(int address)
{
    int value = 0;
    if (m_pProperty != nullptr)
        m_pProperty->GetFpgaRegister(address, &value);
    return value;
}

void CDlgVgaOptions::Write(int address, int value)
{
    if (m_pProperty != nullptr)
        m_pProperty->SetFpgaRegister(address, value);
}

// Raises one bit and lowers it again, leaving the other bits as they were read. With bit 4 and a
// register value of 0x03 it writes 0x13 and then 0x03. The bit ends up low even if it was high
// before.
void CDlgVgaOptions::Pulse(int address, int bit)
{
    const int value = Read(address);
    Write(address, value | (1 << bit));
    Write(address, value & ~(1 << bit));
}

// Changes the three controls only; the register behind them is not written.
void CDlgVgaOptions::ShowValue(int track, int edit, int spin, int low, int high, int value)
{
    SetTrack(m_hWnd, track, low, high, value);
    SetSpin(m_hWnd, spin, low, high, value);
    SetItemNumber(m_hWnd, edit, L"%d", value);
}

// Reads the position and checks it against the current resolution. A value out of range goes back
// to 0, not to the nearest limit, and the 0 is written to the register too. At 800 x 600 an x of
// 800 is kept and 900 becomes 0. m_nResolution has to be a valid table index.
void CDlgVgaOptions::ClampPosition(int* x, int* y)
{
    const Resolution& r = kResolutions[m_nResolution];
    *x = Read(kRegX);
    if (*x > r.timing[0] || *x < 0) {
        *x = 0;
        Write(kRegX, 0);
    }
    *y = Read(kRegY);
    if (*y > r.timing[1] || *y < 0) {
        *y = 0;
        Write(kRegY, 0);
    }
}

void CDlgVgaOptions::SetupPosition()
{
    int x = 0, y = 0;
    ClampPosition(&x, &y);
    const Resolution& r = kResolutions[m_nResolution];
    ShowValue(IDC_VGA_X_TRACK, IDC_VGA_X_EDIT, IDC_VGA_X_SPIN, 0, r.timing[0], x);
    ShowValue(IDC_VGA_Y_TRACK, IDC_VGA_Y_EDIT, IDC_VGA_Y_SPIN, 0, r.timing[1], y);
}

// Fetches the property that Read and Write depend on, then sets the controls from the registers.
// Without a device it returns early and leaves the controls unfilled. The test mode and resolution
// come from the dialog's own members, not from the hardware.
LRESULT CDlgVgaOptions::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    DecorateDialog(*this);
    if (m_pDevice == nullptr)
        return TRUE;
    m_pProperty = m_pDevice->GetProperty();
    CheckItem(m_hWnd, IDC_VGA_SENSOR + m_nTestMode, true);
    for (int i = 0; i < 3; ++i) {
        const int index = static_cast<int>(
            SendDlgItemMessage(IDC_VGA_RESOLUTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kResolutions[i].text)));
        // Stores the table index with the entry, and OnResolution reads this back instead of
        // relying on the row number.
        SendDlgItemMessage(IDC_VGA_RESOLUTION, CB_SETITEMDATA, index, i);
    }
    SendDlgItemMessage(IDC_VGA_RESOLUTION, CB_SETCURSEL, m_nResolution, 0);
    SetupPosition();
    const bool live = (Read(kRegVideo) & 0x10) != 0;
    CheckItem(m_hWnd, IDC_VGA_LIVE, live);
    ::EnableWindow(GetDlgItem(IDC_VGA_SNAPSHOT), live ? FALSE : TRUE);
    const int color = Read(kRegColor);
    CheckItem(m_hWnd, IDC_VGA_COLOR, (color & 1) == 0);
    CheckItem(m_hWnd, IDC_VGA_WB, (color & 2) != 0);
    CheckItem(m_hWnd, IDC_VGA_CALC_WB, (color & 4) != 0);
    for (int i = 2; i < 5; ++i) {
        ShowValue(kSliders[i].track, kSliders[i].edit, kSliders[i].spin, 0, 1023, Read(kSliders[i].reg));
    }
    return TRUE;
}

// Keeps slider, spin control and number field in step and writes the new value to the register
// straight away, for the position as well as the colours.
LRESULT CDlgVgaOptions::OnScroll(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const HWND control = reinterpret_cast<HWND>(lParam);
    const int id = control != nullptr ? ::GetDlgCtrlID(control) : 0;
    for (const Slider& s : kSliders) {
        if (id == s.track) {
            const int value = TrackPos(control);
            SetItemNumber(m_hWnd, s.edit, L"%d", value);
            SendDlgItemMessage(s.spin, UDM_SETPOS32, 0, value);
            Write(s.reg, value);
            return 0;
        }
        if (id == s.spin) {
            const int value = SpinPos(control);
            SetItemNumber(m_hWnd, s.edit, L"%d", value);
            SendDlgItemMessage(s.track, TBM_SETPOS, TRUE, value);
            Write(s.reg, value);
            return 0;
        }
    }
    handled = FALSE;
    return 0;
}

// The offset from IDC_VGA_SENSOR is the mode. Mode 0 clears bit 4 of the test register and bit 0
// of the mode register; mode 1 sets the first and clears the second; mode 2 sets both. The other
// bits keep the values just read.
LRESULT CDlgVgaOptions::OnTestMode(WORD, WORD id, HWND, BOOL&)
{
    m_nTestMode = id - IDC_VGA_SENSOR;
    int mode = Read(kRegMode);
    int test = Read(kRegTest);
    if (m_nTestMode == 0) {
        test &= ~0x10;
        mode &= ~1;
    } else {
        test |= 0x10;
        mode = m_nTestMode == 1 ? (mode & ~1) : (mode | 1);
    }
    Write(kRegMode, mode);
    Write(kRegTest, test);
    return 0;
}

LRESULT CDlgVgaOptions::OnResolution(WORD, WORD, HWND, BOOL&)
{
    const int index = static_cast<int>(SendDlgItemMessage(IDC_VGA_RESOLUTION, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL returns -1 when nothing is selected.
    if (index < 0)
        return 0;
    const int resolution = static_cast<int>(SendDlgItemMessage(IDC_VGA_RESOLUTION, CB_GETITEMDATA, index, 0));
    if (resolution < 0 || resolution > 2)
        return 0;
    m_nResolution = resolution;
    int x = 0, y = 0;
    // Runs after m_nResolution has changed, so the old position is tested against the new size
    // before the new timing goes out. An x of 1200 is reset to 0 on the way from 1280 to 1024
    // wide.
    ClampPosition(&x, &y);
    const Resolution& r = kResolutions[m_nResolution];
    // Bit 5 holds the sensor while the timing changes.
    Write(kRegMode, r.base | 0x20);
    // The eight values go to every second address, from 36 for the width up to 36 + 2 * 7 = 50,
    // just below the position register at 52.
    for (int i = 0; i < 8; ++i)
        Write(kRegWidth + 2 * i, r.timing[i]);
    // Lets the sensor go once all eight values are in. For 1024 x 768 the mode register gets 816
    // first and 784 here.
    Write(kRegMode, r.base & ~0x20);
    // The sliders still have the limits of the former resolution, so their ranges are set again.
    SetupPosition();
    return 0;
}

// Switches between live video and single pictures; the snapshot button works only while live video
// is off. Bits 0, 1 and 4 are cleared first, then live video sets 1 and 4: a register of 0xFF
// becomes 0xFE with live on and 0xEC with it off.
LRESULT CDlgVgaOptions::OnLiveVideo(WORD, WORD, HWND, BOOL&)
{
    const bool live = IsItemChecked(m_hWnd, IDC_VGA_LIVE);
    ::EnableWindow(GetDlgItem(IDC_VGA_SNAPSHOT), live ? FALSE : TRUE);
    int value = Read(kRegVideo) & ~(1 | 2 | 0x10);
    if (live)
        value |= 2 | 0x10;
    Write(kRegVideo, value);
    return 0;
}

// Each button triggers its action through a short pulse on one register bit, so no state is kept
// here.
LRESULT CDlgVgaOptions::OnPulse(WORD, WORD id, HWND, BOOL&)
{
    if (id == IDC_VGA_SNAPSHOT)
        Pulse(kRegVideo, 0);
    if (id == IDC_VGA_FLASH_LOAD)
        Pulse(kRegFlashLoad, 4);
    if (id == IDC_VGA_FLASH_SAVE)
        Pulse(kRegFlashSave, 0);
    return 0;
}

// Changes only the bit of the box that was clicked. Unticking colour with the register at 6 sets
// bit 0 and writes 7. An id other than the first two is taken to be the white balance calculation
// box.
LRESULT CDlgVgaOptions::OnColorFlags(WORD, WORD id, HWND, BOOL&)
{
    const bool on = IsItemChecked(m_hWnd, id);
    int value = Read(kRegColor);
    int bit = id == IDC_VGA_COLOR ? 1 : id == IDC_VGA_WB ? 2 : 4;
    // The colour box ticks "colour on"; the register's bit means "colour off".
    const bool set = id == IDC_VGA_COLOR ? !on : on;
    value = set ? (value | bit) : (value & ~bit);
    Write(kRegColor, value);
    return 0;
}

// Puts the three colour sliders and their registers on the default together. The register is
// written here directly, so the change does not depend on a scroll message from the controls.
LRESULT CDlgVgaOptions::OnDefault(WORD, WORD, HWND, BOOL&)
{
    for (int i = 2; i < 5; ++i) {
        SendDlgItemMessage(kSliders[i].track, TBM_SETPOS, TRUE, kGainDefault);
        SendDlgItemMessage(kSliders[i].spin, UDM_SETPOS32, 0, kGainDefault);
        SetItemNumber(m_hWnd, kSliders[i].edit, L"%d", kGainDefault);
        Write(kSliders[i].reg, kGainDefault);
    }
    return 0;
}

// Just ends the dialog: the changes were written as they were made, and there is nothing left to
// store or take back.
LRESULT CDlgVgaOptions::OnClose(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}
