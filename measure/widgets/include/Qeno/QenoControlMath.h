// The arithmetic of the skinned controls: where a thumb sits for a value,
// which value a drag gives, how an edit's text reads as a number, where a
// label's text and picture go. Pure code without Windows headers, so it
// builds and is tested natively too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The slider's usable track runs from x 8 to x width − 8.
int QenoSliderThumbCentre(int width, int position, int minimum, int maximum);
// The thumb centre for a drag to x: kept 8 pixels inside either end.
int QenoSliderDragCentre(int width, int x);
// The value for a thumb centre, within the range. A slider of 16 pixels or
// less has no track and gives the minimum.
int QenoSliderDragValue(int width, int centre, int minimum, int maximum);

// The progress bar's track runs from x 9 to x width − 9 (length width − 18).
// An empty range or track keeps the thumb at the left end.
int QenoProgressThumbCentre(int trackLength, int filled, int minimum, int maximum);
// The thumb centre for a drag to x with the pointer's offset from the centre.
int QenoProgressDragCentre(int width, int x, int offset);
// The filled amount (value − minimum) for a thumb centre.
int QenoProgressDragFilled(int width, int centre, int minimum, int maximum);

// A common edit's text as a non-negative number: at most the first 15
// characters are read, all must be digits; a number above the 32-bit range
// gives 2147483647. False (value untouched) for an empty or other text.
bool QenoParseEditNumber(const wchar_t* text, int32_t& value);

struct QenoRectF {
    float x = 0, y = 0, width = 0, height = 0;
};

// Measures a text laid out in a rectangle: the text's box, placed
// vertically by the alignment flags as the text layout does.
using QenoMeasureText = std::function<QenoRectF(const QenoRectF& layout)>;

struct QenoContentPlacement {
    QenoRectF text;
    QenoRectF picture;
};

// Places a label's text and picture in a W × H client area by its layout
// flags (order and alignment). False when the area is empty or there is
// neither text nor picture. `sideMargin` keeps a picture left of its text
// that far from the sides when flush left or right.
bool QenoPlaceContent(int width, int height, uint32_t flags, bool hasText, bool hasPicture, int pictureWidth,
                      int pictureHeight, const QenoMeasureText& measure, QenoContentPlacement& out, int sideMargin = 0);

// Places a measured box vertically in a layout rectangle as the text layout
// does after measuring: kept at the layout's top for ALIGN_TOP, else counted
// from 0 to the bottom or the middle.
QenoRectF QenoAlignMeasured(const QenoRectF& layout, const QenoRectF& box, uint32_t flags);

// The items of a combo box and its selection, kept with or without a
// window. Results follow the combo-box messages: an index, a count or −1.
class QenoComboList {
public:
    static constexpr int kMaxAdded = 128;

    int Add(const wchar_t* text, int32_t data);
    int Insert(int index, const wchar_t* text, int32_t data);
    // With data ≠ 0 or a negative index the first item with that data goes;
    // sets `selectionMoved` when the selected item went.
    int Delete(int index, int32_t data, bool& selectionMoved);
    int FindData(int start, int32_t data) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_selection; }
    // Sets `changed` when another item became the selection.
    int SetCurSel(int index, bool& changed);
    int32_t GetData(int index) const;
    void SetData(int index, int32_t data);
    const wchar_t* GetText(int index) const;
    // Returns whether there was a selection.
    bool Reset();

private:
    struct Entry {
        std::wstring text;
        int32_t data = 0;
    };
    std::vector<Entry> m_items;
    int m_selection = -1;
};

// The vertical span of a combo box's list: below the box, or above it when
// it would reach past the work area's bottom. Returns {top, bottom}.
std::pair<int, int> QenoComboListSpan(int boxTop, int boxBottom, int listHeight, int workBottom);

// The alphas of a glass button face: the body, the glow's centre (0 without
// glow) and the shine at its top and bottom.
struct QenoGlassAlphas {
    int body = 0;
    int glow = 0;
    int shineTop = 0;
    int shineBottom = 0;
};
QenoGlassAlphas QenoGlassFaceAlphas(bool pressed, bool hot, bool lit, double glowStrength);
