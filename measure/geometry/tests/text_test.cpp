/*
 * Checks text measuring and drawing, the font cache and memory streams with a real font and files
 * written on the spot. FTFontFactory hands out FTFont pointers that it owns, and the drawing tests
 * give a font a Canvas as target before writing on it. Widths are compared with ReferenceMeasure,
 * which asks FreeType directly, and pixels with the canvas contents. Missing font files are
 * reported to a global list, so the cache test that reads the list clears it first.
 */
#include "measure/geometry/FTFontFactory.h"
#include "measure/geometry/FTStream.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define SANS_FILE LENSMARK_FONT_DIR "/DejaVuSans.ttf"

namespace {

// A wide literal next to a narrow one makes the whole string wide, so the file name is written
// once for both FreeType and the factory.
const wchar_t* const Sans = L"" SANS_FILE;

// The handler is a plain function pointer with no room for context, so the paths go into a global.
std::vector<std::wstring> g_missing;
void RecordMissing(const wchar_t* path) { g_missing.push_back(path); }

// No test ever waits on a message box.
class QuietMissingFiles : public ::testing::Environment {
public:
    void SetUp() override { FTSetFileMissingHandler(&RecordMissing); }
};
::testing::Environment* const g_quiet = ::testing::AddGlobalTestEnvironment(new QuietMissingFiles);

// Width of a line from FreeType directly: whole-pixel advances (rounded up,
// unhinted) plus kerning, the way the labels lay out text.
class ReferenceMeasure {
public:
    explicit ReferenceMeasure(int pixels)
    {
        FT_Init_FreeType(&m_lib);
        // The size is in 1/64 points, and at 72 dpi a point is a pixel, so `pixels` comes out as
        // the em size in pixels.
        if (FT_New_Face(m_lib, SANS_FILE, 0, &m_face) == 0)
            FT_Set_Char_Size(m_face, pixels * 64, 0, 72, 72);
        else
            m_face = nullptr;
    }
    ~ReferenceMeasure()
    {
        if (m_face)
            FT_Done_Face(m_face);
        FT_Done_FreeType(m_lib);
    }
    bool ok() const { return m_face != nullptr; }
    int Width(const wchar_t* text) const
    {
        long pen = 0;
        FT_UInt previous = 0;
        for (; *text; ++text) {
            FT_UInt index = FT_Get_Char_Index(m_face, FT_ULong(*text));
            FT_Fixed advance = 0;
            FT_Get_Advance(m_face, index, FT_LOAD_NO_HINTING, &advance);  // 16.16
            // Kerning applies between two glyphs the face has; index 0 means a missing one. The
            // result is in 1/64 pixels, hence the shift by 6.
            if (previous && index && FT_HAS_KERNING(m_face)) {
                FT_Vector k;
                FT_Get_Kerning(m_face, previous, index, FT_KERNING_DEFAULT, &k);
                pen += k.x >> 6;
            }
            // Rounds a 16.16 value up to whole pixels: 9.25 becomes 10, an exact 9 stays 9.
            pen += (advance + 0xFFFF) >> 16;
            previous = index;
        }
        return int(pen);
    }
    int Kerning(wchar_t a, wchar_t b) const
    {
        FT_Vector k{0, 0};
        FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, a), FT_Get_Char_Index(m_face, b), FT_KERNING_DEFAULT, &k);
        return int(k.x >> 6);
    }

private:
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
};

// A BGRA picture with a target window inside it; everything outside the
// window is a canary that drawing must leave alone.
struct Canvas {
    static constexpr unsigned char Canary = 0x5A;
    // px is sized from outerW and outerH, so they must stay declared before it: members are
    // initialised in declaration order.
    int outerW, outerH, left, top, w, h;
    std::vector<unsigned char> px;

    Canvas(int width, int height, int margin = 0)
        : outerW(width + 2 * margin), outerH(height + 2 * margin), left(margin), top(margin), w(width), h(height),
          px(size_t(outerW) * outerH * 4, Canary)
    {
        // Clears just the window and leaves the canary in the margin. Canvas(50, 30, 8) is 66 by
        // 46 in all.
        for (int y = 0; y < h; ++y)
            std::memset(&px[Offset(0, y)], 0, size_t(w) * 4);
    }
    // Coordinates count from the window's corner and may go down to minus the margin. With width
    // 50 and margin 8, (0, 0) is at (8 * 66 + 8) * 4 = 2144.
    size_t Offset(int x, int y) const { return (size_t(y + top) * outerW + size_t(x + left)) * 4; }
    // The row step is that of the whole picture, so each row of the target skips the margins.
    void Target(FTFont* f) { f->SetTarget(&px[Offset(0, 0)], w, h, outerW * 4); }
    const unsigned char* At(int x, int y) const { return &px[Offset(x, y)]; }
    bool OutsideUntouched() const
    {
        for (int y = -top; y < outerH - top; ++y)
            for (int x = -left; x < outerW - left; ++x)
                if ((x < 0 || y < 0 || x >= w || y >= h))
                    for (int k = 0; k < 4; ++k)
                        if (At(x, y)[k] != Canary)
                            return false;
        return true;
    }
    int InkCount() const
    {
        int n = 0;
        // Ink means a nonzero alpha byte, as the window starts out all zero.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += At(x, y)[3] != 0;
        return n;
    }
    // Leftmost and rightmost column, lowest and highest row with ink.
    bool InkBox(int* x0, int* x1, int* y0, int* y1) const
    {
        *x0 = w, *x1 = -1, *y0 = h, *y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y)[3]) {
                    *x0 = std::min(*x0, x), *x1 = std::max(*x1, x);
                    *y0 = std::min(*y0, y), *y1 = std::max(*y1, y);
                }
        return *x1 >= 0;
    }
    // The fixture sets a dark text colour, so opaque white can only come from the underline.
    bool White(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
    }
};

class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The font belongs to the factory member and lives as long as the fixture, so the tests do
        // not release it. A failed assertion here keeps the test body from running.
        font = factory.GetFont(Sans, 16, 0, 0, 0);
        ASSERT_NE(font, nullptr) << "fonts-dejavu-core must be installed";
        font->SetColor(10, 20, 30);
    }
    int Width(const wchar_t* text, int count = -1)
    {
        // Starts at -1, so a size that was not written cannot pass for a measured zero.
        int w = -1, h = -1;
        font->MeasureText(text, count, &w, &h);
        return w;
    }
    int Height(const wchar_t* text)
    {
        int w = -1, h = -1;
        font->MeasureText(text, -1, &w, &h);
        return h;
    }

    FTFontFactory factory;
    FTFont* font = nullptr;
};

}  // namespace

TEST_F(TextTest, WidthsAgreeWithFreeType)
{
    ReferenceMeasure ref(16);
    ASSERT_TRUE(ref.ok());
    for (const wchar_t* s : {L"Hello", L"12.345 mm", L"AVATAR", L"W", L"iiii", L"0.000um", L"Ty,Yo"}) {
        // The message needs a narrow string; the samples are plain ASCII, so copying them
        // character by character loses nothing.
        EXPECT_NEAR(Width(s), ref.Width(s), 1) << std::string(s, s + std::wcslen(s));
        EXPECT_EQ(Height(s), font->GetHeight());
    }
    EXPECT_GE(font->GetHeight(), 16);
    EXPECT_LE(font->GetHeight(), 32);
    EXPECT_EQ(Width(L""), 0);
}

TEST_F(TextTest, KerningPullsAVTogether)
{
    ReferenceMeasure ref(16);
    int kern = ref.Kerning(L'A', L'V');
    ASSERT_LT(kern, 0) << "the test font kerns AV";
    EXPECT_EQ(Width(L"AV"), Width(L"A") + Width(L"V") + kern);

    // Canvas a has the pair drawn in one call. Canvas b has the V placed by hand after the full
    // width of the A, without kerning, so the right edges differ by exactly the kerning.
    Canvas a(80, 30), b(80, 30);
    a.Target(font);
    font->DrawText(L"AV", -1, 2, 2);
    b.Target(font);
    font->DrawText(L"A", -1, 2, 2);
    font->DrawText(L"V", -1, 2 + Width(L"A"), 2);
    int ax0, ax1, ay0, ay1, bx0, bx1, by0, by1;
    ASSERT_TRUE(a.InkBox(&ax0, &ax1, &ay0, &ay1));
    ASSERT_TRUE(b.InkBox(&bx0, &bx1, &by0, &by1));
    EXPECT_EQ(ax1, bx1 + kern);  // the V moved left by the kerning
}

TEST_F(TextTest, AmpersandUnderlinesTheNextCharacter)
{
    // A single '&' marks the next character and has no width, a doubled one measures as one '&',
    // and one at the end of the text adds nothing.
    EXPECT_EQ(Width(L"&File"), Width(L"File"));
    ReferenceMeasure ref(16);
    ASSERT_TRUE(ref.ok());
    EXPECT_NEAR(Width(L"A&&B"), ref.Width(L"A&B"), 1);
    EXPECT_EQ(Width(L"AB&"), Width(L"AB"));

    Canvas c(80, 40);
    c.Target(font);
    // The result counts the characters consumed, '&' included, not the glyphs drawn.
    EXPECT_EQ(font->DrawText(L"&File", -1, 0, 0), 5);
    int advF = Width(L"F");
    int row = -1;
    // Finds the underline from the top down in column 0, where the F's advance begins. The search
    // relies on white, as the letter itself is dark.
    for (int y = 0; y < c.h && row < 0; ++y)
        if (c.White(0, y))
            row = y;
    ASSERT_GE(row, 0) << "no underline";
    for (int x = 0; x < advF; ++x)
        EXPECT_TRUE(c.White(x, row)) << x;
    EXPECT_FALSE(c.White(advF, row));  // only under the F
    // Below the letters' baseline, inside the line.
    int inkBottom = 0;
    for (int y = 0; y < row; ++y)
        for (int x = 0; x < advF; ++x)
            if (c.At(x, y)[3])
                inkBottom = y;
    EXPECT_GT(row, inkBottom);
    EXPECT_LT(row, font->GetHeight());

    // "A&&B": the drawn '&' is the underlined one.
    Canvas d(80, 40);
    d.Target(font);
    // Both '&' count as consumed, though they draw one glyph.
    EXPECT_EQ(font->DrawText(L"A&&B", -1, 0, 0), 4);
    int to = Width(L"A&&");  // "&&" is one drawn '&'
    // The underline should span [from, to), the advance of the drawn '&'. The row found above
    // still holds, as font and y are the same.
    int from = to - Width(L"&&");
    EXPECT_TRUE(d.White(from, row));
    EXPECT_TRUE(d.White(to - 1, row));
    EXPECT_FALSE(d.White(from - 1, row));
    EXPECT_FALSE(d.White(to, row));
}

TEST_F(TextTest, LineFeedStartsANewLineOnlyWhenWriting)
{
    // The widest line gives the width, and each line adds one line height.
    EXPECT_EQ(Width(L"ab\ncd"), std::max(Width(L"ab"), Width(L"cd")));
    EXPECT_EQ(Height(L"ab\ncd"), 2 * font->GetHeight());

    Canvas plain(100, 60);
    plain.Target(font);
    font->DrawText(L"ab\ncd", -1, 0, 0);
    int x0, x1, y0, y1;
    ASSERT_TRUE(plain.InkBox(&x0, &x1, &y0, &y1));
    EXPECT_GE(y1, font->GetHeight());  // cd sits one line lower
    EXPECT_LT(x1, std::max(Width(L"ab"), Width(L"cd")));

    Canvas blended(100, 60);
    blended.Target(font);
    font->DrawTextBlended(L"ab\ncd", -1, 0, 0);
    ASSERT_TRUE(blended.InkBox(&x0, &x1, &y0, &y1));
    EXPECT_LT(y1, font->GetHeight());  // one line
    // Five characters share the line, so the ink reaches past the width of the first four and into
    // the d.
    EXPECT_GE(x1, Width(L"ab?c"));     // the line feed drawn as '?'
}

TEST_F(TextTest, ClippingAtTheRightEdge)
{
    const wchar_t* text = L"WWWWWWWWWW";
    // Counts how many W fit into the 50 pixels of the target; the bound keeps the count within the
    // text.
    int fits = 0;
    while (fits < 10 && Width(text, fits + 1) <= 50)
        ++fits;

    Canvas c(50, 30, 8);
    c.Target(font);
    // With clipping on, writing stops before the first character that would cross the edge, and
    // the result tells how many were written.
    EXPECT_EQ(font->DrawText(text, -1, 0, 0), fits);
    EXPECT_TRUE(c.OutsideUntouched());

    // With clip at 0 all ten characters are processed and the glyphs are cut pixel by pixel at the
    // border instead.
    FTFontOptions noClip;
    noClip.clip = 0;
    font->SetOptions(&noClip);
    EXPECT_EQ(font->GetOptions()->clip, 0);
    Canvas d(50, 30, 8);
    d.Target(font);
    EXPECT_EQ(font->DrawText(text, -1, 0, 0), 10);
    EXPECT_TRUE(d.OutsideUntouched());
    int x0, x1, y0, y1;
    ASSERT_TRUE(d.InkBox(&x0, &x1, &y0, &y1));
    EXPECT_EQ(x1, 49);  // drawn up to the edge, cut there
}

TEST_F(TextTest, NothingIsWrittenOutsideTheTarget)
{
    FTFontOptions noClip;
    noClip.clip = 0;
    font->SetOptions(&noClip);
    // The near cases start at most 20 pixels outside, less than the margin of 24, so a stray write
    // lands on the canary where it can be seen.
    const struct {
        const char* where;
        int x, y;
    } cases[] = {
        {"left", -9, 5},  {"above", 3, -12},      {"below", 3, 30},
        {"right", 70, 5}, {"top left", -20, -15}, {"far outside", -500, 900},
    };
    for (auto c : cases) {
        for (bool blend : {false, true}) {
            SCOPED_TRACE(std::string(c.where) + (blend ? " blended" : ""));
            Canvas canvas(100, 40, 24);
            canvas.Target(font);
            if (blend)
                font->DrawTextBlended(L"&Mg&&Wy", -1, c.x, c.y);
            else
                font->DrawText(L"&Mg&&Wy", -1, c.x, c.y);
            EXPECT_TRUE(canvas.OutsideUntouched());
            // All but the far case overlap the target and must leave some ink, otherwise drawing
            // nothing at all would pass.
            if (c.x > -100 && c.y < 100) {
                EXPECT_GT(canvas.InkCount(), 0);
            }
        }
    }
}

TEST_F(TextTest, CountAndMissingGlyphs)
{
    Canvas c(200, 30);
    c.Target(font);
    // The count includes the '&', so just a and b are drawn. A count beyond the end stops at the
    // terminator, and 0 works like -1: the whole text.
    EXPECT_EQ(font->DrawText(L"&abc", 3, 0, 0), 3);
    EXPECT_EQ(font->DrawText(L"abc", 99, 0, 0), 3);
    EXPECT_EQ(font->DrawText(L"abc", -1, 0, 0), 3);
    EXPECT_EQ(font->DrawText(L"abc", 0, 0, 0), 3);
    EXPECT_EQ(Width(L"&abc", 3), Width(L"ab"));

    EXPECT_EQ(font->GetGlyph(wchar_t(0xFFFF)), nullptr);
    EXPECT_EQ(Width(L"\xFFFF"), 0);
    // No glyph: drawn as the face's '?', per UTF-16 unit.
    EXPECT_EQ(Width(L"\x4E00"), Width(L"?"));
    // A surrogate pair is two units, and each is drawn as its own '?'.
    EXPECT_EQ(Width(L"\xD83D\xDE00"), Width(L"??"));
    ASSERT_NE(font->GetGlyph(L'x'), nullptr);
    // A second request returns the same glyph object, not a new one.
    EXPECT_EQ(font->GetGlyph(L'x'), font->GetGlyph(L'x'));
}

namespace {
struct CallbackLog {
    std::vector<int> index, x, advance, kind, user;
};
// The callback receives no pointer for context, only an int, so it records into a global that the
// test resets first.
CallbackLog g_log;
int TurnRedFromSecond(int index, int x, int, int advance, int kind, unsigned char* r, unsigned char* g,
                      unsigned char* b, int user)
{
    g_log.index.push_back(index);
    g_log.x.push_back(x);
    g_log.advance.push_back(advance);
    g_log.kind.push_back(kind);
    g_log.user.push_back(user);
    // Writes red through the pointers once, at the second character. The third call leaves the
    // colour alone, so a red third H shows that the change lasts.
    if (index == 1)
        *r = 255, *g = 0, *b = 0;
    return 0;
}
}  // namespace

TEST_F(TextTest, ColourCallbackChangesTheFollowingCharacters)
{
    g_log = CallbackLog();
    font->SetColorCallback(&TurnRedFromSecond);
    // Returns the previous value, which is 0 for a new font.
    EXPECT_EQ(font->SetUserData(77), 0);
    Canvas c(120, 30);
    c.Target(font);
    font->DrawText(L"HHH", -1, 4, 0);
    ASSERT_EQ(g_log.index.size(), 3u);
    int adv = Width(L"H");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_log.index[i], i);
        // There is no kerning between two H, so each starts one advance after the last, counted
        // from x = 4.
        EXPECT_EQ(g_log.x[i], 4 + i * adv);
        EXPECT_EQ(g_log.advance[i], adv);
        EXPECT_EQ(g_log.kind[i], 12);
        EXPECT_EQ(g_log.user[i], 77);
    }
    // Each H's inked pixels carry the colour of its turn.
    for (int i = 0; i < 3; ++i) {
        // Guards against an empty check: without a fully covered pixel the colour comparisons
        // below would not run at all.
        bool seen = false;
        for (int y = 0; y < c.h; ++y)
            for (int x = 4 + i * adv; x < 4 + (i + 1) * adv; ++x)
                if (c.At(x, y)[3] == 255) {
                    seen = true;
                    // Bytes are in BGRA order, so index 2 is red and index 0 is blue. The first H
                    // keeps the fixture's 10 and 30.
                    EXPECT_EQ(c.At(x, y)[2], i == 0 ? 10 : 255) << i;
                    EXPECT_EQ(c.At(x, y)[0], i == 0 ? 30 : 0) << i;
                }
        EXPECT_TRUE(seen) << i;
    }
    font->SetColorCallback(nullptr);
}

TEST_F(TextTest, BlendingMixesCoverageIntoTheTarget)
{
    // A glyph wide enough for the four-pixel form with a remainder for the
    // single-pixel form.
    wchar_t ch = 0;
    FTGlyph* glyph = nullptr;
    for (wchar_t candidate : {L'W', L'M', L'm', L'H', L'O', L'@', L'w', L'N'}) {
        glyph = font->GetGlyph(candidate);
        ASSERT_NE(glyph, nullptr);
        // A width of 15, for example, gives 12 pixels to the four-pixel form and 3 to the
        // single-pixel form, so both are checked.
        if (glyph->pixmap.width > 4 && glyph->pixmap.width % 4 != 0) {
            ch = candidate;
            break;
        }
    }
    ASSERT_NE(ch, 0);
    const wchar_t text[2] = {ch, 0};
    int n = int(glyph->pixmap.width);

    // Plain drawing writes the coverage as alpha: that is the blend weight.
    Canvas cover(40, 30);
    cover.Target(font);
    font->DrawText(text, -1, 3, 2);

    Canvas c(40, 30);
    // Four different values, so a mix-up of channels would show.
    const unsigned char bg[4] = {100, 50, 200, 7};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            std::memcpy(&c.px[c.Offset(x, y)], bg, 4);
    c.Target(font);
    font->SetColor(250, 128, 0);
    font->DrawTextBlended(text, -1, 3, 2);

    // The colour set above in BGRA order, with an alpha of 255 that is blended like the other
    // channels.
    const unsigned colour[4] = {0, 128, 250, 255};
    int rows = int(glyph->pixmap.rows);
    for (int j = 0; j < rows; ++j) {
        // yoffset leads from the top of the line to the first row of the glyph's map; the map
        // itself starts at the pen's x.
        int y = 2 + glyph->yoffset + j;
        for (int i = 0; i < n; ++i) {
            unsigned a = cover.At(3 + i, y)[3];
            for (int k = 0; k < 4; ++k) {
                // The four-pixel form shifts both products separately and so drops two fractions,
                // the single-pixel form shifts their sum. With background 50, colour 128 and
                // weight 129 the products are 6300 and 16512: 24 + 64 = 88 against 22812 >> 8 =
                // 89.
                unsigned want = i < n - n % 4 ? std::min(255u, ((bg[k] * (255 - a)) >> 8) + ((colour[k] * a) >> 8))
                                              : std::min(255u, (colour[k] * a + bg[k] * (255 - a)) >> 8);
                ASSERT_EQ(c.At(3 + i, y)[k], want) << "pixel " << i << " row " << j << " byte " << k;
            }
        }
    }
    EXPECT_EQ(c.At(3 + n, 2 + glyph->yoffset)[0], 100);  // next to the map: untouched
}

TEST(FontCache, SharesFontsByFileAndSize)
{
    FTFontFactory factory;
    FTFont* a = factory.GetFont(Sans, 16, 0, 0, 0);
    FTFont* b = factory.GetFont(Sans, 16, 0, 0, 0);
    FTFont* big = factory.GetFont(Sans, 20, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    // Equal file and size give the same object, while another size gives a font of its own.
    EXPECT_EQ(a, b);
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, a);
    EXPECT_GT(big->GetHeight(), a->GetHeight());

    FTLogFontW lf;
    a->GetDescription(&lf);
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(a->GetFaceName())), u"DejaVu Sans");
    // A description read from a font finds the same font again when passed back with its path.
    EXPECT_EQ(factory.GetFont(Sans, &lf), a);
    EXPECT_EQ(std::wstring(a->GetFontFile()), std::wstring(Sans));

    // Another spelling of the path is another font (or none where the file
    // system minds the case).
    std::wstring upper(Sans);
    upper.replace(upper.size() - 3, 3, L"TTF");
    // May be null, which ReleaseFont accepts.
    FTFont* other = factory.GetFont(upper.c_str(), 16, 0, 0, 0);
    EXPECT_NE(other, a);
    factory.ReleaseFont(other);

    factory.ReleaseFont(nullptr);
    factory.ReleaseFont(reinterpret_cast<FTFont*>(&lf));  // not ours: ignored
    factory.ReleaseFont(a);
    factory.ReleaseFont(a);
    factory.ReleaseFont(a);  // one more than taken: already gone, ignored
    // `big` is still held: the factory closes it on destruction.
}

TEST(FontCache, ReopensAfterLastReleaseAndReportsMissingFiles)
{
    // Works on a copy, because the test deletes the file to see whether the font is really closed.
    const char* copy = "geometry_font_copy.ttf";
    const wchar_t* wcopy = L"geometry_font_copy.ttf";
    {
        FILE* in = std::fopen(SANS_FILE, "rb");
        ASSERT_NE(in, nullptr);
        FILE* out = std::fopen(copy, "wb");
        ASSERT_NE(out, nullptr);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            std::fwrite(buf, 1, n, out);
        std::fclose(in);
        std::fclose(out);
    }
    // Other tests add to this list as well, such as a request for a path in other spelling on a
    // case-sensitive file system.
    g_missing.clear();
    FTFontFactory factory;
    FTFont* a = factory.GetFont(wcopy, 16, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    // The same font again, now held twice, so it takes two releases to close it.
    EXPECT_EQ(factory.GetFont(wcopy, 16, 0, 0, 0), a);
    factory.ReleaseFont(a);
    // Still referenced once: alive and usable (the sanitizer build would
    // catch a use after free here).
    int w = 0, h = 0;
    a->MeasureText(L"still here", -1, &w, &h);
    EXPECT_GT(w, 0);
    factory.ReleaseFont(a);
    EXPECT_TRUE(g_missing.empty());
    // Released for good, the file is closed and can go; the next request
    // opens the file again and finds it missing.
    ASSERT_EQ(std::remove(copy), 0);
    // A failed request is not remembered: the second one tries the file again and reports it
    // again.
    EXPECT_EQ(factory.GetFont(wcopy, 16, 0, 0, 0), nullptr);
    EXPECT_EQ(factory.GetFont(wcopy, 16, 0, 0, 0), nullptr);
    ASSERT_EQ(g_missing.size(), 2u);  // told once per request
    EXPECT_EQ(g_missing[0], wcopy);
}

TEST(FontCache, UnusableFileGivesAFontThatDrawsNothing)
{
    const char* junk = "geometry_not_a_font.ttf";
    FILE* f = std::fopen(junk, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a font file", f);
    std::fclose(f);
    {
        // The inner scope destroys the factory, and the font with it, before the file is removed.
        FTFontFactory factory;
        FTFont* font = factory.GetFont(L"geometry_not_a_font.ttf", 16, 0, 0, 0);
        ASSERT_NE(font, nullptr);
        int w = -1, h = -1;
        font->MeasureText(L"abc", -1, &w, &h);
        // No glyph can be loaded, so the width is 0, but the line height is still reported.
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, font->GetHeight());
        unsigned char px[16 * 16 * 4] = {};
        font->SetTarget(px, 16, 16, 64);
        // All three characters count as consumed although no pixel changes.
        EXPECT_EQ(font->DrawText(L"abc", -1, 0, 0), 3);
        for (unsigned char v : px)
            ASSERT_EQ(v, 0);
    }
    std::remove(junk);
}

// The face of a TrueType collection as a file of its own: its table
// directory moved to the front (the tables stay where they are, found by
// their offsets from the start of the file).
bool ExtractFace(const char* collection, int face, const char* out)
{
    FILE* in = std::fopen(collection, "rb");
    if (!in)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    // Font files store their numbers with the high byte first.
    auto be32 = [&](size_t at) {
        return (size_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    };
    // A collection starts with its tag, has the face count at byte 8 and the directory offsets
    // from byte 12 on. A face number beyond the count is refused.
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "ttcf", 4) != 0 || be32(8) <= size_t(face))
        return false;
    // For face 2 the offset is read at byte 12 + 4 * 2 = 20.
    const size_t directory = be32(12 + 4 * face);
    // A directory is a 12-byte header plus 16 bytes per table, with the table count in bytes 4 and
    // 5; 16 tables would make 268 bytes.
    const size_t length = 12 + 16 * ((bytes[directory + 4] << 8) | bytes[directory + 5]);
    // Copied out first, as the directory may overlap the place it moves to. Moving it overwrites
    // the collection header, which a single face does not need.
    std::vector<unsigned char> head(bytes.begin() + directory, bytes.begin() + directory + length);
    std::copy(head.begin(), head.end(), bytes.begin());
    FILE* f = std::fopen(out, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered data and can fail too. It comes first in the expression so that the
    // file is closed even after a short write.
    return std::fclose(f) == 0 && written;
}

// A scalable face with monochrome strikes: at a strike's size FreeType hands
// over one bit a pixel, which must be spread to a byte a pixel before it is
// drawn (read as bytes, rows run past the bitmap). Every set bit of the
// strike's glyphs, and nothing else, is inked.
TEST(FontStrikes, MonochromeStrikesOfAScalableFaceDrawBitForBit)
{
    const char* file = "geometry_bitmap_strikes.ttf";
    ASSERT_TRUE(ExtractFace(LENSMARK_BITMAP_FONT, 2, file)) << "fonts-wqy-zenhei must be installed";
    const wchar_t text[] = L"\u4e2d\u6587A";
    long setBits = 0;
    {
        FT_Library lib;
        FT_Face face;
        ASSERT_EQ(FT_Init_FreeType(&lib), 0);
        ASSERT_EQ(FT_New_Face(lib, file, 0, &face), 0);
        ASSERT_TRUE(FT_IS_SCALABLE(face));
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
        for (const wchar_t* c = text; *c; ++c) {
            // Bitmaps are not ruled out by the load flags, so FreeType prefers the strike over the
            // outline at this size.
            ASSERT_EQ(FT_Load_Char(face, FT_ULong(*c), FT_LOAD_NO_HINTING), 0);
            const FT_Bitmap& b = face->glyph->bitmap;
            ASSERT_EQ(b.pixel_mode, FT_PIXEL_MODE_MONO);
            for (unsigned y = 0; y < b.rows; ++y)
                for (unsigned x = 0; x < b.width; ++x)
                    setBits += (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
        }
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    ASSERT_GT(setBits, 0);
    {
        FTFontFactory factory;
        FTFont* font = factory.GetFont(L"geometry_bitmap_strikes.ttf", 16, 0, 0, 0);
        ASSERT_NE(font, nullptr);
        std::vector<unsigned char> px(64 * 32 * 4, 0);
        font->SetTarget(px.data(), 64, 32, 64 * 4);
        font->SetColor(255, 255, 255);
        EXPECT_EQ(font->DrawText(text, -1, 2, 2), 3);
        // Written text carries its coverage in the alpha byte.
        long inked = 0, partial = 0;
        for (size_t i = 3; i < px.size(); i += 4) {
            inked += px[i] == 255;
            partial += px[i] != 0 && px[i] != 255;
        }
        // Equal counts also mean that no glyph was cut off or drawn over another, and no partial
        // values means that nothing was smoothed.
        EXPECT_EQ(inked, setBits);
        EXPECT_EQ(partial, 0);
    }
    std::remove(file);
}

TEST(FontStream, MemoryStreamsClampAndCount)
{
    unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    FTStream* s = FTStreamFromMemory(data, sizeof data);
    ASSERT_NE(s, nullptr);
    // A seek returns the new position, so each line starts from where the one before it ended.
    EXPECT_EQ(s->seek(s, 4, FTSeekSet), 4);
    EXPECT_EQ(s->seek(s, 3, FTSeekCur), 7);
    EXPECT_EQ(s->seek(s, -2, FTSeekEnd), 8);
    EXPECT_EQ(s->seek(s, 50, FTSeekSet), 10);  // clamped to the end
    EXPECT_EQ(s->seek(s, -50, FTSeekCur), 0);  // and to the start
    // An unknown origin is refused with -1.
    EXPECT_EQ(s->seek(s, 0, 7), -1);
    unsigned char buf[8];
    EXPECT_EQ(s->seek(s, 3, FTSeekSet), 3);
    // Seven bytes are left from position 3, so three pairs are read and the odd last byte is not.
    // The result counts items, not bytes.
    EXPECT_EQ(s->read(s, buf, 2, 8), 3u);  // three whole pairs left
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[5], 8);
    // An item size of zero reads nothing.
    EXPECT_EQ(s->read(s, buf, 0, 8), 0u);
    s->seek(s, 0, FTSeekSet);
    const unsigned char ones[2] = {0xEE, 0xEE};
    // Writes go straight into the caller's array, as the check on data[1] shows.
    EXPECT_EQ(s->write(s, ones, 2, 1), 1u);
    EXPECT_EQ(data[1], 0xEE);
    EXPECT_EQ(s->close(s), 0);

    FTStream* r = FTStreamFromConstMemory(data, sizeof data);
    ASSERT_NE(r, nullptr);
    // A stream over constant memory refuses to write and its position stays at 0, so the read that
    // follows gets the first byte, changed earlier through the other stream.
    EXPECT_EQ(r->write(r, ones, 1, 2), 0u);
    EXPECT_EQ(r->read(r, buf, 1, 1), 1u);
    EXPECT_EQ(buf[0], 0xEE);
    r->close(r);
}
