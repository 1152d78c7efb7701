// Area, rectangle, ellipse and curve drawn by hand on a real view.
#include "measure/elements/DTFigure.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "measure/elements/DirectUI.h"
#include "view_fixture_win.h"
#include "measure/geometry/PEllipse.h"

#include <Quadrel/Image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const wchar_t* const Sans = L"" LENSMARK_FONT_DIR "/DejaVuSans.ttf";

std::wstring Squared(const std::wstring& text) { return text + static_cast<wchar_t>(178); }

struct Changes : CDirectUIMeasureObserver {
    std::vector<int> changed;
    void OnElementAdded(CDTElement*) override {}
    void OnElementSelected(CDTElement*) override {}
    void OnElementChanged(int i) override { changed.push_back(i); }
};

std::string Marks(const CDTDraw* e)
{
    std::string s;
    for (int i = 0; i < e->GetPointCount(); ++i)
        s += e->GetHandle(i)->IsSelected() ? 'm' : 'V';
    return s;
}

// A 600 x 300 picture at actual size in a 640 x 480 view: its top-left
// pixel is at view (20, 90). 0.1 cm per pixel, so one millimetre a pixel.
class Figures : public ViewTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenView(640, 480, &observer));
        const std::vector<uint32_t> grey(600 * 300, 0xFF404040u);
        image->ShowImage(grey.data(), 600, 300, 600 * 4, nullptr);
        image->SetZoom(1, 0);
        ASSERT_EQ(image->GetOriginX(), 20);
        ASSERT_EQ(image->GetOriginY(), 90);
        image->SetScale(0.1);
        view->SetFont(16, Sans);
        view->m_nAreaUnit = view->m_nRectangleUnit = view->m_nEllipseUnit = 1;
        view->m_nCurveUnit = 1;
    }

    // Press, move halfway, move, release.
    void Pull(int x0, int y0, int x1, int y1)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        Send(WM_MOUSEMOVE, MK_LBUTTON, (x0 + x1) / 2, (y0 + y1) / 2);
        Send(WM_MOUSEMOVE, MK_LBUTTON, x1, y1);
        Send(WM_LBUTTONUP, 0, x1, y1);
    }

    template <class T>
    T* Draw(int tool, int x0, int y0, int x1, int y1)
    {
        view->SetTool(tool);
        const int before = image->GetChildCount();
        Pull(x0, y0, x1, y1);
        if (image->GetChildCount() != before + 1)
            return nullptr;
        view->SetTool(13);
        return dynamic_cast<T*>(image->GetChild(before));
    }

    std::wstring Export(CDTDraw* e)
    {
        wchar_t text[256];
        e->FormatValue(text, 256);
        return text;
    }

    uint32_t ScreenPixel(int x, int y)
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        const std::wstring path = std::wstring(dir) + L"figure_screen.bmp";
        EXPECT_EQ(view->SaveSurfaceToFile(path.c_str()), 1);
        Quadrel::CImage shot;
        EXPECT_EQ(shot.Load(path.c_str()), 1);
        DeleteFileW(path.c_str());
        uint32_t v = 0;
        if (x < shot.GetWidth() && y < shot.GetHeight())
            std::memcpy(&v, shot.GetBits() + static_cast<ptrdiff_t>(y) * shot.GetPitch() + x * 4, 4);
        return v & 0xFFFFFF;
    }

    static bool Green(uint32_t rgb)
    {
        return ((rgb >> 16) & 0xFF) < 40 && ((rgb >> 8) & 0xFF) > 215 && (rgb & 0xFF) < 40;
    }

    Changes observer;
};

TEST_F(Figures, AreaStartsEquilateralAndGrowsByMidpoints)
{
    CDTArea* a = Draw<CDTArea>(10, 100, 250, 200, 250);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::wstring(a->GetName()), L"area 1");
    EXPECT_EQ(a->GetUnit(), 1);
    EXPECT_TRUE(a->IsComplete());
    EXPECT_EQ(Marks(a), "VmVmVm");
    EXPECT_FLOAT_EQ(a->GetHandle(2)->x(), 200);
    EXPECT_NEAR(a->GetHandle(4)->x(), 150, 1e-3);
    EXPECT_NEAR(a->GetHandle(4)->y(), 336.6025, 1e-3);
    EXPECT_NEAR(a->GetHandle(5)->x(), 125, 1e-3);  // the closing midpoint
    const double triangle = std::sqrt(3.0) / 4 * 100 * 100;
    EXPECT_NEAR(a->GetValue(), triangle, 1e-2);
    EXPECT_EQ(std::wstring(a->GetValueText()), Squared(L"4330.127mm"));
    EXPECT_EQ(Export(a), Squared(L"4330.127mm"));

    // A midpoint pulled out bends the outline but counts only on release.
    observer.changed.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 150, 250);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 150, 210);
    EXPECT_EQ(Marks(a), "VmVmVm");
    EXPECT_NEAR(a->GetValue(), triangle, 1e-2);
    Send(WM_LBUTTONUP, 0, 150, 210);
    EXPECT_EQ(Marks(a), "VmVmVmVm");
    EXPECT_FLOAT_EQ(a->GetHandle(2)->y(), 210);
    EXPECT_FLOAT_EQ(a->GetHandle(1)->x(), 125);
    EXPECT_FLOAT_EQ(a->GetHandle(3)->y(), 230);
    ASSERT_EQ(a->GetPoints().size(), 4u);
    EXPECT_FLOAT_EQ(a->GetPoints()[1].y, 120);  // picture pixels, in ring order
    EXPECT_NEAR(a->GetValue(), triangle + 2000, 1e-2);
    EXPECT_TRUE(observer.changed.empty());  // a promotion is no point change

    // Dragging a vertex of the finished area leaves the others in place.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 250);
    Send(WM_LBUTTONUP, 0, 90, 250);
    EXPECT_FLOAT_EQ(a->GetHandle(0)->x(), 90);
    EXPECT_NEAR(a->GetHandle(6)->y(), 336.6025, 1e-3);
    EXPECT_FLOAT_EQ(a->GetHandle(7)->x(), 120);  // midpoints follow
}

TEST_F(Figures, AreaGeometryFollowsFillAndPen)
{
    view->SetSolid(0, nullptr);
    view->SetPenWeight(1, nullptr);
    CDTArea* a = Draw<CDTArea>(10, 100, 150, 200, 150);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetVertexCount(), 7);  // six handles and the first again
    EXPECT_EQ(a->GetTriangleCount(), 0);
    view->SetPenWeight(3, a);
    EXPECT_GT(a->GetTriangleCount(), 3);
    EXPECT_EQ(a->GetVertexCount(), 3 * a->GetTriangleCount());
    const int stroked = a->GetTriangleCount();
    view->SetLineCap(1, a);
    EXPECT_NE(a->GetTriangleCount(), stroked);  // butt ends and bevels
    view->SetSolid(1, a);
    view->SetColor(0xFF00FF00u, a);
    image->SelectElement(nullptr);
    EXPECT_EQ(a->GetVertexCount(), 3 * a->GetTriangleCount());
    // The fill is on screen inside the triangle and not outside it.
    EXPECT_TRUE(Green(ScreenPixel(150, 170)));
    EXPECT_FALSE(Green(ScreenPixel(110, 220)));
    // A concave ring fills only its inside.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
    Send(WM_LBUTTONUP, 0, 150, 180);
    image->SelectElement(nullptr);
    EXPECT_EQ(Marks(a), "VmVmVmVm");
    EXPECT_FALSE(Green(ScreenPixel(150, 170)));
    EXPECT_TRUE(Green(ScreenPixel(120, 175)));
    EXPECT_FALSE(Green(ScreenPixel(110, 220)));

    // A flat filled ring has nothing to fill; without the fill its outline
    // shows.
    CDTArea* flat = new CDTArea();
    for (float x : {300.0f, 350.0f, 400.0f})
        flat->AddPoint(x, 300);
    flat->CreateHandles();
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(flat->Attach(view.get(), image, nullptr, &rc), 0);
    view->SetPenWeight(1, flat);
    EXPECT_EQ(flat->GetVertexCount(), 0);
    view->SetSolid(0, flat);
    EXPECT_EQ(flat->GetVertexCount(), 7);
}

TEST_F(Figures, RectangleMeasuresItsBox)
{
    view->SetSolid(1, nullptr);
    view->SetPenWeight(1, nullptr);
    // Corners (10, 10) and (40, 30) in picture pixels, drawn either way.
    const int corners[2][4] = {{30, 100, 60, 120}, {60, 120, 30, 100}};
    for (const auto& c : corners) {
        CDTRectangle* r = Draw<CDTRectangle>(9, c[0], c[1], c[2], c[3]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::wstring(r->GetValueText()), Squared(L"(cx:30.000, cy:20.000) 600.000 mm"));
        EXPECT_EQ(Export(r), Squared(L"(cx: 25.000, cy: 20.000, rx:30.000, ry:20.000) 600.000 mm"));
        EXPECT_EQ(r->GetVertexCount(), 4);  // the filled quad
        image->RemoveElement(r);
    }
    view->SetSolid(0, nullptr);
    CDTRectangle* r = Draw<CDTRectangle>(9, 30, 100, 60, 120);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetVertexCount(), 5);
    view->SetPenWeight(4, r);
    EXPECT_GT(r->GetTriangleCount(), 0);
    EXPECT_EQ(r->GetVertexCount(), 3 * r->GetTriangleCount());

    // A whole-box drag moves the centre cross with it; the values stay.
    CDTRectangle* big = Draw<CDTRectangle>(9, 30, 220, 130, 320);
    ASSERT_NE(big, nullptr);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 80, 235);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 85, 240);
    Send(WM_LBUTTONUP, 0, 90, 245);
    EXPECT_FLOAT_EQ(big->GetCentre().x, 90);
    EXPECT_FLOAT_EQ(big->GetCentre().y, 280);
    EXPECT_EQ(Export(big), Squared(L"(cx: 70.000, cy: 190.000, rx:100.000, ry:100.000) 10000.000 mm"));

    CDTRectangle* dot = Draw<CDTRectangle>(9, 300, 300, 300, 300);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(std::wstring(dot->GetValueText()), Squared(L"(cx:0.000, cy:0.000) 0.000 mm"));
}

TEST_F(Figures, EllipseRadiiAreaAndZoom)
{
    CDTEllipse* e = Draw<CDTEllipse>(8, 20, 90, 120, 140);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::wstring(e->GetName()), L"ellipse 1");
    EXPECT_EQ(std::wstring(e->GetValueText()), Squared(L"(rx:50.000, ry:25.000) 3926.991 mm"));
    EXPECT_EQ(Export(e), Squared(L"(cx: 50.000, cy: 25.000, rx:50.000, ry:25.000) 3926.991 mm"));
    EXPECT_GT(e->GetTriangleCount(), 0);

    // Zooming in by 2: the view radii double, the value stays.
    image->SetZoom(2, 2.0f);
    EXPECT_FLOAT_EQ(e->GetRadiusX(), 100);
    EXPECT_FLOAT_EQ(e->GetRadiusY(), 50);
    EXPECT_EQ(std::wstring(e->GetValueText()), Squared(L"(rx:50.000, ry:25.000) 3926.991 mm"));
    image->SetZoom(1, 0);

    // A hairline ellipse is a closed strip; the line-end style leaves a
    // stroked one alone.
    view->SetSolid(0, e);
    view->SetPenWeight(1, e);
    PEllipse outline;
    outline.Init(70, 115, 50, 25, 0);
    EXPECT_EQ(e->GetVertexCount(), static_cast<int>(outline.GetSteps()) + 1);
    EXPECT_EQ(e->GetTriangleCount(), 0);
    view->SetPenWeight(5, e);
    const int stroked = e->GetTriangleCount();
    EXPECT_GT(stroked, 0);
    view->SetLineCap(1, e);
    EXPECT_EQ(e->GetTriangleCount(), stroked);

    // Both corners on one point: drawn with radii of 1, but it encloses
    // nothing.
    CDTEllipse* dot = Draw<CDTEllipse>(8, 300, 300, 300, 300);
    ASSERT_NE(dot, nullptr);
    EXPECT_FLOAT_EQ(dot->GetRadiusX(), 1);
    EXPECT_FLOAT_EQ(dot->GetRadiusY(), 1);
    EXPECT_GT(dot->GetTriangleCount(), 0);
    EXPECT_EQ(std::wstring(dot->GetValueText()), Squared(L"(rx:0.000, ry:0.000) 0.000 mm"));
}

TEST_F(Figures, CurveThroughItsVertices)
{
    view->SetPenWeight(1, nullptr);
    CDTCurve* c = Draw<CDTCurve>(5, 100, 250, 130, 250);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::wstring(c->GetName()), L"curve 1");
    EXPECT_EQ(Marks(c), "VmV");
    EXPECT_EQ(std::wstring(c->GetValueText()), L"30.000mm");
    EXPECT_EQ(c->GetVertexCount(), 2);
    // The label sits above the curve.
    CDTLabel* label = c->GetLabel();
    ASSERT_GT(label->GetHeight(), 0);
    EXPECT_EQ(label->GetY(), 250 - label->GetHeight());

    // The dragged midpoint bends the curve; it counts from the release on.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 115, 250);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 115, 280);
    EXPECT_EQ(c->GetVertexCount(), 101);
    EXPECT_EQ(std::wstring(c->GetValueText()), L"30.000mm");
    Send(WM_LBUTTONUP, 0, 115, 280);
    EXPECT_EQ(Marks(c), "VmVmV");
    EXPECT_EQ(c->GetPoints().size(), 3u);
    EXPECT_GT(c->GetValue(), 2 * std::sqrt(15.0 * 15 + 30 * 30));
    const double bent = c->GetValue();

    // Pen weights above 1 stroke it; the fill setting changes nothing.
    view->SetPenWeight(3, c);
    const int stroked = c->GetTriangleCount();
    EXPECT_GT(stroked, 0);
    view->SetSolid(0, c);
    view->SetSolid(1, c);
    EXPECT_EQ(c->GetTriangleCount(), stroked);
    // Zooming rebuilds from the picture points; the value stays.
    image->SetZoom(2, 2.0f);
    EXPECT_DOUBLE_EQ(c->GetValue(), bent);
    EXPECT_EQ(c->GetTriangleCount() > 0, true);
}

TEST_F(Figures, RestoredShapesAreComplete)
{
    // As the project reader makes them: points, handles, then attach. The
    // handles are made before the element knows its image, so here view and
    // picture pixels coincide.
    CDTArea* a = new CDTArea();
    a->m_nType = 10;
    a->AddPoint(300, 250);
    a->AddPoint(400, 250);
    a->AddPoint(400, 350);
    a->CreateHandles();
    EXPECT_TRUE(a->IsComplete());
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(a->Attach(view.get(), image, nullptr, &rc), 0);
    EXPECT_EQ(Marks(a), "VmVmVm");
    EXPECT_EQ(std::wstring(a->GetValueText()), Squared(L"50.000cm"));  // the constructor's unit
    // The first drag moves only the vertex it holds.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 300, 250);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 290, 250);
    Send(WM_LBUTTONUP, 0, 300, 250);
    EXPECT_FLOAT_EQ(a->GetHandle(0)->x(), 300);
    EXPECT_FLOAT_EQ(a->GetHandle(4)->x(), 400);
    EXPECT_FLOAT_EQ(a->GetHandle(4)->y(), 350);

    // The label is placed on the shape and anchored where it is.
    CDTRectangle* r = new CDTRectangle();
    r->SetFont(Sans);
    r->AddPoint(450, 250);
    r->AddPoint(550, 300);
    r->CreateHandles();
    ASSERT_EQ(r->Attach(view.get(), image, nullptr, &rc), 0);
    EXPECT_TRUE(r->IsComplete());
    EXPECT_EQ(r->GetVertexCount(), 4);
    CDTLabel* label = r->GetLabel();
    ASSERT_GT(label->GetWidth(), 0);
    EXPECT_NEAR(label->GetX() + label->GetWidth() / 2.0, 500, 1.0);
    EXPECT_NEAR(label->GetY() + label->GetHeight() / 2.0, 275, 1.0);
    const int x = label->GetX(), y = label->GetY();
    label->Reposition();
    EXPECT_NEAR(label->GetX(), x, 1);
    EXPECT_NEAR(label->GetY(), y, 1);
}

}  // namespace
