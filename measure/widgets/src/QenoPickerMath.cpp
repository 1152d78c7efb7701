// The arithmetic of the picker buttons and their popups.
#include "Qeno/QenoPickerMath.h"

#include <algorithm>

// Turns slider values into pixels and back, places popups on the screen and lays out colour grids.
// It keeps no state that changes, so a result depends on the arguments alone. A slider goes
// through three steps: a value gives the dragger's left edge, a mouse position gives a new left
// edge held within the track's ends, and the middle of the dragger gives the value again. The
// steps agree only while they get the same track and dragger width, because the limits are worked
// out afresh in each call.
const uint8_t kQenoColorPalette[40][3] = {
    {0x00, 0x00, 0x00}, {0xA5, 0x2A, 0x00}, {0x00, 0x40, 0x40}, {0x00, 0x55, 0x00}, {0x00, 0x00, 0x5E},
    {0x00, 0x00, 0x8B}, {0x4B, 0x00, 0x82}, {0x28, 0x28, 0x28}, {0x8B, 0x00, 0x00}, {0xFF, 0x68, 0x20},
    {0x8B, 0x8B, 0x00}, {0x00, 0x93, 0x00}, {0x38, 0x8E, 0x8E}, {0x00, 0x00, 0xFF}, {0x7B, 0x7B, 0xC0},
    {0x66, 0x66, 0x66}, {0xFF, 0x00, 0x00}, {0xFF, 0xAD, 0x5B}, {0x32, 0xCD, 0x32}, {0x3C, 0xB3, 0x71},
    {0x7F, 0xFF, 0xD4}, {0x7D, 0x9E, 0xC0}, {0x80, 0x00, 0x80}, {0x7F, 0x7F, 0x7F}, {0xFF, 0xC0, 0xCB},
    {0xFF, 0xD7, 0x00}, {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0x00}, {0x40, 0xE0, 0xD0}, {0xC0, 0xFF, 0xFF},
    {0x48, 0x00, 0x48}, {0xC0, 0xC0, 0xC0}, {0xFF, 0xE4, 0xE1}, {0xD2, 0xB4, 0x8C}, {0xFF, 0xFF, 0xE0},
    {0x98, 0xFB, 0x98}, {0xAF, 0xEE, 0xEE}, {0x68, 0x83, 0x8B}, {0xE6, 0xE6, 0xFA}, {0xFF, 0xFF, 0xFF},
};

const uint8_t kQenoVgaPalette[16][3] = {
    {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0x00}, {0xFF, 0x00, 0x00},
    {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x80, 0x40, 0x00}, {0x80, 0x80, 0x80},
    {0x00, 0x80, 0xFF}, {0x80, 0x00, 0xFF}, {0xFF, 0x80, 0xFF}, {0x80, 0x80, 0x00},
    {0x80, 0x00, 0x40}, {0x80, 0xFF, 0xFF}, {0xFF, 0x80, 0x00}, {0x40, 0x80, 0x80},
};

namespace {

// The first axis of a popup's placement.
int Keep(int start, int size, int low, int high)
{
    if (start < low)
        return low;
    // With low 0, high 1920 and size 240, a start of 1800 would end at 2040, so the popup moves
    // back to 1680.
    if (start + size > high)
        return high - size;
    return start;
}

}  // namespace

void QenoPlacePopup(int x, int y, int w, int h, const QenoPickerRect& work, int& left, int& top)
{
    left = Keep(x, w, work.left, work.right);
    top = Keep(y, h, work.top, work.bottom);
}

void QenoPlaceColorDialog(int x, int y, int w, int h, int sw, int sh, int& left, int& top)
{
    // Only the right and bottom edges pull the dialog back: at x 1800 with w 600 on a 1920 wide
    // screen it lands at 1320. An x or y below zero passes through unchanged.
    left = x + w > sw ? sw - w : x;
    top = y + h > sh ? sh - h : y;
}

int QenoWeightValueToX(const QenoPickerRect& track, int draggerWidth, int value, int minimum, int maximum)
{
    // The limits let the dragger's middle, not its edge, reach both ends of the track, so half its
    // width hangs over.
    const int low = track.left - draggerWidth / 2;
    const int high = track.right - draggerWidth / 2;
    // An empty range has no place for any value but its one end.
    if (maximum == minimum)
        return low;
    // Worked in double so that a wide range can't overflow int. On a track from 12 to 228 with
    // range 8 to 64, value 36 gives 216 * 28 / 56 = 108; a 10 pixel dragger then starts at 115 and
    // its middle is at 120.
    const double place = static_cast<double>(track.Width()) * (static_cast<double>(value) - minimum) /
                         (static_cast<double>(maximum) - minimum);
    // Clamped before the cast, since converting a double that doesn't fit in int is undefined.
    const int x = static_cast<int>(std::max(-1e9, std::min(place, 1e9))) + low;
    // Should the track be so narrow that high falls below low, the upper limit becomes low and the
    // dragger stays there.
    return std::min(std::max(x, low), std::max(low, high));
}

int QenoWeightXToValue(const QenoPickerRect& track, int draggerLeft, int draggerRight, int minimum, int maximum)
{
    if (track.Width() <= 0)
        return minimum;
    const int middle = (draggerLeft + draggerRight) / 2;
    const double value =
        static_cast<double>(middle - track.left) * (static_cast<double>(maximum) - minimum) / track.Width() + minimum;
    // The cast drops the fraction. The clamp only protects the cast; staying between minimum and
    // maximum relies on the dragger having been held within the track.
    return static_cast<int>(std::max(-2147483648.0, std::min(value, 2147483647.0)));
}

int QenoWeightDragLeft(const QenoPickerRect& track, int draggerWidth, int x, int grabOffset)
{
    const int low = track.left - draggerWidth / 2;
    const int high = track.right - draggerWidth / 2;
    // Taking off grabOffset keeps the grabbed point of the dragger under the mouse instead of
    // jumping its left edge there.
    return std::min(std::max(x - grabOffset, low), std::max(low, high));
}

int QenoAlphaToX(const QenoPickerRect& track, int draggerWidth, int alpha)
{
    // The gradient runs one pixel past the track's right edge.
    const int low = track.left - draggerWidth / 2;
    const int high = track.left + track.Width() + 1 - draggerWidth / 2;
    const double place = static_cast<double>(track.Width()) * (alpha - kQenoMinAlpha) / (kQenoMaxAlpha - kQenoMinAlpha);
    const int x = static_cast<int>(std::max(-1e9, std::min(place, 1e9))) + low;
    return std::min(std::max(x, low), std::max(low, high));
}

int QenoXToAlpha(const QenoPickerRect& track, int draggerLeft, int draggerRight)
{
    if (track.Width() <= 0)
        return kQenoMinAlpha;
    const int middle = (draggerLeft + draggerRight) / 2;
    const int alpha =
        static_cast<int>(static_cast<double>(middle - track.left) * (kQenoMaxAlpha - kQenoMinAlpha) / track.Width()) +
        kQenoMinAlpha;
    // A drag may put the middle one pixel past the track, which can work out above the maximum, so
    // the result is held to the limits here.
    return std::min(std::max(alpha, kQenoMinAlpha), kQenoMaxAlpha);
}

int QenoAlphaDragLeft(const QenoPickerRect& track, int draggerWidth, int x, int grabOffset)
{
    const int low = track.left - draggerWidth / 2;
    const int high = track.left + track.Width() + 1 - draggerWidth / 2;
    int left = x - grabOffset;
    if (left < low)
        left = low;
    else if (left > high)
        left = high;
    return left;
}

QenoPickerRect QenoGridCell(int index, int columns, int gridLeft)
{
    QenoPickerRect cell;
    // Cells run row by row: with 8 columns, index 11 is column 3 of row 1, both counted from 0.
    cell.left = gridLeft + kQenoCellPitch * (index % columns);
    cell.top = 4 + kQenoCellPitch * (index / columns);
    cell.right = cell.left + kQenoCellSize;
    cell.bottom = cell.top + kQenoCellSize;
    return cell;
}

int QenoGridHit(int count, int columns, int gridLeft, int x, int y)
{
    for (int i = 0; i < count; ++i) {
        if (QenoGridCell(i, columns, gridLeft).Contains(x, y))
            return i;
    }
    return -1;
}

uint32_t QenoArgb(int alpha, int red, int green, int blue)
{
    // Without the cap an alpha of 256 would lose its only set bit in the shift and come out as 0.
    // The colour channels are masked instead, so 256 there does become 0.
    if (alpha > 255)
        alpha = 255;
    return (static_cast<uint32_t>(alpha) << 24) | ((static_cast<uint32_t>(red) & 0xFF) << 16) |
           ((static_cast<uint32_t>(green) & 0xFF) << 8) | (static_cast<uint32_t>(blue) & 0xFF);
}

uint32_t QenoColorRef(int red, int green, int blue)
{
    // Red sits in the lowest byte, the reverse of QenoArgb: 255, 128, 0 gives 0x000080FF here.
    return (static_cast<uint32_t>(red) & 0xFF) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
           ((static_cast<uint32_t>(blue) & 0xFF) << 16);
}

void QenoFromColorRef(uint32_t colorRef, int& red, int& green, int& blue)
{
    red = static_cast<int>(colorRef & 0xFF);
    green = static_cast<int>((colorRef >> 8) & 0xFF);
    blue = static_cast<int>((colorRef >> 16) & 0xFF);
}

void QenoLinkSpan(uint32_t flags, float tx, float tw, int w, int& left, int& right)
{
    // If both bits are set, 0x10 wins. With neither, the text is centred: w 100 and tw 40 give 30
    // to 70.
    if (flags & 0x10) {
        left = static_cast<int>(tx);
        right = static_cast<int>(tx + tw);
    } else if (flags & 0x20) {
        left = static_cast<int>(w - tw);
        right = w;
    } else {
        left = static_cast<int>((w - tw) / 2);
        right = static_cast<int>((w + tw) / 2);
    }
}

QenoVistaFace QenoVistaFaceFor(bool idleFace, bool pressed, bool hovering)
{
    QenoVistaFace face;
    face.drawn = true;
    // Pressed is tested before hovering, so a button in both states looks pressed. Without an idle
    // face it is still drawn and lit in either state, but a press then shows as hot only and a
    // hover as lit only.
    if (pressed) {
        face.pressed = idleFace;
        face.hot = true;
        face.lit = true;
    } else if (hovering) {
        face.hot = idleFace;
        face.lit = true;
    } else if (idleFace) {
        face.lit = true;
    } else {
        face.drawn = false;
    }
    return face;
}
