/*
 * Does the arithmetic behind the skinned controls without touching a window or a drawing surface.
 * Slider and progress functions work in opposite pairs: one turns a value into a thumb centre,
 * while the drag functions limit a pointer position to a centre and turn that back into a value.
 * Content placement reads order and alignment bits from one flags word and relies on a measuring
 * callback supplied by the caller. QenoComboList is the part with state, and its methods keep the
 * selected index on the same entry as the list changes.
 */
#include "Qeno/QenoControlMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kOrderImageText = 1;
constexpr uint32_t kOrderVTextImage = 2;
constexpr uint32_t kOrderVImageText = 4;
constexpr uint32_t kAlignLeft = 0x10;
constexpr uint32_t kAlignRight = 0x20;
constexpr uint32_t kAlignTop = 0x100;
constexpr uint32_t kAlignBottom = 0x200;
constexpr float kGap = 3.0f;

int ClampToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A double that may lie outside the int range (a wide range over a long
// track) is clamped before the conversion, which would be undefined.
int TruncateToInt(double value)
{
    // NaN is the one value that differs from itself. It has to be caught here because clamping
    // would not remove it.
    if (!(value == value))
        return 0;
    value = std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                       static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(value);
}

// Shared by both axes: Near is left or top, Far is right or bottom. If both bits of an axis are
// set Near wins, and with neither set the content is centred.
enum class Side { Near, Far, Centre };

Side Horizontal(uint32_t flags)
{
    if (flags & kAlignLeft)
        return Side::Near;
    if (flags & kAlignRight)
        return Side::Far;
    return Side::Centre;
}

Side Vertical(uint32_t flags)
{
    if (flags & kAlignTop)
        return Side::Near;
    if (flags & kAlignBottom)
        return Side::Far;
    return Side::Centre;
}

float Place(Side side, int outer, int inner)
{
    switch (side) {
    case Side::Near: return 0.0f;
    case Side::Far: return static_cast<float>(outer - inner);
    // The integer division keeps the offset on a whole pixel: 20 inside 101 gives 40, not 40.5.
    default: return static_cast<float>((outer - inner) / 2);
    }
}

}  // namespace

// The thumb centre keeps 8 pixels from either end for positions within the range. With width 116
// and range 0 to 100, position 25 gives 100 * 25 / 100 + 8 = 33.
int QenoSliderThumbCentre(int width, int position, int minimum, int maximum)
{
    // Widened first, since the difference of two ints can overflow an int. An empty or reversed
    // range becomes 1 to avoid dividing by zero.
    int64_t span = static_cast<int64_t>(maximum) - minimum;
    if (span <= 0)
        span = 1;
    int64_t track = static_cast<int64_t>(width) - 16;
    return ClampToInt(track * (static_cast<int64_t>(position) - minimum) / span + 8);
}

int QenoSliderDragCentre(int width, int x)
{
    int centre = std::max(x, 8);
    // The right limit is applied last and wins on a very narrow control: width 10 gives 2, not 8.
    return std::min(centre, width - 8);
}

// Reverses QenoSliderThumbCentre: width 116, centre 33 and range 0 to 100 give 25 again. A control
// too narrow to have a track reports the minimum.
int QenoSliderDragValue(int width, int centre, int minimum, int maximum)
{
    int64_t track = static_cast<int64_t>(width) - 16;
    if (track <= 0)
        return minimum;
    int64_t value = (static_cast<int64_t>(centre) - 8) * (static_cast<int64_t>(maximum) - minimum) / track + minimum;
    value = std::max<int64_t>(value, minimum);
    value = std::min<int64_t>(value, maximum);
    return static_cast<int>(value);
}

// Here filled is the amount above the minimum, not a position in the range. A track of 200 with 50
// filled of 0 to 100 gives 100 + 9 + 0.5, cut to 109.
int QenoProgressThumbCentre(int trackLength, int filled, int minimum, int maximum)
{
    double span = static_cast<double>(maximum) - minimum;
    if (span == 0.0 || trackLength <= 0)
        return 9;
    return TruncateToInt(trackLength * (filled / span) + 9 + 0.5);
}

int QenoProgressDragCentre(int width, int x, int offset)
{
    if (width - 18 <= 0)
        return 9;
    int64_t centre = static_cast<int64_t>(x) - offset;
    centre = std::max<int64_t>(centre, 9);
    centre = std::min<int64_t>(centre, width - 9);
    return static_cast<int>(centre);
}

// Returns the amount above the minimum, as QenoProgressThumbCentre expects it. Width 218 and
// centre 109 over 0 to 100 give 50.5, cut to 50.
int QenoProgressDragFilled(int width, int centre, int minimum, int maximum)
{
    int track = width - 18;
    if (track <= 0)
        return 0;
    double span = static_cast<double>(maximum) - minimum;
    return TruncateToInt(span * ((centre - 9) / static_cast<double>(track)) + 0.5);
}

// Accepts digits only, so signs and spaces fail, and value is left untouched on failure.
// Characters after the first 15 are not looked at.
bool QenoParseEditNumber(const wchar_t* text, int32_t& value)
{
    if (text == nullptr || text[0] == L'\0')
        return false;
    int64_t number = 0;
    for (int i = 0; i < 15 && text[i] != L'\0'; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        // Limiting at each step keeps the 64-bit product small, and a number that is too large
        // ends as 2147483647.
        number = std::min<int64_t>(number * 10 + (text[i] - L'0'), std::numeric_limits<int32_t>::max());
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Only y can change, and only when the layout is taller than the measured box.
QenoRectF QenoAlignMeasured(const QenoRectF& layout, const QenoRectF& box, uint32_t flags)
{
    QenoRectF result = box;
    if (layout.height > box.height) {
        switch (Vertical(flags)) {
        case Side::Near: result.y = layout.y; break;
        case Side::Far: result.y = layout.height - box.height; break;
        default: result.y = (layout.height - box.height) / 2; break;
        }
    }
    return result;
}

bool QenoPlaceContent(int W, int H, uint32_t flags, bool hasText, bool hasPicture, int w, int h,
                      const QenoMeasureText& measure, QenoContentPlacement& out, int sideMargin)
{
    if (W < 1 || H < 1)
        return false;
    if (!hasText && !hasPicture)
        return false;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const float pw = static_cast<float>(w), ph = static_cast<float>(h);
    QenoRectF t;
    float px = 0, py = 0;
    if (hasText && !hasPicture) {
        // Only the part that exists is written, so out.picture keeps its earlier contents here.
        out.text = measure({0, 0, fw, fh});
        return true;
    }
    if (!hasText) {
        out.picture = {Place(Horizontal(flags), W, w), Place(Vertical(flags), H, h), pw, ph};
        return true;
    }
    // The order bits are tested 1, 2, 4: the first set one wins.
    const bool horizontal = (flags & kOrderImageText) || !(flags & (kOrderVTextImage | kOrderVImageText));
    if (horizontal) {
        const Side side = Horizontal(flags);
        if (flags & kOrderImageText) {
            const float m = static_cast<float>(sideMargin);
            if (side == Side::Near) {
                px = m;
                t = {m + pw + kGap, 0, fw - pw - kGap - 2 * m, fh};
            } else {
                // The text must be measured before the picture is placed, because its width
                // decides where the pair starts.
                t = measure(side == Side::Far ? QenoRectF{m, 0, fw - pw - kGap - 2 * m, fh}
                                              : QenoRectF{0, 0, fw - pw - kGap, fh});
                if (side == Side::Far) {
                    t.x = fw - t.width;
                    px = t.x - pw - kGap;
                } else {
                    // Centres picture, gap and text as one block. In a width of 100, a 16 pixel
                    // picture and 40 pixel text start at 20.5, with the text at 39.5.
                    px = (fw - t.width - pw - kGap) / 2;
                    t.x = px + pw + kGap;
                }
            }
        } else {
            if (side == Side::Far) {
                px = fw - pw;
                t = {0, 0, px - kGap, fh};
            } else {
                // The measured text comes first and the picture follows its right edge, so short
                // text pulls the picture along.
                t = measure({0, 0, fw - pw - kGap, fh});
                if (side == Side::Centre)
                    t.x = (fw - t.width - pw - kGap) / 2;
                px = t.x + t.width + kGap;
            }
        }
        py = Place(Vertical(flags), H, h);
        // The text gets the full height again, which leaves its vertical position to the final
        // measuring call.
        t.y = 0;
        t.height = fh;
    } else {
        const Side side = Vertical(flags);
        if (flags & kOrderVTextImage) {
            if (side == Side::Far) {
                py = fh - ph;
                t = {0, 0, fw, py - kGap};
            } else {
                t = measure({0, 0, fw, fh - ph - kGap});
                // The same block centring along the height: 100 high, picture 16 and text 20 put
                // the text at 30.5 and the picture at 53.5.
                if (side == Side::Centre)
                    t.y = (fh - ph - kGap - t.height) / 2;
                py = t.y + t.height + kGap;
            }
        } else {
            if (side == Side::Near) {
                py = 0;
                t = {0, ph + kGap, fw, fh - ph - kGap};
            } else {
                t = measure({0, 0, fw, fh - ph - kGap});
                if (side == Side::Far) {
                    t.y = fh - t.height;
                    py = t.y - kGap - ph;
                } else {
                    py = (fh - t.height - ph - kGap) / 2;
                    t.y = py + ph + kGap;
                }
            }
        }
        px = Place(Horizontal(flags), W, w);
        t.x = 0;
        t.width = fw;
    }
    // Until now t was the space offered to the text, and this call turns it into the final text
    // box. The picture is cut to whole pixels, so 20.5 becomes 20.
    out.text = measure(t);
    out.picture = {std::trunc(px), std::trunc(py), pw, ph};
    return true;
}

int QenoComboList::Add(const wchar_t* text, int32_t data)
{
    if (GetCount() > kMaxAdded || text == nullptr)
        return -1;
    m_items.push_back({text, data});
    return GetCount() - 1;
}

// The index must name an existing entry, so this cannot append and refuses an empty list. With
// entry 2 selected, inserting at 1 moves the selection to 3, which is still the same entry.
int QenoComboList::Insert(int index, const wchar_t* text, int32_t data)
{
    if (index < 0 || index >= GetCount() || text == nullptr)
        return -1;
    m_items.insert(m_items.begin() + index, Entry{text, data});
    if (m_selection >= index)
        ++m_selection;
    return index;
}

int QenoComboList::Delete(int index, int32_t data, bool& selectionMoved)
{
    selectionMoved = false;
    int victim = -1;
    // Nonzero data takes precedence over the index, and a negative index searches by data even
    // when that is 0. A failed search returns the unchanged count, whereas an index past the end
    // returns -1.
    if (data != 0 || index < 0) {
        victim = FindData(0, data);
        if (victim < 0)
            return GetCount();
    } else {
        if (index >= GetCount())
            return -1;
        victim = index;
    }
    m_items.erase(m_items.begin() + victim);
    if (victim == m_selection) {
        // Losing the selected entry selects the first one left, or nothing when the list is empty.
        m_selection = m_items.empty() ? -1 : 0;
        selectionMoved = true;
    } else if (victim < m_selection) {
        --m_selection;
    }
    return GetCount();
}

int QenoComboList::FindData(int start, int32_t data) const
{
    for (int i = std::max(start, 0); i < GetCount(); ++i) {
        if (m_items[i].data == data)
            return i;
    }
    return -1;
}

int QenoComboList::SetCurSel(int index, bool& changed)
{
    changed = false;
    if (index < 0 || index >= GetCount())
        return -1;
    if (index != m_selection) {
        m_selection = index;
        changed = true;
    }
    return index;
}

// A bad index returns -1, which cannot be told apart from an entry whose data is -1.
int32_t QenoComboList::GetData(int index) const
{
    if (index < 0 || index >= GetCount())
        return -1;
    return m_items[index].data;
}

void QenoComboList::SetData(int index, int32_t data)
{
    if (index >= 0 && index < GetCount())
        m_items[index].data = data;
}

// The pointer belongs to the entry, so it must not be kept across a change to the list.
const wchar_t* QenoComboList::GetText(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[index].text.c_str();
}

bool QenoComboList::Reset()
{
    m_items.clear();
    bool had = m_selection >= 0;
    m_selection = -1;
    return had;
}

// Drops the list below the box unless it would pass the work area. A box from 700 to 724 with a
// 200 pixel list and a limit of 900 opens upward, from 500 to 700.
std::pair<int, int> QenoComboListSpan(int boxTop, int boxBottom, int listHeight, int workBottom)
{
    if (boxBottom + listHeight > workBottom)
        return {boxTop - listHeight, boxTop};
    return {boxBottom, boxBottom + listHeight};
}

QenoGlassAlphas QenoGlassFaceAlphas(bool pressed, bool hot, bool lit, double glowStrength)
{
    QenoGlassAlphas alphas;
    alphas.body = pressed ? 204 : 127;
    // Glow applies only to a hot face that is not pressed. A strength of 0.5 gives 89.5, cut to
    // 89, and the mask keeps the result within a byte.
    if (hot && !pressed)
        alphas.glow = static_cast<int>(glowStrength * 178 + 0.5) & 0xFF;
    alphas.shineTop = (pressed || !lit) ? 61 : 153;
    alphas.shineBottom = alphas.shineTop / 3;
    return alphas;
}
