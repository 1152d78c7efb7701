// The project file's bytes: layout, round trip and damaged files.
#include "measure/elements/DTProjectFile.h"
#include "project_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Exercises the project file's writer and reader on one shared Sample: Bytes writes it, and the
// tests then look at fixed offsets with Get32, read the bytes back, or patch a copy with Put32 and
// expect a refusal. The offsets are summed by hand from the sizes of Sample's records, so a change
// to its strings, points or element order shifts them in several tests. ExpectSameElements does
// the field by field comparison for the round trip. The last two tests need no file: they check
// the scaling of stored sizes and the recognition of drive-letter paths.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Writes v low byte first, the inverse of Get32, over four bytes that must already exist. A float
// can be planted by its bits: 0x7F800000 becomes 00 00 80 7F, which is infinity.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Marks the string present even when s is empty; a default DTProjectString is absent, and the file
// keeps the two apart.
DTProjectString Str(const char16_t* s)
{
    DTProjectString r;
    r.present = true;
    r.text = s;
    return r;
}

// A 3 x 2 picture and one record of each shape of record: ruler, polyline
// with a font, clip-art with picture and scales, text, and a kind the
// program does not know.
struct Sample {
    DTProject project;
    // Rows from the top down, 12 bytes each. The 24 values run from 0 to 161 without repeating, so
    // swapped rows or bytes cannot go unnoticed.
    std::vector<uint8_t> pixels;

    Sample()
    {
        project.width = 3;
        project.height = 2;
        project.scale = 0.0125;
        project.magnification = 2.5;
        for (int i = 0; i < 3 * 2 * 4; ++i)
            pixels.push_back(static_cast<uint8_t>(i * 7));

        DTProjectElement ruler;
        ruler.name = u"Ruler";
        ruler.color = 0xFFFF0000u;
        ruler.penWeight = DTStoreScaled(1, 3);
        // Points need not lie inside the 3 x 2 picture; the round trip expects them back
        // unchanged.
        ruler.points = {{100, 100}, {300, 100}};
        project.elements.push_back(ruler);

        DTProjectElement line;
        line.kind = 1;
        line.unit = 1;
        line.name = u"length 1";
        line.fill = 1;
        line.lineCap = 1;
        line.penWeight = 7;
        line.color = 0xE0FF0000u;
        line.textSize = 5;
        line.textColor = 0xFF0000FFu;
        line.labelX = 40;
        // A negative value shows that the sign survives: -3 is stored as 0xFFFFFFFD.
        line.labelY = -3;
        line.points = {{1.5f, 2.25f}, {10, 20}, {30.75f, 5}};
        line.font = Str(u"C:\\fonts\\sans.ttf");
        project.elements.push_back(line);

        DTProjectElement clip;
        clip.kind = lensmark::kToolCodeClipart;
        clip.name = u"clipart 2";
        clip.points = {{50, 60}, {50, 60}};
        clip.file = Str(u"C:\\art\\logo.png");
        // Two different scales, so that reading them in the wrong order fails; both are exact in a
        // float.
        clip.scaleX = 2.0f;
        clip.scaleY = 0.5f;
        project.elements.push_back(clip);

        DTProjectElement text;
        text.kind = lensmark::kToolCodeText;
        text.name = u"text 3";
        text.points = {{5, 5}, {60, 25}};
        text.text = Str(u"two words");
        project.elements.push_back(text);

        // Being last, this is the record that the cut-short and trailing-byte cases hit. Its font
        // is present but empty, which must not read back as absent.
        DTProjectElement unknown;
        unknown.kind = 13;
        unknown.font = Str(u"");
        project.elements.push_back(unknown);
    }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        // 12 is the length of a picture row, 3 pixels of 4 bytes. ASSERT_TRUE cannot be used here
        // because it returns without a value.
        EXPECT_TRUE(DTWriteProject(project, pixels.data(), 12, out));
        return out;
    }
};

// Compares with exact equality, since the file stores the floats' own bits. A failed ASSERT leaves
// only this helper, not the test that called it.
void ExpectSameElements(const DTProject& a, const DTProject& b)
{
    ASSERT_EQ(a.elements.size(), b.elements.size());
    for (size_t i = 0; i < a.elements.size(); ++i) {
        SCOPED_TRACE(i);
        const DTProjectElement &x = a.elements[i], &y = b.elements[i];
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.unit, y.unit);
        EXPECT_TRUE(x.name == y.name);
        EXPECT_EQ(x.fill, y.fill);
        EXPECT_EQ(x.lineCap, y.lineCap);
        EXPECT_EQ(x.penWeight, y.penWeight);
        EXPECT_EQ(x.color, y.color);
        EXPECT_EQ(x.textSize, y.textSize);
        EXPECT_EQ(x.textColor, y.textColor);
        EXPECT_EQ(x.labelX, y.labelX);
        EXPECT_EQ(x.labelY, y.labelY);
        // The counts must agree before the loop, which indexes both lists by the size of the
        // first.
        ASSERT_EQ(x.points.size(), y.points.size());
        for (size_t p = 0; p < x.points.size(); ++p) {
            EXPECT_EQ(x.points[p].x, y.points[p].x);
            EXPECT_EQ(x.points[p].y, y.points[p].y);
        }
        EXPECT_EQ(x.font.present, y.font.present);
        EXPECT_TRUE(x.font.text == y.font.text);
        EXPECT_EQ(x.file.present, y.file.present);
        EXPECT_TRUE(x.file.text == y.file.text);
        // Compared for every kind, though the ruler and length records store no scales; for those
        // both sides must hold the same default.
        EXPECT_EQ(x.scaleX, y.scaleX);
        EXPECT_EQ(x.scaleY, y.scaleY);
        EXPECT_EQ(x.text.present, y.text.present);
        EXPECT_TRUE(x.text.text == y.text.text);
    }
}

TEST(ProjectFile, LayoutOfHeadersRowsAndRecords)
{
    const Sample s;
    const std::vector<uint8_t> b = s.Bytes();
    // 54 is the 14-byte file header plus the 40-byte information header. With 24 bytes of pixels
    // the project header starts at 78 and the first record at 110.
    const size_t pixels = 3 * 4 * 2, body = 54 + pixels, first = body + 32;
    struct Field {
        size_t at;
        uint32_t want;
    } fields[] = {
        {2, 54 + pixels},       // file size counts the picture only
        {6, 0},                 // reserved
        {10, 54},               // pixel data offset
        {14, 40},               // information header size
        {18, 3},                // width
        {22, 2},                // height, rows bottom-up
        {26, 1 | (32u << 16)},  // planes, bits per pixel
        {30, 0},                // no compression
        {34, pixels},           // image size
        {38, 2834},             // pixels per metre
        {42, 2834},
        {46, 0},
        {50, 0},
        {body, 32},  // project header size
        {body + 4, 0},
        {body + 24, 5},  // element count
        {body + 28, 0},
        {first + 0, 0},    // ruler kind
        {first + 544, 2},  // its point count
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.at);
        EXPECT_EQ(Get32(b, f.at), f.want);
    }
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // The bottom picture row comes first.
    EXPECT_EQ(0, std::memcmp(&b[54], &s.pixels[12], 12));
    EXPECT_EQ(0, std::memcmp(&b[66], &s.pixels[0], 12));
    double scale, mag;
    // Copied rather than read through a double pointer, because the offset, 78 + 8 = 86, is not
    // aligned for a double.
    std::memcpy(&scale, &b[body + 8], 8);
    std::memcpy(&mag, &b[body + 16], 8);
    EXPECT_EQ(scale, 0.0125);
    EXPECT_EQ(mag, 2.5);

    // The length record: 556 bytes, its 3 points, then its font string.
    const size_t line = first + 556 + 2 * 8 + 4;
    // The ruler takes 556 bytes, 2 points of 8 and an empty string count of 4, so this record
    // starts at 110 + 576 = 686.
    const Field record[] = {
        {line + 0, 1},
        {line + 4, 1},
        {line + 520, 1},
        {line + 524, 1},
        {line + 528, 7},
        {line + 532, 0xE0FF0000u},
        {line + 536, 5},
        {line + 540, 0xFF0000FFu},
        {line + 544, 3},
        {line + 548, 40},
        {line + 552, static_cast<uint32_t>(-3)},
        {line + 556 + 24, 18},  // "C:\fonts\sans.ttf" with its zero
    };
    for (const Field& f : record) {
        SCOPED_TRACE(f.at - line);
        EXPECT_EQ(Get32(b, f.at), f.want);
    }
    // Name units are two bytes, low byte first, so the letter is in the first byte and the zero
    // after 8 units is 16 bytes on.
    EXPECT_EQ(b[line + 8], 'l');
    EXPECT_EQ(b[line + 8 + 2 * 8], 0);  // "length 1" ends in zeros
    float x;
    std::memcpy(&x, &b[line + 556], 4);
    EXPECT_EQ(x, 1.5f);
}

TEST(ProjectFile, ReadsBackWhatItWrote)
{
    const Sample s;
    const std::vector<uint8_t> b = s.Bytes();
    DTProject back;
    ASSERT_TRUE(DTReadProject(b.data(), b.size(), back));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.scale, 0.0125);
    EXPECT_EQ(back.magnification, 2.5);
    ExpectSameElements(s.project, back);
    // The clip-art record keeps its scales even without a picture path.
    Sample noFile;
    noFile.project.elements[2].file = DTProjectString();
    const std::vector<uint8_t> b2 = noFile.Bytes();
    // Reads into the same object again on purpose: if the reader appended to the old elements,
    // elements[2] would still have its picture path.
    ASSERT_TRUE(DTReadProject(b2.data(), b2.size(), back));
    EXPECT_FALSE(back.elements[2].file.present);
    EXPECT_EQ(back.elements[2].scaleX, 2.0f);
    // The text record follows the clip-art one, so its string comes out right only if the reader
    // stepped over exactly the two scales.
    EXPECT_EQ(back.elements[3].text.text, u"two words");
    // Left for the independent reader of the test scripts.
    WriteProjectExpectation("pure_sample.prj", b, s.project);
    // The part after the pixels alone reads back the same.
    std::vector<uint8_t> body;
    DTWriteProjectBody(s.project, body);
    // Guards the next line, where b.end() minus the body's size would otherwise point before the
    // start of the file.
    ASSERT_LT(body.size(), b.size());
    EXPECT_TRUE(std::equal(body.begin(), body.end(), b.end() - static_cast<std::ptrdiff_t>(body.size())));
    DTProject bodyOnly;
    ASSERT_TRUE(DTReadProjectBody(body.data(), body.size(), bodyOnly));
    // Only the elements are compared, as the picture's width and height are in the headers before
    // the body.
    ExpectSameElements(s.project, bodyOnly);
}

TEST(ProjectFile, LongNamesAreCutAndUnterminatedNamesEnd)
{
    Sample s;
    s.project.elements[1].name.assign(300, u'n');
    std::vector<uint8_t> b = s.Bytes();
    DTProject back;
    ASSERT_TRUE(DTReadProject(b.data(), b.size(), back));
    EXPECT_EQ(back.elements[1].name.size(), 255u);
    // A damaged name field without any zero still ends at 255 units.
    const size_t name = 54 + 24 + 32 + 556 + 16 + 4 + 8;
    // Replaces the zero in the 256th unit, so the field holds 255 times n and then an x, which
    // must be dropped.
    b[name + 510] = 'x';
    b[name + 511] = 0;
    ASSERT_TRUE(DTReadProject(b.data(), b.size(), back));
    EXPECT_EQ(back.elements[1].name, std::u16string(255, u'n'));
}

TEST(ProjectFile, EveryTruncationIsRejected)
{
    const std::vector<uint8_t> b = Sample().Bytes();
    // Stops one short of the full size, which does read. A cut at 78 leaves a whole picture with
    // no project header, and that is refused too.
    for (size_t n = 0; n < b.size(); ++n) {
        DTProject p;
        EXPECT_FALSE(DTReadProject(b.data(), n, p)) << n;
    }
}

TEST(ProjectFile, DamagedFieldsAreRejected)
{
    const size_t body = 54 + 24;
    const size_t ruler = body + 32;
    const size_t rulerFont = ruler + 556 + 16;
    const size_t line = rulerFont + 4;
    const size_t lineFont = line + 556 + 24;
    const size_t clip = lineFont + 4 + 36;
    const size_t clipScales = clip + 556 + 16 + 4 + 4 + 32;
    // Several values aim at 32-bit arithmetic: 0x40000000 points of 8 bytes are 2^33 bytes, which
    // wraps to 0 and would seem to fit.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"negative width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0xFFFFFFFDu); }},
        {"negative height", [](std::vector<uint8_t>& b) { Put32(b, 22, 0x80000000u); }},
        {"rows beyond the file", [](std::vector<uint8_t>& b) { Put32(b, 22, 0x7FFFFFFFu); }},
        {"huge bits per pixel",
         [](std::vector<uint8_t>& b) {
             // Together with 65535 bits per pixel a row needs about 2^47 bits, so a size worked
             // out in 32 bits would come out wrong.
             Put32(b, 18, 0x7FFFFFFFu);
             b[28] = b[29] = 0xFF;
         }},
        {"negative element count", [&](std::vector<uint8_t>& b) { Put32(b, body + 24, 0xFFFFFFFFu); }},
        {"more elements than bytes", [&](std::vector<uint8_t>& b) { Put32(b, body + 24, 6); }},
        {"zero scale", [&](std::vector<uint8_t>& b) { std::memset(&b[body + 8], 0, 8); }},
        {"NaN magnification",
         [&](std::vector<uint8_t>& b) {
             // NaN makes every ordered comparison false, so a check written as "value <= 0" alone
             // would let it through.
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(&b[body + 16], &nan, 8);
         }},
        {"point count beyond the file", [&](std::vector<uint8_t>& b) { Put32(b, ruler + 544, 0x40000000u); }},
        {"point count wraps 32 bits", [&](std::vector<uint8_t>& b) { Put32(b, ruler + 544, 0xFFFFFFFFu); }},
        {"infinite point", [&](std::vector<uint8_t>& b) { Put32(b, ruler + 556, 0x7F800000u); }},
        {"negative string count", [&](std::vector<uint8_t>& b) { Put32(b, rulerFont, 0xFFFFFFFEu); }},
        {"string beyond the file", [&](std::vector<uint8_t>& b) { Put32(b, lineFont, 0x7FFFFFFFu); }},
        {"string without its zero", [&](std::vector<uint8_t>& b) { b[lineFont + 4 + 2 * 17] = 'x'; }},
        {"clip-art scale NaN", [&](std::vector<uint8_t>& b) { Put32(b, clipScales, 0x7FC00000u); }},
        {"clip-art scale zero", [&](std::vector<uint8_t>& b) { Put32(b, clipScales + 4, 0); }},
    };
    const std::vector<uint8_t> good = Sample().Bytes();
    {
        // The offsets above point where they should.
        EXPECT_EQ(Get32(good, line), 1u);
        // 11 is the clip-art kind. If Sample's records change size these checks fail, instead of
        // the cases damaging other bytes unnoticed.
        EXPECT_EQ(Get32(good, clip), 11u);
        float sx;
        std::memcpy(&sx, &good[clipScales], 4);
        EXPECT_EQ(sx, 2.0f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that a refusal can only come from that case's own damage.
        std::vector<uint8_t> b = good;
        c.damage(b);
        DTProject p;
        EXPECT_FALSE(DTReadProject(b.data(), b.size(), p));
    }
}

TEST(ProjectFile, GarbageIsRefusedSayingWhatIsWrong)
{
    const size_t body = 54 + 24;
    // Used for magnifications that are positive and finite yet out of range, such as 4.9e-324, the
    // smallest positive double; a test for zero and NaN does not catch them.
    auto putF64 = [](std::vector<uint8_t>& b, size_t at, double v) { std::memcpy(&b[at], &v, 8); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        // Only a part of the expected message; it is searched for, so the words around it may
        // change.
        const char* problem;
    } cases[] = {
        {"no bits, 2147483647 x 2147483647",
         [](std::vector<uint8_t>& b) {
             // With 0 bits per pixel the rows take no bytes at any width and height, so comparing
             // their size with the file's cannot refuse this; the depth needs its own check.
             Put32(b, 18, 0x7FFFFFFFu);
             Put32(b, 22, 0x7FFFFFFFu);
             b[28] = b[29] = 0;
         },
         "the picture has 0 bits per pixel"},
        {"0 x 0 with elements",
         [](std::vector<uint8_t>& b) {
             Put32(b, 18, 0);
             Put32(b, 22, 0);
         },
         "the picture is 0 x 0 pixels"},
        {"0 x 5 with elements",
         [](std::vector<uint8_t>& b) {
             Put32(b, 18, 0);
             Put32(b, 22, 5);
         },
         "the picture is 0 x 5 pixels"},
        {"bit depth no BMP has", [](std::vector<uint8_t>& b) { b[28] = 31; }, "the picture has 31 bits per pixel"},
        {"smallest magnification", [&](std::vector<uint8_t>& b) { putF64(b, body + 16, 4.9e-324); },
         "the magnification is not between"},
        {"largest magnification", [&](std::vector<uint8_t>& b) { putF64(b, body + 16, 1.7e308); },
         "the magnification is not between"},
        {"trailing bytes", [](std::vector<uint8_t>& b) { b.insert(b.end(), 3, 0); }, "3 bytes follow the last element"},
        {"element cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, "element 5 of 5 is damaged"},
    };
    const std::vector<uint8_t> good = Sample().Bytes();
    std::string problem;
    DTProject read;
    ASSERT_TRUE(DTReadProject(good.data(), good.size(), read, &problem)) << problem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        c.damage(b);
        DTProject p;
        // Without this a message left by the case before could satisfy the search below.
        problem.clear();
        EXPECT_FALSE(DTReadProject(b.data(), b.size(), p, &problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    // The magnifications the program is asked for are read back.
    for (double m : {1e-6, 0.01, 1e6}) {
        Sample s;
        s.project.magnification = m;
        const std::vector<uint8_t> b = s.Bytes();
        DTProject p;
        EXPECT_TRUE(DTReadProject(b.data(), b.size(), p, &problem)) << m << ": " << problem;
        // Exact, because the eight bytes of the double are stored as they are, with no rounding
        // through text.
        EXPECT_EQ(p.magnification, m);
    }
}

TEST(ProjectFile, PenWeightsAndTextSizesScaleWithTheWidth)
{
    // Stored as value x width / 1024; a 2048-wide picture stores twice.
    EXPECT_EQ(DTStoreScaled(4, 2048), 8u);
    EXPECT_EQ(DTStoreScaled(16, 2048), 32u);
    // 4 x 600 / 1024 is 2.34, kept as the whole number 2; this loss is why narrow pictures are
    // tested differently below.
    EXPECT_EQ(DTStoreScaled(4, 600), 2u);
    EXPECT_EQ(DTRestoreScaled(8, 2048, 0, 64), 4);
    // From 1024 pixels up every value comes back exactly.
    for (int width : {1024, 1500, 2048, 4000})
        for (int v = 0; v <= 64; ++v)
            EXPECT_EQ(DTRestoreScaled(DTStoreScaled(v, width), width, 0, 64), v) << v << " at " << width;
    // Narrower pictures lose detail, but a restored value stores the same.
    for (int width : {1, 37, 600, 1023})
        for (int v = 0; v <= 64; ++v) {
            // At width 1 even 64 gives only 0.0625, so many values share one stored number and v
            // itself cannot come back. What must hold is that saving again writes the same number,
            // so repeated saves do not drift.
            const uint32_t stored = DTStoreScaled(v, width);
            const int back = DTRestoreScaled(stored, width, 0, 64);
            EXPECT_EQ(DTStoreScaled(back, width), stored) << v << " at " << width;
        }
    struct Case {
        uint32_t stored;
        int width, lo, hi, want;
    } cases[] = {
        {0xFFFFFFFFu, 1, 8, 64, 64},  // no overflow, kept in range
        {0, 600, 8, 64, 8},
        {20, 0, 8, 64, 20},  // no width: as stored
        {200, 0, 0, 64, 64},
    };
    // 0xFFFFFFFF at width 1 is about 4.4e12 once multiplied by 1024, beyond 32 bits, and must
    // still end at 64. The range also applies without a width: 200 becomes 64, while 20 stays.
    for (const Case& c : cases)
        EXPECT_EQ(DTRestoreScaled(c.stored, c.width, c.lo, c.hi), c.want);
}

TEST(ProjectFile, OnlyDriveLetterPathsAreLocal)
{
    // A local path needs a letter, a colon and then a slash of either kind. C:a.ttf lacks the
    // slash and depends on the drive's current directory, 1:\a has no letter, and the forms
    // starting with two slashes name servers or devices.
    struct Case {
        const char16_t* path;
        bool local;
    } cases[] = {
        {u"C:\\fonts\\a.ttf", true},
        {u"z:/usr/share/a.ttf", true},
        {u"\\\\server\\share\\a.png", false},
        {u"//server/share/a.png", false},
        {u"\\\\?\\UNC\\server\\a", false},
        {u"\\\\.\\pipe\\x", false},
        {u"fonts\\a.ttf", false},
        {u"C:a.ttf", false},
        {u"", false},
        {u"1:\\a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DTIsDriveLetterPath(c.path), c.local);
}

}  // namespace
