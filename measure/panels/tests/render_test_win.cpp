// The render area: its drawing surface takes the configuration's defaults
// before its window exists, is published to the frame, and follows the
// render area's size from 32 pixels on.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DirectUI.h"
#include "Panels/WndRender.h"

namespace {

// Checks how a render area sets up its drawing surface and keeps it sized. The frame here records
// each surface handed to it, in order, as well as keeping the latest. The fixture fills a
// configuration with chosen values and installs it and the recording frame before the test
// attaches the render area, because the surface picks up its defaults during that step. One test
// then compares the surface with the configuration field by field, and the other moves the render
// area across the 32 pixel limit.
class PublishingFrame : public panels_test::CTestFrame {
public:
    std::vector<CDirectUI*> published;
    void SetDirectUI(CDirectUI* surface) override
    {
        published.push_back(surface);
        m_surface = surface;
    }
};

class RenderArea : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Text><TextInput Text='Type here'/><Length Text='Len'/></Text>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650'>"
               "  <Render Class='WINDOW' CommandID='1' X='0' Y='0' Width='320' Height='240'/>"
               "</Holder>"
               "</Windows>";
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        // The base SetUp has run by now, so this frame stays the current one during the test;
        // TearDown puts m_frame back before the base cleans up.
        SetPanelFrame(&m_publishing);
        m_config.m_nUnitLength = 3;
        m_config.m_nUnitArea = 4;
        m_config.m_nUnitAngle = 7;
        m_config.m_nMeasureColor = 0xFF112233;
        m_config.m_nTextColor = 0xFF445566;
        m_config.m_nPenWeight = 5;
        m_config.m_nTextWeight = 19;
        m_config.m_nRulerColor = 0xFF00FF00;
        m_config.m_nRulerTextColor = 0xFF0000FF;
        m_config.m_nRulerWeight = 30;
        m_config.m_nRulerPenWeight = 3;
        m_config.m_nLineCap = 1;
        m_config.m_nSolid = 1;
        m_config.m_nShowMeasureResult = 0;
        m_config.m_nBackgroundColor = 0xFF203040;
        m_config.m_nGridShow = 1;
        m_config.m_nGridWeight = 40;
        // The content isn't a real font: the test compares the path alone. The unique name keeps
        // runs from sharing a file, and TearDown deletes it.
        m_font = panels_test::WriteFile(panels_test::UniqueName("render-font") + ".ttf", "no glyphs");
        m_config.SetFont(m_font.c_str());
        g_pConfiguration = &m_config;
    }
    void TearDown() override
    {
        // The window may be missing if attaching failed. It is destroyed first, while the
        // configuration and the recording frame are still installed.
        if (m_render.IsWindow())
            m_render.DestroyWindow();
        ::DeleteFileW(m_font.c_str());
        g_pConfiguration = nullptr;
        SetPanelFrame(&m_frame);
        PanelTest::TearDown();
    }
    // In screen coordinates; the tests use differences of the edges, so the position doesn't
    // matter.
    static RECT WindowRect(HWND window)
    {
        RECT rc;
        ::GetWindowRect(window, &rc);
        return rc;
    }

    std::wstring m_font;
    CConfiguration m_config;
    PublishingFrame m_publishing;
    CWndRender m_render;
};

TEST_F(RenderArea, SurfaceTakesTheConfigurationAndIsPublished)
{
    ASSERT_TRUE(m_render.AttachToControl(m_holder.FindControl(1), &m_holder));
    CDirectUI& surface = m_render.GetSurface();
    // A list of exactly one entry proves that the surface was published once, and before
    // AttachToControl returned.
    ASSERT_EQ(m_publishing.published, std::vector<CDirectUI*>{&surface});

    HWND window = surface.GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::GetParent(window), m_render.m_hWnd);
    // The surface is a child of the render area, but its owner window is the top-level window
    // above it.
    EXPECT_EQ(surface.GetOwnerWindow(), ::GetAncestor(m_render.m_hWnd, GA_ROOT));
    EXPECT_NE(surface.GetOwnerWindow(), nullptr);
    wchar_t text[32] = {}, cls[32] = {};
    ::GetWindowTextW(window, text, 32);
    ::GetClassNameW(window, cls, 32);
    EXPECT_STREQ(text, L"Render");
    EXPECT_STREQ(cls, L"DirectUI");
    // The program's measuring cursor, from the test program's resources.
    EXPECT_NE(surface.GetCursor(), nullptr);
    // LoadCursorW returns the existing handle for a cursor resource that is already loaded, so the
    // handles can be compared directly.
    EXPECT_EQ(surface.GetCursor(), ::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(228)));

    EXPECT_EQ(surface.m_nLengthUnit, 3);
    EXPECT_EQ(surface.m_nAreaUnit, 4);
    EXPECT_EQ(surface.m_nAngleUnit, 7);
    EXPECT_EQ(surface.GetDefaultColor(), 0xFF112233u);
    EXPECT_EQ(surface.m_clrDefaultText, 0xFF445566u);
    EXPECT_EQ(surface.m_nDefaultPenWeight, 5);
    // The configuration's text weight of 19 arrives as the surface's text size, just as the ruler
    // weight of 30 becomes the ruler text size below.
    EXPECT_EQ(surface.GetDefaultTextSize(), 19);
    EXPECT_EQ(surface.GetFontFile(), m_font);
    EXPECT_EQ(surface.m_clrRuler, 0xFF00FF00u);
    EXPECT_EQ(surface.m_clrRulerText, 0xFF0000FFu);
    EXPECT_EQ(surface.m_nRulerTextSize, 30);
    EXPECT_EQ(surface.m_nRulerPenWeight, 3);
    EXPECT_EQ(surface.m_nDefaultLineCap, 1);
    EXPECT_EQ(surface.m_bDefaultSolid, 1);
    EXPECT_EQ(surface.m_bDefaultShowResult, 0);
    EXPECT_EQ(surface.GetBackgroundColor(), 0xFF203040u);
    EXPECT_EQ(surface.GetGrid()->GetMode(), 1);
    EXPECT_EQ(surface.GetGrid()->GetWeight(), 40);
    EXPECT_EQ(surface.GetToolText(), L"Type here");
}

TEST_F(RenderArea, SurfaceFollowsSizesFrom32Pixels)
{
    ASSERT_TRUE(m_render.AttachToControl(m_holder.FindControl(1), &m_holder));
    HWND window = m_render.GetSurface().GetWindow();
    ASSERT_NE(window, nullptr);
    m_render.MoveWindow(0, 0, 200, 150);
    RECT rc = WindowRect(window);
    EXPECT_EQ(rc.right - rc.left, 200);
    EXPECT_EQ(rc.bottom - rc.top, 150);
    // Taken as a baseline: sizes that the surface ignores must not add a zoom image either.
    const size_t zooms = m_publishing.m_zoomImages.size();
    EXPECT_GE(zooms, 1u);

    // One side is too small in each case, 31 wide and then 31 high, which shows that either side
    // alone is enough to hold the surface at 200 x 150.
    for (SIZE small : {SIZE{31, 150}, SIZE{200, 31}}) {
        m_render.MoveWindow(0, 0, small.cx, small.cy);
        rc = WindowRect(window);
        EXPECT_EQ(rc.right - rc.left, 200);
        EXPECT_EQ(rc.bottom - rc.top, 150);
    }
    EXPECT_EQ(m_publishing.m_zoomImages.size(), zooms);

    // 32 x 32 is the smallest size accepted, with both sides exactly on the limit.
    m_render.MoveWindow(0, 0, 32, 32);
    rc = WindowRect(window);
    EXPECT_EQ(rc.right - rc.left, 32);
    EXPECT_EQ(rc.bottom - rc.top, 32);
}

}  // namespace
