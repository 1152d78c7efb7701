/*
 * Plain arithmetic behind the measuring elements: square handles, end bars, ruler ticks, label
 * cells and element names, with no drawing device involved. A handle list holds real vertices,
 * which are unselected, and midpoint handles, which carry the selected flag. DTInsertMidHandles
 * fills the gaps between vertices, DTPromoteMidHandle turns a midpoint into a vertex and fills
 * again, and DTUpdateMidHandles re-centres the midpoints once vertices have moved. The ruler
 * functions build on each other: tick length and divisions feed DTRulerGeometry.
 */
#include "measure/elements/DTShapeMath.h"

#include "measure/elements/DTMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

const uint32_t White = 0xFFFFFFFFu;
const uint32_t Black = 0xFF000000u;
const uint32_t Green = 0xFF00FF00u;
const float GrabReach = 5.0f;
const double BarHalf = 48.0;
const int CellSize = 256;

}  // namespace

CDTHandle::CDTHandle() : CDTHandle(0.0f, 0.0f) {}

CDTHandle::CDTHandle(float x, float y) : m_v(), m_x(x), m_y(y), m_bSelected(false)
{
    // Depth and rhw are set just once, because Layout writes only x and y and Colour only the
    // colour.
    for (DTTVertex& v : m_v) {
        v.z = 0.0f;
        v.rhw = 1.0f;
    }
    Layout();
    Colour();
}

void CDTHandle::MoveTo(float x, float y)
{
    m_x = x;
    m_y = y;
    Layout();
}

void CDTHandle::SetSelected(bool selected)
{
    m_bSelected = selected;
    Layout();
    Colour();
}

// The reach is inclusive and stays at 5 even when a selected handle is drawn smaller: a handle at
// x = 10 is hit from 5 to 15.
bool CDTHandle::Hit(float px, float py) const
{
    return m_x - GrabReach <= px && px <= m_x + GrabReach && m_y - GrabReach <= py && py <= m_y + GrabReach;
}

// The fifth corner repeats the first, so a strip of four segments closes the square.
void CDTHandle::Layout()
{
    const float h = m_bSelected ? 4.0f : 5.0f;
    const float xs[5] = {m_x - h, m_x + h, m_x + h, m_x - h, m_x - h};
    const float ys[5] = {m_y - h, m_y - h, m_y + h, m_y + h, m_y - h};
    for (int i = 0; i < 5; ++i) {
        m_v[i].x = xs[i];
        m_v[i].y = ys[i];
    }
}

void CDTHandle::Colour()
{
    const uint32_t dark = m_bSelected ? Green : Black;
    m_v[0].color = m_v[1].color = m_v[4].color = White;
    m_v[2].color = m_v[3].color = dark;
}

DTRect DTHandleBounds(const std::vector<CDTHandle*>& handles)
{
    if (handles.empty())
        return DTRect{0, 0, 0, 0};
    float l = handles[0]->x(), r = l, t = handles[0]->y(), b = t;
    for (const CDTHandle* h : handles) {
        l = std::min(l, h->x());
        r = std::max(r, h->x());
        t = std::min(t, h->y());
        b = std::max(b, h->y());
    }
    // The casts cut off fractions, so a right edge at 10.7 becomes 10.
    return DTRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

// Where handles overlap, the lowest index wins; -1 means no hit.
int DTHitHandle(const std::vector<CDTHandle*>& handles, float px, float py)
{
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i]->Hit(px, py))
            return static_cast<int>(i);
    return -1;
}

// Each bar stands at right angles to the measured line, centred on its handle and reaching 48 to
// either side. For handles (0,0) and (30,40) the slope e is -0.75 and c is 0.8, so w is 38.4 and
// the y offset 28.8, which together give 48.
void DTDistanceBars(DTPointF h0, DTPointF h1, DTPointF bars[4])
{
    const double dy = static_cast<double>(h1.y) - h0.y;
    const double dx = static_cast<double>(h1.x) - h0.x;
    const DTPointF ends[2] = {h0, h1};
    // A level line would divide by zero below, so its bars are set upright directly. Coincident
    // handles take this path too.
    if (std::fabs(dy) <= 1e-5) {
        for (int i = 0; i < 2; ++i) {
            bars[2 * i] = DTPointF{ends[i].x, static_cast<float>(ends[i].y - BarHalf)};
            bars[2 * i + 1] = DTPointF{ends[i].x, static_cast<float>(ends[i].y + BarHalf)};
        }
        return;
    }
    const double e = std::fabs(dx) <= 1e-5 ? 0.0 : -dx / dy;
    const double c = IsNearZero(e) ? 1.0 : std::cos(std::atan(e));
    const double w = BarHalf * c;
    for (int i = 0; i < 2; ++i) {
        const double hx = ends[i].x, hy = ends[i].y;
        bars[2 * i] = DTPointF{static_cast<float>(hx - w), static_cast<float>(e * -w + hy)};
        bars[2 * i + 1] = DTPointF{static_cast<float>(hx + w), static_cast<float>(e * w + hy)};
    }
}

// Thick pens get one and a half times their width, rounded down: 4 gives 6, 5 gives 7.
int DTRulerTickLength(int penWeight) { return penWeight < 2 ? 6 : penWeight + penWeight / 2; }

// Thin pens go by length in pixels, thick ones by length in pen widths, so that ticks don't run
// together. A length of 100 with pen 4 is 25 widths and gives 5 parts; 0 means no inner ticks.
int DTRulerDivisions(double len, int penWeight)
{
    if (penWeight < 2) {
        if (len > 120)
            return 10;
        const int whole = static_cast<int>(len);
        return whole > 60 ? 5 : whole > 20 ? 2 : 0;
    }
    const int q = static_cast<int>(len / penWeight);
    return q > 40 ? 10 : q > 20 ? 5 : q > 8 ? 2 : 0;
}

// The ticks point along (dy, -dx), which is upwards on screen for a ruler drawn left to right.
// lenPixels only picks the number of ticks; their places come from the handles.
DTRulerTicks DTRulerGeometry(DTPointF h0, DTPointF h1, double lenPixels, int penWeight)
{
    DTRulerTicks ticks;
    const double t = DTRulerTickLength(penWeight);
    const double dx = static_cast<double>(h1.x) - h0.x, dy = static_cast<double>(h1.y) - h0.y;
    const double n = std::sqrt(dx * dx + dy * dy);
    // Too short for a direction: the tick ends fall on the handles and the division by n is
    // avoided.
    if (n <= 1) {
        ticks.endA = h0;
        ticks.endB = h1;
    } else {
        const double ox = t * dy / n, oy = t * -dx / n;
        ticks.endA = DTPointF{static_cast<float>(h0.x + ox), static_cast<float>(h0.y + oy)};
        ticks.endB = DTPointF{static_cast<float>(h1.x + ox), static_cast<float>(h1.y + oy)};
    }
    const int k = DTRulerDivisions(lenPixels, penWeight);
    // Points are pushed in pairs, foot then tip, and the two ends are left out: 5 parts give 4
    // ticks, so 8 points.
    for (int j = 1; j < k; ++j) {
        const double f = static_cast<double>(j) / k;
        ticks.inner.push_back(DTPointF{static_cast<float>(h0.x + dx * f), static_cast<float>(h0.y + dy * f)});
        ticks.inner.push_back(DTPointF{static_cast<float>(ticks.endA.x + (ticks.endB.x - ticks.endA.x) * f),
                                       static_cast<float>(ticks.endA.y + (ticks.endB.y - ticks.endA.y) * f)});
    }
    return ticks;
}

// A scale near zero is not divided by; the result is then just length times magnification.
double DTRulerPixelLength(double lengthCm, double scale, double magnification)
{
    double L = lengthCm * magnification;
    if (!IsNearZero(scale))
        L /= scale;
    return L;
}

// Only x of p1 changes, and it lands to the right of p0. With L = 50 and a height difference of
// 30, p1 goes 40 to the right; if the height difference exceeds L, the root is clamped to 0 and p1
// sits straight above or below p0.
bool DTRulerPullEnd(DTPointF p0, DTPointF* p1, double L)
{
    if (L < 0)
        return false;
    const double dy = static_cast<double>(p1->y) - p0.y;
    p1->x = static_cast<float>(p0.x + std::sqrt(std::max(0.0, L * L - dy * dy)));
    return true;
}

// Returns true only when the points were changed. A zoom at or near zero counts as 1.
bool DTRulerPlaceForCalibration(DTPointF* p0, DTPointF* p1, float width, float height, double zoom)
{
    if (width <= 0 || height <= 0)
        return false;
    const double shown = zoom > DTNearZero ? zoom : 1.0;
    const double dx = static_cast<double>(p1->x) - p0->x, dy = static_cast<double>(p1->y) - p0->y;
    const bool fits = std::fabs(dx) <= width && std::fabs(dy) <= height;
    if (fits && std::hypot(dx, dy) * shown >= DTRulerGrabLength) {
        // Long enough: only brought onto the picture where it leaves it.
        auto shift = [](float a, float b, float limit) {
            // The span already fits the limit, so pulling the low end to 0 can't push the high end
            // out. With limit 100, ends -10 and 50 shift by 10, ends 60 and 120 by -20.
            const float low = std::min(a, b), high = std::max(a, b);
            if (low < 0)
                return -low;
            return high > limit ? limit - high : 0.0f;
        };
        const float sx = shift(p0->x, p1->x, width), sy = shift(p0->y, p1->y, height);
        if (sx == 0 && sy == 0)
            return false;
        p0->x += sx;
        p1->x += sx;
        p0->y += sy;
        p1->y += sy;
        return true;
    }
    // Too short on screen or too big for the picture: a level ruler is laid through the centre
    // instead. The cap of 80% of the width comes last and wins, so a picture 100 wide gets 80
    // rather than 200.
    const double length = std::min(std::max(200.0, DTRulerGrabLength / shown), width * 0.8);
    const float cx = width / 2, cy = height / 2;
    *p0 = DTPointF{static_cast<float>(cx - length / 2), cy};
    *p1 = DTPointF{static_cast<float>(cx + length / 2), cy};
    return true;
}

namespace {

// The new handle belongs to the list it is put into; the selected flag is what marks it as a
// midpoint.
CDTHandle* MidHandle(const CDTHandle* a, const CDTHandle* b)
{
    CDTHandle* mid = new CDTHandle((a->x() + b->x()) / 2, (a->y() + b->y()) / 2);
    mid->SetSelected(true);
    return mid;
}

}  // namespace

void DTInsertMidHandles(std::vector<CDTHandle*>& handles, bool closed)
{
    // After an insertion the next index is the new midpoint, which is skipped, so A B C becomes A
    // m B m C. Gaps that have a midpoint are left alone, and a repeated call adds nothing.
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i]->IsSelected())
            continue;
        const size_t s = i + 1;
        if (s >= handles.size())
            break;
        if (!handles[s]->IsSelected())
            handles.insert(handles.begin() + static_cast<std::ptrdiff_t>(s), MidHandle(handles[i], handles[s]));
    }
    if (closed && handles.size() > 1 && !handles.back()->IsSelected() && !handles.front()->IsSelected())
        handles.push_back(MidHandle(handles.back(), handles.front()));
}

// Refuses an index out of range or one that is already a vertex. On success a midpoint is inserted
// before the handle, so in A m B the promoted handle moves from index 1 to 2 and the caller's
// index is stale.
bool DTPromoteMidHandle(std::vector<CDTHandle*>& handles, int index, float x, float y, bool closed)
{
    if (index < 0 || static_cast<size_t>(index) >= handles.size() || !handles[static_cast<size_t>(index)]->IsSelected())
        return false;
    CDTHandle* h = handles[static_cast<size_t>(index)];
    h->SetSelected(false);
    h->MoveTo(x, y);
    DTInsertMidHandles(handles, closed);
    return true;
}

// Relies on vertices and midpoints alternating. A midpoint at the end of the list belongs to a
// closed shape and takes the first handle as its next neighbour.
void DTUpdateMidHandles(std::vector<CDTHandle*>& handles)
{
    const size_t n = handles.size();
    for (size_t i = 0; i < n; ++i) {
        if (!handles[i]->IsSelected() || i == 0)
            continue;
        const CDTHandle* next = handles[i + 1 < n ? i + 1 : 0];
        const CDTHandle* prev = handles[i - 1];
        handles[i]->MoveTo((prev->x() + next->x()) / 2, (prev->y() + next->y()) / 2);
    }
}

std::vector<DTLabelCell> DTLabelCells(int width, int height, int x, int y)
{
    std::vector<DTLabelCell> cells;
    if (width <= 0 || height <= 0)
        return cells;
    // Rounded up, so a width of 600 gives three cells of 256, 256 and 88, the last with u =
    // 88/256.
    const int count = (width + CellSize - 1) / CellSize;
    const int rows = std::min(height, CellSize);
    for (int i = 0; i < count; ++i) {
        const int w = std::min(width - CellSize * i, CellSize);
        DTLabelCell c;
        c.source = DTRect{CellSize * i, 0, CellSize * i + w, rows};
        c.dest = DTRect{x + CellSize * i, y, x + CellSize * i + w, y + height};
        c.u = static_cast<float>(w) / CellSize;
        c.v = static_cast<float>(rows) / CellSize;
        cells.push_back(c);
    }
    return cells;
}

// At most 255 characters are taken and the rest is zeroed, so the buffer is terminated also for
// long or null text.
void DTCopyLabelText(wchar_t (&buffer)[256], const wchar_t* text)
{
    int i = 0;
    for (; text && i < 255 && text[i]; ++i)
        buffer[i] = text[i];
    for (; i < 256; ++i)
        buffer[i] = 0;
}

bool DTLabelHit(int x, int y, int width, int height, int px, int py)
{
    return x <= px && px < x + width && y <= py && py < y + height;
}

// Gives the lowest free number from 1: with 1, 2 and 4 taken it is 3. Duplicates and numbers below
// 1 make no difference.
int DTNextElementIndex(const std::vector<int>& taken)
{
    const std::set<int> used(taken.begin(), taken.end());
    int n = 1;
    while (used.count(n))
        ++n;
    return n;
}

namespace {

// What the element factory takes of each kind's row.
struct FactoryRow {
    int kind;
    int drag;
    const char* name;
};

// The rows come from the shared kind list, so a kind added there appears here too; the macro picks
// the three columns needed.
const FactoryRow FactoryRows[] = {
#define LENSMARK_ELEMENT_KIND(Name, number, Element, panel, button, drag, name, prefix) {number, drag, name},
#include "measure/settings/ElementKindRows.h"
#undef LENSMARK_ELEMENT_KIND
};

const FactoryRow* FindFactoryRow(int kind)
{
    for (const FactoryRow& row : FactoryRows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

}  // namespace

// A null prefix falls back to the row's name, but the kind must be known either way. Text is cut
// at size - 1 and terminated, so a long prefix can crowd out the number.
bool DTElementName(wchar_t* buffer, int size, int kind, int index, const wchar_t* prefix)
{
    const FactoryRow* row = FindFactoryRow(kind);
    if (!row || !row->name || !buffer || size <= 0)
        return false;
    char number[16];
    std::snprintf(number, sizeof number, " %d", index);
    int out = 0;
    if (prefix) {
        for (; *prefix && out < size - 1; ++prefix)
            buffer[out++] = *prefix;
    } else {
        for (const char* p = row->name; *p && out < size - 1; ++p)
            buffer[out++] = static_cast<wchar_t>(*p);
    }
    for (const char* p = number; *p && out < size - 1; ++p)
        buffer[out++] = static_cast<wchar_t>(*p);
    buffer[out] = 0;
    return true;
}

int DTFactoryDragPoint(int kind)
{
    const FactoryRow* row = FindFactoryRow(kind);
    return row ? row->drag : -1;
}

// Any unit that isn't an angle unit falls back to decimal degrees.
int DTAngleUnit(int unit)
{
    return unit == DTUnitDecimalDegree || unit == DTUnitDegreeMinSec ? unit : DTUnitDecimalDegree;
}
