// The arithmetic of the measuring view's panels: list rows and scrolling,
// the collapse bar's arrow and hit zone, colour-bar cells, zoom steps,
// picture fitting, the settings column and the status text. Pure, so that
// it is checked natively; the *_win.cpp panels only apply it.
#pragma once

#include <cstddef>

namespace Panels {

struct PanelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Right and bottom edges excluded, as the platform tests points.
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The owner-drawn list's scroll bar for rows of one height in a client
// area of width x height. The bar is needed only when the rows do not fit.
struct ListScrollLayout {
    int total = 0;  // every row's height added up
    bool barShown = false;
    int barWidth = 0;   // 0 while hidden
    int position = 0;   // scroll position after the layout
    int listRight = 0;  // right edge of the row area
    PanelRect bar;      // where the shown bar goes (x, y, x + w, y + h)
};
ListScrollLayout LayoutListScroll(int rowCount, int rowHeight, int width, int height, int barWindowWidth, int position);

// Scrolling to a selected row: its top, at most maximum - page, at least 0.
int ListScrollToRow(int rowHeight, int index, int maximum, int page);
// One wheel movement: position - delta within minimum .. maximum - page.
int ListWheelPosition(int position, int delta, int minimum, int maximum, int page);
// A scroll-bar request (SB_ code); the thumb codes take the track position.
int ListScrollRequest(int code, int position, int track, int minimum, int maximum);
// The rectangle of row `index` drawn from the top at -position.
PanelRect ListRowRect(int index, int rowHeight, int position, int clientLeft, int clientRight, int barWidth);

// The collapse bar's arrow centred in the client area (unsigned halving).
PanelRect CenterArrow(int width, int height, int arrowWidth, int arrowHeight);
// Where a click on the bar counts: along the bar, the arrow and 80 pixels
// on either side; across it, the whole client area.
PanelRect RulerHitZone(bool horizontal, const PanelRect& arrow, int width, int height);

// The colour bar's sixteen cells: each `cell` wide from `offset`.
struct ColorbarCells {
    int cell = 0;
    int offset = 0;
};
ColorbarCells LayoutColorbar(int width);
// The cell index of a click; -1 when the bar has no cells.
int ColorbarIndex(int x, const ColorbarCells& cells);

// The bottom bar's zoom buttons: one step of 0.1, held to what the image
// accepts (0.2 .. 10).
constexpr float kZoomMin = 0.2f;
constexpr float kZoomMax = 10.0f;
float ClampZoom(float factor);
float ZoomStep(float zoom, bool zoomIn);
// Fit or actual size: actual size (1) goes back to fit (0), anything else
// to actual size.
int ToggledZoomMode(int zoomMode);

// A picture file fitted into the icon panel's square picture.
constexpr int kIconSize = 36;
struct IconFit {
    bool accepted = false;  // files of width or height 0 or 1 are ignored
    int x = 0, y = 0, width = 0, height = 0;
};
IconFit FitIconPicture(int pictureWidth, int pictureHeight);
// The icon's square centred in its panel, 0 where it does not fit.
int CenterOffset(int outer, int inner);

// The settings column: the group on top (its header only when folded) and
// the list below it, 4 pixels apart.
constexpr int kGroupHeaderHeight = 32;
struct SettingsColumnLayout {
    PanelRect group;  // x, y, x + w, y + h
    PanelRect list;
};
SettingsColumnLayout LayoutSettingsColumn(int width, int height, bool folded, int groupHeight);
bool GroupHeaderHit(int x, int y, int width);
// Header picture centred in the 32 x 32 cell at x = 4.
PanelRect GroupHeaderPicture(int pictureWidth, int pictureHeight);

// Values typed into a number field are held to the slider's range.
int ClampToRange(int value, int minimum, int maximum);
// Pen weights and text sizes from the picker buttons: above 64 becomes 64,
// below 0 becomes 1.
int LimitWeight(int weight);
// The camera panel's gain slider never goes beyond this.
constexpr int kGainSliderMax = 8000;

// The status line's text for a cursor at (unit x, unit y, pixel x, pixel y):
// the pixels, then the position in the calibrated unit named by unitName;
// the pixels alone on a picture without a calibration (unitName null).
// Returns the length written (the text is cut to the buffer).
int FormatCursorPosition(wchar_t* text, size_t size, const float values[4], const wchar_t* unitName);

}  // namespace Panels
