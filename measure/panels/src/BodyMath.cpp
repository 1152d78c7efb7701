#include "Panels/BodyMath.h"

#include <cwctype>

namespace Panels {

BodyLayout LayoutBody(int width, int height, bool columnOpen, bool hostOpen) {
    // The column bar sits between render area and column; closed, the
    // column gives its width back and only the bar (and a margin) stays.
    const int renderWidth = columnOpen ? width - (kBodyColumnWidth + kBodyBarThickness + kBodyRenderLeft)
                                       : width - (kBodyBarThickness + kBodyRenderLeft);
    const int renderHeight = hostOpen ? height - (kBodyHostHeight + kBodyBottomBarHeight)
                                      : height - kBodyBottomBarHeight;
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

bool IsMarkableToolId(int commandId) {
    return commandId >= kFirstMarkableTool && commandId <= kLastMarkableTool;
}

bool IsGlassButtonClass(const wchar_t* className) {
    if (!className) return false;
    static const wchar_t kClass[] = L"BTN";
    for (int i = 0; i < 3; ++i) {
        if (std::towupper(static_cast<wint_t>(className[i])) != static_cast<wint_t>(kClass[i])) return false;
    }
    return className[3] == L'\0';
}

ToolAction ToolButtonAction(int commandId) {
    struct Row {
        int id, tool, panel;
    };
    // Region and arc have no settings panel of their own.
    static const Row kRows[] = {
        {5, 15, 0},    {8, 1, 101},   {9, 2, 102},   {10, 3, 103},  {11, 4, 104},  {12, 5, 105},
        {13, 6, 106},  {30, 7, 0},    {14, 8, 107},  {15, 9, 108},  {16, 10, 109}, {18, 11, 110},
        {17, 12, 111}, {20, 13, 112}, {21, 14, 113},
    };
    for (const Row& row : kRows) {
        if (row.id == commandId) return {true, row.tool, row.panel};
    }
    return {};
}

int ToolPanelForKey(int key) {
    switch (key) {
    case 7: return 100;
    case 8: return 101;
    case 9: return 102;
    case 10: return 103;
    case 11: return 104;
    case 12: return 105;
    case 13: return 106;
    case 14: return 107;
    case 15: return 108;
    case 16: return 109;
    case 17: return 111;
    case 18: return 110;
    case 20: return 112;
    case 21: return 113;
    default: return 0;
    }
}

PlayStateButtons PlayStateChanges(int state) {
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
    default:
        break;
    }
    return changes;
}

bool IsSwitchedCameraButton(int commandId) { return commandId >= kToolCameraSettings && commandId <= kToolPause; }

int RulerComboStart(unsigned storedSelect, int count) {
    if (count <= 0) return -1;
    return storedSelect < static_cast<unsigned>(count) ? static_cast<int>(storedSelect) : 0;
}

int SaveAsArgument(bool ctrlHeld) { return ctrlHeld ? 0 : 1; }

GridToggle ToggleGrid(int gridShow, bool allCameras, int cameraSize) {
    if (gridShow == 0) return {1, allCameras ? cameraSize : 1};
    return {0, 0};
}

}  // namespace Panels
