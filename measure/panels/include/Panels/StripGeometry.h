#pragma once

// Geometry of the image strip: where thumbnails sit in the row, how the row
// scrolls and how much of a picture a thumbnail shows. Kept apart from the
// windows so that it can be checked on its own.

namespace Strip {

const int kThumbWidth = 48;
const int kThumbHeight = 27;
const int kSlot = 52;           // a thumbnail and its gap
const int kMargin = 4;          // before the first slot
const int kDragThreshold = 24;  // pointer travel that still is a click
const int kMinMaxCount = 12;
const int kMaxMaxCount = 320;

struct Rect {
    int left, top, right, bottom;
};

// Length of the row's content: nothing for an empty row.
int ContentLength(int count);

// Hit rectangle of the item at index, for the row's offset (0 or negative,
// minus the scroll position) and client height.
Rect ItemRect(int index, int offset, int clientHeight);

// The slot a thumbnail dropped at pointer x lands on, or -1 past the items.
int DropSlot(int x, int offset, int count);

// Whether the pointer has left the press far enough for a drag to begin.
bool DragStarts(int pointerX, int itemX, int grabOffset);

int ClampMaxCount(int count);

enum Key { KeyPageUp, KeyPageDown, KeyEnd, KeyHome, KeyPrevious, KeyNext };

// The item a key moves the selection to, or -1 when it moves nowhere.
int KeyTarget(Key key, int current, int count);

// Scroll position that brings a newly selected item to the start of the row,
// or -1 when it already lies wholly inside the visible width.
int ScrollIntoView(const Rect& item, int index, int visibleWidth, int range, int page);

// Scroll position after clicking an item near either end of the visible
// width, or -1 when the row does not scroll.
int AutoScroll(const Rect& item, int position, int visibleWidth, int range, int page);

// Part of a U x V picture drawn into an A x B thumbnail: the centre band
// that has the thumbnail's aspect, scaled to fill it exactly.
struct Crop {
    int x, y, width, height;
};
Crop CentreCrop(int destWidth, int destHeight, int srcWidth, int srcHeight);

// The strip's scroll bar: thumb placement on a track of width trackWidth
// (10-pixel ends), for a content of range pixels seen page at a time.
struct Thumb {
    int left, right;
};
Thumb ThumbFor(int trackWidth, int range, int page, int position, int minThumbWidth);
// Scroll position of a thumb dragged to left, within 0..range.
int PositionForThumb(int thumbLeft, int trackWidth, int range);

}  // namespace Strip
