// The About box over the test program's own version block and a small skin.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "measure/shell/AboutDlg.h"
#include "Qeno/QenoUI.h"
#include "dialog_driver_win.h"
#include "skin_fixture_win.h"

namespace about_dialog_test {

namespace {

// The opener is a plain function without a context argument, so the target it receives is kept in
// a global.
std::wstring g_opened;
void RecordOpen(const wchar_t* target) { g_opened = target; }

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override
    {
        // A test that loaded no skin releases the interface instance directly. Either way this
        // comes before CoUninitialize, which balances the call in SetUp.
        if (skin)
            skin.reset();
        else
            QenoUI::ReleaseInstance();
        CoUninitialize();
    }
    // The texts go into the XML unescaped, so they must be well-formed elements.
    void LoadSkin(const std::string& texts)
    {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin><Text>" + texts + "</Text></Skin>";
        skin = std::make_unique<skinfixture::Skin>("about", xml.data(), xml.size());
    }
    std::unique_ptr<skinfixture::Skin> skin;
};

TEST_F(AboutDialogTest, VersionInfoReadsTheFixedRecordOrNothing)
{
    WTL::CFileVersionInfo own;
    ASSERT_TRUE(own.Open(static_cast<HINSTANCE>(nullptr)));
    // MAKELONG takes the low word first, so (0, 3) is version 3.0 and (9, 1) is 1.9.
    EXPECT_EQ(own.GetProductVersionMS(), MAKELONG(0, 3));
    EXPECT_EQ(own.GetProductVersionLS(), MAKELONG(9, 1));
    EXPECT_EQ(own.GetTranslation(), MAKELONG(0x0409, 1200));
    EXPECT_EQ(own.GetTranslationCount(), 1u);
    EXPECT_EQ(FormatProductVersion(own), L"3.0.1.4");

    // A file without a version block clears what was read before.
    wchar_t path[MAX_PATH];
    // The process id keeps test programs running at the same time from sharing the file.
    std::swprintf(path, MAX_PATH, L"no_version_%lu.txt", GetCurrentProcessId());
    FILE* file = _wfopen(path, L"wb");
    ASSERT_NE(file, nullptr);
    std::fputs("plain text", file);
    std::fclose(file);
    EXPECT_FALSE(own.Open(path));
    DeleteFileW(path);
    EXPECT_EQ(own.GetProductVersionMS(), 0u);
    EXPECT_EQ(own.GetTranslationCount(), 0u);
    EXPECT_EQ(FormatProductVersion(own), L"0.0.0.4");
}

TEST_F(AboutDialogTest, ShowsSkinTextsAndOpensTheSupportLink)
{
    LoadSkin("<AboutProduct Text='About the suite'/><Copyright Text='(c) the team'/><Describe Text='Measuring'/>"
             "<OK Text='Fine'/><Support Text='https://lensmark.example/support'/>");
    // The recorder stands in for the real opener, so the click starts no browser. The previous
    // opener is put back once the dialog has closed.
    const LinkOpener previous = SetLinkOpener(RecordOpen);
    g_opened.clear();
    CAboutDlg dialog;
    LOGFONTW linkFont = {};
    COLORREF linkColour = 0;
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [&](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(ui.Title(), L"About the suite");
                                   EXPECT_EQ(ui.Text(IDC_ABOUT_VERSION), L"3.0.1.4");
                                   EXPECT_EQ(ui.Text(IDC_ABOUT_COPYRIGHT), L"(c) the team");
                                   EXPECT_EQ(ui.Text(IDC_ABOUT_DESCRIBE), L"Measuring");
                                   EXPECT_EQ(ui.Text(IDOK), L"Fine");
                                   // The link keeps the resource's own text.
                                   EXPECT_EQ(ui.Text(IDC_ABOUT_LINK), L"Support");
                                   // Font and colour are read while the dialog is still open,
                                   // because the font handle may not outlive it; the checks follow
                                   // after Drive.
                                   GetObjectW(dialog.m_link.m_hFontLink, sizeof(linkFont), &linkFont);
                                   linkColour = dialog.m_link.m_clrLink;
                                   const HWND link = ui.Item(IDC_ABOUT_LINK);
                                   // A click needs both messages, here at one point just inside
                                   // the link's corner.
                                   SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
                                   SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
                                   ui.End(IDOK);
                               }),
              IDOK);
    SetLinkOpener(previous);
    // The Support text of the skin is where the link leads, not what it shows.
    EXPECT_EQ(g_opened, L"https://lensmark.example/support");
    EXPECT_TRUE(linkFont.lfUnderline);
    EXPECT_EQ(linkColour, RGB(0, 0, 255));
}

}  // namespace

}  // namespace about_dialog_test
