// The owner-drawn list: rows, scrolling, selection by mouse and by data,
// and the notifications its holder receives.
#include "panels_test_util_win.h"

#include "Panels/WndListEx.h"

namespace {

// One list serves each test: control 8 of the holder, 150 x 200, with rows 24 high. Eight rows
// (192) fit in it and nine (216) do not, which is why the row counts below lie on either side of
// that.
class OwnerDrawnList : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Colors><Back Red='40' Green='50' Blue='60'/><Band Red='0' Green='0' Blue='255'/>"
               "<Sel Red='255' Green='255' Blue='0'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <List Class='WINDOW' CommandID='8' X='0' Y='0' Width='150' Height='200' ClBkGround='Back'"
               "        ClBand='Band' ClTextSel='Sel'/>"
               "</Holder>"
               "</Windows>";
    }
    // The base goes first: it loads the skin and creates the holder, and FindControl(8) needs
    // both.
    void SetUp() override
    {
        PanelTest::SetUp();
        m_list.SetRowHeight(24);
        ASSERT_TRUE(m_list.AttachToControl(m_holder.FindControl(8), &m_holder));
    }
    // Numbering goes on from the current count, so a row's data is 1000 plus its index only until
    // a row is removed; after that, a new row can repeat a value still in the list.
    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int n = m_list.GetItemCount();
            m_list.AddItem((L"row " + std::to_wstring(n)).c_str(), nullptr, 1000 + n, false);
        }
    }
    // This is the height of all rows together, not the furthest position: 20 rows give 480, while
    // scrolling ends at 480 - 200 = 280.
    int ScrollMax() const
    {
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        ::GetScrollInfo(m_list.GetScrollBar(), SB_CTL, &info);
        return info.nMax;
    }
    // Rows come out in ascending order, whatever the order of the clicks.
    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        for (int i = 0; i < m_list.GetItemCount(); ++i) {
            if (m_list.GetItem(i)->m_selected)
                rows.push_back(i);
        }
        return rows;
    }
    // Reads the style bit because IsWindowVisible also asks the parents, and the top window of
    // these tests stays hidden.
    static bool BarVisible(HWND bar) { return (::GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE) != 0; }

    CWndListEx m_list;
};

TEST_F(OwnerDrawnList, ScrollBarAppearsWhenTheRowsDoNotFit)
{
    EXPECT_EQ(m_list.GetBandColor(), 0xFF0000FFu);
    EXPECT_EQ(m_list.GetSelectedTextColor(), 0xFFFFFF00u);
    ASSERT_NE(m_list.GetScrollBar(), nullptr);
    EXPECT_EQ(::GetDlgCtrlID(m_list.GetScrollBar()), 100);

    // 8 * 24 = 192 fits in 200, so the rows keep the whole width less 4.
    AddRows(8);
    EXPECT_FALSE(BarVisible(m_list.GetScrollBar()));
    EXPECT_EQ(m_list.GetListRect().right, 150 - 4);

    // 10 * 24 = 240 no longer fits.
    AddRows(2);
    ASSERT_TRUE(BarVisible(m_list.GetScrollBar()));
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ::GetScrollInfo(m_list.GetScrollBar(), SB_CTL, &info);
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 240);
    EXPECT_EQ(info.nPage, 200u);
    // The width is asked of the list instead of being written as a number, and the row area must
    // shrink by just that much.
    const int bar = m_list.GetScrollBarWidth();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(m_list.GetListRect().right, 150 - bar - 4);
}

TEST_F(OwnerDrawnList, SelectByDataScrollsAndRemovingRowsResetsTheScroll)
{
    AddRows(20);
    // With wParam 1 the selected row also scrolls to the top: row 7 begins at 7 * 24 = 168, below
    // the limit of 280.
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 1, 1007), 1);
    EXPECT_EQ(m_list.GetPosition(), 168);
    EXPECT_EQ(::GetScrollPos(m_list.GetScrollBar(), SB_CTL), 168);
    EXPECT_EQ(m_list.GetCurrent(), m_list.GetItem(7));
    EXPECT_EQ(Selected(), std::vector<int>{7});

    // Near the end the position stops at maximum - page.
    ::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 1, 1019);
    // Row 19 begins at 456, past the limit, so it ends up selected but not at the top.
    EXPECT_EQ(m_list.GetPosition(), 480 - 200);

    // An unknown value selects nothing and, with the flag, goes to the top.
    ::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 1, 5);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(m_list.GetPosition(), 0);
    EXPECT_TRUE(m_holder.m_commands.empty());  // selecting by data tells nobody

    ::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 1, 1019);
    // The list stands at 280 when this begins. Once eight rows are left they fit again, so the bar
    // must hide and the position return to 0.
    while (m_list.GetItemCount() > 8)
        ::SendMessageW(m_list.m_hWnd, WM_LIST_REMOVEITEM, 0, 0);
    EXPECT_FALSE(BarVisible(m_list.GetScrollBar()));
    EXPECT_EQ(m_list.GetPosition(), 0);
    EXPECT_EQ(m_list.GetListRect().right, 146);
}

TEST_F(OwnerDrawnList, RemovingFindsRowsByIndexOrByData)
{
    AddRows(3);
    // Addresses above 4 GiB stay apart from their low halves.
    const LONG_PTR high = static_cast<LONG_PTR>(0x100000000LL + 1001);
    // The low half of this value is 1001, the data of row 1. A comparison cut to 32 bits would
    // find that row first.
    m_list.AddItem(L"far", nullptr, high, true);
    // The reply is the number of rows left, so an index outside the list shows as an unchanged 4.
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_LIST_REMOVEITEM, static_cast<WPARAM>(-1), 0), 4);
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_LIST_REMOVEITEM, 7, 0), 4);
    // RemoveItem looks for the data, while the message above takes an index.
    EXPECT_EQ(m_list.RemoveItem(high), 3);
    EXPECT_EQ(m_list.GetItem(1)->m_data, 1001);
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_LIST_REMOVEITEM, 0, 0), 2);
    EXPECT_EQ(m_list.GetItem(0)->m_data, 1001);

    // Swapping needs two different rows that exist.
    AddRows(1);
    // The remaining rows hold 1001 and 1002, and the added one, numbered from a count of 2, holds
    // 1002 again. The swap turns 1001, 1002, 1002 into 1002, 1002, 1001.
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_LIST_SWAPITEMS, 0, 2), 1);
    EXPECT_EQ(m_list.GetItem(0)->m_data, 1002);
    EXPECT_EQ(m_list.GetItem(2)->m_data, 1001);
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_LIST_SWAPITEMS, 1, 1), 0);
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_LIST_SWAPITEMS, 0, 3), 0);
}

TEST_F(OwnerDrawnList, ClicksSelectAndNotifyTheHolder)
{
    AddRows(5);
    using Command = std::pair<int, int>;
    // y 29 falls in row 1, which covers 24 to 47.
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 24 + 5);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(m_list.GetCurrent(), m_list.GetItem(1));
    ASSERT_EQ(m_holder.m_commands.size(), 1u);
    EXPECT_EQ(m_holder.m_commands[0], Command(8, 1));

    // Ctrl toggles one row without touching the others.
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 3 * 24 + 5, MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 3 * 24 + 5, MK_CONTROL);
    EXPECT_EQ(Selected(), std::vector<int>{1});

    // A plain click on empty space clears everything, still notifying.
    m_holder.m_commands.clear();
    // Five rows end at y 120, so 190 is below the last one.
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 190);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(m_list.GetCurrent(), nullptr);
    EXPECT_EQ(m_holder.m_commands, std::vector<Command>{Command(8, 1)});

    // Double click on a row: current changes (code 1), then code 2.
    m_holder.m_commands.clear();
    // No button-down message comes before this one, so the change of row has to come from the
    // double click itself.
    Click(m_list.m_hWnd, WM_LBUTTONDBLCLK, 20, 2 * 24 + 5);
    EXPECT_EQ(m_holder.m_commands, (std::vector<Command>{Command(8, 1), Command(8, 2)}));
    // Right button: code 100 after the change of row.
    m_holder.m_commands.clear();
    Click(m_list.m_hWnd, WM_RBUTTONDOWN, 20, 4 * 24 + 5);
    EXPECT_EQ(m_holder.m_commands, (std::vector<Command>{Command(8, 1), Command(8, 100)}));
    EXPECT_EQ(Selected(), std::vector<int>{4});
    ::ReleaseCapture();
}

TEST_F(OwnerDrawnList, ShiftSelectsFromTheAnchor)
{
    AddRows(6);
    ::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 0, 1000);  // clears the anchor
    // Without an anchor a Shift click selects the clicked row alone and makes it the anchor.
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 2 * 24 + 5, MK_SHIFT);
    EXPECT_EQ(Selected(), std::vector<int>{2});
    EXPECT_EQ(m_list.GetAnchor(), m_list.GetItem(2));
    // The anchor stays on row 2 during both clicks, and each range replaces the one before: 2 to
    // 4, then 0 to 2.
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 4 * 24 + 5, MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4}));
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 0 * 24 + 5, MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));

    // The anchor row removed: the next Shift click starts afresh from the
    // clicked row instead of reading the freed one.
    ::SendMessageW(m_list.m_hWnd, WM_LIST_REMOVEITEM, 2, 0);
    EXPECT_EQ(m_list.GetAnchor(), nullptr);
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 3 * 24 + 5, MK_SHIFT);
    EXPECT_EQ(Selected(), std::vector<int>{3});
    ::ReleaseCapture();
}

TEST_F(OwnerDrawnList, RemovingTheCurrentRowForgetsItAndNotifies)
{
    AddRows(3);
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 5);
    // Forgets the click's own command, so the count below belongs to the removal alone.
    m_holder.m_commands.clear();
    EXPECT_EQ(m_list.RemoveItem(1000), 2);
    EXPECT_EQ(m_list.GetCurrent(), nullptr);
    EXPECT_EQ(m_holder.m_commands.size(), 1u);
    // Makes a row current again, so that RemoveAll has one to drop. Two rows go, yet the holder
    // hears of it once.
    Click(m_list.m_hWnd, WM_LBUTTONDOWN, 20, 5);
    m_holder.m_commands.clear();
    EXPECT_EQ(m_list.RemoveAll(), 0);
    EXPECT_EQ(m_list.GetItemCount(), 0);
    EXPECT_EQ(m_holder.m_commands.size(), 1u);
    ::ReleaseCapture();
}

TEST_F(OwnerDrawnList, WheelAndScrollBarMoveWithinTheRange)
{
    AddRows(20);
    // The wheel delta is the signed high word of wParam; the cast to WORD keeps the bits of -120.
    const WPARAM notchDown = MAKEWPARAM(0, static_cast<WORD>(-120));
    ::SendMessageW(m_list.m_hWnd, WM_MOUSEWHEEL, notchDown, 0);
    EXPECT_EQ(m_list.GetPosition(), 120);
    ::SendMessageW(m_list.m_hWnd, WM_MOUSEWHEEL, notchDown, 0);
    ::SendMessageW(m_list.m_hWnd, WM_MOUSEWHEEL, notchDown, 0);
    // Three notches would reach 360, but the position stops at 480 - 200.
    EXPECT_EQ(m_list.GetPosition(), 280);
    EXPECT_EQ(ScrollMax(), 480);

    HWND bar = m_list.GetScrollBar();
    ::SendMessageW(m_list.m_hWnd, WM_VSCROLL, SB_PAGEUP, reinterpret_cast<LPARAM>(bar));
    // A page step is 48 here: 280 - 48 = 232.
    EXPECT_EQ(m_list.GetPosition(), 232);
    ::SendMessageW(m_list.m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 17), reinterpret_cast<LPARAM>(bar));
    // The thumb's position travels in the high word, beside the code.
    EXPECT_EQ(m_list.GetPosition(), 17);
    // Another window's scroll bar is not the list's business.
    EXPECT_EQ(::SendMessageW(m_list.m_hWnd, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(m_holder.m_hWnd)), 0);
    EXPECT_EQ(m_list.GetPosition(), 17);

    // Rows are drawn from the scrolled top: row 1 is now at y 7.
    ::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 0, 1001);
    // With wParam 0 the selection leaves the position at 17. Selected row 1 covers y 7 to 30 and
    // shows the Band colour; y 40 is in row 2, which is not selected and shows Back.
    EXPECT_EQ(PaintedPixel(m_list.m_hWnd, 2, 10), 0x0000FFu);
    EXPECT_EQ(PaintedPixel(m_list.m_hWnd, 2, 40), 0x28323Cu);
}

}  // namespace
