// The measuring view body from the project's skin: where its five panels
// go at each size, what the collapse bars' toggles do, and the drawing
// surface's window following the render area.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "Panels/WndProcess.h"

namespace {

// Checks the geometry of a measuring view body against exact pixel boxes. Each test creates a real
// top window with the body in it, drives it by sending toggle commands or by resizing, and reads
// the panels' rectangles back as Box values in the body's client coordinates. Box compares by
// value and prints itself, so single panels and whole layouts can be compared directly. The frame
// and the configuration are published through global state before the body is created and
// withdrawn after the top window is closed.
struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "(" << b.x << ", " << b.y << ") " << b.w << " x " << b.h;
}

class Body : public qeno_test::WidgetTest {
protected:
    void SetUp() override
    {
        // The body is created and initialised further down, so the configuration and the frame
        // have to be in place first.
        g_pConfiguration = &m_config;
        SetPanelFrame(&m_frame);
        OpenProjectSkin();
        ASSERT_NO_FATAL_FAILURE(OpenTop(1000, 700));
        RECT rc = {0, 0, 1000, 700};
        ASSERT_NE(m_body.Create(nullptr, m_top, &rc, L"Process"), nullptr);
        m_body.SendMessage(WM_PANEL_INIT, reinterpret_cast<WPARAM>(m_body.m_hWnd), 0);
    }
    void TearDown() override
    {
        // The windows close while the frame and configuration pointers still lead to live members;
        // the pointers are cleared afterwards.
        CloseTop();
        SetPanelFrame(nullptr);
        g_pConfiguration = nullptr;
        WidgetTest::TearDown();
    }
    Box At(HWND window)
    {
        RECT rc;
        ::GetWindowRect(window, &rc);
        ::MapWindowPoints(nullptr, m_body.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        // The rectangle was mapped as two points from screen to body coordinates, so the expected
        // boxes don't depend on where the top window stands.
        return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    }
    // Reads the panel's own style bit; IsWindowVisible would also depend on its parents being
    // shown.
    static bool Shown(HWND window) { return (::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
    void Toggle(int id) { m_body.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::vector<Box> Layout()
    {
        return {At(m_body.GetRender().m_hWnd), At(m_body.GetColumnBar().m_hWnd), At(m_body.GetColumn().m_hWnd),
                At(m_body.GetBottomBar().m_hWnd), At(m_body.GetHost().m_hWnd)};
    }

    CConfiguration m_config;
    panels_test::CTestFrame m_frame;
    CWndProcess m_body;
};

TEST_F(Body, ColumnClosedHostOpenAt1000By700)
{
    ASSERT_TRUE(m_body.GetHost().IsWindow());
    // Both start open.
    EXPECT_EQ(At(m_body.GetColumn().m_hWnd), (Box{740, 0, 260, 564}));
    EXPECT_TRUE(Shown(m_body.GetColumn().m_hWnd));

    Toggle(CWndProcess::kColumnBarId);
    EXPECT_EQ(m_body.IsColumnOpen(), 0);
    // The column's 260 pixels go to the render area, 720 + 260 = 980, and the bar moves to 1000 -
    // 12 = 988.
    EXPECT_EQ(At(m_body.GetRender().m_hWnd), (Box{8, 0, 980, 564}));
    EXPECT_EQ(At(m_body.GetColumnBar().m_hWnd), (Box{988, 0, 12, 564}));
    EXPECT_FALSE(Shown(m_body.GetColumn().m_hWnd));
    EXPECT_EQ(At(m_body.GetBottomBar().m_hWnd), (Box{4, 564, 984, 25}));
    EXPECT_EQ(At(m_body.GetHost().m_hWnd), (Box{0, 589, 1000, 111}));
    EXPECT_TRUE(Shown(m_body.GetHost().m_hWnd));
}

TEST_F(Body, TwoTogglesRestoreLayoutAndArrow)
{
    for (int id : {CWndProcess::kColumnBarId, CWndProcess::kBottomBarId}) {
        CWndRuler& bar = id == CWndProcess::kColumnBarId ? m_body.GetColumnBar() : m_body.GetBottomBar();
        const std::vector<Box> first = Layout();
        // The arrow is compared by bitmap pointer, so the second toggle must bring back the same
        // image object.
        Gdiplus::Bitmap* arrow = bar.GetCurrentImage();
        ASSERT_NE(arrow, nullptr);
        Toggle(id);
        EXPECT_NE(Layout(), first) << id;
        EXPECT_NE(bar.GetCurrentImage(), arrow) << id;
        Toggle(id);
        EXPECT_EQ(Layout(), first) << id;
        EXPECT_EQ(bar.GetCurrentImage(), arrow) << id;
        EXPECT_TRUE(Shown(m_body.GetColumn().m_hWnd));
        EXPECT_TRUE(Shown(m_body.GetHost().m_hWnd));
    }
}

TEST_F(Body, ClosedHostPutsTheBottomBarAtTheEdge)
{
    Toggle(CWndProcess::kBottomBarId);
    EXPECT_EQ(m_body.IsHostOpen(), 0);
    EXPECT_FALSE(Shown(m_body.GetHost().m_hWnd));
    EXPECT_EQ(At(m_body.GetBottomBar().m_hWnd).y, 700 - 25);
    EXPECT_EQ(At(m_body.GetRender().m_hWnd).h, 700 - 25);

    // A resize keeps the closed host closed (the render surface shrinks
    // with the body).
    m_body.MoveWindow(0, 0, 800, 500);
    EXPECT_FALSE(Shown(m_body.GetHost().m_hWnd));
    // 500 - 25 = 475 for the top; the width runs from 4 to the column bar at 800 - 260 - 12 = 528,
    // giving 524.
    EXPECT_EQ(At(m_body.GetBottomBar().m_hWnd), (Box{4, 475, 524, 25}));
    EXPECT_EQ(At(m_body.GetColumn().m_hWnd), (Box{540, 0, 260, 475}));
}

TEST_F(Body, SurfaceWindowFollowsTheRenderArea)
{
    HWND surface = m_body.GetRender().GetSurface().GetWindow();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(m_frame.m_surface, nullptr);  // the test frame keeps no surface
    RECT rc;
    ::GetClientRect(surface, &rc);
    // 1000 less the left 8, the bar's 12 and the column's 260 is 720; 700 less the host's 111 and
    // the bar's 25 is 564.
    EXPECT_EQ(rc.right, 720);
    EXPECT_EQ(rc.bottom, 564);

    // A body size whose render area would be under 32 pixels wide leaves
    // the surface's window as it was.
    m_body.MoveWindow(0, 0, 311, 700);
    // 311 - 280 = 31: the render area itself does shrink, and just the surface inside it keeps its
    // 720.
    EXPECT_EQ(At(m_body.GetRender().m_hWnd).w, 31);
    ::GetClientRect(surface, &rc);
    EXPECT_EQ(rc.right, 720);

    // A zero size is stored but not laid out.
    m_body.MoveWindow(0, 0, 0, 700);
    EXPECT_EQ(At(m_body.GetRender().m_hWnd).w, 31);
}

}  // namespace
