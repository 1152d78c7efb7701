// The camera and effect panel over simulated cameras in a real camera
// factory: camera box, ranges, check states, typed values, the colour
// switches' restart and the effect list.
#include "panels_test_util_win.h"

#include "Panels/WndColour.h"
#include "Qeno/QenoControls.h"
#include "Quadrel/EffectFactory.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"

#include <map>
#include <memory>

namespace {

// A camera that keeps its settings in a table and writes down the calls
// the panel makes. With `graph` it behaves as a DirectShow camera does:
// Stop tears the capture down, and Start works only after Prepare.
class SimCamera : public CVelCamera {
public:
    SimCamera(const wchar_t* name, bool graph) : m_graph(graph)
    {
        // m_graph belongs to this double and steers Stop. m_bBottomUpSave is inherited, so code
        // that holds a plain CVelCamera can see it.
        StoreName(name);
        m_bBottomUpSave = graph ? 1 : 0;
    }
    // Keys missing here, such as Hue or MirrorV, read as 0 on first use because operator[] creates
    // them. Red, Green and Blue differ, so a mix-up between them would show.
    std::map<std::string, int> v = {
        {"Awb", 0},    {"Red", 40},     {"Green", 50},          {"Blue", 60}, {"Gamma", 100}, {"Shutter", 300},
        {"Gain", 700}, {"Colorful", 1}, {"ColorCorrection", 0}, {"AEC", 0},   {"AGC", 0}};
    // Setters, Stop, Prepare and Start append here in call order and getters do not, so a test can
    // compare the whole vector with the exact sequence it expects.
    std::vector<std::string> calls;
    // Upper ends handed out by the range getters. 12000 lies above the 8000 the panel allows for
    // gain, while 1200 passes unchanged.
    int gainMax = 12000, shutterMax = 1200;
    bool m_graph;
    // The double begins as a camera that is already playing.
    bool m_prepared = true, m_running = true;

    int Get(const char* key) { return v[key]; }
    int Set(const char* key, int value)
    {
        // Logged as key and value, for example Colorful=0, and stored without limits, so an
        // out-of-range value from the panel would stay visible to the test.
        calls.push_back(std::string(key) + "=" + std::to_string(value));
        v[key] = value;
        return 1;
    }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    int Stop() override
    {
        calls.push_back("Stop");
        m_running = false;
        // A plain camera keeps its preparation and can go from Stop straight to Start; a graph
        // cannot.
        if (m_graph)
            m_prepared = false;
        return 1;
    }
    int Prepare() override
    {
        calls.push_back("Prepare");
        m_prepared = true;
        return 1;
    }
    int Start() override
    {
        calls.push_back("Start");
        // Start on an unprepared camera returns 0 and leaves it stopped, which is how a missing
        // Prepare, or one sent before Stop, becomes visible.
        m_running = m_prepared;
        return m_running ? 1 : 0;
    }
    int GetMirrorV() override { return Get("MirrorV"); }
    int GetMirrorH() override { return Get("MirrorH"); }
    int GetAwb() override { return Get("Awb"); }
    int GetColorful() override { return Get("Colorful"); }
    int GetColorCorrection() override { return Get("ColorCorrection"); }
    int GetSaturation() override { return Get("Saturation"); }
    int GetBrightness() override { return Get("Brightness"); }
    int GetContrast() override { return Get("Contrast"); }
    int GetHue() override { return Get("Hue"); }
    int GetSharpness() override { return Get("Sharpness"); }
    int GetGamma() override { return Get("Gamma"); }
    int GetRed() override { return Get("Red"); }
    int GetGreen() override { return Get("Green"); }
    int GetBlue() override { return Get("Blue"); }
    int GetShutter() override { return Get("Shutter"); }
    int GetGain() override { return Get("Gain"); }
    int GetAGC() override { return Get("AGC"); }
    int GetAEC() override { return Get("AEC"); }
    int SupportsAGC() override { return 1; }
    int SupportsAEC() override { return 1; }
    void GetShutterRange(int* minimum, int* maximum) override
    {
        *minimum = 0;
        *maximum = shutterMax;
    }
    void GetGainRange(int* minimum, int* maximum) override
    {
        *minimum = 0;
        *maximum = gainMax;
    }
    int SetMirrorV(int x) override { return Set("MirrorV", x); }
    int SetMirrorH(int x) override { return Set("MirrorH", x); }
    int SetAwb(int x) override { return Set("Awb", x); }
    int SetColorful(int x) override { return Set("Colorful", x); }
    int SetColorCorrection(int x) override { return Set("ColorCorrection", x); }
    int SetSaturation(int x) override { return Set("Saturation", x); }
    int SetBrightness(int x) override { return Set("Brightness", x); }
    int SetContrast(int x) override { return Set("Contrast", x); }
    int SetHue(int x) override { return Set("Hue", x); }
    int SetSharpness(int x) override { return Set("Sharpness", x); }
    int SetGamma(int x) override { return Set("Gamma", x); }
    int SetGammaEnabled(int x) override { return Set("GammaEnabled", x); }
    int SetRed(int x) override { return Set("Red", x); }
    int SetGreen(int x) override { return Set("Green", x); }
    int SetBlue(int x) override { return Set("Blue", x); }
    int SetShutter(int x) override { return Set("Shutter", x); }
    int SetGain(int x) override { return Set("Gain", x); }
    int SetAGC(int x) override { return Set("AGC", x); }
    int SetAEC(int x) override { return Set("AEC", x); }
};

// The main frame's camera-factory observer, as far as this panel goes.
class PanelObserver : public CVelCameraFactoryObserver {
public:
    explicit PanelObserver(CWndColour& panel) : m_panel(panel) {}
    void OnFrame(CVelCamera*, void*, const wchar_t*, int) override {}
    void OnFrameSize(int, int, int) override {}
    void OnStateChanged(int) override {}
    void OnCurrentCameraChanged(CVelCamera* camera) override { m_panel.SetCamera(camera); }
    void OnCameraAdded(CVelCamera* camera) override { m_panel.AddCamera(camera); }
    void OnCameraRemoved(int) override {}
    void OnEffectAdded(CVelEffectEntry* entry) override { m_panel.AddEffect(entry); }
    void OnEffectRemoved(CVelEffectEntry* entry) override { m_panel.RemoveEffect(entry); }

private:
    CWndColour& m_panel;
};

std::string Control(const char* cls, int id, int x, int y, const char* extra = "")
{
    // The id serves twice, in the element's name and as its CommandID: id 202 gives an element
    // named C202 with CommandID 202. The extra text is put in unchanged, so it has to bring
    // complete attributes with their quotes.
    return std::string("<C") + std::to_string(id) + " Class='" + cls + "' CommandID='" + std::to_string(id) + "' X='" +
           std::to_string(x) + "' Y='" + std::to_string(y) + "' Width='40' Height='16' " + extra + "/>";
}

class CameraPanel : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        const char* check = "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'";
        std::string group = Control("WINDOW", 300, 0, 0) + Control("COMBOBOX", 100, 40, 20);
        // Buttons 1 to 7 stand 40 apart. 2 to 5 are check boxes, whose state the tests read, and
        // the others are left without a style of their own.
        for (int id = 1; id <= 7; ++id)
            group += Control("BUTTON", id, 10 + 40 * id, 40, id >= 2 && id <= 5 ? check : "");
        // A slider's edit field has the next id and shares its row: slider 319 and field 320 both
        // sit at 60 + 319 - 200 = 179.
        for (int id : {201, 204, 207, 301, 304, 307, 310, 313, 316, 319, 322}) {
            group += Control("SLIDER", id, 10, 60 + id - 200) + Control("EDIT", id + 1, 60, 60 + id - 200);
        }
        for (int id : {211, 209, 210, 318, 321})
            group += Control("BUTTON", id, 120 + id - 200, 200, check);
        group += Control("BUTTON", 400, 10, 220) + Control("WINDOW", 500, 10, 250);
        // The Colour window with CommandID 1 is the one Attach looks up in the holder. The group
        // is nested inside it, so the panel finds the controls by id among its own children.
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Colour Class='WINDOW' CommandID='1' X='0' Y='0' Width='300' Height='500'>" +
               group +
               "  </Colour>"
               "</Holder>"
               "</Windows>";
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        // Set before a test adds a camera or attaches the panel, so that later changes of camera
        // and effects reach the panel.
        m_factory.SetObserver(&m_observer);
    }
    void TearDown() override
    {
        // The factory lists bare pointers to cameras that m_cameras owns. That vector is destroyed
        // before the factory, so the list is emptied first and holds no pointer to a destroyed
        // camera.
        m_factory.m_cameras.SetSize(0);
        PanelTest::TearDown();
    }
    // Puts the camera into the factory's list the way enumeration does.
    SimCamera* Add(const wchar_t* name, bool graph = false)
    {
        // The fixture owns the camera. The observer is not told of it, so a test that wants a new
        // entry in the camera box calls AddCamera itself.
        m_cameras.push_back(std::make_unique<SimCamera>(name, graph));
        SimCamera* camera = m_cameras.back().get();
        // Through this pointer the camera reaches the factory and its observer. The effect test
        // depends on it: it adds effects to the camera alone and expects the panel's list to grow.
        camera->m_pOwner = &m_factory;
        // The old count is the index of the new slot: with one camera listed, the array grows to 2
        // and slot 1 is filled.
        const int n = m_factory.GetCameraCount();
        m_factory.m_cameras.SetSize(n + 1);
        m_factory.m_cameras.m_pData[n] = camera;
        return camera;
    }
    // The panel takes the factory's current camera and reads its settings while attaching, so a
    // test sets m_pCurrent and fills the camera's table before this call.
    void Attach() { ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(1), &m_holder)); }
    // The cast gives null when the control under that id is of another class, so callers must pass
    // the id of a real slider.
    QenoSlider* Slider(int id) { return dynamic_cast<QenoSlider*>(m_panel.FindControl(id)); }
    QenoButton* Button(int id) { return dynamic_cast<QenoButton*>(m_panel.FindControl(id)); }
    std::wstring Field(int id)
    {
        // Zeroed, so that an empty field compares equal to an empty string. Up to 31 characters
        // are read.
        wchar_t text[32] = {};
        ::GetWindowTextW(m_panel.FindControl(id)->m_hWnd, text, 32);
        return text;
    }
    std::pair<int, int> Range(int id)
    {
        int minimum = 0, maximum = 0;
        Slider(id)->GetRange(minimum, maximum);
        return {minimum, maximum};
    }
    // Sends the notification straight to the panel and no click to the control, so an auto check
    // box does not flip by itself. A check state read afterwards is one that the panel set.
    void Command(int id, int code = BN_CLICKED)
    {
        ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code),
                       reinterpret_cast<LPARAM>(m_panel.FindControl(id)->m_hWnd));
    }
    bool Enabled(int id) { return ::IsWindowEnabled(m_panel.FindControl(id)->m_hWnd) != 0; }

    // The order of these members matters. m_observer refers to m_panel and so comes after it, and
    // m_cameras comes last and is destroyed first.
    CVelCameraFactory m_factory;
    CWndColour m_panel;
    PanelObserver m_observer{m_panel};
    std::vector<std::unique_ptr<SimCamera>> m_cameras;
};

TEST_F(CameraPanel, CameraBoxIsEnabledOnlyWithSeveralCameras)
{
    SimCamera* first = Add(L"First");
    // Written directly, so no callback runs; the panel learns of the camera when it attaches.
    m_factory.m_pCurrent = first;
    Attach();
    EXPECT_EQ(m_panel.GetCamera(), first);
    EXPECT_FALSE(Enabled(100));
    SimCamera* second = Add(L"Second");
    m_panel.AddCamera(second);
    EXPECT_TRUE(Enabled(100));
    EXPECT_EQ(m_panel.GetCameraBox()->GetCount(), 2);
    EXPECT_EQ(m_panel.GetCameraBox()->GetCurSel(), 0);

    // Picking the second entry makes it the factory's current camera, which
    // comes back to the panel through the observer.
    m_panel.GetCameraBox()->SetCurSel(1);
    // SetCurSel sends no CBN_SELCHANGE, in contrast to a pick by the user, so the notification is
    // sent by hand.
    Command(100, CBN_SELCHANGE);
    EXPECT_EQ(m_factory.GetCurrentCamera(), second);
    EXPECT_EQ(m_panel.GetCamera(), second);
    EXPECT_EQ(m_panel.GetCameraBox()->GetCurSel(), 1);

    // The factory's list is cut to the first camera before the panel hears of the removal, so
    // factory and box agree on one camera when the box is greyed again.
    m_factory.m_cameras.SetSize(1);
    m_panel.RemoveCamera(second);
    EXPECT_FALSE(Enabled(100));
    EXPECT_EQ(m_panel.GetCameraBox()->GetCount(), 1);
    EXPECT_STREQ(m_panel.GetCameraBox()->GetItemText(0), L"First");
}

TEST_F(CameraPanel, NoCameraDisablesTheAdjustments)
{
    Attach();
    EXPECT_EQ(m_panel.GetCamera(), nullptr);
    for (int id : {1, 2, 5, 201, 301, 322, 211, 300, 6, 7})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(CameraPanel, ShowsTheCamerasSettingsAndRanges)
{
    SimCamera* camera = Add(L"Cam");
    camera->v["Awb"] = 3;
    camera->v["AEC"] = 1;
    m_factory.m_pCurrent = camera;
    Attach();
    EXPECT_TRUE(Enabled(201));
    EXPECT_EQ(Range(322), std::make_pair(0, 8000));  // 12000 reported
    EXPECT_EQ(Range(319), std::make_pair(0, 1200));
    // These three ranges are centred on 0 for a plain camera. The same sliders start at 0 for a
    // capture graph, as DirectShowRangesAndReset checks.
    EXPECT_EQ(Range(304), std::make_pair(-10, 10));
    EXPECT_EQ(Range(307), std::make_pair(-255, 255));
    EXPECT_EQ(Range(310), std::make_pair(-127, 127));
    EXPECT_EQ(Range(201), std::make_pair(1, 256));
    // Slider 204 and its field 205 both show Green, which is 50 in the table, and field 302 shows
    // Gamma, 100.
    EXPECT_EQ(Slider(204)->GetPos(), 50);
    EXPECT_EQ(Field(205), L"50");
    EXPECT_EQ(Field(302), L"100");
    // The panel switches gamma on by itself while attaching: the table has no such key until a
    // setter writes it, and would read as 0.
    EXPECT_EQ(camera->v["GammaEnabled"], 1);
    EXPECT_TRUE(Button(2)->GetCheck());
    EXPECT_FALSE(Button(3)->GetCheck());
    EXPECT_TRUE(Button(318)->GetCheck());
    // Mode 3 is none of the three buttons.
    for (int id : {211, 209, 210})
        EXPECT_FALSE(Button(id)->GetCheck()) << id;
}

TEST_F(CameraPanel, AutomaticExposureTogglesAndRereadsGainAndShutter)
{
    SimCamera* camera = Add(L"Cam");
    m_factory.m_pCurrent = camera;
    Attach();
    Command(318);
    EXPECT_EQ(camera->v["AEC"], 1);
    EXPECT_TRUE(Button(318)->GetCheck());
    // Stands for a camera that moved both values while exposure ran automatically. Nothing tells
    // the panel, so it can show 900 and 33 only by reading the camera again when the mode goes
    // off.
    camera->v["Gain"] = 900;
    camera->v["Shutter"] = 33;
    Command(318);
    EXPECT_EQ(camera->v["AEC"], 0);
    EXPECT_FALSE(Button(318)->GetCheck());
    EXPECT_EQ(Slider(322)->GetPos(), 900);
    EXPECT_EQ(Field(323), L"900");
    EXPECT_EQ(Field(320), L"33");
}

TEST_F(CameraPanel, TypedShutterIsHeldToTheSliderRange)
{
    SimCamera* camera = Add(L"Cam");
    m_factory.m_pCurrent = camera;
    Attach();
    ::SetWindowTextW(m_panel.FindControl(320)->m_hWnd, L"5000");
    // Typed text is taken over when the field loses the focus. 5000 exceeds the 1200 the camera
    // reports, and the limited value has to reach the field, the camera and the slider alike.
    Command(320, EN_KILLFOCUS);
    EXPECT_EQ(Field(320), L"1200");
    EXPECT_EQ(camera->v["Shutter"], 1200);
    EXPECT_EQ(Slider(319)->GetPos(), 1200);

    // A slider drag writes its field and the camera.
    ::SendMessageW(m_panel.m_hWnd, WM_SLIDER_POSITION, 7, reinterpret_cast<LPARAM>(Slider(313)->m_hWnd));
    // The message names its sender by window handle. From slider 313 the panel has to find both
    // field 314 and the hue setter.
    EXPECT_EQ(Field(314), L"7");
    EXPECT_EQ(camera->v["Hue"], 7);
}

TEST_F(CameraPanel, DirectShowRangesAndReset)
{
    SimCamera* camera = Add(L"Capture", true);
    m_factory.m_pCurrent = camera;
    Attach();
    // Two ranges keep their width and move to start at 0: -10 to 10 becomes 0 to 20, and -255 to
    // 255 becomes 0 to 510. The third shrinks from 254 steps to 20.
    EXPECT_EQ(Range(304), std::make_pair(0, 20));
    EXPECT_EQ(Range(307), std::make_pair(0, 510));
    EXPECT_EQ(Range(310), std::make_pair(0, 20));
    EXPECT_EQ(::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(400, BN_CLICKED), 0), 1);
    // Reset goes to the middle of the graph's ranges, 10 of 0 to 20 and 255 of 0 to 510. Values
    // centred on 0, as for a plain camera, would lie at the lower end here.
    EXPECT_EQ(camera->v["Saturation"], 10);
    EXPECT_EQ(camera->v["Brightness"], 255);
    EXPECT_EQ(camera->v["Contrast"], 10);
    EXPECT_EQ(camera->v["Red"], 128);
    EXPECT_EQ(camera->v["Gamma"], 128);
    EXPECT_EQ(Slider(307)->GetPos(), 255);
    EXPECT_TRUE(Button(211)->GetCheck());
}

TEST_F(CameraPanel, ColourSwitchesRestartACaptureGraph)
{
    SimCamera* camera = Add(L"Capture", true);
    m_factory.m_pCurrent = camera;
    Attach();
    // Attaching already calls setters, the gamma switch among them, so the log is emptied to leave
    // the calls of this one command.
    camera->calls.clear();
    Command(2);
    // The setting changes while the graph is stopped. Stop clears m_prepared, so without Prepare
    // the Start would return 0 and m_running would stay false. Colorful starts at 1, hence the
    // change to 0.
    EXPECT_EQ(camera->calls, (std::vector<std::string>{"Stop", "Colorful=0", "Prepare", "Start"}));
    EXPECT_TRUE(camera->m_running);  // frames keep arriving
    EXPECT_FALSE(Button(2)->GetCheck());
    camera->calls.clear();
    Command(3);
    // ColorCorrection starts at 0, so this switch goes the other way through the same four steps.
    EXPECT_EQ(camera->calls, (std::vector<std::string>{"Stop", "ColorCorrection=1", "Prepare", "Start"}));
    EXPECT_TRUE(camera->m_running);
    EXPECT_TRUE(Button(3)->GetCheck());
}

TEST_F(CameraPanel, EffectListFollowsTheCamerasChain)
{
    SimCamera* camera = Add(L"Cam");
    m_factory.m_pCurrent = camera;
    Attach();
    Quadrel::CEffectBridge sharpen(nullptr, L"Sharpen", GUID{}), sepia(nullptr, L"Sepia", GUID{});
    camera->AddEffect(nullptr, &sharpen);
    camera->AddEffect(nullptr, &sepia);
    CWndListEx& list = m_panel.GetEffectList();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItem(1)->m_text, L"Sepia");
    EXPECT_EQ(list.GetCurrent(), list.GetItem(1));  // the new one is selected
    // The test frame keeps the requested panels and effects in order, so back() is the latest
    // request; 118 is the effect settings panel.
    EXPECT_EQ(m_frame.m_shown.back(), 118);
    ASSERT_EQ(m_frame.m_effects.size(), 2u);
    EXPECT_EQ(m_frame.m_effects[1], camera->GetEffect(1));
    // A row picked in the list goes to the effect settings panel.
    Click(list.m_hWnd, WM_LBUTTONDOWN, 3, 5);
    ::ReleaseCapture();
    // A click at height 5 falls into the first row, so entry 0 is handed over after the two that
    // came with adding.
    EXPECT_EQ(m_frame.m_effects.back(), camera->GetEffect(0));
    EXPECT_EQ(m_frame.m_shown.back(), 118);

    Command(6);  // remove every effect
    EXPECT_EQ(camera->GetEffectCount(), 0);
    EXPECT_EQ(list.GetItemCount(), 0);
    // With the chain empty no effect is left to adjust, and the frame is asked for panel 114 in
    // place of 118.
    EXPECT_EQ(m_frame.m_shown.back(), 114);
}

}  // namespace
