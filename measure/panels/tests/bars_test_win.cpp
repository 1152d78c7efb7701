// The collapse bars: arrow placement, the click that asks the parent to
// toggle, the open state's picture; the bottom bar's status line and zoom
// buttons.
#include "panels_test_util_win.h"

#include "Panels/WndRuler.h"

namespace {

using Command = std::pair<int, int>;

// One colour for each arrow picture, so that a single painted pixel tells which picture is shown.
constexpr uint32_t kLeft = 0xFF0000, kRight = 0x00FF00, kTop = 0x0000FF, kDown = 0xFFFF00;

class CollapseBar : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Colors><Back Red='40' Green='50' Blue='60'/><Bar Red='90' Green='90' Blue='90'/>"
               "<Fore Red='255' Green='255' Blue='255'/></Colors>"
               "<Images><ShrinkL File='l.bmp'/><ShrinkR File='r.bmp'/><ShrinkT File='t.bmp'/>"
               "<ShrinkD File='d.bmp'/></Images>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <VBar Class='WINDOW' CommandID='2' X='0' Y='0' Width='12' Height='600' ClBkGround='Bar'/>"
               "  <HBar Class='WINDOW' CommandID='4' X='20' Y='0' Width='600' Height='20' ClBkGround='Bar'>"
               "    <Status Class='WINDOW' CommandID='1' X='0' Y='0' Width='300' Height='20' ClText='Fore'"
               "            Transparent='TRUE'/>"
               "  </HBar>"
               "</Holder>"
               "</Windows>";
    }
    std::vector<qeno_test::Entry> ExtraEntries() const override
    {
        using panels_test::SolidBmp;
        // Upright pictures of 10 x 40 serve the vertical bar, flat ones of 40 x 10 the horizontal
        // bar.
        return {{"l.bmp", SolidBmp(10, 40, kLeft)},
                {"r.bmp", SolidBmp(10, 40, kRight)},
                {"t.bmp", SolidBmp(40, 10, kTop)},
                {"d.bmp", SolidBmp(40, 10, kDown)}};
    }
};

// The arrow is centred: (12 - 10) / 2 = 1 from the left and (600 - 40) / 2 = 280 from the top. The
// hit zone is the middle third of the length, 200 to 400, over the full width.
TEST_F(CollapseBar, VerticalArrowIsCentredWithItsHitZone)
{
    CWndRuler bar;
    bar.SetHorizontal(0);
    ASSERT_TRUE(bar.AttachToControl(m_holder.FindControl(2), &m_holder));
    ASSERT_NE(bar.GetCurrentImage(), nullptr);
    const RECT& arrow = bar.GetArrowRect();
    EXPECT_EQ(arrow.left, 1);
    EXPECT_EQ(arrow.top, 280);
    RECT zone = bar.GetHitZone();
    EXPECT_EQ(zone.left, 0);
    EXPECT_EQ(zone.right, 12);
    EXPECT_EQ(zone.top, 200);
    EXPECT_EQ(zone.bottom, 400);

    // Open at first: the second picture.
    EXPECT_EQ(PaintedPixel(bar.m_hWnd, 5, 300), kRight);
    // This point lies above the arrow and shows the bar's own colour, 90 in each channel or 0x5A.
    EXPECT_EQ(PaintedPixel(bar.m_hWnd, 5, 100), 0x5A5A5Au);
    ::SendMessageW(bar.m_hWnd, WM_RULER_SETOPEN, 0, 0);
    EXPECT_EQ(bar.GetCurrentImage(), bar.GetCollapseImage());
    EXPECT_EQ(PaintedPixel(bar.m_hWnd, 5, 300), kLeft);
    ::SendMessageW(bar.m_hWnd, WM_RULER_SETOPEN, 7, 0);
    // A value other than 0 or 1 counts as open too.
    EXPECT_EQ(PaintedPixel(bar.m_hWnd, 5, 300), kRight);

    // A zero-wide size keeps the arrow where it was.
    ::SendMessageW(bar.m_hWnd, WM_SIZE, 0, MAKELPARAM(0, 300));
    EXPECT_EQ(bar.GetArrowRect().top, 280);
    ::SendMessageW(bar.m_hWnd, WM_SIZE, 0, MAKELPARAM(12, 300));
    // The new height moves the arrow to (300 - 40) / 2 = 130.
    EXPECT_EQ(bar.GetArrowRect().top, 130);
}

// Tries three pairs of press and release against the zone from 200 to 400: only the press is
// inside, only the release is inside, and both are. Just the last one may send a command.
TEST_F(CollapseBar, OnlyAPressAndReleaseInsideTheZoneAsksTheParent)
{
    CWndRuler bar;
    bar.SetHorizontal(0);
    ASSERT_TRUE(bar.AttachToControl(m_holder.FindControl(2), &m_holder));
    Click(bar.m_hWnd, WM_LBUTTONDOWN, 5, 210);
    // A release at 450 is outside, yet it must still end the pressed state.
    Click(bar.m_hWnd, WM_LBUTTONUP, 5, 450);
    EXPECT_TRUE(m_holder.m_commands.empty());
    EXPECT_EQ(bar.IsPressed(), 0);

    Click(bar.m_hWnd, WM_LBUTTONDOWN, 5, 500);  // outside: not pressed
    Click(bar.m_hWnd, WM_LBUTTONUP, 5, 300);
    EXPECT_TRUE(m_holder.m_commands.empty());

    // The two points differ, as both need only lie in the zone. The command carries the bar's id,
    // 2.
    Click(bar.m_hWnd, WM_LBUTTONDOWN, 5, 390);
    Click(bar.m_hWnd, WM_LBUTTONUP, 5, 300);
    EXPECT_EQ(m_holder.m_commands, std::vector<Command>{Command(2, 0)});
    // The bar never changes its open state itself.
    EXPECT_EQ(bar.IsOpen(), 1);
}

// The same rules turned by a right angle: the arrow sits at (600 - 40) / 2 = 280 and (20 - 10) / 2
// = 5, and the zone runs from 200 to 400 over the full height of 20. The bar starts open, with the
// down arrow.
TEST_F(CollapseBar, HorizontalBarShowsUpAndDownArrows)
{
    CWndHorizontalRuler bar;
    ASSERT_TRUE(bar.AttachToControl(m_holder.FindControl(4), &m_holder));
    EXPECT_EQ(bar.GetArrowRect().left, 280);
    EXPECT_EQ(bar.GetArrowRect().top, 5);
    EXPECT_EQ(PaintedPixel(bar.m_hWnd, 300, 10), kDown);
    ::SendMessageW(bar.m_hWnd, WM_RULER_SETOPEN, 0, 0);
    EXPECT_EQ(PaintedPixel(bar.m_hWnd, 300, 10), kTop);
    RECT zone = bar.GetHitZone();
    EXPECT_EQ(zone.left, 200);
    EXPECT_EQ(zone.right, 400);
    EXPECT_EQ(zone.bottom, 20);
}

// Follows the status line from empty to filled: first only the bar behind it, then text drawn by
// ShowCursorPosition, and at last its reaction to new sizes.
TEST_F(CollapseBar, StatusLineShowsTheCursorPosition)
{
    CWndHorizontalRuler bar;
    ASSERT_TRUE(bar.AttachToControl(m_holder.FindControl(4), &m_holder));
    CWndStatus& status = bar.GetStatus();
    ASSERT_NE(status.m_hWnd, nullptr);
    EXPECT_EQ(status.GetClientRectangle().right, 300);
    EXPECT_FLOAT_EQ(status.GetLayoutRect().Width, 300.0f);

    // Before the first cursor move: only the bar's picture behind it.
    bar.GetBackBuffer(true);
    int lit = 0;
    // Samples every second pixel; each must match the bar's grey, because the status line is
    // transparent and has no text yet.
    for (int x = 0; x < 120; x += 2) {
        for (int y = 2; y < 18; y += 2)
            lit += PaintedPixel(status.m_hWnd, x, y) != 0x5A5A5Au;
    }
    EXPECT_EQ(lit, 0);

    // The first two values are lengths and the last two pixels. Pixels come first in the text with
    // one decimal, 12.34 as 12.3 and 7.56 as 7.6; lengths follow with two, 0.1234 as 0.12 and
    // 0.0756 as 0.08.
    const float values[4] = {0.1234f, 0.0756f, 12.34f, 7.56f};
    status.ShowCursorPosition(values, L"mm");
    EXPECT_STREQ(status.GetStatusText(), L"12.3, 7.6px - [0.12, 0.08mm]");
    // The text is white on the bar's grey; smoothed glyphs of some fonts
    // reach full white nowhere, so a near-white pixel counts.
    auto nearWhite = [](uint32_t c) {
        // Each of the three channels must reach 0xC0, which is 192 of 255; the bar's grey of 90
        // stays well below that.
        return (c & 0xFF) >= 0xC0 && ((c >> 8) & 0xFF) >= 0xC0 && ((c >> 16) & 0xFF) >= 0xC0;
    };
    for (int x = 0; x < 120; x += 1) {
        // Goes on from the count above, which was just found to be 0, and looks at every pixel,
        // since thin strokes could slip between wider samples.
        for (int y = 2; y < 18; y += 1)
            lit += nearWhite(PaintedPixel(status.m_hWnd, x, y));
        if (lit > 0)
            break;
    }
    EXPECT_GT(lit, 0);

    // A zero-sized WM_SIZE keeps the old layout.
    ::SendMessageW(status.m_hWnd, WM_SIZE, 0, MAKELPARAM(0, 20));
    EXPECT_EQ(status.GetClientRectangle().right, 300);
    EXPECT_FLOAT_EQ(status.GetLayoutRect().Width, 300.0f);
    ::SendMessageW(status.m_hWnd, WM_SIZE, 0, MAKELPARAM(250, 20));
    // A size with both sides above zero is taken over.
    EXPECT_FLOAT_EQ(status.GetLayoutRect().Width, 250.0f);
}

// Both zoom buttons must ask the frame for panel 116 and report a null image, even with nothing to
// zoom.
TEST_F(CollapseBar, ZoomButtonsWithoutAnImageStillShowTheZoomPanel)
{
    CWndHorizontalRuler bar;
    ASSERT_TRUE(bar.AttachToControl(m_holder.FindControl(4), &m_holder));
    ::SendMessageW(bar.m_hWnd, WM_COMMAND, MAKEWPARAM(CWndHorizontalRuler::kZoomOutId, BN_CLICKED), 0);
    ::SendMessageW(bar.m_hWnd, WM_COMMAND, MAKEWPARAM(CWndHorizontalRuler::kZoomInId, BN_CLICKED), 0);
    EXPECT_EQ(m_frame.m_shown, (std::vector<int>{116, 116}));
    EXPECT_EQ(m_frame.m_zoomImages, (std::vector<CDTImage*>{nullptr, nullptr}));
    // Fit or actual size needs a drawing surface.
    ::SendMessageW(bar.m_hWnd, WM_COMMAND, MAKEWPARAM(CWndHorizontalRuler::kFitId, BN_CLICKED), 0);
    // The count stays at the two calls made before, so the fit button has reported nothing.
    EXPECT_EQ(m_frame.m_zoomImages.size(), 2u);
}

}  // namespace
