// The snapshot settings dialog over a small skin, worked from a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/shell/DlgSettingsSnap.h"
#include "Qeno/QenoUI.h"
#include "dialog_driver_win.h"
#include "skin_fixture_win.h"

namespace snap_settings_test {

namespace {

using namespace skinfixture::xml;

// The ids are what the tests work with: 102 is the folder, 104 the format, 105 grey, 106 automatic
// snapshots, 107 the interval, 108 the single trigger, 109 the switch for the serial number and
// 110 the number itself. An id changed here must change in the tests too.
const std::string kSkin =
    SkinXml("<Snap Text='Snapshot settings'/>",
            "<Snap CommandID='601' Text='Snap' Width='360' Height='220'>" +
                Control("Browse", "BUTTON", 101, 300, 40, 40, 20) + Edit("Folder", 102, 10, 40, 280) +
                Control("Format", "COMBOBOX", 104, 10, 10, 120, 22) + Check("Gray", 105, 10, 70) +
                Check("Auto", 106, 10, 95) + Edit("Interval", 107, 120, 95, 80) + Check("Single", 108, 10, 120) +
                Check("Serial", 109, 10, 145) + Edit("Number", 110, 120, 145, 80) + OkCancel(185) + "</Snap>");

// A skinned check button keeps its own tick: a click reaches it as the
// reflected command the dialog gets.
void Toggle(const dialogdrv::Ui& ui, int id)
{
    // SendMessageW returns only after the dialog has handled the click, so the next step of the
    // driving thread finds the new state.
    SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ui.Item(id)));
}

class SnapSettingsTest : public skinfixture::DialogTest {
protected:
    void SetUp() override
    {
        OpenSkin("snap", kSkin);
        const DWORD pid = GetCurrentProcessId();
        wchar_t folder[64];
        std::swprintf(folder, 64, L"snap_folder_%lu", pid);
        wchar_t full[MAX_PATH];
        GetFullPathNameW(folder, MAX_PATH, full, nullptr);
        // The dialog takes over a typed folder only if it exists, so a real one is made, named
        // after the process to keep runs apart.
        existing = full;
        CreateDirectoryW(existing.c_str(), nullptr);

        config.SetImageDir(L"C:\\snapshots");
        // 7 is none of the formats the list offers, so the tests can tell a stored choice from an
        // untouched setting.
        config.m_nImageFormat = 7;
        config.m_nSaveAsGray = 0;
        config.m_nAutoSnap = 1;
        config.m_nSnapInterval = 2500;
        config.m_nSingletonTrig = 0;
    }
    void TearDown() override
    {
        // This removes the folder only while it is empty, so nothing may be left in it by a test.
        RemoveDirectoryW(existing.c_str());
        DialogTest::TearDown();
    }
    std::wstring existing;
    CConfiguration config;
};

TEST_F(SnapSettingsTest, ShowsTheSettingsAndStoresThemOnOk)
{
    CDlgSettingsSnap dialog(&config);
    std::wstring folder, interval, serial, title;
    LRESULT format = -1;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        // The values shown are copied out before the edits below and checked after the dialog has
        // closed.
        title = ui.Title();
        folder = ui.Text(102);
        interval = ui.Text(107);
        serial = ui.Text(110);
        format = SendMessageW(ui.Item(104), CB_GETCURSEL, 0, 0);
        ui.Select(104, 1);
        ui.Type(102, existing.c_str());
        ui.Type(107, L"0");
        // Each click flips what SetUp stored: grey goes from 0 to 1, automatic snapshots from 1 to
        // 0 and the single trigger from 0 to 1. The serial switch starts unticked and ends ticked.
        Toggle(ui, 105);
        Toggle(ui, 106);
        Toggle(ui, 108);
        Toggle(ui, 109);
        ui.Type(110, L"4096");
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(title, L"Snapshot settings");
    EXPECT_EQ(folder, L"C:\\snapshots");
    EXPECT_EQ(interval, L"2500");
    EXPECT_EQ(serial, L"0");
    EXPECT_EQ(format, 2);  // any stored format but BMP and JPEG shows PNG

    EXPECT_EQ(config.m_nImageFormat, 1);
    EXPECT_EQ(std::wstring(config.m_pszImageDir), existing);
    // The typed 0 is raised to the lowest interval, 10.
    EXPECT_EQ(config.m_nSnapInterval, 10);
    EXPECT_EQ(config.m_nSaveAsGray, 1);
    EXPECT_EQ(config.m_nAutoSnap, 0);
    EXPECT_EQ(config.m_nSingletonTrig, 1);
    // The serial number is not a setting: it is asked of the dialog object, which must still exist
    // after it has closed.
    EXPECT_TRUE(dialog.WantsSerial());
    EXPECT_EQ(dialog.GetSerialNumber(), 4096);
}

TEST_F(SnapSettingsTest, KeepsTheIntervalInRangeAndIgnoresMissingFolders)
{
    struct Case {
        const wchar_t* typed;
        int stored;
    };
    // The interval is held between 10 and 60000: 100000 comes down, 9 goes up and 750 stays.
    const Case cases[] = {{L"100000", 60000}, {L"9", 10}, {L"750", 750}};
    // The configuration is shared by the rounds, so each dialog opens with the interval stored by
    // the one before.
    for (const Case& c : cases) {
        CDlgSettingsSnap dialog(&config);
        dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
            ui.Type(107, c.typed);
            // A folder that does not exist is dropped without failing the OK: the interval typed
            // beside it is still stored.
            ui.Type(102, L"C:\\no\\such\\folder\\at\\all");
            ui.End(IDOK);
        });
        EXPECT_EQ(config.m_nSnapInterval, c.stored) << c.typed;
        EXPECT_STREQ(config.m_pszImageDir, L"C:\\snapshots");
        // Left unticked, the number in 110 is not kept.
        EXPECT_FALSE(dialog.WantsSerial());
    }
}

TEST_F(SnapSettingsTest, CancelChangesNothing)
{
    CDlgSettingsSnap dialog(&config);
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        ui.Select(104, 0);
        ui.Type(102, existing.c_str());
        // 900 is within the limits, so only Cancel can explain that 2500 is still there.
        ui.Type(107, L"900");
        Toggle(ui, 105);
        Toggle(ui, 109);
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(config.m_nImageFormat, 7);
    EXPECT_STREQ(config.m_pszImageDir, L"C:\\snapshots");
    EXPECT_EQ(config.m_nSnapInterval, 2500);
    EXPECT_EQ(config.m_nSaveAsGray, 0);
    EXPECT_FALSE(dialog.WantsSerial());
}

// The program's own skin describes the dialog with every control the code
// looks for.
TEST(SnapSettingsSkinTest, TheProgramSkinHoldsEveryControl)
{
    // This test does not use the fixture, so it starts COM and opens the skin itself, and has to
    // undo both at the end.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring skinPath(path);
    skinPath = skinPath.substr(0, skinPath.find_last_of(L'\\') + 1) + L"Voz.dll";
    QenoUI* skin = QenoUI::GetInstance();
    // The language is set before the skin is opened; the title compared below is the English one.
    skin->SetLanguage(1033);
    skin->Open(skinPath.c_str());
    CConfiguration config;
    CDlgSettingsSnap dialog(&config);
    std::wstring title;
    std::vector<int> missing;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        title = ui.Title();
        // 1 and 2 are IDOK and IDCANCEL, the rest are the ids of the small skin above. A control
        // added to the dialog belongs in this list as well.
        for (int id : {1, 2, 101, 102, 104, 105, 106, 107, 108, 109, 110})
            if (ui.Item(id) == nullptr)
                missing.push_back(id);
        // Missing ids are only collected above, so this line is reached in any case and the dialog
        // does not stay open.
        ui.End(IDCANCEL);
    });
    // The skin is let go while COM is still up, the reverse of the order in which they were
    // started.
    QenoUI::ReleaseInstance();
    CoUninitialize();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(title, L"Snapshot settings");
    EXPECT_TRUE(missing.empty()) << missing.size() << " controls missing";
}

}  // namespace

}  // namespace snap_settings_test
