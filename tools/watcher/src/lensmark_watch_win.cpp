// lensmark_watch: looks at the top-level windows of one program from
// outside it.
//
//   lensmark_watch window PROGRAM CLASS TIMEOUT_MS
//       Waits for a visible window of the class; prints its title, width,
//       height and whether it is maximised (tab-separated).
//   lensmark_watch close PROGRAM CLASS
//       Posts the close message to that window, as the close box would.
//   lensmark_watch boxes PROGRAM COUNT TIMEOUT_MS
//       Waits for COUNT message boxes one after another; prints each one's
//       caption and text (tab-separated) and presses its first button.
//   lensmark_watch list PROGRAM
//       Prints every top-level window: class, title, left, top, width,
//       height, shown or hidden, enabled or disabled, the process id, its
//       X window (0 when not known), its window handle and "box" for a
//       message box or "window" (tab-separated). Titles and texts come out
//       in UTF-8 here, in shown and in boxes.
//   lensmark_watch shown PROGRAM CLASS TITLE TIMEOUT_MS
//       Waits for a visible window of that class and title ("*" for any)
//       and prints it as list does.
//   lensmark_watch gone PROGRAM CLASS TITLE TIMEOUT_MS
//       Waits until no such window is visible.
//   lensmark_watch texts PROGRAM
//       Prints every shown control of the program's shown top-level
//       windows: class, control id and text (tab-separated), the text as
//       the control itself answers it (an edit's contents, a combo box's
//       chosen item).
//   lensmark_watch responds PROGRAM CLASS TIMEOUT_MS
//       Whether the thread of that window answers a message in time (exit
//       code 0) or not (2): a thread that waits for good answers nothing.
//   lensmark_watch texts PROGRAM CLASS
//       The shown windows inside that window, one a line: class, control id
//       and text (tab-separated), the texts in UTF-8 whatever the code page
//       (so that Chinese and Japanese texts come out as they are).
//   lensmark_watch undrawn PROGRAM TEXT
//       The characters of TEXT (UTF-8 in serve) that the window captions'
//       font, with the fonts linked to it, draws as its box for a missing
//       glyph, one a line; nothing when every character draws. The captions
//       are drawn in this prefix with this font, so a title whose
//       characters all draw here reads on the screen.
//   lensmark_watch serve
//       Answers one command a line from its input, each line the arguments
//       of a command above separated by tabs (UTF-8), until the input ends.
//       What the command prints comes first, then the line
//       "lensmark_watch: end CODE" with its exit code. A test that asks many
//       questions pays for starting a program under Wine once.
//
// PROGRAM is the file name of the program's executable ("Lensmark.exe"):
// windows of any other process are never touched, so tests of other
// programs on the same display are safe. Exit codes: 0 done, 1 bad
// arguments, 2 the window or boxes did not come in time.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// Message boxes hold their text in a static control of this id.
constexpr int kMessageBoxTextId = 0xFFFF;
// and their icon in one of this id (also when they show none).
constexpr int kMessageBoxIconId = 0x0440;

std::wstring ProcessFileName(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return L"";
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!ok)
        return L"";
    const wchar_t* name = std::wcsrchr(path, L'\\');
    return name != nullptr ? name + 1 : path;
}

bool OfProgram(HWND window, const wchar_t* program) { return _wcsicmp(ProcessFileName(window).c_str(), program) == 0; }

struct Search {
    const wchar_t* program;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK FindWindowOf(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (std::wcscmp(name, search->className) != 0 || !IsWindowVisible(window))
        return TRUE;
    if (!OfProgram(window, search->program))
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND Find(const wchar_t* program, const wchar_t* className)
{
    Search search = {program, className, nullptr};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls until `find` gives a window or the time is up.
template <typename Finder>
HWND WaitFor(Finder find, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (HWND window = find())
            return window;
        if (GetTickCount64() >= end)
            return nullptr;
        Sleep(100);
    }
}

std::wstring Text(HWND window)
{
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

BOOL CALLBACK FindMessageBoxOf(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    if (FindWindowOf(window, param))
        return TRUE;
    // Dialogs of the program that are no message box are passed over.
    if (GetDlgItem(window, kMessageBoxTextId) != nullptr)
        return FALSE;
    search->found = nullptr;
    return TRUE;
}

HWND FindMessageBox(const wchar_t* program)
{
    Search search = {program, L"#32770", nullptr};
    EnumWindows(FindMessageBoxOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FirstButton(HWND box)
{
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (_wcsicmp(name, L"Button") == 0)
            return child;
    }
    return nullptr;
}

// A visible top-level window of the program with that class and title
// ("*" for any).
struct Match {
    const wchar_t* program;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

bool Matches(HWND window, const Match& match)
{
    if (!IsWindowVisible(window))
        return false;
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (std::wcscmp(match.className, L"*") != 0 && std::wcscmp(name, match.className) != 0)
        return false;
    if (std::wcscmp(match.title, L"*") != 0 && Text(window) != match.title)
        return false;
    return OfProgram(window, match.program);
}

BOOL CALLBACK FindMatch(HWND window, LPARAM param)
{
    auto* match = reinterpret_cast<Match*>(param);
    if (!Matches(window, *match))
        return TRUE;
    match->found = window;
    return FALSE;
}

HWND FindMatching(const wchar_t* program, const wchar_t* className, const wchar_t* title)
{
    Match match = {program, className, title, nullptr};
    EnumWindows(FindMatch, reinterpret_cast<LPARAM>(&match));
    return match.found;
}

bool IsMessageBox(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // Resource dialogs may have unnamed static texts of the same id as the
    // box's text; the icon control tells a box from them.
    return std::wcscmp(name, L"#32770") == 0 && GetDlgItem(window, kMessageBoxTextId) != nullptr &&
           GetDlgItem(window, kMessageBoxIconId) != nullptr;
}

void PrintUtf8(const std::wstring& text)
{
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// The line that list prints for a window. Wine keeps the X window that
// shows a top-level window in this window property.
void PrintWindow(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    RECT rect = {};
    GetWindowRect(window, &rect);
    const auto x = reinterpret_cast<uintptr_t>(GetPropW(window, L"__wine_x11_whole_window"));
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t line[512];
    std::swprintf(line, 512, L"\t%ld\t%ld\t%ld\t%ld\t%ls\t%ls\t%lu\t%llu\t%llx\t%ls\n", rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, IsWindowVisible(window) ? L"shown" : L"hidden",
                  IsWindowEnabled(window) ? L"enabled" : L"disabled", static_cast<unsigned long>(pid),
                  static_cast<unsigned long long>(x),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)),
                  IsMessageBox(window) ? L"box" : L"window");
    PrintUtf8(std::wstring(name) + L"\t" + Text(window) + line);
}

BOOL CALLBACK PrintOfProgram(HWND window, LPARAM param)
{
    if (OfProgram(window, reinterpret_cast<const wchar_t*>(param)))
        PrintWindow(window);
    return TRUE;
}

// Another process's control keeps its text to itself: GetWindowText only
// reads captions across processes, so the control is asked.
std::wstring ControlText(HWND control)
{
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                             &copied))
        return L"";
    return std::wstring(text, std::min<size_t>(copied, 1023));
}

// One line a shown control: class, id and text, whatever the text holds.
BOOL CALLBACK PrintControl(HWND control, LPARAM)
{
    if (!IsWindowVisible(control))
        return TRUE;
    wchar_t name[256] = {};
    GetClassNameW(control, name, 256);
    std::wstring text = ControlText(control);
    for (wchar_t& c : text)
        if (c == L'\t' || c == L'\n' || c == L'\r')
            c = L' ';
    PrintUtf8(std::wstring(name) + L"\t" + std::to_wstring(GetDlgCtrlID(control)) + L"\t" + text + L"\n");
    return TRUE;
}

BOOL CALLBACK PrintControlsOf(HWND window, LPARAM param)
{
    if (IsWindowVisible(window) && OfProgram(window, reinterpret_cast<const wchar_t*>(param)))
        EnumChildWindows(window, PrintControl, 0);
    return TRUE;
}

int Usage()
{
    std::fwprintf(stderr, L"usage: lensmark_watch window PROGRAM CLASS TIMEOUT_MS\n"
                          L"       lensmark_watch close PROGRAM CLASS\n"
                          L"       lensmark_watch boxes PROGRAM COUNT TIMEOUT_MS\n"
                          L"       lensmark_watch list PROGRAM\n"
                          L"       lensmark_watch shown|gone PROGRAM CLASS TITLE TIMEOUT_MS\n"
                          L"       lensmark_watch responds PROGRAM CLASS TIMEOUT_MS\n"
                          L"       lensmark_watch texts PROGRAM [CLASS]\n"
                          L"       lensmark_watch undrawn PROGRAM TEXT\n");
    return 1;
}

int Command(int argc, wchar_t** argv);

// The pixels one character leaves in black on white, drawn alone with the
// font.
std::vector<uint32_t> Drawn(HDC dc, const wchar_t* text, int length, const uint32_t* pixels, int size)
{
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOutW(dc, 2, 2, text, length);
    GdiFlush();
    return std::vector<uint32_t>(pixels, pixels + size * size);
}

// Characters of the text that the caption font draws as it draws a code
// point no font has (the missing-glyph box).
int PrintUndrawn(const std::wstring& text)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        std::fwprintf(stderr, L"lensmark_watch: no caption font\n");
        return 2;
    }
    constexpr int kSize = 64;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kSize;
    info.bmiHeader.biHeight = -kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    if (dc == nullptr || bitmap == nullptr || font == nullptr) {
        std::fwprintf(stderr, L"lensmark_watch: cannot draw in the caption font\n");
        if (font != nullptr)
            DeleteObject(font);
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        if (dc != nullptr)
            DeleteDC(dc);
        return 2;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // An unassigned code point: no font has a glyph for it.
    const wchar_t missing[] = L"\x0378";
    const std::vector<uint32_t> box = Drawn(dc, missing, 1, pixels, kSize);
    for (size_t i = 0; i < text.size(); ++i) {
        int length = 1;
        if (IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]))
            length = 2;
        const wchar_t* character = text.c_str() + i;
        if (!std::iswspace(*character) && Drawn(dc, character, length, pixels, kSize) == box)
            PrintUtf8(std::wstring(character, static_cast<size_t>(length)) + L"\n");
        i += static_cast<size_t>(length - 1);
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}

std::wstring FromUtf8(const std::string& bytes)
{
    if (bytes.empty())
        return L"";
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0)
        return L"";
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], size);
    return text;
}

int Serve(const wchar_t* self)
{
    std::string line;
    for (int c = std::fgetc(stdin);; c = std::fgetc(stdin)) {
        if (c != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) {
            std::vector<std::wstring> words(1, self);
            size_t start = 0;
            for (;;) {
                const size_t tab = line.find('\t', start);
                words.push_back(
                    FromUtf8(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            std::vector<wchar_t*> argv;
            for (std::wstring& word : words)
                argv.push_back(&word[0]);
            argv.push_back(nullptr);
            const int code = Command(static_cast<int>(words.size()), argv.data());
            std::fflush(stdout);
            std::printf("lensmark_watch: end %d\n", code);
            std::fflush(stdout);
            std::fflush(stderr);
        }
        line.clear();
        if (c == EOF)
            return 0;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wstring(argv[1]) == L"serve")
        return Serve(argv[0]);
    return Command(argc, argv);
}

namespace {

int Command(int argc, wchar_t** argv)
{
    if (argc < 3)
        return Usage();
    const std::wstring command = argv[1];
    const wchar_t* program = argv[2];
    if (command == L"list" && argc == 3) {
        EnumWindows(PrintOfProgram, reinterpret_cast<LPARAM>(program));
        return 0;
    }
    if (command == L"texts" && argc == 3) {
        EnumWindows(PrintControlsOf, reinterpret_cast<LPARAM>(program));
        return 0;
    }
    if ((command == L"shown" || command == L"gone") && argc == 6) {
        const DWORD timeout = std::wcstoul(argv[5], nullptr, 10);
        if (command == L"shown") {
            HWND window = WaitFor([&] { return FindMatching(program, argv[3], argv[4]); }, timeout);
            if (window == nullptr)
                return 2;
            PrintWindow(window);
            return 0;
        }
        // Any window will do as the "found" answer once none matches.
        HWND desktop = GetDesktopWindow();
        return WaitFor([&] { return FindMatching(program, argv[3], argv[4]) == nullptr ? desktop : nullptr; }, timeout)
                   ? 0
                   : 2;
    }
    if (argc < 4)
        return Usage();
    if (command == L"undrawn" && argc == 4)
        return PrintUndrawn(argv[3]);
    if (command == L"responds" && argc == 5) {
        HWND window = Find(program, argv[3]);
        if (window == nullptr)
            return 2;
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, std::wcstoul(argv[4], nullptr, 10), &result) ? 0
                                                                                                                    : 2;
    }
    if (command == L"window" && argc == 5) {
        const wchar_t* className = argv[3];
        HWND window = WaitFor([&] { return Find(program, className); }, std::wcstoul(argv[4], nullptr, 10));
        if (window == nullptr) {
            std::fwprintf(stderr, L"lensmark_watch: no window of class %ls from %ls\n", className, program);
            return 2;
        }
        RECT rect = {};
        GetWindowRect(window, &rect);
        std::wprintf(L"%ls\t%ld\t%ld\t%d\n", Text(window).c_str(), rect.right - rect.left, rect.bottom - rect.top,
                     IsZoomed(window) ? 1 : 0);
        return 0;
    }
    if (command == L"texts" && argc == 4) {
        HWND window = Find(program, argv[3]);
        if (window == nullptr) {
            std::fwprintf(stderr, L"lensmark_watch: no window of class %ls from %ls\n", argv[3], program);
            return 2;
        }
        std::fflush(stdout);
        EnumChildWindows(window, PrintControl, 0);
        std::fflush(stdout);
        return 0;
    }
    if (command == L"close" && argc == 4) {
        HWND window = Find(program, argv[3]);
        if (window == nullptr) {
            std::fwprintf(stderr, L"lensmark_watch: no window of class %ls from %ls\n", argv[3], program);
            return 2;
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == L"boxes" && argc == 5) {
        const int count = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
        const DWORD timeout = std::wcstoul(argv[4], nullptr, 10);
        for (int i = 0; i < count; ++i) {
            HWND box = WaitFor([&] { return FindMessageBox(program); }, timeout);
            if (box == nullptr) {
                std::fwprintf(stderr, L"lensmark_watch: %d of %d message boxes from %ls\n", i, count, program);
                return 2;
            }
            const std::wstring text = Text(GetDlgItem(box, kMessageBoxTextId));
            PrintUtf8(Text(box) + L"\t" + text + L"\n");
            std::fflush(stdout);
            // What a click on the button tells its box.
            HWND button = FirstButton(box);
            const int id = button != nullptr ? GetDlgCtrlID(button) : IDOK;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            // The next box is a new window; wait until this one is gone.
            WaitFor([&] { return IsWindow(box) ? nullptr : box; }, timeout);
        }
        return 0;
    }
    return Usage();
}

}  // namespace
