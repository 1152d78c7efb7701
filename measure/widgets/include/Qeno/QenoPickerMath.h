// The arithmetic of the picker buttons and their popups: where a popup
// opens, where the dragger of a value or alpha track stands and which value
// it gives, the colour grids and their cells, the two colour orders, and
// where a Vista button's link text lies. Pure code without Windows headers.
#pragma once

#include <cstdint>

struct QenoPickerRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A popup of w × h asked for at (x, y), kept inside the work area: moved
// left or up to end at its right or bottom edge, never starting left of or
// above it. Writes the top-left corner.
void QenoPlacePopup(int x, int y, int w, int h, const QenoPickerRect& work, int& left, int& top);

// The colour dialog's corner at the click point, moved left or up so that
// the dialog stays on a screen of sw × sh.
void QenoPlaceColorDialog(int x, int y, int w, int h, int sw, int sh, int& left, int& top);

// The weight popup's dragger: its left edge for a value, so that its middle
// stands over the value's place on the track, kept within the track's ends.
// An empty range or track puts it at the track's left end.
int QenoWeightValueToX(const QenoPickerRect& track, int draggerWidth, int value, int minimum, int maximum);
// The value under the dragger's middle; the minimum for an empty track.
int QenoWeightXToValue(const QenoPickerRect& track, int draggerLeft, int draggerRight, int minimum, int maximum);
// The dragger's left edge for a drag to x with the grab offset, within the
// track's ends.
int QenoWeightDragLeft(const QenoPickerRect& track, int draggerWidth, int x, int grabOffset);

// The colour popup's alpha track: alpha 5 at its left end, 255 at its right.
constexpr int kQenoMinAlpha = 5;
constexpr int kQenoMaxAlpha = 255;
int QenoAlphaToX(const QenoPickerRect& track, int draggerWidth, int alpha);
int QenoXToAlpha(const QenoPickerRect& track, int draggerLeft, int draggerRight);
int QenoAlphaDragLeft(const QenoPickerRect& track, int draggerWidth, int x, int grabOffset);

// A grid of 24-pixel cells, 4 pixels apart, from (gridLeft, 4).
constexpr int kQenoCellSize = 24;
constexpr int kQenoCellPitch = 28;
QenoPickerRect QenoGridCell(int index, int columns, int gridLeft);
// The first cell of a grid of `count` cells holding the point, or −1.
int QenoGridHit(int count, int columns, int gridLeft, int x, int y);

// The colour popup's 40 colours and the VGA popup's 16, as red, green, blue.
extern const uint8_t kQenoColorPalette[40][3];
extern const uint8_t kQenoVgaPalette[16][3];

// 0xAARRGGBB from its parts (alpha above 255 taken as 255) and the colour
// dialog's 0x00BBGGRR order from and to red, green and blue.
uint32_t QenoArgb(int alpha, int red, int green, int blue);
uint32_t QenoColorRef(int red, int green, int blue);
void QenoFromColorRef(uint32_t colorRef, int& red, int& green, int& blue);

// The horizontal extent of a measured text of width tw at tx in a client
// width w, by its alignment flags (0x10 left, 0x20 right, else centred).
void QenoLinkSpan(uint32_t flags, float tx, float tw, int w, int& left, int& right);

// Which glass face a Vista button paints: none, or pressed, hot and lit.
struct QenoVistaFace {
    bool drawn = false;
    bool pressed = false, hot = false, lit = false;
};
QenoVistaFace QenoVistaFaceFor(bool idleFace, bool pressed, bool hovering);
