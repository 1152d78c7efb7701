/*
 * Writes and reads a project as one little-endian file: a bitmap whose rows are followed by a body
 * with the calibration and the elements. Writer appends to the caller's vector, while Reader walks
 * the input and checks the bytes left before it moves on. An element is a fixed record followed by
 * its points, its font and, for clip art and text, further fields, so both sides must keep the
 * same offsets and order. A refused read may already have filled part of the project; its contents
 * count only when true is returned.
 */
#include "measure/elements/DTProjectFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Points and clip-art scales far beyond any picture are corruption; they
// would overflow the integer conversions of the handles and cells.
const float PointLimit = 1.0e7f;
const float ScaleLimit = 1.0e4f;
// Far beyond any optics; outside it a measured length reads as 0 or
// overflows when divided by the magnification.
const double MagnificationMin = 1.0e-6;
const double MagnificationMax = 1.0e6;

// Returns false in every case, so a failed check can store its message and leave in one statement.
// The caller may pass null when it wants no message.
bool Refuse(std::string* problem, const std::string& text)
{
    if (problem)
        *problem = text;
    return false;
}

// Builds values byte by byte, lowest first, so the file does not depend on the byte order of the
// machine. It keeps a reference to the vector, which must outlive it.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}

    void U16(uint16_t v)
    {
        m_out.push_back(static_cast<uint8_t>(v));
        m_out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            m_out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    // The count takes in the terminating zero, which keeps an absent string apart from an empty
    // one: absent is a count of 0, empty is a count of 1 and one zero unit. "ab" is a count of 3
    // and takes 4 + 6 = 10 bytes.
    void String(const DTProjectString& s)
    {
        if (!s.present) {
            I32(0);
            return;
        }
        I32(static_cast<int32_t>(s.text.size() + 1));
        for (char16_t c : s.text)
            U16(static_cast<uint16_t>(c));
        U16(0);
    }

private:
    std::vector<uint8_t>& m_out;
};

// Keeps a position in bytes it does not own, so the input must outlive it. The static loaders
// check no bounds: their callers must have taken or measured the bytes first.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}

    size_t Left() const { return m_left; }
    // A request beyond the end fails and leaves the position where it was. The pointer handed out
    // goes into the input itself and stays good while later parts are read.
    bool Take(size_t n, const uint8_t** at)
    {
        if (n > m_left)
            return false;
        *at = m_p;
        m_p += n;
        m_left -= n;
        return true;
    }
    bool U32(uint32_t* v)
    {
        const uint8_t* p;
        if (!Take(4, &p))
            return false;
        *v = Load32(p);
        return true;
    }
    bool I32(int32_t* v)
    {
        uint32_t u;
        if (!U32(&u))
            return false;
        *v = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float* v)
    {
        uint32_t u;
        if (!U32(&u))
            return false;
        std::memcpy(v, &u, 4);
        return true;
    }
    bool String(DTProjectString* s)
    {
        int32_t count;
        if (!I32(&count) || count < 0)
            return false;
        s->present = count > 0;
        s->text.clear();
        if (count == 0)
            return true;
        const uint8_t* p;
        // The size is compared in 64 bits before it is narrowed, so a huge count cannot wrap where
        // size_t has 32 bits.
        if (static_cast<uint64_t>(count) * 2 > m_left || !Take(static_cast<size_t>(count) * 2, &p))
            return false;
        // The count includes the terminating zero; a string without one is
        // not a string this program wrote.
        if (Load16(p + 2 * (static_cast<size_t>(count) - 1)) != 0)
            return false;
        // A zero inside the text ends it early, yet the whole counted length has been taken, so
        // the next field still starts in the right place.
        for (int32_t i = 0; i + 1 < count; ++i) {
            const char16_t c = static_cast<char16_t>(Load16(p + 2 * static_cast<size_t>(i)));
            if (c == 0)
                break;
            s->text.push_back(c);
        }
        return true;
    }

    static uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
    static uint32_t Load32(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    }
    static double LoadF64(const uint8_t* p)
    {
        const uint64_t u = static_cast<uint64_t>(Load32(p)) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    }

private:
    const uint8_t* m_p;
    size_t m_left;
};

bool SanePoint(float v) { return std::isfinite(v) && std::fabs(v) <= PointLimit; }
bool SaneScale(float v) { return std::isfinite(v) && v > 0 && v <= ScaleLimit; }

// Reads one element in the order DTWriteProjectBody wrote it. The fixed record is taken in one
// step, so the loads from it need no checks of their own.
bool ReadElement(Reader& r, DTProjectElement& e)
{
    const uint8_t* rec;
    if (!r.Take(DTProjectRecordSize, &rec))
        return false;
    e.kind = static_cast<int32_t>(Reader::Load32(rec + 0));
    e.unit = static_cast<int32_t>(Reader::Load32(rec + 4));
    e.name.clear();
    // At most 255 code units: the last one of the field ends the name even
    // when a damaged file has no zero there.
    for (size_t i = 0; i + 1 < DTProjectNameUnits; ++i) {
        const char16_t c = static_cast<char16_t>(Reader::Load16(rec + 8 + 2 * i));
        if (c == 0)
            break;
        e.name.push_back(c);
    }
    e.fill = static_cast<int32_t>(Reader::Load32(rec + 520));
    e.lineCap = static_cast<int32_t>(Reader::Load32(rec + 524));
    e.penWeight = Reader::Load32(rec + 528);
    e.color = Reader::Load32(rec + 532);
    e.textSize = Reader::Load32(rec + 536);
    e.textColor = Reader::Load32(rec + 540);
    const uint32_t n = Reader::Load32(rec + 544);
    e.labelX = static_cast<int32_t>(Reader::Load32(rec + 548));
    e.labelY = static_cast<int32_t>(Reader::Load32(rec + 552));

    // Checked before the resize, so that a damaged count cannot ask for more points than the
    // remaining bytes hold; each takes 8.
    if (static_cast<uint64_t>(n) * 8 > r.Left())
        return false;
    e.points.resize(n);
    for (DTProjectPoint& p : e.points) {
        if (!r.F32(&p.x) || !r.F32(&p.y) || !SanePoint(p.x) || !SanePoint(p.y))
            return false;
    }
    if (!r.String(&e.font))
        return false;
    // Only these kinds carry further fields. The tests must match those of the writer, or the next
    // record would be read from the wrong place.
    if (e.kind == lensmark::kToolCodeClipart) {
        if (!r.String(&e.file) || !r.F32(&e.scaleX) || !r.F32(&e.scaleY))
            return false;
        if (!SaneScale(e.scaleX) || !SaneScale(e.scaleY))
            return false;
    }
    if (e.kind == lensmark::kToolCodeText && !r.String(&e.text))
        return false;
    return true;
}

}  // namespace

// Stores value * width / 1024, rounded down: 3 at width 2000 is 6000 / 1024, stored as 5. The
// product is taken in 32 bits and has to stay below 2^32.
uint32_t DTStoreScaled(int value, int width)
{
    return (static_cast<uint32_t>(value) * static_cast<uint32_t>(width)) >> 10;
}

// Rounds up to undo the rounding down of DTStoreScaled: 5 at width 2000 gives (5120 + 1999) / 2000
// = 3. From a width of 1024 on this recovers the value exactly; on narrower pictures it gives the
// smallest value that stores the same. Without a positive width the stored number is only limited
// to the range.
int DTRestoreScaled(uint32_t stored, int width, int lo, int hi)
{
    uint64_t v = stored;
    if (width > 0)
        v = (v * 1024 + static_cast<uint64_t>(width) - 1) / static_cast<uint64_t>(width);
    // Compared in 64 bits before the cast to int, which could not hold a large stored number.
    if (v > static_cast<uint64_t>(hi))
        return hi;
    return std::max(lo, static_cast<int>(v));
}

bool DTWriteProject(const DTProject& project, const uint8_t* pixels, int pitch, std::vector<uint8_t>& out)
{
    const int32_t w = project.width, h = project.height;
    if (w <= 0 || h <= 0 || !pixels)
        return false;
    const uint64_t imageBytes = static_cast<uint64_t>(w) * 4 * static_cast<uint64_t>(h);
    // The file size in the bitmap header has only 32 bits and must hold the headers as well. A
    // refusal here leaves the output vector untouched.
    if (imageBytes > std::numeric_limits<uint32_t>::max() - DTBitmapHeadersSize)
        return false;
    out.clear();
    out.reserve(static_cast<size_t>(imageBytes) + 1024);
    Writer wr(out);
    // File header.
    wr.U16(0x4D42);
    wr.U32(static_cast<uint32_t>(DTBitmapHeadersSize + imageBytes));
    wr.U16(0);
    wr.U16(0);
    wr.U32(static_cast<uint32_t>(DTBitmapHeadersSize));
    // Information header.
    wr.U32(40);
    wr.I32(w);
    wr.I32(h);
    wr.U16(1);
    wr.U16(32);
    wr.U32(0);
    wr.U32(static_cast<uint32_t>(imageBytes));
    // Horizontal and vertical resolution, in pixels per metre.
    wr.I32(2834);
    wr.I32(2834);
    wr.U32(0);
    wr.U32(0);
    // A positive height in the header means that the bottom row comes first. Rows of 32-bit pixels
    // are a multiple of four bytes long already, so they need no padding.
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        out.insert(out.end(), row, row + static_cast<size_t>(w) * 4);
    }
    DTWriteProjectBody(project, out);
    return true;
}

// Appends to whatever the vector holds, so the body can follow the bitmap or stand alone. The
// scale lands at offset 8, the magnification at 16 and the count at 24, where DTReadProjectBody
// looks for them.
void DTWriteProjectBody(const DTProject& project, std::vector<uint8_t>& out)
{
    Writer wr(out);
    wr.I32(static_cast<int32_t>(DTProjectHeaderSize));
    wr.I32(0);
    wr.F64(project.scale);
    wr.F64(project.magnification);
    wr.I32(static_cast<int32_t>(project.elements.size()));
    wr.I32(0);
    for (const DTProjectElement& e : project.elements) {
        const size_t at = out.size();
        out.resize(at + DTProjectRecordSize, 0);
        // Good only until the next append, which may move the vector's storage. All fields of the
        // record must be set before the points are written below.
        uint8_t* rec = out.data() + at;
        auto put32 = [rec](size_t offset, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                rec[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        };
        put32(0, static_cast<uint32_t>(e.kind));
        put32(4, static_cast<uint32_t>(e.unit));
        // A longer name is cut to leave at least one unit of the field at the zero it was filled
        // with.
        const size_t units = std::min(e.name.size(), DTProjectNameUnits - 1);
        for (size_t i = 0; i < units; ++i) {
            rec[8 + 2 * i] = static_cast<uint8_t>(e.name[i]);
            rec[9 + 2 * i] = static_cast<uint8_t>(e.name[i] >> 8);
        }
        put32(520, static_cast<uint32_t>(e.fill));
        put32(524, static_cast<uint32_t>(e.lineCap));
        put32(528, e.penWeight);
        put32(532, e.color);
        put32(536, e.textSize);
        put32(540, e.textColor);
        put32(544, static_cast<uint32_t>(e.points.size()));
        put32(548, static_cast<uint32_t>(e.labelX));
        put32(552, static_cast<uint32_t>(e.labelY));
        for (const DTProjectPoint& p : e.points) {
            wr.F32(p.x);
            wr.F32(p.y);
        }
        wr.String(e.font);
        if (e.kind == lensmark::kToolCodeClipart) {
            wr.String(e.file);
            wr.F32(e.scaleX);
            wr.F32(e.scaleY);
        }
        if (e.kind == lensmark::kToolCodeText)
            wr.String(e.text);
    }
}

// Reads the size and depth from the fixed places of a bitmap header and works out how many bytes
// the rows take. The outputs are set only once every check has passed.
bool DTReadBitmapHeaders(const uint8_t* data, size_t size, int32_t* width, int32_t* height, uint64_t* pixelBytes,
                         std::string* problem)
{
    if (!data || size < DTBitmapHeadersSize)
        return Refuse(problem, "the picture header is cut off");
    const int32_t w = static_cast<int32_t>(Reader::Load32(data + 18));
    const int32_t h = static_cast<int32_t>(Reader::Load32(data + 22));
    const uint32_t bits = Reader::Load16(data + 28);
    if (w <= 0 || h <= 0)
        return Refuse(problem, "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Refuse(problem, "the picture has " + std::to_string(bits) + " bits per pixel");
    // ((bits x width + 31) / 32 x 4) x height; the row fits in 64 bits
    // (below 2^45), the product may not.
    const uint64_t row = (static_cast<uint64_t>(bits) * static_cast<uint64_t>(w) + 31) / 32 * 4;
    if (row > std::numeric_limits<uint64_t>::max() / static_cast<uint64_t>(h))
        return Refuse(problem, "the picture's rows are beyond the file");
    *width = w;
    *height = h;
    *pixelBytes = row * static_cast<uint64_t>(h);
    return true;
}

bool DTReadProjectBody(const uint8_t* data, size_t size, DTProject& project, std::string* problem)
{
    Reader r(data, size);
    const uint8_t* head;
    if (!r.Take(DTProjectHeaderSize, &head))
        return Refuse(problem, "the project header is cut off");
    const double scale = Reader::LoadF64(head + 8);
    const double magnification = Reader::LoadF64(head + 16);
    const int32_t count = static_cast<int32_t>(Reader::Load32(head + 24));
    if (!std::isfinite(scale) || !(scale > 0))
        return Refuse(problem, "the scale is not a positive number");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(magnification >= MagnificationMin && magnification <= MagnificationMax))
        return Refuse(problem, "the magnification is not between 0.000001 and 1000000");
    // Every element takes at least one record, so this bounds the count, and with it the resize
    // below, by the size of the input.
    if (count < 0 || static_cast<uint64_t>(count) > r.Left() / DTProjectRecordSize)
        return Refuse(problem, "the element count " + std::to_string(count) + " is more than the file holds");
    project.scale = scale;
    project.magnification = magnification;
    project.elements.clear();
    project.elements.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < project.elements.size(); ++i)
        if (!ReadElement(r, project.elements[i]))
            return Refuse(problem, "element " + std::to_string(i + 1) + " of " + std::to_string(count) + " is damaged");
    // The elements must use up the input exactly; bytes left over mean that the count or a length
    // does not fit the data.
    if (r.Left() != 0)
        return Refuse(problem, std::to_string(r.Left()) + " bytes follow the last element");
    return true;
}

bool DTReadProject(const uint8_t* data, size_t size, DTProject& project, std::string* problem)
{
    uint64_t pixelBytes = 0;
    if (!DTReadBitmapHeaders(data, size, &project.width, &project.height, &pixelBytes, problem))
        return false;
    // Cannot wrap below zero, since DTReadBitmapHeaders has refused anything shorter than the
    // headers.
    const size_t left = size - DTBitmapHeadersSize;
    if (pixelBytes > left)
        return Refuse(problem, "the picture's rows are beyond the file");
    // The cast loses nothing, because the byte count has just been found no larger than a size_t.
    const size_t skip = static_cast<size_t>(pixelBytes);
    return DTReadProjectBody(data + DTBitmapHeadersSize + skip, left - skip, project, problem);
}

// Accepts a letter, a colon and a slash of either kind, such as "C:\" or "c:/a". "C:a" is refused,
// since it is relative to the drive's current folder.
bool DTIsDriveLetterPath(const std::u16string& path)
{
    if (path.size() < 3)
        return false;
    const char16_t d = path[0];
    const bool letter = (d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z');
    return letter && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
}
