// The skinned tree view in a skinned host (which reflects its
// notifications): the selection as painted, double clicks and keys.
#include "widgets_test_util_win.h"

#include "Qeno/QenoTree.h"

#include <cstdlib>
#include <vector>

using qeno_test::SkinXml;

namespace {

// The tests build a skinned host with a tree inside a hidden frame window, drive the tree with
// messages and calls, and check item states and painted pixels. Pixels come from a memory bitmap
// the tree is asked to paint into, so most tests need nothing on the screen. The skin's white
// background lets the pale selection colours be told from unselected rows, and TVS_SHOWSELALWAYS
// keeps the selection visible without focus. The tests find the tree by its command id, 120.
const std::string kTree = SkinXml(
    "<Colors><Back Red='255' Green='255' Blue='255'/><Ink Red='0' Green='0' Blue='0'/></Colors>"
    "<Fonts><Label FamilyName='Tahoma' Height='14'/></Fonts>"
    "<Windows>"
    "<Host Class='WINDOW' Width='300' Height='200' ClBkGround='Back' ClText='Ink' Font='Label'>"
    "  <Tree Class='TREEVIEW' CommandID='120' X='0' Y='0' Width='200' Height='150' ClBkGround='Back' ClText='Ink'"
    "        Font='Label' Style='WS_CHILD|WS_VISIBLE|TVS_HASBUTTONS|TVS_LINESATROOT|TVS_SHOWSELALWAYS'/>"
    "</Host>"
    "</Windows>");

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Compares channel by channel, allowing a difference of up to 3. The default must stay below 5,
// because the tests tell the selection's 250 from the plain background's 255.
bool Near(COLORREF a, COLORREF b, int tolerance = 3)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

class SkinnedTree : public qeno_test::WidgetTest {
protected:
    // The skin must be loaded first, because the host is created from its description named Host.
    // A failed assertion here keeps the test body from running, so the tests use m_tree without
    // checking it.
    void SetUp() override
    {
        LoadSkin("tree.zip", {{"Skin.xml", kTree}});
        m_frame = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_host.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
        // Gives null both when no control has the id and when it is not a QenoTree.
        m_tree = dynamic_cast<QenoTree*>(m_host.FindControl(120));
        ASSERT_NE(m_tree, nullptr);
        m_fruit = m_tree->InsertItem(L"Fruit", TVI_ROOT, TVI_LAST);
        // Apple gives Fruit a child, without which it could not expand in the double click test.
        m_apple = m_tree->InsertItem(L"Apple", m_fruit, TVI_LAST);
        m_banana = m_tree->InsertItem(L"Banana", TVI_ROOT, TVI_LAST);
        m_blank = m_tree->InsertItem(L"", TVI_ROOT, TVI_LAST);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the host, then the frame around it, then the base class.
        m_host.DestroyWindow();
        ::DestroyWindow(m_frame);
        WidgetTest::TearDown();
    }
    // The tree as painted, read at points of an item's text rectangle.
    COLORREF PixelOf(HTREEITEM item, int dx, int dy)
    {
        // TRUE asks for the rectangle of the text alone, without the indent and button to its
        // left.
        RECT text;
        m_tree->GetItemRect(item, &text, TRUE);
        RECT rc;
        ::GetClientRect(m_tree->m_hWnd, &rc);
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
        // compatible with it would lose the colours.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, rc.right, rc.bottom);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        ::SendMessageW(m_tree->m_hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        // A negative dx counts from the right edge, which lies just outside the rectangle, so -1
        // is the last column and -4 the fourth from the end.
        const int x = dx >= 0 ? text.left + dx : text.right + dx;
        const COLORREF pixel = ::GetPixel(dc, x, text.top + dy);
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        ::ReleaseDC(nullptr, screen);
        return pixel;
    }
    // Reads the state bit of one item, which several items can carry at once, while
    // GetSelectedItem names a single item.
    bool Selected(HTREEITEM item) const { return (m_tree->GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0; }

    HWND m_frame = nullptr;
    QenoWindow m_host;
    QenoTree* m_tree = nullptr;
    HTREEITEM m_fruit = nullptr, m_apple = nullptr, m_banana = nullptr, m_blank = nullptr;
};

TEST_F(SkinnedTree, SkinColoursApplyFromCreation)
{
    EXPECT_EQ(m_tree->GetBackColor(), RGB(255, 255, 255));
    EXPECT_EQ(m_tree->GetTextColor(), RGB(0, 0, 0));
    EXPECT_NE(m_tree->GetTreeFont(), nullptr);
    // The native control must hold the same font, as it measures its rows with it.
    EXPECT_EQ(::SendMessageW(m_tree->m_hWnd, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(m_tree->GetTreeFont()));
}

TEST_F(SkinnedTree, SelectionIsGreyWithoutFocusAndBlueWithIt)
{
    // The frame is still hidden and the tree has no focus, so the grey colours are expected first.
    m_tree->SelectItem(m_banana);
    // Row 0 the outer frame, row 1 the inner one, row 2 the gradient's top.
    EXPECT_TRUE(Near(PixelOf(m_banana, -4, 0), RGB(220, 220, 220))) << std::hex << PixelOf(m_banana, -4, 0);
    EXPECT_TRUE(Near(PixelOf(m_banana, 2, 2), RGB(250, 250, 250)));
    EXPECT_TRUE(Near(PixelOf(m_fruit, 2, 2), RGB(255, 255, 255)));

    ::SetWindowPos(m_frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetActiveWindow(m_frame);
    ::SetFocus(m_tree->m_hWnd);
    // The blue checks mean nothing without the focus, which Windows may refuse, so the test stops
    // here in that case.
    ASSERT_EQ(::GetFocus(), m_tree->m_hWnd);
    EXPECT_TRUE(Near(PixelOf(m_banana, -4, 0), RGB(170, 200, 245))) << std::hex << PixelOf(m_banana, -4, 0);
    EXPECT_TRUE(Near(PixelOf(m_banana, 2, 2), RGB(210, 240, 250)));
    // The gradient's bottom row, above the two frames.
    RECT text;
    m_tree->GetItemRect(m_banana, &text, TRUE);
    // The last row is height - 1 and the frames take two, which leaves height - 3 for the
    // gradient; in a text 18 high that is row 15.
    EXPECT_TRUE(Near(PixelOf(m_banana, 2, text.bottom - text.top - 3), RGB(185, 215, 250)));
    ::ShowWindow(m_frame, SW_HIDE);
}

TEST_F(SkinnedTree, DropTargetTakesTheHighlight)
{
    m_tree->SelectItem(m_banana);
    ::SendMessageW(m_tree->m_hWnd, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(m_fruit));
    // Banana is still the selected item but is painted plain while Fruit is the drop target.
    // Clearing the target brings its highlight back without selecting it again.
    EXPECT_TRUE(Near(PixelOf(m_banana, 2, 2), RGB(255, 255, 255)));
    EXPECT_TRUE(Near(PixelOf(m_fruit, 2, 2), RGB(250, 250, 250)));
    ::SendMessageW(m_tree->m_hWnd, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    EXPECT_TRUE(Near(PixelOf(m_banana, 2, 2), RGB(250, 250, 250)));
}

TEST_F(SkinnedTree, EmptyTextGetsTheHighlightOnly)
{
    m_tree->SelectItem(m_blank);
    RECT text;
    ASSERT_TRUE(m_tree->GetItemRect(m_blank, &text, TRUE));
    // Halfway down, the horizontal frame lines are out of the way, so columns 0 and 1 show the
    // left sides of the outer and inner frame.
    const int middle = (text.bottom - text.top) / 2;
    // The narrow box of an empty text still gets both frames.
    EXPECT_TRUE(Near(PixelOf(m_blank, 0, middle), RGB(220, 220, 220)));
    EXPECT_TRUE(Near(PixelOf(m_blank, 1, middle), RGB(245, 245, 245)));
    m_tree->SelectItem(m_banana);
    EXPECT_TRUE(Near(PixelOf(m_blank, 0, middle), RGB(255, 255, 255)));
}

TEST_F(SkinnedTree, DoubleClickSelectsWithoutExpanding)
{
    // Starting from another item proves that the double click itself moves the selection.
    m_tree->SelectItem(m_banana);
    RECT text;
    m_tree->GetItemRect(m_fruit, &text, TRUE);
    POINT pt = {text.left + 5, (text.top + text.bottom) / 2};
    // The real cursor is put where the message says the click was, so both point at Fruit
    // whichever one a handler consults.
    POINT screen = pt;
    ::ClientToScreen(m_tree->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    ::PostMessageW(m_tree->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, At(pt.x, pt.y));
    MSG msg;
    // The click was posted, so it takes effect only here; the loop also delivers whatever its
    // handling posts and ends when the queue is empty.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
    EXPECT_EQ(m_tree->GetSelectedItem(), m_fruit);
    // A plain tree view expands a parent item on a double click; here Fruit must stay closed.
    EXPECT_EQ(m_tree->GetItemState(m_fruit, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
}

TEST_F(SkinnedTree, LetterKeyClearsTheSelectedStates)
{
    m_tree->SelectItem(m_fruit);
    // Setting the state bit directly marks Banana and Apple besides the selected Fruit, which
    // SelectItem could not do, as it moves the one selection.
    TVITEMW entry = {};
    entry.mask = TVIF_STATE;
    entry.hItem = m_banana;
    entry.state = entry.stateMask = TVIS_SELECTED;
    m_tree->SetItem(&entry);
    entry.hItem = m_apple;
    m_tree->SetItem(&entry);
    ASSERT_TRUE(Selected(m_banana));
    // An arrow key leaves them.
    ::SendMessageW(m_tree->m_hWnd, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_TRUE(Selected(m_banana));
    ::SendMessageW(m_tree->m_hWnd, WM_KEYDOWN, 'B', 0);
    // The key message is sent directly, so no WM_CHAR follows and the control's search by letter
    // cannot select Banana again.
    EXPECT_FALSE(Selected(m_banana));
    EXPECT_FALSE(Selected(m_apple));
    EXPECT_FALSE(Selected(m_fruit));
}

TEST_F(SkinnedTree, DragStartSelectsTheDraggedItemAlone)
{
    m_tree->SelectItem(m_fruit);
    TVITEMW entry = {};
    entry.mask = TVIF_STATE;
    entry.hItem = m_blank;
    entry.state = entry.stateMask = TVIS_SELECTED;
    m_tree->SetItem(&entry);
    // The notification is filled in by hand and sent in its reflected form, as the host would pass
    // it back, so no mouse drag is needed. The item being dragged is in itemNew.
    NMTREEVIEWW drag = {};
    drag.hdr.hwndFrom = m_tree->m_hWnd;
    drag.hdr.idFrom = 120;
    drag.hdr.code = TVN_BEGINDRAGW;
    drag.itemNew.hItem = m_banana;
    ::SendMessageW(m_tree->m_hWnd, OCM__BASE + WM_NOTIFY, 120, reinterpret_cast<LPARAM>(&drag));
    // Both the old selection and the extra mark on Blank must go, leaving the dragged item alone.
    EXPECT_EQ(m_tree->GetSelectedItem(), m_banana);
    EXPECT_FALSE(Selected(m_fruit));
    EXPECT_FALSE(Selected(m_blank));
    EXPECT_TRUE(Selected(m_banana));
}

}  // namespace
