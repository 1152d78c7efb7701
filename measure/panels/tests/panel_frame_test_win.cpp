// Panels take over placeholder windows made from the skin, paint through
// their holder's back buffer when transparent, lay out their controls on
// every size and own one tool tip.
#include "panels_test_util_win.h"

namespace {

// A panel with one handler of its own, listed before the shared map it chains to. It counts the
// WM_PANEL_INIT messages and keeps the last wParam, so a test can tell how often the message came
// and with which window.
class CPlainPanel : public QenoWindowImpl<CPlainPanel> {
public:
    int m_inits = 0;
    WPARAM m_initWindow = 0;

    BEGIN_MSG_MAP(CPlainPanel)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    CHAIN_MSG_MAP(PanelMessageMap<CPlainPanel>)
    END_MSG_MAP()

    LRESULT OnInit(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        ++m_inits;
        m_initWindow = wParam;
        return 0;
    }
};

// Box has its own colour and a child held to its right edge, for the layout checks. Glass has the
// same colour but is transparent, so that colour must not show when it paints.
class PanelFrame : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Colors><Back Red='40' Green='50' Blue='60'/><Own Red='250' Green='0' Blue='0'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Box Class='WINDOW' CommandID='3' X='10' Y='20' Width='100' Height='50' ClBkGround='Own'>"
               "    <Corner Class='WINDOW' CommandID='31' Align='ALIGN_PARENT_RIGHT' X='0' Width='10' Height='10'/>"
               "  </Box>"
               "  <Glass Class='WINDOW' CommandID='4' X='200' Y='100' Width='40' Height='30' ClBkGround='Own'"
               "         Transparent='TRUE'/>"
               "</Holder>"
               "</Windows>";
    }
};

TEST_F(PanelFrame, AttachTakesOverThePlaceholder)
{
    CPlainPanel missing;
    // The skin has no control 99. The attach must fail without leaving a window behind or sending
    // the init message.
    EXPECT_FALSE(missing.AttachToControl(m_holder.FindControl(99), &m_holder));
    EXPECT_EQ(missing.m_hWnd, nullptr);
    EXPECT_EQ(missing.m_inits, 0);

    QenoWindowBase* placeholder = m_holder.FindControl(3);
    ASSERT_NE(placeholder, nullptr);
    // Gives the placeholder an image, so the checks below can show that attaching drops it and
    // does not hand it to the panel.
    placeholder->CreateBackBuffer(100, 50);
    CPlainPanel panel;
    ASSERT_TRUE(panel.AttachToControl(placeholder, &m_holder));
    // The window itself is kept: the panel takes over its handle, and with it the identifier, the
    // colour and the one child.
    EXPECT_EQ(panel.m_hWnd, placeholder->m_hWnd);
    EXPECT_EQ(panel.GetCommandId(), 3);
    EXPECT_EQ(panel.GetBackgroundColor(), 0xFFFA0000u);
    EXPECT_EQ(panel.GetControlCount(), 1);
    EXPECT_EQ(panel.m_backgroundOwner, &m_holder);
    EXPECT_EQ(placeholder->m_backBuffer, nullptr);
    EXPECT_EQ(panel.m_backBuffer, nullptr);
    EXPECT_EQ(panel.m_inits, 1);
    EXPECT_EQ(panel.m_initWindow, reinterpret_cast<WPARAM>(panel.m_hWnd));
    // Messages now reach the panel first.
    ::SendMessageW(panel.m_hWnd, WM_PANEL_INIT, 0, 0);
    EXPECT_EQ(panel.m_inits, 2);
}

TEST_F(PanelFrame, TransparentPanelShowsItsHoldersBackBuffer)
{
    // Glass lies at (200, 100) in the holder, so the mark at (201, 101) is the panel's own point
    // (1, 1).
    QenoBackBuffer* behind = m_holder.GetBackBuffer(true);
    ASSERT_NE(behind, nullptr);
    // A mark in the holder's image just inside the panel's corner.
    ::SetPixel(behind->GetDC(), 201, 101, RGB(0, 200, 0));

    CPlainPanel glass, box;
    ASSERT_TRUE(glass.AttachToControl(m_holder.FindControl(4), &m_holder));
    ASSERT_TRUE(box.AttachToControl(m_holder.FindControl(3), &m_holder));
    EXPECT_EQ(PaintedPixel(glass.m_hWnd, 1, 1), 0x00C800u);
    // Away from the mark the holder's Back colour shows, not Glass's own.
    EXPECT_EQ(PaintedPixel(glass.m_hWnd, 10, 10), 0x28323Cu);
    // Box is not transparent and paints its own colour over the holder's.
    EXPECT_EQ(PaintedPixel(box.m_hWnd, 10, 10), 0xFA0000u);
}

TEST_F(PanelFrame, SizeWithAZeroSideLaysOutWithoutANewBackBuffer)
{
    CPlainPanel panel;
    ASSERT_TRUE(panel.AttachToControl(m_holder.FindControl(3), &m_holder));
    QenoWindowBase* corner = panel.FindControl(31);
    ASSERT_NE(corner, nullptr);

    // Set by hand, so that finding it false afterwards proves the size message cleared it.
    panel.m_textLayoutValid = true;
    ::SendMessageW(panel.m_hWnd, WM_SIZE, 0, MAKELPARAM(0, 50));
    EXPECT_FALSE(panel.m_textLayoutValid);
    EXPECT_EQ(panel.m_backBuffer, nullptr);
    // GetWindowRect answers in screen coordinates; mapping both corners gives the child's place
    // inside the panel.
    RECT rc;
    ::GetWindowRect(corner->m_hWnd, &rc);
    ::MapWindowPoints(nullptr, panel.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    // The message is only sent and the window stays 100 wide, so 0 - 10 = -10 shows that the
    // layout uses the size in the message.
    EXPECT_EQ(rc.left, -10);  // placed for the zero-wide client area

    ::SendMessageW(panel.m_hWnd, WM_SIZE, 0, MAKELPARAM(100, 50));
    ASSERT_NE(panel.m_backBuffer, nullptr);
    EXPECT_EQ(panel.m_backBuffer->GetWidth(), 100);
    ::GetWindowRect(corner->m_hWnd, &rc);
    ::MapWindowPoints(nullptr, panel.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    // 100 - 10 = 90, from the same rule.
    EXPECT_EQ(rc.left, 90);
}

TEST_F(PanelFrame, ToolTipHasOneToolWithTheLatestTextAndItsFirstRectangle)
{
    CPlainPanel panel;
    ASSERT_TRUE(panel.AttachToControl(m_holder.FindControl(3), &m_holder));
    // A null text must not even create the tool tip window.
    panel.SetToolTip(nullptr, 1);
    EXPECT_EQ(panel.m_toolTipWindow, nullptr);

    panel.SetToolTip(L"first", 1);
    ::MoveWindow(panel.m_hWnd, 10, 20, 300, 200, FALSE);
    // The panel has grown to 300 x 200 since the first call. This call changes the text of the
    // existing tool, whose rectangle stays at 100 x 50.
    panel.SetToolTip(L"second", 1);
    ASSERT_NE(panel.m_toolTipWindow, nullptr);
    EXPECT_EQ(::SendMessageW(panel.m_toolTipWindow, TTM_GETTOOLCOUNT, 0, 0), 1);

    wchar_t text[64] = {};
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    // The tool tip finds a tool by its window and identifier together, so both must match what
    // SetToolTip registered.
    info.hwnd = panel.m_hWnd;
    info.uId = 1;
    info.lpszText = text;
    ::SendMessageW(panel.m_toolTipWindow, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(text, L"second");
    info.lpszText = nullptr;
    ASSERT_TRUE(::SendMessageW(panel.m_toolTipWindow, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.rect.right, 100);
    EXPECT_EQ(info.rect.bottom, 50);
}

}  // namespace
