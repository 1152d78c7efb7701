/*
 * Turns a sheet of measurements into text for Word, Excel or a report file, builds the file names
 * that go with it, and hands picture and text to the Reportsink library. The three Build functions
 * share the same filter, point text and scale line, and differ in separators and in how they treat
 * unnamed elements. ExportToReportsink ties the library path together: it makes a picture path
 * from the time, has the caller save the picture there, and then lets CallReportsink load the
 * library and pass both on.
 */
#include "measure/shell/MeasureExport.h"

#include <atlbase.h>
#include <atlmisc.h>

#include <cstdarg>
#include <cwchar>
#include <cwctype>

#include "measure/elements/DTMeasure.h"
#include "platform/outside/reportsink/Reportsink.h"

namespace {

// Formats into a buffer that doubles until the text and its terminator fit: 300 characters fail at
// 256 and succeed at 512. Strings must be passed as wide pointers for %ls, not as std::wstring.
std::wstring Format(const wchar_t* format, ...)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list args;
        // Started anew for each attempt, because vswprintf uses the list up.
        va_start(args, format);
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written >= 0 && static_cast<size_t>(written) < buffer.size())
            return std::wstring(buffer.data(), written);
        buffer.resize(buffer.size() * 2);
    }
}

// Kinds 11 and 12 are the view's own helpers (labels, clip art), not measurements.
bool IsExported(const ExportElement& element) { return element.kind != 11 && element.kind != 12; }

// A point says its unit, as the value beside it does.
std::wstring PointText(int number, const ExportPoint& point, const std::wstring& unit)
{
    if (unit.empty())
        return Format(L"%d: (%.3f, %.3f)", number, point.x, point.y);
    return Format(L"%d: (%.3f, %.3f) %ls", number, point.x, point.y, unit.c_str());
}

// The caller picks the separator and the end: a comma and a line break for running text, tabs for
// Excel's columns. Of a calibrated scale of 0.00125, two decimals would leave 0.00, while six
// significant digits keep 0.00125.
std::wstring ScaleLine(const ExportSheet& sheet, const ExportLabels& labels, const wchar_t* separator,
                       const wchar_t* end)
{
    if (!sheet.calibrated)
        return Format(L"%ls: px%ls%ls: %.2f%ls", labels.scale.c_str(), separator, labels.power.c_str(),
                      sheet.magnification, end);
    // A fine calibration is thousandths of a centimetre a pixel: two
    // decimals would round it to nothing. Significant digits and the unit
    // the picture was calibrated in.
    return Format(L"%ls: %.6g %ls/px%ls%ls: %.2f%ls", labels.scale.c_str(),
                  FromCentimetres(sheet.scaleUnit, sheet.scale), DTUnitName(sheet.scaleUnit), separator,
                  labels.power.c_str(), sheet.magnification, end);
}

// The position of the extension's dot, or npos when the last path part has none.
size_t ExtensionDot(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return dot;
    // A dot in a folder name is no extension: in C:\a.b\name the last dot is at 4 and the last
    // backslash at 6, so the result is npos.
    const size_t slash = name.rfind(L'\\');
    if (slash != std::wstring::npos && slash > dot)
        return std::wstring::npos;
    return dot;
}

bool SameNoCase(const std::wstring& a, const wchar_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    }
    // Both strings must end together, so .jp does not match .jpg.
    return i == a.size() && b[i] == 0;
}

// A counted string object for the library: our reference goes with it.
ReportsinkString Pass(const WTL::CString& text)
{
    ReportsinkString crossing = {const_cast<wchar_t*>(static_cast<LPCWSTR>(text))};
    // The added count is the reference that crosses over. Without it the library and the caller's
    // CString would both release the same one.
    ReportsinkStringAddRef(crossing);
    return crossing;
}

}  // namespace

// Checks the sizes alone; the order and meaning of the header's fields must be kept in step by
// hand.
static_assert(sizeof(WTL::CStringData) == sizeof(ReportsinkStringHeader), "the library reads the same header");

// One line per exported element, with its parts parted by tabs. An unnamed element still leaves an
// empty line. As in the other two builders, the loop starts at 1 and leaves out the sheet's first
// element.
std::wstring BuildWordText(const ExportSheet& sheet, const ExportLabels& labels)
{
    std::wstring text = L"\n";
    text += ScaleLine(sheet, labels, L", ", L"\r\n");
    for (size_t i = 1; i < sheet.elements.size(); ++i) {
        const ExportElement& element = sheet.elements[i];
        if (!IsExported(element))
            continue;
        if (element.named) {
            text += element.name + L"\t" + element.value + L"\t";
            int number = 0;
            for (const ExportPoint& point : element.points) {
                // A hidden point takes no number: if the second of three is hidden, the others are
                // numbered 1 and 2.
                if (point.hidden)
                    continue;
                text += PointText(++number, point, element.pointUnit) + L"\t";
            }
        }
        text += L"\n";
    }
    return text;
}

// One row per element, in the columns name, value and points. Unlike the Word text, an unnamed
// element gives no row at all.
std::wstring BuildExcelText(const ExportSheet& sheet, const ExportLabels& labels)
{
    std::wstring text = L"\n";
    text += L"\n" + ScaleLine(sheet, labels, L"\t", L"\t") + L"\n";
    for (size_t i = 1; i < sheet.elements.size(); ++i) {
        const ExportElement& element = sheet.elements[i];
        if (!IsExported(element) || !element.named)
            continue;
        text += element.name + L"\t" + element.value + L"\t";
        int number = 0;
        for (const ExportPoint& point : element.points) {
            if (point.hidden)
                continue;
            // Counted before the test for a new row: with seven points the breaks come before
            // points 4 and 7. The two tabs after a break step over the name and value columns.
            ++number;
            // Three points a row; the later rows stay under the points column.
            if (number > 1 && (number - 1) % 3 == 0)
                text += L"\n\t\t";
            text += PointText(number, point, element.pointUnit) + L"\t";
        }
        text += L"\n";
    }
    return text;
}

// Writes the date, the extra fields, the scale and then one block per element. An extra without a
// name is dropped; one with a name but no value still gets its line. Lines end in CR LF because
// WriteReportTextFile changes nothing in the text.
std::wstring BuildReportText(const ExportSheet& sheet, const ExportLabels& labels, const std::wstring& dateTime,
                             const std::vector<ExportExtra>& extras)
{
    std::wstring text = dateTime + L"\r\n";
    for (const ExportExtra& extra : extras) {
        if (extra.name.empty())
            continue;
        text += extra.name + L": " + extra.value + L"\r\n";
    }
    text += ScaleLine(sheet, labels, L", ", L"\r\n");
    for (size_t i = 1; i < sheet.elements.size(); ++i) {
        const ExportElement& element = sheet.elements[i];
        if (!IsExported(element))
            continue;
        // Written before the test for a name, so an unnamed element shows up as one blank line.
        text += L"\r\n";
        if (!element.named)
            continue;
        text += element.name + L"\r\n" + element.value + L"\r\n";
        int number = 0;
        for (const ExportPoint& point : element.points) {
            if (point.hidden)
                continue;
            text += PointText(++number, point, element.pointUnit) + L"\r\n";
        }
        text += L"\r\n";
    }
    return text;
}

// The date follows the user's locale in its standard short form, leaving out personal changes to
// the format. The zeroed buffers make a failed call yield an empty part, not garbage.
std::wstring ReportDateTime(const SYSTEMTIME& time)
{
    wchar_t date[128] = {};
    wchar_t clock[128] = {};
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, &time, nullptr, date, 128);
    // A 24-hour clock carries no AM/PM marker ("17:11:47", not "17:11:47 PM").
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER | LOCALE_NOUSEROVERRIDE, &time,
                     nullptr, clock, 128);
    return Format(L"%ls %ls", date, clock);
}

// Replaces an existing file. True means that the mark and the whole text were written; after a
// failed write the incomplete file stays on the disk.
bool WriteReportTextFile(const wchar_t* path, const std::wstring& text)
{
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static const unsigned char kByteOrderMark[2] = {0xFF, 0xFE};
    DWORD written = 0;
    bool ok = ::WriteFile(file, kByteOrderMark, 2, &written, nullptr) && written == 2;
    // wchar_t is UTF-16 little-endian on Windows: the characters go as they are.
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    // An empty text skips the write and still succeeds, leaving a file of just the two mark bytes.
    // Five characters give 2 + 10 = 12 bytes.
    if (ok && bytes > 0)
        ok = ::WriteFile(file, text.data(), bytes, &written, nullptr) && written == bytes;
    ::CloseHandle(file);
    return ok;
}

// Builds month.day-hour;minute;second;millisecond without padding: 3 May, 14:07:09.042 becomes
// 5.3-14;7;9;42.bmp. The semicolons stand where a clock has colons, which Windows does not allow
// in a file name. A null folder gives an empty path, which ExportToReportsink takes as failure.
std::wstring ExportPicturePath(const wchar_t* imageDir, const SYSTEMTIME& time)
{
    if (imageDir == nullptr)
        return std::wstring();
    return Format(L"%ls\\%d.%d-%d;%d;%d;%d.bmp", imageDir, time.wMonth, time.wDay, time.wHour, time.wMinute,
                  time.wSecond, time.wMilliseconds);
}

// Adds an extension only where there is none, so notes.v2 stays as typed. Filter 2 gives .prj,
// other filters .txt.
std::wstring ReportFileName(const std::wstring& name, int filterIndex)
{
    if (name.empty() || ExtensionDot(name) != std::wstring::npos)
        return name;
    return name + (filterIndex == 2 ? L".prj" : L".txt");
}

// Stricter than ReportFileName: only .bmp, .jpg and .png, in upper or lower case, count as
// extensions. With filter 1, cell.JPG stays as it is and cell.v1 becomes cell.v1.jpg.
std::wstring PictureFileName(const std::wstring& name, int filterIndex)
{
    if (name.empty())
        return name;
    const size_t dot = ExtensionDot(name);
    if (dot != std::wstring::npos && name.size() - dot == 4) {
        const std::wstring extension = name.substr(dot);
        if (SameNoCase(extension, L".bmp") || SameNoCase(extension, L".jpg") || SameNoCase(extension, L".png"))
            return name;
    }
    return name + (filterIndex == 1 ? L".jpg" : filterIndex == 2 ? L".png" : L".bmp");
}

// True means that the library was loaded and its insert function called, not that the insert
// succeeded: that is told in outcome. The outcome may be null, and it is left untouched when the
// library has no function to report it.
bool CallReportsink(const wchar_t* library, ReportTarget target, const std::wstring& picture, const std::wstring& text,
                    ReportOutcome* outcome)
{
    HMODULE module = ::LoadLibraryW(library);
    if (module == nullptr)
        return false;
    const WTL::CString picturePath(picture.c_str(), static_cast<int>(picture.size()));
    bool called = false;
    // The two entry points take the text differently: Word's gets a counted string, Excel's a
    // plain pointer that is valid for the length of the call.
    if (target == ReportTarget::Word) {
        auto insert = reinterpret_cast<ReportsinkInsertWordFn>(
            reinterpret_cast<void*>(::GetProcAddress(module, REPORTSINK_INSERT_WORD)));
        if (insert != nullptr) {
            const WTL::CString body(text.c_str(), static_cast<int>(text.size()));
            insert(Pass(picturePath), Pass(body));
            called = true;
        }
    } else {
        auto insert = reinterpret_cast<ReportsinkInsertExcelFn>(
            reinterpret_cast<void*>(::GetProcAddress(module, REPORTSINK_INSERT_EXCEL)));
        if (insert != nullptr) {
            insert(Pass(picturePath), text.c_str());
            called = true;
        }
    }
    auto tell =
        reinterpret_cast<ReportsinkOutcomeFn>(reinterpret_cast<void*>(::GetProcAddress(module, REPORTSINK_OUTCOME)));
    if (called && outcome != nullptr && tell != nullptr) {
        // Zeroed, so that document reads as an empty string if the library writes no name.
        std::vector<wchar_t> document(32 * 1024, L'\0');
        unsigned long error = 0;
        outcome->state = tell(document.data(), static_cast<int>(document.size()), &error);
        outcome->error = error;
        outcome->document = document.data();
        outcome->known = true;
    }
    ::FreeLibrary(module);
    return called;
}

// Gives the system's own words with the number behind them: on an English system 5 becomes "Access
// is denied. (5)". A number the system has no text for becomes "error" and the number.
std::wstring SystemErrorText(unsigned long error)
{
    std::wstring reason;
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the address
    // of text and the LocalFree after the copy. IGNORE_INSERTS is needed because no arguments are
    // passed for placeholders in the message.
    if (::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) != 0 &&
        text != nullptr) {
        reason = text;
        ::LocalFree(text);
        // System messages end in a line break, which would part the text from its number.
        while (!reason.empty() && std::iswspace(reason.back()))
            reason.pop_back();
    }
    return reason + Format(reason.empty() ? L"error %lu" : L" (%lu)", error);
}

bool ExportToReportsink(const wchar_t* library, ReportTarget target, const wchar_t* imageDir, const SYSTEMTIME& time,
                        const std::wstring& text, const std::function<bool(const std::wstring& picture)>& savePicture,
                        ReportOutcome* outcome)
{
    // The picture must be on the disk before the library is called, since the library is given its
    // path and not its contents. An empty path or a failed save ends the export before the library
    // is loaded.
    const std::wstring picture = ExportPicturePath(imageDir, time);
    if (picture.empty() || !savePicture(picture))
        return false;
    return CallReportsink(library, target, picture, text, outcome);
}
