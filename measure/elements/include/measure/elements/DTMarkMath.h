// The arithmetic of the view's overlays that needs no device: the guide
// lines of the grid, the outline of the region rectangle, and the caption
// and arms of the cross-hair markers.
#pragma once

#include "DTShapeMath.h"

#include <cstddef>
#include <cstdint>

// Grid modes: none, a centre cross, a centre line with two quarter lines.
enum DTGridMode { DTGridNone = 0, DTGridCross = 1, DTGridQuarters = 2 };

// One straight line in view pixels.
struct DTLineF {
    DTPointF from;
    DTPointF to;
};

// The guide lines of a grid mode over a view of width w and height h;
// returns how many of the (at most three) lines it wrote.
int DTGridLines(int mode, float w, float h, DTLineF lines[3]);

// The closed outline of a region rectangle: (left, top), (right, top),
// (right, bottom), (left, bottom) and back to (left, top), pre-transformed
// with z 0 and rhw 1. Right and bottom may lie before left and top.
void DTRegionOutline(const DTRect& rc, uint32_t color, DTTVertex out[5]);

// A marker number 1-8 is stored at index 0-7.
const int DTCrossCount = 8;
inline bool DTCrossIndexValid(int index) { return index >= 0 && index < DTCrossCount; }

// The caption "number [x, y]" of a marker, cut to fit the buffer.
void DTCrossCaption(wchar_t* out, size_t size, int number, uint32_t x, uint32_t y);

// Where the caption's top-left corner goes: the marker centre in view
// pixels, truncated after adding one half.
void DTCrossCaptionPosition(int originX, int originY, float zoom, uint32_t x, uint32_t y, int* viewX, int* viewY);

// The picture-pixel ends of a marker's arms: left, right, top and bottom.
// Computed wide and kept within int, so that an arm longer than the
// distance to the picture's edge ends at a negative coordinate instead of
// wrapping around.
struct DTCrossArms {
    int left, right, top, bottom;
};
DTCrossArms DTCrossArmEnds(uint32_t x, uint32_t y, int radiusX, int radiusY);
