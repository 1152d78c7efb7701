// The settings host over a real surface: one panel shown at a time, asked
// for by identifier or by the kind of the selected element, and the image and
// element handed to every panel that takes them.
#include "panels_test_util_win.h"

#include "Configuration.h"
#include "DTDraw.h"
#include "DTImage.h"
#include "DirectUI.h"
#include "Panels/WndDetail.h"
#include "Panels/WndProcess.h"
#include "Panels/WndTool.h"
#include "Qeno/QenoControls.h"

#include <memory>

namespace {

class QuietObserver : public CDirectUIMeasureObserver {
public:
    void OnElementAdded(CDTElement*) override {}
    void OnElementSelected(CDTElement*) override {}
};

std::string Placeholder(int id, const std::string& controls = "") {
    // All in one place; only the zoom panel starts shown.
    const std::string style = id == CWndDetail::kZoom ? "WS_CHILD|WS_VISIBLE" : "WS_CHILD";
    return "<P" + std::to_string(id) + " Class='WINDOW' CommandID='" + std::to_string(id) + "' Style='" + style +
           "' X='0' Y='0' Width='400' Height='110'>" + controls + "</P" + std::to_string(id) + ">";
}

std::string Control(const char* name, const char* kind, int id, int x, int y) {
    return std::string("<") + name + " Class='" + kind + "' CommandID='" + std::to_string(id) + "' X='" +
           std::to_string(x) + "' Y='" + std::to_string(y) + "' Width='40' Height='20'/>";
}

std::string Check(const char* name, int id, int x) {
    return std::string("<") + name + " Class='BUTTON' CommandID='" + std::to_string(id) +
           "' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='" + std::to_string(x) + "' Y='0' Width='30' Height='20'/>";
}

class DetailHost : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override {
        const std::string ruler = Check("Lock", 2, 0) + Control("Calibrate", "BUTTON", 3, 40, 0) +
                                  Control("Length", "EDIT", 4, 80, 0) + Control("Power", "BUTTON", 5, 0, 30) +
                                  Control("PowerEdit", "EDIT", 6, 40, 30) + Control("Reference", "BUTTON", 7, 0, 60) +
                                  Control("ReferenceEdit", "EDIT", 8, 40, 60);
        const std::string length = Check("Lock", 2, 0) + Check("Result", 3, 30) + Check("Plain", 5, 60) +
                                   Check("Marked", 4, 90) + Check("Points", 6, 120) +
                                   Control("Value", "EDIT", 102, 0, 60);
        std::string panels;
        for (int id = CWndDetail::kRuler; id <= CWndDetail::kEffect; ++id)
            panels += Placeholder(id, id == CWndDetail::kRuler ? ruler : id == CWndDetail::kLength ? length : "");
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Detail Class='WINDOW' CommandID='2' X='0' Y='0' Width='700' Height='150'>" +
               panels +
               "    <Strip Class='WINDOW' CommandID='119' X='400' Y='0' Width='300' Height='110'/>"
               "    <ImageTool Class='WINDOW' CommandID='120' X='0' Y='110' Width='700' Height='40'/>"
               "  </Detail>"
               "</Holder>"
               "</Windows>";
    }
    void SetUp() override {
        PanelTest::SetUp();
        g_pConfiguration = &m_config;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PanelsTestDetailViewParent";
        RegisterClassW(&wc);
        m_viewParent = CreateWindowExW(0, wc.lpszClassName, L"view", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                       wc.hInstance, nullptr);
        ASSERT_NE(m_viewParent, nullptr);
        m_view = std::make_unique<CDirectUI>();
        m_view->SetObserver(&m_observer);
        ASSERT_NE(m_view->Create(nullptr, m_viewParent), nullptr);
        m_image = new CDTImage();
        RECT rc{0, 0, 0, 0};
        ASSERT_EQ(m_image->Attach(m_view.get(), nullptr, L"picture", &rc), 0);
        m_view->SetImage(m_image, 1);
        std::vector<uint32_t> pixels(600 * 300, 0xFF808080u);
        m_image->ShowImage(pixels.data(), 600, 300, 600 * 4, nullptr);
        m_image->SetZoom(1, 0);
        m_frame.m_surface = m_view.get();
        ASSERT_TRUE(m_host.AttachToControl(m_holder.FindControl(2), &m_holder));
    }
    void TearDown() override {
        if (m_view && m_view->GetWindow()) m_view->SetTool(13);
        if (m_view && m_image) m_view->RemoveImage(m_image);
        delete m_image;
        m_image = nullptr;
        if (m_viewParent) ::DestroyWindow(m_viewParent);
        m_view.reset();
        g_pConfiguration = nullptr;
        PanelTest::TearDown();
    }

    bool Shown(int id) { return (::GetWindowLongW(m_host.FindControl(id)->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }
    // The settings panels shown now.
    std::vector<int> ShownPanels() {
        std::vector<int> shown;
        for (int id = CWndDetail::kRuler; id <= CWndDetail::kEffect; ++id)
            if (Shown(id)) shown.push_back(id);
        return shown;
    }
    void Click(int x, int y) {
        HWND w = m_view->GetWindow();
        ::SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    CDTDraw* LastElement() {
        const int count = m_image->GetChildCount();
        return count > 0 ? dynamic_cast<CDTDraw*>(m_image->GetChild(count - 1)) : nullptr;
    }

    CConfiguration m_config;
    QuietObserver m_observer;
    HWND m_viewParent = nullptr;
    std::unique_ptr<CDirectUI> m_view;
    CDTImage* m_image = nullptr;
    CWndDetail m_host;
};

TEST_F(DetailHost, ShowsOnePanelAtATime) {
    // The zoom panel is current from the start; asking for it changes nothing.
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kZoom);
    m_host.ShowPanel(CWndDetail::kZoom);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kZoom});

    for (int id : {CWndDetail::kAwb, CWndDetail::kEffect, CWndDetail::kText, CWndDetail::kLength}) {
        m_host.ShowPanel(id);
        EXPECT_EQ(m_host.GetCurrentId(), id);
        EXPECT_EQ(ShownPanels(), std::vector<int>{id});
    }
    // An identifier without a placeholder keeps the panel shown.
    m_host.ShowPanel(99);
    m_host.ShowPanel(130);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kLength);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kLength});
    // The strip and the image tool bar stay shown throughout.
    EXPECT_TRUE(Shown(CWndDetail::kImageList));
    EXPECT_TRUE(Shown(CWndDetail::kImageTool));
}

TEST_F(DetailHost, RulerPanelAskedForAgainOnlyLaysItselfOut) {
    m_host.SetImage(m_image);
    m_host.ShowPanel(CWndDetail::kRuler);
    ASSERT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kRuler});
    HWND length = m_host.GetRuler().FindControl(CWndSettingsRuler::kLengthId)->m_hWnd;
    HWND reference = m_host.GetRuler().FindControl(CWndSettingsRuler::kReferenceId)->m_hWnd;
    EXPECT_TRUE(::GetWindowLongW(length, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(::GetWindowLongW(reference, GWL_STYLE) & WS_VISIBLE);

    // The tool bar's reference step switches the mode and asks again.
    m_host.GetRuler().m_nMode = CWndSettingsRuler::kReferenceMode;
    m_host.ShowPanel(CWndDetail::kRuler);
    EXPECT_FALSE(::GetWindowLongW(length, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(::GetWindowLongW(reference, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kRuler});
}

TEST_F(DetailHost, SelectedElementReachesThePanelsAndShowsItsKindsPanel) {
    m_host.SetImage(m_image);
    EXPECT_EQ(m_host.GetRuler().GetImage(), m_image);
    for (int id = CWndDetail::kLength; id <= CWndDetail::kArea; ++id)
        EXPECT_EQ(m_host.GetMeasure(id).GetImage(), m_image) << id;

    // An arc is a circle kind: the circle panel.
    m_view->SetTool(7);
    Click(140, 190);
    Click(240, 190);
    Click(190, 140);
    m_view->SetTool(13);
    CDTDraw* arc = LastElement();
    ASSERT_NE(arc, nullptr);
    ASSERT_EQ(arc->GetType(), 7);
    m_host.SetElement(arc);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kCircle);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kCircle});
    for (int id = CWndDetail::kLength; id <= CWndDetail::kArea; ++id)
        EXPECT_EQ(m_host.GetMeasure(id).GetElement(), arc) << id;
    EXPECT_EQ(m_host.GetVertex().GetElement(), arc);

    // None selected: the panels hear of it (the point editor falls back to
    // the ruler), the shown panel stays.
    m_host.SetElement(nullptr);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kCircle);
    EXPECT_EQ(m_host.GetMeasure(CWndDetail::kLength).GetElement(), nullptr);
    EXPECT_EQ(m_host.GetVertex().GetElement(), m_image->GetRuler());
}

TEST_F(DetailHost, ElementChangesRefreshTheShownValue) {
    m_view->SetTool(1);
    HWND w = m_view->GetWindow();
    ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 260));
    ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 260));
    ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(300, 260));
    m_view->SetTool(13);
    CDTDraw* line = LastElement();
    ASSERT_NE(line, nullptr);
    m_host.SetElement(line);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kLength);
    HWND value = m_host.GetMeasure(CWndDetail::kLength).FindControl(CWndSettingsMeasure::kValueId)->m_hWnd;
    ::SetWindowTextW(value, L"stale");
    m_host.OnElementChanged(-1);
    wchar_t text[64] = L"";
    ::GetWindowTextW(value, text, 64);
    wchar_t expected[64];
    std::swprintf(expected, 64, L"%.3f", line->GetResult());
    EXPECT_STREQ(text, expected);
}

TEST(DetailKinds, EveryElementKindHasItsPanel) {
    const int panels[] = {100, 101, 102, 103, 104, 105, 106, 106, 107, 108, 109, 110, 111};
    for (int kind = 0; kind < 13; ++kind) EXPECT_EQ(CWndDetail::PanelOfKind(kind), panels[kind]) << kind;
    EXPECT_EQ(CWndDetail::PanelOfKind(13), 0);
    EXPECT_EQ(CWndDetail::PanelOfKind(-1), 0);
}

// Stands where the main frame will: hands the body's settings host what the
// tool bar, the render area and the drawing surface report.
class BodyFrame : public panels_test::CTestFrame, public CDirectUIMeasureObserver {
public:
    CWndProcess body;
    CWndDetail* GetSettingsHost() override { return &body.GetHost(); }
    void SetDirectUI(CDirectUI* surface) override { m_surface = surface; }
    void ShowPanel(int id) override {
        CTestFrame::ShowPanel(id);
        body.GetHost().ShowPanel(id);
    }
    void SetZoomImage(CDTImage* image) override { body.GetHost().SetZoomImage(image); }
    void OnElementAdded(CDTElement*) override {}
    void OnElementSelected(CDTElement* element) override {
        body.GetHost().SetElement(dynamic_cast<CDTDraw*>(element));
    }
    void OnImageAttached(CDTImage* image) override { body.GetHost().SetImage(image); }
    void OnElementChanged(int index) override { body.GetHost().OnElementChanged(index); }
};

class MeasuringView : public qeno_test::WidgetTest {
protected:
    void SetUp() override {
        g_pConfiguration = &m_config;
        SetPanelFrame(&m_frame);
        QenoUI* skin = QenoUI::GetInstance();
        skin->SetLanguage(1033);
        skin->Open(qeno_test::ProjectSkinPath().c_str());
        m_top = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1000, 740, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_top, nullptr);
        RECT bar = {0, 0, 1000, 32};
        ASSERT_NE(m_tool.Create(nullptr, m_top, &bar, L"Tool"), nullptr);
        RECT rc = {0, 32, 1000, 732};
        CWndProcess& body = m_frame.body;
        body.GetRender().SetObserver(&m_frame);
        ASSERT_NE(body.Create(nullptr, m_top, &rc, L"Process"), nullptr);
        body.SendMessage(WM_PANEL_INIT, reinterpret_cast<WPARAM>(body.m_hWnd), 0);
        m_tool.SendMessage(WM_PANEL_INIT, reinterpret_cast<WPARAM>(m_tool.m_hWnd), 0);
        ASSERT_NE(m_frame.m_surface, nullptr);

        m_image = new CDTImage();
        RECT none{0, 0, 0, 0};
        ASSERT_EQ(m_image->Attach(m_frame.m_surface, nullptr, L"picture", &none), 0);
        m_frame.m_surface->SetImage(m_image, 1);
        std::vector<uint32_t> pixels(600 * 400, 0xFF808080u);
        m_image->ShowImage(pixels.data(), 600, 400, 600 * 4, nullptr);
        m_image->SetZoom(1, 0);
        m_frame.body.GetHost().SetImage(m_image);
    }
    void TearDown() override {
        if (CDirectUI* surface = m_frame.m_surface) {
            surface->SetTool(13);
            if (m_image != nullptr) surface->RemoveImage(m_image);
        }
        delete m_image;
        if (m_top != nullptr) ::DestroyWindow(m_top);
        SetPanelFrame(nullptr);
        g_pConfiguration = nullptr;
        WidgetTest::TearDown();
    }
    void Press(int id) { m_tool.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    CConfiguration m_config;
    BodyFrame m_frame;
    CWndTool m_tool;
    HWND m_top = nullptr;
    CDTImage* m_image = nullptr;
};

TEST_F(MeasuringView, LengthDrawnWithTheToolBarShowsItsValueInItsPanel) {
    CWndDetail& host = m_frame.body.GetHost();
    // The tool bar starts on the selection tool and the grid panel.
    EXPECT_EQ(host.GetCurrentId(), CWndDetail::kGrid);

    Press(8);  // length
    EXPECT_EQ(host.GetCurrentId(), CWndDetail::kLength);
    HWND w = m_frame.m_surface->GetWindow();
    ::SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(100, 200));
    ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
    ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
    ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    // The image's own ruler is there too; the new element is the length.
    CDTDraw* line = nullptr;
    for (int i = 0; i < m_image->GetChildCount(); ++i) {
        CDTDraw* element = dynamic_cast<CDTDraw*>(m_image->GetChild(i));
        if (element != nullptr && element->GetType() == 1) line = element;
    }
    ASSERT_NE(line, nullptr);

    // Selecting it (as the surface reports) hands it to the panels.
    m_frame.OnElementSelected(line);
    CWndSettingsMeasure& panel = host.GetMeasure(CWndDetail::kLength);
    EXPECT_EQ(panel.GetElement(), line);
    wchar_t expected[32], shown[32] = L"";
    std::swprintf(expected, 32, L"%.3f", line->GetResult());
    ::GetWindowTextW(panel.FindControl(CWndSettingsMeasure::kValueId)->m_hWnd, shown, 32);
    EXPECT_GT(line->GetResult(), 0.0);
    EXPECT_STREQ(shown, expected);

    // The ruler button: the ruler panel in its reference-length layout.
    Press(7);
    EXPECT_EQ(host.GetCurrentId(), CWndDetail::kRuler);
    EXPECT_EQ(host.GetRuler().m_nMode, CWndSettingsRuler::kReferenceMode);
    EXPECT_TRUE(::GetWindowLongW(host.GetRuler().FindControl(CWndSettingsRuler::kReferenceId)->m_hWnd, GWL_STYLE) &
                WS_VISIBLE);
}

}  // namespace
