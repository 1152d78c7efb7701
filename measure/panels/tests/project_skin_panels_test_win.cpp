// The panels built from the project's own skin: every placeholder and
// picture they ask for is there.
#include "panels_test_util_win.h"

#include <commctrl.h>

#include "Panels/WndDetail.h"
#include "Panels/WndRuler.h"
#include "Panels/WndSettings.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickers.h"

namespace {

// Attaches panel objects to the placeholders of the project skin's "Process" window and checks
// that their child controls, pictures and tooltips exist. SetUp opens that window at 1000 x 700,
// and each test then looks up a placeholder by its number and attaches a panel to it with the
// holder as parent. Lookups continue from the attached panel into its own children, so a panel has
// to be attached before anything in it can be found. Assertions that stop the test guard the
// pointers that later lines dereference.
class ProjectSkinPanels : public panels_test::ProjectSkinTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenProjectHolder(L"Process", 1000, 700)); }
};

TEST_F(ProjectSkinPanels, BodyPanelsFindTheirPlaceholdersAndPictures)
{
    CWndRuler vertical;
    // The direction is set before attaching; the picture checks below then expect a height of 40
    // for this bar and a width of 40 for the horizontal one.
    vertical.SetHorizontal(0);
    CWndHorizontalRuler horizontal;
    CWndSettings column;
    ASSERT_TRUE(vertical.AttachToControl(m_holder.FindControl(2), &m_holder));
    ASSERT_TRUE(column.AttachToControl(m_holder.FindControl(3), &m_holder));
    ASSERT_TRUE(horizontal.AttachToControl(m_holder.FindControl(4), &m_holder));

    ASSERT_NE(vertical.GetCollapseImage(), nullptr);
    ASSERT_NE(vertical.GetExpandImage(), nullptr);
    EXPECT_EQ(vertical.GetCollapseImage()->GetHeight(), 40u);
    ASSERT_NE(horizontal.GetCollapseImage(), nullptr);
    EXPECT_EQ(horizontal.GetCollapseImage()->GetWidth(), 40u);
    EXPECT_NE(horizontal.GetStatus().m_hWnd, nullptr);
    for (int id : {2, 3, 4})
        EXPECT_NE(horizontal.FindControl(id), nullptr) << id;

    CWndColour& colour = column.GetColour();
    ASSERT_NE(colour.m_hWnd, nullptr);
    EXPECT_NE(colour.GetCameraBox(), nullptr);
    EXPECT_NE(colour.GetEffectList().m_hWnd, nullptr);
    EXPECT_EQ(colour.GetEffectList().GetBandColor(), 0xFF286EC8u);
    // 300, 318 and 321 lie between the pairs checked in the next loop: k = 5 gives 316 and 317, k
    // = 6 gives 319 and 320.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 201, 202, 204, 205, 207, 208, 209, 210, 211, 300, 318, 321, 400}) {
        EXPECT_NE(colour.FindControl(id), nullptr) << id;
    }
    for (int k = 0; k < 8; ++k) {
        // The ids run in steps of three, from 301 and 302 at k = 0 to 322 and 323 at k = 7. The
        // cast gives null both for a missing control and for one of another kind, so one check
        // covers both.
        EXPECT_NE(dynamic_cast<QenoSlider*>(colour.FindControl(301 + 3 * k)), nullptr) << k;
        EXPECT_NE(colour.FindControl(302 + 3 * k), nullptr) << k;
    }
    CWndLayers& layers = column.GetLayers();
    ASSERT_NE(layers.m_hWnd, nullptr);
    EXPECT_NE(layers.GetList().m_hWnd, nullptr);
    EXPECT_NE(dynamic_cast<CWeightButton*>(layers.FindControl(2)), nullptr);
    EXPECT_NE(dynamic_cast<CFontButton*>(layers.FindControl(4)), nullptr);

    // Laid out in the column: the group on top, the list filling the rest.
    ::SendMessageW(column.m_hWnd, WM_SIZE, 0, MAKELPARAM(228, 660));
    // The WM_SIZE above is sent by hand with 228 x 660 in its lParam, which runs the layout
    // without resizing the column's own window.
    RECT list;
    ::GetWindowRect(layers.GetList().m_hWnd, &list);
    RECT host;
    ::GetWindowRect(layers.m_hWnd, &host);
    // Both rectangles are in screen coordinates, so equal bottoms mean the list reaches the
    // panel's lower edge without a gap.
    EXPECT_EQ(list.bottom, host.bottom);
}

// Each of the camera panel's sliders says what it sets: as its window text
// and in the tip shown over it.
TEST_F(ProjectSkinPanels, CameraPanelSlidersNameWhatTheySet)
{
    CWndSettings column;
    ASSERT_TRUE(column.AttachToControl(m_holder.FindControl(3), &m_holder));
    CWndColour& colour = column.GetColour();
    ASSERT_NE(colour.m_hWnd, nullptr);
    // Pairs each slider's id with its expected name; the ids from 301 on are the 301 + 3k series
    // of the test above.
    const struct {
        int id;
        const wchar_t* name;
    } sliders[] = {
        {201, L"Red"},        {204, L"Green"},      {207, L"Blue"},     {301, L"Gamma"},
        {304, L"Saturation"}, {307, L"Brightness"}, {310, L"Contrast"}, {313, L"Hue"},
        {316, L"Sharpness"},  {319, L"Exposure"},   {322, L"Gain"},
    };
    for (const auto& s : sliders) {
        // Adds the slider's id to failure messages, since the checks below don't print it
        // themselves.
        SCOPED_TRACE(s.id);
        auto* slider = dynamic_cast<QenoSlider*>(colour.FindControl(s.id));
        ASSERT_NE(slider, nullptr);
        wchar_t text[64] = L"";
        ::GetWindowTextW(slider->m_hWnd, text, 64);
        EXPECT_STREQ(text, s.name);
        ASSERT_NE(slider->m_toolTipWindow, nullptr);
        TOOLINFOW tool = {};
        // The tooltip control needs the structure's size filled in before it accepts the message.
        tool.cbSize = sizeof(tool);
        // Index 0 asks for the first registered tool. The call also fills in the window and id
        // that TTM_GETTEXTW needs to find the same tool again.
        ASSERT_TRUE(::SendMessageW(slider->m_toolTipWindow, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
        EXPECT_EQ(tool.hwnd, slider->m_hWnd);
        wchar_t tip[64] = L"";
        // The text buffer is attached after the enumeration; the 64 passed with the next message
        // is its length in characters.
        tool.lpszText = tip;
        ::SendMessageW(slider->m_toolTipWindow, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
        EXPECT_STREQ(tip, s.name);
    }
}

TEST_F(ProjectSkinPanels, SettingsHostFindsItsPanelsWithTheZoomPanelShown)
{
    CWndDetail host;
    ASSERT_TRUE(host.AttachToControl(m_holder.FindControl(5), &m_holder));
    EXPECT_EQ(host.GetCurrentId(), CWndDetail::kZoom);
    std::vector<int> shown;
    // The panel ids are consecutive, so the loop visits them in rising order, and the list of
    // shown ids must be compared in that order.
    for (int id = CWndDetail::kRuler; id <= CWndDetail::kImageTool; ++id) {
        QenoWindowBase* placeholder = host.FindControl(id);
        ASSERT_NE(placeholder, nullptr) << id;
        if (::GetWindowLongW(placeholder->m_hWnd, GWL_STYLE) & WS_VISIBLE)
            shown.push_back(id);
    }
    // The zoom panel, the image strip and the image tool bar.
    EXPECT_EQ(shown, (std::vector<int>{CWndDetail::kZoom, CWndDetail::kImageList, CWndDetail::kImageTool}));

    // Every panel on main found the controls of its layout.
    for (int id = CWndDetail::kLength; id <= CWndDetail::kArea; ++id) {
        CWndSettingsMeasure& panel = host.GetMeasure(id);
        // The braced list needs one element type, hence the casts of the enumerators to int beside
        // the int results.
        for (int control :
             {static_cast<int>(CWndSettingsMeasure::kLockId), panel.ResultId(), panel.PointEditorId(),
              static_cast<int>(CWndSettingsMeasure::kUnitId), static_cast<int>(CWndSettingsMeasure::kValueId)})
            EXPECT_NE(panel.FindControl(control), nullptr) << id << " " << control;
        for (int control : {panel.FillId(), panel.MarkedEndsId(), panel.PlainEndsId()}) {
            // An id of 0 means that the panel has no such control, so it is skipped instead of
            // looked up.
            if (control != 0) {
                EXPECT_NE(panel.FindControl(control), nullptr) << id << " " << control;
            }
        }
    }
    for (int id : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 20})
        EXPECT_NE(host.GetRuler().FindControl(id), nullptr) << id;
    for (int id : {1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 13})
        EXPECT_NE(host.GetVertex().FindControl(id), nullptr) << id;
    auto* angleUnits = dynamic_cast<QenoComboBox*>(host.GetMeasure(CWndDetail::kAngle).FindControl(201));
    ASSERT_NE(angleUnits, nullptr);
    EXPECT_EQ(angleUnits->GetCount(), 2);
    auto* lengthUnits = dynamic_cast<QenoComboBox*>(host.GetMeasure(CWndDetail::kLength).FindControl(201));
    ASSERT_NE(lengthUnits, nullptr);
    EXPECT_EQ(lengthUnits->GetCount(), 5);

    // The camera and effect panels found their controls.
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_NE(host.GetAwb().GetModeButton(mode), nullptr) << mode;
    EXPECT_NE(host.GetCamera().GetOptionCombo(), nullptr);
    EXPECT_NE(host.GetEffect().GetSlider(), nullptr);
    for (int id = CWndSettingsEffect::kNameId; id <= CWndSettingsEffect::kOptionsId; ++id)
        EXPECT_NE(host.GetEffect().FindControl(id), nullptr) << id;
    host.ShowPanel(CWndDetail::kEffect);
    EXPECT_EQ(host.GetCurrentId(), CWndDetail::kEffect);
}

}  // namespace
