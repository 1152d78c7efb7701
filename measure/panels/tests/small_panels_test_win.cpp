// The clip-art picture preview, the image tool bar and the colour bar.
#include "panels_test_util_win.h"

#include "Panels/WndSmallPanels.h"
#include "Qeno/QenoControls.h"

namespace {

using Command = std::pair<int, int>;
using panels_test::SolidBmp;
using panels_test::UniqueName;
using panels_test::WriteFile;

// The fixture's skin describes a holder with an icon control (5) and a tool panel (120) that has a
// check button of its own; each test attaches the panel class to one of these controls by its
// number. Back is 40, 50, 60, which is 0x28323C where a test reads a painted pixel.
class SmallPanels : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Icon Class='WINDOW' CommandID='5' X='100' Y='100' Width='40' Height='40'/>"
               "  <Tools Class='WINDOW' CommandID='120' X='200' Y='100' Width='200' Height='40'>"
               "    <Check Class='BUTTON' CommandID='3' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='0' Y='0'"
               "           Width='30' Height='30'/>"
               "  </Tools>"
               "</Holder>"
               "</Windows>";
    }
    // Gives the pixel as 0xAARRGGBB, so shifting the result right by 24 leaves the alpha. The icon
    // test uses that to tell a spot the picture did not cover (alpha 0) from one it painted.
    static uint32_t Argb(Gdiplus::Bitmap* bitmap, int x, int y)
    {
        Gdiplus::Color color;
        bitmap->GetPixel(x, y, &color);
        return color.GetValue();
    }
};

TEST_F(SmallPanels, IconFitsPictureFilesIntoItsSquare)
{
    CWndIcon icon;
    ASSERT_TRUE(icon.AttachToControl(m_holder.FindControl(5), &m_holder));
    // The control is 40 pixels square and the picture starts 2 pixels in, which leaves a 36 x 36
    // square. All the coordinates below are worked out from that 36.
    EXPECT_EQ(icon.GetPicturePosition().x, 2);
    EXPECT_EQ(icon.GetPicturePosition().y, 2);
    ASSERT_NE(icon.GetPicture(), nullptr);
    EXPECT_EQ(icon.HasPicture(), 0);
    m_holder.GetBackBuffer(true);
    EXPECT_EQ(PaintedPixel(icon.m_hWnd, 20, 20), 0x28323Cu);

    const std::wstring wide = WriteFile(UniqueName("wide") + ".bmp", SolidBmp(72, 36, 0xFF0000));
    const std::wstring tall = WriteFile(UniqueName("small") + ".bmp", SolidBmp(20, 30, 0x00FF00));
    const std::wstring line = WriteFile(UniqueName("line") + ".bmp", SolidBmp(1, 100, 0x0000FF));
    const std::wstring junk = WriteFile(UniqueName("junk") + ".bmp", "not a picture");

    icon.LoadImage(wide.c_str());
    EXPECT_EQ(icon.HasPicture(), 1);
    // This pointer is fetched once and read again after the later loads, so the test also relies
    // on LoadImage drawing into the same bitmap instead of replacing it.
    Gdiplus::Bitmap* picture = icon.GetPicture();
    // 72 x 36 is halved to 36 x 18 and centred: (36 - 18) / 2 = 9, so rows 9 to 26 are red. Rows
    // 11 and 24 lie inside that band, rows 5 and 30 outside it.
    EXPECT_EQ(Argb(picture, 18, 11), 0xFFFF0000u);  // drawn 36 x 18 at (0, 9)
    EXPECT_EQ(Argb(picture, 18, 24), 0xFFFF0000u);
    EXPECT_EQ(Argb(picture, 18, 5) >> 24, 0u);
    EXPECT_EQ(Argb(picture, 18, 30) >> 24, 0u);
    EXPECT_EQ(PaintedPixel(icon.m_hWnd, 2 + 18, 2 + 15), 0xFF0000u);

    // A picture smaller than the square is not enlarged. 20 x 30 is centred at (36 - 20) / 2 = 8
    // and (36 - 30) / 2 = 3, so it covers columns 8 to 27 and rows 3 to 32. The red of the
    // previous picture must be gone around it.
    icon.LoadImage(tall.c_str());  // its own size at (8, 3)
    EXPECT_EQ(Argb(picture, 8, 3), 0xFF00FF00u);
    EXPECT_EQ(Argb(picture, 27, 32), 0xFF00FF00u);
    EXPECT_EQ(Argb(picture, 7, 10) >> 24, 0u);
    EXPECT_EQ(Argb(picture, 28, 10) >> 24, 0u);
    EXPECT_EQ(Argb(picture, 18, 2) >> 24, 0u);

    // Too thin and unreadable files change nothing.
    icon.LoadImage(line.c_str());
    icon.LoadImage(junk.c_str());
    icon.LoadImage(nullptr);
    EXPECT_EQ(Argb(picture, 8, 3), 0xFF00FF00u);
    EXPECT_EQ(Argb(picture, 7, 10) >> 24, 0u);

    for (const std::wstring& path : {wide, tall, line, junk})
        ::DeleteFileW(path.c_str());
}

// The hook is a plain callback, so the test hands it the answer and reads back its notes through
// these globals.
std::wstring g_pickedPath;
DWORD g_dialogFlags = 0;
std::wstring g_dialogFilter;

// The main frame's hook as a test plays it: notes what the dialog was
// opened with and answers it with a file.
UINT_PTR CALLBACK AnsweringHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        const OPENFILENAMEW* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        g_dialogFlags = ofn->Flags;
        g_dialogFilter = ofn->lpstrFilter ? ofn->lpstrFilter : L"";
    } else if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
        // The hook receives a child dialog; the dialog box that owns the file name controls is its
        // parent. OK is posted, not sent, so that the box handles it only after this notification
        // has returned.
        HWND box = ::GetParent(dialog);
        ::SendMessageW(box, CDM_SETCONTROLTEXT, 0x480, reinterpret_cast<LPARAM>(g_pickedPath.c_str()));
        ::SendMessageW(box, CDM_SETCONTROLTEXT, 0x47C, reinterpret_cast<LPARAM>(g_pickedPath.c_str()));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return 0;
}

TEST_F(SmallPanels, IconDoubleClickPicksTheClipartFile)
{
    CWndIcon icon;
    ASSERT_TRUE(icon.AttachToControl(m_holder.FindControl(5), &m_holder));
    g_pickedPath = WriteFile(UniqueName("pick") + ".bmp", SolidBmp(4, 4, 0x123456));
    m_frame.m_hook = AnsweringHook;
    Click(icon.m_hWnd, WM_LBUTTONDBLCLK, 10, 10);
    // Masking before comparing demands that each of these bits is set and leaves the other flags
    // free.
    EXPECT_EQ(g_dialogFlags & 0x81024u, 0x81024u);
    EXPECT_EQ(g_dialogFilter, L"Image Files");
    EXPECT_EQ(m_frame.m_clipart, g_pickedPath);
    ::DeleteFileW(g_pickedPath.c_str());
}

TEST_F(SmallPanels, ImageToolLeavesItsControlsToThemselves)
{
    CWndImageTool tools;
    ASSERT_TRUE(tools.AttachToControl(m_holder.FindControl(120), &m_holder));
    EXPECT_EQ(::SendMessageW(tools.m_hWnd, WM_PANEL_INIT, 0, 0), 0);
    QenoWindowBase* check = tools.FindControl(3);
    ASSERT_NE(check, nullptr);
    // The check button's click comes back to it through the panel.
    ::SendMessageW(tools.m_hWnd, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), reinterpret_cast<LPARAM>(check->m_hWnd));
    EXPECT_TRUE(static_cast<QenoButton*>(check)->GetCheck());
    // The holder must not see the click: the panel hands it back to the button and does not pass
    // it further up.
    EXPECT_TRUE(m_holder.m_commands.empty());
}

TEST_F(SmallPanels, ColorbarPicksTheCellUnderTheClick)
{
    CWndColorbar bar;
    RECT rc = {10, 300, 210, 320};
    ASSERT_TRUE(bar.Create(m_holder.m_hWnd, rc, nullptr, 0x10077));
    // A bar that already has its window refuses a second Create and keeps the first window, which
    // the clicks below still reach.
    EXPECT_FALSE(bar.Create(m_holder.m_hWnd, rc, nullptr, 0x77));
    EXPECT_EQ(bar.GetSelected(), 1);
    EXPECT_EQ(bar.GetColor(2), 0x00FFFFu);

    struct Case {
        // The bar is 200 pixels wide, and the expected indices follow (x - 4) / 12 in whole
        // numbers: 195 gives 191 / 12 = 15 and 100 gives 96 / 12 = 8. At 3 the difference is -1,
        // which truncates to 0, so the left margin picks the first cell.
        int x, index;
    } cases[] = {{4, 0}, {195, 15}, {199, 16}, {3, 0}, {100, 8}};
    for (const Case& c : cases) {
        Click(bar.GetWindow(), WM_LBUTTONUP, c.x, 5);
        EXPECT_EQ(bar.GetSelected(), c.index) << "x " << c.x;
    }
    ASSERT_EQ(m_holder.m_commands.size(), 5u);
    // The command carries 0x77, the low word of the 0x10077 the bar was created with.
    EXPECT_EQ(m_holder.m_commands[0], Command(0x77, 0));

    EXPECT_EQ(bar.GetOffset(), 4);

    // On a bar only 15 pixels wide a click picks nothing: the initial selection of 1 stays, and
    // the holder's list still has the five commands of the wide bar.
    CWndColorbar narrow;
    RECT thin = {10, 400, 25, 420};
    ASSERT_TRUE(narrow.Create(m_holder.m_hWnd, thin, nullptr, 0x78));
    Click(narrow.GetWindow(), WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(narrow.GetSelected(), 1);
    EXPECT_EQ(m_holder.m_commands.size(), 5u);

    HWND window = bar.GetWindow();
    {
        // The inner block ends the bar's life while the handle survives outside it, which shows
        // that the destructor takes the window down too.
        CWndColorbar gone;
        ASSERT_TRUE(gone.Create(m_holder.m_hWnd, rc, nullptr, 1));
        window = gone.GetWindow();
    }
    EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
