// The settings panels built from the project's own skin: every control they
// look up is there, of the kind they take it as.
#include "panels_test_util_win.h"

#include "Panels/WndSettingsAwb.h"
#include "Panels/WndSettingsMeasure.h"
#include "Panels/WndSettingsRuler.h"
#include "Panels/WndSettingsVertex.h"
#include "Panels/WndSettingsView.h"
#include "Panels/WndSettingsVoz.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickers.h"

#include <memory>

namespace {

// Attaches settings panels one by one to the numbered placeholders inside control 5 of the project
// skin's "Process" window. SetUp opens that window and keeps control 5 as m_host, which serves as
// both the place to look up placeholders and the parent of each panel. The tests then check that
// child controls exist and, through Is, that they have the class expected of them. Visibility is
// read from the window style, so a panel's own state is seen whatever its parents are doing.
class ProjectSkinSettings : public panels_test::ProjectSkinTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenProjectHolder(L"Process", 1000, 700));
        m_host = m_holder.FindControl(5);
        ASSERT_NE(m_host, nullptr);
    }
    template <class Control>
    static bool Is(QenoWindowBase* panel, int id)
    {
        // A missing control and one of the wrong class both end as a null cast, so false doesn't
        // tell which of the two happened.
        return dynamic_cast<Control*>(panel->FindControl(id)) != nullptr;
    }
    static bool Shown(QenoWindowBase* panel) { return (::GetWindowLongW(panel->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

    QenoWindowBase* m_host = nullptr;
};

TEST_F(ProjectSkinSettings, MeasurementPanelsFindTheirControlsAndUnits)
{
    // The order matters: position i is attached to placeholder 101 + i, so the angle panel in
    // second place gets 102. The vector owns the panels and deletes them when the test ends.
    std::vector<std::unique_ptr<CWndSettingsMeasure>> panels;
    panels.emplace_back(new CWndSettingsLength);
    panels.emplace_back(new CWndSettingsAngle);
    panels.emplace_back(new CWndSettingsDistance);
    panels.emplace_back(new CWndSettingsPoints);
    panels.emplace_back(new CWndSettingsCurve);
    panels.emplace_back(new CWndSettingsCircle);
    panels.emplace_back(new CWndSettingsEllipse);
    panels.emplace_back(new CWndSettingsRectangle);
    panels.emplace_back(new CWndSettingsArea);
    for (int i = 0; i < 9; ++i) {
        const int id = 101 + i;
        SCOPED_TRACE(id);
        CWndSettingsMeasure& panel = *panels[static_cast<size_t>(i)];
        ASSERT_TRUE(panel.AttachToControl(m_host->FindControl(id), m_host));
        EXPECT_FALSE(Shown(&panel));
        // Lock, result and point editor buttons are required of all nine panels, while the three
        // ids in the next loop may be 0, meaning the panel goes without that button.
        for (int button : {int(CWndSettingsMeasure::kLockId), panel.ResultId(), panel.PointEditorId()})
            EXPECT_TRUE(Is<QenoButton>(&panel, button)) << button;
        for (int button : {panel.FillId(), panel.MarkedEndsId(), panel.PlainEndsId()}) {
            if (button != 0) {
                EXPECT_TRUE(Is<QenoButton>(&panel, button)) << button;
            }
        }
        // Presence alone is checked here, not the control's class.
        EXPECT_NE(panel.FindControl(CWndSettingsMeasure::kValueId), nullptr);
        auto* unit = dynamic_cast<QenoComboBox*>(panel.FindControl(CWndSettingsMeasure::kUnitId));
        // Stops the test on a missing or differently typed combo box, because the next check
        // dereferences it.
        ASSERT_NE(unit, nullptr);
        // Five length units; the angle panel lists its two angle units.
        EXPECT_EQ(unit->GetCount(), id == 102 ? 2 : 5);
    }
}

TEST_F(ProjectSkinSettings, ViewPanelsFindTheirControls)
{
    CWndSettingsClipart clipart;
    CWndSettingsText text;
    CWndSettingsGrid grid;
    CWndSettingsGlobal global;
    CWndSettingsZoom zoom;
    ASSERT_TRUE(clipart.AttachToControl(m_host->FindControl(110), m_host));
    ASSERT_TRUE(text.AttachToControl(m_host->FindControl(111), m_host));
    ASSERT_TRUE(grid.AttachToControl(m_host->FindControl(112), m_host));
    ASSERT_TRUE(global.AttachToControl(m_host->FindControl(113), m_host));
    ASSERT_TRUE(zoom.AttachToControl(m_host->FindControl(116), m_host));

    EXPECT_TRUE(Is<QenoButton>(&clipart, 2));
    EXPECT_TRUE(Is<QenoButton>(&clipart, 3));
    // Control 4 may be of any class; the buttons above are held to theirs.
    EXPECT_NE(clipart.FindControl(4), nullptr);
    EXPECT_NE(clipart.GetPreview().m_hWnd, nullptr);

    EXPECT_TRUE(Is<QenoButton>(&text, 2));
    EXPECT_NE(text.FindControl(3), nullptr);
    EXPECT_TRUE(Is<QenoButton>(&text, 4));

    EXPECT_TRUE(Is<CVGAColorButton>(&grid, 1));

    for (int id : {1, 2, 3, 4, 8})
        EXPECT_TRUE(Is<QenoButton>(&global, id)) << id;
    // The weight and colour pickers are checked by their own classes, apart from the plain buttons
    // in the loop above.
    EXPECT_TRUE(Is<CWeightButton>(&global, 6));
    EXPECT_TRUE(Is<CColorButton>(&global, 7));

    EXPECT_TRUE(Is<QenoSlider>(&zoom, 4));
    EXPECT_TRUE(Is<QenoProgress>(&zoom, 7));
    for (int id : {1, 3, 5, 6, 8, 9})
        EXPECT_NE(zoom.FindControl(id), nullptr) << id;

    // The zoom panel is the one the host starts with; the others wait hidden.
    EXPECT_TRUE(Shown(&zoom));
    // The list type is spelled out because pointers to four different panel classes have no common
    // type to deduce; each converts to the base pointer.
    for (QenoWindowBase* hidden : std::initializer_list<QenoWindowBase*>{&clipart, &text, &grid, &global})
        EXPECT_FALSE(Shown(hidden)) << hidden->GetCommandId();
}

TEST_F(ProjectSkinSettings, RulerPointAndCameraPanelsFindTheirControls)
{
    CWndSettingsRuler ruler;
    CWndSettingsAwb awb;
    CWndSettingsVoz camera;
    CWndSettingsVertex vertex;
    ASSERT_TRUE(ruler.AttachToControl(m_host->FindControl(100), m_host));
    ASSERT_TRUE(awb.AttachToControl(m_host->FindControl(114), m_host));
    ASSERT_TRUE(camera.AttachToControl(m_host->FindControl(115), m_host));
    ASSERT_TRUE(vertex.AttachToControl(m_host->FindControl(117), m_host));

    for (int id : {2, 3, 5, 7, 11, 12, 20})
        EXPECT_TRUE(Is<QenoButton>(&ruler, id)) << id;
    for (int id : {4, 6, 8})
        EXPECT_NE(ruler.FindControl(id), nullptr) << id;
    // Found through the panel's own constant, so the check follows if the id changes there; the
    // count of 5 matches the length units of the measurement panels.
    auto* unit = dynamic_cast<QenoComboBox*>(ruler.FindControl(CWndSettingsRuler::kUnitId));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetCount(), 5);

    // The three mode buttons are fetched by index 0 to 2, not by control id.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(awb.GetModeButton(i), nullptr) << i;
    EXPECT_NE(camera.GetOptionCombo(), nullptr);
    for (int id : {1, 2, 3})
        EXPECT_TRUE(Is<QenoButton>(&camera, id)) << id;

    // These must be buttons, while 2, 3, 5 and 9 in the next loop just have to exist.
    for (int id : {1, 6, 7, 10, 11, 12, 13})
        EXPECT_TRUE(Is<QenoButton>(&vertex, id)) << id;
    for (int id : {2, 3, 5, 9})
        EXPECT_NE(vertex.FindControl(id), nullptr) << id;

    // Attaching a panel must not show it; each of these four is still without the visible style
    // afterwards.
    for (QenoWindowBase* hidden : std::initializer_list<QenoWindowBase*>{&ruler, &awb, &camera, &vertex})
        EXPECT_FALSE(Shown(hidden)) << hidden->GetCommandId();
}

}  // namespace
