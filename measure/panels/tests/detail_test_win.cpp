// The settings host over a real surface: one panel shown at a time, asked
// for by identifier or by the kind of the selected element, and the image and
// element handed to every panel that takes them.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/Project.h"
#include "Panels/WndDetail.h"
#include "Panels/WndProcess.h"
#include "Panels/WndTool.h"
#include "Qeno/QenoControls.h"
#include "Quadrel/Image.h"
#include "measure/capture/CameraFrameCore.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/elements/tests/view_fixture_win.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the element of one settings panel, named P and its id, with the given controls nested
// inside. The id is also its CommandID, by which the host finds the panel.
std::string Placeholder(int id, const std::string& controls = "")
{
    // All in one place; only the zoom panel starts shown.
    const std::string style = id == CWndDetail::kZoom ? "WS_CHILD|WS_VISIBLE" : "WS_CHILD";
    return "<P" + std::to_string(id) + " Class='WINDOW' CommandID='" + std::to_string(id) + "' Style='" + style +
           "' X='0' Y='0' Width='400' Height='110'>" + controls + "</P" + std::to_string(id) + ">";
}

std::string DetailControl(const char* name, const char* kind, int id, int x, int y)
{
    return std::string("<") + name + " Class='" + kind + "' CommandID='" + std::to_string(id) + "' X='" +
           std::to_string(x) + "' Y='" + std::to_string(y) + "' Width='40' Height='20'/>";
}

std::string Check(const char* name, int id, int x)
{
    return std::string("<") + name + " Class='BUTTON' CommandID='" + std::to_string(id) +
           "' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='" + std::to_string(x) + "' Y='0' Width='30' Height='20'/>";
}

class DetailHost : public panels_test::PanelOnViewTest {
protected:
    std::string WindowsXml() const override
    {
        // Control ids repeat between panels, 2 being Lock in both of these, so a control has to be
        // looked up through its own panel and not through the host.
        const std::string ruler =
            Check("Lock", 2, 0) + DetailControl("Calibrate", "BUTTON", 3, 40, 0) +
            DetailControl("Length", "EDIT", 4, 80, 0) + DetailControl("Power", "BUTTON", 5, 0, 30) +
            DetailControl("PowerEdit", "EDIT", 6, 40, 30) + DetailControl("Reference", "BUTTON", 7, 0, 60) +
            DetailControl("ReferenceEdit", "EDIT", 8, 40, 60);
        const std::string length = Check("Lock", 2, 0) + Check("Result", 3, 30) + Check("Plain", 5, 60) +
                                   Check("Marked", 4, 90) + Check("Points", 6, 120) +
                                   DetailControl("Value", "EDIT", 102, 0, 60);
        std::string panels;
        // Runs over the whole id range from ruler to effect, so a new id between the two gets a
        // placeholder by itself. The ruler and length panels get controls because the tests read
        // their fields.
        for (int id = CWndDetail::kRuler; id <= CWndDetail::kEffect; ++id)
            panels += Placeholder(id, id == CWndDetail::kRuler ? ruler : id == CWndDetail::kLength ? length : "");
        // The strip, 119, and the image tool bar, 120, lie outside the id range of the settings
        // panels, so ShownPanels does not count them.
        return panels_test::HolderXml(
            "  <Detail Class='WINDOW' CommandID='2' X='0' Y='0' Width='700' Height='150'>" + panels +
            "    <Strip Class='WINDOW' CommandID='119' X='400' Y='0' Width='300' Height='110'/>"
            "    <ImageTool Class='WINDOW' CommandID='120' X='0' Y='110' Width='700' Height='40'/>"
            "  </Detail>");
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        // An ASSERT inside a called helper leaves just that helper. The wrapper makes SetUp stop
        // too, where it would otherwise go on without a view.
        ASSERT_NO_FATAL_FAILURE(OpenPanelView(&m_quiet));
        ASSERT_TRUE(m_host.AttachToControl(m_holder.FindControl(2), &m_holder));
    }

    // Reads the window's own WS_VISIBLE bit. IsWindowVisible also asks the parents and could deny
    // a panel that the host has shown.
    bool Shown(int id) { return (::GetWindowLongW(m_host.FindControl(id)->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }
    // The settings panels shown now.
    std::vector<int> ShownPanels()
    {
        std::vector<int> shown;
        for (int id = CWndDetail::kRuler; id <= CWndDetail::kEffect; ++id)
            if (Shown(id))
                shown.push_back(id);
        return shown;
    }
    // SendMessage returns once the view has handled the message, so the element is up to date when
    // this method returns. The coordinates are client pixels of the view.
    void Click(int x, int y)
    {
        HWND w = view->GetWindow();
        ::SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // New elements are appended, so the last child is the one just drawn. Null comes back for an
    // image without children and for a last child that is no CDTDraw, so the tests assert on the
    // result first.
    CDTDraw* LastElement()
    {
        const int count = image->GetChildCount();
        return count > 0 ? dynamic_cast<CDTDraw*>(image->GetChild(count - 1)) : nullptr;
    }

    CWndDetail m_host;
};

TEST_F(DetailHost, ShowsOnePanelAtATime)
{
    // The zoom panel is current from the start; asking for it changes nothing.
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kZoom);
    m_host.ShowPanel(CWndDetail::kZoom);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kZoom});

    // No id follows itself here, so each round is a real change, and ShownPanels proves that the
    // former panel was hidden as well as the new one shown.
    for (int id : {CWndDetail::kAwb, CWndDetail::kEffect, CWndDetail::kText, CWndDetail::kLength}) {
        m_host.ShowPanel(id);
        EXPECT_EQ(m_host.GetCurrentId(), id);
        EXPECT_EQ(ShownPanels(), std::vector<int>{id});
    }
    // An identifier without a placeholder keeps the panel shown.
    m_host.ShowPanel(99);
    // 130 lies above the ids in use as 99 lies below them; both requests must leave the current id
    // and the visible window alone.
    m_host.ShowPanel(130);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kLength);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kLength});
    // The strip and the image tool bar stay shown throughout.
    EXPECT_TRUE(Shown(CWndDetail::kImageList));
    EXPECT_TRUE(Shown(CWndDetail::kImageTool));
}

TEST_F(DetailHost, RulerPanelAskedForAgainOnlyLaysItselfOut)
{
    m_host.SetImage(image);
    // The first request switches from zoom to ruler. With the mode untouched, the length field
    // shows and the reference field is hidden.
    m_host.ShowPanel(CWndDetail::kRuler);
    ASSERT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kRuler});
    HWND length = m_host.GetRuler().FindControl(CWndSettingsRuler::kLengthId)->m_hWnd;
    HWND reference = m_host.GetRuler().FindControl(CWndSettingsRuler::kReferenceId)->m_hWnd;
    EXPECT_TRUE(::GetWindowLongW(length, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(::GetWindowLongW(reference, GWL_STYLE) & WS_VISIBLE);

    // The tool bar's reference step switches the mode and asks again.
    m_host.GetRuler().m_nMode = CWndSettingsRuler::kReferenceMode;
    // The ruler is already current, so a host that returned early for a repeated id would leave
    // the length field visible. The request still has to reach the ruler panel's layout.
    m_host.ShowPanel(CWndDetail::kRuler);
    EXPECT_FALSE(::GetWindowLongW(length, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(::GetWindowLongW(reference, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kRuler});
}

TEST_F(DetailHost, SelectedElementReachesThePanelsAndShowsItsKindsPanel)
{
    m_host.SetImage(image);
    EXPECT_EQ(m_host.GetRuler().GetImage(), image);
    for (int id = CWndDetail::kLength; id <= CWndDetail::kArea; ++id)
        EXPECT_EQ(m_host.GetMeasure(id).GetImage(), image) << id;

    // An arc is a circle kind: the circle panel.
    view->SetTool(7);
    Click(140, 190);
    Click(240, 190);
    Click(190, 140);
    // 13 is one past the element kinds 0 to 12, so no element is being drawn while the arc is
    // looked at.
    view->SetTool(13);
    CDTDraw* arc = LastElement();
    ASSERT_NE(arc, nullptr);
    ASSERT_EQ(arc->GetType(), 7);
    m_host.SetElement(arc);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kCircle);
    EXPECT_EQ(ShownPanels(), std::vector<int>{CWndDetail::kCircle});
    // The measuring panels get the element whether shown or not, so one that is opened later by
    // its id already has it.
    for (int id = CWndDetail::kLength; id <= CWndDetail::kArea; ++id)
        EXPECT_EQ(m_host.GetMeasure(id).GetElement(), arc) << id;
    EXPECT_EQ(m_host.GetVertex().GetElement(), arc);

    // None selected: the panels hear of it (the point editor falls back to
    // the ruler), the shown panel stays.
    m_host.SetElement(nullptr);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kCircle);
    EXPECT_EQ(m_host.GetMeasure(CWndDetail::kLength).GetElement(), nullptr);
    EXPECT_EQ(m_host.GetVertex().GetElement(), image->GetRuler());
}

TEST_F(DetailHost, ElementChangesRefreshTheShownValue)
{
    // Tool 1 draws its line by a drag, here 200 view pixels long, where the arc took three single
    // clicks.
    view->SetTool(1);
    HWND w = view->GetWindow();
    ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 260));
    ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 260));
    ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(300, 260));
    view->SetTool(13);
    CDTDraw* line = LastElement();
    ASSERT_NE(line, nullptr);
    m_host.SetElement(line);
    EXPECT_EQ(m_host.GetCurrentId(), CWndDetail::kLength);
    HWND value = m_host.GetMeasure(CWndDetail::kLength).FindControl(CWndSettingsMeasure::kValueId)->m_hWnd;
    ::SetWindowTextW(value, L"stale");
    // Nothing but a refresh replaces the text put in above, so a match afterwards proves that the
    // notice made the panel read the element again.
    m_host.OnElementChanged(-1);
    wchar_t text[64] = L"";
    ::GetWindowTextW(value, text, 64);
    wchar_t expected[64];
    std::swprintf(expected, 64, L"%.3f", line->GetResult());
    // rfind from position 0 tests for a prefix, so the field may carry more text behind the three
    // decimals.
    EXPECT_EQ(std::wstring(text).rfind(expected, 0), 0u) << text;
}

TEST(DetailKinds, EveryElementKindHasItsPanel)
{
    // The index is the kind. Kinds 6 and 7 share panel 106, so from 7 on the id is 99 plus the
    // kind: kind 12 gives 111. The neighbours of the range, -1 and 13, give 0.
    const int panels[] = {100, 101, 102, 103, 104, 105, 106, 106, 107, 108, 109, 110, 111};
    for (int kind = 0; kind < 13; ++kind)
        EXPECT_EQ(CWndDetail::PanelOfKind(kind), panels[kind]) << kind;
    EXPECT_EQ(CWndDetail::PanelOfKind(13), 0);
    EXPECT_EQ(CWndDetail::PanelOfKind(-1), 0);
}

// Hands the body's settings host what the tool bar, the render area and the
// drawing surface report, for the camera view and the skin's pictures; the
// program's own frame does the same, and the shell's tests drive that.
class BodyFrame : public panels_test::CTestFrame, public CDirectUIMeasureObserver {
public:
    CWndProcess body;
    CWndDetail* GetSettingsHost() override { return &body.GetHost(); }
    // Keeps the surface that the body reports while it is set up. MeasuringView draws on it and
    // asserts that it has arrived.
    void SetDirectUI(CDirectUI* surface) override { m_surface = surface; }
    void ShowPanel(int id) override
    {
        // The base class notes the request as in the other panel tests, and the real host then
        // carries it out.
        CTestFrame::ShowPanel(id);
        body.GetHost().ShowPanel(id);
    }
    void SetZoomImage(CDTImage* image) override { body.GetHost().SetZoomImage(image); }
    void OnElementAdded(CDTElement*) override {}
    // An element that is no CDTDraw reaches the host as null, the same as no selection.
    void OnElementSelected(CDTElement* element) override { body.GetHost().SetElement(dynamic_cast<CDTDraw*>(element)); }
    void OnImageAttached(CDTImage* image) override { body.GetHost().SetImage(image); }
    void OnElementChanged(int index) override { body.GetHost().OnElementChanged(index); }
    void OnCursorMoved(const float* values) override
    {
        CWndStatus& status = body.GetBottomBar().GetStatus();
        // Without values the last text stays, and before the status window exists there is nothing
        // to write to.
        if (values != nullptr && status.m_hWnd != nullptr)
            status.ShowCursorPosition(values, L"cm");
    }
};

// What the camera factory reports, handed on as the main frame will: frames
// to the live image (from the capture thread), with a copy of the last one
// kept for the checks and the snapshot.
class LiveFeed : public CVelCameraFactoryObserver {
public:
    // Read on the capture thread without the lock, so it has to be set before the cameras start
    // and left alone until they have stopped.
    CDTImage* image = nullptr;

    void OnFrame(CVelCamera* camera, void* data, const wchar_t* title, int format) override
    {
        const int bytes = camcore::FrameBytesPerPixel(format);
        // Only whole BGRA frames are checked here; they alone come bottom-up.
        if (image == nullptr || camera == nullptr || data == nullptr || bytes != 4 || format != 0)
            return;
        const int flip = camera->m_bBottomUp;
        const int w = camera->m_nWidth, h = camera->m_nHeight;
        // The picture is updated before the lock is taken. The lock covers just the copy and its
        // sizes, so a thread asking for Frames does not wait for the drawing.
        image->ShowImageTile(title, data, w, h, w * 4, camera->m_nTileIndex, camera->m_nOffsetX, camera->m_nOffsetY,
                             flip, format);
        std::lock_guard<std::mutex> hold(m_lock);
        // Kept top row first, as the picture shows it.
        m_last.assign(static_cast<size_t>(w) * h, 0);
        const uint32_t* rows = static_cast<const uint32_t*>(data);
        // In a bottom-up frame the source rows count from the end: with h = 480, row 0 comes from
        // row 479 and row 479 from row 0. Rows follow each other without padding, matching the
        // stride of w * 4 given to the picture.
        for (int y = 0; y < h; ++y)
            std::memcpy(&m_last[static_cast<size_t>(y) * w], rows + static_cast<size_t>(flip ? h - 1 - y : y) * w,
                        static_cast<size_t>(w) * 4);
        m_width = w;
        m_height = h;
        // Raised under the same lock as the pixels and sizes, so whoever reads a count above 0
        // also finds a complete frame in Last.
        ++m_frames;
    }
    void OnFrameSize(int tiles, int width, int height) override
    {
        // Reports without tiles or with an empty size are dropped, so the picture keeps the layout
        // it has.
        if (image != nullptr && tiles > 0 && width > 0 && height > 0)
            image->SetTileLayout(tiles, width, height);
    }
    void OnStateChanged(int) override {}
    void OnCurrentCameraChanged(CVelCamera*) override {}
    void OnCameraAdded(CVelCamera*) override {}
    void OnCameraRemoved(int) override {}
    void OnEffectAdded(CVelEffectEntry*) override {}
    void OnEffectRemoved(CVelEffectEntry*) override {}

    int Frames()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frames;
    }
    // The last frame, top row first; its size in width and height.
    std::vector<uint32_t> Last(int* width, int* height)
    {
        // Copying under the lock keeps pixels and sizes of one frame together, and the caller's
        // copy does not change when the next frame arrives.
        std::lock_guard<std::mutex> hold(m_lock);
        *width = m_width;
        *height = m_height;
        return m_last;
    }

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_last;
    int m_width = 0, m_height = 0, m_frames = 0;
};

// One simulated Sablon USB camera in place of this machine's hardware, found
// through the device layer's own ports.
std::wstring g_simulatedId;
// Answers 0 whatever it is asked and leaves the buffer untouched, so the disk probe yields no
// camera.
int NoDiskCamera(int, uint8_t*) { return 0; }
// The port is given nothing but the output list, so the id comes from a global, which
// SimulatedSablon fills before it installs this function. The assignment replaces the list,
// leaving exactly one entry.
void ListSimulatedCamera(std::vector<std::wstring>* ids) { *ids = {g_simulatedId}; }
void NoOtherCameras(CVelCameraFactory*) {}

class SimulatedSablon {
public:
    explicit SimulatedSablon(int type)
    {
        m_driver.AddUsbModel(type, 0);
        wchar_t id[64];
        // The type becomes four hexadecimal digits, so 14 is written as PID_000E. The driver model
        // and this id are made from the same type and so name the same device.
        std::swprintf(id, 64, L"USB\\VID_5E4B&PID_%04X&REV_0100", static_cast<unsigned>(type));
        g_simulatedId = id;
        // Starts from the default ports and replaces three of them, so the rest of the device
        // layer works as it does by default.
        CameraFactoryPorts ports = DefaultCameraFactoryPorts();
        ports.readDiskProbe = NoDiskCamera;
        ports.listUsbHardwareIds = ListSimulatedCamera;
        ports.enumerateOtherCameras = NoOtherCameras;
        m_previous = SetCameraFactoryPorts(ports);
    }
    // The body of the destructor runs before the members are destroyed, so the former ports are
    // back while m_driver still exists.
    ~SimulatedSablon() { SetCameraFactoryPorts(m_previous); }

private:
    CSimSablonDriver m_driver;
    CameraFactoryPorts m_previous{};
};

// A stand-in of the shell's project for a picture in the strip.
class SnapshotProject : public CProject {
public:
    explicit SnapshotProject(std::wstring path) : m_path(std::move(path)) {}
    // The pointer stays valid as long as the project does, since m_path is not changed after
    // construction.
    const wchar_t* GetPath() const override { return m_path.c_str(); }
    // The project offers its path and neither a picture nor a video, so the strip's thumbnail has
    // to come from the image passed to AddImage.
    CDTImage* GetImage() const override { return nullptr; }
    int IsVideo() const override { return 0; }
    int IsImageLoaded() const override { return 0; }
    int LoadImage() override { return 0; }
    void ReleaseImageSurface() override {}

private:
    std::wstring m_path;
};

// Runs the window messages until ready() holds or a few seconds have passed.
template <typename Ready>
bool PumpUntil(Ready ready, DWORD limitMs = 15000)
{
    const DWORD start = ::GetTickCount();
    while (!ready()) {
        // The condition is asked before the clock, so a result that is ready at the limit still
        // counts. The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to
        // 0x10 it gives 32 ms.
        if (::GetTickCount() - start > limitMs)
            return false;
        MSG msg;
        // The queue is emptied before each pause. The windows belong to this thread, and unless it
        // takes their messages they are not painted while the test waits.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(10);
    }
    return true;
}

// Channel(0xFF804020, 8) moves the second byte down and masks it, which gives 0x40, or 64.
int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

class MeasuringView : public qeno_test::WidgetTest {
protected:
    void SetUp() override
    {
        // Both globals are set before the first window is made, so that the panels find the
        // configuration and the frame while they are created. TearDown clears them once the
        // windows are gone.
        g_pConfiguration = &m_config;
        SetPanelFrame(&m_frame);
        OpenProjectSkin();
        ASSERT_NO_FATAL_FAILURE(OpenTop(1000, 740));
        RECT bar = {0, 0, 1000, 32};
        ASSERT_NE(m_tool.Create(nullptr, m_top, &bar, L"Tool"), nullptr);
        // The tool bar takes the top 32 pixels and the body the 700 below it, so the body is laid
        // out for 1000 by 700.
        RECT rc = {0, 32, 1000, 732};
        CWndProcess& body = m_frame.body;
        // Set before Create, so the render area has its observer from its first report on.
        body.GetRender().SetObserver(&m_frame);
        ASSERT_NE(body.Create(nullptr, m_top, &rc, L"Process"), nullptr);
        // The surface must have reached the frame through SetDirectUI by the end of these two
        // messages, as the assertion below demands; the picture is attached to it next.
        body.SendMessage(WM_PANEL_INIT, reinterpret_cast<WPARAM>(body.m_hWnd), 0);
        m_tool.SendMessage(WM_PANEL_INIT, reinterpret_cast<WPARAM>(m_tool.m_hWnd), 0);
        ASSERT_NE(m_frame.m_surface, nullptr);

        // Owned by the fixture and deleted in TearDown, after the surface has let go of it.
        m_image = new CDTImage();
        RECT none{0, 0, 0, 0};
        ASSERT_EQ(m_image->Attach(m_frame.m_surface, nullptr, L"picture", &none), 0);
        m_frame.m_surface->SetImage(m_image, 1);
        // One plain grey with 0x80 in each colour channel. The camera test counts pixels of
        // exactly this colour to tell whether this picture is still on show.
        std::vector<uint32_t> pixels(600 * 400, 0xFF808080u);
        m_image->ShowImage(pixels.data(), 600, 400, 600 * 4, nullptr);
        m_image->SetZoom(1, 0);
        m_frame.body.GetHost().SetImage(m_image);
    }
    // GoogleTest calls this after a failed or skipped SetUp as well, so the surface and the image
    // may still be null here.
    void TearDown() override
    {
        if (CDirectUI* surface = m_frame.m_surface) {
            // The drawing tool is put away and the image taken off the surface before the image is
            // deleted, so the surface keeps no pointer to it while the windows close.
            surface->SetTool(13);
            if (m_image != nullptr)
                surface->RemoveImage(m_image);
        }
        delete m_image;
        CloseTop();
        SetPanelFrame(nullptr);
        g_pConfiguration = nullptr;
        WidgetTest::TearDown();
    }
    void Press(int id) { m_tool.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    CConfiguration m_config;
    // Declared before m_frame and so destroyed after it, because the strip inside the frame's body
    // keeps this pointer as the data of its item.
    std::unique_ptr<SnapshotProject> m_snapshot;
    BodyFrame m_frame;
    CWndTool m_tool;
    CDTImage* m_image = nullptr;
};

// The view for a test that only its own runner starts (named by an
// environment variable); elsewhere skipped before any window is made.
template <const wchar_t* Variable>
class MeasuringViewRunAlone : public MeasuringView {
protected:
    void SetUp() override
    {
        // Asking with no buffer returns the size needed, which is 0 when the variable is not set.
        // GTEST_SKIP returns from this method, so the windows are not opened and the test body
        // does not run.
        if (::GetEnvironmentVariableW(Variable, nullptr, 0) == 0)
            GTEST_SKIP() << "started by its own runner";
        MeasuringView::SetUp();
    }
};

// The camera keeps its settings under the program's key, which other test
// programs write too: panels_camera_view runs it alone under that key's lock.
constexpr wchar_t kCameraVariable[] = L"LENSMARK_PANELS_CAMERA";
using MeasuringViewOnCamera = MeasuringViewRunAlone<kCameraVariable>;

TEST_F(MeasuringViewOnCamera, SimulatedCameraPlaysIntoTheRenderAreaAndItsSnapshotJoinsTheStrip)
{
    // Declared before the factory and so destroyed after it, which keeps the simulated ports in
    // place for the factory's whole life.
    SimulatedSablon hardware(14);
    LiveFeed feed;
    feed.image = m_image;
    CVelCameraFactory factory;
    factory.SetObserver(&feed);
    // Exactly one camera means that the simulated device was found and no real hardware beside it.
    ASSERT_EQ(factory.OpenAll(), 1);
    ASSERT_EQ(factory.StartAll(1), CameraFactoryPlaying);
    // The outcome is kept so that the cameras are stopped and closed before an assertion can leave
    // the test. With the capture stopped, the picture and feed.Last can be compared without new
    // frames coming in between.
    const bool played = PumpUntil([&] { return feed.Frames() >= 3; });
    factory.StopAll();
    factory.CloseAll();
    ASSERT_TRUE(played) << "no frames from the simulated camera; got " << feed.Frames();

    int width = 0, height = 0;
    const std::vector<uint32_t> frame = feed.Last(&width, &height);
    ASSERT_GT(width, 0);
    ASSERT_EQ(m_image->GetWidth(), width);
    ASSERT_EQ(m_image->GetHeight(), height);

    // What the render area shows, read back from the drawing surface.
    const std::wstring shot = panels_test::WriteFile(panels_test::UniqueName("render") + ".bmp", "");
    // Writes over the empty file that was made for its unique name. The bitmap holds the surface
    // as shown, so its pixels are in view coordinates and not in those of the picture.
    ASSERT_EQ(m_frame.m_surface->SaveSurfaceToFile(shot.c_str()), 1);
    Quadrel::CImage back;
    ASSERT_TRUE(back.Load(shot.c_str()));
    ::DeleteFileW(shot.c_str());

    // Each sampled picture pixel shows within a tolerance of its frame
    // pixel's neighbourhood (the surface may sit half a pixel off).
    int sampled = 0, matched = 0, grey = 0;
    // Samples every seventh pixel in both directions. The outermost ring is left out so that the
    // neighbours one step away stay inside the frame.
    for (int y = 1; y < height - 1; y += 7) {
        for (int x = 1; x < width - 1; x += 7) {
            // Parts of the picture may lie outside the view. Those pixels are skipped and do not
            // count as sampled.
            const int vx = m_image->ImageToViewX(x), vy = m_image->ImageToViewY(y);
            if (vx < 0 || vy < 0 || vx >= back.GetWidth() || vy >= back.GetHeight())
                continue;
            // The pitch counts bytes, so the row is found on the byte pointer and the column after
            // the cast to 32-bit pixels.
            const uint32_t shown = reinterpret_cast<const uint32_t*>(back.GetBits() + vy * back.GetPitch())[vx];
            bool inside = true;
            // The three colour bytes are judged separately and alpha is left out. One channel out
            // of bounds is enough to reject the pixel.
            for (int shift : {0, 8, 16}) {
                int low = 255, high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int c = Channel(frame[static_cast<size_t>(y + dy) * width + x + dx], shift);
                        low = std::min(low, c);
                        high = std::max(high, c);
                    }
                const int c = Channel(shown, shift);
                // With neighbours between 100 and 130, shown values from 88 to 142 are accepted,
                // which leaves room for blending between pixels.
                if (c < low - 12 || c > high + 12)
                    inside = false;
            }
            ++sampled;
            if (inside)
                ++matched;
            // Alpha is masked off. The camera's frame may hold a few such greys of its own, so the
            // check below allows under a tenth and does not demand zero.
            if ((shown & 0xFFFFFF) == 0x808080)
                ++grey;
        }
    }
    // Guards the shares that follow: with nothing in view, 0 matches of 0 samples would pass the
    // next check.
    ASSERT_GT(sampled, 100);
    // Whole-number arithmetic: 1000 samples need 900 matches.
    EXPECT_GE(matched, sampled * 9 / 10) << matched << " of " << sampled;
    // The grey picture shown before the camera played is gone.
    EXPECT_LT(grey, sampled / 10);

    // The status line follows the cursor over the picture.
    CWndStatus& status = m_frame.body.GetBottomBar().GetStatus();
    HWND w = m_frame.m_surface->GetWindow();
    std::wstring texts[2];
    const POINT points[2] = {{40, 30}, {90, 70}};
    for (int i = 0; i < 2; ++i) {
        // Going through the picture's own mapping keeps the test independent of zoom and position
        // in the view.
        const int vx = m_image->ImageToViewX(points[i].x), vy = m_image->ImageToViewY(points[i].y);
        ::SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(vx, vy));
        texts[i] = status.GetStatusText();
        wchar_t pixel[32];
        // The dot ends the whole number, so the prefix 40. fits 40.25 but not 400. The fraction
        // stays open, as the cursor sits on whole view pixels and need not hit the picture's point
        // exactly.
        std::swprintf(pixel, 32, L"%d.", static_cast<int>(points[i].x));
        EXPECT_EQ(texts[i].rfind(pixel, 0), 0u) << std::string(texts[i].begin(), texts[i].end());
    }
    EXPECT_NE(texts[0], texts[1]);

    // A snapshot, written as the shell writes it, joins the strip.
    CWndImageList& strip = m_frame.body.GetHost().GetImageList();
    // Counted beforehand, so the test holds for whatever the strip starts with. The old count is
    // also the index of the new item.
    const int before = strip.GetImages().GetItemCount();
    const std::wstring path = panels_test::WriteFile(panels_test::UniqueName("snapshot") + ".bmp", "");
    {
        Quadrel::CImage picture;
        // The picture uses the frame's own pixels, and the const_cast is there because Attach
        // takes a writable pointer. The block ends the picture before the file is read back, while
        // the frame lives on.
        picture.Attach(width, height, width * 4, reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(frame.data())));
        ASSERT_TRUE(picture.SaveBitmap(path.c_str(), 1));
    }
    // Read back from disk, so the strip gets what the file holds and not the pixels in memory.
    Quadrel::CImage written;
    ASSERT_TRUE(written.Load(path.c_str()));
    ::DeleteFileW(path.c_str());
    m_snapshot = std::make_unique<SnapshotProject>(path);
    EXPECT_EQ(strip.AddImage(&written, m_snapshot.get()), 1);
    ASSERT_EQ(strip.GetImages().GetItemCount(), before + 1);
    const CWndImages::IMAGE_ITEM* item = strip.GetImages().GetItem(before);
    EXPECT_EQ(item->data, m_snapshot.get());
    EXPECT_NE(item->thumbnail, nullptr);
}

TEST_F(MeasuringView, ToolButtonsShowTheirPicturesInsteadOfTexts)
{
    const int buttons[] = {1,  2,  3,  5,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                           16, 17, 18, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30};
    for (int id : buttons) {
        // The cast fails for a missing control and for one of another class, so the assertion
        // below covers both.
        QenoBtn* button = dynamic_cast<QenoBtn*>(m_tool.FindControl(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_NE(button->GetPicture(), nullptr) << id;
        EXPECT_EQ(::GetWindowTextLengthW(button->m_hWnd), 0) << id;
    }

    // Drawn into a memory bitmap, the play button's middle is its green
    // triangle over the glass face.
    QenoBtn* play = dynamic_cast<QenoBtn*>(m_tool.FindControl(27));
    RECT rc;
    ::GetClientRect(play->m_hWnd, &rc);
    HDC screen = ::GetDC(play->m_hWnd);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the window's DC. A fresh memory DC holds a 1 by 1 monochrome bitmap, and a bitmap
    // compatible with it would have no colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // Filled as Windows does for an owner-drawn button and sent to the control itself as the
    // reflected message, so no parent takes part. The zeroed state means neither pressed nor
    // disabled.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 27;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = play->m_hWnd;
    item.hDC = memory;
    item.rcItem = rc;
    ::SendMessageW(play->m_hWnd, OCM_DRAWITEM, 27, reinterpret_cast<LPARAM>(&item));
    // Read while the bitmap is still selected. The clean-up then puts the old object back first,
    // since a bitmap must not be deleted while a DC holds it.
    const COLORREF middle = ::GetPixel(memory, rc.right / 2, rc.bottom / 2);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(play->m_hWnd, screen);
    // Each channel may differ by 20, so green may lie between 140 and 180, which leaves room for
    // the shading of the glass face.
    EXPECT_NEAR(GetRValue(middle), 50, 20);
    EXPECT_NEAR(GetGValue(middle), 160, 20);
    EXPECT_NEAR(GetBValue(middle), 70, 20);
}

// Asks for the attributes without opening the file, so it does not get in the way of a script that
// is still writing it. A directory of that name counts too.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Started by check_screen.sh, which takes the X screenshot.
constexpr wchar_t kScreenVariable[] = L"LENSMARK_PANELS_SCREEN_DIR";
using MeasuringViewOnScreen = MeasuringViewRunAlone<kScreenVariable>;

TEST_F(MeasuringViewOnScreen, ScreenShowsThePanelsWhereTheirWindowsSit)
{
    wchar_t dir[MAX_PATH];
    ASSERT_NE(::GetEnvironmentVariableW(kScreenVariable, dir, MAX_PATH), 0u);
    const std::wstring folder = dir;
    ::SetWindowPos(m_top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::RedrawWindow(m_top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_frame.m_surface->Redraw();
    ::GdiFlush();

    // Where each panel sits on the screen, for the script to look at.
    CWndProcess& body = m_frame.body;
    const struct {
        const char* name;
        HWND window;
    } panels[] = {{"tool", m_tool.m_hWnd},
                  {"render", body.GetRender().m_hWnd},
                  {"columnbar", body.GetColumnBar().m_hWnd},
                  {"bottombar", body.GetBottomBar().m_hWnd},
                  {"host", body.GetHost().m_hWnd}};
    std::string lines;
    for (const auto& panel : panels) {
        // A hidden window has a rectangle as well, so visibility is asserted before its numbers
        // are written down.
        ASSERT_TRUE(::IsWindowVisible(panel.window)) << panel.name;
        RECT rc;
        ::GetWindowRect(panel.window, &rc);
        // Screen position first, then size: a window from (8, 32) to (988, 596) gives 8 32 980 564
        // behind its name.
        lines += std::string(panel.name) + " " + std::to_string(rc.left) + " " + std::to_string(rc.top) + " " +
                 std::to_string(rc.right - rc.left) + " " + std::to_string(rc.bottom - rc.top) + "\n";
    }
    HANDLE file =
        ::CreateFileW((folder + L"\\panels.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    ::CloseHandle(file);
    // Made after panels.txt has been written and closed, so a script that waits for this empty
    // file finds all the lines in place.
    HANDLE ready = ::CreateFileW((folder + L"\\ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(ready, INVALID_HANDLE_VALUE);
    ::CloseHandle(ready);
    // Painting goes on until the screenshot is taken.
    EXPECT_TRUE(PumpUntil([&] { return Exists(folder + L"\\taken"); }, 60000)) << "no screenshot was taken";
}

}  // namespace
