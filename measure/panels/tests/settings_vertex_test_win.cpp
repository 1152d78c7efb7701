// The point editor over a real image: point selection and stepping, the
// label, kinds whose points are not edited, the two coordinate systems.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/WndSettingsVertex.h"
#include "Qeno/QenoControls.h"
#include "measure/elements/tests/view_fixture_win.h"

#include <memory>

namespace {

// Attaches the point editor to a panel described in XML and runs it against an image on a real
// view. The tests give the panel an image and an element, press its buttons by sending WM_COMMAND,
// then compare the edit boxes and labels with the element's own points. With no element given, the
// panel edits the image's calibration ruler. m_config.m_nLocatePx selects whether coordinates
// appear in pixels or in scaled values.
class VertexPanel : public panels_test::PanelOnViewTest {
protected:
    std::string WindowsXml() const override
    {
        // The ids here must agree with the CWndSettingsVertex constants the tests use. Id 2 occurs
        // twice without a clash: m_holder finds the panel by it, m_panel finds the point label.
        return panels_test::HolderXml(
            "  <Points Class='WINDOW' CommandID='2' X='0' Y='0' Width='300' Height='200'>"
            "    <Next Class='BUTTON' CommandID='1' X='0' Y='0' Width='40' Height='20'/>"
            "    <PointLabel Class='STATIC' CommandID='2' X='40' Y='0' Width='100' Height='20'/>"
            "    <NameLabel Class='STATIC' CommandID='3' X='140' Y='0' Width='100' Height='20'/>"
            "    <X Class='EDIT' CommandID='5' X='0' Y='30' Width='60' Height='20'/>"
            "    <XMinus Class='BUTTON' CommandID='6' X='60' Y='30' Width='20' Height='20'/>"
            "    <XPlus Class='BUTTON' CommandID='7' X='80' Y='30' Width='20' Height='20'/>"
            "    <Y Class='EDIT' CommandID='9' X='0' Y='60' Width='60' Height='20'/>"
            "    <YMinus Class='BUTTON' CommandID='10' X='60' Y='60' Width='20' Height='20'/>"
            "    <YPlus Class='BUTTON' CommandID='11' X='80' Y='60' Width='20' Height='20'/>"
            "    <Apply Class='BUTTON' CommandID='12' X='0' Y='90' Width='40' Height='20'/>"
            "    <Pixel Class='BUTTON' CommandID='13' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='40' Y='90'"
            "        Width='40' Height='20'/>"
            "  </Points>",
            "<Vertex Text='Point'/>");
    }
    void SetUp() override
    {
        // Calls PanelTest::SetUp() directly, so the view is opened by the next step with this
        // fixture's own arguments. ASSERT_NO_FATAL_FAILURE is needed there because a fatal
        // assertion inside a helper returns only from that helper.
        PanelTest::SetUp();
        // The frame has no view for this panel.
        ASSERT_NO_FATAL_FAILURE(OpenPanelView(&m_quiet, false));
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
    }
    HWND Item(int id) { return m_panel.FindControl(id)->m_hWnd; }
    // Reads the window text of an edit box; text beyond 63 characters would be cut.
    std::wstring Text(int id)
    {
        wchar_t text[64] = L"";
        ::GetWindowTextW(Item(id), text, 64);
        return text;
    }
    // A skinned label keeps its text itself.
    std::wstring Label(int id) { return m_panel.FindControl(id)->GetText(); }
    // Sends the notification straight to the panel with no control handle, so the panel has to act
    // on the id alone. The button itself is not pressed, and an automatic check box does not
    // toggle by itself.
    void Command(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return ::IsWindowEnabled(Item(id)) != 0; }

    CWndSettingsVertex m_panel;
};

TEST_F(VertexPanel, PointsAreClampedAndWrap)
{
    CDTDraw* rectangle = Drag(9, 100, 250, 200, 300);
    ASSERT_NE(rectangle, nullptr);
    m_panel.SetImage(image);
    m_panel.SetElement(rectangle);
    const int n = rectangle->GetPointCount();
    // With a single point the last and the first would be the same, and wrapping could not be told
    // from staying put.
    ASSERT_GE(n, 2);
    EXPECT_EQ(Label(CWndSettingsVertex::kPointLabelId), L"Point: 1");

    // An index past the end is clamped to the last point. With n = 4, asking for 7 selects index
    // 3, and the label, which counts from one, shows 4.
    m_panel.SelectPoint(n + 3);
    EXPECT_EQ(m_panel.GetPointIndex(), n - 1);
    EXPECT_EQ(Label(CWndSettingsVertex::kPointLabelId), L"Point: " + std::to_wstring(n));
    // Next on the last point goes round to index 0.
    Command(CWndSettingsVertex::kNextId);
    EXPECT_EQ(m_panel.GetPointIndex(), 0);
    EXPECT_EQ(Label(CWndSettingsVertex::kPointLabelId), L"Point: 1");
    EXPECT_TRUE(Enabled(CWndSettingsVertex::kApplyId));
}

TEST_F(VertexPanel, StepsApplyAndCoordinateSystems)
{
    // Set before SetImage() so that the panel shows pixels from the start.
    m_config.m_nLocatePx = 1;
    m_panel.SetImage(image);  // nothing selected: the calibration ruler
    CDTDraw* ruler = image->GetRuler();
    ASSERT_EQ(m_panel.GetElement(), ruler);
    ASSERT_GE(ruler->GetPointCount(), 1);
    ruler->SetPointPixel(0, 40.0f, 50.0f);
    // The point was changed directly on the ruler, behind the panel's back, so the panel is told
    // to read it again.
    m_panel.ShowPoint();
    EXPECT_EQ(Text(CWndSettingsVertex::kXEditId), L"40.000");
    EXPECT_EQ(Text(CWndSettingsVertex::kYEditId), L"50.000");

    // One press moves the point by one pixel: x from 40 to 41 here, y from 50 to 49 below.
    Command(CWndSettingsVertex::kXPlusId);
    Command(CWndSettingsVertex::kYMinusId);
    float x = 0, y = 0;
    ruler->GetPointPixel(0, &x, &y);
    EXPECT_FLOAT_EQ(x, 41.0f);
    EXPECT_FLOAT_EQ(y, 49.0f);
    EXPECT_EQ(Text(CWndSettingsVertex::kXEditId), L"41.000");

    // Apply with an empty y changes nothing.
    ::SetWindowTextW(Item(CWndSettingsVertex::kXEditId), L"70");
    ::SetWindowTextW(Item(CWndSettingsVertex::kYEditId), L"");
    // Both boxes must hold a number. The 70 typed for x is not applied on its own, so x stays 41.
    Command(CWndSettingsVertex::kApplyId);
    ruler->GetPointPixel(0, &x, &y);
    EXPECT_FLOAT_EQ(x, 41.0f);
    ::SetWindowTextW(Item(CWndSettingsVertex::kYEditId), L"80");
    // Only y was filled in since the refused Apply. The 70 still has to be in the x box for the
    // point to become (70, 80).
    Command(CWndSettingsVertex::kApplyId);
    ruler->GetPointPixel(0, &x, &y);
    EXPECT_FLOAT_EQ(x, 70.0f);
    EXPECT_FLOAT_EQ(y, 80.0f);

    // The pixel check converts what is shown, not the point.
    image->SetScale(0.5);
    Command(CWndSettingsVertex::kPixelId);
    EXPECT_EQ(m_config.m_nLocatePx, 0);
    float vx = 0, vy = 0;
    // The expected text is built from the ruler's own value, so the test does not fix how the 0.5
    // scale enters the conversion.
    ruler->GetPointValue(0, &vx, &vy);
    wchar_t shown[64];
    std::swprintf(shown, 64, L"%.3f", vx);
    EXPECT_EQ(Text(CWndSettingsVertex::kXEditId), shown);
    ruler->GetPointPixel(0, &x, &y);
    EXPECT_FLOAT_EQ(x, 70.0f);
    EXPECT_FLOAT_EQ(y, 80.0f);
    // The second press returns to pixels, and 70.000 shows that nothing was lost on the way
    // through scaled values.
    Command(CWndSettingsVertex::kPixelId);
    EXPECT_EQ(m_config.m_nLocatePx, 1);
    EXPECT_EQ(Text(CWndSettingsVertex::kXEditId), L"70.000");
}

TEST_F(VertexPanel, TextElementsKeepTheirPointsButShowTheirName)
{
    // The text tool takes its text from the view, so this comes before the drag that creates the
    // element.
    view->SetToolText(L"note");
    CDTDraw* text = Drag(lensmark::kToolCodeText, 100, 250, 200, 300);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetType(), lensmark::kToolCodeText);
    m_panel.SetImage(image);
    m_panel.SetElement(text);
    EXPECT_FALSE(Enabled(CWndSettingsVertex::kApplyId));
    EXPECT_FALSE(Enabled(CWndSettingsVertex::kXEditId));
    EXPECT_FALSE(Enabled(CWndSettingsVertex::kNextId));
    // GetName() may return null, which must not reach the string comparison; an empty label is
    // expected then.
    EXPECT_EQ(Label(CWndSettingsVertex::kNameLabelId), text->GetName() ? text->GetName() : L"");

    // Back to no element: the ruler, editable again.
    m_panel.SetElement(nullptr);
    // Clearing the element falls back to the ruler, just as SetImage() does with no selection.
    EXPECT_EQ(m_panel.GetElement(), image->GetRuler());
    EXPECT_TRUE(Enabled(CWndSettingsVertex::kApplyId));

    // Without an image there is no ruler to fall back to, so editing is switched off.
    m_panel.SetImage(nullptr);
    EXPECT_FALSE(Enabled(CWndSettingsVertex::kApplyId));
}

}  // namespace
