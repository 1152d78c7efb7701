// The camera settings panels over a camera that keeps its settings itself.
#include "panels_test_util_win.h"

#include "Panels/WndSettingsAwb.h"
#include "Panels/WndSettingsEffect.h"
#include "Panels/WndSettingsVoz.h"
#include "Qeno/QenoControls.h"
#include "Quadrel/Effect.h"
#include "Quadrel/EffectFactory.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraDS.h"

#include <cwchar>
#include <initializer_list>

namespace {

class AwbCamera : public CVelCamera {
public:
    int awb = 0;
    std::vector<int> set;
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    int GetAwb() override { return awb; }
    // Records the call and also stores the value, so a later GetAwb returns what was set last.
    int SetAwb(int value) override
    {
        set.push_back(value);
        awb = value;
        return 1;
    }
};

class AwbPanel : public panels_test::PanelTest {
protected:
    // The panel and its first button both have id 2. They don't clash, because the panel is looked
    // up in the holder and the button in the panel.
    std::string WindowsXml() const override
    {
        return panels_test::HolderXml(
            "  <Awb Class='WINDOW' CommandID='2' X='0' Y='0' Width='300' Height='100'>"
            "    <Auto Class='BUTTON' CommandID='2' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='0' Y='0'"
            "        Width='40' Height='20'/>"
            "    <Once Class='BUTTON' CommandID='3' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='40' Y='0'"
            "        Width='40' Height='20'/>"
            "    <Manual Class='BUTTON' CommandID='4' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='80' Y='0'"
            "        Width='40' Height='20'/>"
            "  </Awb>");
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
    }
    // One flag for each mode button, in the order of modes 0 to 2, so a single comparison shows
    // both the chosen mode and that the others are off.
    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (int i = 0; i < 3; ++i)
            checks.push_back(m_panel.GetModeButton(i)->GetCheck());
        return checks;
    }
    // Sends the notification straight to the panel. The check box isn't really clicked and doesn't
    // flip itself, so any change of its mark comes from the panel's handler.
    void Press(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    CWndSettingsAwb m_panel;
};

TEST_F(AwbPanel, ButtonsFollowTheCamerasMode)
{
    ASSERT_NE(m_panel.GetModeButton(2), nullptr);
    // No camera: mode 0.
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false}));

    AwbCamera camera;
    // Set before SetCamera, since that is when the panel reads the mode.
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
    // Goes back to the camera in mode 2 first. The third button still being on afterwards then
    // shows that 9 left the buttons alone, where mode 3 had cleared them.
    m_panel.SetCamera(&camera);
    m_panel.SetCamera(&odd);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true}));

    // The same camera again does not re-read it.
    m_panel.SetCamera(&camera);
    // The mode changes behind the panel's back; passing the same pointer again leaves the third
    // button on although the camera now says 0.
    camera.awb = 0;
    m_panel.SetCamera(&camera);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true}));

    Press(CWndSettingsAwb::kMode1Id);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false}));
    // The single entry also proves that the SetCamera calls above wrote nothing back to this
    // camera.
    EXPECT_EQ(camera.set, std::vector<int>{1});
    // Without a camera the buttons still follow the press, but the record stays at the one earlier
    // value.
    m_panel.SetCamera(nullptr);
    Press(CWndSettingsAwb::kMode0Id);
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(camera.set, std::vector<int>{1});
}

// A sub-sampling camera of the device layer or the SDK.
class OptionCamera : public AwbCamera {
public:
    // With options at 3 the panel lists four steps, 0 to 3. The value of subSample isn't limited
    // here, so a test can hand the panel one out of range.
    int options = 3, subSample = 0, preview = 1;
    std::vector<int> subSamples;
    int GetOptionCount() override { return options; }
    int GetSubSample() override { return subSample; }
    // Keeps the order of the steps sent, which lets a test see the wrap as well as the last value.
    void SetSubSample(int value) override
    {
        subSamples.push_back(value);
        subSample = value;
    }
    int GetEnablePreview() override { return preview; }
    void SetEnablePreview(int value) override { preview = value; }
};

class VozPanel : public panels_test::PanelTest {
protected:
    // The combo box starts with an empty list; the second argument supplies the texts that appear
    // as its entries, such as 1:4 for the fourth step.
    std::string WindowsXml() const override
    {
        return panels_test::HolderXml(
            "  <Voz Class='WINDOW' CommandID='2' X='0' Y='0' Width='300' Height='100'>"
            "    <Zoom Class='BUTTON' CommandID='1' X='0' Y='0' Width='40' Height='20'/>"
            "    <Next Class='BUTTON' CommandID='2' X='40' Y='0' Width='40' Height='20'/>"
            "    <Preview Class='BUTTON' CommandID='3' Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX' X='80' Y='0'"
            "        Width='40' Height='20'/>"
            "    <Option Class='COMBOBOX' CommandID='4' X='0' Y='30' Width='100' Height='20'>"
            "      <LIST X='0' Y='0'></LIST>"
            "    </Option>"
            "  </Voz>",
            "<Zoom1 Text='1:1'/><Zoom2 Text='1:2'/><Zoom3 Text='1:3'/><Zoom4 Text='1:4'/>");
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
        ASSERT_NE(m_panel.GetOptionCombo(), nullptr);
    }
    void Press(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Looks the control up without a null check, so the id must be one from the layout above.
    bool Enabled(int id) { return ::IsWindowEnabled(m_panel.FindControl(id)->m_hWnd) != 0; }

    CWndSettingsVoz m_panel;
};

TEST_F(VozPanel, SubSamplingStepsAreListedAndStepped)
{
    // No camera: everything off.
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kOptionId));
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kNextId));

    OptionCamera camera;
    camera.subSample = 7;  // beyond the options: the last one
    m_panel.SetCamera(&camera);
    QenoComboBox* combo = m_panel.GetOptionCombo();
    // Three options give 3 + 1 = 4 entries, and the reported 7 is brought down to the last index,
    // 3.
    ASSERT_EQ(combo->GetCount(), 4);
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_STREQ(combo->GetSelText(), L"1:4");
    EXPECT_TRUE(Enabled(CWndSettingsVoz::kOptionId));
    EXPECT_TRUE(Enabled(CWndSettingsVoz::kNextId));

    // Next on the last wraps to the first.
    Press(CWndSettingsVoz::kNextId);
    EXPECT_EQ(combo->GetCurSel(), 0);
    // The first value the camera receives is the 0 from the button press, so the corrected index 3
    // was not written to it when it was attached.
    EXPECT_EQ(camera.subSamples, std::vector<int>{0});
    Press(CWndSettingsVoz::kNextId);
    EXPECT_EQ(camera.subSamples, (std::vector<int>{0, 1}));

    // Changed on the camera directly; RefreshLimit makes the panel read it again without a change
    // of camera.
    camera.subSample = 2;
    m_panel.RefreshLimit();
    EXPECT_EQ(combo->GetCurSel(), 2);

    Press(CWndSettingsVoz::kPreviewId);
    // The preview starts at 1, so one press has to turn it to 0.
    EXPECT_EQ(camera.preview, 0);
    Press(CWndSettingsVoz::kZoomId);
    // The zoom button changes nothing on the camera; it asks the frame to show another panel, and
    // the test frame notes which.
    EXPECT_EQ(m_frame.m_shown, std::vector<int>{CWndSettingsVoz::kZoomPanel});

    // A camera without options keeps the first step and the combo off.
    OptionCamera plain;
    // 0 + 1 = 1 entry: the list still has its first step, but there is nothing to choose from.
    plain.options = 0;
    m_panel.SetCamera(&plain);
    EXPECT_EQ(combo->GetCount(), 1);
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kOptionId));
}

// A foreign DirectShow camera with the given capture formats, the one at
// `current` in use; no device behind it.
class FormatCamera : public CVelCameraDS {
public:
    FormatCamera(std::initializer_list<const wchar_t*> names, int current) : CVelCameraDS(nullptr, nullptr)
    {
        // This kind makes the panel list capture formats instead of sub-sampling steps.
        m_nDeviceKind = CWndSettingsVoz::kFormatListKind;
        m_formats.SetSize(static_cast<int32_t>(names.size()));
        int i = 0;
        for (const wchar_t* name : names) {
            // The braces zero the new entry before the name is copied in. The raw pointer is then
            // handed to the format list.
            auto* entry = new MediaTypeEntry{};
            std::wcsncpy(entry->name, name, 255);
            m_formats.m_pData[i++] = entry;
        }
        // Comes last because the index refers to the list filled above.
        SelectMediaType(current);
    }
};

TEST_F(VozPanel, DirectShowCameraListsItsFormats)
{
    QenoComboBox* combo = m_panel.GetOptionCombo();

    // One format: nothing to choose or step to.
    FormatCamera single({L"640 x 480 YUY2"}, 0);
    m_panel.SetCamera(&single);
    ASSERT_EQ(combo->GetCount(), 1);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_STREQ(combo->GetSelText(), L"640 x 480 YUY2");
    // A list of one turns off the combo box and the next button, while the preview button stays
    // usable.
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kOptionId));
    EXPECT_FALSE(Enabled(CWndSettingsVoz::kNextId));
    EXPECT_TRUE(Enabled(CWndSettingsVoz::kPreviewId));

    // Two: the current one is selected, and next steps through the list.
    FormatCamera two({L"640 x 480 YUY2", L"1280 x 720 MJPG"}, 1);
    m_panel.SetCamera(&two);
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_TRUE(Enabled(CWndSettingsVoz::kOptionId));
    EXPECT_TRUE(Enabled(CWndSettingsVoz::kNextId));
    Press(CWndSettingsVoz::kNextId);
    // Index 1 was the last of two, so next wraps round to 0.
    EXPECT_EQ(combo->GetCurSel(), 0);
    // Compares the entries by pointer, which shows that the camera itself was switched and not
    // just the combo box.
    EXPECT_EQ(two.GetCurrentMediaType(), two.GetMediaType(0));
    // The cameras are locals and end before the fixture's panel does, so the panel is detached
    // from them here.
    m_panel.SetCamera(nullptr);
}

// An effect that keeps its strength, may refuse to tell it, and writes
// down the windows its settings dialog was asked to open over.
class StrengthEffect final : public Quadrel::CEffect {
public:
    // The strength starts at 500, the same number the panel shows by default; tests choose another
    // value when they need to tell the two apart.
    int threshold = 500, hasOptions = 0;
    bool answers = true;
    std::vector<int> set;
    std::vector<HWND> dialogOwners;

    // Frees nothing and returns the object, because these effects are fixture members or locals
    // and not heap objects.
    void* DeletingDestructor(unsigned int) override { return this; }
    HRESULT GetName(wchar_t*, unsigned int, int) override { return E_FAIL; }
    HRESULT GetGUID(GUID*) override { return E_FAIL; }
    int ReservedA() override { return 1; }
    HRESULT SaveSettings(HKEY) override { return S_OK; }
    HRESULT LoadSettings(HKEY) override { return S_OK; }
    HRESULT HasOptions(int* out) override
    {
        *out = hasOptions;
        return S_OK;
    }
    HRESULT ReservedB(int value) override
    {
        // The window handle arrives as an int. LongToHandle widens it back to a full handle, so it
        // can be compared with a real window.
        dialogOwners.push_back(static_cast<HWND>(LongToHandle(value)));
        return S_OK;
    }
    HRESULT ReservedC(int* out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT GetThreshold(int* out) override
    {
        // Fails before the output is written, so the caller gets no usable strength from this
        // call.
        if (!answers)
            return E_FAIL;
        *out = threshold;
        return S_OK;
    }
    HRESULT SetThreshold(int value) override
    {
        // Logged even when the value equals the current one, so tests can see writes that change
        // nothing.
        set.push_back(value);
        threshold = value;
        return S_OK;
    }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Uninitialize() override { return S_OK; }
    HRESULT Process(Quadrel::CImage*, const Quadrel::CImage*, int, int) override { return S_OK; }
};

class EffectPanel : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        return panels_test::HolderXml(
            "  <Effect Class='WINDOW' CommandID='2' X='0' Y='0' Width='400' Height='100'>"
            "    <Name Class='STATIC' CommandID='3' X='0' Y='0' Width='150' Height='20'/>"
            "    <Strength Class='SLIDER' CommandID='4' X='0' Y='30' Width='200' Height='16'/>"
            "    <Value Class='EDIT' CommandID='5' X='210' Y='30' Width='50' Height='16'/>"
            "    <Minus Class='BUTTON' CommandID='6' X='270' Y='30' Width='20' Height='16'/>"
            "    <Plus Class='BUTTON' CommandID='7' X='300' Y='30' Width='20' Height='16'/>"
            "    <Options Class='BUTTON' CommandID='8' X='330' Y='30' Width='40' Height='16'/>"
            "  </Effect>");
    }
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(m_panel.AttachToControl(m_holder.FindControl(2), &m_holder));
        ASSERT_NE(m_panel.GetSlider(), nullptr);
    }
    HWND Item(int id) { return m_panel.FindControl(id)->m_hWnd; }
    bool Enabled(int id) { return ::IsWindowEnabled(Item(id)) != 0; }
    bool Shown(int id) { return (::GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    // Two sources are needed: the name label is asked for its text through its control object, the
    // other controls through their windows.
    std::wstring Text(int id)
    {
        // The skinned label keeps its text itself.
        if (id == CWndSettingsEffect::kNameId)
            return m_panel.FindControl(id)->GetText();
        wchar_t text[64] = {};
        ::GetWindowTextW(Item(id), text, 64);
        return text;
    }
    void Press(int id) { ::SendMessageW(m_panel.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Sends the position to the panel with the slider's window as the source. Going past the
    // slider itself allows positions outside its range.
    void Drag(int position)
    {
        ::SendMessageW(m_panel.m_hWnd, WM_SLIDER_POSITION, static_cast<WPARAM>(position),
                       reinterpret_cast<LPARAM>(m_panel.GetSlider()->m_hWnd));
    }

    CWndSettingsEffect m_panel;
    Quadrel::CEffectBridge m_bridge{nullptr, L"Sharpen", GUID{}};
    StrengthEffect m_effect;
    // Holds the addresses of the bridge and the effect, so both are declared above it. The bridge
    // carries the name that the panel displays.
    CVelEffectEntry m_entry{&m_bridge, &m_effect, 0};
};

TEST_F(EffectPanel, ShowsTheChosenEffectOrNothing)
{
    // Nothing chosen yet: the controls are off, the name and dialog button hidden.
    EXPECT_EQ(m_panel.GetSlider()->GetPos(), 500);
    for (int id : {CWndSettingsEffect::kSliderId, CWndSettingsEffect::kValueId, CWndSettingsEffect::kMinusId,
                   CWndSettingsEffect::kPlusId})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Shown(CWndSettingsEffect::kNameId));
    EXPECT_FALSE(Shown(CWndSettingsEffect::kOptionsId));

    // Must be set before SetEffect, because the panel reads the strength when it takes the effect.
    m_effect.threshold = 731;
    m_panel.SetEffect(&m_entry);
    EXPECT_EQ(Text(CWndSettingsEffect::kNameId), L"Sharpen");
    EXPECT_TRUE(Shown(CWndSettingsEffect::kNameId));
    EXPECT_EQ(Text(CWndSettingsEffect::kValueId), L"731");
    EXPECT_EQ(m_panel.GetSlider()->GetPos(), 731);
    EXPECT_TRUE(Enabled(CWndSettingsEffect::kPlusId));
    EXPECT_FALSE(Shown(CWndSettingsEffect::kOptionsId));  // this effect has no dialog

    // An effect that does not tell its strength shows the default.
    StrengthEffect silent;
    silent.answers = false;
    silent.hasOptions = 1;
    // Shares the bridge, and so the name, with the first entry; the effects behind the two entries
    // differ.
    CVelEffectEntry other{&m_bridge, &silent, 0};
    m_panel.SetEffect(&other);
    // Can't be left over from the previous effect, which showed 731, so the panel really went back
    // to its default.
    EXPECT_EQ(Text(CWndSettingsEffect::kValueId), L"500");
    EXPECT_EQ(m_panel.GetSlider()->GetPos(), 500);
    EXPECT_TRUE(Shown(CWndSettingsEffect::kOptionsId));

    m_panel.SetEffect(nullptr);
    EXPECT_FALSE(Enabled(CWndSettingsEffect::kSliderId));
    EXPECT_FALSE(Shown(CWndSettingsEffect::kNameId));
    EXPECT_FALSE(Shown(CWndSettingsEffect::kOptionsId));
    // Showing, switching and removing effects reads their strength but must not write to it.
    EXPECT_TRUE(m_effect.set.empty());
    EXPECT_TRUE(silent.set.empty());
}

TEST_F(EffectPanel, ButtonsAndSliderStayWithinTheRange)
{
    struct Case {
        int start, id, expected;
    };
    // The first two cases press outwards at the limits 0 and 1000 and the others take one step,
    // with 999 landing exactly on the upper limit.
    const Case cases[] = {
        {0, CWndSettingsEffect::kMinusId, 0},
        {1000, CWndSettingsEffect::kPlusId, 1000},
        {500, CWndSettingsEffect::kMinusId, 499},
        {999, CWndSettingsEffect::kPlusId, 1000},
    };
    m_panel.SetEffect(&m_entry);
    for (const Case& c : cases) {
        // Changed on the effect without telling the panel. In the first case the panel still shows
        // 500, yet minus must give 0 and not 499, so the press works from the effect's own value.
        m_effect.threshold = c.start;
        m_effect.set.clear();
        Press(c.id);
        // Exactly one write is expected for each press, also at a limit, where the unchanged value
        // is sent again.
        EXPECT_EQ(m_effect.set, std::vector<int>{c.expected}) << c.start;
        EXPECT_EQ(Text(CWndSettingsEffect::kValueId), std::to_wstring(c.expected));
        EXPECT_EQ(m_panel.GetSlider()->GetPos(), c.expected);
    }

    // A drag sets the strength, kept inside the range.
    m_effect.set.clear();
    Drag(250);
    Drag(1200);
    // 250 passes through as it is and 1200 is cut to 1000 before it reaches the effect.
    EXPECT_EQ(m_effect.set, (std::vector<int>{250, 1000}));
    EXPECT_EQ(Text(CWndSettingsEffect::kValueId), L"1000");

    // Without an effect the buttons and the slider change nothing.
    m_panel.SetEffect(nullptr);
    m_effect.set.clear();
    Press(CWndSettingsEffect::kPlusId);
    Drag(10);
    EXPECT_TRUE(m_effect.set.empty());
}

TEST_F(EffectPanel, DialogButtonOpensTheEffectsDialogOverTheMainWindow)
{
    // Set before SetEffect, which is where the panel decides whether to show the dialog button.
    m_effect.hasOptions = 1;
    m_panel.SetEffect(&m_entry);
    Press(CWndSettingsEffect::kOptionsId);
    // The owner passed on is the top-level window and not the panel that received the press.
    EXPECT_EQ(m_effect.dialogOwners, std::vector<HWND>{m_top});
    m_panel.SetEffect(nullptr);
    Press(CWndSettingsEffect::kOptionsId);
    // The press without an effect adds no second entry, so the earlier effect isn't called after
    // it was removed.
    EXPECT_EQ(m_effect.dialogOwners.size(), 1u);
}

}  // namespace
