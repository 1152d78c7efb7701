// Geometry of the measurement shapes that does not need a device: handles,
// bounds, the distance element's end bars, the calibration ruler's ticks, the
// length element's midpoint handles, result label cells and the factory's
// numbering and naming.
#pragma once

#include <cstdint>
#include <vector>

struct DTPointF {
    float x;
    float y;
};

// A pre-transformed vertex (XYZRHW with diffuse colour), 20 bytes.
struct DTTVertex {
    float x, y, z, rhw;
    uint32_t color;
};

// The square handle of one point: five vertices outlining it, its centre in
// view pixels and the selected flag that marks extra (midpoint) handles.
class CDTHandle {
public:
    CDTHandle();
    CDTHandle(float x, float y);

    void MoveTo(float x, float y);
    void SetSelected(bool selected);

    float x() const { return m_x; }
    float y() const { return m_y; }
    bool IsSelected() const { return m_bSelected; }
    const DTTVertex* Vertices() const { return m_v; }

    // Whether a press at (px, py) grabs this handle.
    bool Hit(float px, float py) const;

private:
    void Layout();
    void Colour();

    DTTVertex m_v[5];
    float m_x;
    float m_y;
    bool m_bSelected;
};

struct DTRect {
    int left, top, right, bottom;
};

// Bounds of the handle centres, truncated toward zero; all zero without
// handles.
DTRect DTHandleBounds(const std::vector<CDTHandle*>& handles);

// Index of the first handle a press grabs, or -1.
int DTHitHandle(const std::vector<CDTHandle*>& handles, float px, float py);

// End bars of a distance between h0 and h1: bars[0], bars[1] cross h0,
// bars[2], bars[3] cross h1; each bar is 96 view pixels long.
void DTDistanceBars(DTPointF h0, DTPointF h1, DTPointF bars[4]);

// Calibration ruler: length of its ticks for a pen weight, the number of
// divisions of a bar len picture pixels long, and the tick geometry.
int DTRulerTickLength(int penWeight);
int DTRulerDivisions(double len, int penWeight);
struct DTRulerTicks {
    DTPointF endA;                // outer end of the tick at point 0
    DTPointF endB;                // outer end of the tick at point 1
    std::vector<DTPointF> inner;  // foot, outer end pairs of the inner ticks
};
DTRulerTicks DTRulerGeometry(DTPointF h0, DTPointF h1, double lenPixels, int penWeight);
// Pixel length a real length in centimetres spans; negative when the scale
// makes no sense. The fallback of 200 applies only to GetPixelLength.
double DTRulerPixelLength(double lengthCm, double scale, double magnification);
// Point 1 pulled to pixel length L from p0 keeping its y; false when L < 0.
bool DTRulerPullEnd(DTPointF p0, DTPointF* p1, double L);
// View pixels between the two ends of a ruler that a user can grab apart.
const double DTRulerGrabLength = 40.0;
// Where the calibration ruler's ends (picture pixels) go for calibrating a
// width x height picture shown at zoom: they stay when both ends can be
// grabbed apart and the ruler fits the picture, which it is moved onto
// when it leaves it; otherwise the ruler lies across the picture's middle,
// 200 picture pixels long, at least the grab length on the screen and at
// most four fifths of the picture's width. Returns whether they moved.
bool DTRulerPlaceForCalibration(DTPointF* p0, DTPointF* p1, float width, float height, double zoom);

// Length, curve and area elements: one midpoint handle between every two
// neighbouring point handles (for a closed ring also between the last and
// the first), and midpoint handles placed halfway between their neighbours.
// Inserted handles are allocated with new and owned by the list.
void DTInsertMidHandles(std::vector<CDTHandle*>& handles, bool closed = false);
void DTUpdateMidHandles(std::vector<CDTHandle*>& handles);
// Turns the midpoint handle at index into a point handle at (x, y) with new
// midpoints on both sides; false when index is no midpoint handle.
bool DTPromoteMidHandle(std::vector<CDTHandle*>& handles, int index, float x, float y, bool closed = false);

// Result label cells: a text of width x height pixels is cut into cells of
// 256 pixels.
struct DTLabelCell {
    DTRect source;
    DTRect dest;
    float u, v;
};
std::vector<DTLabelCell> DTLabelCells(int width, int height, int x, int y);
// Copies at most 255 characters of text into a 256-character buffer and
// zeroes the rest.
void DTCopyLabelText(wchar_t (&buffer)[256], const wchar_t* text);
bool DTLabelHit(int x, int y, int width, int height, int px, int py);

// Element factory: the smallest number from 1 up that no element carries.
int DTNextElementIndex(const std::vector<int>& taken);
// The element's name: "<prefix> <index>" with a prefix, otherwise the
// kind's default name; at most size characters including the zero.
// Returns false for a kind that has no name (the ruler, or no kind).
bool DTElementName(wchar_t* buffer, int size, int kind, int index, const wchar_t* prefix);
// The handle that follows the pointer after creation, or -1.
int DTFactoryDragPoint(int kind);
// The angle element's unit is 5 unless 5 or 6 was asked for.
int DTAngleUnit(int unit);
