/*
 * Lays out text without knowing the font: DTWrapText splits it into words and drives a DTTextSink,
 * which measures, draws and flushes lines. DTLineCopyPlace then says where a flushed line goes in
 * its box. The cell functions cut a surface into tiles of 256, at full size for text and stretched
 * to a box for clipart.
 */
#include "measure/elements/DTTextMath.h"

#include <algorithm>
#include <cmath>

namespace {

const int Cell = 256;

}  // namespace

// The space or newline that ends a word counts as part of it: "ab cd" gives 3, then 2. Zero means
// the end of the text.
int DTNextWordLength(const wchar_t* text)
{
    if (!text)
        return 0;
    int n = 0;
    while (text[n]) {
        const wchar_t c = text[n++];
        if (c == L' ' || c == L'\n')
            break;
    }
    return n;
}

void DTWrapText(const wchar_t* text, int width, DTTextSink& sink)
{
    if (!text)
        return;
    // room is what is left of the line, so width - room is the part in use. With width 100 and
    // words 60 and 50 wide, the first leaves 40, the second doesn't fit, and a line of 60 is
    // flushed before it.
    int x = 0, y = 0, room = width;
    bool empty = true;
    const wchar_t* p = text;
    for (;;) {
        const int n = DTNextWordLength(p);
        if (n == 0)
            break;
        int ww = 0, wh = 0;
        sink.Measure(p, n, &ww, &wh);
        // An empty line is not broken, or a word wider than the box would flush blank lines; such
        // a word goes on to Draw, which may place a part of it.
        if (ww > room && !empty) {
            sink.Flush(y, width - room);
            room = width;
            empty = true;
            y += wh;
            x = 0;
        }
        const int placed = sink.Draw(p, n, x);
        if (placed > 0 && placed < n) {
            // The word is wider than the box: what fits ends this line and
            // the rest of the word starts the next.
            sink.Flush(y, width);
            p += placed;
            room = width;
            empty = true;
            y += wh;
            x = 0;
            continue;
        }
        if (placed == n) {
            room -= ww;
            empty = false;
        }
        // The text moves on even when nothing was placed, so the loop comes to an end.
        p += n;
        x += ww;
    }
    // The last line has no following word to push it out. For empty text the used width is 0.
    sink.Flush(y, width - room);
}

bool DTLineCopyPlace(int boxWidth, int boxHeight, int lineRows, int y, int used, DTLineCopy* out)
{
    if (y < 0 || y >= boxHeight || used <= 0)
        return false;
    // Centres the line: 60 used in a box of 100 starts at 20. A line wider than the box starts at
    // 0 and is cut to the box width.
    const int offset = std::max(0, (boxWidth - used) / 2);
    out->offset = offset;
    // The last line may be cut at the bottom: at y = 40 in a box 50 high only 10 rows are copied.
    out->rows = std::min(lineRows, boxHeight - y);
    out->columns = std::min(used, boxWidth - offset);
    return out->rows > 0 && out->columns > 0;
}

// Cells come row by row from the top left. Edge cells keep their true size, and u and v tell how
// much of the tile is used: a width of 300 gives cells of 256 and 44, the second with u = 44/256.
std::vector<DTSurfaceCell> DTTextCells(int width, int height, int left, int top)
{
    std::vector<DTSurfaceCell> cells;
    if (width <= 0 || height <= 0)
        return cells;
    const int cols = (width + Cell - 1) / Cell, rows = (height + Cell - 1) / Cell;
    for (int r = 0; r < rows; ++r) {
        const int hLeft = height - Cell * r;
        for (int c = 0; c < cols; ++c) {
            const int wLeft = width - Cell * c;
            DTSurfaceCell cell{};
            cell.source.left = Cell * c;
            cell.source.top = Cell * r;
            cell.target.left = left + Cell * c;
            cell.target.top = top + Cell * r;
            cell.u = cell.v = 1.0f;
            if (wLeft >= Cell) {
                cell.source.right = cell.source.left + Cell;
                cell.target.right = cell.target.left + Cell;
            } else {
                cell.source.right = width;
                cell.target.right = cell.target.left + wLeft;
                cell.u = static_cast<float>(wLeft) / Cell;
            }
            if (hLeft >= Cell) {
                cell.source.bottom = cell.source.top + Cell;
                cell.target.bottom = cell.target.top + Cell;
            } else {
                cell.source.bottom = height;
                cell.target.bottom = cell.target.top + hLeft;
                cell.v = static_cast<float>(hLeft) / Cell;
            }
            cells.push_back(cell);
        }
    }
    return cells;
}

std::vector<DTSurfaceCell> DTClipartCells(int width, int height, const DTRect& bounds, float scaleX, float scaleY)
{
    std::vector<DTSurfaceCell> cells;
    if (width <= 0 || height <= 0)
        return cells;
    // The step is rounded to whole pixels once and used for both edges, so neighbouring cells meet
    // without gaps. A scale of 0.5 gives 128.
    const int stepX = static_cast<int>(scaleX * Cell + 0.5f);
    const int stepY = static_cast<int>(scaleY * Cell + 0.5f);
    const int cols = (width + Cell - 1) / Cell, rows = (height + Cell - 1) / Cell;
    for (int r = 0; r < rows; ++r) {
        const int hLeft = height - Cell * r;
        for (int c = 0; c < cols; ++c) {
            const int wLeft = width - Cell * c;
            DTSurfaceCell cell{};
            cell.source.left = Cell * c;
            cell.source.top = Cell * r;
            cell.target.left = bounds.left + stepX * c;
            cell.target.top = bounds.top + stepY * r;
            cell.u = cell.v = 1.0f;
            if (wLeft >= Cell) {
                cell.source.right = cell.source.left + Cell;
                cell.target.right = cell.target.left + stepX;
            } else {
                cell.source.right = width;
                // A partial last cell ends on the box itself, which takes up the rounding of the
                // steps before it.
                cell.target.right = bounds.right;
                cell.u = static_cast<float>(wLeft) / Cell;
            }
            if (hLeft >= Cell) {
                cell.source.bottom = cell.source.top + Cell;
                cell.target.bottom = cell.target.top + stepY;
            } else {
                cell.source.bottom = height;
                cell.target.bottom = bounds.bottom;
                cell.v = static_cast<float>(hLeft) / Cell;
            }
            cells.push_back(cell);
        }
    }
    return cells;
}

// The handles may come in any order. An empty list gives an empty box and false; without a picture
// size the scales are left untouched.
bool DTClipartStretch(const std::vector<DTPointF>& handles, int width, int height, DTRect* bounds, float* scaleX,
                      float* scaleY)
{
    if (handles.empty()) {
        *bounds = DTRect{0, 0, 0, 0};
        return false;
    }
    float minX = handles[0].x, maxX = minX, minY = handles[0].y, maxY = minY;
    for (const DTPointF& h : handles) {
        minX = std::min(minX, h.x);
        maxX = std::max(maxX, h.x);
        minY = std::min(minY, h.y);
        maxY = std::max(maxY, h.y);
    }
    *bounds = DTRect{static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX), static_cast<int>(maxY)};
    // The box counts as at least 1 wide and high, so a flat one doesn't make a scale of zero.
    if (width > 0 && height > 0) {
        *scaleX = std::max(maxX - minX, 1.0f) / static_cast<float>(width);
        *scaleY = std::max(maxY - minY, 1.0f) / static_cast<float>(height);
    }
    return true;
}

// The second corner is taken from the first: centre (100,50) and size 40 by 20 give (80,40) and
// (120,60).
void DTCentredBox(float cx, float cy, float w, float h, DTPointF* corner0, DTPointF* corner1)
{
    corner0->x = cx - w / 2;
    corner0->y = cy - h / 2;
    corner1->x = corner0->x + w;
    corner1->y = corner0->y + h;
}
