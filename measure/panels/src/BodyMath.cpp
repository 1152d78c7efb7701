#include "Panels/BodyMath.h"
#include "measure/settings/ProgramCodes.h"

#include <cwctype>

namespace Panels {

BodyLayout LayoutBody(int width, int height, bool columnOpen, bool hostOpen)
{
    // The column bar sits between render area and column; closed, the
    // column gives its width back and only the bar (and a margin) stays.
    const int renderWidth = columnOpen ? width - (kBodyColumnWidth + kBodyBarThickness + kBodyRenderLeft)
                                       : width - (kBodyBarThickness + kBodyRenderLeft);
    const int renderHeight =
        hostOpen ? height - (kBodyHostHeight + kBodyBottomBarHeight) : height - kBodyBottomBarHeight;
    BodyLayout layout;
    layout.render = {kBodyRenderLeft, 0, renderWidth, renderHeight, true};
    layout.columnBar = {renderWidth + kBodyRenderLeft, 0, kBodyBarThickness, renderHeight, true};
    if (columnOpen) {
        const int x = renderWidth + kBodyRenderLeft + kBodyBarThickness;
        layout.column = {x, 0, width - x, renderHeight, true};
    } else {
        layout.column.shown = false;
    }
    // The bottom bar ends where the column bar begins.
    layout.bottomBar = {4, renderHeight, columnOpen ? width - 276 : width - 16, kBodyBottomBarHeight, true};
    if (hostOpen) {
        const int y = renderHeight + kBodyBottomBarHeight;
        layout.host = {0, y, width, height - y, true};
    } else {
        layout.host.shown = false;
    }
    return layout;
}

bool BodyNeedsLayout(int width, int height) { return width >= 1 && height >= 1; }

bool RenderTakesSize(int width, int height) { return width >= kRenderMinSize && height >= kRenderMinSize; }

bool IsMarkableToolId(int commandId) { return commandId >= kFirstMarkableTool && commandId <= kLastMarkableTool; }

bool IsGlassButtonClass(const wchar_t* className)
{
    if (!className)
        return false;
    static const wchar_t kClass[] = L"BTN";
    for (int i = 0; i < 3; ++i) {
        if (std::towupper(static_cast<wint_t>(className[i])) != static_cast<wint_t>(kClass[i]))
            return false;
    }
    return className[3] == L'\0';
}

namespace {

using namespace lensmark;

// A tool button: the tool it picks and the panel it shows (0 leaves the
// panel as it is).
struct ToolRow {
    int id, tool, panel;
};

// The tools that draw nothing (the region has no settings panel); each
// element kind's button comes from its row.
const ToolRow kToolRows[] = {
    {kToolRegion, kToolCodeRegion, 0},
    {kToolGrid, kToolCodePointer, kPanelGrid},
    {kToolHand, kToolCodeHand, kPanelGlobal},
};

const ToolRow kKindRows[] = {
#define LENSMARK_ELEMENT_KIND(Name, number, Element, panel, button, ...) {button, number, panel},
#include "measure/settings/ElementKindRows.h"
#undef LENSMARK_ELEMENT_KIND
};

// The button of a kind, showing the kind's panel only when the panel is its
// own: the arc's button leaves the circle's panel as it is.
ToolRow KindButton(int commandId)
{
    for (const ToolRow& row : kKindRows) {
        if (row.id != commandId)
            continue;
        for (const ToolRow* earlier = kKindRows; earlier != &row; ++earlier) {
            if (earlier->panel == row.panel)
                return {row.id, row.tool, 0};
        }
        return row;
    }
    return {0, 0, 0};
}

}  // namespace

ToolAction ToolButtonAction(int commandId)
{
    for (const ToolRow& row : kToolRows) {
        if (row.id == commandId)
            return {true, row.tool, row.panel};
    }
    // The ruler's button shows or hides the image's ruler; it picks no tool.
    const ToolRow kind = KindButton(commandId);
    if (kind.id == 0 || kind.tool == lensmark::kToolCodeRuler)
        return {};
    return {true, kind.tool, kind.panel};
}

int ToolPanelForKey(int key)
{
    for (const ToolRow& row : kToolRows) {
        if (row.id == key)
            return row.panel;
    }
    return KindButton(key).panel;
}

PlayStateButtons PlayStateChanges(int state)
{
    PlayStateButtons changes;
    switch (state) {
    case 1:
        changes.pause = ButtonChange::Show;
        changes.play = ButtonChange::Hide;
        changes.stop = ButtonChange::Enable;
        break;
    case 2:
        changes.play = ButtonChange::Show;
        changes.pause = ButtonChange::Hide;
        break;
    case 3:
        changes.play = ButtonChange::Show;
        changes.pause = ButtonChange::Hide;
        changes.record = ButtonChange::Show;
        changes.stopRecording = ButtonChange::Hide;
        changes.stop = ButtonChange::Disable;
        break;
    default: break;
    }
    return changes;
}

bool IsSwitchedCameraButton(int commandId) { return commandId >= kToolCameraSettings && commandId <= kToolPause; }

int RulerComboStart(unsigned storedSelect, int count)
{
    if (count <= 0)
        return -1;
    return storedSelect < static_cast<unsigned>(count) ? static_cast<int>(storedSelect) : 0;
}

int SaveAsArgument(bool ctrlHeld) { return ctrlHeld ? 0 : 1; }

GridToggle ToggleGrid(int gridShow, bool allCameras, int cameraSize)
{
    if (gridShow == 0)
        return {1, allCameras ? cameraSize : 1};
    return {0, 0};
}

}  // namespace Panels
