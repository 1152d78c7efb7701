// Circle, arc, angle and point set elements drawn by hand on a real view.
#include "measure/elements/DTAngle.h"
#include "measure/elements/DTCircle.h"
#include "measure/elements/DTCircleMath.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTPoints.h"
#include "measure/elements/DirectUI.h"
#include "view_fixture_win.h"

#include <Quadrel/Image.h>

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const double Pi = 3.141592653589793;
const wchar_t* const Sans = L"" LENSMARK_FONT_DIR "/DejaVuSans.ttf";

struct Quiet : CDirectUIMeasureObserver {
    void OnElementAdded(CDTElement*) override {}
    void OnElementSelected(CDTElement*) override {}
    void OnElementRemoved(CDTElement*) override {}
    void OnImageDetached(CDTImage*) override {}
    void OnImageAttached(CDTImage*) override {}
    void OnImageLayoutChanged() override {}
    void OnElementChanged(int) override {}
};

// A 600 x 300 grey picture shown at actual size: picture pixel (x, y) is view
// pixel (x + 20, y + 90).
class Fitted : public ViewTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenView(640, 480, &observer));
        const std::vector<uint32_t> grey(600 * 300, 0xFF404040u);
        image->ShowImage(grey.data(), 600, 300, 600 * 4, nullptr);
        image->SetZoom(1, 0);
        view->SetPenWeight(1, nullptr);
        view->SetFont(16, Sans);
    }

    void Click(int x, int y)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        Send(WM_LBUTTONUP, 0, x, y);
    }
    void Move(int x, int y) { Send(WM_MOUSEMOVE, 0, x, y); }
    void Drag(WPARAM keys, int x0, int y0, int x1, int y1)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, x0, y0);
        Send(WM_MOUSEMOVE, MK_LBUTTON | keys, x1, y1);
        Send(WM_LBUTTONUP, keys, x1, y1);
    }
    template <class T>
    T* Last() const
    {
        return dynamic_cast<T*>(image->GetChild(image->GetChildCount() - 1));
    }

    // Whether a pixel within two of (x, y) on screen has the colour.
    bool ShowsColour(int x, int y, uint32_t rgb)
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        const std::wstring path = std::wstring(dir) + L"fitted_screen.bmp";
        Quadrel::CImage shot;
        EXPECT_EQ(view->SaveSurfaceToFile(path.c_str()), 1);
        EXPECT_EQ(shot.Load(path.c_str()), 1);
        DeleteFileW(path.c_str());
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                uint32_t v;
                std::memcpy(&v, shot.GetBits() + static_cast<ptrdiff_t>(y + dy) * shot.GetPitch() + (x + dx) * 4, 4);
                bool close = true;
                for (int s = 0; s < 24; s += 8)
                    close = close &&
                            std::abs(static_cast<int>((v >> s) & 0xFF) - static_cast<int>((rgb >> s) & 0xFF)) <= 60;
                if (close)
                    return true;
            }
        return false;
    }

    std::wstring Text(CDTDraw* e)
    {
        wchar_t text[256];
        e->FormatValue(text, 256);
        return text;
    }

    Quiet observer;
};

TEST_F(Fitted, CircleByClicksFinishedWithTheRightButton)
{
    view->SetSolid(1, nullptr);  // circles ignore the fill default
    view->m_nCircleUnit = 1;
    image->SetScale(0.5);  // calibrated: half a centimetre per pixel
    view->SetTool(6);
    Click(120, 190);
    CDTCircle* c = Last<CDTCircle>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::wstring(c->GetName()), L"circle 1");
    Move(300, 300);  // moves change nothing while clicking
    Click(220, 190);
    ASSERT_EQ(c->GetPointCount(), 2);
    EXPECT_EQ(c->GetVertexCount(), 0);
    Click(170, 240);
    ASSERT_EQ(c->GetPointCount(), 3);
    EXPECT_FALSE(c->IsComplete());
    EXPECT_EQ(view->GetCapturedElement(), c);
    EXPECT_FLOAT_EQ(c->GetCentreX(), 170);
    EXPECT_FLOAT_EQ(c->GetCentreY(), 190);
    EXPECT_FLOAT_EQ(c->GetFittedRadius(), 50);
    // An outline: a closed line strip.
    ASSERT_GT(c->GetVertexCount(), 3);
    EXPECT_EQ(c->GetPrimitiveCount(), c->GetVertexCount());
    const auto& ring = c->GetOutline();
    EXPECT_FLOAT_EQ(ring.front().x, ring.back().x);
    EXPECT_FLOAT_EQ(ring.front().y, ring.back().y);

    Click(230, 250);  // a fourth point: the smallest enclosing circle
    Send(WM_RBUTTONDOWN, MK_RBUTTON, 400, 400);
    EXPECT_TRUE(c->IsComplete());
    EXPECT_EQ(view->GetCapturedElement(), nullptr);
    ASSERT_EQ(c->GetPoints().size(), 4u);
    EXPECT_FLOAT_EQ(c->GetPoints()[3].x, 210);
    EXPECT_FLOAT_EQ(c->GetPoints()[3].y, 160);
    std::vector<DTPointF> pts;
    for (const DTPoint& p : c->GetPoints())
        pts.push_back(DTPointF{p.x, p.y});
    float cx, cy, r;
    CircleFromPoints(pts, &cx, &cy, &r);
    EXPECT_FLOAT_EQ(c->GetCentreX(), cx + 20);
    EXPECT_NEAR(c->GetRadius(), r * 5, 1e-4);
    EXPECT_NEAR(c->GetArea(), Pi * r * r * 25, 1e-2);
    EXPECT_EQ(std::wstring(c->GetValueText()), Text(c));
    Send(WM_RBUTTONUP, 0, 400, 400);
    EXPECT_EQ(view->GetTool(), 14);
    // The next press on the picture does not reach the finished circle.
    view->SetTool(6);
    Click(500, 350);
    EXPECT_EQ(c->GetPointCount(), 4);
    EXPECT_EQ(image->GetChildCount(), 3);
}

TEST_F(Fitted, CircleValueDrawingAndEditing)
{
    view->SetTool(6);
    Click(120, 190);
    Click(220, 190);
    Click(170, 240);
    CDTCircle* c = Last<CDTCircle>();
    ASSERT_NE(c, nullptr);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, 0, 0);
    EXPECT_EQ(std::wstring(c->GetValueText()), L"(R:50.000 L:314.159)px  S:7853.982 px\u00B2");
    EXPECT_DOUBLE_EQ(c->GetRadius(), 50);
    EXPECT_EQ(std::wstring(c->GetLabel()->GetText()), c->GetValueText());

    // The centre cross takes the line colour along with the circle.
    image->SelectElement(nullptr);
    view->SetColor(0xFF00FF00u, c);
    EXPECT_TRUE(ShowsColour(173, 190, 0x00FF00));
    view->SetColor(0xFFFF00FFu, c);
    EXPECT_TRUE(ShowsColour(173, 190, 0xFF00FF));
    // Filled: a disc of triangles; thick: a stroked ring.
    view->SetSolid(1, c);
    EXPECT_EQ(c->GetVertexCount(), 3 * c->GetPrimitiveCount());
    EXPECT_TRUE(ShowsColour(150, 200, 0xFF00FF));
    view->SetSolid(0, c);
    view->SetPenWeight(3, c);
    EXPECT_GT(c->GetPrimitiveCount(), 0);
    EXPECT_EQ(c->GetVertexCount(), 3 * c->GetPrimitiveCount());
    EXPECT_FALSE(ShowsColour(150, 200, 0xFF00FF));

    // Dragging a handle refits; Shift pulls out a new point instead.
    Drag(0, 170, 240, 170, 290);
    EXPECT_EQ(c->GetPointCount(), 3);
    EXPECT_FLOAT_EQ(c->GetPoints()[2].y, 200);
    Drag(MK_SHIFT, 170, 290, 170, 310);
    ASSERT_EQ(c->GetPointCount(), 4);
    EXPECT_FLOAT_EQ(c->GetPoints()[2].y, 200);
    EXPECT_FLOAT_EQ(c->GetPoints()[3].y, 220);
    // (100,100), (200,100), (150,200), (150,220): the enclosing circle is the
    // one through the outer three.
    float cx, cy, r;
    CircleFromPoints({{100, 100}, {200, 100}, {150, 200}, {150, 220}}, &cx, &cy, &r);
    EXPECT_NEAR(c->GetRadius(), r, 1e-4);
    // Moving it whole shifts the built circle without refitting.
    const float x0 = c->GetOutline()[0].x;
    Drag(0, 150, 250, 160, 255);
    EXPECT_FLOAT_EQ(c->GetOutline()[0].x, x0 + 10);
    EXPECT_NEAR(c->GetCentreX(), cx + 20 + 10, 1e-3);
    EXPECT_NEAR(c->GetRadius(), r, 1e-4);
}

TEST_F(Fitted, CircleEdgeCases)
{
    view->SetTool(6);
    // Finished after two points: no circle, the value of the two points'
    // enclosing circle.
    Click(120, 190);
    Click(220, 190);
    CDTCircle* two = Last<CDTCircle>();
    Send(WM_RBUTTONDOWN, MK_RBUTTON, 0, 0);
    Send(WM_RBUTTONUP, 0, 0, 0);
    ASSERT_TRUE(two && two->IsComplete());
    EXPECT_EQ(two->GetVertexCount(), 0);
    float cx, cy, r;
    CircleFromPoints({{100, 100}, {200, 100}}, &cx, &cy, &r);
    wchar_t want[256];
    DTFormatCircleValue(want, 256, r, DTUnitPixel);
    EXPECT_EQ(std::wstring(two->GetValueText()), want);
    EXPECT_NEAR(two->GetRadius(), 50, 1e-3);

    // Two of three points in one place: no circle and no number.
    view->SetTool(6);
    Click(300, 300);
    Click(300, 300);
    Click(400, 350);
    CDTCircle* same = Last<CDTCircle>();
    ASSERT_NE(same, two);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, 0, 0);
    EXPECT_EQ(same->GetVertexCount(), 0);
    EXPECT_EQ(std::wstring(same->GetValueText()), L"not defined");
    EXPECT_EQ(same->GetRadius(), 0);
    EXPECT_EQ(Text(same), L"not defined");
    // Moving the point away gives the circle back.
    same->SetPointPixel(1, 330, 210);
    EXPECT_GT(same->GetVertexCount(), 0);
    EXPECT_EQ(std::wstring(same->GetValueText()).rfind(L"(R:", 0), 0u);

    // In inches: 2.54 picture pixels are one inch at scale 1.
    CDTCircle restored;
    restored.AddPoint(0, 0);
    restored.AddPoint(5.08f, 0);
    restored.AddPoint(2.54f, 2.54f);
    restored.SetUnit(3);
    restored.CreateHandles();
    EXPECT_TRUE(restored.IsComplete());
    wchar_t text[256];
    restored.FormatValue(text, 256);
    EXPECT_EQ(std::wstring(text).substr(0, 8), L"(R:1.000");
}

TEST_F(Fitted, ArcRunsFromTheFirstPointToTheFarthest)
{
    view->SetSolid(1, nullptr);
    struct Case {
        POINT clicks[3];
        const wchar_t* text;
    } cases[] = {
        // Left, right, bottom: over the top to the bottom, three quarters.
        {{{120, 190}, {220, 190}, {170, 240}}, L"(R:50.000 L:235.619)px"},
        {{{470, 190}, {370, 190}, {420, 240}}, L"(R:50.000 L:157.080)px"},
    };
    for (const Case& k : cases) {
        view->SetTool(7);
        for (const POINT& p : k.clicks)
            Click(p.x, p.y);
        CDTArc* a = Last<CDTArc>();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetPrimitiveCount(), a->GetVertexCount());  // not filled
        Send(WM_RBUTTONDOWN, MK_RBUTTON, 0, 0);
        EXPECT_EQ(std::wstring(a->GetValueText()), k.text);
        EXPECT_EQ(Text(a), k.text);
        EXPECT_DOUBLE_EQ(a->GetRadius(), 50);
    }
    CDTArc* a = Last<CDTArc>();
    EXPECT_EQ(std::wstring(a->GetName()), L"arc 2");
    // The hairline outline: end point, centre, start point, along the arc.
    const auto& o = a->GetOutline();
    ASSERT_EQ(static_cast<int>(o.size()), a->GetVertexCount());
    EXPECT_NEAR(o[0].x, 370, 1e-3);
    EXPECT_NEAR(o[1].x, 420, 1e-3);
    EXPECT_NEAR(o[1].y, 190, 1e-3);
    EXPECT_NEAR(o[2].x, 470, 1e-3);
    EXPECT_NEAR(o.back().x, 370, 1e-3);
    EXPECT_NEAR(o[o.size() / 2 + 1].y, 240, 2);  // through the bottom
    // Zooming changes neither the sweep nor the value.
    image->SetZoom(2, 2.0f);
    EXPECT_EQ(Text(a), L"(R:50.000 L:157.080)px");
    // A sector when filled, a stroked outline when thick.
    view->SetSolid(1, a);
    EXPECT_EQ(a->GetVertexCount(), 3 * a->GetPrimitiveCount());
    view->SetSolid(0, a);
    view->SetPenWeight(4, a);
    EXPECT_EQ(a->GetVertexCount(), 3 * a->GetPrimitiveCount());
    EXPECT_GT(a->GetPrimitiveCount(), 0);
}

TEST_F(Fitted, AngleByFourClicks)
{
    view->SetTextColor(0xFF00FF00u, nullptr);
    view->SetTool(2);
    Click(200, 200);
    CDTAngle* g = Last<CDTAngle>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::wstring(g->GetName()), L"angle 1");
    EXPECT_EQ(g->GetUnit(), 5);
    Move(250, 210);
    Move(300, 200);  // point 1 follows the pointer
    ASSERT_EQ(g->GetPointCount(), 2);
    EXPECT_FLOAT_EQ(g->GetHandle(1)->x(), 300);
    Click(300, 200);
    Move(260, 260);  // the first arm is fixed; the second runs from its end
    ASSERT_EQ(g->GetPointCount(), 4);
    EXPECT_FLOAT_EQ(g->GetHandle(2)->x(), 300);
    EXPECT_FLOAT_EQ(g->GetHandle(3)->y(), 260);
    Click(202, 198);  // on the first point: the second arm starts there
    Move(210, 250);
    Move(200, 300);
    EXPECT_EQ(g->GetPointCount(), 4);
    EXPECT_FALSE(g->IsComplete());
    Click(200, 300);
    EXPECT_TRUE(g->IsComplete());
    EXPECT_EQ(view->GetCapturedElement(), nullptr);
    ASSERT_EQ(g->GetPointCount(), 4);
    EXPECT_DOUBLE_EQ(g->GetAngle(), 270);
    EXPECT_EQ(std::wstring(g->GetValueText()), L"270.000\u00B0");
    EXPECT_EQ(Text(g), L"270.000\u00B0");
    g->Recompute();
    EXPECT_EQ(std::wstring(g->GetValueText()), L"270.000\u00B0 ");
    // Moving over the finished element adds nothing.
    Move(250, 250);
    EXPECT_EQ(g->GetPointCount(), 4);

    // The marker: 270 degrees around the meeting point, from straight down
    // through left and up to the right.
    ASSERT_TRUE(g->HasMarker());
    const DTPointF* r = g->GetRadii();
    EXPECT_FLOAT_EQ(r[0].x, 200);
    EXPECT_FLOAT_EQ(r[0].y, 200);
    EXPECT_NEAR(r[1].x, 200, 1e-3);
    EXPECT_NEAR(r[1].y, 230, 1e-3);
    EXPECT_NEAR(r[3].x, 230, 1e-3);
    EXPECT_NEAR(r[3].y, 200, 1e-3);
    // In the text colour; the line colour leaves it alone.
    image->SelectElement(nullptr);
    EXPECT_TRUE(ShowsColour(170, 200, 0x00FF00));
    view->SetColor(0xFF0000FFu, g);
    EXPECT_TRUE(ShowsColour(170, 200, 0x00FF00));
    view->SetTextColor(0xFFFF00FFu, g);
    EXPECT_TRUE(ShowsColour(170, 200, 0xFF00FF));
    EXPECT_TRUE(ShowsColour(178, 178, 0xFF00FF));  // on the arc itself

    // Degrees, minutes and seconds.
    g->SetUnit(6);
    EXPECT_EQ(std::wstring(g->GetValueText()), L"270\u00B00'0\"");
    // Stroked arms.
    view->SetPenWeight(3, g);
    EXPECT_GT(g->GetArm(0).nPrimitives, 0);
    EXPECT_EQ(g->GetArm(1).nVertices, 3 * g->GetArm(1).nPrimitives);
}

TEST_F(Fitted, AngleWithoutPointerMovesAndWithAnArmOfNoLength)
{
    view->SetTool(2);
    Click(200, 200);
    Move(300, 200);
    Click(300, 200);
    Click(200, 200);
    Click(200, 100);  // straight from the third click: the second arm still shows
    CDTAngle* g = Last<CDTAngle>();
    ASSERT_TRUE(g && g->IsComplete());
    EXPECT_DOUBLE_EQ(g->GetAngle(), 90);
    EXPECT_NE(g->GetArm(1).pBuffer, nullptr);

    view->SetTool(2);
    Click(100, 300);
    Move(150, 320);
    Click(150, 320);
    Click(100, 300);
    Click(100, 300);
    CDTAngle* z = Last<CDTAngle>();
    ASSERT_TRUE(z && z != g && z->IsComplete());
    EXPECT_EQ(z->GetAngle(), 0);
    EXPECT_EQ(std::wstring(z->GetValueText()), L"not defined");
    EXPECT_EQ(Text(z), L"not defined");
    EXPECT_FALSE(z->HasMarker());
}

// Each arm may be dragged out as a length is: the release fixes its end.
// Escape, or choosing a tool, drops an angle half made, which read "not
// defined" until then.
TEST_F(Fitted, AngleByDraggingItsArmsAndHalfMadeOnesDropped)
{
    auto drag = [this](int x0, int y0, int x1, int y1) {
        Send(WM_MOUSEMOVE, 0, x0, y0);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        Send(WM_MOUSEMOVE, MK_LBUTTON, (x0 + x1) / 2, (y0 + y1) / 2);
        Send(WM_MOUSEMOVE, MK_LBUTTON, x1, y1);
        Send(WM_LBUTTONUP, 0, x1, y1);
    };
    view->SetTool(2);
    const int before = image->GetChildCount();
    drag(200, 200, 300, 200);
    CDTAngle* g = Last<CDTAngle>();
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->IsComplete());
    EXPECT_FALSE(g->HasResult());
    Move(200, 300);  // the first arm is fixed; the second follows from its end
    EXPECT_EQ(g->GetPointCount(), 4);
    EXPECT_FLOAT_EQ(g->GetHandle(1)->x(), 300);
    EXPECT_FALSE(g->IsComplete());
    drag(200, 200, 200, 300);
    ASSERT_TRUE(g->IsComplete());
    EXPECT_TRUE(g->HasResult());
    EXPECT_DOUBLE_EQ(g->GetAngle(), 270);
    EXPECT_EQ(image->GetChildCount(), before + 1);

    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"Escape", [this] { Send(WM_KEYDOWN, VK_ESCAPE, 0, 0); }},
        {"the tool chosen again", [this] { view->SetTool(2); }},
        {"another tool", [this] { view->SetTool(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetTool(2);
        Click(100, 300);
        Move(150, 320);
        Click(150, 320);
        ASSERT_TRUE(view->IsBuilding());
        c.end();
        EXPECT_FALSE(view->IsBuilding());
        EXPECT_EQ(image->GetChildCount(), before + 1);
        EXPECT_EQ(view->GetCapturedElement(), nullptr);
    }
    // A circle through its three points is finished as the right button
    // finishes it, not dropped.
    view->SetTool(6);
    for (const POINT& p : {POINT{400, 200}, POINT{500, 200}, POINT{450, 250}})
        Click(p.x, p.y);
    ASSERT_TRUE(view->IsBuilding());
    view->SetTool(13);
    CDTCircle* circle = Last<CDTCircle>();
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->IsComplete());
    EXPECT_FALSE(view->IsBuilding());
    // The next press starts a new angle of its own.
    view->SetTool(2);
    const int kept = image->GetChildCount();
    Click(100, 300);
    ASSERT_EQ(image->GetChildCount(), kept + 1);
    CDTAngle* next = Last<CDTAngle>();
    ASSERT_TRUE(next != nullptr && next != g) << kept;
    EXPECT_EQ(next->GetPointCount(), 1);
}

// Three clicks: an end, the vertex, the other end. Both arms then run out
// from the vertex, as dragged ones do, and the angle is the turn from the
// second to the first, clockwise on the screen, its arc on that side.
TEST_F(Fitted, AngleByThreeClicksMeetsAtTheMiddleOne)
{
    struct Case {
        bool dragged;  // the first arm dragged out from a to the vertex
        POINT a, vertex, c;
        double degrees;
    } cases[] = {
        {false, {300, 200}, {200, 200}, {200, 100}, 90},
        {false, {200, 120}, {200, 200}, {300, 200}, 270},
        {false, {300, 300}, {200, 200}, {300, 200}, 45},
        {true, {200, 200}, {300, 300}, {300, 200}, 315},
    };
    view->SetTool(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const int before = image->GetChildCount();
        if (c.dragged) {
            Drag(0, c.a.x, c.a.y, c.vertex.x, c.vertex.y);
        } else {
            Click(c.a.x, c.a.y);
            Move(c.vertex.x, c.vertex.y);
            Click(c.vertex.x, c.vertex.y);
        }
        CDTAngle* g = Last<CDTAngle>();
        ASSERT_TRUE(g != nullptr && image->GetChildCount() == before + 1);
        Move(c.c.x - 10, c.c.y + 10);
        EXPECT_FALSE(g->IsComplete());
        Click(c.c.x, c.c.y);
        ASSERT_TRUE(g->IsComplete());
        EXPECT_EQ(view->GetCapturedElement(), nullptr);
        const POINT want[4] = {c.vertex, c.a, c.vertex, c.c};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(g->GetHandle(i)->x(), want[i].x) << i;
            EXPECT_FLOAT_EQ(g->GetHandle(i)->y(), want[i].y) << i;
        }
        EXPECT_NEAR(g->GetAngle(), c.degrees, 1e-9);
        const DTPointF* r = g->GetRadii();
        EXPECT_FLOAT_EQ(r[0].x, c.vertex.x);
        EXPECT_FLOAT_EQ(r[0].y, c.vertex.y);
        image->RemoveElement(g);
    }
}

// With a shape's tool, a click on a point of a finished shape is a new
// shape's point; a drag from it moves the point, and a press elsewhere on
// the shape takes the shape.
TEST_F(Fitted, AClickOnAShapesPointStartsANewShape)
{
    view->SetTool(1);
    Drag(0, 100, 150, 300, 150);
    CDTDraw* line = Last<CDTDraw>();
    ASSERT_TRUE(line && line->IsComplete());
    ASSERT_EQ(line->GetPointCount(), 3);  // its ends and its middle
    const int before = image->GetChildCount();

    // The length tool: a drag from the line's end moves that end; a click
    // beside its points takes the line.
    Drag(0, 300, 150, 320, 140);
    EXPECT_EQ(image->GetChildCount(), before);
    EXPECT_FLOAT_EQ(line->GetHandle(2)->x(), 320);
    EXPECT_FLOAT_EQ(line->GetHandle(2)->y(), 140);
    image->SelectElement(nullptr);
    Click(150, 148);
    EXPECT_EQ(image->GetChildCount(), before);
    EXPECT_EQ(image->GetSelected(), line);

    // Three clicks, two on the line's points, make an angle; the line stays.
    view->SetTool(2);
    Click(101, 151);
    Move(320, 140);
    Click(320, 140);
    Click(320, 240);
    CDTAngle* angle = Last<CDTAngle>();
    ASSERT_EQ(image->GetChildCount(), before + 1);
    ASSERT_TRUE(angle && angle->IsComplete());
    EXPECT_NEAR(angle->GetAngle(), 90 - std::atan(11.0 / 219) * 180 / Pi, 1e-3);
    EXPECT_FLOAT_EQ(angle->GetHandle(1)->x(), 101);
    EXPECT_FLOAT_EQ(line->GetHandle(0)->x(), 100);
    EXPECT_FLOAT_EQ(line->GetHandle(2)->x(), 320);
    // A click on the angle's vertex starts the next one there.
    Click(320, 140);
    ASSERT_EQ(image->GetChildCount(), before + 2);
    CDTAngle* next = Last<CDTAngle>();
    ASSERT_TRUE(next && next != angle && !next->IsComplete());
    EXPECT_FLOAT_EQ(next->GetHandle(0)->x(), 320);
    Send(WM_KEYDOWN, VK_ESCAPE, 0, 0);
    EXPECT_EQ(image->GetChildCount(), before + 1);
    EXPECT_FLOAT_EQ(angle->GetHandle(0)->x(), 320);
}

TEST_F(Fitted, PointSetMeasuresFromTheLine)
{
    view->SetTool(4);
    Click(130, 200);  // the measured point
    CDTPoints* p = Last<CDTPoints>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::wstring(p->GetName()), L"distance 1");
    Move(125, 195);
    EXPECT_EQ(p->GetPointCount(), 1);
    Click(120, 190);
    Move(150, 150);
    Move(140, 190);  // the line's second point follows
    ASSERT_EQ(p->GetPointCount(), 3);
    EXPECT_FLOAT_EQ(p->GetHandle(0)->x(), 140);
    EXPECT_FALSE(p->IsComplete());
    Click(140, 190);
    EXPECT_TRUE(p->IsComplete());
    const DTPointF want[] = {{120, 100}, {100, 100}, {110, 110}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(p->GetPoints()[static_cast<size_t>(i)].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(p->GetPoints()[static_cast<size_t>(i)].y, want[i].y) << i;
    }
    EXPECT_EQ(std::wstring(p->GetValueText()), L"10.000px");
    EXPECT_FLOAT_EQ(p->GetFoot().x, 130);
    EXPECT_FLOAT_EQ(p->GetFoot().y, 190);
    // Pen weight 1 strokes; 0 draws two hairline segments.
    EXPECT_GT(p->GetTriangleCount(), 0);
    view->SetPenWeight(0, p);
    EXPECT_EQ(p->GetVertexCount(), 4);
    EXPECT_EQ(Text(p), L"10.000px");

    // The third press without a pointer move still completes at its place.
    view->SetTool(4);
    Click(300, 300);
    Click(300, 250);
    Click(400, 250);
    CDTPoints* q = Last<CDTPoints>();
    ASSERT_TRUE(q && q != p && q->IsComplete());
    EXPECT_EQ(std::wstring(q->GetValueText()), L"50.000px");
}

TEST_F(Fitted, WheelZoomDuringConstructionKeepsThePointsOnThePicture)
{
    // Two presses of each tool, then a wheel notch before the shape is
    // finished: the points stay on the picture pixels that were pressed.
    struct Row {
        int tool;
        const char* name;
    } rows[] = {{6, "circle"}, {7, "arc"}, {2, "angle"}, {4, "point set"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image->SetZoom(1, 0);
        view->SetTool(row.tool);
        Move(140, 190);
        Click(140, 190);  // picture (120, 100)
        Move(240, 190);
        Click(240, 190);  // picture (220, 100)
        CDTDraw* shape = Last<CDTDraw>();
        ASSERT_NE(shape, nullptr);
        ASSERT_FALSE(shape->IsComplete());
        ASSERT_GE(shape->GetPointCount(), 2);
        Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 2 * WHEEL_DELTA), 320, 240);
        ASSERT_NEAR(image->GetZoom(), 1.4f, 1e-4);
        const DTViewMapping m = image->GetMapping();
        for (const POINT& p : {POINT{120, 100}, POINT{220, 100}}) {
            float vx, vy;
            m.ImageToView(static_cast<float>(p.x), static_cast<float>(p.y), &vx, &vy);
            bool found = false;
            for (int i = 0; i < shape->GetPointCount() && !found; ++i)
                found = std::fabs(shape->GetHandle(i)->x() - vx) <= 1.0f &&
                        std::fabs(shape->GetHandle(i)->y() - vy) <= 1.0f;
            EXPECT_TRUE(found) << "picture (" << p.x << ", " << p.y << ") at view (" << vx << ", " << vy << ")";
        }
        view->SetTool(13);
        image->RemoveElement(shape);
    }
}

TEST_F(Fitted, RestoredElementsAreComplete)
{
    // Built as the project reader builds them: points, then handles on the
    // image; a device cycle builds their geometry.
    CDTCircle* c = new CDTCircle();
    CDTAngle* g = new CDTAngle();
    CDTPoints* p = new CDTPoints();
    const DTPointF circle[] = {{100, 100}, {200, 100}, {150, 150}};
    const DTPointF angle[] = {{100, 200}, {200, 200}, {100, 200}, {100, 250}};
    const DTPointF points[] = {{300, 100}, {400, 100}, {350, 150}};
    for (const DTPointF& q : circle)
        c->AddPoint(q.x, q.y);
    for (const DTPointF& q : angle)
        g->AddPoint(q.x, q.y);
    for (const DTPointF& q : points)
        p->AddPoint(q.x, q.y);
    for (CDTDraw* e : {static_cast<CDTDraw*>(c), static_cast<CDTDraw*>(g), static_cast<CDTDraw*>(p)}) {
        e->SetFont(view->GetFontFile().c_str());
        RECT rc{0, 0, 0, 0};
        ASSERT_EQ(e->Attach(view.get(), image, nullptr, &rc), 0);
        e->CreateHandles();
        EXPECT_TRUE(e->IsComplete());
        e->ReleaseDeviceObjects();
        e->CreateDeviceObjects();
    }
    EXPECT_EQ(std::wstring(c->GetValueText()), L"(R:50.000 L:314.159)px  S:7853.982 px\u00B2");
    EXPECT_EQ(std::wstring(g->GetValueText()), L"270\u00B00'0\"");
    EXPECT_EQ(std::wstring(p->GetValueText()), L"50.000px");
    // A press inside the restored circle drags it whole: no point is added.
    view->SetTool(13);
    Drag(0, 130, 195, 140, 195);
    EXPECT_EQ(c->GetPointCount(), 3);
    EXPECT_FLOAT_EQ(c->GetPoints()[0].x, 110);
}

}  // namespace
