// The view settings panels over a real surface: the drawing defaults and
// grid, the grid colour, the zoom with a video's controls, the text tool's
// text and the clip-art tool's picture.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTText.h"
#include "measure/elements/DirectUI.h"
#include "Panels/WndSettingsView.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickers.h"
#include "measure/capture/VelCamera.h"

#include <commctrl.h>

namespace {

// Writes one 40 by 20 control element, leaving out the Style attribute when style is null. Strings
// are inserted without escaping, so they must not contain quotes or markup characters.
std::string Control(const char* name, const char* cls, int id, int x, int y, const char* style = nullptr)
{
    std::string out = std::string("<") + name + " Class='" + cls + "' CommandID='" + std::to_string(id) + "' X='" +
                      std::to_string(x) + "' Y='" + std::to_string(y) + "' Width='40' Height='20'";
    if (style != nullptr)
        out += std::string(" Style='") + style + "'";
    return out + "/>";
}

const char* kCheck = "WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX";

// Wraps controls in a 400 by 60 panel window. The tag gets a leading P because an XML element name
// cannot start with a digit.
std::string Panel(int id, int y, const std::string& controls)
{
    return "<P" + std::to_string(id) + " Class='WINDOW' CommandID='" + std::to_string(id) + "' X='0' Y='" +
           std::to_string(y) + "' Width='400' Height='60'>" + controls + "</P" + std::to_string(id) + ">";
}

// Hosts five settings panels in one holder, stacked at 60-pixel steps and found by their ids. The
// Direct3D surface is shared by the whole suite, while the image, the configuration and the
// surface defaults are renewed for each test. A test declares its panel as a local and attaches
// it, so the panel is gone before TearDown() deletes the image. Commands are sent as messages, and
// results are read from the surface, the configuration and the controls.
class ViewPanels : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>" +
               Panel(113, 0,
                     Control("Fill", "BUTTON", 1, 0, 0, kCheck) + Control("Result", "BUTTON", 2, 40, 0, kCheck) +
                         Control("Marked", "BUTTON", 3, 80, 0, kCheck) + Control("Plain", "BUTTON", 4, 120, 0, kCheck) +
                         Control("Weight", "BUTTONWEIGHT", 6, 160, 0) + Control("Colour", "BUTTONCOLOR", 7, 200, 0) +
                         Control("Grid", "BUTTON", 8, 240, 0, kCheck)) +
               Panel(112, 60, Control("Colour", "BUTTONVGACOLOR", 1, 0, 0)) +
               Panel(116, 120,
                     Control("Item1", "BUTTON", 1, 0, 0) + Control("Zoom", "STATIC", 3, 40, 0) +
                         "<Slider Class='SLIDER' CommandID='4' X='80' Y='0' Width='200' Height='16'/>" +
                         Control("Size", "STATIC", 5, 0, 20) + Control("Time", "STATIC", 6, 40, 20) +
                         "<Position Class='PROGRESS' CommandID='7' X='80' Y='20' Width='200' Height='16'/>" +
                         Control("Play", "BUTTON", 8, 280, 20) + Control("Pause", "BUTTON", 9, 320, 20)) +
               Panel(111, 180,
                     Control("Lock", "BUTTON", 2, 0, 0, kCheck) +
                         "<Edit Class='EDIT' CommandID='3' X='40' Y='0' Width='200' Height='20'/>" +
                         Control("Apply", "BUTTON", 4, 240, 0)) +
               Panel(110, 240,
                     Control("Lock", "BUTTON", 2, 0, 0, kCheck) + Control("Browse", "BUTTON", 3, 40, 0) +
                         Control("Name", "STATIC", 4, 80, 0) +
                         "<Preview Class='WINDOW' CommandID='5' X='200' Y='0' Width='36' Height='36'/>") +
               "</Holder>"
               "</Windows>";
    }
    // One surface for the whole suite: making a Direct3D view costs seconds
    // under Wine. Each test gets a fresh image and the defaults back.
    static void SetUpTestSuite()
    {
        PanelTest::SetUpTestSuite();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PanelsTestViewSettingsParent";
        RegisterClassW(&wc);
        s_viewParent = CreateWindowExW(0, wc.lpszClassName, L"view", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                       wc.hInstance, nullptr);
        s_view = new CDirectUI();
        // The observer is static too, because the surface keeps being used after any single test's
        // fixture has gone.
        s_view->SetObserver(&s_observer);
        // If the parent window could not be made, the surface stays without a window and the check
        // in SetUp() fails each test.
        if (s_viewParent != nullptr)
            s_view->Create(nullptr, s_viewParent);
    }
    static void TearDownTestSuite()
    {
        // The parent window goes first, while the surface object still exists; the object is
        // deleted afterwards.
        if (s_viewParent)
            ::DestroyWindow(s_viewParent);
        s_viewParent = nullptr;
        delete s_view;
        s_view = nullptr;
        PanelTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        // Points the global at this test's configuration. TearDown() clears it again, since
        // m_config dies with the fixture.
        g_pConfiguration = &m_config;
        ASSERT_NE(s_view->GetWindow(), nullptr);
        m_view = s_view;
        // The surface still holds whatever the previous test left, so every default that the tests
        // change is put back here.
        m_view->m_bDefaultSolid = 0;
        m_view->m_bDefaultShowResult = 1;
        m_view->m_nDefaultLineCap = 0;
        m_view->ShowGrid(0);
        m_view->SetGridWeight(50);
        m_view->SetGridColor(0xF0808080u);
        m_view->SetToolText(L"text");
        m_image = new CDTImage();
        RECT rc{0, 0, 0, 0};
        ASSERT_EQ(m_image->Attach(m_view, nullptr, L"picture", &rc), 0);
        m_view->SetImage(m_image, 1);
        // An opaque grey picture of 600 by 300 pixels, the size the zoom panel later shows as "600
        // x 300". The row length passed below is in bytes, four per pixel.
        std::vector<uint32_t> pixels(600 * 300, 0xFF808080u);
        m_image->ShowImage(pixels.data(), 600, 300, 600 * 4, nullptr);
        // The zoom test relies on this start: it finds the slider at 100, which stands for a zoom
        // of 1.
        m_image->SetZoom(1, 0);
        // Gives the frame the shared surface. After Attach() the tests expect GetImage() to return
        // m_image without any SetImage() call.
        m_frame.m_surface = m_view;
    }
    void TearDown() override
    {
        // Googletest runs TearDown() even when SetUp() stopped at a failed assertion, hence the
        // null checks here and below.
        if (m_view && m_view->GetWindow())
            m_view->SetTool(13);
        // The surface outlives the image, so the image has to be taken off it before being
        // deleted.
        if (m_view && m_image)
            m_view->RemoveImage(m_image);
        delete m_image;
        m_image = nullptr;
        g_pConfiguration = nullptr;
        PanelTest::TearDown();
    }
    template <class Panel>
    void Attach(Panel& panel, int id)
    {
        // ASSERT_TRUE can only be used in a function returning void, which is why this helper
        // reports no result to its caller.
        ASSERT_TRUE(panel.AttachToControl(m_holder.FindControl(id), &m_holder));
    }
    template <class Panel>
    static void Command(Panel& panel, int id)
    {
        ::SendMessageW(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    template <class Panel>
    static bool Checked(Panel& panel, int id)
    {
        // Reads the state the button shows. Since the tests send only WM_COMMAND and never press
        // the button, a changed check mark was set by the panel.
        return dynamic_cast<QenoButton*>(panel.FindControl(id))->GetCheck();
    }
    template <class Panel>
    static std::wstring Text(Panel& panel, int id)
    {
        return panel.FindControl(id)->GetText();
    }
    template <class Panel>
    static bool Visible(Panel& panel, int id)
    {
        // The holder's top window stays hidden: the control's own flag.
        return (::GetWindowLongW(panel.FindControl(id)->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
    }
    // A text element made by the text tool at a view point, left selected.
    CDTDraw* NewText(const wchar_t* text, int x, int y)
    {
        m_view->SetToolText(text);
        m_view->SetTool(12);
        // A new child is appended, so the old count is also its index. With 2 children before, the
        // new one is GetChild(2) and the count must be 3.
        const int before = m_image->GetChildCount();
        HWND w = m_view->GetWindow();
        ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        // Leaves the text tool even when nothing was created, so that later input does not add
        // more text.
        m_view->SetTool(13);
        if (m_image->GetChildCount() != before + 1)
            return nullptr;
        return dynamic_cast<CDTDraw*>(m_image->GetChild(before));
    }

    static panels_test::QuietObserver s_observer;
    static HWND s_viewParent;
    static CDirectUI* s_view;
    CConfiguration m_config;
    CDirectUI* m_view = nullptr;
    CDTImage* m_image = nullptr;
};

panels_test::QuietObserver ViewPanels::s_observer;
HWND ViewPanels::s_viewParent = nullptr;
CDirectUI* ViewPanels::s_view = nullptr;

// ---- Global ---------------------------------------------------------------

TEST_F(ViewPanels, GlobalStartsFromTheConfigurationAndTheSurfaceDefaults)
{
    // The grid's weight, colour and visibility come from the configuration; line cap, result and
    // solid come from the surface. The surface values are the opposite of those in SetUp(), so a
    // panel that ignored them would fail. All are set before Attach(), which is when the panel
    // reads them.
    m_config.m_nGridWeight = 70;
    m_config.m_nGridColor = 0xFF0000FFu;
    m_config.m_nGridShow = 1;
    m_view->m_nDefaultLineCap = 1;
    m_view->m_bDefaultShowResult = 0;
    m_view->m_bDefaultSolid = 1;
    CWndSettingsGlobal global;
    Attach(global, 113);
    EXPECT_EQ(global.GetImage(), m_image);

    auto* weight = dynamic_cast<CWeightButton*>(global.FindControl(6));
    ASSERT_NE(weight, nullptr);
    int minimum = 0, maximum = 0;
    weight->GetRange(minimum, maximum);
    // The weight button is limited to 5 through 125, and the 70 from the configuration lies inside
    // that range.
    EXPECT_EQ(minimum, 5);
    EXPECT_EQ(maximum, 125);
    EXPECT_EQ(weight->GetWeight(), 70);
    EXPECT_EQ(dynamic_cast<CColorButton*>(global.FindControl(7))->GetColor(), 0xFF0000FFu);
    EXPECT_TRUE(Checked(global, 8));
    // Controls 3 and 4 show one setting as a pair: line cap 1 checks 3 and clears 4.
    EXPECT_TRUE(Checked(global, 3));
    EXPECT_FALSE(Checked(global, 4));
    EXPECT_FALSE(Checked(global, 2));
    EXPECT_TRUE(Checked(global, 1));
}

TEST_F(ViewPanels, GlobalTogglesChangeTheDefaultsAndTheConfigurationNotTheSelection)
{
    CWndSettingsGlobal global;
    Attach(global, 113);
    m_view->SetToolText(L"note");
    CDTDraw* selected = NewText(L"note", 200, 150);
    ASSERT_NE(selected, nullptr);
    m_image->SelectElement(selected);
    global.SetElement(selected);
    // Remembered so that switching the default result off can be shown to leave the selected
    // element as it was.
    const int selectedResult = selected->m_bShowResult;

    Command(global, 1);
    EXPECT_EQ(m_view->m_bDefaultSolid, 1);
    EXPECT_EQ(m_config.m_nSolid, 1);
    EXPECT_TRUE(Checked(global, 1));
    Command(global, 2);
    EXPECT_EQ(m_view->m_bDefaultShowResult, 0);
    EXPECT_EQ(m_config.m_nShowMeasureResult, 0);
    EXPECT_FALSE(Checked(global, 2));
    EXPECT_EQ(selected->m_bShowResult, selectedResult);

    // Choosing one of the pair must also clear the other. Each press updates the surface default
    // and the stored setting together.
    Command(global, 3);
    EXPECT_EQ(m_view->GetDefaultLineCap(), 1);
    EXPECT_EQ(m_config.m_nLineCap, 1);
    EXPECT_TRUE(Checked(global, 3));
    EXPECT_FALSE(Checked(global, 4));
    Command(global, 4);
    EXPECT_EQ(m_view->GetDefaultLineCap(), 0);
    EXPECT_EQ(m_config.m_nLineCap, 0);
    EXPECT_FALSE(Checked(global, 3));
    EXPECT_TRUE(Checked(global, 4));

    // Refresh shows what the surface holds, whoever changed it.
    m_view->m_bDefaultShowResult = 1;
    global.Refresh();
    EXPECT_TRUE(Checked(global, 2));
}

TEST_F(ViewPanels, GridToggleTwiceRestoresAndUnchangedWeightOrColourSendsNothing)
{
    CWndSettingsGlobal global;
    Attach(global, 113);
    CDTGrid* grid = m_view->GetGrid();
    ASSERT_NE(grid, nullptr);

    // Each press flips the setting, and the configuration, the grid's mode and the check mark must
    // move together.
    Command(global, 8);
    EXPECT_EQ(m_config.m_nGridShow, 1);
    EXPECT_EQ(grid->GetMode(), 1);
    EXPECT_TRUE(Checked(global, 8));
    Command(global, 8);
    EXPECT_EQ(m_config.m_nGridShow, 0);
    EXPECT_EQ(grid->GetMode(), 0);
    EXPECT_FALSE(Checked(global, 8));

    // The surface's grid set apart from the configuration shows whether
    // the panel sent anything.
    m_view->SetGridWeight(9);
    m_view->SetGridColor(0xFF112233u);
    auto* weight = dynamic_cast<CWeightButton*>(global.FindControl(6));
    auto* color = dynamic_cast<CColorButton*>(global.FindControl(7));
    // Neither picker was changed, so these commands must send nothing. Had the panel sent its
    // values anyway, the 9 and the colour set above would have been overwritten.
    Command(global, 6);
    Command(global, 7);
    EXPECT_EQ(grid->GetWeight(), 9);
    EXPECT_EQ(grid->GetColor(), 0xFF112233u);

    weight->SetWeight(80);
    // The picker now holds a new weight, so the same command reaches both the grid and the
    // configuration.
    Command(global, 6);
    EXPECT_EQ(grid->GetWeight(), 80);
    EXPECT_EQ(m_config.m_nGridWeight, 80);
    color->SetColor(0xC8FF0000u);
    // Read back from the button, so the test does not depend on whether the button keeps the given
    // alpha.
    const uint32_t chosen = color->GetColor();
    Command(global, 7);
    EXPECT_EQ(grid->GetColor(), chosen);
    EXPECT_EQ(m_config.m_nGridColor, chosen);
}

// ---- Grid -----------------------------------------------------------------

class ModelCamera : public CVelCamera {
public:
    // The answer IsModelQ014() gives. The grid panel's SetCamera() is expected to return 1 when
    // this is 1, and 0 for a null camera.
    int q014 = 0;
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    int IsModelQ014() override { return q014; }
};

TEST_F(ViewPanels, GridColourFollowsTheSurfaceAndStoresTheChoice)
{
    m_view->SetGridColor(0xFF00FF00u);
    CWndSettingsGrid panel;
    Attach(panel, 112);
    auto* color = dynamic_cast<CVGAColorButton*>(panel.FindControl(1));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(panel.GetImage(), m_image);
    const uint32_t shown = color->GetColor();
    // Only red, green and blue are compared here; the alpha byte is masked off.
    EXPECT_EQ(shown & 0x00FFFFFFu, 0x0000FF00u);

    m_view->SetGridColor(0xFFFF0000u);
    // The surface was changed from outside, and the button follows only once the panel is
    // refreshed.
    panel.Refresh();
    EXPECT_EQ(color->GetColor() & 0x00FFFFFFu, 0x00FF0000u);

    color->SetColor(0xFF0000FFu);
    // Grid and configuration must both receive the button's full 32-bit value, alpha included.
    const uint32_t chosen = color->GetColor();
    Command(panel, 1);
    EXPECT_EQ(m_view->GetGrid()->GetColor(), chosen);
    EXPECT_EQ(m_config.m_nGridColor, chosen);

    ModelCamera camera;
    camera.q014 = 1;
    EXPECT_EQ(panel.SetCamera(&camera), 1);
    EXPECT_EQ(panel.GetCamera(), &camera);
    EXPECT_EQ(panel.SetCamera(nullptr), 0);
}

// ---- Zoom -----------------------------------------------------------------

class FakeVideo : public CZoomVideo {
public:
    // While this is false, the zoom panel must treat the video as a plain picture.
    bool built = true;
    // Counted in units of 100 nanoseconds, so 10000000 is one second.
    int64_t duration = 0;
    int plays = 0, pauses = 0;
    // Keeps every requested position in order, so a test can also see seeks that should not have
    // happened.
    std::vector<int> seeks;
    bool IsGraphBuilt() const override { return built; }
    int64_t GetDuration() const override { return duration; }
    void Play() override { ++plays; }
    void Pause() override { ++pauses; }
    void Seek(int percent) override { seeks.push_back(percent); }
};

class FakeVideoSource : public CZoomVideoSource {
public:
    CDTImage* image = nullptr;
    FakeVideo* video = nullptr;
    FakeVideo* manager = nullptr;
    // Answers only for the one image it was given; any other image has no video.
    CZoomVideo* FindVideo(CDTImage* of) override { return of == image ? video : nullptr; }
    CZoomVideo* GetManagerVideo() override { return manager; }
};

TEST_F(ViewPanels, ZoomShowsSliderLabelAndSizeAndTheSliderSetsTheZoom)
{
    CWndSettingsZoom zoom;
    // The constructor publishes the panel through the global pointer, before any window is
    // attached.
    EXPECT_EQ(g_pSettingsZoom, &zoom);
    Attach(zoom, 116);
    auto* slider = dynamic_cast<QenoSlider*>(zoom.FindControl(4));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetPos(), 100);

    m_image->SetZoom(2, 0.5f);
    zoom.SetImage(m_image);
    // The slider counts hundredths of the zoom: 0.5 becomes 50, and the label prints it with two
    // decimals.
    EXPECT_EQ(slider->GetPos(), 50);
    EXPECT_EQ(Text(zoom, 3), L"1:0.50");
    EXPECT_EQ(Text(zoom, 5), L"600 x 300");
    EXPECT_TRUE(Visible(zoom, 5));
    // No video belongs to this image, so the length, the position bar, Play and Pause stay hidden.
    for (int id : {6, 7, 8, 9})
        EXPECT_FALSE(Visible(zoom, id)) << id;

    // The slider's lowest position is the smallest zoom.
    ::SendMessageW(zoom.m_hWnd, WM_USER + 120, 20, reinterpret_cast<LPARAM>(slider->m_hWnd));
    // The message carries the position in wParam and the slider's handle in lParam. Position 20
    // divided by 100 gives 0.2.
    EXPECT_FLOAT_EQ(m_image->GetZoom(), 0.2f);
    EXPECT_EQ(Text(zoom, 3), L"1:0.20");

    // A zoom change elsewhere: another image's is ignored, this one's shown.
    m_image->SetZoom(2, 2.0f);
    CDTImage other;
    // The image's zoom is already 2.0 here, yet the label must stay at 0.20 because the notice
    // concerns another image.
    zoom.ShowZoom(&other);
    EXPECT_EQ(Text(zoom, 3), L"1:0.20");
    zoom.ShowZoom(m_image);
    EXPECT_EQ(slider->GetPos(), 200);
    EXPECT_EQ(Text(zoom, 3), L"1:2.00");

    // No image: the size is hidden and the slider does nothing.
    zoom.SetImage(nullptr);
    EXPECT_FALSE(Visible(zoom, 5));
    ::SendMessageW(zoom.m_hWnd, WM_USER + 120, 300, reinterpret_cast<LPARAM>(slider->m_hWnd));
    // Position 300 would have meant a zoom of 3; with no image in the panel, the old image keeps
    // 2.0.
    EXPECT_FLOAT_EQ(m_image->GetZoom(), 2.0f);
}

TEST_F(ViewPanels, ZoomOfAVideoShowsItsLengthAndDrivesThePlayer)
{
    FakeVideo video;
    video.duration = 37255000000LL;  // 3725.5 s
    FakeVideo managerVideo;
    FakeVideoSource source;
    source.image = m_image;
    source.video = &video;
    source.manager = &managerVideo;
    // The source is a global that points at a local object, so it is set before the panel looks
    // for a video and cleared at the end of the test.
    SetZoomVideoSource(&source);

    CWndSettingsZoom zoom;
    Attach(zoom, 116);
    zoom.SetImage(m_image);
    // 3725.5 seconds is one hour (3600), two minutes (120) and 5.5 seconds; the half second is
    // dropped.
    EXPECT_EQ(Text(zoom, 6), L"01:02:05");
    for (int id : {6, 7, 8, 9})
        EXPECT_TRUE(Visible(zoom, id)) << id;
    EXPECT_TRUE(::IsWindowEnabled(zoom.FindControl(1)->m_hWnd));

    Command(zoom, 8);
    Command(zoom, 9);
    HWND bar = zoom.FindControl(7)->m_hWnd;
    ::SendMessageW(zoom.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), reinterpret_cast<LPARAM>(bar));
    ::SendMessageW(zoom.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 45), reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(video.plays, 1);
    EXPECT_EQ(video.pauses, 1);
    // Releasing the thumb at 40 seeks, while dragging through 45 does not. One seek in the list
    // proves both.
    EXPECT_EQ(video.seeks, std::vector<int>{40});

    // The player moves the bar through the published panel.
    ::SendMessageW(g_pSettingsZoom->m_hWnd, CWndSettingsZoom::kSetPositionMessage, 63, 0);
    // The message's wParam is the new position, which the bar itself must then report.
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 63);

    // Without a built graph the video is treated as a picture.
    video.built = false;
    Command(zoom, 8);
    // The count stays at 1, so the Play command checks the graph on each press and not just when
    // the image is set.
    EXPECT_EQ(video.plays, 1);
    // Clearing the image first makes the next call a real change, so the panel works out its video
    // controls anew.
    zoom.SetImage(nullptr);
    zoom.SetImage(m_image);
    for (int id : {6, 7, 8, 9})
        EXPECT_FALSE(Visible(zoom, id)) << id;

    // The manager's own player disables item 1.
    video.built = true;
    // The image's video and the manager's video are now the same object, which is the condition
    // for disabling item 1.
    source.video = &managerVideo;
    managerVideo.duration = 10000000;
    zoom.SetImage(nullptr);
    zoom.SetImage(m_image);
    EXPECT_EQ(Text(zoom, 6), L"00:00:01");
    EXPECT_FALSE(::IsWindowEnabled(zoom.FindControl(1)->m_hWnd));
    SetZoomVideoSource(nullptr);
}

TEST_F(ViewPanels, ZoomPanelGoneIsNoLongerPublished)
{
    {
        // The inner scope ends the panel's life before the final check, so its destructor must
        // have cleared the pointer.
        CWndSettingsZoom zoom;
        EXPECT_EQ(g_pSettingsZoom, &zoom);
    }
    EXPECT_EQ(g_pSettingsZoom, nullptr);
}

// ---- Text and clip art ----------------------------------------------------

TEST_F(ViewPanels, TextApplyChangesTheToolTextAndTheSelectedTextOnlyWhenNotEmpty)
{
    CDTDraw* element = NewText(L"first", 200, 150);
    ASSERT_NE(element, nullptr);
    m_image->SelectElement(element);
    CWndSettingsText text;
    Attach(text, 111);
    // The panel picks up the image's selected element when attached, without a SetElement() call.
    EXPECT_EQ(text.GetElement(), element);
    EXPECT_TRUE(::IsWindowEnabled(text.FindControl(2)->m_hWnd));

    HWND edit = text.FindControl(3)->m_hWnd;
    ::SetWindowTextW(edit, L"");
    Command(text, 4);
    // NewText() left "first" as the tool text. An empty edit box must change neither that nor the
    // element.
    EXPECT_EQ(m_view->GetToolText(), L"first");
    EXPECT_STREQ(dynamic_cast<CDTText*>(element)->GetText(), L"first");

    ::SetWindowTextW(edit, L"second");
    Command(text, 4);
    // A text that is not empty goes to both places: the tool, for elements made later, and the
    // selected element.
    EXPECT_EQ(m_view->GetToolText(), L"second");
    EXPECT_STREQ(dynamic_cast<CDTText*>(element)->GetText(), L"second");
}

TEST_F(ViewPanels, TextAndClipartLockTheirElementAndDisableTheLockWithoutOne)
{
    CDTDraw* element = NewText(L"locked", 200, 150);
    ASSERT_NE(element, nullptr);
    m_image->SelectElement(nullptr);
    CWndSettingsText text;
    CWndSettingsClipart clipart;
    Attach(text, 111);
    Attach(clipart, 110);
    // CWndSettingsClipart derives from CWndSettingsText, so one loop checks the same lock
    // behaviour on both through the base type.
    for (CWndSettingsText* panel : {static_cast<CWndSettingsText*>(&text), static_cast<CWndSettingsText*>(&clipart)}) {
        SCOPED_TRACE(panel == &text ? "text" : "clip art");
        panel->SetElement(nullptr);
        panel->Refresh();
        EXPECT_FALSE(::IsWindowEnabled(panel->FindControl(2)->m_hWnd));
        // With no element in the panel the command must have no effect, even though the text
        // element still exists on the image.
        Command(*panel, 2);
        EXPECT_EQ(element->GetLocked(), 0);

        panel->SetElement(element);
        EXPECT_TRUE(::IsWindowEnabled(panel->FindControl(2)->m_hWnd));
        Command(*panel, 2);
        EXPECT_NE(element->GetLocked(), 0);
        EXPECT_TRUE(Checked(*panel, 2));
        // Unlocking again also returns the element to the state the second pass of the loop starts
        // from.
        Command(*panel, 2);
        EXPECT_EQ(element->GetLocked(), 0);
        EXPECT_FALSE(Checked(*panel, 2));
    }
    // The clip-art panel's control 4 is its file-name label, not an apply.
    m_view->SetToolText(L"kept");
    Command(clipart, 4);
    EXPECT_EQ(m_view->GetToolText(), L"kept");
}

TEST_F(ViewPanels, ClipartFileGoesToTheSurfaceLabelAndPreview)
{
    CWndSettingsClipart clipart;
    Attach(clipart, 110);
    ASSERT_NE(clipart.GetPreview().m_hWnd, nullptr);
    // A real file is needed because the preview has to load it; the name is made unique to keep
    // runs apart.
    const std::wstring path =
        panels_test::WriteFile(panels_test::UniqueName("clipart") + ".bmp", panels_test::SolidBmp(8, 8, 0x00FF00));
    clipart.SetClipartFile(path.c_str());
    EXPECT_EQ(m_view->GetClipartFile(), path);
    // The surface keeps the full path, while the label shows only what follows the last backslash.
    EXPECT_EQ(Text(clipart, 4), path.substr(path.rfind(L'\\') + 1));
    EXPECT_NE(clipart.GetPreview().HasPicture(), 0);
    ::DeleteFileW(path.c_str());

    struct Case {
        const wchar_t* path;
        const wchar_t* label;
    };
    // The label is not always cut at a backslash: C:\art\logo.png becomes logo.png, but a\b is
    // shown whole. A bare file name stays as it is.
    for (const Case& c :
         {Case{L"C:\\art\\logo.png", L"logo.png"}, Case{L"logo.png", L"logo.png"}, Case{L"a\\b", L"a\\b"}}) {
        clipart.SetClipartFile(c.path);
        EXPECT_EQ(Text(clipart, 4), c.label) << c.path;
    }
    // A null path changes nothing.
    clipart.SetClipartFile(nullptr);
    // The last path set by the loop is still in place after the null call.
    EXPECT_EQ(m_view->GetClipartFile(), L"a\\b");
}

}  // namespace
