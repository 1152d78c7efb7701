// The measurement settings panels over a real surface: with nothing selected
// they change the surface's defaults and the configuration, with an element
// only that element; the unit combo stores the panel's own unit.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTAngle.h"
#include "measure/elements/DTCircle.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/WndSettingsMeasure.h"
#include "Qeno/QenoControls.h"
#include "measure/elements/tests/view_fixture_win.h"

#include <memory>
#include <vector>

namespace {

std::string UnitCombo(int y)
{
    return "<Unit Class='COMBOBOX' CommandID='201' X='0' Y='" + std::to_string(y) +
           "' Width='100' Height='20'>"
           "  <LIST X='0' Y='0'><U0 Text='Cm' CommandID='1'/><U1 Text='Mm' CommandID='2'/>"
           "    <U2 Text='Um' CommandID='3'/><U3 Text='In' CommandID='4'/><U4 Text='Mil' CommandID='5'/>"
           "  </LIST>"
           "</Unit>";
}

std::string Check(const char* name, int id, int x)
{
    return std::string("<") + name + " Class='BUTTON' CommandID='" + std::to_string(id) +
           "' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='" + std::to_string(x) + "' Y='0' Width='30' Height='20'/>";
}

const char* kValue = "<Value Class='EDIT' CommandID='102' X='0' Y='60' Width='100' Height='20'/>";

std::string LinePanel(int id)
{
    return "<P" + std::to_string(id) + " Class='WINDOW' CommandID='" + std::to_string(id) +
           "' X='0' Y='0' Width='300' Height='100'>" + Check("Lock", 2, 0) + Check("Result", 3, 30) +
           Check("Plain", 5, 60) + Check("Marked", 4, 90) + Check("Points", 6, 120) + UnitCombo(30) + kValue + "</P" +
           std::to_string(id) + ">";
}

std::string ClosedPanel(int id)
{
    return "<P" + std::to_string(id) + " Class='WINDOW' CommandID='" + std::to_string(id) +
           "' X='0' Y='100' Width='300' Height='100'>" + Check("Lock", 2, 0) + Check("Fill", 3, 30) +
           Check("Result", 4, 60) + Check("Plain", 6, 90) + Check("Marked", 5, 120) + Check("Points", 7, 150) +
           UnitCombo(30) + kValue + "</P" + std::to_string(id) + ">";
}

std::string OvalPanel(int id)
{
    return "<P" + std::to_string(id) + " Class='WINDOW' CommandID='" + std::to_string(id) +
           "' X='0' Y='200' Width='300' Height='100'>" + Check("Lock", 2, 0) + Check("Result", 4, 30) +
           Check("Fill", 3, 60) + Check("Points", 5, 90) + UnitCombo(30) + kValue + "</P" + std::to_string(id) + ">";
}

// Tells the panels what the main frame tells them: the selected element, and
// that an element changed.
class PanelsObserver : public panels_test::QuietObserver {
public:
    void OnElementSelected(CDTElement* element) override
    {
        for (CWndSettingsMeasure* panel : panels)
            panel->SetElement(dynamic_cast<CDTDraw*>(element));
    }
    void OnElementChanged(int) override
    {
        for (CWndSettingsMeasure* panel : panels)
            panel->RefreshValue();
    }
    // Empty until a test asks for the frame's part.
    std::vector<CWndSettingsMeasure*> panels;
};

class MeasurePanels : public panels_test::PanelOnViewTest {
protected:
    std::string WindowsXml() const override
    {
        return panels_test::HolderXml(LinePanel(11) + LinePanel(12) + ClosedPanel(13) + OvalPanel(14),
                                      "<Cm Text='cm'/><Mm Text='mm'/><Um Text='um'/><In Text='in'/><Mil Text='mil'/>");
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenPanelView(&m_observer));
        ASSERT_TRUE(m_length.AttachToControl(m_holder.FindControl(11), &m_holder));
        ASSERT_TRUE(m_angle.AttachToControl(m_holder.FindControl(12), &m_holder));
        ASSERT_TRUE(m_rectangle.AttachToControl(m_holder.FindControl(13), &m_holder));
        ASSERT_TRUE(m_circle.AttachToControl(m_holder.FindControl(14), &m_holder));
    }
    void Click(int x, int y)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        Send(WM_LBUTTONUP, 0, x, y);
    }
    static void Command(CWndSettingsMeasure& panel, int id, int code = BN_CLICKED)
    {
        ::SendMessageW(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    static bool Checked(CWndSettingsMeasure& panel, int id)
    {
        return dynamic_cast<QenoButton*>(panel.FindControl(id))->GetCheck();
    }
    static QenoComboBox* Unit(CWndSettingsMeasure& panel)
    {
        return dynamic_cast<QenoComboBox*>(panel.FindControl(CWndSettingsMeasure::kUnitId));
    }
    static void ChooseUnit(CWndSettingsMeasure& panel, int index)
    {
        Unit(panel)->SetCurSel(index);
        Command(panel, CWndSettingsMeasure::kUnitId, CBN_SELCHANGE);
    }
    static std::wstring Value(CWndSettingsMeasure& panel)
    {
        wchar_t text[64] = L"";
        ::GetWindowTextW(panel.FindControl(CWndSettingsMeasure::kValueId)->m_hWnd, text, 64);
        return text;
    }

    PanelsObserver m_observer;
    CWndSettingsLength m_length;
    CWndSettingsAngle m_angle;
    CWndSettingsRectangle m_rectangle;
    CWndSettingsCircle m_circle;
};

TEST_F(MeasurePanels, ResultLabelWithoutElementChangesTheDefaultsWithOneOnlyThatElement)
{
    m_length.SetImage(image);
    m_length.SetElement(nullptr);
    m_length.Refresh();
    ASSERT_EQ(view->m_bDefaultShowResult, 1);
    EXPECT_TRUE(Checked(m_length, 3));
    EXPECT_FALSE(::IsWindowEnabled(m_length.FindControl(CWndSettingsMeasure::kLockId)->m_hWnd));

    Command(m_length, 3);
    EXPECT_EQ(m_config.m_nShowMeasureResult, 0);
    EXPECT_EQ(view->m_bDefaultShowResult, 0);
    EXPECT_FALSE(Checked(m_length, 3));
    Command(m_length, 3);
    EXPECT_EQ(m_config.m_nShowMeasureResult, 1);
    EXPECT_EQ(view->m_bDefaultShowResult, 1);

    CDTDraw* line = Drag(1, 100, 260, 300, 260);
    ASSERT_NE(line, nullptr);
    m_length.SetElement(line);
    EXPECT_TRUE(::IsWindowEnabled(m_length.FindControl(CWndSettingsMeasure::kLockId)->m_hWnd));
    ASSERT_EQ(line->m_bShowResult, 1);
    Command(m_length, 3);
    EXPECT_EQ(line->m_bShowResult, 0);
    EXPECT_FALSE(Checked(m_length, 3));
    EXPECT_EQ(view->m_bDefaultShowResult, 1);
    EXPECT_EQ(m_config.m_nShowMeasureResult, 1);

    // Lock follows the element.
    Command(m_length, CWndSettingsMeasure::kLockId);
    EXPECT_EQ(line->GetLocked(), 1);
    EXPECT_TRUE(Checked(m_length, CWndSettingsMeasure::kLockId));
}

TEST_F(MeasurePanels, FillAndLineEnds)
{
    m_rectangle.SetImage(image);
    m_rectangle.SetElement(nullptr);
    ASSERT_EQ(view->m_bDefaultSolid, 0);
    // Without element: the surface default and the configuration.
    Command(m_rectangle, 3);
    EXPECT_EQ(view->m_bDefaultSolid, 1);
    EXPECT_EQ(m_config.m_nSolid, 1);
    EXPECT_TRUE(Checked(m_rectangle, 3));
    Command(m_rectangle, 3);
    EXPECT_EQ(view->m_bDefaultSolid, 0);

    Command(m_rectangle, 5);
    EXPECT_EQ(view->GetDefaultLineCap(), 1);
    EXPECT_EQ(m_config.m_nLineCap, 1);
    EXPECT_TRUE(Checked(m_rectangle, 5));
    EXPECT_FALSE(Checked(m_rectangle, 6));
    Command(m_rectangle, 6);
    EXPECT_EQ(view->GetDefaultLineCap(), 0);
    EXPECT_EQ(m_config.m_nLineCap, 0);
    EXPECT_TRUE(Checked(m_rectangle, 6));

    // With an element: the element and the configuration's Solid. (The
    // surface's own fill setter keeps the value as its default as well.)
    CDTDraw* rectangle = Drag(9, 100, 250, 200, 300);
    ASSERT_NE(rectangle, nullptr);
    m_rectangle.SetElement(rectangle);
    ASSERT_EQ(rectangle->GetFilled(), 0);
    Command(m_rectangle, 3);
    EXPECT_EQ(rectangle->GetFilled(), 1);
    EXPECT_EQ(m_config.m_nSolid, 1);
    EXPECT_TRUE(Checked(m_rectangle, 3));
    Command(m_rectangle, 5);
    EXPECT_EQ(rectangle->GetLineCap(), 1);
    EXPECT_EQ(m_config.m_nLineCap, 0);
    EXPECT_EQ(view->GetDefaultLineCap(), 0);
}

TEST_F(MeasurePanels, ElementOfAnotherKindMovesChecksAndUnitButNotTheValue)
{
    m_length.SetImage(image);
    CDTDraw* line = Drag(1, 100, 260, 300, 260);
    ASSERT_NE(line, nullptr);
    m_length.SetElement(line);
    const std::wstring lengthValue = Value(m_length);
    wchar_t expected[32];
    std::swprintf(expected, 32, L"%.3f px", line->GetResult());
    EXPECT_EQ(lengthValue, expected);

    CDTDraw* distance = Drag(3, 100, 280, 200, 300);
    ASSERT_NE(distance, nullptr);
    distance->SetUnit(3);
    view->SetShowResult(0, distance);
    view->SetLineCap(1, distance);
    m_length.SetElement(distance);
    EXPECT_EQ(Unit(m_length)->GetCurSel(), 3);
    EXPECT_FALSE(Checked(m_length, 3));
    EXPECT_TRUE(Checked(m_length, 4));
    EXPECT_FALSE(Checked(m_length, 5));
    EXPECT_EQ(Value(m_length), lengthValue);

    // A unit chosen here reaches the length slots but not the distance.
    ChooseUnit(m_length, 1);
    EXPECT_EQ(m_config.m_nUnitLength, 1);
    EXPECT_EQ(view->m_nLengthUnit, 1);
    EXPECT_EQ(distance->GetUnit(), 3);
}

TEST_F(MeasurePanels, UnitsGoToThePanelsOwnSlots)
{
    m_circle.SetImage(image);
    CDTDraw* line = Drag(1, 100, 260, 300, 260);
    ASSERT_NE(line, nullptr);
    image->SetCurrentElement(nullptr);
    m_circle.SetElement(nullptr);
    ChooseUnit(m_circle, 2);
    EXPECT_EQ(m_config.m_nUnitCircle, 2);
    EXPECT_EQ(view->m_nCircleUnit, 2);
    EXPECT_EQ(line->GetUnit(), 0);

    // The angle combo lists the angle codes from 5 on.
    ChooseUnit(m_angle, 1);
    EXPECT_EQ(m_config.m_nUnitAngle, 6);
    EXPECT_EQ(view->m_nAngleUnit, 6);
    m_config.m_nUnitAngle = 5;
    m_angle.SetElement(nullptr);
    m_angle.Refresh();
    EXPECT_EQ(Unit(m_angle)->GetCurSel(), 0);

    // A negative selection is ignored.
    Unit(m_circle)->SetCurSel(-1);
    Command(m_circle, CWndSettingsMeasure::kUnitId, CBN_SELCHANGE);
    EXPECT_EQ(m_config.m_nUnitCircle, 2);

    // The point-editor button opens the point editor.
    Command(m_circle, 5);
    ASSERT_FALSE(m_frame.m_shown.empty());
    EXPECT_EQ(m_frame.m_shown.back(), CWndSettingsMeasure::kPointEditorPanel);
}

TEST_F(MeasurePanels, UnitOfAnOwnElementRelabelsIt)
{
    m_length.SetImage(image);
    CDTDraw* line = Drag(1, 100, 260, 300, 260);
    ASSERT_NE(line, nullptr);
    m_length.SetElement(line);
    ChooseUnit(m_length, 1);
    EXPECT_EQ(line->GetUnit(), 1);
    wchar_t expected[32];
    std::swprintf(expected, 32, L"%.3f px", line->GetResult());
    EXPECT_EQ(Value(m_length), expected);
    // Calibrated, the value changes as the frame tells the panels.
    m_observer.panels = {&m_length};
    image->SetScale(0.01);
    std::swprintf(expected, 32, L"%.3f", line->GetResult());
    EXPECT_EQ(Value(m_length), expected);
}

// The angle and the circle are finished by clicks, not by a drag: the value
// the picture shows must reach their panels then, and again whenever the
// element is chosen anew.
TEST_F(MeasurePanels, AngleAndCirclePanelsShowTheMeasuredValue)
{
    m_observer.panels = {&m_length, &m_angle, &m_rectangle, &m_circle};
    m_angle.SetImage(image);
    m_circle.SetImage(image);
    view->SetTool(2);
    // The second point follows the pointer to its click.
    Click(200, 200);
    Send(WM_MOUSEMOVE, 0, 300, 200);
    for (const POINT& p : {POINT{300, 200}, POINT{200, 200}, POINT{200, 100}})
        Click(p.x, p.y);
    auto* angle = dynamic_cast<CDTAngle*>(image->GetChild(image->GetChildCount() - 1));
    ASSERT_TRUE(angle != nullptr && angle->IsComplete());
    ASSERT_DOUBLE_EQ(angle->GetAngle(), 90);
    // Angles are degrees, calibrated or not.
    EXPECT_EQ(Value(m_angle), L"90.000");

    // Three points 50 picture pixels from one centre; the right button ends it.
    view->SetTool(6);
    for (const POINT& p : {POINT{150, 250}, POINT{250, 250}, POINT{200, 300}})
        Click(p.x, p.y);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, 0, 0);
    auto* circle = dynamic_cast<CDTCircle*>(image->GetChild(image->GetChildCount() - 1));
    ASSERT_TRUE(circle != nullptr && circle->IsComplete());
    // Not calibrated: picture pixels, which the value says and the unit
    // list, holding no pixels, does not contradict.
    EXPECT_EQ(Value(m_circle), L"50.000 px");
    EXPECT_FALSE(::GetWindowLongW(Unit(m_circle)->m_hWnd, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(Value(m_angle), L"90.000");

    for (CWndSettingsMeasure* panel : m_observer.panels)
        panel->SetElement(nullptr);
    m_angle.SetElement(angle);
    m_circle.SetElement(circle);
    EXPECT_EQ(Value(m_angle), L"90.000");
    EXPECT_EQ(Value(m_circle), L"50.000 px");

    // Calibrated at a tenth of a millimetre a pixel, in millimetres.
    circle->SetUnit(1);
    image->SetScale(0.01);
    EXPECT_EQ(Value(m_circle), L"5.000");
    EXPECT_TRUE(::GetWindowLongW(Unit(m_circle)->m_hWnd, GWL_STYLE) & WS_VISIBLE);
    m_circle.Refresh();
    EXPECT_EQ(Unit(m_circle)->GetCurSel(), 1);
    EXPECT_EQ(Value(m_angle), L"90.000");

    // The angle reads in the unit its list names.
    ChooseUnit(m_angle, 1);
    EXPECT_EQ(angle->GetUnit(), DTUnitDegreeMinSec);
    EXPECT_EQ(Value(m_angle), L"90\u00B00'0\"");
    ChooseUnit(m_angle, 0);
    EXPECT_EQ(Value(m_angle), L"90.000");
}

}  // namespace
