// The program's own skin describes the options, camera, black-area and dot
// filter dialogs with every control their code looks for.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/shell/DlgDot.h"
#include "measure/shell/DlgOptions.h"
#include "measure/shell/DlgSettingsCamera.h"
#include "measure/shell/DlgSettingsDetectBlack.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "skin_fixture_win.h"

namespace program_skin_dialogs_test {

namespace {

// What one opening of a dialog showed: its title and the ids that had no control.
struct Opened {
    std::wstring title;
    std::vector<int> missing;
};

// Opens the dialog, looks up each id and cancels, so that nothing is stored. Missing ids are
// collected, not checked on the spot, so one run covers them all.
template <class Dialog>
Opened Open(Dialog& dialog, std::initializer_list<int> ids)
{
    Opened opened;
    dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        opened.title = ui.Title();
        for (int id : ids)
            if (ui.Item(id) == nullptr)
                opened.missing.push_back(id);
        ui.End(IDCANCEL);
    });
    return opened;
}

TEST(ProgramSkinDialogsTest, EveryControlIsDescribed)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Loads the skin the program ships with, where the other dialog tests use small ones; it must
    // be open before any dialog is.
    skinfixture::OpenProgramSkin();
    CConfiguration config;
    shelltest::TestCamera camera(L"Described");
    CDlgOptions options(&config, {});
    CDlgSettingsCamera settings(&camera);
    CDlgSettingsDetectBlack black(&config);
    CDlgDot dot(&camera);
    // The elements of a braced list are evaluated from left to right, so the dialogs open one
    // after another in the order of the titles below.
    const Opened opened[] = {
        Open(options, {1, 2, 101, 102, 104, 106, 107, 108, 109, 110, 500}),
        Open(settings,
             {1, 2, 100, 101, 103, 105, 107, 109, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 500, 900}),
        Open(black, {1, 2, 101, 102, 103, 104, 105, 106, 107}),
        Open(dot, {1, 2, 101, 102, 103}),
    };
    // The skin goes before COM is closed.
    QenoUI::ReleaseInstance();
    CoUninitialize();
    const wchar_t* titles[] = {L"Options", L"Camera settings", L"Black areas", L"Dot filter"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(opened[i].title, titles[i]);
        // The number at the end is the dialog's place in the list, from 0 for the options to 3 for
        // the dot filter.
        EXPECT_TRUE(opened[i].missing.empty()) << opened[i].missing.size() << " controls missing in " << i;
    }
}

}  // namespace

}  // namespace program_skin_dialogs_test
