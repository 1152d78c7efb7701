// The program options dialog over a small skin, worked from a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/shell/DlgOptions.h"
#include "dialog_driver_win.h"
#include "skin_fixture_win.h"

namespace options_dialog_test {

namespace {

using namespace skinfixture::xml;

// The control numbers given here are the ones the tests use: 104 is the language list, 102 the
// font field, 106 the strip size, 107 to 109 the check boxes. Only language 1028 has its own
// restart text, so the other languages show which text is used when a translation is absent. The
// escaped bytes are the UTF-8 form of the text the first test expects.
const std::string kSkin =
    SkinXml("<Options Text='Options'/><MaxImageWarning Text='A long strip is slow. Keep it?'/>"
            "<Prompt Text='Prompt'/><LanguageRestart Text='Restart to see the new language.'/>"
            "<Language Id='1028'><LanguageRestart Text='\xe9\x87\x8d\xe6\x96\xb0\xe5\x95\x9f\xe5\x8b\x95'/></Language>",
            "<Options CommandID='604' Text='Options' Width='360' Height='240'>" +
                Control("Browse", "BUTTON", 101, 300, 40, 40, 20) + Edit("Font", 102, 10, 40, 280) +
                Control("Language", "COMBOBOX", 104, 10, 10, 120, 22) + Edit("Size", 106, 10, 70, 80) +
                Check("Startup", 107, 10, 95) + Check("Preview", 108, 10, 120) + Check("Show", 109, 10, 145) +
                Control("Empty", "BUTTON", 110, 120, 70, 80, 20) + Control("Defaults", "BUTTON", 500, 10, 205, 70, 24) +
                OkCancel(205) + "</Options>");

// Sends the dialog the notification a clicked button would send to its parent, with the control's
// handle in lParam. The dialog has handled it by the time this returns.
void Toggle(const dialogdrv::Ui& ui, int id)
{
    SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ui.Item(id)));
}

// Gives the zero-based entry, or CB_ERR when nothing is selected.
LRESULT Selection(const dialogdrv::Ui& ui, int id) { return SendMessageW(ui.Item(id), CB_GETCURSEL, 0, 0); }

// What the picker replacement hands the dialog next.
std::wstring g_picked;
bool PickForTest(HWND, const wchar_t*, wchar_t* path)
{
    // wcsncpy fills the unused rest with zeros, so a shorter path is terminated, but it also means
    // that the caller's buffer must hold at least MAX_PATH - 1 characters.
    wcsncpy(path, g_picked.c_str(), MAX_PATH - 1);
    return true;
}

// Ends the dialog with OK, answers each box that comes (the strip-size
// question, the restart notice) with `answer`, and returns their texts.
std::vector<std::wstring> OkAnswering(const dialogdrv::Ui& ui, int answer)
{
    // Posted because OK may open a box and not return until that box is answered, and it is this
    // thread that has to answer it.
    ui.PostClick(IDOK);
    // Asked for now, as the thread can no longer be looked up from the window once the dialog has
    // closed.
    const DWORD thread = GetWindowThreadProcessId(ui.dialog, nullptr);
    std::vector<std::wstring> texts;
    // A dialog that needs no answer is gone; one that asks shows a box.
    for (int i = 0; i < 3000 && IsWindow(ui.dialog); ++i) {
        // A box opened by the dialog runs on the dialog's thread, so looking through that thread's
        // windows is enough to find it.
        dialogdrv::FindState state = {ui.dialog, nullptr};
        EnumThreadWindows(thread, dialogdrv::FindDialog, reinterpret_cast<LPARAM>(&state));
        if (state.found != nullptr) {
            const dialogdrv::Ui box{state.found};
            texts.push_back(box.Text(0xFFFF));
            box.End(answer);
            // Without this wait the next pass could find the same box while it closes and record
            // its text twice.
            dialogdrv::WaitGone(box.dialog);
            continue;
        }
        // With at most 3000 passes of 10 ms, a dialog that never closes holds the test for about
        // half a minute, not forever.
        Sleep(10);
    }
    return texts;
}

const wchar_t kRestart[] = L"Restart to see the new language.";

class OptionsDialogTest : public skinfixture::DialogTest {
protected:
    void SetUp() override
    {
        OpenSkin("options", kSkin);
        wchar_t name[64];
        // The process id keeps test programs running at the same time from sharing one file.
        std::swprintf(name, 64, L"options_font_%lu.ttf", GetCurrentProcessId());
        wchar_t full[MAX_PATH];
        GetFullPathNameW(name, MAX_PATH, full, nullptr);
        fontFile = full;
        // An empty file will do: the tests need the font path to exist and never read a font from
        // it.
        HANDLE file = CreateFileW(full, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
        config.SetFont(fontFile.c_str());
        // The starting values differ from what the tests expect after a change: Startup goes from
        // 0 to 1 and Preview from 1 to 0, while Show stays at 0 because it is not touched.
        config.m_nMaxImageCount = 64;
        config.m_nRunAtStartup = 0;
        config.m_nPreviewAtRun = 1;
        config.m_nRunAtShow = 0;
        // The picker is a static member shared by all dialogs of this class, so TearDown has to
        // put the real one back or later tests would get this replacement.
        CDlgOptions::s_pickFont = PickForTest;
    }
    void TearDown() override
    {
        CDlgOptions::s_pickFont = CDlgOptions::PickFontFile;
        DeleteFileW(fontFile.c_str());
        DialogTest::TearDown();
    }
    // Records what the dialog asks of the strip in place of a real strip. Both callbacks capture
    // the fixture, which outlives the dialogs since these are locals of the test bodies.
    CDlgOptions::StripActions Strip()
    {
        return {[this] { ++emptied; }, [this](int size) { sizes.push_back(size); }};
    }

    std::wstring fontFile;
    CConfiguration config;
    int emptied = 0;
    std::vector<int> sizes;
};

TEST_F(OptionsDialogTest, StoresLanguageFontSmallStripSizeAndSwitchesOnOk)
{
    config.m_nLanguage = 1041;
    config.SetFontDir(L"C:\\fonts");
    std::wstring other = fontFile;
    // Inserts before the four characters of the extension, so options_font_7.ttf becomes
    // options_font_7_b.ttf.
    other.insert(other.size() - 4, L"_b");
    CloseHandle(CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    CDlgOptions dialog(&config, Strip());
    LRESULT language = -1;
    std::wstring shownFont, afterMissing, afterExisting, size, fontDirAfterMissing;
    std::vector<std::wstring> boxes;
    dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        language = Selection(ui, 104);
        shownFont = ui.Text(102);
        size = ui.Text(106);
        g_picked = L"C:\\nowhere\\missing.ttf";
        ui.Click(101);
        afterMissing = ui.Text(102);
        // Read while the dialog is still open: the folder of a pick is stored at once and does not
        // wait for OK.
        fontDirAfterMissing = config.m_pszFontDir;
        g_picked = other;
        ui.Click(101);
        afterExisting = ui.Text(102);
        // Entry 2 stands for language 1028. The list runs 1033, 2052, 1028, 1041 from entry 0 to
        // 3, which is also why 1041 shows as 3.
        ui.Select(104, 2);
        ui.Type(106, L"5");
        Toggle(ui, 107);
        Toggle(ui, 108);
        boxes = OkAnswering(ui, IDYES);
    });
    DeleteFileW(other.c_str());
    EXPECT_EQ(language, 3);
    EXPECT_EQ(shownFont, fontFile);
    EXPECT_EQ(size, L"64");
    EXPECT_EQ(afterMissing, fontFile);               // a missing file is not taken...
    EXPECT_EQ(fontDirAfterMissing, L"C:\\nowhere");  // ...but its folder is
    EXPECT_EQ(afterExisting, other);
    // 5 is taken as 12 without asking; the one box says, in the language
    // chosen, that it shows from the next start.
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"\u91cd\u65b0\u555f\u52d5"});
    EXPECT_EQ(config.m_nLanguage, 1028);
    EXPECT_EQ(std::wstring(config.m_pszFont), other);
    EXPECT_EQ(config.m_nMaxImageCount, 12);
    // One call with the corrected 12, not the typed 5.
    EXPECT_EQ(sizes, std::vector<int>{12});
    EXPECT_EQ(config.m_nRunAtStartup, 1);
    EXPECT_EQ(config.m_nPreviewAtRun, 0);
    EXPECT_EQ(config.m_nRunAtShow, 0);
    EXPECT_EQ(emptied, 0);
}

TEST_F(OptionsDialogTest, LargeStripSizesAskFirst)
{
    struct Case {
        int language;   // stored before
        LRESULT shown;  // its combo entry
        int choose;     // the entry chosen
        int stored;     // the language then stored
        const wchar_t* typed;
        int answer;
        int count;  // MaxImageCount afterwards
    };
    // In the first row 100 raises the question and No leaves 64 in place. In the second 1000 is
    // accepted with Yes but stored as 320. In the third 64 raises no question, so its answer goes
    // to the restart notice alone.
    const Case cases[] = {
        {2052, 1, 0, 1033, L"100", IDNO, 64},
        {1033, 0, 3, 1041, L"1000", IDYES, 320},
        {1028, 2, 1, 2052, L"64", IDYES, 64},
    };
    for (const Case& c : cases) {
        // OK writes to the shared configuration, so each case sets its own start again; otherwise
        // the 320 of one case would be the old size of the next.
        config.m_nLanguage = c.language;
        config.m_nMaxImageCount = 64;
        sizes.clear();
        CDlgOptions dialog(&config, Strip());
        LRESULT shown = -1;
        std::vector<std::wstring> boxes;
        dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
            shown = Selection(ui, 104);
            ui.Select(104, c.choose);
            ui.Type(106, c.typed);
            // The same answer goes to every box. In the first case the restart notice therefore
            // also gets IDNO, and the language is stored all the same.
            boxes = OkAnswering(ui, c.answer);
        });
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_EQ(config.m_nLanguage, c.stored) << c.typed;
        // The question when the size asks for it; then, the language having
        // changed, the restart notice (in English where the skin has no
        // translation for the language chosen).
        std::vector<std::wstring> expected;
        // True for the first two cases: the first by its answer, the second by its count. The
        // third has IDYES and 64 and expects only the notice.
        if (c.count == 320 || c.answer == IDNO)
            expected.push_back(L"A long strip is slow. Keep it?");
        expected.push_back(kRestart);
        EXPECT_EQ(boxes, expected) << c.typed;
        EXPECT_EQ(config.m_nMaxImageCount, c.count) << c.typed;
        // Only a size that changes reaches the strip.
        EXPECT_EQ(sizes, c.count != 64 ? std::vector<int>{c.count} : std::vector<int>{}) << c.typed;
    }
}

TEST_F(OptionsDialogTest, EmptyingTheStripSurvivesCancelAndDefaultsFillTheFields)
{
    config.m_nLanguage = 1028;
    // Differs from the default of 64, so that the effect of the Defaults button on the field can
    // be told from the stored value.
    config.m_nMaxImageCount = 30;
    CDlgOptions dialog(&config, Strip());
    std::wstring size;
    int emptiedWhileOpen = -1;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        ui.Click(110);
        // Taken before the dialog ends, to show that emptying happens on the click itself.
        emptiedWhileOpen = emptied;
        ui.Click(500);
        size = ui.Text(106);
        // Gives Cancel a changed language to discard too, next to the size that Defaults filled
        // in.
        ui.Select(104, 0);
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(emptiedWhileOpen, 1);
    // Still 1: closing with Cancel does not empty the strip a second time.
    EXPECT_EQ(emptied, 1);
    EXPECT_EQ(size, L"64");
    EXPECT_EQ(config.m_nMaxImageCount, 30);
    EXPECT_EQ(config.m_nLanguage, 1028);
    EXPECT_TRUE(sizes.empty());
}

}  // namespace

}  // namespace options_dialog_test
