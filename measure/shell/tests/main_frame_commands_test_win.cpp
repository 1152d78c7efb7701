// The program's own frame, as a user drives it: every command of its menus
// does what it is there for, the panels' requests reach the settings host
// of the measuring view, and a calibration made in any ruler unit gives the
// same lengths in the panels, the text export and a saved project.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "measure/shell/MainFrame.h"
#include "measure/settings/MeasureExtraConfig.h"
#include "Panels/WndDetail.h"
#include "Panels/WndImageList.h"
#include "Panels/WndLayers.h"
#include "Panels/WndSettingsMeasure.h"
#include "Panels/WndProcess.h"
#include "Panels/WndRuler.h"
#include "Panels/WndSettingsRuler.h"
#include "Panels/WndStatus.h"
#include "Panels/WndTool.h"
#include "Qeno/Qeno.h"
#include "Qeno/QenoControls.h"
#include "measure/shell/RecentImages.h"
#include "measure/shell/ShellDialogIds.h"
#include "measure/shell/ShellResources.h"
#include "measure/shell/SkinText.h"
#include "measure/shell/StripProjects.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "frame_fixture_win.h"

namespace main_frame_commands_test {

using namespace shelltest;

namespace {

// A plugged camera that notes what the frame asks of it.
class CommandCamera : public PluggedCamera {
public:
    int StartRecording() override { return 1; }
    void ShowSettingsDialog(HWND owner, int) override { settingsOwner = owner; }
    void ShowSetupDialog() override { ++setups; }
    int GetAwb() override { return awb; }
    int GetBayerInterpolation() override { return bayer; }
    int SetBayerInterpolation(int method) override
    {
        bayer = method;
        return 1;
    }
    HWND settingsOwner = nullptr;
    int setups = 0;
    int bayer = 0;
    int awb = 0;
};

int g_enumerations = 0;

void OneCamera(CVelCameraFactory* factory)
{
    ++g_enumerations;
    auto* camera = new CommandCamera;
    camera->StoreName(L"Sim-0");
    camera->SetDevicePath(L"\\\\?\\usb#vid_5e4b&pid_0013#sim0#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    camera->m_pOwner = factory;
    factory->AddCamera(camera);
}

// A 32-bit BMP of one grey with a darker band, so that drawn measurements
// change its bytes.
void WritePicture(const std::wstring& path, int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF909090u);
    for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(height / 2) * width + x] = 0xFF303030u;
    WriteBmp32(path, width, height, pixels);
}

std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A UTF-16 file without its byte-order mark.
std::wstring ReadUtf16(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 2)
        return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Sends `command` to the frame while `script` works the window it opens.
std::wstring CommandWithDialog(CMainFrame* frame, UINT command,
                               const std::function<void(const dialogdrv::Ui&)>& script = nullptr)
{
    std::wstring title;
    dialogdrv::Drive(
        [&] {
            frame->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
            return INT_PTR{0};
        },
        [&](const dialogdrv::Ui& ui) {
            // A message box tells itself by its caption and its text.
            title = ui.Title();
            const std::wstring text = ui.Text(0xFFFF);
            if (!text.empty())
                title += L": " + text;
            if (script)
                script(ui);
            else
                ui.End(IDCANCEL);
        });
    return title;
}

// Works a system file dialog: picks the filter (1-based), types the name, OK.
std::function<void(const dialogdrv::Ui&)> FileName(std::wstring name, int filter)
{
    return [name, filter](const dialogdrv::Ui& ui) {
        HWND types = GetDlgItem(ui.dialog, 0x470);
        SendMessageW(types, CB_SETCURSEL, filter - 1, 0);
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
        SetDlgItemTextW(ui.dialog, 0x47c, name.c_str());
        PostMessageW(ui.dialog, WM_COMMAND, IDOK, 0);
    };
}

// The command ids of a menu and its sub-menus.
void MenuIds(HMENU menu, std::set<UINT>* ids)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            MenuIds(sub, ids);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != static_cast<UINT>(-1))
            ids->insert(id);
    }
}

bool Ticked(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

std::wstring WindowText(QenoWindowBase* control)
{
    wchar_t text[256] = L"";
    if (control != nullptr && control->m_hWnd != nullptr)
        ::GetWindowTextW(control->m_hWnd, text, 256);
    return text;
}

bool Visible(QenoWindowBase* control)
{
    return control != nullptr && control->m_hWnd != nullptr &&
           (::GetWindowLongW(control->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

class FrameCommandsTest : public FrameTest {
protected:
    void SetUp() override
    {
        g_pMeasureExtra = &extra_;
        g_enumerations = 0;
        Start({L"commands", cameras_, true, true, true});
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        g_pMeasureExtra = nullptr;
    }
    CMainFrame* Create()
    {
        FrameTest::Create();
        EXPECT_TRUE(frame_->IsWindow());
        WaitForRecents();
        return frame_.get();
    }
    // A picture of the strip, current and shown at its own size.
    CDTImage* Picture(const wchar_t* name, int width = 400, int height = 300)
    {
        WritePicture(File(name), width, height);
        EXPECT_EQ(frame_->AddStripFile(File(name).c_str(), 0), 1);
        CDTImage* image = frame_->GetCurrentImage();
        EXPECT_NE(image, nullptr);
        if (image != nullptr)
            image->SetZoom(1, 1.0f);
        return image;
    }
    // Drags tool `tool` between two picture points, as the mouse does.
    void Drag(int tool, int x0, int y0, int x1, int y1) { DragOnPicture(frame_->GetDirectUI(), tool, x0, y0, x1, y1); }
    // Clicks at picture points with tool `tool`, then ends it with the right button.
    void Clicks(int tool, const std::vector<POINT>& points)
    {
        CDirectUI* view = frame_->GetDirectUI();
        CDTImage* image = view->GetImage();
        view->SetTool(tool);
        const HWND window = view->GetWindow();
        for (const POINT& p : points) {
            float vx, vy;
            image->GetMapping().ImageToView(static_cast<float>(p.x), static_cast<float>(p.y), &vx, &vy);
            const LPARAM at = MAKELPARAM(static_cast<int>(vx), static_cast<int>(vy));
            SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(window, WM_LBUTTONUP, 0, at);
        }
        SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, 0);
        SendMessageW(window, WM_RBUTTONUP, 0, 0);
        view->SetTool(13);
    }
    static CDTDraw* LastOfKind(CDTImage* image, int kind)
    {
        CDTDraw* found = nullptr;
        for (int i = 0; i < image->GetChildCount(); ++i) {
            auto* element = dynamic_cast<CDTDraw*>(image->GetChild(i));
            if (element != nullptr && element->GetType() == kind)
                found = element;
        }
        return found;
    }
    CWndDetail& Host() { return frame_->View().GetBody().GetHost(); }
    CommandCamera* Camera() const { return dynamic_cast<CommandCamera*>(frame_->CameraFactory()->GetCurrentCamera()); }
    size_t PictureCount() const { return FilesIn(folder_).size(); }
    std::wstring StatusText()
    {
        wchar_t text[256] = L"";
        ::GetWindowTextW(frame_->View().GetBody().GetBottomBar().GetStatus().m_hWnd, text, 256);
        return text;
    }

    CMeasureExtraConfig extra_;
    void (*cameras_)(CVelCameraFactory*) = OneCamera;
};

}  // namespace

// Every command of the main and tray menus, sent to the program's frame,
// shows its own effect; the ones that open a window are told apart by it.
TEST_F(FrameCommandsTest, EveryMenuCommandHasItsEffect)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    ASSERT_NE(Camera(), nullptr);
    CDTImage* image = Picture(L"one.bmp");
    ASSERT_NE(image, nullptr);
    // What the message loop does once it is idle.
    frame->NoteEdits();
    Drag(1, 40, 150, 340, 150);
    HMENU menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    const std::string original = ReadBytes(File(L"one.bmp"));
    const HWND window = frame->m_hWnd;

    struct Case {
        UINT id;
        // A window opens (and is closed again by the test).
        bool opens;
        std::function<void()> before;
        std::function<bool()> effect;
    };
    int remove = 0, all = 0, patterns = 0, chain = 0, enumerations = 0, elements = 0;
    size_t pictures = 0;
    TestPatterns patternFactory;
    const std::vector<Case> cases = {
        {ID_FILE_OPEN, true, nullptr, nullptr},
        // The picture was not written by the program: Save asks first, and
        // cancelled the file stays as it was.
        {ID_FILE_SAVE, true, nullptr, [&] { return ReadBytes(File(L"one.bmp")) == original; }},
        {ID_FILE_SAVE_AS, true, nullptr, nullptr},
        {ID_EDIT_UNDO, false, [&] { elements = image->GetChildCount(); },
         [&] { return image->GetChildCount() == elements - 1; }},
        {ID_EDIT_REDO, false, nullptr, [&] { return image->GetChildCount() == elements; }},
        {ID_CAMERA_SETTINGS, false, nullptr, [&] { return Camera()->settingsOwner == window; }},
        {ID_CAMERA_SPECIAL, false, nullptr, [&] { return Camera()->setups == 1; }},
        {ID_CAMERA_ALL, false, [&] { all = config_.m_nAllCameras; },
         [&] { return config_.m_nAllCameras == !all && Ticked(menu, ID_CAMERA_ALL) == !all; }},
        {ID_MONITOR, true, nullptr, nullptr},
        {ID_CAMERA_REGISTER, true, nullptr, nullptr},
        {ID_IMAGE_BAYER_BILINEAR, false, nullptr,
         [&] {
             return Ticked(menu, ID_IMAGE_BAYER_BILINEAR) && !Ticked(menu, ID_IMAGE_BAYER_HIGH) &&
                    Camera()->GetBayerInterpolation() == 1;
         }},
        {ID_IMAGE_BAYER_HIGH, false, nullptr,
         [&] {
             return Ticked(menu, ID_IMAGE_BAYER_HIGH) && !Ticked(menu, ID_IMAGE_BAYER_BILINEAR) &&
                    Camera()->GetBayerInterpolation() == 0;
         }},
        // Nothing to set here: a message box says where these are set.
        {ID_IMAGE_COLOR, true, nullptr, nullptr},
        {ID_IMAGE_PLUGIN, true, nullptr, nullptr},
        // The status line says what the switch did: the tick shows only
        // when the menu opens next.
        {ID_IMAGE_PLUGIN_ENABLE, false, [&] { chain = Camera()->IsEffectChainOn(); },
         [&] {
             const wchar_t* note = chain                            ? L"EffectsOff"
                                   : Camera()->GetEffectCount() > 0 ? L"EffectsOn"
                                                                    : L"EffectsOnNone";
             const std::wstring said = ShellSkinTextWith(note, {});
             return (Camera()->IsEffectChainOn() != 0) == !chain && Ticked(menu, ID_IMAGE_PLUGIN_ENABLE) == !chain &&
                    !said.empty() && said != note && StatusText() == said;
         }},
        {ID_PATTERN_RECOGNITION, true, nullptr, nullptr},
        {ID_PATTERN_PROPERTY, false, [&] { Camera()->SetPattern(patternFactory.bridge, nullptr); },
         [&] {
             auto* pattern = static_cast<KeyPattern*>(Camera()->GetPatternInstance());
             const bool shown = pattern != nullptr && pattern->mainWindow == window;
             Camera()->SetPattern(nullptr, nullptr);
             return shown;
         }},
        {ID_PATTERN_ENABLE, false, [&] { patterns = config_.m_nPatEnable; },
         [&] { return config_.m_nPatEnable == !patterns && Ticked(menu, ID_PATTERN_ENABLE) == !patterns; }},
        {ID_IMAGE_DETECT_BLACK, true, nullptr, nullptr},
        {ID_IMAGE_REMOVE_BLACK, false, [&] { remove = frame->RemoveBlackFlag(); },
         [&] { return frame->RemoveBlackFlag() == !remove && Ticked(menu, ID_IMAGE_REMOVE_BLACK) == !remove; }},
        {ID_DOT_FILTER, true, nullptr, nullptr},
        // One picture is too few to fuse: the user is told so.
        {ID_FUSE, true, nullptr, nullptr},
        {ID_TOOL_CHECK_RULER, false, nullptr,
         [&] {
             CDTImage* current = frame->GetCurrentImage();
             return current->GetRuler()->IsVisible() && Host().GetCurrentId() == CWndDetail::kRuler &&
                    Visible(Host().GetRuler().FindControl(CWndSettingsRuler::kLengthId)) &&
                    Visible(Host().GetRuler().FindControl(CWndSettingsRuler::kCalibrateId));
         }},
        {ID_MEASURE_LOAD_RULER, true, nullptr, nullptr},
        {ID_REPORT_RULER, true, nullptr, nullptr},
        {ID_REPORT_TEXT, true, nullptr, nullptr},
        // The report library is not there: the picture that goes with the
        // measurements is written all the same, and the user is told so.
        {ID_REPORT_EXCEL, true,
         [&] {
             frame->SetReportLibrary((folder_ + L"\\absent.dll").c_str());
             pictures = PictureCount();
         },
         [&] { return PictureCount() == pictures + 1; }},
        {ID_REPORT_WORD, true, [&] { pictures = PictureCount(); }, [&] { return PictureCount() == pictures + 1; }},
        {ID_MEASURE_LOAD, true, nullptr, nullptr},
        {ID_MEASURE_EXTRA, true, nullptr, nullptr},
        {ID_TOOL_SNAP_OPTIONS, true, nullptr, nullptr},
        {ID_TOOL_AUDIO_OPTIONS, true, nullptr, nullptr},
        {ID_TOOL_MOVIE_OPTIONS, true, nullptr, nullptr},
        {ID_TOOL_BACKGROUND, true, nullptr, nullptr},
        {ID_TOOL_OPTIONS, true, nullptr, nullptr},
        {ID_APP_ABOUT, true, nullptr, nullptr},
        // Detection says on the status line how many cameras it found.
        {ID_CAMERA_DETECT, false, [&] { enumerations = g_enumerations; },
         [&] {
             return g_enumerations == enumerations + 1 && frame->CameraFactory()->GetCameraCount() == 1 &&
                    StatusText().find(L"1") != std::wstring::npos;
         }},
        {ID_TRAY_PLAY, false, nullptr, [&] { return frame->CameraFactory()->GetState() == CameraFactoryPlaying; }},
        {ID_TRAY_PAUSE, false, nullptr, [&] { return frame->CameraFactory()->GetState() == CameraFactoryPaused; }},
        {ID_TRAY_STOP, false, nullptr, [&] { return frame->CameraFactory()->GetState() == CameraFactoryStopped; }},
        {ID_TRAY_SHOW, false, [&] { frame->ShowWindow(SW_MINIMIZE); },
         [&] { return !frame->IsIconic() && frame->IsWindowVisible(); }},
    };

    // The table holds every command of both menus, and the two that end the
    // program are tried below.
    std::set<UINT> ids;
    MenuIds(menu, &ids);
    HMENU tray = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAYMENU));
    ASSERT_NE(tray, nullptr);
    MenuIds(tray, &ids);
    DestroyMenu(tray);
    std::set<UINT> covered = {ID_APP_EXIT, ID_TRAY_QUIT};
    for (const Case& c : cases)
        covered.insert(c.id);
    for (UINT id : ids)
        EXPECT_EQ(covered.count(id), 1u) << "no case for command " << id;
    for (UINT id : covered)
        EXPECT_EQ(ids.count(id), 1u) << "no menu entry for command " << id;

    std::set<std::wstring> titles;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.id);
        if (c.before)
            c.before();
        if (c.opens) {
            const std::wstring title = CommandWithDialog(frame, c.id);
            // Every window and box is titled, and a dialog without the dots
            // of the menu entry that opened it.
            EXPECT_FALSE(title.empty() || title[0] == L':') << Narrow(title);
            EXPECT_EQ(title.find(L"..."), std::wstring::npos) << Narrow(title);
            if (c.effect) {
                EXPECT_TRUE(c.effect());
            }
            // The file dialogs share their system titles; every other window is its own.
            if (c.id != ID_FILE_OPEN && c.id != ID_MEASURE_LOAD && c.id != ID_FILE_SAVE_AS && c.id != ID_REPORT_TEXT) {
                EXPECT_TRUE(titles.insert(title).second) << Narrow(title);
            }
        } else {
            EXPECT_EQ(frame->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0), 0);
            Pump();
            EXPECT_TRUE(c.effect());
        }
    }

    for (UINT quit : {ID_TRAY_QUIT, ID_APP_EXIT}) {
        SCOPED_TRACE(testing::Message() << "command " << quit);
        frame = Create();
        ASSERT_TRUE(frame->IsWindow());
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(quit, 0), 0);
        for (int i = 0; i < 100 && frame->IsWindow(); ++i)
            Pump();
        EXPECT_FALSE(frame->IsWindow());
    }
}

// A finished recording the user saves into a folder that cannot be written
// stays where it was recorded, and a box says so, naming both places; the
// next save into a writable folder moves it.
TEST_F(FrameCommandsTest, RecordingThatCannotMoveStaysAndTheUserIsTold)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    // No file can be made in the kernel's process folder, not even by root.
    const std::wstring locked = L"Z:\\proc\\moved.avi";
    HANDLE probe = CreateFileW(L"Z:\\proc\\probe.avi", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "the process folder can be written here";
    }
    const std::wstring recorded = File(L"recorded.avi");
    const std::string bytes(4096, 'r');
    std::ofstream(recorded.c_str(), std::ios::binary) << bytes;

    bool moved = true;
    std::wstring caption, text;
    dialogdrv::Drive(
        [&] {
            moved = frame->MoveRecording(recorded.c_str(), locked.c_str());
            return INT_PTR{0};
        },
        [&](const dialogdrv::Ui& first) {
            // The moving progress may show before the box.
            const DWORD thread = GetWindowThreadProcessId(first.dialog, nullptr);
            HWND window = first.dialog;
            while (window != nullptr) {
                const dialogdrv::Ui ui{window};
                const std::wstring said = ui.Text(0xFFFF);
                if (said.find(locked) != std::wstring::npos) {
                    caption = ui.Title();
                    text = said;
                    ui.End(IDOK);
                    return;
                }
                dialogdrv::WaitGone(window);
                window = dialogdrv::WaitForDialog(thread, window);
            }
        });
    EXPECT_FALSE(moved);
    wchar_t title[128] = L"";
    frame->GetWindowText(title, 128);
    EXPECT_EQ(caption, title);
    EXPECT_NE(text.find(locked), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(recorded), std::wstring::npos) << Narrow(text);
    EXPECT_EQ(ReadBytes(recorded), bytes);
    EXPECT_EQ(GetFileAttributesW(locked.c_str()), INVALID_FILE_ATTRIBUTES);

    const std::wstring saved = File(L"saved.avi");
    // The progress ends by itself, and no box comes.
    EXPECT_TRUE(frame->MoveRecording(recorded.c_str(), saved.c_str()));
    EXPECT_EQ(ReadBytes(saved), bytes);
    EXPECT_EQ(GetFileAttributesW(recorded.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A greyed entry of the menu says on the status line why it cannot act
// while it is highlighted; the note goes when the menu closes.
TEST_F(FrameCommandsTest, GreyedMenuEntriesSayWhy)
{
    CMainFrame* frame = Create();
    ASSERT_NE(Camera(), nullptr);
    HMENU menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    auto text = [](const wchar_t* key) {
        const wchar_t* skin = ShellSkinText(key);
        return std::wstring(skin != nullptr ? skin : key);
    };
    auto select = [&](UINT id, UINT flags) {
        frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(menu));
    };
    // Camera settings are greyed with a camera too: they are on the tool bar.
    ASSERT_NE(GetMenuState(menu, ID_CAMERA_SETTINGS, MF_BYCOMMAND) & MF_GRAYED, 0u);
    select(ID_CAMERA_SETTINGS, MF_GRAYED);
    EXPECT_EQ(StatusText(), text(L"hCameraSettings"));
    // An entry that can act says nothing, and takes the note away.
    select(ID_MONITOR, 0);
    EXPECT_EQ(StatusText(), L"");
    select(ID_PATTERN_PROPERTY, MF_GRAYED);
    EXPECT_EQ(StatusText(), text(L"hNoPatternObject"));
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(StatusText(), L"");
}

// Every measurement edit goes back and forward: made, moved, renamed,
// deleted, all deleted, calibrated; zooming is no step. A deletion takes the
// element's row and its value off the panels at once. More than 50 steps.
TEST_F(FrameCommandsTest, EveryMeasurementEditIsUndoneAndRedone)
{
    CMainFrame* frame = Create();
    CDTImage* image = Picture(L"undo.bmp");
    ASSERT_NE(image, nullptr);
    CDirectUI* view = frame->GetDirectUI();
    CWndLayers& layers = frame->View().GetBody().GetColumn().GetLayers();
    auto rows = [&] { return layers.GetList().GetItemCount(); };
    auto command = [&](UINT id) {
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Pump();
    };
    // Each step as the user leaves it: the message loop idle.
    struct Seen {
        int elements;
        std::wstring first;  // the first length's value
        bool calibrated;
    };
    auto seen = [&] {
        CDTDraw* line = LastOfKind(image, 1);
        return Seen{image->GetChildCount(), line != nullptr ? line->GetValueText() : L"",
                    image->GetCalibration().IsCalibrated()};
    };
    std::vector<Seen> steps;
    auto step = [&] {
        frame->NoteEdits();
        steps.push_back(seen());
    };
    step();
    Drag(1, 40, 150, 340, 150);
    step();
    Drag(1, 40, 50, 140, 50);
    step();
    // A point of the second line dragged further.
    CDTDraw* second = LastOfKind(image, 1);
    ASSERT_NE(second, nullptr);
    view->SetTool(13);
    DragOnPicture(view, -1, 140, 50, 240, 50);
    step();
    EXPECT_NE(steps[3].first, steps[2].first) << "the point did not move";
    second->SetName(L"named");
    step();
    image->SetZoom(1, 2.0f);
    frame->NoteEdits();
    // Deleted with the Delete key: its row and its value go at once.
    image->SelectElement(second);
    ASSERT_EQ(rows(), 2);
    ASSERT_GT(::GetWindowTextLengthW(
                  ::GetDlgItem(Host().GetMeasure(CWndDetail::kLength).m_hWnd, CWndSettingsMeasure::kValueId)),
              0);
    SendMessageW(view->GetWindow(), WM_KEYUP, VK_DELETE, 0);
    EXPECT_EQ(rows(), 1);
    const HWND value = ::GetDlgItem(Host().GetMeasure(CWndDetail::kLength).m_hWnd, CWndSettingsMeasure::kValueId);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(::GetWindowTextLengthW(value), 0);
    step();
    image->SetScale(0.01);
    step();
    // Delete all, with a row chosen as the panel's buttons need.
    image->SelectElement(LastOfKind(image, 1));
    layers.SendMessage(WM_COMMAND, MAKEWPARAM(CWndLayers::kDeleteAllId, BN_CLICKED), 0);
    EXPECT_EQ(rows(), 0);
    step();
    ASSERT_EQ(steps.back().elements, 1) << "the ruler alone is left";
    image->SetZoom(1, 1.0f);

    for (size_t i = steps.size() - 1; i-- > 0;) {
        SCOPED_TRACE(i);
        command(ID_EDIT_UNDO);
        const Seen now = seen();
        EXPECT_EQ(now.elements, steps[i].elements);
        EXPECT_EQ(now.first, steps[i].first);
        EXPECT_EQ(now.calibrated, steps[i].calibrated);
        EXPECT_EQ(rows(), now.elements - 1);
    }
    for (size_t i = 1; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        command(ID_EDIT_REDO);
        EXPECT_EQ(seen().elements, steps[i].elements);
        EXPECT_EQ(seen().first, steps[i].first);
        EXPECT_EQ(seen().calibrated, steps[i].calibrated);
    }
    // Nothing further: the status line says so.
    command(ID_EDIT_REDO);
    EXPECT_EQ(StatusText(), ShellSkinTextWith(L"hNothingToRedo", {}));

    // Sixty lines, sixty steps back.
    command(ID_EDIT_UNDO);
    for (int i = 0; i < 60; ++i) {
        Drag(1, 20 + 5 * i, 20, 20 + 5 * i, 120);
        frame->NoteEdits();
    }
    const int lines = image->GetChildCount();
    for (int i = 0; i < 60; ++i)
        command(ID_EDIT_UNDO);
    EXPECT_EQ(image->GetChildCount(), lines - 60);
}

// Fuse Images joins the fused picture of the selected strip pictures to the
// strip; Load Project brings a saved project's measurements onto the picture.
TEST_F(FrameCommandsTest, FuseImagesAndLoadProject)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    ASSERT_NE(Picture(L"a.bmp", 64, 48), nullptr);
    ASSERT_NE(Picture(L"b.bmp", 64, 48), nullptr);
    CWndImages& strip = frame->View().GetBody().GetHost().GetImageList().GetImages();
    ASSERT_EQ(strip.GetItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const RECT& hit = strip.GetItem(i)->hit;
        const LPARAM at = MAKELPARAM((hit.left + hit.right) / 2, (hit.top + hit.bottom) / 2);
        strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | (i > 0 ? MK_CONTROL : 0), at);
        strip.SendMessage(WM_LBUTTONUP, 0, at);
    }
    ASSERT_TRUE(strip.IsSelected(0) && strip.IsSelected(1));
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_FUSE, 0), 0);
    ASSERT_EQ(strip.GetItemCount(), 3);
    const std::wstring fused = strip.GetItem(2)->data->GetPath();
    EXPECT_NE(fused.find(L"fused-"), std::wstring::npos);

    // A line on the second picture, saved as a project; the first picture
    // takes it through Load Project.
    CDTImage* second = frame->Projects()->Find(File(L"b.bmp").c_str())->GetImage();
    frame->GetDirectUI()->SetImage(second, 1);
    second->SetZoom(1, 1.0f);
    Drag(1, 4, 20, 60, 20);
    CDTDraw* line = LastOfKind(second, 1);
    ASSERT_NE(line, nullptr);
    const std::wstring value = line->GetValueText();
    ASSERT_TRUE(second->SaveProject(File(L"lines.prj").c_str()));
    CDTImage* first = frame->Projects()->Find(File(L"a.bmp").c_str())->GetImage();
    frame->GetDirectUI()->SetImage(first, 1);
    ASSERT_EQ(frame->GetCurrentImage(), first);
    ASSERT_EQ(LastOfKind(first, 1), nullptr);
    CommandWithDialog(frame, ID_MEASURE_LOAD, FileName(File(L"lines.prj"), 1));
    CDTDraw* loaded = LastOfKind(first, 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::wstring(loaded->GetValueText()), value);
}

// With the camera playing, a picture the user opens is shown at once, and a
// project loaded over the live picture comes with its own picture: shown,
// with its measurements listed, while the frames go on into the live picture.
TEST_F(FrameCommandsTest, OpenedPicturesAndProjectsAreShownWhileTheCameraPlays)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    CDTImage* measured = Picture(L"measured.bmp", 200, 100);
    ASSERT_NE(measured, nullptr);
    Drag(1, 20, 50, 180, 50);
    CDTDraw* line = LastOfKind(measured, 1);
    ASSERT_NE(line, nullptr);
    const std::wstring value = line->GetValueText();
    ASSERT_TRUE(measured->SaveProject(File(L"measured.prj").c_str()));
    WritePicture(File(L"other.bmp"), 64, 48);

    CDTImage* live = frame->GetLiveImage();
    frame->GetDirectUI()->SetImage(live, 1);
    frame->OnPlay();
    ASSERT_EQ(frame->CameraFactory()->GetState(), CameraFactoryPlaying);
    ASSERT_EQ(frame->GetCurrentImage(), live);

    CommandWithDialog(frame, ID_FILE_OPEN, FileName(File(L"other.bmp"), 1));
    CStripProject* other = frame->Projects()->Find(File(L"other.bmp").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(frame->GetCurrentImage(), other->GetImage());

    // Joined to the strip by the program itself, the project stays out of
    // view, and its measurements out of the live picture's list.
    frame->GetDirectUI()->SetImage(live, 1);
    CWndListEx& rows = frame->View().GetBody().GetColumn().GetLayers().GetList();
    const int liveRows = rows.GetItemCount();
    ASSERT_EQ(frame->AddStripFile(File(L"measured.prj").c_str(), 0), 1);
    EXPECT_EQ(frame->GetCurrentImage(), live);
    EXPECT_EQ(rows.GetItemCount(), liveRows);

    CommandWithDialog(frame, ID_MEASURE_LOAD, FileName(File(L"measured.prj"), 1));
    CStripProject* project = frame->Projects()->Find(File(L"measured.prj").c_str());
    ASSERT_NE(project, nullptr);
    CDTImage* shown = frame->GetCurrentImage();
    ASSERT_EQ(shown, project->GetImage());
    EXPECT_EQ(shown->GetWidth(), 200);
    EXPECT_EQ(shown->GetHeight(), 100);
    CDTDraw* loaded = LastOfKind(shown, 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::wstring(loaded->GetValueText()), value);
    EXPECT_EQ(LastOfKind(live, 1), nullptr);
    // Every element but the calibration ruler has its row, the line's among them.
    ASSERT_EQ(rows.GetItemCount(), shown->GetChildCount() - 1);
    bool listed = false;
    for (int i = 0; i < rows.GetItemCount(); ++i)
        listed = listed || rows.GetItem(i)->m_data == reinterpret_cast<LONG_PTR>(loaded);
    EXPECT_TRUE(listed);
    EXPECT_EQ(frame->CameraFactory()->GetState(), CameraFactoryPlaying);
    frame->OnStop();
}

// Check Ruler brings a ruler that lies beside the picture onto it, its
// length kept; one on the picture stays where it is.
TEST_F(FrameCommandsTest, CheckedRulerStartsOnThePicture)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    for (const SIZE size : {SIZE{400, 300}, SIZE{120, 80}}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        const std::wstring name = L"ruler-" + std::to_wstring(size.cx) + L".bmp";
        CDTImage* image = Picture(name.c_str(), size.cx, size.cy);
        ASSERT_NE(image, nullptr);
        CDTRuler* ruler = image->GetRuler();
        ASSERT_NE(ruler, nullptr);
        // Where the screen puts it: left of the picture and above it.
        ruler->SetImagePoint(0, -32, -10);
        ruler->SetImagePoint(1, 68, -10);
        ruler->CreateHandles();
        ruler->Recompute();
        const double length = ruler->MeasureLength();
        frame->SendMessageW(WM_COMMAND, ID_TOOL_CHECK_RULER);
        ASSERT_TRUE(ruler->IsVisible());
        const std::vector<DTPoint>& points = ruler->GetPoints();
        for (const DTPoint& p : points) {
            EXPECT_GE(p.x, -0.5f);
            EXPECT_LE(p.x, size.cx + 0.5f);
            EXPECT_GE(p.y, -0.5f);
            EXPECT_LE(p.y, size.cy + 0.5f);
        }
        EXPECT_NEAR(ruler->MeasureLength(), length, length * 0.01);
        // Already on the picture: checked again, it does not move.
        const DTPoint first = points[0];
        frame->SendMessageW(WM_COMMAND, ID_TOOL_CHECK_RULER);
        EXPECT_NEAR(ruler->GetPoints()[0].x, first.x, 0.5f);
        EXPECT_NEAR(ruler->GetPoints()[0].y, first.y, 0.5f);
    }
}

// What the panels hand the frame reaches the settings host of the view.
TEST_F(FrameCommandsTest, PanelRequestsReachTheSettingsHost)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    CPanelFrame* panels = GetPanelFrame();
    ASSERT_EQ(panels, frame);
    ASSERT_EQ(panels->GetSettingsHost(), &Host());
    // Made with the frame: the camera reaches the camera settings panels.
    EXPECT_EQ(Host().GetAwb().GetCamera(), Camera());

    panels->ShowPanel(CWndDetail::kGlobal);
    EXPECT_EQ(Host().GetCurrentId(), CWndDetail::kGlobal);

    // The camera panel's effect entry and white-balance change.
    ThresholdEffect effect;
    effect.threshold = 321;
    CVelEffectEntry entry = {nullptr, &effect, 0};
    panels->SetEffect(&entry);
    EXPECT_EQ(Host().GetEffect().GetEffect(), &entry);
    EXPECT_STREQ(Host().GetEffect().GetValueText(), L"321");
    Camera()->awb = 2;
    panels->RefreshAwb();
    for (int mode = 0; mode < 3; ++mode) {
        ASSERT_NE(Host().GetAwb().GetModeButton(mode), nullptr);
        EXPECT_EQ(Host().GetAwb().GetModeButton(mode)->GetCheck(), mode == 2) << mode;
    }
    panels->SetEffect(nullptr);

    CDTImage* image = Picture(L"zoom.bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Host().GetZoom().GetImage(), image);
    image->SetZoom(2, 2.0f);
    panels->SetZoomImage(image);
    EXPECT_STREQ(Host().GetZoom().GetZoomText(), L"1:2.00");

    WritePicture(File(L"clip.bmp"), 16, 16);
    panels->SetClipartFile(File(L"clip.bmp").c_str());
    QenoWindowBase* clipName = Host().GetClipart().FindControl(CWndSettingsClipart::kFileNameId);
    ASSERT_NE(clipName, nullptr);
    EXPECT_STREQ(clipName->GetText(), L"clip.bmp");

    // A tool button shows its tool's panel.
    CWndTool& tool = frame->View().GetTool();
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(8, BN_CLICKED), 0);
    EXPECT_EQ(Host().GetCurrentId(), CWndDetail::kLength);
    EXPECT_EQ(frame->GetDirectUI()->GetTool(), 1);

    // The ruler button shows the ruler of the picture on the screen. Not
    // calibrated, that picture is calibrated first: the ruler panel in its
    // calibration layout, the ruler's ends free, on the picture and far
    // enough apart on the screen to be grabbed one by one, though a short
    // reference length had pulled them onto each other.
    ASSERT_EQ(frame->GetDirectUI()->GetImage(), image);
    ASSERT_FALSE(image->GetCalibration().IsCalibrated());
    CDTRuler* ruler = image->GetRuler();
    CWndSettingsRuler& panel = Host().GetRuler();
    ruler->SetVisible(0);
    image->SetRulerLength(0.5);
    ASSERT_LT(ruler->MeasureLength(), 1.0);
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0);
    EXPECT_EQ(ruler->IsVisible(), 1);
    EXPECT_FALSE(frame->GetLiveImage()->GetRuler()->IsVisible());
    EXPECT_EQ(Host().GetCurrentId(), CWndDetail::kRuler);
    EXPECT_EQ(panel.m_nMode, CWndSettingsRuler::kCalibrationMode);
    EXPECT_TRUE(Visible(panel.FindControl(CWndSettingsRuler::kLengthId)));
    EXPECT_TRUE(Visible(panel.FindControl(CWndSettingsRuler::kCalibrateId)));
    EXPECT_FALSE(Visible(panel.FindControl(CWndSettingsRuler::kReferenceEditId)));
    EXPECT_EQ(frame->GetDirectUI()->GetTool(), 13);
    const CDTHandle* ends[2] = {ruler->GetHandle(0), ruler->GetHandle(1)};
    ASSERT_TRUE(ends[0] != nullptr && ends[1] != nullptr);
    EXPECT_GE(std::hypot(ends[1]->x() - ends[0]->x(), ends[1]->y() - ends[0]->y()), DTRulerGrabLength);
    for (const DTPoint& p : ruler->GetPoints()) {
        EXPECT_TRUE(p.x >= 0 && p.x <= image->GetWidth() && p.y >= 0 && p.y <= image->GetHeight())
            << p.x << ", " << p.y;
    }
    // Its length typed in, the picture is calibrated through this door too.
    const std::vector<DTPoint>& at = ruler->GetPoints();
    const double pixels = std::hypot(at[1].x - at[0].x, at[1].y - at[0].y);
    ::SetWindowTextW(panel.FindControl(CWndSettingsRuler::kLengthId)->m_hWnd, L"4");
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kCalibrateId, BN_CLICKED), 0);
    ASSERT_TRUE(image->GetCalibration().IsCalibrated());
    EXPECT_NEAR(image->GetUnitsPerPixel() * pixels / image->GetMagnification(), ToCentimetres(ruler->GetUnit(), 4.0),
                1e-6);
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0);
    EXPECT_EQ(ruler->IsVisible(), 0);
    // Calibrated, the button gives the reference-length layout that checks
    // the calibration.
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0);
    EXPECT_EQ(ruler->IsVisible(), 1);
    EXPECT_EQ(panel.m_nMode, CWndSettingsRuler::kReferenceMode);
    EXPECT_TRUE(Visible(panel.FindControl(CWndSettingsRuler::kReferenceEditId)));
    EXPECT_FALSE(Visible(panel.FindControl(CWndSettingsRuler::kLengthId)));
}

// A short reference length had pulled both ends of the ruler onto each
// other: Measure > Check Ruler lays it out where each end can be grabbed on
// the picture, and leaves both free.
TEST_F(FrameCommandsTest, CheckRulerLaysTheRulerWhereBothEndsCanBeGrabbed)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    CDTImage* image = Picture(L"short-ruler.bmp", 400, 300);
    ASSERT_NE(image, nullptr);
    CDTRuler* ruler = image->GetRuler();
    image->SetRulerLength(0.1);
    ASSERT_LT(ruler->MeasureLength(), 1.0);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_CHECK_RULER, 0), 0);
    EXPECT_EQ(ruler->IsVisible(), 1);
    EXPECT_EQ(Host().GetRuler().m_nMode, CWndSettingsRuler::kCalibrationMode);
    const CDTHandle* ends[2] = {ruler->GetHandle(0), ruler->GetHandle(1)};
    ASSERT_TRUE(ends[0] != nullptr && ends[1] != nullptr);
    const float apart = std::hypot(ends[1]->x() - ends[0]->x(), ends[1]->y() - ends[0]->y());
    EXPECT_GE(apart, DTRulerGrabLength);
    for (const DTPoint& p : ruler->GetPoints()) {
        EXPECT_TRUE(p.x >= 0 && p.x <= image->GetWidth() && p.y >= 0 && p.y <= image->GetHeight())
            << p.x << ", " << p.y;
    }
    ruler->Recompute();  // a fixed-length ruler would pull them together again
    EXPECT_EQ(std::hypot(ends[1]->x() - ends[0]->x(), ends[1]->y() - ends[0]->y()), apart);
}

namespace {

struct UnitCase {
    const char* name;
    int unit;
    // What the user types as the length of a 200-pixel ruler; empty: the
    // picture stays uncalibrated.
    const wchar_t* typed;
    // A 100-pixel line, a 100 x 50 rectangle and a circle of radius 50 as shown.
    const wchar_t* line;
    // The rectangle's width, height and area, and the unit's name.
    double width, height, area;
    const wchar_t* unitName;
    const wchar_t* circle;
    // The scale line of the text export.
    const wchar_t* scaleLine;
};

// A length's text "value unit", the value to a part in a million: a
// project keeps its points in single precision.
void ExpectLength(const CDTDraw* element, const wchar_t* expected)
{
    wchar_t* unit = nullptr;
    wchar_t* expectedUnit = nullptr;
    const double value = wcstod(element->GetValueText(), &unit);
    const double want = wcstod(expected, &expectedUnit);
    EXPECT_NEAR(value, want, want * 1e-6) << Narrow(element->GetValueText());
    EXPECT_STREQ(unit, expectedUnit);
}

// The rectangle's text "(cx:w, cy:h) area unit²", its numbers to a part in
// a million (its corners are single-precision picture points).
void ExpectRectangle(const CDTDraw* rectangle, const UnitCase& c)
{
    double width = 0, height = 0, area = 0;
    wchar_t unit[32] = L"";
    ASSERT_EQ(swscanf(rectangle->GetValueText(), L"(cx:%lf, cy:%lf) %lf %31ls", &width, &height, &area, unit), 4)
        << Narrow(rectangle->GetValueText());
    EXPECT_NEAR(width, c.width, c.width * 1e-6);
    EXPECT_NEAR(height, c.height, c.height * 1e-6);
    EXPECT_NEAR(area, c.area, c.area * 2e-6);
    EXPECT_EQ(std::wstring(unit), std::wstring(c.unitName) + L"\u00B2");
}

}  // namespace

// Every ruler unit end to end: a ruler of 200 picture pixels is given its
// length in that unit; a line, a rectangle and a circle then read in that
// unit in the element, the panel and the text export, and again once saved
// as a project and opened anew. Uncalibrated, everything reads in pixels.
TEST_F(FrameCommandsTest, EveryRulerUnitCalibratesTheSameEverywhere)
{
    const UnitCase cases[] = {
        {"cm", 0, L"2", L"1.000cm", 1, 0.5, 0.5, L"cm", L"(R:0.500 L:3.142)cm  S:0.785 cm\u00B2",
         L"Scale: 0.01 cm/px, "},
        {"mm", 1, L"20", L"10.000mm", 10, 5, 50, L"mm", L"(R:5.000 L:31.416)mm  S:78.540 mm\u00B2",
         L"Scale: 0.1 mm/px, "},
        {"um", 2, L"20000", L"10000.000um", 10000, 5000, 5e7, L"um",
         L"(R:5000.000 L:31415.927)um  S:78539816.340 um\u00B2", L"Scale: 100 um/px, "},
        {"inch", 3, L"2", L"1.000inch", 1, 0.5, 0.5, L"inch", L"(R:0.500 L:3.142)inch  S:0.785 inch\u00B2",
         L"Scale: 0.01 inch/px, "},
        {"mil", 4, L"2000", L"1000.000mil", 1000, 500, 5e5, L"mil",
         L"(R:500.000 L:3141.593)mil  S:785398.163 mil\u00B2", L"Scale: 10 mil/px, "},
        {"uncalibrated", 1, L"", L"100.000px", 100, 50, 5000, L"px", L"(R:50.000 L:314.159)px  S:7853.982 px\u00B2",
         L"Scale: px, "},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        config_.m_dReferenceScale = 1.0;
        CMainFrame* frame = Create();
        ASSERT_TRUE(frame->IsWindow());
        const std::wstring name = L"units-" + std::wstring(c.name, c.name + strlen(c.name));
        CDTImage* image = Picture((name + L".bmp").c_str(), 400, 200);
        ASSERT_NE(image, nullptr);

        // Measure > Check Ruler brings up the ruler panel; the user picks the
        // unit, lays the ruler over 200 pixels and types its length.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_CHECK_RULER, 0), 0);
        CWndSettingsRuler& panel = Host().GetRuler();
        ASSERT_EQ(Host().GetCurrentId(), CWndDetail::kRuler);
        auto* units = dynamic_cast<QenoComboBox*>(panel.FindControl(CWndSettingsRuler::kUnitId));
        ASSERT_NE(units, nullptr);
        units->SetCurSel(c.unit);
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kUnitId, CBN_SELCHANGE), 0);
        CDTRuler* ruler = image->GetRuler();
        ruler->SetPointPixel(0, 50, 160);
        ruler->SetPointPixel(1, 250, 160);
        if (c.typed[0] != 0) {
            ::SetWindowTextW(panel.FindControl(CWndSettingsRuler::kLengthId)->m_hWnd, c.typed);
            panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kCalibrateId, BN_CLICKED), 0);
        }

        // New elements take the unit from the surface's defaults.
        CDirectUI* view = frame->GetDirectUI();
        view->m_nLengthUnit = view->m_nRectangleUnit = view->m_nCircleUnit = c.unit;
        Drag(1, 20, 20, 120, 20);
        Drag(9, 20, 60, 120, 110);
        Clicks(6, {{200, 60}, {300, 60}, {250, 110}});
        CDTDraw* line = LastOfKind(image, 1);
        CDTDraw* rectangle = LastOfKind(image, 9);
        CDTDraw* circle = LastOfKind(image, 6);
        ASSERT_TRUE(line && rectangle && circle);
        EXPECT_EQ(std::wstring(line->GetValueText()), c.line);
        ExpectRectangle(rectangle, c);
        EXPECT_EQ(std::wstring(circle->GetValueText()), c.circle);

        // The length panel shows the selected line's value.
        image->SelectElement(line);
        ASSERT_EQ(Host().GetCurrentId(), CWndDetail::kLength);
        wchar_t number[32];
        std::swprintf(number, 32, L"%.3f", line->GetResult());
        EXPECT_EQ(WindowText(Host().GetMeasure(CWndDetail::kLength).FindControl(CWndSettingsMeasure::kValueId))
                      .rfind(number, 0),
                  0u);
        EXPECT_EQ(std::wstring(c.line).rfind(number, 0), 0u);

        // The text export and the project, through the export's save dialog.
        const std::wstring text = File((name + L".txt").c_str());
        const std::wstring project = File((name + L".prj").c_str());
        CommandWithDialog(frame, ID_REPORT_TEXT, FileName(text, 1));
        CommandWithDialog(frame, ID_REPORT_TEXT, FileName(project, 2));
        const std::wstring report = ReadUtf16(text);
        EXPECT_NE(report.find(c.scaleLine), std::wstring::npos) << Narrow(report);
        // The rectangle exports its centre too, in the same unit.
        wchar_t exported[256] = L"";
        rectangle->FormatValue(exported, 256);
        EXPECT_NE(std::wstring(exported).find(std::wstring(c.unitName) + L"\u00B2"), std::wstring::npos)
            << Narrow(exported);
        for (const wchar_t* value : {c.line, static_cast<const wchar_t*>(exported), c.circle})
            EXPECT_NE(report.find(std::wstring(L"\r\n") + value + L"\r\n"), std::wstring::npos) << Narrow(value);

        // Closed and opened anew, the project reads the same.
        frame = Create();
        ASSERT_TRUE(frame->IsWindow());
        ASSERT_EQ(frame->AddStripFile(project.c_str(), 0), 1);
        CDTImage* reopened = frame->GetCurrentImage();
        ASSERT_NE(reopened, nullptr);
        CDTDraw* lineAgain = LastOfKind(reopened, 1);
        CDTDraw* rectangleAgain = LastOfKind(reopened, 9);
        CDTDraw* circleAgain = LastOfKind(reopened, 6);
        ASSERT_TRUE(lineAgain && rectangleAgain && circleAgain);
        ExpectLength(lineAgain, c.line);
        ExpectRectangle(rectangleAgain, c);
        EXPECT_EQ(std::wstring(circleAgain->GetValueText()), c.circle);
    }
}

// A measured length as the scale, in one box: its known length and unit,
// the unit starting at the one used last and the length chosen whole. The
// line reads that length at once, and the calibration is one undo step.
TEST_F(FrameCommandsTest, AMeasuredLengthBecomesTheScale)
{
    // The unit used last, as the program starts with it.
    config_.m_nUnitRuler = 1;
    CMainFrame* frame = Create();
    CDTImage* image = Picture(L"scale.bmp");
    ASSERT_NE(image, nullptr);
    frame->NoteEdits();
    Drag(1, 50, 150, 350, 150);
    frame->NoteEdits();
    CDTDraw* line = LastOfKind(image, 1);
    ASSERT_NE(line, nullptr);
    std::wstring unit, title;
    DWORD from = 1, to = 0;
    dialogdrv::Drive(
        [&] {
            frame->UseAsScale(line);
            return INT_PTR{0};
        },
        [&](const dialogdrv::Ui& ui) {
            title = ui.Title();
            unit = ui.Text(IDC_SCALE_UNIT);
            ::SendMessageW(ui.Item(IDC_SCALE_LENGTH), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                           reinterpret_cast<LPARAM>(&to));
            ::SetWindowTextW(ui.Item(IDC_SCALE_LENGTH), L"30");
            ui.End(IDOK);
        });
    EXPECT_EQ(title, L"Use as Scale");
    EXPECT_EQ(unit, L"mm");
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 3u) << "the whole of \"300\"";
    EXPECT_TRUE(image->GetCalibration().IsCalibrated());
    ExpectLength(line, L"30.000mm");
    EXPECT_EQ(image->GetSelected(), line);
    // Its panel too, unit and value.
    CWndSettingsMeasure& panel = Host().GetMeasure(CWndDetail::kLength);
    wchar_t shown[32] = L"";
    ::GetDlgItemTextW(panel.m_hWnd, CWndSettingsMeasure::kValueId, shown, 32);
    EXPECT_EQ(std::wstring(shown), L"30.000");
    auto* units = dynamic_cast<QenoComboBox*>(panel.FindControl(CWndSettingsMeasure::kUnitId));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->GetCurSel(), 1);
    EXPECT_EQ(config_.m_nUnitRuler, 1);

    frame->NoteEdits();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_UNDO, 0), 0);
    EXPECT_FALSE(image->GetCalibration().IsCalibrated());
    ExpectLength(LastOfKind(image, 1), L"300.000px");
}

// The status line follows the pointer over the picture: its pixel, and
// once the picture is calibrated its place in the calibrated unit with the
// unit's name; a calibration of exactly one centimetre a pixel is still a
// calibration.
TEST_F(FrameCommandsTest, StatusLineShowsThePointerInTheCalibratedUnit)
{
    const struct {
        const char* name;
        int unit;
        // The length typed for a 200-pixel ruler; empty: uncalibrated.
        const wchar_t* typed;
        double unitsPerPixel;
        const wchar_t* unitName;
    } cases[] = {
        {"mm", 1, L"20", 0.1, L"mm"},
        {"one cm a pixel", 0, L"200", 1.0, L"cm"},
        {"um", 2, L"20000", 100.0, L"um"},
        {"uncalibrated", 1, L"", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config_.m_dReferenceScale = 1.0;
        CMainFrame* frame = Create();
        ASSERT_TRUE(frame->IsWindow());
        CDTImage* image = Picture(L"status.bmp", 400, 200);
        ASSERT_NE(image, nullptr);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_CHECK_RULER, 0), 0);
        CWndSettingsRuler& panel = Host().GetRuler();
        auto* units = dynamic_cast<QenoComboBox*>(panel.FindControl(CWndSettingsRuler::kUnitId));
        ASSERT_NE(units, nullptr);
        units->SetCurSel(c.unit);
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kUnitId, CBN_SELCHANGE), 0);
        image->GetRuler()->SetPointPixel(0, 50, 160);
        image->GetRuler()->SetPointPixel(1, 250, 160);
        if (c.typed[0] != 0) {
            ::SetWindowTextW(panel.FindControl(CWndSettingsRuler::kLengthId)->m_hWnd, c.typed);
            panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kCalibrateId, BN_CLICKED), 0);
            ASSERT_TRUE(image->GetCalibration().IsCalibrated());
        }

        // The pointer over picture pixel (150, 80).
        float vx = 0, vy = 0;
        image->GetMapping().ImageToView(150.0f, 80.0f, &vx, &vy);
        SendMessageW(frame->GetDirectUI()->GetWindow(), WM_MOUSEMOVE, 0,
                     MAKELPARAM(static_cast<int>(vx), static_cast<int>(vy)));
        const std::wstring shown = frame->View().GetBody().GetBottomBar().GetStatus().GetStatusText();
        float px = -1, py = -1, ux = -1, uy = -1;
        const int read = swscanf(shown.c_str(), L"%f, %fpx - [%f, %f", &px, &py, &ux, &uy);
        // The unit's name: between the last number and the closing bracket.
        const size_t close = shown.rfind(L']');
        const size_t digit = shown.find_last_of(L"0123456789", close);
        const std::wstring unit = close != std::wstring::npos && digit != std::wstring::npos
                                      ? shown.substr(digit + 1, close - digit - 1)
                                      : L"";
        EXPECT_NEAR(px, 150, 1) << Narrow(shown);
        EXPECT_NEAR(py, 80, 1) << Narrow(shown);
        if (c.unitName == nullptr) {
            EXPECT_EQ(read, 2) << Narrow(shown);
            EXPECT_EQ(shown.find(L'['), std::wstring::npos) << Narrow(shown);
            continue;
        }
        ASSERT_EQ(read, 4) << Narrow(shown);
        EXPECT_EQ(unit, c.unitName);
        // Within a pixel of the place the pixel numbers give.
        EXPECT_NEAR(ux, px * c.unitsPerPixel, c.unitsPerPixel + 0.01) << Narrow(shown);
        EXPECT_NEAR(uy, py * c.unitsPerPixel, c.unitsPerPixel + 0.01) << Narrow(shown);
    }
}

// A ruler saved through Measure > Save Ruler and loaded again through
// Measure > Load Ruler comes back as it was saved: the scale, the unit and
// the length the ruler showed, whether that length was the one it was
// calibrated to or a reference length typed afterwards.
TEST_F(FrameCommandsTest, SavedRulerLoadsAsItWasSaved)
{
    const struct {
        const char* name;
        // Typed into the reference edit after calibrating; null: nothing.
        const wchar_t* reference;
        double pixels;
        const wchar_t* shown;
    } cases[] = {
        {"calibrated", nullptr, 200, L"20.000mm"},
        {"reference", L"5", 50, L"5.000mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config_.ClearRulers();
        CMainFrame* frame = Create();
        ASSERT_TRUE(frame->IsWindow());
        CDTImage* image = Picture(L"ruler.bmp", 400, 200);
        ASSERT_NE(image, nullptr);
        // A ruler of 200 picture pixels, said to be 20 mm long.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_CHECK_RULER, 0), 0);
        CWndSettingsRuler& panel = Host().GetRuler();
        auto* units = dynamic_cast<QenoComboBox*>(panel.FindControl(CWndSettingsRuler::kUnitId));
        ASSERT_NE(units, nullptr);
        units->SetCurSel(1);
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kUnitId, CBN_SELCHANGE), 0);
        CDTRuler* ruler = image->GetRuler();
        ruler->SetPointPixel(0, 50, 160);
        ruler->SetPointPixel(1, 250, 160);
        ::SetWindowTextW(panel.FindControl(CWndSettingsRuler::kLengthId)->m_hWnd, L"20");
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kCalibrateId, BN_CLICKED), 0);
        ASSERT_DOUBLE_EQ(image->GetUnitsPerPixel(), 0.01);
        if (c.reference != nullptr) {
            ::SetWindowTextW(panel.FindControl(CWndSettingsRuler::kReferenceEditId)->m_hWnd, c.reference);
            panel.SendMessage(WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kReferenceId, BN_CLICKED), 0);
        }
        ASSERT_EQ(std::wstring(ruler->GetValueText()), c.shown);

        CommandWithDialog(frame, ID_REPORT_RULER, [](const dialogdrv::Ui& ui) {
            ui.Type(IDC_RULER_NAME, L"objective");
            ui.End(IDOK);
        });
        ASSERT_EQ(config_.m_nRulerCount, 1);
        EXPECT_DOUBLE_EQ(config_.m_pRulers[0]->m_dScale, 0.01);
        EXPECT_EQ(config_.m_pRulers[0]->m_nUnit, 1);

        // Another calibration meanwhile; the saved ruler brings its own back.
        image->SetScale(1.0);
        ruler->SetPointPixel(1, 350, 160);
        CommandWithDialog(frame, ID_MEASURE_LOAD_RULER, [](const dialogdrv::Ui& ui) { ui.End(IDOK); });
        EXPECT_DOUBLE_EQ(image->GetUnitsPerPixel(), 0.01);
        EXPECT_EQ(ruler->GetUnit(), 1);
        EXPECT_EQ(std::wstring(ruler->GetValueText()), c.shown);
        EXPECT_NEAR(ruler->MeasureLength() / image->GetUnitsPerPixel(), c.pixels, 0.01);
    }
    config_.ClearRulers();
}

}  // namespace main_frame_commands_test
