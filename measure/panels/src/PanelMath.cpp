/*
 * Does the panels' arithmetic: list scrolling, arrow and hit zones, colour bar cells, zoom steps,
 * icon fitting, column layout and cursor text. No function keeps state, so a result depends on the
 * arguments alone. The list functions share one convention: a scroll position counts pixels from
 * the top of the content, and ListRowRect subtracts it to place a row.
 */
#include "Panels/PanelMath.h"
#include "measure/settings/ProgramCodes.h"

#include <algorithm>
#include <cwchar>

namespace Panels {

ListScrollLayout LayoutListScroll(int rowCount, int rowHeight, int width, int height, int barWindowWidth, int position)
{
    ListScrollLayout layout;
    layout.total = rowCount * rowHeight;
    // Content exactly as tall as the view gets no bar: 10 rows of 20 in a height of 200.
    layout.barShown = height < layout.total;
    if (!layout.barShown) {
        layout.position = 0;
        layout.listRight = width - 4;
        return layout;
    }
    layout.barWidth = barWindowWidth;
    layout.position = position;
    // Pulls the position back after rows have gone or the view has grown, so the last row still
    // ends at the bottom: total 500, height 200 and position 350 give 300.
    if (layout.total - height < position)
        layout.position = layout.total - height;
    layout.bar = {width - barWindowWidth - 4, 1, width - 4, 1 + height - 2};
    layout.listRight = width - barWindowWidth - 4;
    return layout;
}

int ListScrollToRow(int rowHeight, int index, int maximum, int page)
{
    int position = rowHeight * index;
    position = std::min(position, maximum - page);
    // Zero is applied last, so content shorter than a page, where maximum - page is negative,
    // still ends at 0.
    return std::max(position, 0);
}

int ListWheelPosition(int position, int delta, int minimum, int maximum, int page)
{
    // A positive delta moves towards the top, which is why it is subtracted.
    int next = position - delta;
    next = std::min(next, maximum - page);
    return std::max(next, minimum);
}

int ListScrollRequest(int code, int position, int track, int minimum, int maximum)
{
    switch (code) {
    case 0:  // line up
    case 6:  // top
        return std::max(position - 1, minimum);
    case 1:  // line down
    case 7:  // bottom
        return std::min(position + 1, maximum);
    case 2: return std::max(position - 48, minimum);
    case 3: return std::min(position + 48, maximum);
    case 4:
    case 5: return track;
    default: return position;
    }
}

PanelRect ListRowRect(int index, int rowHeight, int position, int clientLeft, int clientRight, int barWidth)
{
    // Row 3 of height 20 at position 50 has its top at 10; rows scrolled above the view get a
    // negative top.
    const int top = -position + index * rowHeight;
    return {0, top, clientRight - barWidth - clientLeft - 4, top + rowHeight};
}

PanelRect CenterArrow(int width, int height, int arrowWidth, int arrowHeight)
{
    PanelRect arrow;
    arrow.left = static_cast<int>(static_cast<unsigned>(width - arrowWidth) >> 1);
    arrow.top = static_cast<int>(static_cast<unsigned>(height - arrowHeight) >> 1);
    arrow.right = arrow.left + arrowWidth;
    arrow.bottom = arrow.top + arrowHeight;
    return arrow;
}

PanelRect RulerHitZone(bool horizontal, const PanelRect& arrow, int width, int height)
{
    if (horizontal)
        return {arrow.left - 80, 0, arrow.right + 80, height};
    return {0, arrow.top - 80, width, arrow.bottom + 80};
}

ColorbarCells LayoutColorbar(int width)
{
    ColorbarCells cells;
    cells.cell = static_cast<int>(width * 0.0625);
    // A width of 500 gives cells of 31, and the 4 pixels left over are split, so the offset is 2.
    cells.offset = std::max((width - 16 * cells.cell) / 2, 0);
    return cells;
}

int ColorbarIndex(int x, const ColorbarCells& cells)
{
    // A bar under 16 pixels wide has cells of width 0, which would divide by zero below.
    if (cells.cell <= 0)
        return -1;
    // An x beyond the last cell gives 16 or more; the result is not limited to the bar.
    return (x - cells.offset) / cells.cell;
}

float ClampZoom(float factor) { return std::min(std::max(factor, kZoomMin), kZoomMax); }

float ZoomStep(float zoom, bool zoomIn) { return ClampZoom(zoomIn ? zoom + 0.1f : zoom - 0.1f); }

int ToggledZoomMode(int zoomMode)
{
    // Fit and any other mode both go to actual size.
    return zoomMode == lensmark::kZoomActualSize ? lensmark::kZoomFit : lensmark::kZoomActualSize;
}

IconFit FitIconPicture(int w, int h)
{
    IconFit fit;
    if (w <= 1 || h <= 1)
        return fit;
    fit.accepted = true;
    // Pictures that already fit keep their size and are not enlarged.
    if (w <= kIconSize && h <= kIconSize) {
        fit.width = w;
        fit.height = h;
    } else {
        const float r = static_cast<float>(w) / static_cast<float>(h);
        // The test comes down to r > 1. A 200 by 100 picture has r = 2, so it takes the full icon
        // width and half of it as height.
        if (r * kIconSize > kIconSize) {
            fit.width = kIconSize;
            fit.height = static_cast<int>(kIconSize / r);
        } else {
            fit.width = static_cast<int>(r * kIconSize);
            fit.height = kIconSize;
        }
    }
    fit.x = CenterOffset(kIconSize, fit.width);
    fit.y = CenterOffset(kIconSize, fit.height);
    return fit;
}

// An inner size larger than the outer one starts at 0, so it overhangs on the far side only.
int CenterOffset(int outer, int inner) { return std::max((outer - inner) / 2, 0); }

SettingsColumnLayout LayoutSettingsColumn(int width, int height, bool folded, int groupHeight)
{
    const int g = folded ? kGroupHeaderHeight : groupHeight;
    SettingsColumnLayout layout;
    layout.group = {0, 0, width, g};
    // The bottom works out to height, so the list takes what the group leaves below a gap of 4.
    layout.list = {0, g + 4, width, g + 4 + (height - g - 4)};
    return layout;
}

bool GroupHeaderHit(int x, int y, int width) { return x >= 0 && x < width && y >= 0 && y < kGroupHeaderHeight; }

PanelRect GroupHeaderPicture(int pictureWidth, int pictureHeight)
{
    // The picture is centred in a square as wide as the header is high, starting 4 pixels in.
    const int x = 4 + CenterOffset(kGroupHeaderHeight, pictureWidth);
    const int y = CenterOffset(kGroupHeaderHeight, pictureHeight);
    return {x, y, x + pictureWidth, y + pictureHeight};
}

int ClampToRange(int value, int minimum, int maximum) { return std::min(std::max(value, minimum), maximum); }

int LimitWeight(int weight)
{
    if (weight > 64)
        return 64;
    if (weight < 0)
        return 1;
    return weight;
}

int FormatCursorPosition(wchar_t* text, size_t size, const float values[4], const wchar_t* unitName)
{
    if (text == nullptr || size == 0)
        return 0;
    const int written = unitName == nullptr
                            ? std::swprintf(text, size, L"%0.1f, %.1fpx", static_cast<double>(values[2]),
                                            static_cast<double>(values[3]))
                            : std::swprintf(text, size, L"%0.1f, %.1fpx - [%0.2f, %.2f%ls]",
                                            static_cast<double>(values[2]), static_cast<double>(values[3]),
                                            static_cast<double>(values[0]), static_cast<double>(values[1]), unitName);
    // swprintf answers a text that does not fit with a negative count, not with the length it
    // would need.
    if (written < 0) {
        // Too long for the buffer: keep what fits.
        text[size - 1] = 0;
        return static_cast<int>(std::wcslen(text));
    }
    return written;
}

}  // namespace Panels
