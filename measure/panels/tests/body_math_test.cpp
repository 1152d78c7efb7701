/*
 * Checks the arithmetic behind the panels' layout and the tool bar's button tables with plain
 * numbers in and small result structs out. The layout cases pass a client size and two open flags
 * and compare the resulting rectangles, so a change to one strip shows up in its neighbours too.
 * The tool bar cases hold the mappings from button to tool and from button to panel, first as
 * literal tables and then against the rows that describe the element kinds. No state passes
 * between the cases, so they can run in any order.
 */
#include "Panels/BodyMath.h"
#include "measure/settings/ProgramCodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace Panels;

namespace {

void ExpectAt(const BodyPlacement& p, int x, int y, int w, int h)
{
    // A hidden placement fails here, but EXPECT carries on, so its four numbers are reported as
    // well.
    EXPECT_TRUE(p.shown);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
}

}  // namespace

TEST(BodyLayout, ColumnClosedHostOpen)
{
    // The pieces add up to the client area: 8 left free, 980 of render area and 12 of column bar
    // make 1000. Downwards, 564 of render area, 25 of bottom bar and 111 of host make 700.
    BodyLayout l = LayoutBody(1000, 700, false, true);
    ExpectAt(l.render, 8, 0, 980, 564);
    ExpectAt(l.columnBar, 988, 0, 12, 564);
    EXPECT_FALSE(l.column.shown);
    ExpectAt(l.bottomBar, 4, 564, 984, 25);
    ExpectAt(l.host, 0, 589, 1000, 111);
}

TEST(BodyLayout, BothOpenTileTheClientArea)
{
    const int W = 1000, H = 700;
    BodyLayout l = LayoutBody(W, H, true, true);
    // The open column takes its 260 off the render area, 980 down to 720, and the column bar moves
    // from 988 to 728. The heights stay as they were.
    ExpectAt(l.render, 8, 0, 720, 564);
    ExpectAt(l.columnBar, 728, 0, 12, 564);
    ExpectAt(l.column, 740, 0, 260, 564);
    // The bottom bar ends where the column bar begins.
    ExpectAt(l.bottomBar, 4, 564, 724, 25);
    EXPECT_EQ(l.bottomBar.x + l.bottomBar.width, l.columnBar.x);
    EXPECT_EQ(l.column.x + l.column.width, W);
    EXPECT_EQ(l.host.y + l.host.height, H);
}

TEST(BodyLayout, ClosedHostPutsTheBottomBarAtTheEdge)
{
    for (bool column : {false, true}) {
        BodyLayout l = LayoutBody(800, 600, column, false);
        EXPECT_FALSE(l.host.shown);
        // With no host below, the bar sits at 575 and the render area and column bar reach down to
        // it, whether the column is open or not.
        EXPECT_EQ(l.bottomBar.y, 600 - 25);
        EXPECT_EQ(l.render.height, 600 - 25);
        EXPECT_EQ(l.columnBar.height, 600 - 25);
        EXPECT_EQ(l.bottomBar.x + l.bottomBar.width, l.columnBar.x);
    }
}

TEST(BodyLayout, WhichSizesAreLaidOut)
{
    // A zero in either direction is enough to skip the layout. The render area has a higher floor:
    // 32 is taken and 31 is not, however large the other side is.
    EXPECT_TRUE(BodyNeedsLayout(1, 1));
    EXPECT_FALSE(BodyNeedsLayout(0, 500));
    EXPECT_FALSE(BodyNeedsLayout(500, 0));
    EXPECT_TRUE(RenderTakesSize(32, 32));
    EXPECT_FALSE(RenderTakesSize(31, 400));
    EXPECT_FALSE(RenderTakesSize(400, 31));
}

TEST(ToolBarMath, ButtonActions)
{
    struct Case {
        int id, tool, panel;
    };
    // Button, tool, panel, with 0 for no panel. Button 30 picks tool 7 and has 0 here, since that
    // kind shares panel 106 with tool 6, whose button 13 shows it.
    const Case cases[] = {
        {5, 15, 0},    {8, 1, 101},   {9, 2, 102},   {10, 3, 103},  {11, 4, 104},
        {12, 5, 105},  {13, 6, 106},  {30, 7, 0},    {14, 8, 107},  {15, 9, 108},
        {16, 10, 109}, {18, 11, 110}, {17, 12, 111}, {20, 13, 112}, {21, 14, 113},
    };
    for (const Case& c : cases) {
        ToolAction a = ToolButtonAction(c.id);
        EXPECT_TRUE(a.known) << c.id;
        EXPECT_EQ(a.tool, c.tool) << c.id;
        EXPECT_EQ(a.panel, c.panel) << c.id;
    }
    // File, ruler and camera buttons are no drawing tools.
    for (int id : {1, 3, 6, 7, 19, 23, 29, 31})
        EXPECT_FALSE(ToolButtonAction(id).known) << id;
    // Region and arc lie outside the markable range, so they clear every mark.
    EXPECT_FALSE(IsMarkableToolId(kToolRegion));
    EXPECT_FALSE(IsMarkableToolId(kToolArc));
    EXPECT_TRUE(IsMarkableToolId(6));
    EXPECT_TRUE(IsMarkableToolId(21));
}

TEST(ToolBarMath, PanelForMarkedKey)
{
    // Clip-art and text are swapped against the button order.
    const int keys[][2] = {{7, 100},  {8, 101},  {12, 105}, {13, 106}, {14, 107}, {16, 109}, {17, 111},
                           {18, 110}, {20, 112}, {21, 113}, {19, 0},   {6, 0},    {30, 0},   {0, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(ToolPanelForKey(k[0]), k[1]) << k[0];
}

// Every element kind's row gives its button to the tool bar: a button of its
// own that picks the kind (the ruler's toggles the ruler instead) and shows
// the kind's panel, unless an earlier kind has that panel.
TEST(ToolBarMath, EveryKindsButtonFromItsRow)
{
    using namespace lensmark;
    struct Row {
        int kind, panel, button;
    };
    // The macro exists just for this include: a row of the header becomes one brace list of kind,
    // panel and button, and the trailing dots swallow its other columns.
    const Row rows[] = {
#define LENSMARK_ELEMENT_KIND(Name, number, Element, panel, button, ...) {number, panel, button},
#include "measure/settings/ElementKindRows.h"
#undef LENSMARK_ELEMENT_KIND
    };
    // Seeded with buttons that belong to no element kind, so a kind claiming one of them is
    // reported as a duplicate.
    std::set<int> buttons{kToolRegion, kToolGrid, kToolHand}, panels;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_TRUE(buttons.insert(row.button).second) << "button " << row.button << " taken";
        // insert gives false for a panel seen before, so the order of the rows decides which of
        // two kinds sharing a panel shows it.
        const bool ownPanel = panels.insert(row.panel).second;
        EXPECT_EQ(ToolPanelForKey(row.button), ownPanel ? row.panel : 0);
        const ToolAction action = ToolButtonAction(row.button);
        if (row.kind == kToolCodeRuler) {
            EXPECT_FALSE(action.known);
            continue;
        }
        EXPECT_TRUE(action.known);
        EXPECT_EQ(action.tool, row.kind);
        EXPECT_EQ(action.panel, ownPanel ? row.panel : 0);
    }
}

TEST(ToolBarMath, GlassButtonClassIgnoresCase)
{
    // One letter too many and one too few both fail, so the whole name counts and not a prefix.
    // Null is accepted input and gives false.
    EXPECT_TRUE(IsGlassButtonClass(L"BTN"));
    EXPECT_TRUE(IsGlassButtonClass(L"btn"));
    EXPECT_FALSE(IsGlassButtonClass(L"BTNX"));
    EXPECT_FALSE(IsGlassButtonClass(L"BT"));
    EXPECT_FALSE(IsGlassButtonClass(L"COMBO"));
    EXPECT_FALSE(IsGlassButtonClass(nullptr));
}

TEST(ToolBarMath, PlayStates)
{
    using B = ButtonChange;
    PlayStateButtons playing = PlayStateChanges(1);
    EXPECT_EQ(playing.pause, B::Show);
    EXPECT_EQ(playing.play, B::Hide);
    EXPECT_EQ(playing.stop, B::Enable);
    EXPECT_EQ(playing.record, B::Keep);

    // Paused leaves the recording buttons as they were.
    PlayStateButtons paused = PlayStateChanges(2);
    EXPECT_EQ(paused.play, B::Show);
    EXPECT_EQ(paused.pause, B::Hide);
    EXPECT_EQ(paused.record, B::Keep);
    EXPECT_EQ(paused.stopRecording, B::Keep);
    EXPECT_EQ(paused.stop, B::Keep);

    PlayStateButtons stopped = PlayStateChanges(3);
    EXPECT_EQ(stopped.record, B::Show);
    EXPECT_EQ(stopped.stopRecording, B::Hide);
    EXPECT_EQ(stopped.stop, B::Disable);

    // Codes outside 1 to 3, negative ones included, must leave all five buttons alone.
    for (int other : {0, 4, -1}) {
        PlayStateButtons none = PlayStateChanges(other);
        for (B b : {none.record, none.stopRecording, none.play, none.pause, none.stop})
            EXPECT_EQ(b, B::Keep);
    }
}

TEST(ToolBarMath, CameraButtonsSwitchedTogetherLeaveStop)
{
    for (int id = 23; id <= 28; ++id)
        EXPECT_TRUE(IsSwitchedCameraButton(id)) << id;
    EXPECT_FALSE(IsSwitchedCameraButton(kToolStop));
    EXPECT_FALSE(IsSwitchedCameraButton(22));
}

TEST(ToolBarMath, RulerComboStartItem)
{
    // An index below the count is kept, such as 2 of 3; from 3 on the first item is taken. -1
    // turns into the largest unsigned value and so also ends at 0, while an empty list gives -1.
    EXPECT_EQ(RulerComboStart(5, 3), 0);
    EXPECT_EQ(RulerComboStart(2, 3), 2);
    EXPECT_EQ(RulerComboStart(3, 3), 0);
    EXPECT_EQ(RulerComboStart(static_cast<unsigned>(-1), 3), 0);
    EXPECT_EQ(RulerComboStart(0, 0), -1);
}

TEST(ToolBarMath, SaveAsAndGrid)
{
    EXPECT_EQ(SaveAsArgument(false), 1);
    EXPECT_EQ(SaveAsArgument(true), 0);

    // Switching on gives 1, or the third argument, 4, when the flag is true. Switching off gives 0
    // in both fields even with the flag true.
    GridToggle on = ToggleGrid(0, false, 4);
    EXPECT_EQ(on.gridShow, 1);
    EXPECT_EQ(on.showGrid, 1);
    EXPECT_EQ(ToggleGrid(0, true, 4).showGrid, 4);
    GridToggle off = ToggleGrid(on.gridShow, true, 4);
    EXPECT_EQ(off.gridShow, 0);
    EXPECT_EQ(off.showGrid, 0);
}
