// The picture the library reads and the two files it writes, the files read
// back by outside readers (openpyxl, python-docx) as an office program would.
#include <gtest/gtest.h>

#include "Report.h"
#include "bitmap_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace report_files_test {

using namespace reportsink;
using namespace report_test;

// The five files hold the same four pixels in different layouts, so one expected list serves them
// all, and a wrong row order, channel order or padding shows up as a difference. The expected
// bytes run red, green, blue from the top row, while a bitmap stores blue first and, unless its
// height is negative, the bottom row first.
TEST(ReportPicture, BitmapsOfEveryDepthReadTopDown)
{
    // Two rows of two pixels: red, green above blue, white.
    const std::vector<uint8_t> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    // Four bytes an entry, blue, green, red and a spare one: entry 0 is red, 1 green, 2 blue, 3
    // white. The 4-bit byte 0x23 names entries 2 and 3, blue and white, its high half being the
    // left pixel.
    const std::vector<uint8_t> palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    // Rows are padded to four bytes: two 24-bit pixels take 6 bytes and 2 of padding. The 16-bit
    // rows need none; their words come low byte first, so 0x00, 0x7C is 0x7C00, five full red
    // bits, which must widen from 31 to 255 and not stop at 248.
    const Case cases[] = {
        {"24 bits, bottom up, rows padded",
         Bitmap(2, 2, 24, false, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0})},
        {"32 bits, top down", Bitmap(2, 2, 32, true, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0})},
        {"8 bits with a palette", Bitmap(2, 2, 8, false, {2, 3, 0, 0, 0, 1, 0, 0}, palette)},
        {"4 bits", Bitmap(2, 2, 4, false, {0x23, 0, 0, 0, 0x01, 0, 0, 0}, palette)},
        {"16 bits, five each", Bitmap(2, 2, 16, true, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture;
        std::string why;
        // A picture that failed to decode has nothing worth comparing, so this ends the whole test
        // and the cases after it do not run.
        ASSERT_TRUE(DecodeBitmap(c.file, &picture, &why)) << why;
        EXPECT_EQ(picture.width, 2);
        EXPECT_EQ(picture.height, 2);
        EXPECT_EQ(picture.rgb, expected);
    }
}

TEST(ReportPicture, DamagedBitmapsSayWhy)
{
    // 54 header bytes and two padded rows of 8 make 70 bytes. The damaged copies below each change
    // one thing in it, so the reason expected can be traced to that change.
    const std::vector<uint8_t> good = Bitmap(2, 2, 24, false, std::vector<uint8_t>(16, 7));
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* why;
    };
    // The byte dropped is padding after the top row, not part of a pixel, so the decoder has to
    // measure the file in whole padded rows.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> huge = good;
    // Offset 18 is the width. The file is still 70 bytes long and so falls short as well;
    // expecting "bitmap too large" means the size is judged before the pixel bytes are counted.
    Put32(huge, 18, 0x7FFFFFFF);
    std::vector<uint8_t> rle = good;
    // Offset 30 is the compression field: 0 is plain, 1 is BI_RLE8.
    Put32(rle, 30, 1);
    std::vector<uint8_t> noWidth = good;
    Put32(noWidth, 18, 0);
    const Case cases[] = {
        {"empty", {}, "not a bitmap file"},
        {"a PNG",
         {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2},
         "not a bitmap file"},
        {"cut short", cut, "bitmap pixels cut short"},
        {"too large", huge, "bitmap too large"},
        {"run-length coded", rle, "compressed bitmaps are not supported"},
        {"no width", noWidth, "bitmap without pixels"},
    };
    for (const Case& c : cases) {
        Picture picture;
        std::string why;
        EXPECT_FALSE(DecodeBitmap(c.file, &picture, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

// The box is 2 x 2 and the picture 4 x 2, so the width sets the scale: 2 / 4 halves both sides and
// gives 2 x 1, leaving the box's second row unused.
TEST(ReportPicture, FittingAveragesAndKeepsTheAspect)
{
    Picture wide;
    wide.width = 4;
    wide.height = 2;
    wide.rgb = {0, 0, 0, 100, 100, 100, 10, 20, 30, 10, 20, 30, 200, 0, 0, 100, 0, 0, 10, 20, 30, 10, 20, 30};
    const Picture fitted = FitPicture(wide, 2, 2);
    EXPECT_EQ(fitted.width, 2);
    EXPECT_EQ(fitted.height, 1);
    // The left pixel averages the two left columns of both rows: red (0 + 100 + 200 + 100) / 4 =
    // 100, green and blue 100 / 4 = 25. The right four pixels are alike and keep 10, 20, 30.
    const std::vector<uint8_t> expected = {100, 25, 25, 10, 20, 30};
    EXPECT_EQ(fitted.rgb, expected);
    // A picture that already fits its box must come back byte for byte.
    const Picture same = FitPicture(wide, 4, 4);
    EXPECT_EQ(same.rgb, wide.rgb);
}

#ifdef REPORT_READER

// A folder of its own for a test's files, removed with everything in it.
struct Folder {
    Folder()
    {
        // The test's name keeps tests of one run apart. It comes from current_test_info(), which
        // is null outside a running test, so a Folder has to be made inside a test body.
        path = std::filesystem::temp_directory_path() /
               ("reportsink-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was broken off leaves its folder behind; clearing it first keeps old files
        // from passing for new ones.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// What the outside reader makes of a file, one fact a line.
std::vector<std::string> Read(const char* kind, const std::filesystem::path& file)
{
    // Standard error is joined to the output, so a Python traceback ends up among the lines and in
    // the failure message. The quotes keep the shell from splitting a path at a space.
    const std::string command =
        std::string("/usr/bin/python3 '") + REPORT_READER + "' " + kind + " '" + file.string() + "' 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string line;
    // c is an int so that EOF stays distinct from a 0xFF byte.
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // pclose waits for the reader and gives 0 only when it exited with 0. Output after the last
    // newline is not among the lines returned, so it is printed here beside the last full line.
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << line << (lines.empty() ? "" : lines.back());
    return lines;
}

// Order and extra lines are ignored here; a test that must rule out extras also counts lines or
// compares the whole list.
void ExpectHolds(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    for (const std::string& line : expected) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing: " << line;
    }
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    // rfind with position 0 tries a match at the very start alone, which makes it a prefix test.
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// A 300 x 200 picture fitted into 200 x 200, as PNG.
ReportFiles Files(bool withPicture)
{
    ReportFiles files;
    files.date = "2026-12-18 01:02";
    if (!withPicture)
        return files;
    Picture picture;
    picture.width = 300;
    picture.height = 200;
    picture.rgb.resize(300 * 200 * 3);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = static_cast<uint8_t>(i * 7);
    // The scale is 200 / 300, so the height becomes 200 * 2 / 3 = 133.3, kept as 133. The readers'
    // "200x133" in the tests below comes from here.
    const Picture fitted = FitPicture(picture, 200, 200);
    std::string why;
    EXPECT_TRUE(EncodePng(fitted, &files.png, &why)) << why;
    files.pngWidth = fitted.width;
    files.pngHeight = fitted.height;
    files.pictureName = "12.18-1;2;3;4.bmp";
    return files;
}

const std::u16string kSpreadsheet =
    u"\n\nScale: 0.05 mm/px\tMagnification: 1.00\t\n"
    u"Curve\t10.000mm\t1: (1.000, 1.000) mm\t2: (2.000, 2.000) mm\t3: (3.000, 3.000) mm\t\n"
    u"\t\t4: (4.000, 4.000) mm\t5: (5.000, 5.000) mm\t6: (6.000, 6.000) mm\t\n"
    u"\t\t7: (7.000, -7.500) mm\t\n"
    u"\u76F4\u7DDA\t12\u00B030'15\"\t1: (0.500, 0.250) mm\t\n"
    u"tab\tbed\t45.000\u00B0\t\n";

// The document layout: one empty line, a header split by a comma, and an element's points on a
// single line. The "& <b>" in a name checks that text is escaped on its way into the document's
// XML.
const std::u16string kDocument =
    u"\nScale: 0.125 mm/px, Magnification: 2.50\r\nL1\t1.250mm\t1: (1.000, 2.000) mm\t2: (5.500, 6.250) mm\t\n\n"
    u"\u76F4\u7DDA & <b>\t45.000\u00B0\t1: (0.000, 0.000) mm\t\n"
    u"rim\tleft\tUndefined\t\n";

// Returns void because gtest's ASSERT macros need it. A failed ASSERT leaves only this helper; the
// calling test goes on, and its reader then fails on the file.
void WriteDocument(const std::u16string& text, const Heads& heads, const ReportFiles& files,
                   const std::filesystem::path& file)
{
    std::vector<uint8_t> docx;
    std::string why;
    ASSERT_TRUE(BuildDocument(ParseReport(text, Layout::Document), heads, files, &docx, &why)) << why;
    FILE* out = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(docx.data(), 1, docx.size(), out);
    std::fclose(out);
}

TEST(ReportFiles, SpreadsheetCellsAreNumbersAndThePictureFitsItsSheet)
{
    Folder folder;
    const std::filesystem::path file = folder.path / "report.xlsx";
    std::string why;
    ASSERT_EQ(WriteWorkbook(ParseReport(kSpreadsheet, Layout::Spreadsheet), HeadsFor(1033), Files(true), file.string(),
                            folder.path.string(), &why),
              0)
        << why;
    const std::vector<std::string> lines = Read("xlsx", file);
    // Point n has its X in column 5 + 2(n - 1) and its Y in the next, so point 7 is in Q and R.
    // Row 4 gathers Curve's three text lines into one. The reader prints a tab inside a cell as a
    // backslash and t. As this check ignores extras, the count after it adds up the cells row by
    // row: 5 in row 1, 18 heads, 18 for Curve, 5 and 3.
    ExpectHolds(lines, {
                           "Measurements!A1 s Scale",
                           "Measurements!B1 n 0.05",
                           "Measurements!C1 s mm/px",
                           "Measurements!E1 s Magnification",
                           "Measurements!F1 n 1",
                           "Measurements!A3 s Name",
                           "Measurements!B3 s Value",
                           "Measurements!C3 s Unit",
                           "Measurements!D3 s Point unit",
                           "Measurements!E3 s X 1",
                           "Measurements!R3 s Y 7",
                           "Measurements!A4 s Curve",
                           "Measurements!B4 n 10",
                           "Measurements!C4 s mm",
                           "Measurements!D4 s mm",
                           "Measurements!E4 n 1",
                           "Measurements!F4 n 1",
                           "Measurements!Q4 n 7",
                           "Measurements!R4 n -7.5",
                           "Measurements!A5 s \u76F4\u7DDA",
                           "Measurements!B5 s 12\u00B030'15\"",
                           "Measurements!E5 n 0.5",
                           "Measurements!F5 n 0.25",
                           "Measurements!A6 s tab\\tbed",
                           "Measurements!B6 n 45",
                           "Measurements!C6 s \u00B0",
                           "Picture!A1 s Full-resolution picture: 12.18-1;2;3;4.bmp",
                           "Picture!A1 link 12.18-1;2;3;4.bmp",
                           "Picture!A3 image 200x133 PNG",
                       });
    // Nothing else: no cell of a point is text.
    EXPECT_EQ(CountStarting(lines, "Measurements!"), 5u + 4u + 14u + 4u + 14u + 5u + 3u)
        << ::testing::PrintToString(lines);
}

// 1041 is Windows' language id for Japanese; it decides the sheet's name and the heads in row 3,
// while the labels in row 1 come from the text itself. The file name is Japanese too, so the path
// must survive beyond ASCII.
TEST(ReportFiles, SpreadsheetInTheProgramsLanguageAndWithoutPicture)
{
    Folder folder;
    const std::filesystem::path file = folder.path / "\u6E2C\u5B9A.xlsx";
    std::string why;
    const Report ruler = ParseReport(u"\n\n\u7E2E\u5C3A: px\t\u500D\u7387: 1.00\t\n", Layout::Spreadsheet);
    ASSERT_EQ(WriteWorkbook(ruler, HeadsFor(1041), Files(false), file.string(), "", &why), 0) << why;
    const std::vector<std::string> lines = Read("xlsx", file);
    // The whole list is compared, so nothing else may appear: no point columns when there are no
    // points, no picture sheet, and no C1, since a scale of "px" has no number and stays text in
    // B1.
    const std::vector<std::string> expected = {
        "\u6E2C\u5B9A!A1 s \u7E2E\u5C3A", "\u6E2C\u5B9A!B1 s px",
        "\u6E2C\u5B9A!E1 s \u500D\u7387", "\u6E2C\u5B9A!F1 n 1",
        "\u6E2C\u5B9A!A3 s \u540D\u524D", "\u6E2C\u5B9A!B3 s \u5024",
        "\u6E2C\u5B9A!C3 s \u5358\u4F4D",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ReportFiles, DocumentTableTitleAndPictureAtPageWidth)
{
    Folder folder;
    const std::filesystem::path file = folder.path / "report.docx";
    WriteDocument(kDocument, HeadsFor(1033), Files(true), file);
    const std::vector<std::string> lines = Read("docx", file);
    // Unlike the spreadsheet, the table keeps a value and its unit as written. The empty line in
    // the text gives no row. The picture's size is in EMU, 914400 to the inch: 5731510 is 6.27
    // inches, and 5731510 * 133 / 200 gives the height, 3811454.
    const std::vector<std::string> expected = {
        "title Measurement report 2026-12-18 01:02",
        "p Measurement report 2026-12-18 01:02",
        "p Full-resolution picture: 12.18-1;2;3;4.bmp",
        "p Scale: 0.125 mm/px, Magnification: 2.50",
        "row Name|Value|Points",
        "row L1|1.250mm|1: (1.000, 2.000) mm/2: (5.500, 6.250) mm",
        "row \u76F4\u7DDA & <b>|45.000\u00B0|1: (0.000, 0.000) mm",
        "row rim\\tleft|Undefined|",
        // 200 x 133 pixels over the A4 page's text width, 6.27 inches.
        "image 200x133 px 5731510x3811454 image/png",
        "link 12.18-1;2;3;4.bmp",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ReportFiles, AThousandMeasurementsInBoth)
{
    Folder folder;
    std::u16string word = u"\nScale: 0.01 mm/px, Magnification: 1.00\r\n";
    std::u16string excel = u"\n\nScale: 0.01 mm/px\tMagnification: 1.00\t\n";
    for (int i = 1; i <= 1000; ++i) {
        const std::string line = "M" + std::to_string(i) + "\t" + std::to_string(i) + ".000mm\t1: (" +
                                 std::to_string(i) + ".500, 2.000) mm\t\n";
        // Copying char by char widens ASCII correctly; a UTF-8 name would be torn into bytes here.
        word += std::u16string(line.begin(), line.end());
        excel += std::u16string(line.begin(), line.end());
    }
    std::string why;
    const std::filesystem::path xlsx = folder.path / "many.xlsx";
    ASSERT_EQ(WriteWorkbook(ParseReport(excel, Layout::Spreadsheet), HeadsFor(2052), Files(false), xlsx.string(),
                            folder.path.string(), &why),
              0)
        << why;
    const std::vector<std::string> cells = Read("xlsx", xlsx);
    ExpectHolds(cells, {"\u6D4B\u91CF!A4 s M1", "\u6D4B\u91CF!A1003 s M1000", "\u6D4B\u91CF!B1003 n 1000",
                        "\u6D4B\u91CF!E1003 n 1000.5", "\u6D4B\u91CF!F1003 n 2"});
    // A thousand names in rows 4 to 1003, the scale's label in A1 and the head in A3. The document
    // has no such label in its table, hence 1001 rows there.
    EXPECT_EQ(CountStarting(cells, "\u6D4B\u91CF!A"), 1002u);

    const std::filesystem::path file = folder.path / "many.docx";
    WriteDocument(word, HeadsFor(1028), Files(false), file);
    const std::vector<std::string> rows = Read("docx", file);
    EXPECT_EQ(CountStarting(rows, "row "), 1001u);
    ExpectHolds(rows, {"row \u540D\u7A31|\u6578\u503C|\u9EDE", "row M1000|1000.000mm|1: (1000.500, 2.000) mm"});
    EXPECT_EQ(CountStarting(rows, "image"), 0u);
}

TEST(ReportFiles, UnwritableSpreadsheetSaysWhy)
{
    Folder folder;
    std::string why;
    // Nothing creates "absent", so the file cannot be opened; the call must return non-zero with a
    // reason and leave no file.
    const std::filesystem::path file = folder.path / "absent" / "report.xlsx";
    EXPECT_NE(WriteWorkbook(ParseReport(kSpreadsheet, Layout::Spreadsheet), HeadsFor(1033), Files(false), file.string(),
                            folder.path.string(), &why),
              0);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The two samples for LibreOffice's check (check_office.sh), when it asks.
TEST(ReportFiles, OfficeSamples)
{
    const char* out = std::getenv("LENSMARK_REPORT_OUT");
    if (out == nullptr)
        GTEST_SKIP() << "for check_office.sh";
    std::string why;
    // A plain path and not a Folder, whose destructor would delete the samples before the script
    // reads them. The script has to supply a folder that exists, as this test does not create it.
    const std::filesystem::path folder = out;
    ASSERT_EQ(WriteWorkbook(ParseReport(kSpreadsheet, Layout::Spreadsheet), HeadsFor(1033), Files(true),
                            (folder / "sheet.xlsx").string(), folder.string(), &why),
              0)
        << why;
    WriteDocument(kDocument, HeadsFor(1033), Files(true), folder / "document.docx");
}

#endif

}  // namespace report_files_test
