// The camera settings panels over a camera that keeps its settings itself.
#include "panels_test_util_win.h"

#include "Panels/WndSettingsAwb.h"
#include "Panels/WndSettingsVoz.h"
#include "Qeno/QenoControls.h"
#include "VelCamera.h"

namespace {

class AwbCamera : public CVelCamera {
public:
    int awb = 0;
    std::vector<int> set;
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    int GetAwb() override { return awb; }
    int SetAwb(int value) override {
        set.push_back(value);
        awb = value;
        return 1;
    }
};

class AwbPanel : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override {
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Awb Class='WINDOW' CommandID='2' X='0' Y='0' Width='300' Height='100'>"
               "    <Auto Class='BUTTON' CommandID='2' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='0' Y='0'"
               "        Width='40' Height='20'/>"
               "    <Once Class='BUTTON' CommandID='3' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='40' Y='0'"
               "        Width='40' Height='20'/>"
               "    <Manual Class='BUTTON' CommandID='4' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='80' Y='0'"
               "        Width='40' Height='20'/>"
               "  </Awb>"
               "</Holder>"
               "</Windows>";
    }
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
    }
    std::vector<bool> Checks() {
        std::vector<bool> checks;
        for (int i = 0; i < 3; ++i) checks.push_back(m_panel.GetModeButton(i)->GetCheck());
        return checks;
    }
    void Press(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    CWndSettingsAwb m_panel;
};

TEST_F(AwbPanel, ButtonsFollowTheCamerasMode) {
    ASSERT_NE(m_panel.GetModeButton(2), nullptr);
    // No camera: mode 0.
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false}));

    AwbCamera camera;
    camera.awb = 2;
    m_panel.SetCamera(&camera);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true}));

    // Mode 3 has no button: all off. A value above is ignored.
    AwbCamera other;
    other.awb = 3;
    m_panel.SetCamera(&other);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
    AwbCamera odd;
    odd.awb = 9;
    m_panel.SetCamera(&camera);
    m_panel.SetCamera(&odd);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true}));

    // The same camera again does not re-read it.
    m_panel.SetCamera(&camera);
    camera.awb = 0;
    m_panel.SetCamera(&camera);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true}));

    Press(CWndSettingsAwb::kMode1Id);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(camera.set, std::vector<int>{1});
    m_panel.SetCamera(nullptr);
    Press(CWndSettingsAwb::kMode0Id);
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(camera.set, std::vector<int>{1});
}

// A sub-sampling camera of the device layer or the SDK.
class OptionCamera : public AwbCamera {
public:
    int options = 3, subSample = 0, preview = 1;
    std::vector<int> subSamples;
    int GetOptionCount() override { return options; }
    int GetSubSample() override { return subSample; }
    void SetSubSample(int value) override {
        subSamples.push_back(value);
        subSample = value;
    }
    int GetEnablePreview() override { return preview; }
    void SetEnablePreview(int value) override { preview = value; }
};

class VozPanel : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override {
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Text><Zoom1 Text='1:1'/><Zoom2 Text='1:2'/><Zoom3 Text='1:3'/><Zoom4 Text='1:4'/></Text>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Voz Class='WINDOW' CommandID='2' X='0' Y='0' Width='300' Height='100'>"
               "    <Zoom Class='BUTTON' CommandID='1' X='0' Y='0' Width='40' Height='20'/>"
               "    <Next Class='BUTTON' CommandID='2' X='40' Y='0' Width='40' Height='20'/>"
               "    <Preview Class='BUTTON' CommandID='3' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='80' Y='0'"
               "        Width='40' Height='20'/>"
               "    <Option Class='COMBOBOX' CommandID='4' X='0' Y='30' Width='100' Height='20'>"
               "      <LIST X='0' Y='0'></LIST>"
               "    </Option>"
               "  </Voz>"
               "</Holder>"
               "</Windows>";
    }
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
        ASSERT_NE(m_panel.GetOptionCombo(), nullptr);
    }
    void Press(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return ::IsWindowEnabled(m_panel.FindControl(id)->m_hWnd) != 0; }

    CWndSettingsVoz m_panel;
};

TEST_F(VozPanel, SubSamplingStepsAreListedAndStepped) {
    // No camera: everything off.
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kOptionId));
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kNextId));

    OptionCamera camera;
    camera.subSample = 7;  // beyond the options: the last one
    m_panel.SetCamera(&camera);
    QenoComboBox* combo = m_panel.GetOptionCombo();
    ASSERT_EQ(combo->GetCount(), 4);
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_STREQ(combo->GetSelText(), L"1:4");
    EXPECT_TRUE(Enabled(CWndSettingsVoz::kOptionId));
    EXPECT_TRUE(Enabled(CWndSettingsVoz::kNextId));

    // Next on the last wraps to the first.
    Press(CWndSettingsVoz::kNextId);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(camera.subSamples, std::vector<int>{0});
    Press(CWndSettingsVoz::kNextId);
    EXPECT_EQ(camera.subSamples, (std::vector<int>{0, 1}));

    camera.subSample = 2;
    m_panel.RefreshLimit();
    EXPECT_EQ(combo->GetCurSel(), 2);

    Press(CWndSettingsVoz::kPreviewId);
    EXPECT_EQ(camera.preview, 0);
    Press(CWndSettingsVoz::kZoomId);
    EXPECT_EQ(m_frame.m_shown, std::vector<int>{CWndSettingsVoz::kZoomPanel});

    // A camera without options keeps the first step and the combo off.
    OptionCamera plain;
    plain.options = 0;
    m_panel.SetCamera(&plain);
    EXPECT_EQ(combo->GetCount(), 1);
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kOptionId));
}

}  // namespace
