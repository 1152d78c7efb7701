// The calibration panel over a real image: invalid lengths and powers are
// refused with the skin's messages, accepted values reach the image and the
// configuration, and the two layouts show their own controls.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelMessage.h"
#include "Panels/WndSettingsRuler.h"
#include "Qeno/QenoControls.h"
#include "measure/elements/tests/view_fixture_win.h"

#include <cwchar>
#include <memory>

namespace {

// Lives outside the fixture because the plain function that fills it has no fixture object to
// reach; SetUp empties it so that one test's refusals do not count in the next.
std::vector<std::wstring> g_rulerMessages;

// SetUp installs this as the panels' message function. It records the text and returns at once, so
// a test can count refusals without a user closing anything, and it checks that the caption is the
// one MessageCaption gives for the owner.
void KeepRulerMessage(HWND owner, const wchar_t* text, const wchar_t* caption)
{
    EXPECT_EQ(std::wstring(caption), MessageCaption(owner));
    g_rulerMessages.push_back(text);
}

// Puts the calibration panel into a window built from a skin and gives it a real image to work on.
// TestView supplies the view and the image, and m_config is the configuration that both the tests
// and the panel look at.
class RulerPanel : public panels_test::PanelTest, protected TestView {
protected:
    // The controls are found by their CommandID, so these numbers have to agree with the panel's
    // id constants. The outer window and its lock button both use 2: the holder's lookup is for
    // the window, the panel's own lookup for the button. The message texts are the ones the tests
    // compare with.
    std::string WindowsXml() const override
    {
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Text><eWrongLength Text='Bad length'/><eWrongPower Text='Bad power'/>"
               "  <Cm Text='cm'/><Mm Text='mm'/><Um Text='um'/><In Text='in'/><Mil Text='mil'/></Text>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Ruler Class='WINDOW' CommandID='2' X='0' Y='0' Width='300' Height='200'>"
               "    <Lock Class='BUTTON' CommandID='2' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='0' Y='0'"
               "        Width='40' Height='20'/>"
               "    <Calibrate Class='BUTTON' CommandID='3' X='40' Y='0' Width='40' Height='20'/>"
               "    <Length Class='EDIT' CommandID='4' X='80' Y='0' Width='60' Height='20'/>"
               "    <Power Class='BUTTON' CommandID='5' X='0' Y='30' Width='40' Height='20'/>"
               "    <PowerEdit Class='EDIT' CommandID='6' X='40' Y='30' Width='60' Height='20'/>"
               "    <Reference Class='BUTTON' CommandID='7' X='0' Y='60' Width='40' Height='20'/>"
               "    <ReferenceEdit Class='EDIT' CommandID='8' X='40' Y='60' Width='60' Height='20'/>"
               "    <Unit Class='COMBOBOX' CommandID='10' X='0' Y='90' Width='100' Height='20'>"
               "      <LIST X='0' Y='0'><U0 Text='Cm' CommandID='1'/><U1 Text='Mm' CommandID='2'/>"
               "        <U2 Text='Um' CommandID='3'/><U3 Text='In' CommandID='4'/><U4 Text='Mil' CommandID='5'/>"
               "      </LIST>"
               "    </Unit>"
               "    <Load Class='BUTTON' CommandID='11' X='0' Y='120' Width='40' Height='20'/>"
               "    <Save Class='BUTTON' CommandID='12' X='40' Y='120' Width='40' Height='20'/>"
               "    <Points Class='BUTTON' CommandID='20' X='80' Y='120' Width='40' Height='20'/>"
               "  </Ruler>"
               "</Holder>"
               "</Windows>";
    }
    // The order matters: the holder window has to exist before the panel can attach to one of its
    // controls, and the configuration, the message function and the frame's surface are in place
    // before that too.
    void SetUp() override
    {
        PanelTest::SetUp();
        g_pConfiguration = &m_config;
        SetPanelMessageFunction(KeepRulerMessage);
        g_rulerMessages.clear();
        ASSERT_NO_FATAL_FAILURE(OpenView(640, 480, nullptr, nullptr, false));
        ShowGrey(200, 100);
        m_frame.m_surface = view.get();
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
    }
    // The global pointer is cleared because m_config dies with the fixture, and the next test
    // would otherwise start with a dangling configuration. The view is closed while the
    // configuration is still set.
    void TearDown() override
    {
        SetPanelMessageFunction(nullptr);
        CloseView();
        g_pConfiguration = nullptr;
        PanelTest::TearDown();
    }
    HWND Item(int id) { return m_panel.FindControl(id)->m_hWnd; }
    // Reads at most 63 characters, which is ample for the numbers typed here.
    std::wstring Text(int id)
    {
        wchar_t text[64] = L"";
        ::GetWindowTextW(Item(id), text, 64);
        return text;
    }
    void Type(int id, const wchar_t* text) { ::SetWindowTextW(Item(id), text); }
    // Sends the notification straight to the panel, so its handler has finished when this returns.
    // The button itself is not clicked and changes no state of its own.
    void Press(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Tests the control's own style bit. IsWindowVisible would also ask whether the parents are
    // visible, which says nothing about the layout chosen.
    static bool Shown(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

    CConfiguration m_config;
    CWndSettingsRuler m_panel;
};

TEST_F(RulerPanel, CalibrationLengthBelowTheSmallestIsRefused)
{
    EXPECT_EQ(Text(CWndSettingsRuler::kLengthId), L"100");
    m_panel.SetImage(image);
    // A value no calibration here would produce by chance, so a refused length that still wrote
    // the scale would show.
    m_config.m_dReferenceScale = 42.0;

    // Too small, empty, not a number and negative: each must give one message, hence four equal
    // entries below.
    for (const wchar_t* refused : {L"0.00005", L"", L"abc", L"-3"}) {
        Type(CWndSettingsRuler::kLengthId, refused);
        Press(CWndSettingsRuler::kCalibrateId);
    }
    EXPECT_EQ(g_rulerMessages, std::vector<std::wstring>(4, L"Bad length"));
    EXPECT_EQ(m_config.m_dReferenceScale, 42.0);

    g_rulerMessages.clear();
    // The limit itself is accepted, while half of it was refused above.
    Type(CWndSettingsRuler::kLengthId, L"0.0001");
    Press(CWndSettingsRuler::kCalibrateId);
    EXPECT_TRUE(g_rulerMessages.empty());
    // The configuration has to keep the scale the image ended up with, not one worked out
    // separately.
    EXPECT_EQ(m_config.m_dReferenceScale, image->GetUnitsPerPixel());
}

TEST_F(RulerPanel, PowerBelowTheSmallestIsRefused)
{
    m_panel.SetImage(image);
    EXPECT_EQ(Text(CWndSettingsRuler::kPowerEditId), L"1.00");
    Type(CWndSettingsRuler::kPowerEditId, L"0.0009");
    Press(CWndSettingsRuler::kPowerId);
    EXPECT_EQ(g_rulerMessages, std::vector<std::wstring>{L"Bad power"});
    EXPECT_EQ(m_config.m_dMultiPower, 1.0);

    // The smallest power is accepted. The list is not cleared first, so a size of 1 means that the
    // earlier refusal is still the only one.
    Type(CWndSettingsRuler::kPowerEditId, L"0.001");
    Press(CWndSettingsRuler::kPowerId);
    EXPECT_EQ(g_rulerMessages.size(), 1u);
    EXPECT_EQ(m_config.m_dMultiPower, 0.001);
    EXPECT_DOUBLE_EQ(image->GetMagnification(), 0.001);
}

TEST_F(RulerPanel, ReferenceLayoutShowsTheStoredLengthInTheRulersUnit)
{
    m_panel.SetImage(image);
    image->GetRuler()->SetUnit(1);  // millimetres
    m_config.m_dRulerLength = 1.0;  // centimetres
    m_panel.m_nMode = CWndSettingsRuler::kReferenceMode;
    m_panel.ShowLayout();
    // 1.0 centimetre is 10 millimetres, written with three decimals.
    EXPECT_EQ(Text(CWndSettingsRuler::kReferenceEditId), L"10.000");
    EXPECT_TRUE(Shown(Item(CWndSettingsRuler::kReferenceId)));
    EXPECT_FALSE(Shown(Item(CWndSettingsRuler::kCalibrateId)));
    EXPECT_FALSE(Shown(Item(CWndSettingsRuler::kSaveId)));
    // The length edit keeps its own text whatever is stored.
    EXPECT_EQ(Text(CWndSettingsRuler::kLengthId), L"100");

    // An empty reference is a length of 0.
    Type(CWndSettingsRuler::kReferenceEditId, L"");
    // Unlike the calibration length, 0 passes here; the negative length further down is what gets
    // refused.
    Press(CWndSettingsRuler::kReferenceId);
    EXPECT_TRUE(g_rulerMessages.empty());
    EXPECT_EQ(m_config.m_dRulerLength, 0.0);
    EXPECT_EQ(image->GetRuler()->GetLength(), 0.0f);
    Type(CWndSettingsRuler::kReferenceEditId, L"-1");
    Press(CWndSettingsRuler::kReferenceId);
    EXPECT_EQ(g_rulerMessages, std::vector<std::wstring>{L"Bad length"});

    // Back to the other layout: the same controls must swap again, so ShowLayout has to hide as
    // well as show.
    m_panel.m_nMode = 1;
    m_panel.ShowLayout();
    EXPECT_FALSE(Shown(Item(CWndSettingsRuler::kReferenceId)));
    EXPECT_TRUE(Shown(Item(CWndSettingsRuler::kCalibrateId)));
}

TEST_F(RulerPanel, UnitLockAndButtonsForTheMainFrame)
{
    // Windows sends no CBN_SELCHANGE for a selection made by code, so the tests send it themselves
    // after each SetCurSel.
    QenoComboBox* unit = dynamic_cast<QenoComboBox*>(m_panel.FindControl(CWndSettingsRuler::kUnitId));
    ASSERT_NE(unit, nullptr);
    // Without an image the unit still becomes the default.
    unit->SetCurSel(3);
    ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kUnitId, CBN_SELCHANGE), 0);
    EXPECT_EQ(m_config.m_nUnitRuler, 3);
    // The surface's default changes too, although the panel has not been given an image.
    EXPECT_EQ(view->m_nRulerUnit, 3);

    m_panel.SetImage(image);
    EXPECT_EQ(unit->GetCurSel(), image->GetRuler()->GetUnit());
    unit->SetCurSel(2);
    ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kUnitId, CBN_SELCHANGE), 0);
    EXPECT_EQ(image->GetRuler()->GetUnit(), 2);
    // The ruler's unit is changed without the panel; SelectRulerUnit is what brings the list into
    // line with it.
    image->GetRuler()->SetUnit(4);
    m_panel.SelectRulerUnit();
    EXPECT_EQ(unit->GetCurSel(), 4);

    QenoButton* lock = dynamic_cast<QenoButton*>(m_panel.FindControl(CWndSettingsRuler::kLockId));
    ASSERT_NE(lock, nullptr);
    // Because Press bypasses the button, the check mark seen here was set by the panel and not by
    // the automatic checkbox style. A second press must undo both the lock and the mark.
    Press(CWndSettingsRuler::kLockId);
    EXPECT_EQ(image->GetRuler()->IsLocked(), 1);
    EXPECT_TRUE(lock->GetCheck());
    Press(CWndSettingsRuler::kLockId);
    EXPECT_EQ(image->GetRuler()->IsLocked(), 0);
    EXPECT_FALSE(lock->GetCheck());

    Press(CWndSettingsRuler::kPointEditorId);
    EXPECT_EQ(m_frame.m_shown, std::vector<int>{CWndSettingsRuler::kPointEditorPanel});
}

// A picture not calibrated yet starts at the unit used last; a calibrated
// one keeps its own. A typed field given the focus selects its text, so
// that what the user types replaces it.
TEST_F(RulerPanel, UnitUsedLastAndTypedFieldsSelectTheirText)
{
    QenoComboBox* unit = dynamic_cast<QenoComboBox*>(m_panel.FindControl(CWndSettingsRuler::kUnitId));
    ASSERT_NE(unit, nullptr);
    m_config.m_nUnitRuler = 1;
    m_panel.SetImage(image);
    EXPECT_EQ(unit->GetCurSel(), 1);
    EXPECT_EQ(image->GetRuler()->GetUnit(), 1);
    // Setting a scale makes the image calibrated, so handing it over again must keep the ruler's
    // unit 3 instead of the unit used last.
    image->SetScale(0.01);
    image->GetRuler()->SetUnit(3);
    m_panel.SetImage(image);
    EXPECT_EQ(unit->GetCurSel(), 3);

    for (const int id : {CWndSettingsRuler::kLengthId, CWndSettingsRuler::kPowerEditId}) {
        SCOPED_TRACE(id);
        // The caret is put behind the last character with nothing selected, so a selection from 0
        // to 3 can come from the focus notification alone.
        Type(id, L"100");
        ::SendMessageW(Item(id), EM_SETSEL, 3, 3);
        ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), reinterpret_cast<LPARAM>(Item(id)));
        // Empties the message queue, so that a selection made through a posted message has also
        // happened before it is read.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        // The starting values differ from the expected 0 and 3, so an unanswered query cannot
        // pass.
        DWORD from = 1, to = 0;
        ::SendMessageW(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, 3u);
    }
}

// A typed length stands for a length in the list's unit: switching the unit
// keeps the length, not the number.
TEST_F(RulerPanel, SwitchingTheUnitKeepsTheTypedLength)
{
    m_panel.SetImage(image);
    QenoComboBox* unit = dynamic_cast<QenoComboBox*>(m_panel.FindControl(CWndSettingsRuler::kUnitId));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(image->GetRuler()->GetUnit(), 0);
    // The steps build on each other. 100 cm become 1000 mm; 20 mm divided by 25.4 give 0.787402
    // inches, which must come back as a plain 20 despite the rounding, and then as 20000
    // micrometres.
    const struct {
        const wchar_t* typed;  // nullptr: what the last step left
        int unit;
        const wchar_t* shown;
    } steps[] = {
        {nullptr, 1, L"1000"},                                                 // the first "100" cm
        {L"20", 3, L"0.787402"},                                               // 20 mm in inches
        {nullptr, 1, L"20"},     {nullptr, 2, L"20000"}, {L"abc", 0, L"abc"},  // no number, nothing to convert
    };
    for (const auto& step : steps) {
        if (step.typed != nullptr)
            Type(CWndSettingsRuler::kLengthId, step.typed);
        // The text is typed before the unit changes, so it counts as a length in the old unit.
        unit->SetCurSel(step.unit);
        ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kUnitId, CBN_SELCHANGE), 0);
        EXPECT_EQ(Text(CWndSettingsRuler::kLengthId), step.shown) << step.unit;
    }
}

// The unit the user calibrated in is the unit of what is measured next, and
// of what was measured in pixels before.
TEST_F(RulerPanel, CalibratingMakesItsUnitTheMeasurementsUnit)
{
    m_panel.SetImage(image);
    // Drawn before any calibration, this line still has unit 0 and shows whether calibrating
    // reaches existing elements.
    CDTDraw* before = Drag(1, 280, 250, 360, 250);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->GetUnit(), 0);
    QenoComboBox* unit = dynamic_cast<QenoComboBox*>(m_panel.FindControl(CWndSettingsRuler::kUnitId));
    unit->SetCurSel(1);
    ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(CWndSettingsRuler::kUnitId, CBN_SELCHANGE), 0);
    Type(CWndSettingsRuler::kLengthId, L"10");
    Press(CWndSettingsRuler::kCalibrateId);
    ASSERT_TRUE(image->GetCalibration().IsCalibrated());

    // Goes through the configuration's length and area units by member pointer; each must have
    // taken the ruler's millimetres.
    for (int32_t CConfiguration::*slot :
         {&CConfiguration::m_nUnitLength, &CConfiguration::m_nUnitDistance, &CConfiguration::m_nUnitPoint,
          &CConfiguration::m_nUnitCurve, &CConfiguration::m_nUnitCircle, &CConfiguration::m_nUnitEllipse,
          &CConfiguration::m_nUnitRectangle, &CConfiguration::m_nUnitArea})
        EXPECT_EQ(m_config.*slot, 1);
    // An angle is not a length, so the ruler's unit 1 must not end up in the angle slots.
    EXPECT_EQ(m_config.m_nUnitAngle, DTUnitDegreeMinSec);
    EXPECT_EQ(view->m_nAngleUnit, 5);
    EXPECT_EQ(before->GetUnit(), 1);
    const std::wstring value = before->GetValueText();
    // The size test comes first because size() - 2 would wrap around for a shorter text and
    // compare would throw; it also demands something in front of the unit.
    EXPECT_TRUE(value.size() > 2 && value.compare(value.size() - 2, 2, L"mm") == 0) << value;
    // New elements take their unit from the surface's defaults, so a line and a distance drawn now
    // must both start in millimetres.
    CDTDraw* after = Drag(1, 280, 300, 360, 300);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetUnit(), 1);
    CDTDraw* distance = Drag(3, 280, 330, 360, 330);
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->GetUnit(), 1);

    // Calibrating again leaves a unit the user gave a measurement since.
    after->SetUnit(3);
    // A second calibration, with the list still at millimetres, would turn the 3 into 1 if it
    // relabelled every element.
    Type(CWndSettingsRuler::kLengthId, L"12");
    Press(CWndSettingsRuler::kCalibrateId);
    EXPECT_EQ(after->GetUnit(), 3);
}

}  // namespace

namespace {

// The project's own skin carries every message and label these panels ask for.
class SettingsSkinTexts : public qeno_test::WidgetTest {};

TEST_F(SettingsSkinTexts, ProjectSkinHasThePanelTexts)
{
    QenoUI* skin = QenoUI::GetInstance();
    skin->SetLanguage(1033);
    skin->Open(qeno_test::ProjectSkinPath().c_str());
    for (const wchar_t* name :
         {L"eWrongLength", L"eWrongPower", L"eFuseImageCount", L"eFuseImageSize", L"Vertex", L"Zoom1", L"Zoom4"}) {
        // Asking for the Text kind is what makes the cast below valid, and the assertion stops the
        // test before a missing element is dereferenced.
        const QenoUiElement* text = skin->FindElement(name, QenoElementKind::Text);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_GT(std::wcslen(static_cast<const QenoUiElementText*>(text)->GetText()), 0u) << name;
    }
}

}  // namespace
