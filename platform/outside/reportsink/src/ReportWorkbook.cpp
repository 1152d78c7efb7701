/*
 * Writes a Report as an .xlsx workbook through libxlsxwriter, with one sheet for the measurements
 * and one for the picture. WriteWorkbook first scans the elements for the largest point count and
 * for point units, since these fix the columns, then fills header, heads and rows. Each Sheet
 * keeps the first error of its writes, so filling runs on and the result is judged once at the
 * end. workbook_close does the actual saving and frees the book with its sheets and formats, so
 * each path that has a book must close it exactly once and use nothing of it afterwards.
 */
#include "Report.h"

#include <xlsxwriter.h>

#include <map>

namespace reportsink {

namespace {

// A cell holds at most this many characters; longer texts are cut.
constexpr size_t kCellText = 32767;

std::string CellText(const std::string& text)
{
    // Bytes are counted here; UTF-8 never has fewer bytes than characters, so the result fits the
    // cell.
    if (text.size() <= kCellText)
        return text;
    size_t end = kCellText;
    // text[end] is the first byte dropped. If a three-byte character starts at 32766, byte 32767
    // is a continuation byte, so end steps back to 32766 and the whole character goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;  // not inside a character
    return text.substr(0, end);
}

class Sheet {
public:
    explicit Sheet(lxw_worksheet* sheet) : m_sheet(sheet) {}

    void Text(lxw_row_t row, lxw_col_t col, const std::string& text, lxw_format* format = nullptr)
    {
        // An empty text leaves the cell unwritten and reports no error.
        if (!text.empty())
            Keep(worksheet_write_string(m_sheet, row, col, CellText(text).c_str(), format));
    }
    void Number(lxw_row_t row, lxw_col_t col, double number, lxw_format* format)
    {
        Keep(worksheet_write_number(m_sheet, row, col, number, format));
    }
    void Keep(lxw_error error)
    {
        // The first error is kept, so a later success cannot hide it.
        if (m_error == LXW_NO_ERROR)
            m_error = error;
    }
    lxw_worksheet* Get() const { return m_sheet; }
    lxw_error Error() const { return m_error; }

private:
    lxw_worksheet* m_sheet;
    lxw_error m_error = LXW_NO_ERROR;
};

// Number formats by their count of decimals, made once each.
class Formats {
public:
    explicit Formats(lxw_workbook* book) : m_book(book) {}
    lxw_format* Decimals(int decimals)
    {
        decimals = std::min(std::max(decimals, 0), 15);
        // A new key starts as null, and the reference lets the format made below land in the map.
        // The workbook owns it, so these pointers end with workbook_close.
        lxw_format*& format = m_formats[decimals];
        if (format == nullptr) {
            format = workbook_add_format(m_book);
            format_set_num_format(format, decimals == 0 ? "0" : ("0." + std::string(decimals, '0')).c_str());
        }
        return format;
    }

private:
    lxw_workbook* m_book;
    std::map<int, lxw_format*> m_formats;
};

// A number and its unit in two cells, or the whole text in the first.
void WriteQuantity(Sheet& sheet, Formats& formats, lxw_row_t row, lxw_col_t col, const Quantity& quantity)
{
    if (quantity.numeric) {
        // The cell holds the full number and the format restores the decimals of the text: "2.50"
        // is stored as 2.5 and shown as 2.50.
        sheet.Number(row, col, quantity.number, formats.Decimals(quantity.decimals));
        sheet.Text(row, col + 1, quantity.unit);
    } else {
        sheet.Text(row, col, quantity.text);
    }
}

}  // namespace

int WriteWorkbook(const Report& report, const Heads& heads, const ReportFiles& files, const std::string& path,
                  const std::string& tmpdir, std::string* why)
{
    lxw_workbook_options options = {};
    options.tmpdir = tmpdir.empty() ? nullptr : const_cast<char*>(tmpdir.c_str());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    // No book exists yet, so this return has nothing to close.
    if (book == nullptr) {
        *why = "the spreadsheet could not be started";
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    const std::string title = std::string(heads.title) + " " + files.date;
    lxw_doc_properties properties = {};
    properties.title = const_cast<char*>(title.c_str());
    workbook_set_properties(book, &properties);

    Formats formats(book);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    // These two heads become sheet names, so in each language they must differ and keep to Excel's
    // limits, such as 31 characters.
    Sheet table(workbook_add_worksheet(book, heads.measurements));
    Sheet pictures(workbook_add_worksheet(book, heads.picture));
    if (table.Get() == nullptr || pictures.Get() == nullptr) {
        workbook_close(book);
        *why = "the spreadsheet's sheets could not be added";
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    }

    // The scale and the magnification, each a label and its number.
    if (report.hasHeader) {
        table.Text(0, 0, report.scale.label, bold);
        WriteQuantity(table, formats, 0, 1, report.scale.value);
        table.Text(0, 4, report.power.label, bold);
        WriteQuantity(table, formats, 0, 5, report.power.value);
    }

    // One point with a unit anywhere gives the whole sheet a unit column, which keeps the points
    // of all rows aligned.
    bool pointUnits = false;
    size_t mostPoints = 0;
    for (const ReportElement& element : report.elements) {
        mostPoints = std::max(mostPoints, element.points.size());
        for (const ReportPoint& point : element.points)
            pointUnits = pointUnits || !point.unit.empty();
    }
    // From column 4, (16384 - 4) / 2 = 8190 points fit, the last y landing in column 16383, the
    // sheet's last. The lower bound of one point keeps perRow from being zero in the divisions
    // below.
    const lxw_col_t firstPoint = pointUnits ? 4 : 3;
    // A row holds as many points as the sheet has columns for; more go on
    // the rows below, under the points.
    const size_t perRow = std::min<size_t>(std::max<size_t>(mostPoints, 1), (LXW_COL_MAX - firstPoint) / 2);
    const lxw_row_t headRow = 2;
    table.Text(headRow, 0, heads.name, bold);
    table.Text(headRow, 1, heads.value, bold);
    table.Text(headRow, 2, heads.unit, bold);
    if (pointUnits)
        table.Text(headRow, 3, heads.pointUnit, bold);
    for (size_t i = 0; i < std::min(mostPoints, perRow); ++i) {
        const std::string number = " " + std::to_string(i + 1);
        table.Text(headRow, static_cast<lxw_col_t>(firstPoint + 2 * i), heads.x + number, bold);
        table.Text(headRow, static_cast<lxw_col_t>(firstPoint + 2 * i + 1), heads.y + number, bold);
    }
    lxw_format* coordinate = formats.Decimals(3);
    uint64_t row = headRow + 1;
    for (const ReportElement& element : report.elements) {
        // Tests the element's first row only. If its further point rows run past the end, the
        // library refuses those writes and Keep records the error.
        if (row >= LXW_ROW_MAX) {
            workbook_close(book);
            *why = "more measurements than a sheet has rows";
            return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        }
        const lxw_row_t r = static_cast<lxw_row_t>(row);
        table.Text(r, 0, element.name);
        WriteQuantity(table, formats, r, 1, element.value);
        // The unit of the first point stands for the element's whole row.
        if (pointUnits && !element.points.empty())
            table.Text(r, 3, element.points.front().unit);
        for (size_t i = 0; i < element.points.size(); ++i) {
            const ReportPoint& point = element.points[i];
            // With 8190 points to a row, point index 8190 goes one row down and back to
            // firstPoint.
            const lxw_row_t pr = static_cast<lxw_row_t>(row + i / perRow);
            const lxw_col_t col = static_cast<lxw_col_t>(firstPoint + 2 * (i % perRow));
            if (point.numeric) {
                table.Number(pr, col, point.x, coordinate);
                table.Number(pr, col + 1, point.y, coordinate);
            } else {
                // The whole bracketed text goes into the x cell and the y cell stays empty.
                table.Text(pr, col, point.text);
            }
        }
        // Rounds up to the rows the points took: 10000 points at 8190 a row take 2. An element
        // without points still takes one.
        row += std::max<size_t>(1, (element.points.size() + perRow - 1) / perRow);
    }
    // Wide enough for the names and the labels ("Magnification") in full.
    worksheet_set_column(table.Get(), 0, 0, 24, nullptr);
    worksheet_set_column(table.Get(), 1, LXW_COL_MAX - 1, 14, nullptr);
    // Keeps the rows down to the heads and the name column in view while scrolling.
    worksheet_freeze_panes(table.Get(), headRow + 1, 1);

    // The picture on a sheet of its own at the size it was fitted to, and
    // linked, as is the cell above it, to the full-resolution one beside.
    const std::string link = "external:" + files.pictureName;
    // The link is a bare file name, so it resolves against the workbook's own folder and works
    // only while both files lie together.
    if (!files.pictureName.empty()) {
        pictures.Keep(worksheet_write_url_opt(pictures.Get(), 0, 0, link.c_str(), nullptr,
                                              (std::string(heads.fullPicture) + ": " + files.pictureName).c_str(),
                                              nullptr));
    }
    // Independent of the name: a picture that could not be decoded may still be linked, and one
    // without a name is shown without a link.
    if (!files.png.empty()) {
        lxw_image_options image = {};
        image.x_offset = 0;
        image.y_offset = 0;
        image.x_scale = 1;
        image.y_scale = 1;
        const std::string description = heads.picture;
        image.description = const_cast<char*>(description.c_str());
        if (!files.pictureName.empty())
            image.url = const_cast<char*>(link.c_str());
        pictures.Keep(
            worksheet_insert_image_buffer_opt(pictures.Get(), 2, 0, files.png.data(), files.png.size(), &image));
    }

    lxw_error error = table.Error() != LXW_NO_ERROR ? table.Error() : pictures.Error();
    // Closing comes even after an error, because it also frees the book. Its own error, such as a
    // full disk, counts only if no cell failed before.
    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        *why = lxw_strerror(error);
    return error;
}

// Lets callers tell this case apart without including the library's header. It also covers a book
// or sheet that could not be created, as WriteWorkbook returns the same code there.
bool WorkbookOutOfMemory(int error) { return error == LXW_ERROR_MEMORY_MALLOC_FAILED; }

}  // namespace reportsink
