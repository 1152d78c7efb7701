#pragma once
// The report library's own work, apart from Windows: reading the measurement
// texts the program hands over, the picture that goes with them, and the
// spreadsheet and document made of both. Texts come in as UTF-16 and go out
// as UTF-8, which both file formats store.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reportsink {

// A text that may hold a number and its unit: "1.250mm", "45.000°", "2.50".
// Compound texts ("(R:1.000 L:6.283)mm  S:3.142 mm²") stay text.
struct Quantity {
    std::string text;
    bool numeric = false;
    double number = 0;
    int decimals = 0;
    std::string unit;
};

struct ReportPoint {
    int number = 0;
    // False when a coordinate is no number ("nan"): then text holds it.
    bool numeric = false;
    double x = 0;
    double y = 0;
    std::string unit;
    std::string text;
};

struct ReportElement {
    std::string name;
    Quantity value;
    std::vector<ReportPoint> points;
};

struct ReportLabel {
    std::string label;
    Quantity value;
};

struct Report {
    // False when the text held no scale line.
    bool hasHeader = false;
    ReportLabel scale;
    ReportLabel power;
    std::vector<ReportElement> elements;
};

// The two texts: the document's (one line an element, nameless elements an
// empty line) and the spreadsheet's (two header lines, three points a line,
// the further points on lines that start with two tabs).
enum class Layout { Document, Spreadsheet };

Report ParseReport(std::u16string_view text, Layout layout);
Quantity ParseQuantity(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// The words of the report's own, in the program's four languages; any other
// language gets English.
struct Heads {
    const char* title;
    const char* measurements;
    const char* picture;
    const char* name;
    const char* value;
    const char* unit;
    const char* points;
    const char* pointUnit;
    const char* x;
    const char* y;
    const char* fullPicture;
};
const Heads& HeadsFor(unsigned language);

// An 8-bit RGB picture, rows top down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// A Windows bitmap file's bytes: 1, 4 and 8 bits with a palette, 16, 24 and
// 32 bits, bottom-up or top-down, uncompressed or with bit fields. False,
// with why, for anything else or anything cut short.
bool DecodeBitmap(const std::vector<uint8_t>& file, Picture* picture, std::string* why);
// Shrinks by averaging to fit maxWidth x maxHeight, keeping the aspect; a
// picture that fits stays as it is.
Picture FitPicture(const Picture& picture, int maxWidth, int maxHeight);
bool EncodePng(const Picture& picture, std::vector<uint8_t>* png, std::string* why);

// What goes into both files beside the parsed text.
struct ReportFiles {
    std::string date;
    // The picture fitted for the screen or the page, as PNG (may be empty:
    // then neither file shows one), with its size in pixels.
    std::vector<uint8_t> png;
    int pngWidth = 0;
    int pngHeight = 0;
    // The full-resolution picture's file name, beside the report.
    std::string pictureName;
};

// The spreadsheet, written by libxlsxwriter to path (its own temporary
// files go to tmpdir, or the system's when empty). 0, or libxlsxwriter's
// error code with why.
int WriteWorkbook(const Report& report, const Heads& heads, const ReportFiles& files, const std::string& path,
                  const std::string& tmpdir, std::string* why);
bool WorkbookOutOfMemory(int error);
// The document's bytes: a .docx zip of OOXML parts.
bool BuildDocument(const Report& report, const Heads& heads, const ReportFiles& files, std::vector<uint8_t>* docx,
                   std::string* why);

// The report's file beside the picture: the picture's stem with extension;
// attempt 2 onwards adds " (2)", " (3)"... so that no file is overwritten.
std::u16string DocumentPath(std::u16string_view picture, std::u16string_view extension, int attempt);

}  // namespace reportsink
