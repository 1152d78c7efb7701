// The popup menu: items, placement, mouse and the command to its owner.
#include "widgets_test_util_win.h"

#include "Qeno/QenoMenuWindow.h"

#include <objidl.h>
#include <gdiplus.h>

using qeno_test::SkinXml;

namespace {

// LIST has no items of its own, so popups made from it show just the coded ones. FromSkin holds
// two usable items beside one without text and one with a repeated identifier. BrokenPicture names
// an image whose file is not in the archive, which holds Skin.xml alone.
const std::string kMenuSkin =
    SkinXml("<Text><One Text='First'/><Two Text='Second'/></Text>"
            "<Images><Missing File='Pictures/Missing.png'/></Images>"
            "<Windows>"
            "<Owner Class='WINDOW' Width='100' Height='100'/>"
            "<LIST Class='WINDOW' Font='None'/>"
            "<FromSkin Class='WINDOW' Height='5'>"
            "  <A Text='One' CommandID='21'/><B Text='Two' CommandID='22'/><C CommandID='23' X='1'/>"
            "  <D Text='Two' CommandID='21'/>"
            "</FromSkin>"
            "<BrokenPicture Class='WINDOW' Height='5'><A Text='One' CommandID='1' Pic='Missing'/></BrokenPicture>"
            "</Windows>");

// The owner: records the commands it gets and whether the popup was still
// shown when they came.
class Owner : public QenoWindowImpl<Owner> {
public:
    std::vector<WPARAM> commands;
    // Written anew at each command, so it tells about the latest one.
    bool popupShownAtCommand = false;
    BEGIN_MSG_MAP(Owner)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    CHAIN_MSG_MAP(QenoWindowImpl<Owner>)
    END_MSG_MAP()
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        commands.push_back(wParam);
        // lParam carries the sending window. The question has to be asked here, while the sender
        // waits for the answer: once the click has been handled the popup is hidden in either
        // order.
        popupShownAtCommand = ::IsWindowVisible(reinterpret_cast<HWND>(lParam)) != FALSE;
        return 0;
    }
};

// Gives each test a loaded skin and an owner window to receive commands. Popups are shown through
// one shared QenoMenuWindow, which outlives the list it was filled from, so teardown has to remove
// it before the owner goes.
class MenuWindow : public qeno_test::WidgetTest {
protected:
    void SetUp() override
    {
        LoadSkin("menu_window.zip", {{"Skin.xml", kMenuSkin}});
        ASSERT_NE(m_owner.Create(nullptr, nullptr, nullptr, L"Owner", WS_POPUP), nullptr);
    }
    void TearDown() override
    {
        // Hidden first: a shown top-level window is slow to destroy here.
        if (QenoMenuWindow* popup = QenoMenuWindow::GetSharedPopup()) {
            // The shared object can exist without a window, as when the skin description was
            // missing.
            if (popup->m_hWnd)
                popup->ShowWindow(SW_HIDE);
        }
        // The library's stop takes the popup even when it never started.
        QenoUninitialize();
        // The stop must also forget the shared popup, or the next test would begin with this one's
        // items.
        EXPECT_EQ(QenoMenuWindow::GetSharedPopup(), nullptr);
        // Windows destroys owned windows along with their owner, so the owner goes only after the
        // popup has been dealt with.
        m_owner.DestroyWindow();
        WidgetTest::TearDown();
    }
    // The list is just the source of the items; the window belongs to the shared popup returned
    // here. The result can be an object whose m_hWnd is null, so tests that need a window check
    // that themselves.
    QenoMenuWindow* Show(QenoMenuWindow& list, const RECT& rect, const wchar_t* name = L"LIST")
    {
        list.ShowPopup(name, rect, &m_owner);
        QenoMenuWindow* popup = QenoMenuWindow::GetSharedPopup();
        EXPECT_NE(popup, nullptr);
        return popup;
    }
    static RECT Screen(HWND window)
    {
        RECT rc;
        ::GetWindowRect(window, &rc);
        return rc;
    }
    Owner m_owner;
};

TEST_F(MenuWindow, ItemsFitTheirHeight)
{
    QenoMenuWindow list;
    list.AddItem(L"a", 1, nullptr);
    list.AddItem(L"b", 5, nullptr);
    // The second item with identifier 5 is dropped and the first keeps its text. Three items of 24
    // pixels make the height of 72.
    list.AddItem(L"b again", 5, nullptr);
    list.AddItem(L"c", 7, nullptr);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetListHeight(), 72);
    // Adding items creates no window; that waits for ShowPopup.
    EXPECT_EQ(list.m_hWnd, nullptr);

    // The popup takes its left, top and width from this rectangle, 260 - 100 = 160, but not its
    // height of 10, which comes from the items.
    RECT rect = {100, 100, 260, 110};
    QenoMenuWindow* popup = Show(list, rect);
    ASSERT_NE(popup->m_hWnd, nullptr);
    RECT placed = Screen(popup->m_hWnd);
    EXPECT_EQ(placed.top, 100);
    EXPECT_EQ(placed.bottom - placed.top, 72);
    EXPECT_EQ(placed.right - placed.left, 160);
    // The second item fills the rows from 24 up to 48 across the full width.
    EXPECT_EQ(popup->GetItem(1)->rect.top, 24);
    EXPECT_EQ(popup->GetItem(1)->rect.bottom, 48);
    EXPECT_EQ(popup->GetItem(1)->rect.right, 160);
    EXPECT_STREQ(popup->GetItem(1)->text.c_str(), L"b");
    // Holding the capture is what brings presses outside the popup to it, so that they can close
    // it.
    EXPECT_EQ(::GetCapture(), popup->m_hWnd);
    // With this style a click on the popup doesn't take the activation from the owner.
    EXPECT_NE(popup->GetExStyle() & WS_EX_NOACTIVATE, 0u);
}

TEST_F(MenuWindow, OpensAboveNearTheBottomOfTheWorkArea)
{
    RECT work;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    QenoMenuWindow list;
    for (int id = 1; id <= 3; ++id)
        list.AddItem(L"item", id, nullptr);
    // Only 30 pixels remain below the rectangle's top, too few for three items, so the popup's
    // bottom edge sits on that top: it starts at work.bottom - 102.
    RECT rect = {50, work.bottom - 30, 150, work.bottom - 10};
    QenoMenuWindow* popup = Show(list, rect);
    RECT placed = Screen(popup->m_hWnd);
    EXPECT_EQ(placed.top, work.bottom - 30 - 72);
    EXPECT_EQ(placed.bottom - placed.top, 72);
}

TEST_F(MenuWindow, ClickSendsTheItemBeforeHiding)
{
    QenoMenuWindow list;
    list.AddItem(L"a", 1, nullptr);
    // An identifier wider than 16 bits, to show what is left of it in the command.
    list.AddItem(L"wide id", 0x12345, nullptr);
    RECT rect = {200, 200, 300, 210};
    QenoMenuWindow* popup = Show(list, rect);
    ::SendMessageW(popup->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 30));
    // The point (10, 30) lies in the second item, rows 24 to 47. The highlight is a plain pointer
    // into m_items, so it must not outlive the item.
    ASSERT_EQ(popup->m_hover, popup->m_items[1].get());
    ::SendMessageW(popup->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 30));
    ASSERT_EQ(m_owner.commands.size(), 1u);
    // The low word carries the identifier, so 0x12345 arrives as 0x2345 with nothing in the high
    // word.
    EXPECT_EQ(m_owner.commands[0], static_cast<WPARAM>(0x2345));
    EXPECT_TRUE(m_owner.popupShownAtCommand);
    EXPECT_FALSE(popup->IsWindowVisible());
    // Hiding also clears the highlight and gives up the capture, so the next showing starts
    // without either.
    EXPECT_EQ(popup->m_hover, nullptr);
    EXPECT_NE(::GetCapture(), popup->m_hWnd);
}

TEST_F(MenuWindow, ClickOutsideClosesWithoutCommand)
{
    QenoMenuWindow list;
    list.AddItem(L"a", 1, nullptr);
    RECT rect = {200, 200, 300, 210};
    QenoMenuWindow* popup = Show(list, rect);
    ::SendMessageW(popup->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    // The highlight must exist first, or its removal below would prove nothing.
    EXPECT_NE(popup->m_hover, nullptr);
    // Outside the popup the highlight goes.
    ::SendMessageW(popup->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(-40, -40));
    EXPECT_EQ(popup->m_hover, nullptr);
    ::SendMessageW(popup->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-40, -40));
    EXPECT_TRUE(m_owner.commands.empty());
    EXPECT_FALSE(popup->IsWindowVisible());
}

TEST_F(MenuWindow, PopupKeepsItsOwnPictures)
{
    // On the heap, so that the test can end the list's life while the popup is still shown.
    auto* list = new QenoMenuWindow();
    auto* picture = new Gdiplus::Bitmap(8, 6, PixelFormat32bppARGB);
    list->AddItem(L"pictured", 3, picture);
    RECT rect = {10, 10, 110, 20};
    QenoMenuWindow* popup = Show(*list, rect);
    delete list;  // and the picture with it
    // The size of 8 by 6 shows that the popup holds a copy of the picture and not a pointer into
    // the deleted list.
    ASSERT_TRUE(popup->GetItem(0)->picture);
    EXPECT_EQ(popup->GetItem(0)->picture->GetWidth(), 8u);
    EXPECT_EQ(popup->GetItem(0)->picture->GetHeight(), 6u);
    // It draws with the copy.
    ::RedrawWindow(popup->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

TEST_F(MenuWindow, ItemsFromTheSkinDescription)
{
    QenoMenuWindow list;
    // Identifier 21 is also used twice in FromSkin; the coded item comes first and wins over both
    // A and D.
    list.AddItem(L"coded", 21, nullptr);
    RECT rect = {10, 10, 110, 20};
    QenoMenuWindow* popup = Show(list, rect, L"FromSkin");
    ASSERT_NE(popup->m_hWnd, nullptr);
    // The coded item keeps its identifier; C has no text, D repeats 21.
    ASSERT_EQ(popup->GetItemCount(), 2);
    EXPECT_STREQ(popup->GetItem(0)->text.c_str(), L"coded");
    // The skin's text is a name looked up in its Text section: Two gives Second.
    EXPECT_STREQ(popup->GetItem(1)->text.c_str(), L"Second");
    EXPECT_EQ(popup->GetItem(1)->commandId, 22);
    EXPECT_EQ(popup->GetListHeight(), 48);
}

TEST_F(MenuWindow, NoWindowWithoutDescriptionOrPicture)
{
    QenoMenuWindow list;
    RECT rect = {10, 10, 110, 20};
    EXPECT_EQ(Show(list, rect, L"NoSuchList")->m_hWnd, nullptr);
    // One picture that can't be loaded keeps the whole popup from getting a window, though its
    // item has a valid text.
    EXPECT_EQ(Show(list, rect, L"BrokenPicture")->m_hWnd, nullptr);
}

}  // namespace
