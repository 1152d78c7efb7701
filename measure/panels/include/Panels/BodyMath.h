// The arithmetic of the measuring view's body and tool bar: where the five
// body panels go, which sizes are laid out, what each tool button selects,
// which camera buttons a play state shows and which stored ruler the combo
// starts on. Pure, so that it is checked natively; CWndProcess and CWndTool
// only apply it.
#pragma once

namespace Panels {

// The settings column is this wide when open, its collapse bar 12 wide and
// the render area starts 8 pixels in.
constexpr int kBodyColumnWidth = 260;
constexpr int kBodyBarThickness = 12;
constexpr int kBodyRenderLeft = 8;
// The bottom bar (with the status line) is 25 high; an open settings host
// takes 111 pixels under it.
constexpr int kBodyBottomBarHeight = 25;
constexpr int kBodyHostHeight = 111;

// One window of the body's deferred move. A hidden window is neither moved
// nor sized, so only `shown` counts for it.
struct BodyPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool shown = true;
};

struct BodyLayout {
    BodyPlacement render;     // CommandID 1
    BodyPlacement columnBar;  // CommandID 2
    BodyPlacement column;     // CommandID 3
    BodyPlacement bottomBar;  // CommandID 4
    BodyPlacement host;       // CommandID 5
};

// The body's five panels in a client area of width x height.
BodyLayout LayoutBody(int width, int height, bool columnOpen, bool hostOpen);
// The body lays out only when both dimensions are at least 1.
bool BodyNeedsLayout(int width, int height);
// The render area moves the drawing surface only from 32 pixels on.
constexpr int kRenderMinSize = 32;
bool RenderTakesSize(int width, int height);

// The tool bar's buttons.
enum ToolButtonId {
    kToolOpen = 1,
    kToolSave = 2,
    kToolSaveAs = 3,
    kToolRegion = 5,
    kToolRuler = 7,
    kToolLength = 8,
    kToolCircle = 13,
    kToolGrid = 20,
    kToolHand = 21,
    kToolCameraSettings = 23,
    kToolSnapshot = 24,
    kToolRecord = 25,
    kToolStopRecording = 26,
    kToolPlay = 27,
    kToolPause = 28,
    kToolStop = 29,
    kToolArc = 30,
    kToolRulerCombo = 31,
};
// Glass tool buttons that can be marked as the selected tool.
constexpr int kFirstMarkableTool = 6;
constexpr int kLastMarkableTool = 21;
bool IsMarkableToolId(int commandId);
// The skin class of those buttons, compared without case.
bool IsGlassButtonClass(const wchar_t* className);

// What a drawing-tool button does: the drawing surface's tool, and the
// settings host's panel to show (0 leaves the panel as it is).
struct ToolAction {
    bool known = false;
    int tool = 0;
    int panel = 0;
};
ToolAction ToolButtonAction(int commandId);

// The settings host's panel for a marked tool key (the ruler button shows
// the ruler panel); 0 for keys without one.
int ToolPanelForKey(int key);

// What a play state does to one camera button.
enum class ButtonChange { Keep, Show, Hide, Enable, Disable };
struct PlayStateButtons {
    ButtonChange record = ButtonChange::Keep;         // 25
    ButtonChange stopRecording = ButtonChange::Keep;  // 26
    ButtonChange play = ButtonChange::Keep;           // 27
    ButtonChange pause = ButtonChange::Keep;          // 28
    ButtonChange stop = ButtonChange::Keep;           // 29
};
// 1 playing, 2 paused, 3 stopped; any other state changes nothing.
PlayStateButtons PlayStateChanges(int state);
// The buttons EnableCameraButtons switches; the stop button is not one.
bool IsSwitchedCameraButton(int commandId);

// The combo's starting item for the stored RulerSelect (compared unsigned,
// so a negative value falls back too); -1 when there are no rulers.
int RulerComboStart(unsigned storedSelect, int count);

// Save as: 1 with the Ctrl key up, 0 while it is held.
int SaveAsArgument(bool ctrlHeld);

// The grid button flips GridShow; switched on, the grid shows the
// configuration's CameraSize over all cameras, else one.
struct GridToggle {
    int gridShow = 0;  // the configuration's new GridShow
    int showGrid = 0;  // CDirectUI::ShowGrid's argument
};
GridToggle ToggleGrid(int gridShow, bool allCameras, int cameraSize);

}  // namespace Panels
