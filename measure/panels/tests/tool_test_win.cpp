// The tool bar: tool buttons mark themselves and pick the surface's tool and
// the settings panel, camera buttons reach the main frame, the play state
// and camera count drive the camera buttons, and the ruler combo applies a
// stored ruler.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/WndDetail.h"
#include "Panels/WndTool.h"
#include "Qeno/QenoControls.h"
#include "measure/elements/tests/view_fixture_win.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the place of the main frame: every command appends a short word to one list, so a test can
// compare which commands ran and in what order.
class RecordedCommands : public CToolBarCommands {
public:
    std::vector<std::string> calls;
    void OnFileOpen() override { calls.push_back("open"); }
    void SaveImage() override { calls.push_back("save"); }
    // The argument becomes part of the word, which lets a test tell "saveas 1" from "saveas 0".
    void SaveImageAs(int ask) override { calls.push_back("saveas " + std::to_string(ask)); }
    void OnCameraSettings() override { calls.push_back("settings"); }
    void OnSnapshot() override { calls.push_back("snapshot"); }
    void OnRecord() override { calls.push_back("record"); }
    void OnPause() override { calls.push_back("pause"); }
    void OnToolStop() override { calls.push_back("toolstop"); }
    void OnPlay() override { calls.push_back("play"); }
    void OnStop() override { calls.push_back("stop"); }
};

// Builds the button markup that WindowsXml places inside the bar. Tag name, CommandID and text all
// come from the id, and x grows by 25 for a width of 24, leaving a one-pixel gap. Id 7 is the
// fifth entry and lands at X=100; the last, 30, starts at 625 and ends at 649, inside the 700-wide
// bar.
std::string Buttons()
{
    std::string xml;
    const int ids[] = {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30};
    int x = 0;
    for (int id : ids) {
        const std::string n = std::to_string(id);
        xml += "<B" + n + " Class='BTN' CommandID='" + n + "' X='" + std::to_string(x) +
               "' Y='0' Width='24' Height='24' Text='" + n + "'/>";
        x += 25;
    }
    return xml;
}

void AddRuler(CConfiguration& config, const wchar_t* name, int unit, double scale, double length)
{
    config.SetRuler(name, unit, scale, length);
}

// Connects a bar to a config, a surface and recorded commands that belong to the fixture. Tests
// call Attach themselves, so they can set the surface's tool, the grid or the rulers before the
// bar is created.
class ToolBar : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650'>"
               "  <Tool Class='WINDOW' CommandID='40' X='0' Y='0' Width='700' Height='30'>" +
               Buttons() +
               "    <Rulers Class='COMBOBOX' CommandID='31' X='0' Y='0' Width='100' Height='24'>"
               "      <LIST X='0' Y='0'/>"
               "    </Rulers>"
               "  </Tool>"
               "</Holder>"
               "</Windows>";
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        g_pConfiguration = &m_config;
        m_frame.m_surface = &m_surface;
        m_tool.SetCommands(&m_commands);
    }
    void TearDown() override
    {
        // The bar's window goes first, while the global config pointer is still set, so code
        // running during its destruction can still read the config. The check covers a test whose
        // attach did not succeed.
        if (m_tool.IsWindow())
            m_tool.DestroyWindow();
        // The config is a member of this fixture, so the global must not outlive it.
        g_pConfiguration = nullptr;
        PanelTest::TearDown();
    }
    void Attach() { ASSERT_TRUE(m_tool.AttachToControl(m_holder.FindControl(40), &m_holder)); }
    // Sends the click notification straight to the bar, with the id in the low word and BN_CLICKED
    // in the high word. The button window takes no part, so a disabled button can be pressed too,
    // and SendMessageW returns only once the bar has handled it.
    void Press(int id) { ::SendMessageW(m_tool.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::vector<int> CheckedButtons()
    {
        std::vector<int> checked;
        // Covers ids 6 to 21 only; ids that yield no QenoBtn are skipped. Buttons such as 5 and 30
        // lie outside the range, so an empty result after pressing them shows that the earlier
        // mark was cleared.
        for (int id = 6; id <= 21; ++id) {
            if (auto* b = dynamic_cast<QenoBtn*>(m_tool.FindControl(id)); b && b->IsCheckedLook())
                checked.push_back(id);
        }
        return checked;
    }
    // The top window stays hidden, so the button's own style tells.
    bool Visible(int id) { return (m_tool.FindControl(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(int id) { return ::IsWindowEnabled(m_tool.FindControl(id)->m_hWnd) != 0; }

    // Members are destroyed in reverse order, so the bar goes before the commands, surface and
    // config it was given.
    CConfiguration m_config;
    CDirectUI m_surface;
    RecordedCommands m_commands;
    CWndTool m_tool;
};

TEST_F(ToolBar, CreationMarksTheSelectionToolAndShowsTheGridPanel)
{
    // A tool set before creation must survive it: the bar marks button 20 and shows a panel, but
    // the surface keeps 4. A real press of 20 would select 13.
    m_surface.SetTool(4);
    Attach();
    EXPECT_EQ(CheckedButtons(), std::vector<int>{20});
    ASSERT_FALSE(m_frame.m_shown.empty());
    EXPECT_EQ(m_frame.m_shown.back(), 112);
    EXPECT_EQ(m_surface.GetTool(), 4);
    // No camera factory: the camera buttons start disabled, stop untouched.
    for (int id = 23; id <= 28; ++id)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(29));
}

TEST_F(ToolBar, ToolButtonsSelectToolAndPanel)
{
    Attach();
    Press(13);
    EXPECT_EQ(CheckedButtons(), std::vector<int>{13});
    EXPECT_EQ(m_frame.m_shown.back(), 106);
    EXPECT_EQ(m_surface.GetTool(), 6);

    // Arc lies outside the marked range: no mark, the circle panel stays.
    const size_t shown = m_frame.m_shown.size();
    Press(30);
    EXPECT_TRUE(CheckedButtons().empty());
    EXPECT_EQ(m_frame.m_shown.size(), shown);
    EXPECT_EQ(m_surface.GetTool(), 7);

    Press(17);  // text shows the text panel 111, clip-art 110
    EXPECT_EQ(m_frame.m_shown.back(), 111);
    Press(18);
    EXPECT_EQ(m_frame.m_shown.back(), 110);
    EXPECT_EQ(m_surface.GetTool(), 11);
    Press(5);
    EXPECT_TRUE(CheckedButtons().empty());
    EXPECT_EQ(m_surface.GetTool(), 15);
}

// Unlike Press, this goes through the button windows, which must turn button down and up into a
// command for the bar. Button 8 changes mark, tool and panel; 24 only adds a command, so the mark
// stays on 8.
TEST_F(ToolBar, MouseClicksOnTheGlassButtonsReachTheToolBar)
{
    Attach();
    for (int id : {8, 24}) {
        HWND button = m_tool.FindControl(id)->m_hWnd;
        ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    EXPECT_EQ(CheckedButtons(), std::vector<int>{8});
    EXPECT_EQ(m_surface.GetTool(), 1);
    EXPECT_EQ(m_frame.m_shown.back(), 101);
    EXPECT_EQ(m_commands.calls, std::vector<std::string>{"snapshot"});
}

// Every press of 20 flips m_nGridShow and the grid's mode follows, 0 to 1 and back to 0, while the
// tool stays 13 and the button stays marked even with the grid off.
TEST_F(ToolBar, GridButtonTogglesTheGrid)
{
    m_config.m_nGridShow = 0;
    Attach();
    Press(20);
    EXPECT_EQ(m_config.m_nGridShow, 1);
    EXPECT_EQ(m_surface.GetGrid()->GetMode(), 1);
    EXPECT_EQ(m_surface.GetTool(), 13);
    Press(20);
    EXPECT_EQ(m_config.m_nGridShow, 0);
    EXPECT_EQ(m_surface.GetGrid()->GetMode(), 0);
    EXPECT_EQ(m_surface.GetTool(), 13);
    EXPECT_EQ(CheckedButtons(), std::vector<int>{20});

    // The third press turns the grid on again, but with all cameras shown the expected mode is 4,
    // matching the camera size, where the first press gave 1.
    m_config.m_nAllCameras = 1;
    m_config.m_nCameraSize = 4;
    Press(20);
    EXPECT_EQ(m_surface.GetGrid()->GetMode(), 4);
}

TEST_F(ToolBar, SelectToolMapsKeysToPanels)
{
    Attach();
    // The second argument matters for the panel: 20 with 7 shows panel 100, while creation, which
    // also marks 20, shows 112.
    m_tool.SelectTool(20, 7);  // the ruler button's form
    EXPECT_EQ(CheckedButtons(), std::vector<int>{20});
    EXPECT_EQ(m_frame.m_shown.back(), 100);
    m_tool.SelectTool(9, 0);
    EXPECT_EQ(CheckedButtons(), std::vector<int>{9});
    EXPECT_EQ(m_frame.m_shown.back(), 102);
    const size_t shown = m_frame.m_shown.size();
    m_tool.SelectTool(19, 0);  // no panel for it
    EXPECT_TRUE(CheckedButtons().empty());
    EXPECT_EQ(m_frame.m_shown.size(), shown);
}

TEST_F(ToolBar, FileAndCameraButtonsCallTheMainFrame)
{
    Attach();
    for (int id : {1, 2, 23, 24, 25, 26, 27, 28, 29})
        Press(id);
    // Nine presses are expected to give ten calls, so this is not one call per press, and the
    // order counts as well.
    const std::vector<std::string> expected = {"open",  "save",     "settings", "snapshot", "record",
                                               "pause", "toolstop", "play",     "pause",    "stop"};
    EXPECT_EQ(m_commands.calls, expected);

    m_commands.calls.clear();
    BYTE keys[256];
    ::GetKeyboardState(keys);
    // The old Ctrl byte is kept and put back after the second press, so later code on this thread
    // does not see the key held down.
    const BYTE ctrl = keys[VK_CONTROL];
    Press(3);
    // The high bit marks a key as down. Press runs the handler on this same thread, so it sees the
    // changed key state: without Ctrl the argument is 1, with Ctrl it is 0.
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    Press(3);
    keys[VK_CONTROL] = ctrl;
    ::SetKeyboardState(keys);
    EXPECT_EQ(m_commands.calls, (std::vector<std::string>{"saveas 1", "saveas 0"}));
}

TEST_F(ToolBar, PlayStateAndCameraButtons)
{
    Attach();
    m_tool.EnableCameraButtons(TRUE);
    for (int id = 23; id <= 28; ++id)
        EXPECT_TRUE(Enabled(id)) << id;

    m_tool.SetPlayState(1);
    EXPECT_TRUE(Visible(28));
    EXPECT_FALSE(Visible(27));
    EXPECT_TRUE(Enabled(29));

    // Pausing leaves the recording buttons alone.
    m_tool.FindControl(25)->ShowWindow(SW_HIDE);
    // Button 25 was just hidden by hand, so a state that touched the recording buttons would give
    // itself away by showing it again.
    m_tool.SetPlayState(2);
    EXPECT_TRUE(Visible(27));
    EXPECT_FALSE(Visible(28));
    EXPECT_FALSE(Visible(25));
    EXPECT_TRUE(Visible(26));

    m_tool.SetPlayState(3);
    EXPECT_TRUE(Visible(25));
    EXPECT_FALSE(Visible(26));
    EXPECT_FALSE(Enabled(29));

    m_tool.SetPlayState(7);  // unknown: nothing moves
    EXPECT_TRUE(Visible(25));
    EXPECT_FALSE(Enabled(29));

    // The stop button keeps its own state.
    m_tool.EnableCameraButtons(FALSE);
    for (int id = 23; id <= 28; ++id)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(29));
    // State 3 had left the stop button disabled, which would hide any effect of the call above.
    // State 1 enables it again, so the second FALSE call has something to leave alone.
    m_tool.SetPlayState(1);
    m_tool.EnableCameraButtons(FALSE);
    EXPECT_TRUE(Enabled(29));
}

TEST_F(ToolBar, RulerComboStartsOnTheStoredRuler)
{
    AddRuler(m_config, L"one", 1, 0.5, 10.0);
    AddRuler(m_config, L"two", 2, 0.25, 20.0);
    AddRuler(m_config, L"three", 3, 0.125, 30.0);
    // Index 5 is past the three stored rulers, so the combo is expected to fall back to entry 0.
    m_config.m_nRulerSelect = 5;
    Attach();
    QenoComboBox* combo = m_tool.GetRulerCombo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->GetItemData(2), 2);

    m_config.m_nRulerSelect = 2;
    m_tool.FillRulerCombo();
    // Still 3 and not 6: refilling replaces the old entries.
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 2);
    // Sorted by name, index 2 would be "two"; the combo must keep the order in which the rulers
    // were stored.
    EXPECT_STREQ(combo->GetSelText(), L"three");
}

TEST_F(ToolBar, RulerSelectionWithoutLiveImageOnlyStoresTheIndex)
{
    AddRuler(m_config, L"one", 1, 0.5, 10.0);
    AddRuler(m_config, L"two", 2, 0.25, 20.0);
    Attach();
    // 1.0 differs from both stored scales, 0.5 and 0.25, so applying either ruler would show up
    // below.
    m_config.m_dReferenceScale = 1.0;
    QenoComboBox* combo = m_tool.GetRulerCombo();
    ASSERT_NE(combo, nullptr);
    // The notification that follows carries only the combo's id and the code, so the bar has to
    // read the chosen index from the combo itself.
    combo->SetCurSel(1);
    ::SendMessageW(m_tool.m_hWnd, WM_COMMAND, MAKEWPARAM(31, CBN_SELCHANGE), 0);
    EXPECT_EQ(m_config.m_nRulerSelect, 1);
    EXPECT_EQ(m_config.m_dReferenceScale, 1.0);
}

// A live image needs a surface with a window.
class ToolBarLive : public ToolBar, protected TestView {
protected:
    void SetUp() override
    {
        // Has to run first: it points the frame at the windowless m_surface, which is then
        // replaced by the view's surface.
        ToolBar::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenView(320, 240, nullptr, nullptr, false));
        ShowGrey(200, 100);
        m_frame.m_surface = view.get();
        m_tool.SetLiveImage(image);
    }
    void TearDown() override
    {
        CloseView();
        ToolBar::TearDown();
    }
};

TEST_F(ToolBarLive, RulerSelectionAppliesTheStoredRuler)
{
    AddRuler(m_config, L"one", 1, 0.5, 10.0);
    AddRuler(m_config, L"two", 2, 0.25, 20.0);
    Attach();
    ASSERT_NE(image->GetRuler(), nullptr);
    // Index 1 is "two", so scale 0.25, unit 2 and length 20.0 must reach the config, and the unit
    // must also reach the image's own ruler.
    m_tool.GetRulerCombo()->SetCurSel(1);
    ::SendMessageW(m_tool.m_hWnd, WM_COMMAND, MAKEWPARAM(31, CBN_SELCHANGE), 0);
    EXPECT_EQ(m_config.m_nRulerSelect, 1);
    EXPECT_EQ(m_config.m_dReferenceScale, 0.25);
    EXPECT_EQ(m_config.m_nUnitRuler, 2);
    EXPECT_EQ(m_config.m_dRulerLength, 20.0);
    EXPECT_EQ(image->GetRuler()->GetUnit(), 2);
}

}  // namespace

namespace {

// The tool bar as the project's skin describes it.
class ProjectSkinToolBar : public panels_test::ProjectSkinTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenProjectHolder(L"Tool", 1000, 40)); }
};

TEST_F(ProjectSkinToolBar, EveryButtonAndTheRulerComboAreThere)
{
    // The same ids as in Buttons(), so a button added or removed there usually needs the same
    // change here.
    for (int id : {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30}) {
        QenoWindowBase* control = m_holder.FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_NE(dynamic_cast<QenoBtn*>(control), nullptr) << id;
        RECT rc;
        control->GetClientRect(&rc);
        EXPECT_GT(rc.right, 0) << id;
    }
    QenoWindowBase* combo = m_holder.FindControl(31);
    ASSERT_NE(combo, nullptr);
    EXPECT_NE(dynamic_cast<QenoComboBox*>(combo), nullptr);
    // Everything fits the bar's width.
    RECT rc;
    // GetWindowRect gives screen coordinates; mapping both corners into the holder makes the right
    // edge comparable with the width of 1000 passed in SetUp.
    combo->GetWindowRect(&rc);
    ::MapWindowPoints(nullptr, m_holder.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_LE(rc.right, 1000);
}

}  // namespace
