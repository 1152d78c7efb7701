// The ruler dialogs over the configuration's saved rulers.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "measure/settings/Configuration.h"
#include "measure/shell/RulerDlg.h"
#include "dialog_driver_win.h"

namespace ruler_dialog_test {

namespace {

// Gives each test a fresh configuration holding two saved rulers and publishes it through
// g_pConfiguration, since the dialogs are built without being handed one. Checks on `config` after
// a dialog closes therefore see what the dialog itself changed.
class RulerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
        // The arguments are name, unit, scale and length. The order of the two calls matters:
        // Alpha becomes index 0 and Beta index 1, and the tests address them by those numbers.
        config->SetRuler(L"Alpha", 1, 2.5, 10.0);
        config->SetRuler(L"Beta", 2, 0.5, 20.0);
    }
    // Runs before the fixture's members are destroyed, so the global pointer is cleared while the
    // configuration it points to still exists.
    void TearDown() override { g_pConfiguration = nullptr; }
    std::wstring RulerName(int index) const { return config->m_pRulers[index]->m_pszName; }

    // Clicks `button`, answers the message box that follows with `answer`
    // and returns its text.
    static std::wstring Answer(const dialogdrv::Ui& ui, int button, int answer)
    {
        // The message box is modal, so a click that waited for its handler would return only after
        // the box was answered, and nobody would be left to answer it.
        ui.PostClick(button);
        const dialogdrv::Ui box{dialogdrv::WaitForDialog(GetWindowThreadProcessId(ui.dialog, nullptr), ui.dialog)};
        // Without a box a marker text is returned, so the caller's comparison fails with a
        // readable value instead of going on with a null window.
        if (box.dialog == nullptr)
            return L"<no box>";
        // The text has to be read before End, because the box's controls go away with it.
        const std::wstring text = box.Text(0xFFFF);
        box.End(answer);
        // Waits for the box to disappear so that a following call cannot mistake it for its own;
        // the overwrite test calls Answer twice in a row.
        dialogdrv::WaitGone(box.dialog);
        return text;
    }

    std::unique_ptr<CConfiguration> config;
};

TEST_F(RulerDialogTest, LoadShowsTheChosenRulersScale)
{
    CDlgRulerLoad dialog;
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(SendMessageW(ui.Item(IDC_RULER_SAVED), CB_GETCOUNT, 0, 0), 2);
                                   EXPECT_EQ(ui.Text(IDC_RULER_SAVED), L"Alpha");
                                   EXPECT_EQ(ui.Text(IDC_RULER_SCALE), L"1 : 2.500000");
                                   // Picking Beta must refresh the scale label at once, before OK
                                   // is pressed.
                                   ui.Select(IDC_RULER_SAVED, 1);
                                   EXPECT_EQ(ui.Text(IDC_RULER_SCALE), L"1 : 0.500000");
                                   ui.End(IDOK);
                               }),
              IDOK);
    // The choice is kept as an index in the configuration, while the dialog's own members carry
    // the ruler's values and stay readable after the window has closed.
    EXPECT_EQ(config->m_nRulerSelect, 1);
    EXPECT_DOUBLE_EQ(dialog.m_dScale, 0.5);
    EXPECT_DOUBLE_EQ(dialog.m_dLength, 20.0);
    EXPECT_EQ(dialog.m_nUnit, 2);
}

TEST_F(RulerDialogTest, SaveAsksBeforeEmptyNamesAndOverwrites)
{
    // Here the scale comes first, then unit and length, unlike SetRuler, which takes the unit
    // before the scale.
    CDlgRulerSave dialog(4.25, 3, 50.0);
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [&](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(ui.Text(IDC_RULER_CURRENT), L"1 : 4.250000");
                                   // The two labels differ on purpose: one shows the 4.25 handed
                                   // to the dialog, the other the 2.5 of the selected saved ruler,
                                   // Alpha.
                                   EXPECT_EQ(ui.Text(IDC_RULER_SCALE), L"1 : 2.500000");
                                   ui.Type(IDC_RULER_NAME, L"");
                                   EXPECT_EQ(Answer(ui, IDOK, IDOK), L"eRulerEmptyName");
                                   EXPECT_TRUE(IsWindowVisible(ui.dialog));
                                   ui.Type(IDC_RULER_NAME, L"Alpha");
                                   EXPECT_EQ(Answer(ui, IDOK, IDNO), L"eRulerOverwrite");
                                   EXPECT_TRUE(IsWindowVisible(ui.dialog));
                                   // The name field still holds Alpha after the No, so the same
                                   // click asks again; Yes then saves and closes the dialog with
                                   // IDOK.
                                   EXPECT_EQ(Answer(ui, IDOK, IDYES), L"eRulerOverwrite");
                               }),
              IDOK);
    // Overwritten in place.
    ASSERT_EQ(config->m_nRulerCount, 2);
    EXPECT_EQ(RulerName(0), L"Alpha");
    EXPECT_DOUBLE_EQ(config->m_pRulers[0]->m_dScale, 4.25);
    EXPECT_DOUBLE_EQ(config->m_pRulers[0]->m_dLength, 50.0);
    EXPECT_EQ(config->m_pRulers[0]->m_nUnit, 3);

    // An unused name needs no question, so the dialog is ended directly, and the new ruler is
    // appended at index 2 behind the existing two.
    CDlgRulerSave fresh(1.5, 0, 5.0);
    EXPECT_EQ(dialogdrv::Drive(fresh,
                               [](const dialogdrv::Ui& ui) {
                                   ui.Type(IDC_RULER_NAME, L"Gamma");
                                   ui.End(IDOK);
                               }),
              IDOK);
    ASSERT_EQ(config->m_nRulerCount, 3);
    EXPECT_EQ(RulerName(2), L"Gamma");
}

// The settings keep 32 rulers: a 33rd is refused with a message and the
// dialog stays for another name; replacing a kept one still works.
TEST_F(RulerDialogTest, SaveRefusesARulerPastTheLastKeptOne)
{
    // Starts at the current count of 2, so with room for 32 it adds R2 to R31; distinct names
    // matter because a repeated one would replace a ruler instead of adding one.
    for (int i = config->m_nRulerCount; i < CConfiguration::kMaxRulers; ++i)
        ASSERT_TRUE(config->SetRuler((L"R" + std::to_wstring(i)).c_str(), 0, 1.0, 1.0));
    EXPECT_FALSE(config->SetRuler(L"One too many", 0, 1.0, 1.0));
    CDlgRulerSave dialog(3.0, 1, 30.0);
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [&](const dialogdrv::Ui& ui) {
                                   ui.Type(IDC_RULER_NAME, L"Extra");
                                   EXPECT_EQ(Answer(ui, IDOK, IDOK), L"eRulerFull");
                                   EXPECT_TRUE(IsWindowVisible(ui.dialog));
                                   // Beta is already stored, so the full list does not matter and
                                   // the dialog moves on to the overwrite question.
                                   ui.Type(IDC_RULER_NAME, L"Beta");
                                   EXPECT_EQ(Answer(ui, IDOK, IDYES), L"eRulerOverwrite");
                               }),
              IDOK);
    ASSERT_EQ(config->m_nRulerCount, CConfiguration::kMaxRulers);
    EXPECT_EQ(config->FindRuler(L"Extra"), -1);
    // Index 1 is still Beta: replacing keeps a ruler's position.
    EXPECT_DOUBLE_EQ(config->m_pRulers[1]->m_dScale, 3.0);
}

// Deleting acts on the configuration immediately rather than on OK, so cancelling the dialog does
// not bring a ruler back.
TEST_F(RulerDialogTest, DeletionsSurviveCancel)
{
    CDlgRulerSave one(1.0, 0, 1.0);
    EXPECT_EQ(dialogdrv::Drive(one,
                               [](const dialogdrv::Ui& ui) {
                                   ui.Click(IDC_RULER_DELETE);
                                   EXPECT_EQ(SendMessageW(ui.Item(IDC_RULER_SAVED), CB_GETCOUNT, 0, 0), 1);
                                   // Beta is still in the list, but nothing is selected after the
                                   // deletion, so the scale label is blank.
                                   EXPECT_EQ(ui.Text(IDC_RULER_SCALE), L"");
                                   ui.End(IDCANCEL);
                               }),
              IDCANCEL);
    ASSERT_EQ(config->m_nRulerCount, 1);
    EXPECT_EQ(RulerName(0), L"Beta");

    // The second dialog starts from what the first left, Beta alone, and empties the list.
    CDlgRulerSave all(1.0, 0, 1.0);
    EXPECT_EQ(dialogdrv::Drive(all,
                               [](const dialogdrv::Ui& ui) {
                                   ui.Click(IDC_RULER_DELETE_ALL);
                                   EXPECT_EQ(SendMessageW(ui.Item(IDC_RULER_SAVED), CB_GETCOUNT, 0, 0), 0);
                                   ui.End(IDCANCEL);
                               }),
              IDCANCEL);
    EXPECT_EQ(config->m_nRulerCount, 0);
}

}  // namespace

}  // namespace ruler_dialog_test
