// The layers panel over a real drawing surface: rows follow the image's
// elements, the buttons follow the selection, deleting and hiding go
// through the image, styles go to the element or to the defaults.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/WndLayers.h"
#include "Panels/WndRuler.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickers.h"
#include "measure/elements/tests/view_fixture_win.h"

#include <memory>

namespace {

// The main frame's drawing-surface observer, as far as this panel goes.
class LayersObserver : public CDirectUIMeasureObserver {
public:
    // Null until the fixture has attached the panel and again once teardown starts; the three
    // handlers drop their events while it is null.
    CWndLayers* panel = nullptr;
    void OnElementAdded(CDTElement* element) override
    {
        if (panel)
            panel->AddElement(element);
    }
    void OnElementSelected(CDTElement* element) override
    {
        if (panel)
            panel->Select(element);
    }
    void OnElementRemoved(CDTElement* element) override
    {
        if (panel)
            panel->RemoveElement(element);
    }
};

// Gives each test a fresh holder window, drawing surface and panel. The observer is the link back
// from the image: a test or a button changes the image, the image reports it, and the observer
// passes it to the panel that the test then reads.
class LayersPanel : public panels_test::PanelOnViewTest {
protected:
    // The ids are looked up per parent: 2 in the holder is the panel's window while 2 in the panel
    // is the weight button, and 4 is the bottom bar in the holder but the font button in the
    // panel.
    std::string WindowsXml() const override
    {
        return panels_test::HolderXml(
            "  <Layers Class='WINDOW' CommandID='2' X='0' Y='0' Width='220' Height='300'>"
            "    <C1 Class='BUTTONCOLOR' CommandID='1' X='0' Y='40' Width='40' Height='20'/>"
            "    <C2 Class='BUTTONWEIGHT' CommandID='2' X='40' Y='40' Width='40' Height='20'/>"
            "    <C3 Class='BUTTONCOLOR' CommandID='3' X='80' Y='40' Width='40' Height='20'/>"
            "    <C4 Class='BUTTONFONT' CommandID='4' X='120' Y='40' Width='40' Height='20'/>"
            "    <C5 Class='BUTTON' CommandID='5' X='0' Y='70' Width='40' Height='20'/>"
            "    <C6 Class='BUTTON' CommandID='6' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='40' Y='70'"
            "        Width='40' Height='20'/>"
            "    <C7 Class='BUTTON' CommandID='7' X='80' Y='70' Width='40' Height='20'/>"
            "    <C8 Class='WINDOW' CommandID='8' X='0' Y='100' Width='220' Height='200'/>"
            "  </Layers>"
            "  <HBar Class='WINDOW' CommandID='4' X='0' Y='400' Width='300' Height='20'/>");
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        // A fatal assertion only leaves the function it stands in, so without this wrapper a
        // failed OpenPanelView would let the setup go on with no view.
        ASSERT_NO_FATAL_FAILURE(OpenPanelView(&m_observer));
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
        // Connected last, so events raised while the view opens never reach a panel that has no
        // window yet.
        m_observer.panel = &m_panel;
    }
    void TearDown() override
    {
        // Must come before the base teardown, so that elements going away with the view are not
        // reported to the panel.
        m_observer.panel = nullptr;
        PanelOnViewTest::TearDown();
    }
    // Sends the click notice straight to the panel and returns when it is handled. The button's
    // enabled state is not consulted, so a test can also run the command of a disabled button.
    void Command(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return ::IsWindowEnabled(m_panel.FindControl(id)->m_hWnd) != 0; }
    template <class T>
    T* Control(int id)
    {
        // Yields null if the id belongs to a control of another class; the tests use the result
        // unchecked, so the type must match the class in the XML.
        return dynamic_cast<T*>(m_panel.FindControl(id));
    }

    LayersObserver m_observer;
    CWndLayers m_panel;
};

TEST_F(LayersPanel, ImageWithOnlyItsFirstElementListsNothing)
{
    // The configuration's defaults are on the buttons from the start.
    EXPECT_EQ(Control<CColorButton>(1)->GetColor(), m_config.m_nMeasureColor);
    EXPECT_EQ(Control<CFontButton>(4)->GetValue(), m_config.m_nTextWeight);
    ASSERT_EQ(image->GetChildCount(), 1);
    m_panel.SetImage(image);
    // The image's one child is the calibration ruler, which gets no row.
    EXPECT_EQ(m_panel.GetList().GetItemCount(), 0);
    // The image's selection (its calibration ruler) reaches the panel.
    EXPECT_EQ(m_panel.GetElement(), reinterpret_cast<CDTElement*>(image->GetRuler()));
}

TEST_F(LayersPanel, RowsFollowTheImageAndTheSelection)
{
    CDTDraw* a = Drag(3, 100, 250, 200, 250);
    CDTDraw* b = Drag(3, 100, 300, 200, 300);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    m_panel.SetImage(image);
    CWndListEx& list = m_panel.GetList();
    ASSERT_EQ(list.GetItemCount(), 2);
    // The cast to CDTElement comes first because a base pointer may differ in address from the
    // derived one, and the row holds the base pointer as a number.
    EXPECT_EQ(list.GetItem(0)->m_data, reinterpret_cast<LONG_PTR>(static_cast<CDTElement*>(a)));
    EXPECT_EQ(list.GetItem(0)->m_text, a->GetName());

    // A row clicked selects the element in the image, which comes back.
    Click(list.m_hWnd, WM_LBUTTONDOWN, 20, 24 + 5);
    ::ReleaseCapture();
    // The click at y = 29 falls 5 pixels into the second row, which is b's.
    EXPECT_EQ(image->GetSelected(), static_cast<CDTElement*>(b));
    EXPECT_EQ(m_panel.GetElement(), static_cast<CDTElement*>(b));
    EXPECT_TRUE(Enabled(5));
    EXPECT_TRUE(Enabled(6));

    // Hide and show through the check button.
    Command(6);
    EXPECT_FALSE(b->IsVisible());
    // Checked means hidden; the second command brings the element back.
    EXPECT_TRUE(Control<QenoButton>(6)->GetCheck());
    Command(6);
    EXPECT_TRUE(b->IsVisible());
}

TEST_F(LayersPanel, CalibrationRulerCannotBeDeletedOrHidden)
{
    m_panel.SetImage(image);
    CDTElement* ruler = reinterpret_cast<CDTElement*>(image->GetRuler());
    image->SelectElement(ruler);
    ASSERT_EQ(m_panel.GetElement(), ruler);
    EXPECT_FALSE(Enabled(5));
    EXPECT_TRUE(Enabled(6));
    // The state before the command is kept for comparison, so the test assumes nothing about
    // whether the ruler starts visible.
    const int visible = ruler->IsVisible();
    const bool checked = Control<QenoButton>(6)->GetCheck();
    Command(6);
    EXPECT_EQ(ruler->IsVisible(), visible);
    EXPECT_EQ(Control<QenoButton>(6)->GetCheck(), checked);
    Command(5);
    // Delete is disabled here, yet the command still arrives, so the panel's handler itself has to
    // refuse it.
    EXPECT_EQ(image->GetChild(0), ruler);
}

TEST_F(LayersPanel, WeightsAreLimitedAndStored)
{
    CDTDraw* a = Drag(3, 100, 250, 200, 250);
    ASSERT_NE(a, nullptr);
    m_panel.SetImage(image);
    image->SelectElement(a);
    // The range up to 100 leaves room for 70, so the 64 below is not the button's own limit.
    Control<CWeightButton>(2)->SetRange(1, 100);
    Control<CWeightButton>(2)->SetWeight(70);
    Command(2);
    EXPECT_EQ(a->GetLineWeight(), 64);
    // The default takes the limited value too, even though an element is selected.
    EXPECT_EQ(m_config.m_nPenWeight, 64);
}

TEST_F(LayersPanel, TextColourBecomesTheDefaultOnlyWithoutASelection)
{
    CDTDraw* a = Drag(3, 100, 250, 200, 250);
    ASSERT_NE(a, nullptr);
    m_panel.SetImage(image);
    image->SelectElement(nullptr);
    ASSERT_EQ(m_panel.GetElement(), nullptr);
    EXPECT_FALSE(Enabled(5));
    Control<CColorButton>(3)->SetColor(0xFF112233u);
    Command(3);
    EXPECT_EQ(m_config.m_nTextColor, 0xFF112233u);

    image->SelectElement(a);
    Control<CColorButton>(3)->SetColor(0xFF445566u);
    Command(3);
    EXPECT_EQ(a->GetTextColor(), 0xFF445566u);
    // Still the colour from the first half; using two different colours makes a write to the wrong
    // place show up.
    EXPECT_EQ(m_config.m_nTextColor, 0xFF112233u);
}

TEST_F(LayersPanel, DeleteWithoutSelectedRowsDeletesOnlyThePanelsElement)
{
    CDTDraw* a = Drag(3, 100, 250, 200, 250);
    CDTDraw* b = Drag(3, 100, 300, 200, 300);
    ASSERT_NE(b, nullptr);
    m_panel.SetImage(image);
    image->SelectElement(a);
    // Selecting by the image marks the row; clear the row marks by hand.
    for (int i = 0; i < m_panel.GetList().GetItemCount(); ++i)
        m_panel.GetList().GetItem(i)->m_selected = 0;
    // With no row marked the command falls back on the panel's current element, a. Three children
    // become two: the ruler at 0 and b at 1.
    Command(5);
    ASSERT_EQ(image->GetChildCount(), 2);
    EXPECT_EQ(image->GetChild(1), static_cast<CDTElement*>(b));
    EXPECT_EQ(m_panel.GetList().GetItemCount(), 1);

    // Delete all: every listed element.
    image->SelectElement(b);
    Drag(3, 100, 350, 200, 350);
    // Only b is selected while two elements are listed, so the next command has to go by the list
    // and not by the selection.
    image->SelectElement(b);
    Command(7);
    // The ruler remains, since it was never listed.
    EXPECT_EQ(image->GetChildCount(), 1);
    EXPECT_EQ(m_panel.GetList().GetItemCount(), 0);
}

// The bottom bar's zoom buttons act on the drawing surface's image, which
// is held to 0.2 .. 10.
TEST_F(LayersPanel, ZoomButtonsStepTheImageWithinItsLimits)
{
    CWndHorizontalRuler bar;
    ASSERT_TRUE(bar.AttachToControl(m_holder.FindControl(4), &m_holder));
    auto press = [&](int id) { ::SendMessageW(bar.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    // Close enough to the lower limit that one step out would pass it: 0.25 ends at exactly 0.2,
    // and below 9.95 ends at 10 in the same way.
    image->SetZoom(2, 0.25f);
    press(CWndHorizontalRuler::kZoomOutId);
    EXPECT_FLOAT_EQ(image->GetZoom(), 0.2f);
    EXPECT_EQ(image->GetViewMode(), 2);
    image->SetZoom(2, 9.95f);
    press(CWndHorizontalRuler::kZoomInId);
    EXPECT_FLOAT_EQ(image->GetZoom(), 10.0f);
    // One entry for each of the two zoom presses, both naming the same image.
    EXPECT_EQ(m_frame.m_shown, (std::vector<int>{116, 116}));
    EXPECT_EQ(m_frame.m_zoomImages, (std::vector<CDTImage*>{image, image}));

    // Starts in mode 1, so the two presses of the fit button show it switching to 0 and back to 1,
    // where the zoom is 1.
    image->SetZoom(1, 0.0f);
    press(CWndHorizontalRuler::kFitId);
    EXPECT_EQ(image->GetViewMode(), 0);
    press(CWndHorizontalRuler::kFitId);
    EXPECT_EQ(image->GetViewMode(), 1);
    EXPECT_FLOAT_EQ(image->GetZoom(), 1.0f);
    EXPECT_EQ(m_frame.m_shown.size(), 2u);  // the shown settings panel stays
}

}  // namespace
