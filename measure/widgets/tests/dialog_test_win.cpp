// Skinned modal dialogs built from a skin description.
#include "widgets_test_util_win.h"

#include "Qeno/QenoDialog.h"

using qeno_test::SkinXml;

namespace {

// The names inside Settings refer to the sections above it: Text='Title' picks the Title entry and
// ClBkGround='Face' the Face colour. Apply is placed relative to the control before it, so it must
// stay after OkButton.
const std::string kDialogSkin = SkinXml(
    "<Colors><Face Red='40' Green='50' Blue='60'/></Colors>"
    "<Text><Title Text='Skinned title'/></Text>"
    "<Windows>"
    "<Settings CommandID='300' Text='Title' Width='240' Height='160' ClBkGround='Face'>"
    "  <OkButton Class='WINDOW' CommandID='1' Align='ALIGN_PARENT_RIGHT|ALIGN_PARENT_BOTTOM' X='8' Y='8'"
    "            Width='60' Height='20'/>"
    "  <Apply Class='WINDOW' CommandID='40' Align='OFFSET_PRE_LEFT|ALIGN_PRE_TOP' X='6' Width='50' Height='20'/>"
    "</Settings>"
    "</Windows>");

// Measures itself while DoModal runs: WM_INITDIALOG starts a timer, and its tick fills the public
// fields and then sends a button click that ends the dialog. The tests read those fields after
// DoModal has returned.
class SettingsDialog : public QenoDialog<SettingsDialog> {
public:
    enum { IDD = 300 };
    // Must be the id of a control in the skin, since OnTimer uses the control it finds without a
    // null check. 40 goes to OnApply, while IDOK falls through to the chained base map.
    int pressId = IDOK;
    RECT client = {0, 0, 0, 0}, ok = {0, 0, 0, 0}, apply = {0, 0, 0, 0};
    std::wstring title;
    COLORREF background = 0;

    BEGIN_MSG_MAP(SettingsDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    COMMAND_ID_HANDLER(40, OnApply)
    CHAIN_MSG_MAP(QenoDialog<SettingsDialog>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        // The tick arrives through the message loop, so the measuring waits until WM_INITDIALOG
        // has been handled.
        SetTimer(1, 10);
        return TRUE;
    }
    // What the dialog looks like while it runs, then the button press.
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&)
    {
        // Windows timers repeat, so this keeps the measuring and the click to one run.
        KillTimer(1);
        GetClientRect(&client);
        ok = Placed(FindControl(IDOK));
        apply = Placed(FindControl(40));
        wchar_t text[64] = {};
        GetWindowText(text, 64);
        title = text;
        HDC screen = ::GetDC(m_hWnd);
        HDC memory = ::CreateCompatibleDC(screen);
        // Made from the screen DC because a new memory DC holds a monochrome bitmap, which would
        // lose the colour.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 4, 4);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory));
        background = ::GetPixel(memory, 2, 2);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(m_hWnd, screen);
        // Hidden before it ends: a shown top-level window is slow to go here.
        ShowWindow(SW_HIDE);
        QenoWindowBase* button = FindControl(pressId);
        SendMessage(WM_COMMAND, MAKEWPARAM(pressId, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
        return 0;
    }
    LRESULT OnApply(WORD, WORD wID, HWND, BOOL&)
    {
        EndDialog(wID);
        return 0;
    }
    // Gives the control's rectangle in the dialog's client coordinates, or all zeros if the
    // control was not found.
    RECT Placed(QenoWindowBase* control)
    {
        RECT rc = {0, 0, 0, 0};
        if (control == nullptr)
            return rc;
        ::GetWindowRect(control->m_hWnd, &rc);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
};

class MissingDialog : public QenoDialog<MissingDialog> {
public:
    // No entry in kDialogSkin has this CommandID.
    enum { IDD = 301 };
    BEGIN_MSG_MAP(MissingDialog)
    CHAIN_MSG_MAP(QenoDialog<MissingDialog>)
    END_MSG_MAP()
};

class SkinnedDialog : public qeno_test::WidgetTest {};

TEST_F(SkinnedDialog, RunsModallyAndEndsWithThePressedButton)
{
    LoadSkin("dialog.zip", {{"Skin.xml", kDialogSkin}});
    SettingsDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(dialog.title, L"Skinned title");
    EXPECT_EQ(dialog.background, RGB(40, 50, 60));
    // Laid out by their anchors in whatever client area the dialog units gave.
    int w = dialog.client.right, h = dialog.client.bottom;
    EXPECT_GT(w, 150);
    EXPECT_GT(h, 80);
    EXPECT_EQ(dialog.ok.left, w - 60 - 8);
    EXPECT_EQ(dialog.ok.top, h - 20 - 8);
    EXPECT_EQ(dialog.ok.right - dialog.ok.left, 60);
    // With w = 360, ok.left is 292 and apply.left is 292 - 6 - 50 = 236.
    EXPECT_EQ(dialog.apply.left, dialog.ok.left - 6 - 50);
    EXPECT_EQ(dialog.apply.top, dialog.ok.top);

    SettingsDialog again;
    again.pressId = 40;
    EXPECT_EQ(again.DoModal(nullptr), 40);
}

TEST_F(SkinnedDialog, NoDescriptionNoDialog)
{
    // The skin itself is the same as in the other test, so only the unmatched id can account for
    // the -1.
    LoadSkin("dialog_missing.zip", {{"Skin.xml", kDialogSkin}});
    MissingDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr), -1);
}

}  // namespace
