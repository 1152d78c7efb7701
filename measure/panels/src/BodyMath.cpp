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

ToolAction ToolButtonAction(int commandId)
{
    struct Row {
        int id, tool, panel;
    };
    // Region and arc have no settings panel of their own.
    using namespace lensmark;
    static const Row kRows[] = {
        {5, kToolCodeRegion, 0},
        {8, kToolCodeLength, kPanelLength},
        {9, kToolCodeAngle, kPanelAngle},
        {10, kToolCodeDistance, kPanelDistance},
        {11, kToolCodePoints, kPanelPoints},
        {12, kToolCodeCurve, kPanelCurve},
        {13, kToolCodeCircle, kPanelCircle},
        {30, kToolCodeArc, 0},
        {14, kToolCodeEllipse, kPanelEllipse},
        {15, kToolCodeRectangle, kPanelRectangle},
        {16, kToolCodeArea, kPanelArea},
        {18, kToolCodeClipart, kPanelClipart},
        {17, kToolCodeText, kPanelText},
        {20, kToolCodePointer, kPanelGrid},
        {21, kToolCodeHand, kPanelGlobal},
    };
    for (const Row& row : kRows) {
        if (row.id == commandId)
            return {true, row.tool, row.panel};
    }
    return {};
}

int ToolPanelForKey(int key)
{
    using namespace lensmark;
    switch (key) {
    case 7: return kPanelRuler;
    case 8: return kPanelLength;
    case 9: return kPanelAngle;
    case 10: return kPanelDistance;
    case 11: return kPanelPoints;
    case 12: return kPanelCurve;
    case 13: return kPanelCircle;
    case 14: return kPanelEllipse;
    case 15: return kPanelRectangle;
    case 16: return kPanelArea;
    case 17: return kPanelText;
    case 18: return kPanelClipart;
    case 20: return kPanelGrid;
    case 21: return kPanelGlobal;
    default: return 0;
    }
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
