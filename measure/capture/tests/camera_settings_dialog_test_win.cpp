// The camera settings dialog's runner with a dialog of the test's own and
// a skin whose description has command id 605.
#include "measure/widgets/tests/widgets_test_util_win.h"

#include "measure/capture/CameraSettingsDialog.h"

namespace {

// The window's Text attribute names an entry of the Text section, so the caption expected below is
// that entry's text and not "CamTitle".
const std::string kSkin =
    qeno_test::SkinXml("<Text><CamTitle Text='Camera settings title'/></Text>"
                       "<Windows>"
                       "<CameraSettings CommandID='605' Text='CamTitle' X='10' Y='20' Width='300' Height='200'/>"
                       "</Windows>");

class TestDialog : public CDlgSettingsCameraT<TestDialog> {
public:
    enum { IDD = kCameraSettingsCommandId };
    std::wstring title;
    LPARAM param = 0;

    BEGIN_MSG_MAP(TestDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    CHAIN_MSG_MAP(CDlgSettingsCameraT<TestDialog>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        param = lParam;
        // DoModal doesn't return until the dialog ends, so the dialog has to close itself; the
        // timer fires once the modal loop handles messages.
        SetTimer(1, 10);
        return TRUE;
    }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&)
    {
        KillTimer(1);
        wchar_t text[64] = {};
        GetWindowText(text, 64);
        title = text;
        ShowWindow(SW_HIDE);
        // This value comes back as the result of DoModal.
        EndDialog(42);
        return 0;
    }
};

class CameraSettingsDialogTest : public qeno_test::WidgetTest {};

TEST_F(CameraSettingsDialogTest, RunsTheSkinnedDialogAndAnswersItsResult)
{
    LoadSkin("camera_settings.zip", {{"Skin.xml", kSkin}});
    TestDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, 77), 42);
    EXPECT_EQ(dialog.title, L"Camera settings title");
    EXPECT_EQ(dialog.param, 77);

    // The template: style by default, x and y as they stand, size in dialog units.
    const std::vector<WORD> words = BuildCameraSettingsTemplate(dialog, kCameraSettingsStyle);
    const auto* head = reinterpret_cast<const DLGTEMPLATE*>(words.data());
    const LONG base = GetDialogBaseUnits();
    EXPECT_EQ(head->style, kCameraSettingsStyle);
    EXPECT_EQ(head->x, 10);
    EXPECT_EQ(head->y, 20);
    // A dialog unit is a quarter of the base width and an eighth of the base height. With base
    // units of 8 by 16, 300 by 200 pixels become 150 by 100.
    EXPECT_EQ(head->cx, 300 * 4 / LOWORD(base));
    EXPECT_EQ(head->cy, 200 * 8 / HIWORD(base));
    // The header is 18 bytes, or 9 words. The menu and class entries take one word each, so the
    // caption starts at word 11.
    const wchar_t* caption = reinterpret_cast<const wchar_t*>(words.data() + sizeof(DLGTEMPLATE) / 2 + 2);
    EXPECT_STREQ(caption, L"Camera settings title");
    const WORD* font = words.data() + sizeof(DLGTEMPLATE) / 2 + 2 + wcslen(caption) + 1;
    EXPECT_EQ(font[0], 8);
    // The font name with its terminator ends the template; no control items follow.
    EXPECT_EQ(words.size(), static_cast<size_t>(font + 1 + wcslen(L"MS Shell Dlg") + 1 - words.data()));
}

TEST_F(CameraSettingsDialogTest, WithoutTheDescriptionNothingRuns)
{
    LoadSkin("camera_settings_none.zip", {{"Skin.xml", qeno_test::SkinXml("<Windows/>")}});
    TestDialog dialog;
    // The title also stays empty, because the timer handler that fills it never ran.
    EXPECT_EQ(dialog.DoModal(nullptr, 0), -1);
    EXPECT_TRUE(dialog.title.empty());
}

}  // namespace
