// "Reportsink.dll": the measurement text and its picture in, a spreadsheet
// (.xlsx) or a document (.docx) beside the picture out, opened with the
// program the system keeps for its type. Reading and writing are
// reportcore's; here are the files, the temporary folder and the shell.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "Report.h"
#include "platform/outside/reportsink/Reportsink.h"

namespace {

using namespace reportsink;

// What the last call made, for "reportOutcome". The program calls on one
// thread and asks right after.
struct Outcome {
    int state = REPORTSINK_OUTCOME_FAILED;
    DWORD error = ERROR_INVALID_PARAMETER;
    std::wstring document;
};
Outcome g_outcome;

std::u16string Utf16(const wchar_t* text)
{
    return text == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(text));
}

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

bool ReadWhole(const wchar_t* path, std::vector<uint8_t>* bytes)
{
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart < (LONGLONG(1) << 30);
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes->empty() || (::ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
                                read == bytes->size());
    }
    ::CloseHandle(file);
    return ok;
}

// The language of the measuring program's texts, which the report's own
// words follow; the user's language when it has none.
unsigned ReportLanguage()
{
    DWORD language = 0;
    DWORD size = sizeof(language);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Mirel\\Lensmark Delta", L"Language", RRF_RT_REG_DWORD, nullptr,
                       &language, &size) == ERROR_SUCCESS)
        return language;
    return ::GetUserDefaultUILanguage();
}

std::string Utf8(const std::wstring& text) { return ToUtf8(Utf16(text.c_str())); }

std::string Now()
{
    wchar_t date[128] = {};
    wchar_t clock[128] = {};
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 128);
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr, clock, 128);
    return Utf8(std::wstring(date) + L" " + clock);
}

// The picture fitted to the screen's work area, and the name of the full one
// beside the report. A picture that cannot be read leaves the report
// without one rather than without the measurements.
ReportFiles Prepare(const wchar_t* picture)
{
    ReportFiles files;
    files.date = Now();
    const std::wstring path = picture;
    const size_t slash = path.find_last_of(L"\\/");
    files.pictureName = Utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
    std::vector<uint8_t> bytes;
    Picture full;
    std::string why;
    if (!ReadWhole(picture, &bytes) || !DecodeBitmap(bytes, &full, &why)) {
        if (::GetFileAttributesW(picture) == INVALID_FILE_ATTRIBUTES)
            files.pictureName.clear();
        return files;
    }
    bytes.clear();
    RECT area = {0, 0, 1280, 800};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const Picture fitted = FitPicture(full, std::max(320L, (area.right - area.left) * 9 / 10),
                                      std::max(240L, (area.bottom - area.top) * 8 / 10));
    if (EncodePng(fitted, &files.png, &why)) {
        files.pngWidth = fitted.width;
        files.pngHeight = fitted.height;
    }
    return files;
}

bool Taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Writes bytes to a new file beside the picture, never over one.
DWORD PlaceBytes(const std::u16string& picture, const char16_t* extension, const std::vector<uint8_t>& bytes,
                 std::wstring* document)
{
    for (int attempt = 1; attempt < 100; ++attempt) {
        *document = Wide(DocumentPath(picture, extension, attempt));
        HANDLE file =
            ::CreateFileW(document->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (Taken(error))
                continue;
            return error;
        }
        DWORD written = 0;
        const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
        const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        ::CloseHandle(file);
        if (!ok)
            ::DeleteFileW(document->c_str());
        return ok ? ERROR_SUCCESS : (error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
    }
    return ERROR_FILE_EXISTS;
}

// Moves a finished file to a new name beside the picture, never over one.
DWORD PlaceFile(const std::wstring& from, const std::u16string& picture, const char16_t* extension,
                std::wstring* document)
{
    for (int attempt = 1; attempt < 100; ++attempt) {
        *document = Wide(DocumentPath(picture, extension, attempt));
        if (::MoveFileExW(from.c_str(), document->c_str(), MOVEFILE_COPY_ALLOWED))
            return ERROR_SUCCESS;
        const DWORD error = ::GetLastError();
        if (!Taken(error))
            return error;
    }
    return ERROR_FILE_EXISTS;
}

// A path as the C run time's narrow file functions take it (the system's
// code page), falling back to its short form. False when neither holds it.
bool Narrow(const std::wstring& path, std::string* narrow)
{
    for (int form = 0; form < 2; ++form) {
        std::wstring candidate = path;
        if (form == 1) {
            wchar_t shortPath[MAX_PATH];
            const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
            if (length == 0 || length >= MAX_PATH)
                return false;
            candidate = shortPath;
        }
        BOOL lossy = FALSE;
        const int size =
            ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, candidate.c_str(), -1, nullptr, 0, nullptr, &lossy);
        if (size <= 0 || lossy)
            continue;
        std::vector<char> bytes(size);
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, candidate.c_str(), -1, bytes.data(), size, nullptr, &lossy);
        if (lossy)
            continue;
        *narrow = bytes.data();
        return true;
    }
    return false;
}

// The spreadsheet goes through a temporary file, since libxlsxwriter opens
// files by narrow names only, then moves beside the picture.
DWORD WriteSpreadsheet(const Report& report, const ReportFiles& files, const std::u16string& picture,
                       std::wstring* document)
{
    *document = Wide(DocumentPath(picture, u".xlsx", 1));
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_PATH_NOT_FOUND;
    wchar_t temporary[MAX_PATH];
    if (::GetTempFileNameW(folder, L"rsk", 0, temporary) == 0)
        return ::GetLastError();
    std::string narrowFile, narrowFolder;
    if (!Narrow(temporary, &narrowFile) || !Narrow(folder, &narrowFolder)) {
        ::DeleteFileW(temporary);
        return ERROR_BAD_PATHNAME;
    }
    std::string why;
    errno = 0;
    const int written = WriteWorkbook(report, HeadsFor(ReportLanguage()), files, narrowFile, narrowFolder, &why);
    if (written != 0) {
        const int cause = errno;
        ::DeleteFileW(temporary);
        if (WorkbookOutOfMemory(written))
            return ERROR_NOT_ENOUGH_MEMORY;
        return cause == ENOSPC ? ERROR_DISK_FULL : cause == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
    }
    const DWORD placed = PlaceFile(temporary, picture, u".xlsx", document);
    if (placed != ERROR_SUCCESS)
        ::DeleteFileW(temporary);
    return placed;
}

// Opens the document as a double click would, waiting for the shell to have
// started it (this library is freed right after). False where no program
// is kept for the type, without asking the user for one.
bool Open(const std::wstring& document)
{
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof(execute);
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = document.c_str();
    execute.nShow = SW_SHOWNORMAL;
    const bool opened = ::ShellExecuteExW(&execute) != FALSE;
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return opened;
}

void Make(Layout layout, const wchar_t* picture, const wchar_t* text)
{
    g_outcome = Outcome();
    if (picture == nullptr || picture[0] == 0 || text == nullptr)
        return;
    const std::u16string picturePath = Utf16(picture);
    const Report report = ParseReport(Utf16(text), layout);
    const ReportFiles files = Prepare(picture);
    DWORD error = ERROR_SUCCESS;
    if (layout == Layout::Spreadsheet) {
        error = WriteSpreadsheet(report, files, picturePath, &g_outcome.document);
    } else {
        std::vector<uint8_t> docx;
        std::string why;
        g_outcome.document = Wide(DocumentPath(picturePath, u".docx", 1));
        error = BuildDocument(report, HeadsFor(ReportLanguage()), files, &docx, &why)
                    ? PlaceBytes(picturePath, u".docx", docx, &g_outcome.document)
                    : ERROR_NOT_ENOUGH_MEMORY;
    }
    g_outcome.error = error;
    if (error != ERROR_SUCCESS)
        return;
    g_outcome.state = Open(g_outcome.document) ? REPORTSINK_OUTCOME_OPENED : REPORTSINK_OUTCOME_SAVED;
}

}  // namespace

extern "C" {

__declspec(dllexport) void __cdecl insertWord(ReportsinkString picture, ReportsinkString text)
{
    Make(Layout::Document, picture.pszData, text.pszData);
    ReportsinkStringRelease(picture);
    ReportsinkStringRelease(text);
}

__declspec(dllexport) void __cdecl insertExcel(ReportsinkString picture, const wchar_t* text)
{
    Make(Layout::Spreadsheet, picture.pszData, text);
    ReportsinkStringRelease(picture);
}

__declspec(dllexport) int __cdecl reportOutcome(wchar_t* document, int capacity, unsigned long* error)
{
    if (error != nullptr)
        *error = g_outcome.error;
    if (document != nullptr && capacity > 0) {
        const size_t count = std::min(g_outcome.document.size(), static_cast<size_t>(capacity - 1));
        g_outcome.document.copy(document, count);
        document[count] = 0;
    }
    return g_outcome.state;
}

}  // extern "C"
