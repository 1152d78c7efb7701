// The measurement export: the three texts, the file names the save dialogs
// lead to, the text file's bytes, and the round trip through the report
// library beside the program.
#include <windows.h>

#include <atlbase.h>
#include <atlmisc.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "measure/shell/MeasureExport.h"
#include "measure/shell/SkinText.h"
#include "Quadrel/Image.h"
#include "platform/outside/reportsink/Reportsink.h"
#include "shell_test_util_win.h"

namespace measure_export_test {

namespace {

// A null name leaves named false and name empty, so an element without a name differs from one
// whose name is merely the empty string.
ExportElement Element(int kind, const wchar_t* name, const wchar_t* value, std::vector<ExportPoint> points)
{
    ExportElement element;
    element.kind = kind;
    element.named = name != nullptr;
    if (name != nullptr)
        element.name = name;
    element.value = value;
    element.points = std::move(points);
    return element;
}

// The ruler, a line with a hidden middle point, a nameless shape, a label
// (never exported) and a curve of seven visible points behind a hidden one.
ExportSheet Sample()
{
    ExportSheet sheet;
    // The scale is in centimetres per pixel whatever unit is shown: 0.0125 cm is 0.125 mm, which
    // the millimetre scale lines below expect.
    sheet.scale = 0.0125;
    sheet.scaleUnit = DTUnitMillimetre;
    sheet.magnification = 2.5;
    // The ruler has to stay the first element, because RulerOnly keeps just index 0. Its name and
    // value appear in none of the expected texts.
    sheet.elements.push_back(Element(1, L"Ruler", L"100 um", {{0, 0, false}, {10, 0, false}}));
    // The true flag hides the middle point. The visible ones are numbered without a gap, so (5.5,
    // 6.25) comes out as point 2, not 3.
    sheet.elements.push_back(Element(2, L"L1", L"1.250 mm", {{1, 2, false}, {3, 4, true}, {5.5f, 6.25f, false}}));
    sheet.elements.back().pointUnit = L"mm";
    // With no name, this shape's value and point are left out, but the document and report texts
    // still hold an empty line for it, while the spreadsheet text has nothing.
    sheet.elements.push_back(Element(3, nullptr, L"9", {{7, 7, false}}));
    sheet.elements.push_back(Element(11, L"Label", L"x", {{1, 1, false}}));
    // The hidden point comes first, so number 1 belongs to (1, -1). Seven visible points fill
    // spreadsheet lines of three, three and one, which covers both full lines and a short last
    // one.
    std::vector<ExportPoint> curve = {{0, 0, true}};
    for (int i = 1; i <= 7; ++i)
        curve.push_back({static_cast<float>(i), static_cast<float>(-i), false});
    sheet.elements.push_back(Element(5, L"C", L"7.000 mm", curve));
    sheet.elements.back().pointUnit = L"mm";
    return sheet;
}

ExportSheet RulerOnly()
{
    // The scale, unit and magnification of the full sample stay, so the header lines are the same
    // in both sheets.
    ExportSheet sheet = Sample();
    sheet.elements.resize(1);
    return sheet;
}

const ExportLabels kLabels = {L"Scale", L"Power"};

// The process id in the name keeps test programs running at the same time out of each other's
// files. Repeated calls give the same path as long as the current directory stays put; the result
// of CreateDirectoryW is not looked at, since the folder may already be there.
std::wstring Folder()
{
    wchar_t name[64];
    swprintf(name, 64, L"export_%lu", GetCurrentProcessId());
    wchar_t full[MAX_PATH];
    GetFullPathNameW(name, MAX_PATH, full, nullptr);
    CreateDirectoryW(full, nullptr);
    return full;
}

// Binary mode keeps carriage returns and the byte order mark as they are on disk. A file that
// cannot be opened reads as an empty string, which no Utf16File result equals, as that has at
// least its two mark bytes.
std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the expected bytes: the little-endian mark, then the wide characters as they lie in
// memory, two bytes apiece on Windows. L"x" becomes FF FE 78 00.
std::string Utf16File(const std::wstring& text)
{
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

// The image's content does not matter to these tests, only that a file appears. The bool result is
// what the export's picture callback returns.
bool WriteSmallBitmap(const std::wstring& path)
{
    Quadrel::CImage image(4, 3);
    return image.SaveBitmap(path.c_str(), 0) != 0;
}

// True for folders as well as files, since only the existence of attributes is asked.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Cuts at the last dot, so a picture named 3.7-9;5;2;45.bmp keeps the dot between month and day
// and loses only .bmp before the suffix is added.
std::wstring Beside(const std::wstring& picture, const wchar_t* suffix)
{
    return picture.substr(0, picture.rfind(L'.')) + suffix;
}

}  // namespace

TEST(MeasureExportText, DocumentTextNumbersVisiblePointsAndKeepsNamelessLines)
{
    // The line endings are mixed and compared exactly: the scale line ends in \r\n, the element
    // lines in \n alone, with a tab after the last point too. The bare \n in the middle is the
    // nameless shape.
    EXPECT_EQ(
        BuildWordText(Sample(), kLabels),
        L"\nScale: 0.125 mm/px, Power: 2.50\r\n"
        L"L1\t1.250 mm\t1: (1.000, 2.000) mm\t2: (5.500, 6.250) mm\t\n"
        L"\n"
        L"C\t7.000 mm\t1: (1.000, -1.000) mm\t2: (2.000, -2.000) mm\t3: (3.000, -3.000) mm\t4: (4.000, -4.000) mm\t"
        L"5: (5.000, -5.000) mm\t6: (6.000, -6.000) mm\t7: (7.000, -7.000) mm\t\n");
}

TEST(MeasureExportText, SpreadsheetTextPutsThreePointsOnALine)
{
    // A continuation line starts with two tabs, which skip the name and value columns, so points 4
    // and 7 stand under point 1.
    EXPECT_EQ(BuildExcelText(Sample(), kLabels),
              L"\n\nScale: 0.125 mm/px\tPower: 2.50\t\n"
              L"L1\t1.250 mm\t1: (1.000, 2.000) mm\t2: (5.500, 6.250) mm\t\n"
              L"C\t7.000 mm\t1: (1.000, -1.000) mm\t2: (2.000, -2.000) mm\t3: (3.000, -3.000) mm\t"
              L"\n\t\t4: (4.000, -4.000) mm\t5: (5.000, -5.000) mm\t6: (6.000, -6.000) mm\t"
              L"\n\t\t7: (7.000, -7.000) mm\t\n");
}

TEST(MeasureExportText, ReportTextHasHeaderExtrasAndElementBlocks)
{
    // The extra with an empty name is dropped together with its value, whereas the one with an
    // empty value keeps its line as "Batch: ".
    const std::vector<ExportExtra> extras = {{L"Operator", L"Ann"}, {L"", L"unnamed"}, {L"Batch", L""}};
    EXPECT_EQ(
        BuildReportText(Sample(), kLabels, L"12/14/2026 15:04:05", extras),
        L"12/14/2026 15:04:05\r\n"
        L"Operator: Ann\r\nBatch: \r\n"
        L"Scale: 0.125 mm/px, Power: 2.50\r\n"
        L"\r\nL1\r\n1.250 mm\r\n1: (1.000, 2.000) mm\r\n2: (5.500, 6.250) mm\r\n\r\n"
        L"\r\n"
        L"\r\nC\r\n7.000 mm\r\n1: (1.000, -1.000) mm\r\n2: (2.000, -2.000) mm\r\n3: (3.000, -3.000) mm\r\n"
        L"4: (4.000, -4.000) mm\r\n5: (5.000, -5.000) mm\r\n6: (6.000, -6.000) mm\r\n7: (7.000, -7.000) mm\r\n\r\n");
}

TEST(MeasureExportText, OnlyTheRulerGivesTheHeaderAlone)
{
    EXPECT_EQ(BuildWordText(RulerOnly(), kLabels), L"\nScale: 0.125 mm/px, Power: 2.50\r\n");
    EXPECT_EQ(BuildExcelText(RulerOnly(), kLabels), L"\n\nScale: 0.125 mm/px\tPower: 2.50\t\n");
    EXPECT_EQ(BuildReportText(RulerOnly(), kLabels, L"d t", {}), L"d t\r\nScale: 0.125 mm/px, Power: 2.50\r\n");
}

// An uncalibrated picture's values are pixels: its scale line says so
// instead of giving the default scale as if it were one.
TEST(MeasureExportText, UncalibratedScaleLineSaysPixels)
{
    // Sample leaves the calibrated flag at its default, which prints a scale. Here the scale and
    // unit are still set, so the test shows that the flag alone decides.
    ExportSheet sheet = RulerOnly();
    sheet.calibrated = false;
    EXPECT_EQ(BuildWordText(sheet, kLabels), L"\nScale: px, Power: 2.50\r\n");
    EXPECT_EQ(BuildExcelText(sheet, kLabels), L"\n\nScale: px\tPower: 2.50\t\n");
    EXPECT_EQ(BuildReportText(sheet, kLabels, L"d t", {}), L"d t\r\nScale: px, Power: 2.50\r\n");
}

// A fine calibration keeps its digits (two decimals made 0.005 cm a pixel
// "0.00"), in the unit the picture was calibrated in.
TEST(MeasureExportText, ScaleLineKeepsAFineCalibrationInItsUnit)
{
    // The unit picks the factor applied to the centimetres: 0.0000123 cm times 10000 is 0.123 um,
    // and 0.0254 cm divided by 2.54 is 0.01 inch. Trailing zeros are not printed, so 0.05 stays
    // 0.05.
    const struct {
        double centimetres;
        int unit;
        const wchar_t* line;
    } cases[] = {
        {0.005, DTUnitCentimetre, L"Scale: 0.005 cm/px, Power: 2.50\r\n"},
        {0.005, DTUnitMillimetre, L"Scale: 0.05 mm/px, Power: 2.50\r\n"},
        {0.0000123, DTUnitMicrometre, L"Scale: 0.123 um/px, Power: 2.50\r\n"},
        {0.0254, DTUnitInch, L"Scale: 0.01 inch/px, Power: 2.50\r\n"},
        {1234.5, DTUnitCentimetre, L"Scale: 1234.5 cm/px, Power: 2.50\r\n"},
    };
    for (const auto& c : cases) {
        ExportSheet sheet = RulerOnly();
        sheet.scale = c.centimetres;
        sheet.scaleUnit = c.unit;
        EXPECT_EQ(BuildReportText(sheet, kLabels, L"d t", {}), std::wstring(L"d t\r\n") + c.line);
    }
}

TEST(MeasureExportText, DateAndTimeLineUsesTwentyFourHourClockWithoutMarker)
{
    // An afternoon and a morning hour: neither carries the AM/PM marker that
    // a 12-hour format of the user's would add.
    const WORD hours[] = {17, 9};
    for (WORD hour : hours) {
        SYSTEMTIME time = {};
        time.wYear = 2026;
        time.wMonth = 12;
        time.wDay = 14;
        time.wHour = hour;
        time.wMinute = 11;
        time.wSecond = 47;
        const std::wstring line = ReportDateTime(time);
        // Only the end of the line is compared, so the date's layout may vary. For the morning
        // hour a padded 09:11:47 would pass too, as it also ends in 9:11:47.
        const std::wstring clock = (hour == 17 ? L"17" : L"9") + std::wstring(L":11:47");
        // Stops the test before the subtraction below can wrap around on a line shorter than the
        // clock, which would make substr throw.
        ASSERT_GE(line.size(), clock.size()) << line.c_str();
        EXPECT_EQ(line.substr(line.size() - clock.size()), clock) << line.c_str();
        // One capital M covers both AM and PM.
        EXPECT_EQ(line.find(L"M"), std::wstring::npos) << line.c_str();
        EXPECT_NE(line.find(L"2026"), std::wstring::npos) << line.c_str();
    }
}

TEST(MeasureExportNames, DialogNamesGetTheFiltersExtension)
{
    struct Case {
        const wchar_t* typed;
        int filter;
        const wchar_t* picture;
        const wchar_t* report;
    };
    // For pictures, filter 1 stands for .jpg, 2 for .png and 3 for .bmp. A typed .png wins over
    // another filter, in either case of letters, while .tif, .jpeg or .abcd get the filter's
    // extension added behind them. For reports, filter 2 gives .prj and the others .txt, and an
    // extension already typed is kept, even .png.
    const Case cases[] = {
        {L"C:\\d\\shot", 2, L"C:\\d\\shot.png", L"C:\\d\\shot.prj"},
        {L"C:\\d\\shot", 1, L"C:\\d\\shot.jpg", L"C:\\d\\shot.txt"},
        {L"C:\\d\\shot", 3, L"C:\\d\\shot.bmp", L"C:\\d\\shot.txt"},
        {L"C:\\d\\shot.png", 1, L"C:\\d\\shot.png", L"C:\\d\\shot.png"},
        {L"C:\\d\\shot.PNG", 3, L"C:\\d\\shot.PNG", L"C:\\d\\shot.PNG"},
        {L"C:\\d\\shot.abcd", 1, L"C:\\d\\shot.abcd.jpg", L"C:\\d\\shot.abcd"},
        {L"C:\\d\\shot.tif", 2, L"C:\\d\\shot.tif.png", L"C:\\d\\shot.tif"},
        {L"C:\\d\\shot.jpeg", 1, L"C:\\d\\shot.jpeg.jpg", L"C:\\d\\shot.jpeg"},
        // A dot in a folder name is no extension.
        {L"C:\\d.v1\\shot", 2, L"C:\\d.v1\\shot.png", L"C:\\d.v1\\shot.prj"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFileName(c.typed, c.filter), c.picture) << c.typed << " filter " << c.filter;
        EXPECT_EQ(ReportFileName(c.typed, c.filter), c.report) << c.typed << " filter " << c.filter;
    }
    // An empty name stays empty instead of turning into a bare extension.
    EXPECT_EQ(PictureFileName(L"", 1), L"");
    EXPECT_EQ(ReportFileName(L"", 2), L"");
}

TEST(MeasureExportFile, TextFileIsUtf16WithByteOrderMark)
{
    const std::wstring path = Folder() + L"\\report.txt";
    // The extra's name and value hold characters outside ASCII, so a conversion to a narrow code
    // page on the way to the file would change the bytes.
    const std::wstring text = BuildReportText(Sample(), kLabels, L"d t", {{L"W\u00e4rme", L"\u6e29\u5ea6"}});
    ASSERT_TRUE(WriteReportTextFile(path.c_str(), text));
    EXPECT_EQ(ReadBytes(path), Utf16File(text));
    // Written again, the file is replaced, not appended to.
    ASSERT_TRUE(WriteReportTextFile(path.c_str(), L"x"));
    EXPECT_EQ(ReadBytes(path), Utf16File(L"x"));
    // The writer does not create a missing folder; it reports failure.
    EXPECT_FALSE(WriteReportTextFile((Folder() + L"\\missing\\report.txt").c_str(), text));
    // A copy for the outside tools' check, when it asks for one; the hour
    // 15 shows the 24-hour clock.
    if (const wchar_t* out = _wgetenv(L"LENSMARK_REPORT_OUT")) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        now.wHour = 15;
        const std::wstring copy =
            BuildReportText(Sample(), kLabels, ReportDateTime(now), {{L"Operator", L"Ann"}, {L"", L"unnamed"}});
        EXPECT_TRUE(WriteReportTextFile((std::wstring(out) + L"\\report.txt").c_str(), copy));
    }
    // The file has to go first, because RemoveDirectoryW removes only empty folders.
    DeleteFileW(path.c_str());
    RemoveDirectoryW(Folder().c_str());
}

TEST(MeasureExportPicture, PictureIsNamedAfterTheTimeWithoutFixedBound)
{
    SYSTEMTIME time = {};
    time.wMonth = 3;
    time.wDay = 7;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 2;
    time.wMilliseconds = 45;
    // The parts are month.day-hour;minute;second;milliseconds, without padding: March 7th,
    // 9:05:02.045 gives 3.7-9;5;2;45. Windows file names cannot hold colons.
    EXPECT_EQ(ExportPicturePath(L"C:\\pics", time), L"C:\\pics\\3.7-9;5;2;45.bmp");
    // 300 letters exceed MAX_PATH (260), so a path built in a buffer of that size could not hold
    // the result.
    const std::wstring longFolder = L"C:\\" + std::wstring(300, L'a');
    EXPECT_EQ(ExportPicturePath(longFolder.c_str(), time), longFolder + L"\\3.7-9;5;2;45.bmp");
    // No folder gives an empty path, not a file name relative to the current directory.
    EXPECT_EQ(ExportPicturePath(nullptr, time), L"");
}

// Gives a test its folder, one fixed time and a body text. The picture's path depends on the
// folder and time alone, so exports within a test hit the same path, and a test has to delete its
// files before the next export and before TearDown, which can remove only an empty folder.
class ReportsinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Folder();
        GetLocalTime(&time);
        text = BuildExcelText(Sample(), kLabels);
    }
    void TearDown() override { RemoveDirectoryW(folder.c_str()); }
    std::wstring folder;
    SYSTEMTIME time = {};
    std::wstring text;
};

TEST_F(ReportsinkTest, LibraryReceivesTheTextsExactly)
{
    // This variant writes the text it receives to a file beside the picture, with a suffix that
    // differs by target, so the bytes can be read back and compared.
    const std::wstring echo = shelltest::ReportsinkVariant(L"echo");
    for (ReportTarget target : {ReportTarget::Word, ReportTarget::Excel}) {
        const std::wstring body =
            target == ReportTarget::Word ? BuildWordText(Sample(), kLabels) : BuildExcelText(Sample(), kLabels);
        std::wstring written;
        // The export chooses the picture's path and hands it to the callback, which writes the
        // file; the path is kept to find the library's output later.
        ASSERT_TRUE(
            ExportToReportsink(echo.c_str(), target, folder.c_str(), time, body, [&](const std::wstring& picture) {
                written = picture;
                return WriteSmallBitmap(picture);
            }));
        EXPECT_EQ(written, ExportPicturePath(folder.c_str(), time));
        EXPECT_TRUE(Exists(written));
        const wchar_t* suffix = target == ReportTarget::Word ? REPORTSINK_WORD_SUFFIX : REPORTSINK_EXCEL_SUFFIX;
        EXPECT_EQ(ReadBytes(Beside(written, suffix)), Utf16File(body));
        // Both targets use the same time and so the same picture path; what is left from the first
        // pass could hide a missing write in the second.
        DeleteFileW(Beside(written, suffix).c_str());
        DeleteFileW(written.c_str());
    }
}

TEST_F(ReportsinkTest, MissingLibraryOrFunctionKeepsThePicture)
{
    const std::wstring incomplete = shelltest::ReportsinkVariant(L"incomplete");
    const std::wstring absent = folder + L"\\Reportsink.dll";
    struct Case {
        std::wstring library;
        ReportTarget target;
        bool called;
    };
    // The incomplete variant has the function for one target but not the other, so the result
    // depends on the function asked for and not just on the library loading. The absent path lies
    // in the test folder, where no library is put.
    const Case cases[] = {
        {incomplete, ReportTarget::Excel, false},
        {incomplete, ReportTarget::Word, true},
        {absent, ReportTarget::Word, false},
        {absent, ReportTarget::Excel, false},
    };
    for (const Case& c : cases) {
        std::wstring picture;
        EXPECT_EQ(ExportToReportsink(c.library.c_str(), c.target, folder.c_str(), time, text,
                                     [&](const std::wstring& path) {
                                         picture = path;
                                         return WriteSmallBitmap(path);
                                     }),
                  c.called)
            << c.library.c_str();
        // The picture stays in place whether or not the library was called. The check also fails
        // if the callback was not run, as the path would then be empty.
        EXPECT_TRUE(Exists(picture));
        const std::wstring excel = Beside(picture, REPORTSINK_EXCEL_SUFFIX);
        EXPECT_EQ(Exists(excel), false);
        // Deleting a file that is not there merely fails, so this line serves the cases with and
        // without a document text alike.
        DeleteFileW(Beside(picture, REPORTSINK_WORD_SUFFIX).c_str());
        DeleteFileW(picture.c_str());
    }
}

TEST_F(ReportsinkTest, FailedPictureWriteEndsTheExport)
{
    // A folder longer than any path the file system takes: the write fails
    // like any other, and nothing reaches the library.
    const std::wstring tooLong = folder + L"\\" + std::wstring(400, L'b');
    // Shows that the export got as far as the callback, so the false result comes from the failed
    // write and not from an earlier refusal of the long folder.
    bool asked = false;
    EXPECT_FALSE(ExportToReportsink(REPORTSINK_LIBRARY, ReportTarget::Word, tooLong.c_str(), time, text,
                                    [&](const std::wstring& picture) {
                                        asked = true;
                                        EXPECT_GT(picture.size(), 400u);
                                        return WriteSmallBitmap(picture);
                                    }));
    EXPECT_TRUE(asked);
    // Here the folder is usable and the callback simply reports failure, which is enough to end
    // the export.
    EXPECT_FALSE(ExportToReportsink(REPORTSINK_LIBRARY, ReportTarget::Excel, folder.c_str(), time, text,
                                    [](const std::wstring&) { return false; }));
}

TEST_F(ReportsinkTest, LibraryReleasesTheReferencesItWasGiven)
{
    HMODULE library = LoadLibraryW(shelltest::ReportsinkVariant(L"echo").c_str());
    ASSERT_NE(library, nullptr);
    auto word =
        reinterpret_cast<ReportsinkInsertWordFn>(reinterpret_cast<void*>(GetProcAddress(library, "insertWord")));
    ASSERT_NE(word, nullptr);
    const std::wstring path = folder + L"\\refs.bmp";
    // A CString keeps its reference count in front of its characters. These two own one reference
    // each and have to outlive the call, as their counts are read afterwards.
    const WTL::CString picture(path.c_str());
    const WTL::CString body(L"counted");
    // The crossing string is a bare pointer to the CString's own characters, not a copy, so both
    // sides work on the same count.
    ReportsinkString crossingPicture = {const_cast<wchar_t*>(static_cast<LPCWSTR>(picture))};
    ReportsinkString crossingBody = {const_cast<wchar_t*>(static_cast<LPCWSTR>(body))};
    // The called function releases one reference per string, so the caller adds it first: 1
    // becomes 2 here and falls back to 1 after the call. Without this step the release would free
    // the buffers while picture and body still use them.
    ReportsinkStringAddRef(crossingPicture);
    ReportsinkStringAddRef(crossingBody);
    ASSERT_EQ(picture.GetData()->nRefs, 2);
    word(crossingPicture, crossingBody);
    EXPECT_EQ(picture.GetData()->nRefs, 1);
    EXPECT_EQ(body.GetData()->nRefs, 1);
    // The picture itself is not written in this test; its path only tells the library where to put
    // the text.
    EXPECT_EQ(ReadBytes(folder + L"\\refs" REPORTSINK_WORD_SUFFIX), Utf16File(L"counted"));
    DeleteFileW((folder + L"\\refs" REPORTSINK_WORD_SUFFIX).c_str());
    FreeLibrary(library);
}

TEST(ReportMessage, ValuesFillTheTextInTheirOrder)
{
    struct Case {
        const wchar_t* text;
        std::vector<const wchar_t*> values;
        const wchar_t* expected;
    };
    // Places are filled from left to right in a single pass. Values left over once the places run
    // out are added at the end, one to a line.
    const Case cases[] = {
        {L"Saved as:\n%s\nIts picture:\n%s",
         {L"C:\\a.docx", L"C:\\a.bmp"},
         L"Saved as:\nC:\\a.docx\nIts picture:\nC:\\a.bmp"},
        // A value that holds "%s" itself is not filled in again.
        {L"%s and %s", {L"50%s", L"x"}, L"50%s and x"},
        // A text with fewer places (an older skin) still names every value.
        {L"Written.", {L"C:\\a.docx", L"C:\\a.bmp"}, L"Written.\nC:\\a.docx\nC:\\a.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillSkinText(c.text, c.values), c.expected);
    // ERROR_PATH_NOT_FOUND is 3. The system's wording depends on its language, so only the number
    // in brackets is looked for, and the next check makes sure that some text stands before it.
    EXPECT_NE(SystemErrorText(ERROR_PATH_NOT_FOUND).find(L"(3)"), std::wstring::npos);
    EXPECT_FALSE(SystemErrorText(ERROR_PATH_NOT_FOUND).substr(0, 1) == L"(");
}

}  // namespace measure_export_test
