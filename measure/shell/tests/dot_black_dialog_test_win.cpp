// The dot filter and black-area dialogs over a small skin, worked from a
// second thread.
#include <windows.h>

#include <commdlg.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/shell/DlgDot.h"
#include "measure/shell/DlgSettingsDetectBlack.h"
#include "Qeno/QenoControls.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "skin_fixture_win.h"

namespace dot_black_dialog_test {

namespace {

// The ids repeat across the two dialogs with different meanings: 103 is the tick box in Dot but
// the result text in Black, and 102 is a plain label in Dot but an edit field in Black, so only
// Black can be typed into. Buttons 105, 106 and 107 start with WS_DISABLED, so finding them
// enabled later shows that the dialog did it.
const char kSkin[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin>"
    "<Text><Dot Text='Dot filter'/><Black Text='Black areas'/></Text>"
    "<Windows>"
    "<Dot CommandID='607' Text='Dot' Width='320' Height='160'>"
    "<Threshold Class='SLIDER' CommandID='101' X='10' Y='10' Width='200' Height='20'/>"
    "<Number Class='STATIC' CommandID='102' X='220' Y='10' Width='60' Height='20'/>"
    "<On Class='BUTTON' CommandID='103' X='10' Y='40' Width='100' Height='20' "
    "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "<OK Class='BUTTON' CommandID='1' X='160' Y='125' Width='70' Height='24'/>"
    "<Cancel Class='BUTTON' CommandID='2' X='240' Y='125' Width='70' Height='24'/>"
    "</Dot>"
    "<Black CommandID='606' Text='Black' Width='360' Height='200'>"
    "<Threshold Class='SLIDER' CommandID='101' X='10' Y='10' Width='200' Height='20'/>"
    "<Number Class='EDIT' CommandID='102' X='220' Y='10' Width='60' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "<Result Class='STATIC' CommandID='103' X='10' Y='40' Width='100' Height='20'/>"
    "<Open Class='BUTTON' CommandID='104' X='10' Y='70' Width='80' Height='24'/>"
    "<SaveImage Class='BUTTON' CommandID='105' X='100' Y='70' Width='80' Height='24' "
    "Style='WS_CHILD|WS_VISIBLE|WS_DISABLED'/>"
    "<SaveMap Class='BUTTON' CommandID='106' X='190' Y='70' Width='80' Height='24' "
    "Style='WS_CHILD|WS_VISIBLE|WS_DISABLED'/>"
    "<Detect Class='BUTTON' CommandID='107' X='280' Y='70' Width='70' Height='24' "
    "Style='WS_CHILD|WS_VISIBLE|WS_DISABLED'/>"
    "<OK Class='BUTTON' CommandID='1' X='200' Y='165' Width='70' Height='24'/>"
    "<Cancel Class='BUTTON' CommandID='2' X='280' Y='165' Width='70' Height='24'/>"
    "</Black>"
    "</Windows></Skin>";

// Reports a drag to the dialog as the slider would, with the position in wParam and the slider's
// window in lParam. SendMessageW returns only after the dialog has handled it, so the caller may
// read the outcome on its next line.
void Slide(const dialogdrv::Ui& ui, int id, int position)
{
    SendMessageW(ui.dialog, QENO_WM_SLIDER_DRAG, position, reinterpret_cast<LPARAM>(ui.Item(id)));
}

// Reads the tick from the control object behind the id. A missing control or one of another type
// also gives false, so a false result alone does not prove that the box exists.
bool Ticked(const QenoWindowBase& dialog, int id)
{
    auto* button = dynamic_cast<QenoButton*>(dialog.FindControl(id));
    return button != nullptr && button->GetCheck();
}

// The path is narrowed character by character, which holds for plain ASCII paths only. A file that
// cannot be opened gives an empty vector, which the size checks in the tests then catch.
std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies four bytes in the machine's own byte order, whatever their alignment. There is no bounds
// check, so callers assert the size of the file first.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

class DotBlackDialogTest : public skinfixture::DialogTest {
protected:
    void SetUp() override { OpenSkin("dot_black", kSkin); }
};

TEST_F(DotBlackDialogTest, DotFilterWithoutCameraShowsTheDefaults)
{
    CDlgDot dialog(nullptr);
    std::wstring number;
    // The starting values are the opposite of what is expected below, so a callback that never ran
    // cannot pass the test.
    bool ticked = true, sliderEnabled = true, tickedAfter = false;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        number = ui.Text(102);
        ticked = Ticked(dialog, 103);
        sliderEnabled = ui.Enabled(101);
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), reinterpret_cast<LPARAM>(ui.Item(103)));
        tickedAfter = Ticked(dialog, 103);
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(number, L"15");
    EXPECT_FALSE(ticked);
    EXPECT_FALSE(sliderEnabled);
    EXPECT_TRUE(tickedAfter);
}

TEST_F(DotBlackDialogTest, DotFilterChangesReachTheCameraAtOnce)
{
    shelltest::TestCamera camera(L"Dots");
    // 40 differs from the 15 shown without a camera, so seeing it in the dialog proves that it was
    // read from the camera.
    camera.SetDotFilterThreshold(40);
    camera.SetDotFilterEnabled(1);
    CDlgDot dialog(&camera);
    std::wstring number, moved;
    bool enabled = false, disabledAfter = true;
    int thresholdWhileOpen = 0, switchWhileOpen = -1;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        number = ui.Text(102);
        enabled = ui.Enabled(101) && ui.Enabled(102);
        Slide(ui, 101, 200);
        moved = ui.Text(102);
        // Read while the dialog is still open: this is what separates writing at once from writing
        // on OK.
        thresholdWhileOpen = camera.GetDotFilterThreshold();
        // The filter was switched on above, so this one click turns it off and must grey both the
        // slider and the number.
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), reinterpret_cast<LPARAM>(ui.Item(103)));
        disabledAfter = !ui.Enabled(101) && !ui.Enabled(102);
        switchWhileOpen = camera.GetDotFilterEnabled();
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(number, L"40");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(moved, L"200");
    EXPECT_EQ(thresholdWhileOpen, 200);
    EXPECT_TRUE(disabledAfter);
    EXPECT_EQ(switchWhileOpen, 0);
    // Cancel undoes nothing.
    EXPECT_EQ(camera.GetDotFilterThreshold(), 200);
    EXPECT_EQ(camera.GetDotFilterEnabled(), 0);
}

// A bright even picture with three dead pixels inside the margins.
class BlackAreaTest : public DotBlackDialogTest {
protected:
    void SetUp() override
    {
        DotBlackDialogTest::SetUp();
        wchar_t name[64];
        // The process id keeps test runs going on side by side out of each other's folder.
        std::swprintf(name, 64, L"black_areas_%lu", GetCurrentProcessId());
        wchar_t full[MAX_PATH];
        // The path is made absolute so that it still names the same folder if the current
        // directory changes during a test.
        GetFullPathNameW(name, MAX_PATH, full, nullptr);
        folder = full;
        CreateDirectoryW(folder.c_str(), nullptr);
        // The configuration holds its program folder as a new[] array, so the old one is released
        // with delete[] and the new one allocated the same way, with one extra character for the
        // terminator.
        delete[] config.m_pszProgramDir;
        config.m_pszProgramDir = new wchar_t[folder.size() + 1];
        wcscpy(config.m_pszProgramDir, folder.c_str());
        source = folder + L"\\flat.bmp";
        corrected = folder + L"\\corrected.bmp";
        Quadrel::CImage picture(64, 48);
        for (int y = 0; y < 48; ++y) {
            uint8_t* row = picture.GetBits() + y * picture.GetPitch();
            for (int x = 0; x < 64; ++x) {
                // The first byte runs from 240 to 244 with the column and the third from 238 to
                // 244 with the row. The picture stays far above the thresholds used, yet a shifted
                // or flipped copy differs from it.
                row[x * 4] = static_cast<uint8_t>(240 + x % 5);
                row[x * 4 + 1] = 245;
                row[x * 4 + 2] = static_cast<uint8_t>(238 + y % 7);
                row[x * 4 + 3] = 255;
            }
        }
        // Only three bytes of each pixel are cleared; the fourth stays 255. The points lie at
        // least ten columns apart, so they count as three separate areas.
        for (auto [x, y] : {std::pair<int, int>{20, 15}, {30, 25}, {40, 30}})
            std::memset(picture.GetBits() + y * picture.GetPitch() + x * 4, 0, 3);
        // A failure here ends SetUp and GoogleTest skips the test body, but TearDown still runs.
        ASSERT_TRUE(picture.SaveBitmap(source.c_str(), 1));
        g_next = source;
        // This hook is static and outlives the fixture, so TearDown has to put the real picker
        // back for later tests.
        CDlgSettingsDetectBlack::s_pickFile = Pick;
    }
    void TearDown() override
    {
        CDlgSettingsDetectBlack::s_pickFile = CDlgSettingsDetectBlack::PickFile;
        // The files go first because RemoveDirectoryW refuses a folder that is not empty. A file
        // the test never wrote merely makes DeleteFileW fail.
        for (const wchar_t* file : {L"\\flat.bmp", L"\\corrected.bmp", L"\\removepixels.bin"})
            DeleteFileW((folder + file).c_str());
        RemoveDirectoryW(folder.c_str());
        DotBlackDialogTest::TearDown();
    }
    // The open dialog hands over the source, the save dialog the corrected file.
    static bool Pick(HWND, bool save, wchar_t* path)
    {
        // wcsncpy fills the rest with zeros up to MAX_PATH - 1 characters, so the buffer must hold
        // that many even for a short path.
        wcsncpy(path, save ? g_save.c_str() : g_next.c_str(), MAX_PATH - 1);
        return true;
    }
    // Static because the picker is a plain function without access to the fixture object.
    static std::wstring g_next, g_save, g_current;

public:
    // Public so that the free picker function below, which is no member of the fixture, can reach
    // the path.
    static const std::wstring& Source() { return g_current; }

    CConfiguration config;
    std::wstring folder, source, corrected;
};
std::wstring BlackAreaTest::g_next, BlackAreaTest::g_save, BlackAreaTest::g_current;

TEST_F(BlackAreaTest, DetectsSavesTheMapAndTheCorrectedPicture)
{
    config.m_nBlackThreshold = 0;
    g_save = corrected;
    CDlgSettingsDetectBlack dialog(&config);
    std::wstring shown, typedZero, typedHigh, slid, beforeLoad, count;
    bool detectEnabled = true, saveEnabled = true, saveEnabledAfter = false;
    int thresholdAfterTyping = 0;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        shown = ui.Text(102);
        detectEnabled = ui.Enabled(107);
        saveEnabled = ui.Enabled(105) || ui.Enabled(106);
        ui.Type(102, L"0");
        typedZero = ui.Text(102);
        ui.Type(102, L"150");
        typedHigh = ui.Text(102);
        thresholdAfterTyping = config.m_nBlackThreshold;
        Slide(ui, 101, 100);
        slid = ui.Text(102);
        ui.Click(107);  // nothing loaded yet
        beforeLoad = ui.Text(103);
        // The slider left the threshold at 100. The 50 set here must match the one given to the
        // remover further down, or the two pictures could differ.
        ui.Type(102, L"50");
        // The order matters: the picture is loaded, then searched, and only then are the save
        // buttons expected to be enabled.
        ui.Click(104);
        ui.Click(107);
        count = ui.Text(103);
        saveEnabledAfter = ui.Enabled(105) && ui.Enabled(106);
        ui.Click(105);
        ui.Click(106);
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, L"1");  // a stored 0 becomes 1
    EXPECT_FALSE(detectEnabled);
    EXPECT_FALSE(saveEnabled);
    EXPECT_EQ(typedZero, L"1");
    EXPECT_EQ(typedHigh, L"99");
    EXPECT_EQ(thresholdAfterTyping, 99);
    EXPECT_EQ(slid, L"100");  // the slider reaches what the edit refuses
    EXPECT_EQ(beforeLoad, L"");
    EXPECT_EQ(count, L"3");
    EXPECT_TRUE(saveEnabledAfter);
    EXPECT_EQ(config.m_nBlackThreshold, 50);

    // The map: width, height, count, then one 16-byte record per pixel.
    const std::vector<uint8_t> map = ReadAll(folder + L"\\removepixels.bin");
    // 12 bytes of header and three records make 60 bytes. The first record starts at offset 12
    // with x and y, here 20 and 15.
    ASSERT_EQ(map.size(), 12u + 3 * 16);
    EXPECT_EQ(Int32At(map, 0), 64);
    EXPECT_EQ(Int32At(map, 4), 48);
    EXPECT_EQ(Int32At(map, 8), 3);
    EXPECT_EQ(Int32At(map, 12), 20);
    EXPECT_EQ(Int32At(map, 16), 15);

    // The corrected picture: bottom-up, the source with the map applied.
    const std::vector<uint8_t> file = ReadAll(corrected);
    // 54 is the 14-byte file header plus the 40-byte info header. Rows of 64 * 4 = 256 bytes need
    // no padding, so the total is 54 + 12288 = 12342.
    ASSERT_EQ(file.size(), 54u + 64 * 48 * 4);
    EXPECT_EQ(Int32At(file, 22), 48);  // positive height: the last row first
    Quadrel::CImage expected;
    ASSERT_TRUE(expected.Load(source.c_str()));
    // The expected picture comes from running the same remover on the source, so this checks what
    // the dialog does with it, not the mending itself. The last check covers that.
    CBlackRemover remover;
    remover.m_nThreshold = 50;
    remover.Detect(expected.GetBits(), 64, 48, expected.GetPitch());
    remover.Apply(expected.GetBits(), 64, 48, expected.GetPitch());
    for (int y = 0; y < 48; ++y) {
        const uint8_t* want = expected.GetBits() + y * expected.GetPitch();
        // Row 0 of the picture is the last in the file, at 54 + 47 * 256 = 12086. The picture in
        // memory is stepped by its own pitch instead.
        const uint8_t* got = file.data() + 54 + (47 - y) * 64 * 4;
        ASSERT_EQ(std::memcmp(want, got, 64 * 4), 0) << "row " << y;
    }
    // Row 15 is stored as row 32, so this is byte 54 + 8192 + 80 + 1 = 8327, the second byte of
    // pixel (20, 15), which was 0 in the source.
    EXPECT_NE(file[54 + (47 - 15) * 256 + 20 * 4 + 1], 0);  // the dead pixel is mended
}

// The corrected picture goes where the system save dialog says.
bool OpenSourceSaveThroughSystem(HWND owner, bool save, wchar_t* path)
{
    // Only saving goes to the real dialog; opening is answered directly, so the test has just one
    // system dialog to work.
    if (save)
        return CDlgSettingsDetectBlack::PickFile(owner, true, path);
    wcsncpy(path, BlackAreaTest::Source().c_str(), MAX_PATH - 1);
    return true;
}

// Stores the first visible edit field in the HWND that param points to, and returns FALSE to stop
// the search. Without a match that handle stays as the caller set it.
BOOL CALLBACK FindNameEdit(HWND window, LPARAM param)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (_wcsicmp(name, L"Edit") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

// Windows' save dialog with "file must exist" refuses every new name (Wine
// lets it through, so the flags are checked themselves).
TEST(BlackAreaFileDialog, SaveTakesNewNamesAndAsksBeforeReplacing)
{
    const DWORD save = CDlgSettingsDetectBlack::FileDialogFlags(true);
    const DWORD open = CDlgSettingsDetectBlack::FileDialogFlags(false);
    EXPECT_EQ(save & OFN_FILEMUSTEXIST, 0u);
    EXPECT_NE(save & OFN_OVERWRITEPROMPT, 0u);
    EXPECT_NE(open & OFN_FILEMUSTEXIST, 0u);
    // Comparing with the whole mask demands both flags; a mere non-zero test would pass with one.
    for (DWORD flags : {save, open})
        EXPECT_EQ(flags & (OFN_EXPLORER | OFN_ENABLEHOOK), OFN_EXPLORER | OFN_ENABLEHOOK);
}

TEST_F(BlackAreaTest, TheSystemSaveDialogWritesTheCorrectedPicture)
{
    CDlgSettingsDetectBlack::s_pickFile = OpenSourceSaveThroughSystem;
    g_current = source;
    // The system's file dialog moves the current folder to the one chosen;
    // the fixture's relative paths need it back.
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);
    CDlgSettingsDetectBlack dialog(&config);
    bool answered = false;
    dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        ui.Click(104);
        ui.Click(107);
        // Posted, not sent: the click opens a modal dialog, and a sent message would not return
        // until that was closed, leaving nobody to answer it.
        ui.PostClick(105);
        const dialogdrv::Ui save{dialogdrv::WaitForDialog(GetWindowThreadProcessId(ui.dialog, nullptr), ui.dialog)};
        if (save.dialog != nullptr) {
            HWND edit = nullptr;
            EnumChildWindows(save.dialog, FindNameEdit, reinterpret_cast<LPARAM>(&edit));
            if (edit != nullptr) {
                // The full path makes the result independent of the folder the dialog starts in.
                // The file does not exist yet, so no question about replacing it comes up.
                SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(corrected.c_str()));
                PostMessageW(save.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                dialogdrv::WaitGone(save.dialog);
                // A name the dialog refuses leaves it open, and answered then stays false.
                answered = !IsWindow(save.dialog);
            }
            // Whatever happened, the save dialog must not outlive the test.
            if (IsWindow(save.dialog))
                PostMessageW(save.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            // The nested dialog has to be gone before the one beneath it is ended.
            dialogdrv::WaitGone(save.dialog);
        }
        ui.End(IDOK);
    });
    SetCurrentDirectoryW(here);
    EXPECT_TRUE(answered);
    // The size is enough here, as the test above compares the contents.
    EXPECT_EQ(ReadAll(corrected).size(), 54u + 64 * 48 * 4);
}

}  // namespace

}  // namespace dot_black_dialog_test
