// Layout of the text and clip-art elements that needs no device: word
// wrapping of a text into its box, the copy of one rendered line into the
// box, the 256-pixel cells both elements draw through the view's tile
// texture, and the clip-art's stretch and placement.
#pragma once

#include "DTShapeMath.h"

#include <vector>

// Characters up to and including the first space or line feed; without
// either, the characters left.
int DTNextWordLength(const wchar_t* text);

// What the wrapping needs of a font and of the line buffer.
class DTTextSink {
public:
    virtual void Measure(const wchar_t* text, int count, int* width, int* height) = 0;
    // Draws count characters into the line buffer at x; returns how many
    // it placed (it clips at the right edge).
    virtual int Draw(const wchar_t* text, int count, int x) = 0;
    // Copies the line buffer into the box at row y, used pixels wide, and
    // clears it.
    virtual void Flush(int y, int used) = 0;

protected:
    ~DTTextSink() = default;
};

// Wraps text at word boundaries into a box width pixels wide: a word that
// does not fit starts a new line, a word wider than the box is cut and
// continues on the next line.
void DTWrapText(const wchar_t* text, int width, DTTextSink& sink);

// Where a line used pixels wide goes in a box of boxWidth x boxHeight:
// centred at column offset, rows rows of the line and columns pixels of
// each. False when nothing is copied (the line lies below the box).
struct DTLineCopy {
    int offset;
    int rows;
    int columns;
};
bool DTLineCopyPlace(int boxWidth, int boxHeight, int lineRows, int y, int used, DTLineCopy* out);

// One cell of a surface drawn through the 256 x 256 tile texture: its
// rectangle in the surface, where it lies in view pixels and the texture
// extent it uses.
struct DTSurfaceCell {
    DTRect source;
    DTRect target;
    float u, v;
};

// Cells of a text surface drawn one surface pixel per view pixel, starting
// at (left, top); row by row.
std::vector<DTSurfaceCell> DTTextCells(int width, int height, int left, int top);

// Cells of a clip-art picture stretched onto bounds: full cells are
// trunc(scale x 256 + 0.5) view pixels, the last column and row end on the
// bounds.
std::vector<DTSurfaceCell> DTClipartCells(int width, int height, const DTRect& bounds, float scaleX, float scaleY);

// Stretching a clip-art picture of width x height by its corner handles:
// the bounds are the handles' bounding box and each scale is the extent
// (at least one pixel) over the picture's size. False without handles.
bool DTClipartStretch(const std::vector<DTPointF>& handles, int width, int height, DTRect* bounds, float* scaleX,
                      float* scaleY);

// The box of size (w, h) centred on (cx, cy): its two corners.
void DTCentredBox(float cx, float cy, float w, float h, DTPointF* corner0, DTPointF* corner1);
