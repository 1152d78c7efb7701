// The two measurement texts as the program writes them, read back into
// elements: the header, names with tabs and in any script, points over
// continuation lines, values with and without a unit.
#include <gtest/gtest.h>

#include "Report.h"

namespace report_text_test {

using namespace reportsink;

// "x:y" pairs of an element's points, with the unit of each when it has one.
std::string Points(const ReportElement& element)
{
    // Flattens the points into one string, so that a mismatch prints readably: (1.000, 2.000) mm
    // and (5.500, -6.250) mm become "1:1/2mm 2:5.5/-6.25mm". %g drops the trailing zeros.
    std::string text;
    for (const ReportPoint& point : element.points) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s%d:%g/%g", text.empty() ? "" : " ", point.number, point.x, point.y);
        text += buffer;
        if (!point.unit.empty())
            text += point.unit;
        // A point that was not read as numbers is marked with "?" and its text, so it cannot pass
        // for a numeric one.
        if (!point.numeric)
            text += "?" + point.text;
    }
    return text;
}

// A number becomes "number|decimals|unit", anything else "text:" and the text. The decimals need a
// place of their own because %g loses them: "2.50" gives "2.5|2|".
std::string Value(const Quantity& value)
{
    if (!value.numeric)
        return "text:" + value.text;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g|%d|", value.number, value.decimals);
    return buffer + value.unit;
}

// value and points are written in the forms that Value and Points return.
struct Expected {
    std::string name;
    std::string value;
    std::string points;
};

void ExpectElements(const Report& report, const std::vector<Expected>& expected)
{
    // Checked first and fatally, since the loop indexes both lists by the expected size. A failure
    // leaves this helper but not the calling test.
    ASSERT_EQ(report.elements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(report.elements[i].name, expected[i].name);
        EXPECT_EQ(Value(report.elements[i].value), expected[i].value);
        EXPECT_EQ(Points(report.elements[i]), expected[i].points);
    }
}

// The labels are compared as found, German ones included, so the parser may not look for "Scale"
// by name. A tab in a name is told from a separator by position: the value is the last field
// before the points, or the last field of all, and what precedes it is the name. In the last case
// 1.5e-05 counts one decimal, the digits between the dot and the exponent.
TEST(ReportText, DocumentLayout)
{
    struct Case {
        const char* what;
        std::u16string text;
        std::string scale;
        std::string power;
        std::vector<Expected> elements;
    };
    const Case cases[] = {
        {"two decimals, points without unit; a nameless element is an empty line",
         u"\nScale: 0.13, Magnification: 2.50\r\nL1\t1.250mm\t1: (1.000, 2.000)\t2: (5.500, -6.250)\t\n\n"
         u"A1\t45.000\u00B0\t1: (0.000, 0.000)\t2: (1.000, 0.000)\t3: (0.000, 1.000)\t\n",
         "Scale=0.13|2|",
         "Magnification=2.5|2|",
         {{"L1", "1.25|3|mm", "1:1/2 2:5.5/-6.25"}, {"A1", "45|3|\u00B0", "1:0/0 2:1/0 3:0/1"}}},
        {"the scale with its unit, points with theirs",
         u"\nScale: 0.125 mm/px, Magnification: 2.50\r\nC1\t(R:1.000 L:6.283)mm  S:3.142 mm\u00B2\t"
         u"1: (1.000, 2.000) mm\t\n",
         "Scale=0.125|3|mm/px",
         "Magnification=2.5|2|",
         {{"C1", "text:(R:1.000 L:6.283)mm  S:3.142 mm\u00B2", "1:1/2mm"}}},
        {"an uncalibrated picture; a name with tabs; an element without points",
         u"\nMa\u00DFstab: px, Vergr\u00F6\u00DFerung: 1.00\r\nrim\tleft\t12.000px\t1: (3.000, 4.000) px\t\n"
         u"Note\tUndefined\t\n",
         "Ma\u00DFstab=text:px",
         "Vergr\u00F6\u00DFerung=1|2|",
         {{"rim\tleft", "12|3|px", "1:3/4px"}, {"Note", "text:Undefined", ""}}},
        {"only the ruler", u"\nScale: 1.5e-05 cm/px, Power: 10.00\r\n", "Scale=1.5e-05|1|cm/px", "Power=10|2|", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Report report = ParseReport(c.text, Layout::Document);
        ASSERT_TRUE(report.hasHeader);
        EXPECT_EQ(report.scale.label + "=" + Value(report.scale.value), c.scale);
        EXPECT_EQ(report.power.label + "=" + Value(report.power.value), c.power);
        ExpectElements(report, c.elements);
    }
}

TEST(ReportText, SpreadsheetLayout)
{
    // Seven points over three lines (a curve's with a hidden point, which
    // took no number); after a full line of three, a nameless-looking line
    // that starts over at 1 is an element of its own (an empty name).
    const std::u16string text =
        u"\n\nScale: 0.05 mm/px\tMagnification: 1.00\t\n"
        u"Curve\t10.000mm\t1: (1.000, 1.000) mm\t2: (2.000, 2.000) mm\t3: (3.000, 3.000) mm\t\n"
        u"\t\t4: (4.000, 4.000) mm\t5: (5.000, 5.000) mm\t6: (6.000, 6.000) mm\t\n"
        u"\t\t7: (7.000, 7.000) mm\t\n"
        u"\u76F4\u7DDA\t\U0001F4CF\t1: (0.500, 0.250) mm\t2: (1.500, 0.250) mm\t3: (2.500, 0.250) mm\t\n"
        u"\t\t1: (9.000, 9.000) mm\t\n"
        u"tab\tbed\t45.000\u00B0\t1: (0.000, 0.000) mm\t\n";
    const Report report = ParseReport(text, Layout::Spreadsheet);
    ASSERT_TRUE(report.hasHeader);
    EXPECT_EQ(report.scale.label, "Scale");
    EXPECT_EQ(Value(report.scale.value), "0.05|2|mm/px");
    EXPECT_EQ(Value(report.power.value), "1|2|");
    // Curve's seven points come from three lines. The third element's line holds nothing before
    // its point but two tabs, so its name is empty and its value is the empty text.
    ExpectElements(report, {
                               {"Curve", "10|3|mm", "1:1/1mm 2:2/2mm 3:3/3mm 4:4/4mm 5:5/5mm 6:6/6mm 7:7/7mm"},
                               {"\u76F4\u7DDA", "text:\U0001F4CF", "1:0.5/0.25mm 2:1.5/0.25mm 3:2.5/0.25mm"},
                               {"", "text:", "1:9/9mm"},
                               {"tab\tbed", "45|3|\u00B0", "1:0/0mm"},
                           });
    // Only the ruler: the header and nothing else.
    const Report ruler = ParseReport(u"\n\nScale: px\tMagnification: 1.00\t\n", Layout::Spreadsheet);
    // A header alone is a valid report; it must not bring forth an empty element.
    EXPECT_TRUE(ruler.hasHeader);
    EXPECT_TRUE(ruler.elements.empty());
}

// Builds the same measurements in both layouts, which must parse to the same elements, so one set
// of checks serves the two texts.
TEST(ReportText, ManyMeasurementsAndPoints)
{
    std::u16string word = u"\nScale: 0.01 mm/px, Magnification: 1.00\r\n";
    std::u16string excel = u"\n\nScale: 0.01 mm/px\tMagnification: 1.00\t\n";
    for (int i = 1; i <= 1000; ++i) {
        std::string line = "M" + std::to_string(i) + "\t" + std::to_string(i) + ".000mm\t";
        std::u16string wide(line.begin(), line.end());
        word += wide;
        excel += wide;
        // Two points fit on one spreadsheet line, so these elements need no continuation lines;
        // only the long curve below does.
        for (int p = 1; p <= 2; ++p) {
            const std::string point =
                std::to_string(p) + ": (" + std::to_string(i) + ".500, " + std::to_string(p) + ".000) mm\t";
            word += std::u16string(point.begin(), point.end());
            excel += std::u16string(point.begin(), point.end());
        }
        word += u"\n";
        excel += u"\n";
    }
    // And one curve of a thousand points, 334 spreadsheet lines.
    word += u"Long\t1.000mm\t";
    excel += u"Long\t1.000mm\t";
    for (int p = 1; p <= 1000; ++p) {
        const std::string point = std::to_string(p) + ": (" + std::to_string(p) + ".000, 0.000) mm\t";
        // Breaks the line before points 4, 7 and so on up to 1000, which makes 333 breaks and so
        // 334 lines.
        if (p > 1 && (p - 1) % 3 == 0)
            excel += u"\n\t\t";
        word += std::u16string(point.begin(), point.end());
        excel += std::u16string(point.begin(), point.end());
    }
    word += u"\n";
    excel += u"\n";
    for (const auto& [text, layout] : {std::pair{word, Layout::Document}, std::pair{excel, Layout::Spreadsheet}}) {
        const Report report = ParseReport(text, layout);
        ASSERT_EQ(report.elements.size(), 1001u);
        EXPECT_EQ(report.elements[999].name, "M1000");
        EXPECT_EQ(Points(report.elements[999]), "1:1000.5/1mm 2:1000.5/2mm");
        // Index 999 is M1000, and the curve follows it as the last of 1001.
        const ReportElement& curve = report.elements[1000];
        ASSERT_EQ(curve.points.size(), 1000u);
        for (size_t p = 0; p < curve.points.size(); ++p) {
            ASSERT_EQ(curve.points[p].number, static_cast<int>(p) + 1);
            // Exact comparison is sound here: whole numbers this small have exact doubles. ASSERT
            // stops at the first wrong point instead of reporting up to a thousand.
            ASSERT_EQ(curve.points[p].x, static_cast<double>(p + 1));
        }
    }
}

TEST(ReportText, Quantities)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"1.250mm", "1.25|3|mm"},
        {"-3.000 inch", "-3|3|inch"},
        {"2.50", "2.5|2|"},
        {"45.000\u00B0", "45|3|\u00B0"},
        {"12.500mm\u00B2", "12.5|3|mm\u00B2"},
        {"12\u00B030'15\"", "text:12\u00B030'15\""},
        {"(cx: 1.000, cy: 2.000, rx:1.000, ry:1.000) 3.142 mm",
         "text:(cx: 1.000, cy: 2.000, rx:1.000, ry:1.000) 3.142 mm"},
        {"Undefined", "text:Undefined"},
        {"", "text:"},
        {"-", "text:-"},
        {".5mm", "0.5|1|mm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(ParseQuantity(c.text)), c.expected) << c.text;
}

TEST(ReportText, Utf16ToUtf8)
{
    // One character for each UTF-8 length, from one byte to four; the last is a surrogate pair in
    // UTF-16 and must come out as one four-byte character, not as two of three bytes.
    EXPECT_EQ(ToUtf8(u"A\u00E9\u76F4\U0001F4CF"), "A\xC3\xA9\xE7\x9B\xB4\xF0\x9F\x93\x8F");
    // Half a surrogate pair cannot be written: it becomes the replacement character.
    EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
}

// Attempt 1 gives the plain name, and later ones put the number before the extension, as in "
// (2)", which allows another name when one cannot be used. Only the last dot of the file name
// starts the extension, so "12.17-1;2;3;4" keeps its own dot, and the dot in the folder "a.b" must
// not be cut at. Both kinds of slash end a folder.
TEST(ReportText, DocumentBesideThePicture)
{
    struct Case {
        std::u16string picture;
        int attempt;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"C:\\Pictures\\12.17-1;2;3;4.bmp", 1, u"C:\\Pictures\\12.17-1;2;3;4.xlsx"},
        {u"C:\\Pictures\\12.17-1;2;3;4.bmp", 2, u"C:\\Pictures\\12.17-1;2;3;4 (2).xlsx"},
        {u"C:\\a.b\\picture", 1, u"C:\\a.b\\picture.xlsx"},
        {u"/tmp/a/\u56FE.bmp", 12, u"/tmp/a/\u56FE (12).xlsx"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(DocumentPath(c.picture, u".xlsx", c.attempt) == c.expected) << ToUtf8(c.picture);
}

}  // namespace report_text_test
