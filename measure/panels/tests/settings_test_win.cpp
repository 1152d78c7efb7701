// The settings column: the folding group on top and the list below it.
#include "panels_test_util_win.h"

#include "Panels/WndSettings.h"

namespace {

// Builds a settings column from XML: a 220 by 500 host holding the folding group (control 1) and
// the layer list (control 2). Each test sends WM_SIZE to the column, which places both children,
// then clicks the group or reads back positions and pixels. SetUp() attaches only the column; the
// tests then expect the group and the layers to have windows of their own.
class SettingsColumn : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Column Class='WINDOW' CommandID='3' X='0' Y='0' Width='220' Height='500' ClBkGround='Back'>"
               "    <Group Class='WINDOW' CommandID='1' X='0' Y='0' Width='220' Height='" +
               m_groupHeight +
               "'>"
               "      <Title Class='WINDOW' CommandID='900' X='40' Y='0' Width='100' Height='30'/>"
               "      <Reset Class='BUTTON' CommandID='400' X='10' Y='40' Width='60' Height='20'/>"
               "      <Effects Class='WINDOW' CommandID='500' X='10' Y='70' Width='200' Height='100'/>"
               "    </Group>"
               "    <Layers Class='WINDOW' CommandID='2' X='0' Y='0' Width='220' Height='100'>"
               "      <List Class='WINDOW' CommandID='8' X='0' Y='40' Width='220' Height='60'/>"
               "    </Layers>"
               "  </Column>"
               "</Holder>"
               "</Windows>";
    }
    void SetUp() override
    {
        // Must run first: it prepares m_holder, where the next line looks up control 3.
        PanelTest::SetUp();
        ASSERT_TRUE(m_column.AttachToControl(m_holder.FindControl(3), &m_holder));
    }
    // GetWindowRect gives screen coordinates. Mapping two points from the screen to the parent
    // converts both corners of the rectangle, so results compare directly with the X and Y of the
    // XML.
    static RECT Placed(HWND window)
    {
        RECT rc;
        ::GetWindowRect(window, &rc);
        ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    // Reads the window's own style bit. IsWindowVisible would also depend on every ancestor being
    // visible.
    static bool Shown(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

    // Spliced into the XML as the group's height, so it has to be set before PanelTest::SetUp()
    // runs.
    std::string m_groupHeight = "300";
    CWndSettings m_column;
};

TEST_F(SettingsColumn, HeaderClicksFoldAndUnfoldTheGroup)
{
    CWndColour& group = m_column.GetColour();
    CWndLayers& layers = m_column.GetLayers();
    ASSERT_NE(group.m_hWnd, nullptr);
    ASSERT_NE(layers.m_hWnd, nullptr);
    EXPECT_EQ(group.GetExpandedHeight(), 300);
    ASSERT_NE(layers.GetList().m_hWnd, nullptr);

    ::SendMessageW(m_column.m_hWnd, WM_SIZE, 0, MAKELPARAM(220, 500));
    const RECT groupFirst = Placed(group.m_hWnd), listFirst = Placed(layers.m_hWnd);
    EXPECT_EQ(groupFirst.bottom, 300);
    // The list starts 4 pixels below the group, 300 + 4, and fills the rest of the 500-pixel
    // column.
    EXPECT_EQ(listFirst.top, 304);
    EXPECT_EQ(listFirst.bottom, 500);

    // A release below the 32-pixel header does nothing.
    Click(group.m_hWnd, WM_LBUTTONUP, 5, 32);
    EXPECT_EQ(Placed(group.m_hWnd).bottom, 300);

    // Row 31 is the last row of the 32-pixel header, so together with the click at 32 this pins
    // the exact boundary.
    Click(group.m_hWnd, WM_LBUTTONUP, 5, 31);
    EXPECT_EQ(group.IsCollapsed(), 1);
    EXPECT_EQ(Placed(group.m_hWnd).bottom, 32);
    RECT list = Placed(layers.m_hWnd);
    EXPECT_EQ(list.top, 36);
    // The list takes up the freed space: 500 - 36 = 464.
    EXPECT_EQ(list.bottom - list.top, 464);
    // Folded: only the first control stays.
    EXPECT_TRUE(Shown(group.FindControl(900)->m_hWnd));
    EXPECT_FALSE(Shown(group.FindControl(400)->m_hWnd));
    EXPECT_FALSE(Shown(group.FindControl(500)->m_hWnd));

    Click(group.m_hWnd, WM_LBUTTONUP, 5, 0);
    EXPECT_EQ(group.IsCollapsed(), 0);
    RECT groupAgain = Placed(group.m_hWnd), listAgain = Placed(layers.m_hWnd);
    // Unfolding must bring back exactly the first layout, with no drift from the fold.
    EXPECT_TRUE(::EqualRect(&groupAgain, &groupFirst));
    EXPECT_TRUE(::EqualRect(&listAgain, &listFirst));
    EXPECT_TRUE(Shown(group.FindControl(400)->m_hWnd));
}

class TallSettingsColumn : public SettingsColumn {
protected:
    void SetUp() override
    {
        // Set before the base SetUp(), which reads it into the XML. A 600-pixel group is taller
        // than the 500-pixel column.
        m_groupHeight = "600";
        SettingsColumn::SetUp();
    }
};

TEST_F(TallSettingsColumn, ListGoesBelowTheBottomEdge)
{
    ::SendMessageW(m_column.m_hWnd, WM_SIZE, 0, MAKELPARAM(220, 500));
    // With the usual gap the list would start at 604. The check only asks that it is pushed past
    // the edge and not drawn over the group.
    EXPECT_GT(Placed(m_column.GetLayers().m_hWnd).top, 500);
}

TEST_F(SettingsColumn, GroupPaintsItsTitleBand)
{
    CWndColour& group = m_column.GetColour();
    ::SendMessageW(m_column.m_hWnd, WM_SIZE, 0, MAKELPARAM(220, 500));
    EXPECT_EQ(PaintedPixel(group.m_hWnd, 20, 5), 0x464646u);
    EXPECT_EQ(PaintedPixel(group.m_hWnd, 0, 100), 0x333333u);
    // 0x28323C is the column's Back colour, 40, 50, 60 in hex; the group's XML names no background
    // of its own.
    EXPECT_EQ(PaintedPixel(group.m_hWnd, 20, 100), 0x28323Cu);  // its background, taken from the column
}

}  // namespace
