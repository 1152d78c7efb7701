// The view's overlays in a real window: the grid, the region rectangle of
// the region tool and the image's cross-hair markers.
#include "measure/elements/DTCross.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "view_fixture_win.h"

#include <Quadrel/Image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const int ViewW = 800;
const int ViewH = 600;
const int PicW = 400;
const int PicH = 300;
const uint32_t Green = 0xFF00FF00u;
const wchar_t* const Sans = L"" LENSMARK_FONT_DIR "/DejaVuSans.ttf";

struct RegionLog : CDirectUIMeasureObserver {
    std::vector<int> regions;
    void OnElementAdded(CDTElement*) override {}
    void OnElementSelected(CDTElement*) override {}
    void OnRegionChanged(int flag) override { regions.push_back(flag); }
};

class Marks : public ViewTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenView(ViewW, ViewH, &observer, Sans));
        ASSERT_EQ(view->GetBackBufferWidth(), ViewW);
        // A black picture at actual size, centred: it covers (200, 150) to
        // (600, 450) of the view.
        const std::vector<uint32_t> black(PicW * PicH, 0xFF000000u);
        image->ShowImage(black.data(), PicW, PicH, PicW * 4, nullptr);
        image->SetZoom(1, 0);
        ASSERT_EQ(image->GetOriginX(), 200);
        ASSERT_EQ(image->GetOriginY(), 150);
        observer.regions.clear();
    }

    void Screen()
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        const std::wstring path = std::wstring(dir) + L"marks_screen.bmp";
        ASSERT_EQ(view->SaveSurfaceToFile(path.c_str()), 1);
        ASSERT_EQ(shot.Load(path.c_str()), 1);
        DeleteFileW(path.c_str());
        ASSERT_EQ(shot.GetWidth(), ViewW);
    }

    // Whether the screen pixel has the colour (alpha aside), within a
    // tolerance for the rasteriser.
    bool Is(int x, int y, uint32_t color) const
    {
        uint32_t v;
        std::memcpy(&v, shot.GetBits() + static_cast<ptrdiff_t>(y) * shot.GetPitch() + x * 4, 4);
        for (int s = 0; s < 24; s += 8)
            if (std::abs(static_cast<int>((v >> s) & 0xFF) - static_cast<int>((color >> s) & 0xFF)) > 24)
                return false;
        return true;
    }

    RegionLog observer;
    Quadrel::CImage shot;
};

TEST_F(Marks, GridModesDrawTheirLines)
{
    view->SetGridColor(Green);
    EXPECT_EQ(view->GetGrid()->GetColor(), Green);
    struct Probe {
        int x, y;
        bool line;
    };
    struct Case {
        int mode;
        std::vector<Probe> probes;
    } cases[] = {
        {0, {{200, 50, false}, {400, 50, false}, {50, 300, false}}},
        {1, {{400, 50, true}, {400, 550, true}, {50, 300, true}, {750, 300, true}, {200, 50, false}, {600, 50, false}}},
        // Over the picture too: the grid lies above it.
        {2,
         {{200, 50, true},
          {600, 50, true},
          {200, 400, true},
          {50, 300, true},
          {400, 50, false},
          {205, 50, false},
          {595, 50, false}}},
    };
    for (const Case& c : cases) {
        view->ShowGrid(c.mode);
        EXPECT_EQ(view->GetGrid()->GetMode(), c.mode);
        Screen();
        for (const Probe& p : c.probes)
            EXPECT_EQ(Is(p.x, p.y, Green), p.line) << "mode " << c.mode << " at " << p.x << "," << p.y;
    }
    // The weight is kept for the settings panel; the lines stay one pixel.
    view->SetGridWeight(9);
    EXPECT_EQ(view->GetGrid()->GetWeight(), 9);
    Screen();
    EXPECT_TRUE(Is(200, 50, Green));
    EXPECT_FALSE(Is(202, 50, Green));
    EXPECT_FALSE(Is(198, 50, Green));
}

TEST(MarksBeforeWindow, SettersActDirectly)
{
    CDirectUI view;
    EXPECT_EQ(view.GetGrid()->GetMode(), 0);
    EXPECT_EQ(view.GetGrid()->GetWeight(), 25);
    EXPECT_EQ(view.GetGrid()->GetColor(), 0xBF808080u);
    view.ShowGrid(2);
    view.SetGridWeight(3);
    view.SetGridColor(Green);
    EXPECT_EQ(view.GetGrid()->GetMode(), 2);
    EXPECT_EQ(view.GetGrid()->GetWeight(), 3);
    EXPECT_EQ(view.GetGrid()->GetColor(), Green);
    const CDTDragRectangle* region = view.GetRegion();
    EXPECT_EQ(region->GetPointCount(), 0);
    EXPECT_EQ(region->GetColor(), 0xFFFFFFFFu);
    // Before the window exists the tool is only stored.
    view.SetTool(15);
    EXPECT_EQ(view.GetTool(), 15);
    EXPECT_EQ(region->IsEnabled(), 0);

    // An image without a view sets its markers itself.
    CDTImage image;
    EXPECT_EQ(image.SetCrossX(40, 7), 0);
    EXPECT_EQ(image.ShowCross(1, 7), 0);
    EXPECT_EQ(image.GetCrossX(7), 40u);
    EXPECT_EQ(image.IsCrossShown(7), 1);
    EXPECT_EQ(image.SetCrossX(40, 8), E_INVALIDARG);
}

TEST_F(Marks, RegionToolDragsAndToggles)
{
    CDTDragRectangle* region = view->GetRegion();
    EXPECT_EQ(region->GetColor(), view->m_clrRuler);
    ASSERT_TRUE(region->HasBuffer());
    view->SetTool(15);
    EXPECT_EQ(region->GetPointCount(), 1);
    EXPECT_EQ(view->GetTool(), 15);
    EXPECT_EQ(observer.regions, std::vector<int>{1});

    // Dragged up and to the left, away from the calibration ruler.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 720, 560);
    EXPECT_EQ(region->IsDragging(), 1);
    EXPECT_EQ(image->GetSelected(), nullptr);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 600, 500);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 520, 420);
    Send(WM_LBUTTONUP, 0, 520, 420);
    EXPECT_EQ(region->IsDragging(), 0);
    const RECT rc = region->GetRect();
    EXPECT_EQ(rc.left, 720);
    EXPECT_EQ(rc.top, 560);
    EXPECT_EQ(rc.right, 520);
    EXPECT_EQ(rc.bottom, 420);
    EXPECT_EQ(observer.regions, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(image->GetChildCount(), 1);  // no element was made

    const uint32_t red = 0xFFFF0000u;
    Screen();
    EXPECT_TRUE(Is(520, 490, red));
    EXPECT_TRUE(Is(720, 490, red));
    EXPECT_TRUE(Is(620, 420, red));
    EXPECT_TRUE(Is(620, 560, red));
    EXPECT_FALSE(Is(620, 490, red));

    // The region takes the calibration ruler's colour along with it.
    view->SetColor(0xFF0000FFu, reinterpret_cast<CDTElement*>(image->GetRuler()));
    EXPECT_EQ(region->GetColor(), 0xFF0000FFu);
    Screen();
    EXPECT_TRUE(Is(520, 490, 0xFF0000FFu));

    // Leaving the view with the button up ends a drag that was started.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 700, 500);
    Send(WM_MOUSEMOVE, 0, -5, -5);
    EXPECT_EQ(region->IsDragging(), 0);
    Send(WM_MOUSEMOVE, 0, 300, 300);
    EXPECT_EQ(region->GetRect().right, 700);
    // So does losing the keyboard focus.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 700, 500);
    ASSERT_EQ(region->IsDragging(), 1);
    Send(WM_KILLFOCUS, 0, 0, 0);
    EXPECT_EQ(region->IsDragging(), 0);

    // Chosen again, the tool switches the region off and the hand takes
    // over; the rectangle is kept but no longer drawn.
    observer.regions.clear();
    view->SetTool(15);
    EXPECT_EQ(region->GetPointCount(), 0);
    EXPECT_EQ(view->GetTool(), 14);
    EXPECT_EQ(observer.regions, std::vector<int>{0});
    EXPECT_EQ(region->GetRect().left, 700);
    Screen();
    EXPECT_FALSE(Is(700, 520, 0xFF0000FFu));
    EXPECT_FALSE(Is(705, 500, 0xFF0000FFu));
}

TEST_F(Marks, MarkerDefaultsCaptionAndIndexCheck)
{
    for (int i = 0; i < DTCrossCount; ++i) {
        EXPECT_EQ(image->IsCrossShown(i), 0);
        EXPECT_EQ(image->GetCrossX(i), 1u);
        EXPECT_EQ(image->GetCrossY(i), 1u);
        EXPECT_EQ(image->GetCrossColor(i), 0xBF808080u);
        EXPECT_EQ(image->GetCrossRadiusX(i), 15);
        EXPECT_EQ(image->GetCrossRadiusY(i), 15);
        const CDTCross* cross = image->GetCross(i);
        ASSERT_NE(cross, nullptr);
        EXPECT_EQ(cross->m_bShowText, 1);
        EXPECT_EQ(std::wstring(cross->GetText()), std::to_wstring(i + 1) + L" [1, 1]");
    }

    // Marker 3 at (120, 45): its caption's corner sits on its centre.
    EXPECT_EQ(image->SetCrossX(120, 2), 0);
    EXPECT_EQ(image->SetCrossY(45, 2), 0);
    const CDTCross* three = image->GetCross(2);
    EXPECT_EQ(std::wstring(three->GetText()), L"3 [120, 45]");
    EXPECT_EQ(std::wstring(three->GetLabel().GetText()), L"3 [120, 45]");
    EXPECT_GT(three->GetLabel().GetWidth(), 0);
    // Every picture has eight markers, shown or not: a caption holds the
    // pixels of its text, not a whole 256-pixel cell, and the surface grew
    // with the text from "3 [1, 1]".
    const CDTLabel& caption = three->GetLabel();
    EXPECT_GT(caption.GetSurfaceBytes(), 0u);
    EXPECT_EQ(caption.GetSurfaceBytes(), static_cast<size_t>(caption.GetWidth()) * caption.GetHeight() * 4);
    EXPECT_EQ(three->GetLabel().GetX(), 320);
    EXPECT_EQ(three->GetLabel().GetY(), 195);
    // The caption follows the picture when it moves or zooms.
    image->MoveBy(10, 5);
    EXPECT_EQ(three->GetLabel().GetX(), 330);
    EXPECT_EQ(three->GetLabel().GetY(), 200);
    image->SetZoom(2, 2.0f);
    EXPECT_EQ(three->GetLabel().GetX(), static_cast<int>(image->GetOriginX() + 2.0f * 120 + 0.5f));
    EXPECT_EQ(three->GetLabel().GetY(), static_cast<int>(image->GetOriginY() + 2.0f * 45 + 0.5f));

    // A colour reaches the arms and the caption.
    EXPECT_EQ(image->SetCrossColor(0xFF00FFFFu, 2), 0);
    EXPECT_EQ(image->GetCrossColor(2), 0xFF00FFFFu);
    EXPECT_EQ(three->GetLabel().GetColor(), 0xFF00FFFFu);
    EXPECT_EQ(image->SetCrossRadiusX(7, 2), 0);
    EXPECT_EQ(image->SetCrossRadiusY(9, 2), 0);
    EXPECT_EQ(image->GetCrossRadiusX(2), 7);
    EXPECT_EQ(image->GetCrossRadiusY(2), 9);

    // Indexes outside 0-7 are refused and touch no marker.
    for (int bad : {-1, 8, 1000}) {
        EXPECT_EQ(image->ShowCross(1, bad), E_INVALIDARG);
        EXPECT_EQ(image->SetCrossX(77, bad), E_INVALIDARG);
        EXPECT_EQ(image->SetCrossY(77, bad), E_INVALIDARG);
        EXPECT_EQ(image->SetCrossColor(Green, bad), E_INVALIDARG);
        EXPECT_EQ(image->SetCrossRadiusX(77, bad), E_INVALIDARG);
        EXPECT_EQ(image->SetCrossRadiusY(77, bad), E_INVALIDARG);
        EXPECT_EQ(image->GetCross(bad), nullptr);
        EXPECT_EQ(image->GetCrossX(bad), 0u);
        EXPECT_EQ(image->IsCrossShown(bad), 0);
    }
    for (int i = 0; i < DTCrossCount; ++i) {
        EXPECT_EQ(image->IsCrossShown(i), 0);
        EXPECT_NE(image->GetCrossX(i), 77u);
        EXPECT_NE(image->GetCrossColor(i), Green);
    }

    image->ShowCrossText(0);
    for (int i = 0; i < DTCrossCount; ++i)
        EXPECT_EQ(image->GetCross(i)->m_bShowText, 0);
}

TEST_F(Marks, CaptionsTakeAFontChosenAfterThePicture)
{
    // A view that has no font yet when its picture comes: the captions
    // cannot be drawn until one is chosen, and then they are.
    CloseView();
    ASSERT_NO_FATAL_FAILURE(OpenView(ViewW, ViewH, &observer));
    const std::vector<uint32_t> black(PicW * PicH, 0xFF000000u);
    image->ShowImage(black.data(), PicW, PicH, PicW * 4, nullptr);
    image->SetZoom(1, 0);
    ASSERT_EQ(image->SetCrossX(120, 2), 0);
    const CDTCross* three = image->GetCross(2);
    EXPECT_EQ(three->GetLabel().GetWidth(), 0);
    view->SetFont(16, Sans);
    EXPECT_EQ(std::wstring(three->GetLabel().GetText()), L"3 [120, 1]");
    EXPECT_GT(three->GetLabel().GetWidth(), 0);
    EXPECT_EQ(three->GetLabel().GetX(), 320);
}

TEST_F(Marks, ShownMarkerArmsScaleWithZoom)
{
    image->SetCrossX(200, 0);
    image->SetCrossY(150, 0);
    image->SetCrossColor(Green, 0);
    image->ShowCrossText(0);
    Screen();
    EXPECT_FALSE(Is(400, 290, Green));  // hidden markers are not drawn

    image->ShowCross(1, 0);
    image->SetZoom(2, 2.0f);
    ASSERT_FLOAT_EQ(image->GetZoom(), 2.0f);
    const int cx = image->ImageToViewX(200), cy = image->ImageToViewY(150);
    Screen();
    // Arms of 15 picture pixels are 30 view pixels at zoom 2.
    const struct {
        int x, y;
        bool arm;
    } probes[] = {
        {cx, cy - 28, true},  {cx, cy + 28, true},  {cx - 28, cy, true},
        {cx + 28, cy, true},  {cx, cy - 33, false}, {cx, cy + 33, false},
        {cx - 33, cy, false}, {cx + 33, cy, false}, {cx + 10, cy + 10, false},
    };
    for (const auto& p : probes)
        EXPECT_EQ(Is(p.x, p.y, Green), p.arm) << p.x - cx << "," << p.y - cy;

    // With the captions on, the caption's text shows right below the centre.
    image->ShowCrossText(1);
    Screen();
    bool text = false;
    for (int y = cy + 2; y < cy + 20 && !text; ++y)
        for (int x = cx + 2; x < cx + 60 && !text; ++x)
            text = Is(x, y, Green);
    EXPECT_TRUE(text);
}

}  // namespace
