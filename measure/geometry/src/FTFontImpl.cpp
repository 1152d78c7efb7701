/*
 * Loads a font file through FreeType, keeps its glyphs in a table by UTF-16 unit, and draws or
 * measures text with them. Open passes a stream to Load, which creates the face and the line
 * metrics that later glyph offsets depend on. Draw and MeasureText fetch glyphs through
 * DrawableGlyph, GetGlyph, FindGlyph and LoadGlyph, which renders a glyph on first use and copies
 * its coverage. SetTarget supplies the pixel memory that Draw writes to, four bytes a pixel. Close
 * undoes Load and empties the table.
 */
#include "FTFontImpl.h"

#include "FTPlatform.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include <emmintrin.h>

namespace {

// Rounds a 26.6 value up to whole pixels.
long Ceil26(long v) { return (v + 63) >> 6; }

// FreeType's read callback. A call with a count of 0 is a plain seek and returns a status, while
// any other call returns the number of bytes read, so 0 means success in the first case and
// failure in the second.
unsigned long ReadFromStream(FT_Stream ftStream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    FTStream* stream = static_cast<FTStream*>(ftStream->descriptor.pointer);
    if (stream->seek(stream, static_cast<long>(offset), FTSeekSet) < 0)
        return count ? 0 : 1;  // a pure seek reports failure as non-zero
    if (!count)
        return 0;
    return static_cast<unsigned long>(stream->read(stream, buffer, 1, count));
}

unsigned char Min255(unsigned v) { return static_cast<unsigned char>(v > 255 ? 255 : v); }

// Blends `n` pixels of colour (b, g, r, 255) into dst by the coverage bytes.
void BlendRow(unsigned char* dst, const unsigned char* cover, int n, unsigned char b, unsigned char g, unsigned char r)
{
    // Bytes are widened to 16-bit lanes, where the largest product, 255 * 255 = 65025, still fits
    // unsigned. Colour 200 over 100 at coverage 128 gives (100 * 127 >> 8) + (200 * 128 >> 8) = 49
    // + 100 = 149.
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    // _mm_set_epi16 takes the highest lane first, so in memory order this reads b, g, r, 255,
    // twice.
    const __m128i colour = _mm_set_epi16(255, r, g, b, 255, r, g, b);
    const __m128i full = _mm_set1_epi16(255);
    for (; i + 4 <= n; i += 4) {
        // Unaligned load and store, because a run can start at any pixel of a row.
        __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i * 4));
        __m128i lo = _mm_unpacklo_epi8(target, zero);
        __m128i hi = _mm_unpackhi_epi8(target, zero);
        __m128i aLo = _mm_set_epi16(cover[i + 1], cover[i + 1], cover[i + 1], cover[i + 1], cover[i], cover[i],
                                    cover[i], cover[i]);
        __m128i aHi = _mm_set_epi16(cover[i + 3], cover[i + 3], cover[i + 3], cover[i + 3], cover[i + 2], cover[i + 2],
                                    cover[i + 2], cover[i + 2]);
        lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(lo, _mm_sub_epi16(full, aLo)), 8),
                           _mm_srli_epi16(_mm_mullo_epi16(colour, aLo), 8));
        hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(hi, _mm_sub_epi16(full, aHi)), 8),
                           _mm_srli_epi16(_mm_mullo_epi16(colour, aHi), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_packus_epi16(lo, hi));
    }
    // The last one to three pixels, or a whole run shorter than four, go one at a time. This loop
    // adds the two products before shifting, so a channel can come out one higher than in the loop
    // above.
    const unsigned char c[4] = {b, g, r, 255};
    for (; i < n; ++i) {
        unsigned a = cover[i];
        unsigned char* p = dst + i * 4;
        for (int k = 0; k < 4; ++k)
            p[k] = Min255((c[k] * a + p[k] * (255 - a)) >> 8);
    }
}

// Replaces the target instead of mixing with it: the colour is stored unscaled and the coverage
// becomes the alpha byte. Pixels with zero coverage are overwritten too, with alpha 0.
void WriteRow(unsigned char* dst, const unsigned char* cover, int n, unsigned char b, unsigned char g, unsigned char r)
{
    for (int i = 0; i < n; ++i) {
        dst[i * 4 + 0] = b;
        dst[i * 4 + 1] = g;
        dst[i * 4 + 2] = r;
        dst[i * 4 + 3] = cover[i];
    }
}

void FreeGlyph(FTGlyph* glyph)
{
    // FindGlyph zeroes a new glyph, so a buffer that was not filled is null here and free ignores
    // it.
    std::free(glyph->bitmap.buffer);
    std::free(glyph->pixmap.buffer);
    delete glyph;
}

}  // namespace

FTFontImpl::FTFontImpl(FT_Library library, const wchar_t* path, int size, int b, int c, unsigned char d)
    : m_library(library)
{
    // The path is copied, so the caller's string may go away. A null path stays null, and Matches
    // then refuses to share the font.
    if (path) {
        size_t n = std::wcslen(path);
        m_path = new wchar_t[n + 1];
        std::wmemcpy(m_path, path, n + 1);
    }
    std::memset(&m_description, 0, sizeof(m_description));
    m_description.lfHeight = size;
    m_description.lfWidth = b;
    m_description.lfOrientation = c;
    m_description.lfCharSet = d;
    std::memset(&m_openArgs, 0, sizeof(m_openArgs));
    std::memset(m_glyphs, 0, sizeof(m_glyphs));
}

FTFontImpl::~FTFontImpl()
{
    delete[] m_path;
    Close();
}

void FTFontImpl::Open()
{
    // A null stream leaves the font without a face.
    FTStream* stream = FTStreamFromFile(m_path ? m_path : L"", "rb");
    if (stream)
        Load(stream, true);
}

void FTFontImpl::Close()
{
    // Can run repeatedly, since each pointer is cleared after its release; Load calls it on
    // failure and the destructor calls it again. The order matters: the face reads through
    // m_ftStream, which in turn points at m_stream, so the face goes first and the stream last.
    for (FTGlyph*& glyph : m_glyphs) {
        if (glyph) {
            FreeGlyph(glyph);
            glyph = nullptr;
        }
    }
    if (m_face) {
        FT_Done_Face(m_face);
        m_face = nullptr;
    }
    std::free(m_ftStream);
    m_ftStream = nullptr;
    if (m_stream && m_ownsStream)
        m_stream->close(m_stream);
    m_stream = nullptr;
    m_ownsStream = false;
}

void FTFontImpl::Load(FTStream* stream, bool owns)
{
    // Until m_stream is set, Close does not know the stream, so this early exit has to close an
    // owned one itself.
    long pos = stream->seek(stream, 0, FTSeekCur);
    if (pos < 0) {
        if (owns)
            stream->close(stream);
        return;
    }
    m_stream = stream;
    m_ownsStream = owns;

    // Zeroed memory leaves the base pointer and the close callback null: FreeType then reads
    // through the callback, and closing the stream stays with Close.
    m_ftStream = static_cast<FT_StreamRec*>(std::calloc(1, sizeof(FT_StreamRec)));
    if (!m_ftStream) {
        Close();
        return;
    }
    m_ftStream->read = &ReadFromStream;
    m_ftStream->descriptor.pointer = stream;
    m_ftStream->pos = static_cast<unsigned long>(pos);
    long end = stream->seek(stream, 0, FTSeekEnd);
    m_ftStream->size = end > pos ? static_cast<unsigned long>(end - pos) : 0;
    stream->seek(stream, pos, FTSeekSet);

    m_openArgs.flags = FT_OPEN_STREAM;
    m_openArgs.stream = m_ftStream;
    // Face 0 is the first one in the file. Failure clears m_face so that Close does not release a
    // face that was not created.
    if (FT_Open_Face(m_library, &m_openArgs, 0, &m_face)) {
        m_face = nullptr;
        Close();
        return;
    }

    if (m_face->face_flags & FT_FACE_FLAG_SCALABLE) {
        // Sizes are in 1/64 point, hence the factor 64. Zero resolutions mean 72 dpi, where a
        // point equals a pixel, and if one of the two sizes is 0 FreeType uses the other for both.
        if (FT_Set_Char_Size(m_face, m_description.lfHeight * 64, m_description.lfWidth * 64, 0, 0)) {
            Close();
            return;
        }
        m_scale = m_face->size->metrics.y_scale;
        // Font units times the 16.16 scale give 26.6 pixels, rounded up here. The bounding box
        // covers the whole face, so the line height fits its tallest and deepest glyphs. With yMax
        // at 12 pixels and yMin at -3, the height is 12 + 3 + 1 = 16.
        m_ascent = static_cast<int>(Ceil26(FT_MulFix(m_face->bbox.yMax, m_scale)));
        m_descent = static_cast<int>(Ceil26(FT_MulFix(m_face->bbox.yMin, m_scale)));
        m_height = m_ascent - m_descent + 1;
        m_underlineThickness = static_cast<int>(FT_MulFix(m_face->underline_thickness, m_scale) >> 6);
    } else {
        // A bitmap face without any strike has nothing to draw with.
        if (m_face->num_fixed_sizes < 1) {
            Close();
            return;
        }
        // For a bitmap face lfWidth picks the strike by index, clamped to the range: with three
        // strikes, 5 becomes 2 and -1 becomes 0.
        int b = m_description.lfWidth;
        if (b >= m_face->num_fixed_sizes)
            b = m_face->num_fixed_sizes - 1;
        if (b < 0)
            b = 0;
        m_fixedSizeIndex = b;
        const FT_Bitmap_Size& strike = m_face->available_sizes[b];
        FT_Set_Pixel_Sizes(m_face, strike.height, strike.width);
        m_ascent = m_height = strike.height;
        m_descent = 0;
        m_underlineThickness = m_face->underline_thickness >> 6;
    }
    // Thin lines are cut to 0 by the shift, for example 40/64 of a pixel, and are raised to one
    // pixel.
    if (m_underlineThickness < 1)
        m_underlineThickness = 1;
    m_kerning = (m_face->face_flags & FT_FACE_FLAG_KERNING) != 0;

    if (m_face->family_name)
        FTAnsiToFaceName(m_face->family_name, m_description.lfFaceName, 32);
}

bool FTFontImpl::Matches(const wchar_t* path, int size, int b, int c, unsigned char d) const
{
    // Load changes nothing in the description but the face name, so these fields still hold the
    // constructor's values. The path is compared exactly, including case.
    if (size != m_description.lfHeight || b != m_description.lfWidth || c != m_description.lfOrientation ||
        d != m_description.lfCharSet)
        return false;
    if (!m_path || !path)
        return false;
    size_t n = std::wcslen(m_path);
    return std::wcslen(path) == n && std::wmemcmp(path, m_path, n) == 0;
}

void FTFontImpl::GetDescription(FTLogFontW* out)
{
    if (out)
        std::memcpy(out, &m_description, sizeof(m_description));
}

FTGlyph* FTFontImpl::GetGlyph(wchar_t code)
{
    // The table covers the UTF-16 code units 0 to 0xFFFE; anything else
    // (0xFFFF, or a wider wchar_t value) has no glyph.
    unsigned long unit = static_cast<unsigned long>(code);
    // The cast makes a negative wchar_t a huge number, so this one test covers both ends of the
    // table.
    if (unit >= GlyphTableSize)
        return nullptr;
    if (m_glyphs[unit])
        return m_glyphs[unit];
    return FindGlyph(static_cast<unsigned>(unit), FTGlyphMetrics | FTGlyphCoverage);
}

FTGlyph* FTFontImpl::FindGlyph(unsigned code, unsigned wanted)
{
    FTGlyph* glyph = m_glyphs[code];
    if (!glyph) {
        // The entry joins the table before it is loaded. If LoadGlyph then fails, it stays there
        // with nothing stored, and Close frees it like the others.
        glyph = new (std::nothrow) FTGlyph;
        if (!glyph)
            return nullptr;
        std::memset(glyph, 0, sizeof(*glyph));
        glyph->code = static_cast<unsigned short>(code);
        m_glyphs[code] = glyph;
    }
    // `stored` has a bit for each part already loaded, so FreeType is called only when a wanted
    // part is missing.
    if ((glyph->stored & wanted) == wanted)
        return glyph;
    return LoadGlyph(code, glyph, wanted) ? glyph : nullptr;
}

bool FTFontImpl::LoadGlyph(unsigned code, FTGlyph* glyph, unsigned wanted)
{
    if (!m_face)
        return false;
    // FreeType uses index 0 for a character the face lacks, so 0 can also stand for "not looked up
    // yet".
    if (glyph->index == 0) {
        glyph->index = FT_Get_Char_Index(m_face, code);
        if (glyph->index == 0)
            glyph->index = FT_Get_Char_Index(m_face, '?');  // drawn as the face's question mark
        if (glyph->index == 0)
            return false;
    }
    if (FT_Load_Glyph(m_face, glyph->index, FT_LOAD_NO_HINTING))
        return false;

    FT_GlyphSlot slot = m_face->glyph;
    bool scalable = (m_face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
    if ((wanted & FTGlyphMetrics) && !(glyph->stored & FTGlyphMetrics)) {
        // Values are 26.6 pixels: bearings round down, extents round up. A horiBearingY of 700
        // gives maxy 10, and a height of 650 gives 11 rows, so miny is -1. With an ascent of 12,
        // yoffset is 2, the rows left free above the glyph.
        const FT_Glyph_Metrics& m = slot->metrics;
        glyph->minx = static_cast<int>(m.horiBearingX >> 6);
        glyph->maxy = static_cast<int>(m.horiBearingY >> 6);
        glyph->miny = glyph->maxy - static_cast<int>(Ceil26(m.height));
        if (scalable) {
            glyph->maxx = glyph->minx + static_cast<int>(Ceil26(m.width));
            glyph->yoffset = m_ascent - glyph->maxy;
        } else {
            glyph->maxx = glyph->minx + static_cast<int>(Ceil26(m.horiAdvance));
            // Glyphs of a bitmap face are placed from the top of the line, without a bearing.
            glyph->yoffset = 0;
        }
        glyph->advance = static_cast<int>(Ceil26(m.horiAdvance));
        glyph->stored |= FTGlyphMetrics;
    }

    if ((wanted & FTGlyphCoverage) && !(glyph->stored & FTGlyphCoverage)) {
        // FT_Load_Glyph has just filled the slot with this glyph. The slot is reused by the next
        // load, so the pixels are copied out below.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
            return false;
        // Coverage is drawn a byte a pixel. A monochrome bitmap holds eight
        // pixels a byte and is spread out first; scalable faces have them too
        // where they carry embedded strikes, which rendering leaves as they are.
        const FT_Bitmap& src = slot->bitmap;
        const bool mono = src.pixel_mode == FT_PIXEL_MODE_MONO;
        FTBitmap& map = glyph->pixmap;
        map.rows = src.rows;
        map.width = src.width;
        // A 10-pixel monochrome row with a source pitch of 2 becomes 16 bytes; width stays 10, and
        // Draw reads no further than that.
        map.pitch = mono ? src.pitch * 8 : src.pitch;
        map.num_grays = src.num_grays;
        map.pixel_mode = src.pixel_mode;
        map.palette_mode = src.palette_mode;
        map.palette = src.palette;
        map.buffer = nullptr;
        // A glyph without rows, such as a space, keeps a null buffer. It draws nothing but still
        // advances the pen.
        if (map.rows) {
            size_t bytes = static_cast<size_t>(map.pitch) * map.rows;
            map.buffer = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
            if (!map.buffer)
                return false;
            for (unsigned j = 0; j < map.rows; ++j) {
                const unsigned char* from = src.buffer + static_cast<ptrdiff_t>(j) * src.pitch;
                unsigned char* to = map.buffer + static_cast<size_t>(j) * map.pitch;
                if (!mono) {
                    std::memcpy(to, from, static_cast<size_t>(src.pitch));
                } else {
                    // The top bit is the leftmost pixel: 0xA0 becomes FF 00 FF and then five zero
                    // bytes.
                    for (int k = 0; k < src.pitch; ++k)
                        for (int bit = 0; bit < 8; ++bit)
                            to[k * 8 + bit] = (from[k] & (0x80 >> bit)) ? 0xFF : 0x00;
                }
            }
        }
        // Set after the copy has succeeded, so an allocation failure does not mark missing
        // coverage as present.
        glyph->stored |= FTGlyphCoverage;
    }
    // The slot belongs to the face and is shared by its glyphs, so its contents change with the
    // next load. In the glyph it serves as the mark of a completed load.
    glyph->slot = slot;
    return true;
}

FTGlyph* FTFontImpl::DrawableGlyph(wchar_t code)
{
    // GetGlyph may return an entry whose load failed earlier. Its slot is still null, which
    // filters it out here.
    FTGlyph* glyph = GetGlyph(code);
    return glyph && glyph->slot ? glyph : nullptr;
}

int FTFontImpl::ClampCount(const wchar_t* text, int count) const
{
    size_t len = std::wcslen(text);
    int n = len > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(len);
    // Zero, a negative count or one beyond the end means the whole string: for "Hello", 3 stays 3,
    // while 0 and 9 become 5. The text must be terminated even when a count is given.
    if (count > n || count < 1)
        count = n;
    return count;
}

int FTFontImpl::Kerning(unsigned previous, unsigned index) const
{
    FT_Vector delta;
    // Callers test m_kerning first, which Load sets from the face. The result is in whole pixels,
    // and a delta.x of -128 moves the pen 2 pixels left.
    if (FT_Get_Kerning(m_face, previous, index, FT_KERNING_DEFAULT, &delta))
        return 0;
    return static_cast<int>(delta.x >> 6);
}

// Draws a single row and clips it itself, so x may be negative. Setting all four bytes to 255
// gives opaque white, whatever the text colour.
void FTFontImpl::Underline(int x, int y, int advance)
{
    if (y < 0 || y >= m_targetHeight)
        return;
    int from = x < 0 ? 0 : x;
    int to = x + advance > m_width ? m_width : x + advance;
    if (to > from)
        std::memset(m_pixels + static_cast<ptrdiff_t>(y) * m_pitch + from * 4, 255, static_cast<size_t>(to - from) * 4);
}

// The common loop of both drawing calls; Blend selects mixing or overwriting at compile time. The
// result is the number of characters consumed, `&` marks included.
template <bool Blend>
int FTFontImpl::Draw(const wchar_t* text, int count, int x, int y)
{
    if (!text)
        return 0;
    count = ClampCount(text, count);
    int pen = 0;
    int lineOffset = 0;
    unsigned previous = 0;
    bool escape = false;
    bool clip = m_options.clip > 0;
    // Local copies: a colour set by the callback lasts for the following characters of this call
    // but leaves SetColor's values alone.
    unsigned char r = m_red, g = m_green, b = m_blue;

    for (int i = 0; i < count; ++i) {
        // Taken before `escape` is cleared: in "&Open" the '&' sets the flag and is skipped, and
        // the 'O' then finds it set and is underlined.
        bool underline = escape;
        wchar_t ch = text[i];
        // '&' marks the next character as the mnemonic; "&&" is a plain '&'.
        if (ch == L'&' && !escape) {
            escape = true;
            continue;
        }
        escape = false;

        FTGlyph* glyph = DrawableGlyph(ch);
        if (!glyph)
            continue;
        // A line break also resets `previous`, so no kerning is applied across lines. The blending
        // variant does not break lines.
        if (!Blend && ch == L'\n') {
            previous = 0;
            pen = 0;
            lineOffset += m_height;
            continue;
        }
        if (m_kerning && previous && glyph->index)
            pen += Kerning(previous, glyph->index);

        int gx = x + pen;
        int gy = y + lineOffset;
        // With clipping on, drawing stops at the first character whose full advance does not fit,
        // and its index is returned so the caller can continue from there. On a target 100 wide, a
        // pen at 95 with an advance of 8 stops.
        if (clip && (gx >= m_width || gx + glyph->advance > m_width))
            return i;
        if (m_colorCallback)
            m_colorCallback(i, gx, gy, glyph->advance, 12, &r, &g, &b, m_userData);

        // Clipped on all four sides: text placed partly outside the target
        // (a label dragged past the left or top edge) writes only inside it.
        const FTBitmap& map = glyph->pixmap;
        // `left` and `right` bound the visible glyph columns. A glyph at -3 skips its first 3
        // columns; one 10 wide at 95 on a target of 100 keeps columns 0 to 4.
        int left = gx < 0 ? -gx : 0;
        int right = static_cast<int>(map.width);
        if (gx + right > m_width)
            right = m_width - gx;
        bool rowWritten = false;
        for (int j = 0; j < static_cast<int>(map.rows); ++j) {
            int row = gy + glyph->yoffset + j;
            // Rows run downwards, so once one is below the target the rest are too. A row above it
            // may still be followed by visible ones.
            if (row >= m_targetHeight)
                break;
            if (row < 0)
                continue;
            // Set even when no column is visible, because Underline clips its own horizontal
            // range, which follows the advance and not the bitmap.
            rowWritten = true;
            if (right <= left)
                continue;
            unsigned char* dst = m_pixels + static_cast<ptrdiff_t>(row) * m_pitch + (gx + left) * 4;
            const unsigned char* cover = map.buffer + static_cast<ptrdiff_t>(j) * map.pitch + left;
            if (Blend)
                BlendRow(dst, cover, right - left, b, g, r);
            else
                WriteRow(dst, cover, right - left, b, g, r);
        }
        if (underline && rowWritten)
            Underline(gx, gy + m_ascent + m_underlineThickness, glyph->advance);

        pen += glyph->advance;
        previous = glyph->index;
    }
    return count;
}

int FTFontImpl::DrawText(const wchar_t* text, int count, int x, int y) { return Draw<false>(text, count, x, y); }

int FTFontImpl::DrawTextBlended(const wchar_t* text, int count, int x, int y) { return Draw<true>(text, count, x, y); }

void FTFontImpl::SetTarget(unsigned char* pixels, int width, int height, int pitch)
{
    // The memory stays the caller's and must remain valid while text is drawn. Before the first
    // call the target is 0 by 0, and row clipping keeps Draw away from the null pointer.
    m_pixels = pixels;
    m_width = width;
    m_targetHeight = height;
    m_pitch = pitch;
}

void FTFontImpl::MeasureText(const wchar_t* text, int count, int* width, int* height)
{
    // Null or empty text measures 0 wide and one line high.
    int h = m_height;
    int widest = 0;
    if (text) {
        count = ClampCount(text, count);
        int pen = 0;
        unsigned previous = 0;
        bool escape = false;
        for (int i = 0; i < count; ++i) {
            wchar_t ch = text[i];
            // Skips '&' marks and applies kerning as Draw does, so that the measured width agrees
            // with the drawn one.
            if (ch == L'&' && !escape) {
                escape = true;
                continue;
            }
            escape = false;
            FTGlyph* glyph = DrawableGlyph(ch);
            if (!glyph)
                continue;
            if (ch == L'\n') {
                pen = 0;
                previous = 0;
                h += m_height;
                continue;
            }
            if (m_kerning && previous && glyph->index)
                pen += Kerning(previous, glyph->index);
            pen += glyph->advance;
            // Keeps the longest line: with advances of 8 and no kerning, "ab\nabc" gives 16 and
            // then 24, so the result is 24 wide and two lines high.
            if (pen > widest)
                widest = pen;
            previous = glyph->index;
        }
    }
    if (width)
        *width = widest;
    if (height)
        *height = h;
}

void FTFontImpl::SetOptions(const FTFontOptions* options)
{
    // GetOptions hands out a pointer to m_options, so a caller may pass that same object back; it
    // is then already up to date. Null keeps the current options.
    if (options && options != &m_options)
        m_options = *options;
}

int FTFontImpl::SetUserData(int value)
{
    // Returning the old value lets a caller restore it afterwards.
    int previous = m_userData;
    m_userData = value;
    return previous;
}

void FTFontImpl::SetColor(unsigned char r, unsigned char g, unsigned char b)
{
    m_red = r;
    m_green = g;
    m_blue = b;
}
