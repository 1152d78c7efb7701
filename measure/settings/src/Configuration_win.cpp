/*
 * Loads and saves the program's settings and works out the folders it uses. Load first finds the
 * program, work and video folders, then reads the registry over the defaults the constructor set,
 * brings numbers into range, and last fills in image folder, font, recents and rulers, some of
 * which fall back on the folders found first. Save writes the same value names back and renews the
 * autostart entry. Texts are heap copies owned by the object and swapped through Replace, with
 * null standing for "not set". kValues drives the plain DWORD values in both directions, so one
 * row serves reading and writing.
 */
#include "measure/settings/Configuration.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "measure/settings/WinRegistry.h"

CConfiguration* g_pConfiguration = nullptr;

namespace {

void DefaultMessage(const wchar_t* text) { MessageBoxW(nullptr, text, nullptr, MB_OK); }
// Load reports through this pointer, so that a test can take the text without a message box
// stopping it.
ConfigurationMessageFunction g_message = DefaultMessage;

// The copy includes the terminator and belongs to the caller, who frees it with delete[].
wchar_t* CopyText(const std::wstring& text)
{
    wchar_t* copy = new wchar_t[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

// Frees the old text and stores a copy of the new one; an empty text becomes null. A plain
// wchar_t* argument is turned into a std::wstring before the body runs, so even the field's own
// text may be passed in.
void Replace(wchar_t*& field, const std::wstring& text)
{
    delete[] field;
    field = text.empty() ? nullptr : CopyText(text);
}

bool IsFolder(const std::wstring& path)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would make a missing
    // path look like a folder.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Goes by the read-only attribute alone; access rights are not tested.
bool IsWritableFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool MakeFolder(const std::wstring& path)
{
    // Creates missing parent folders too. A folder that is there already counts as success, and
    // the last test accepts one that exists although the call reported some other error.
    const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS || IsFolder(path);
}

std::wstring KnownFolder(REFKNOWNFOLDERID id, bool create)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, create ? static_cast<DWORD>(KF_FLAG_CREATE) : 0u, nullptr, &path)) &&
        path != nullptr)
        result = path;
    // The shell allocates the path, and it has to be freed whether or not the call succeeded;
    // CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return result;
}

std::wstring ShellFolder(int csidl, bool create)
{
    wchar_t path[MAX_PATH] = {};
    // Only S_OK counts. S_FALSE, which means a valid folder identifier whose folder does not
    // exist, gives an empty result as well.
    if (SHGetFolderPathW(nullptr, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return path;
}

std::wstring ProgramFile()
{
    std::wstring buffer(1024, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and the buffer size returned, so only a length below the
        // size proves the path complete. Otherwise the buffer grows by 256 characters and the call
        // is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() + 256);
    }
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    // Removes a single backslash, so "D:\Fonts\" gives "D:\Fonts"; texts of one or two characters
    // stay as they are.
    if (path.size() > 2 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// A registry DWORD value and the field that holds it.
struct DwordValue {
    const wchar_t* name;
    // A function without captures that returns the field by reference. It lets the table treat
    // signed and unsigned members alike.
    uint32_t& (*field)(CConfiguration&);
};

// CFG_VALUE(GridShow) pairs the value name "GridShow" with m_nGridShow. The registry name
// therefore follows the member name, and renaming a member loses what users have stored under the
// old one.
#define CFG_VALUE(Name)                                                                                                \
    {                                                                                                                  \
        L## #Name, [](CConfiguration& c) -> uint32_t& { return reinterpret_cast<uint32_t&>(c.m_n##Name); }             \
    }

// The values after the window rectangle, in the order they are written.
const DwordValue kValues[] = {
    CFG_VALUE(MaxiMized),         CFG_VALUE(MeasureColor),    CFG_VALUE(RulerColor),      CFG_VALUE(RulerTextColor),
    CFG_VALUE(RulerPenWeight),    CFG_VALUE(TextColor),       CFG_VALUE(BackgroundColor), CFG_VALUE(PenWeight),
    CFG_VALUE(TextWeight),        CFG_VALUE(RulerWeight),     CFG_VALUE(ImageFormat),     CFG_VALUE(MovieFormat),
    CFG_VALUE(MovieQuality),      CFG_VALUE(Duration),        CFG_VALUE(LineCap),         CFG_VALUE(Solid),
    CFG_VALUE(ShowMeasureResult), CFG_VALUE(AllCameras),      CFG_VALUE(AddVideo),        CFG_VALUE(HighSpeedRecord),
    CFG_VALUE(LocatePx),          CFG_VALUE(SaveAsGray),      CFG_VALUE(AutoSnap),        CFG_VALUE(SnapInterval),
    CFG_VALUE(ShowColorSet),      CFG_VALUE(AudioEnabled),    CFG_VALUE(AudioDevice),     CFG_VALUE(AudioInput),
    CFG_VALUE(MaxImageCount),     CFG_VALUE(ShowRecordTimer), CFG_VALUE(RecordTimerCl),   CFG_VALUE(RecordTimerSize),
    CFG_VALUE(PatEnable),         CFG_VALUE(PatFrequnce),     CFG_VALUE(PatMode),         CFG_VALUE(GridShow),
    CFG_VALUE(GridWeight),        CFG_VALUE(GridColor),       CFG_VALUE(BlackThreshold),  CFG_VALUE(RunAtStartup),
    CFG_VALUE(PreviewAtRun),      CFG_VALUE(RunAtShow),       CFG_VALUE(SingletonTrig),   CFG_VALUE(CameraSize),
    CFG_VALUE(UnitRuler),         CFG_VALUE(UnitLength),      CFG_VALUE(UnitDistance),    CFG_VALUE(UnitAngle),
    CFG_VALUE(UnitPoint),         CFG_VALUE(UnitCurve),       CFG_VALUE(UnitCircle),      CFG_VALUE(UnitEllipse),
    CFG_VALUE(UnitRectangle),     CFG_VALUE(UnitArea),        CFG_VALUE(CrossText),       CFG_VALUE(Sharpness),
    CFG_VALUE(SetSerialNum),      CFG_VALUE(SerialValue),
};
#undef CFG_VALUE

void Limit(int32_t& value, uint32_t low, uint32_t high)
{
    // Compares without sign, so a negative number counts as very large and ends at the upper
    // limit: -1 with limits 2 and 30 gives 30, while 0 gives 2.
    const uint32_t v = static_cast<uint32_t>(value);
    if (v < low)
        value = static_cast<int32_t>(low);
    else if (v > high)
        value = static_cast<int32_t>(high);
}

// "nan", "inf" and numbers beyond a double read as no number at all, so
// that every stored real falls back to its default as 0 does.
double ParseReal(const wchar_t* text)
{
    if (text == nullptr)
        return 0.0;
    wchar_t* end = nullptr;
    const double value = std::wcstod(text, &end);
    // end stays at text when no number was found. Trailing characters are tolerated, so "2.5x"
    // reads as 2.5.
    return end == text || !std::isfinite(value) ? 0.0 : value;
}

std::wstring FormatReal(const wchar_t* format, double value)
{
    wchar_t text[128];
    std::swprintf(text, 128, format, value);
    return text;
}

const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

ConfigurationMessageFunction SetConfigurationMessageFunction(ConfigurationMessageFunction function)
{
    // Returns the function used so far, so a test can put it back; null restores the message box.
    ConfigurationMessageFunction old = g_message;
    g_message = function != nullptr ? function : DefaultMessage;
    return old;
}

CConfiguration::CRulerRecord::~CRulerRecord() { delete[] m_pszName; }

CConfiguration::CConfiguration()
{
    // The arrays have no initialisers in the class, so their defaults are set here, before Load
    // lets stored values replace them.
    for (int i = 0; i < 8; ++i) {
        m_nCrossShow[i] = 0;
        m_nCrossX[i] = 1;
        m_nCrossY[i] = 1;
        m_nCrossRX[i] = 25;
        m_nCrossRY[i] = 25;
        m_nCrossColor[i] = 0xBFFF00FF;
    }
    OSVERSIONINFOW version = {};
    // GetVersionExW fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Version 6.0 gives generation 1 and a later 6.x gives 2; for other major versions the field
    // stays 0. Load picks its folder functions by it and SetAutoStart the form of its command.
    if (GetVersionExW(&version) && version.dwMajorVersion == 6)
#pragma GCC diagnostic pop
        m_nWindowsGeneration = version.dwMinorVersion == 0 ? 1 : 2;
    const LANGID language = GetUserDefaultLangID();
    // Three user languages are taken over and others start as 1033. A stored Language value
    // replaces this choice in Load.
    m_nLanguage = (language == 1028 || language == 1041 || language == 2052) ? language : 1033;
}

CConfiguration::~CConfiguration()
{
    delete[] m_pszCamera;
    delete[] m_pszFontDir;
    delete[] m_pszImageDir;
    delete[] m_pszFont;
    delete[] m_pszVideoDir;
    delete[] m_pszProgramDir;
    delete[] m_pszWorkDir;
    ClearRecents();
    ClearRulers();
    // Must come after ClearRulers, which walks this array to delete the records but leaves the
    // array itself allocated.
    delete[] m_pRulers;
}

// The order matters: program gives the fallback for the work folder, the work folder the one for
// videos and pictures, and the font checks need the stored texts read first.
void CConfiguration::Load(HINSTANCE instance)
{
    m_hInstance = instance;
    const bool known = m_nWindowsGeneration != 0;

    std::wstring program = ProgramFile();
    const size_t slash = program.find_last_of(L'\\');
    program = slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
    program = WithoutTrailingBackslash(program);
    // Also catches an empty path from a failed lookup. Loading goes on after the message.
    if (program.size() < 4)
        g_message(L"Can't find Application working directory");
    Replace(m_pszProgramDir, program);

    std::wstring local = known ? KnownFolder(FOLDERID_LocalAppData, true) : ShellFolder(CSIDL_LOCAL_APPDATA, true);
    std::wstring work = local.empty() ? std::wstring() : local + L"\\Sablon\\Lensmark";
    // Without a local application data folder, or when the folder cannot be made there, a Temp
    // folder beside the program is used instead.
    if (work.empty() || !MakeFolder(work)) {
        work = program + L"\\Temp";
        MakeFolder(work);
    }
    Replace(m_pszWorkDir, work);

    std::wstring video;
    if (known) {
        // The video folder is looked up anew at each Load and is not among the values Save writes.
        video = KnownFolder(FOLDERID_Videos, true);
    } else {
        video = ShellFolder(CSIDL_MYVIDEO, true);
        if (video.empty())
            video = ShellFolder(CSIDL_PERSONAL, true);
    }
    if (video.empty())
        video = work;
    Replace(m_pszVideoDir, video);

    CWinRegistry key(HKEY_CURRENT_USER, LENSMARK_REGISTRY_KEY, 0, 1);
    key.QueryDword(L"Language", &m_nLanguage);
    // The registry holds position and size, not the right and bottom edges. x 100 with w 800 gives
    // a right edge of 900, and Save subtracts again. The variables start from the current
    // rectangle, which stands in for missing values.
    int x = m_rcWindow.left, y = m_rcWindow.top;
    int w = m_rcWindow.right - m_rcWindow.left, h = m_rcWindow.bottom - m_rcWindow.top;
    key.QueryDword(L"WinX", &x);
    key.QueryDword(L"WinY", &y);
    key.QueryDword(L"WinW", &w);
    key.QueryDword(L"WinH", &h);
    m_rcWindow = {x, y, x + w, y + h};
    for (const DwordValue& value : kValues) {
        // DWORD and uint32_t are different types on Windows, so the value goes through a local.
        // The field is touched only when the query succeeded, which keeps the default of a value
        // not stored yet.
        DWORD stored = 0;
        if (key.QueryDword(value.name, &stored))
            value.field(*this) = static_cast<uint32_t>(stored);
    }
    for (int i = 0; i < 8; ++i) {
        // The eight crosses are stored as numbered values, such as "CrossX3" for index 3. Save
        // builds the same names.
        wchar_t name[32];
        std::swprintf(name, 32, L"CrossShow%d", i);
        key.QueryDword(name, &m_nCrossShow[i]);
        std::swprintf(name, 32, L"CrossX%d", i);
        key.QueryDword(name, &m_nCrossX[i]);
        std::swprintf(name, 32, L"CrossY%d", i);
        key.QueryDword(name, &m_nCrossY[i]);
        std::swprintf(name, 32, L"CrossColor%d", i);
        DWORD colour = 0;
        if (key.QueryDword(name, &colour))
            m_nCrossColor[i] = static_cast<uint32_t>(colour);
        std::swprintf(name, 32, L"CrossRX%d", i);
        key.QueryDword(name, &m_nCrossRX[i]);
        std::swprintf(name, 32, L"CrossRY%d", i);
        key.QueryDword(name, &m_nCrossRY[i]);
    }
    if (wchar_t* text = key.QueryString(L"MultiPower")) {
        m_dMultiPower = ParseReal(text);
        // Text that is no number reads as 0 and so ends here too, as do negative numbers; all
        // become 1.0. When nothing is stored, the field is left alone.
        if (m_dMultiPower < 0.0001)
            m_dMultiPower = 1.0;
        delete[] text;
    }
    if (wchar_t* text = key.QueryString(L"ReferenceScale")) {
        m_dReferenceScale = ParseReal(text);
        if (m_dReferenceScale < 0.00001)
            m_dReferenceScale = 1.0;
        delete[] text;
    }
    {
        wchar_t* text = key.QueryString(L"RulerLength");
        // Unlike the two values above, a missing text sets the length back to 100 instead of
        // leaving the field as it was.
        m_dRulerLength = text != nullptr ? ParseReal(text) : 0.0;
        if (m_dRulerLength < 0.00001)
            m_dRulerLength = 100.0;
        delete[] text;
    }
    key.QueryDword(L"RulerSelect", &m_nRulerSelect);
    if (wchar_t* text = key.QueryString(L"Camera")) {
        Replace(m_pszCamera, text);
        delete[] text;
    }
    if (wchar_t* text = key.QueryString(L"FontDir")) {
        // A stored folder that no longer exists sets the field to null, which makes the end of
        // Load put in the program's own Font folder.
        Replace(m_pszFontDir, IsFolder(text) ? std::wstring(text) : std::wstring());
        delete[] text;
    }
    if (wchar_t* text = key.QueryString(L"ImageDir")) {
        Replace(m_pszImageDir, text);
        delete[] text;
    }
    if (wchar_t* text = key.QueryString(L"Font")) {
        Replace(m_pszFont, text);
        delete[] text;
    }

    // The cast makes a negative weight count as too large: -1 becomes 64, and 0 becomes 1.
    if (static_cast<uint32_t>(m_nPenWeight) > 64)
        m_nPenWeight = 64;
    else if (m_nPenWeight == 0)
        m_nPenWeight = 1;
    if (static_cast<uint32_t>(m_nTextWeight) > 64)
        m_nTextWeight = 64;
    else if (m_nTextWeight == 0)
        m_nTextWeight = 1;
    Limit(m_nDuration, 2, 30);
    if (static_cast<uint32_t>(m_nMaxImageCount) < 12)
        m_nMaxImageCount = 12;
    Limit(m_nRecordTimerSize, 12, 64);
    Limit(m_nSnapInterval, 10, 60000);
    Limit(m_nPatMode, 10, 60000);
    if (static_cast<uint32_t>(m_nPatFrequnce) > 2)
        m_nPatFrequnce = 2;
    Limit(m_nGridWeight, 5, 125);
    // Only the two angle units fit here, decimal degrees (5) and degrees, minutes and seconds (6).
    // Any other stored code becomes 5.
    if (m_nUnitAngle != 5 && m_nUnitAngle != 6)
        m_nUnitAngle = 5;

    // A folder that has gone or is marked read-only is replaced by the user's pictures folder.
    // Where that is not found either, older systems try the documents folder, and the work folder
    // comes last.
    if (m_pszImageDir == nullptr || !IsWritableFolder(m_pszImageDir)) {
        std::wstring pictures;
        if (known) {
            pictures = KnownFolder(FOLDERID_Pictures, true);
        } else {
            pictures = ShellFolder(CSIDL_MYPICTURES, true);
            if (pictures.empty())
                pictures = ShellFolder(CSIDL_PERSONAL, true);
        }
        if (pictures.empty())
            pictures = work;
        Replace(m_pszImageDir, pictures);
    }

    if (m_pszFont == nullptr || !IsFile(m_pszFont)) {
        const std::wstring fonts = known ? KnownFolder(FOLDERID_Fonts, false) : ShellFolder(CSIDL_FONTS, false);
        const std::wstring unicode = fonts + L"\\ARIALUNI.TTF";
        // The test for an empty fonts keeps a failed lookup from checking "\ARIALUNI.TTF" at the
        // root of the current drive. The program's own arial.ttf is the last choice and is not
        // checked for existence.
        Replace(m_pszFont, !fonts.empty() && IsFile(unicode) ? unicode : program + L"\\Font\\arial.ttf");
    }

    // Empties the slots first, so that a second Load does not mix old entries with the stored
    // ones.
    ClearRecents();
    {
        CWinRegistry recents(HKEY_CURRENT_USER, LENSMARK_REGISTRY_KEY L"\\Recents", 0, 1);
        for (DWORD index = 0; recents.GetKey() != nullptr && index < 32; ++index) {
            wchar_t name[64];
            // The call overwrites length with the name's own length, so it has to be set to the
            // full buffer again for each value.
            DWORD length = 64;
            DWORD type = 0;
            DWORD size = 0;
            if (RegEnumValueW(recents.GetKey(), index, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                break;
            // size is in bytes and includes the terminator, so a text of one wchar_t or less is
            // empty.
            if (type != REG_SZ || size <= sizeof(wchar_t))
                continue;
            wchar_t* end = nullptr;
            // The slot comes from the value's name, not from the order of enumeration. "7" fills
            // slot 7, while "7a", "-1" and "32" are skipped.
            const long slot = std::wcstol(name, &end, 10);
            if (end == name || *end != 0 || slot < 0 || slot > 31)
                continue;
            wchar_t* text = recents.QueryString(name);
            if (text != nullptr && text[0] != 0)
                SetRecent(static_cast<int>(slot), text);
            delete[] text;
        }
    }

    ClearRulers();
    {
        CWinRegistry rulers(HKEY_CURRENT_USER, LENSMARK_REGISTRY_KEY L"\\Rulers", 0, 1);
        for (DWORD index = 0; rulers.GetKey() != nullptr && index < static_cast<DWORD>(kMaxRulers); ++index) {
            wchar_t name[260];
            DWORD length = 260;
            if (RegEnumKeyExW(rulers.GetKey(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            const std::wstring path = std::wstring(LENSMARK_REGISTRY_KEY L"\\Rulers\\") + name;
            CWinRegistry ruler(HKEY_CURRENT_USER, path.c_str(), 0, 0);
            // Opens the key for reading and keeps it open for the queries below; an entry that
            // cannot be opened is passed over.
            if (!ruler.Reopen(1))
                continue;
            // This string is not copied again: the new record takes it over and frees it in its
            // destructor. The path that skips a nameless entry has to free it here.
            wchar_t* rulerName = ruler.QueryString(L"name");
            if (rulerName == nullptr || rulerName[0] == 0) {
                delete[] rulerName;
                continue;
            }
            double scale = 1.0, rulerLength = 100.0;
            if (wchar_t* text = ruler.QueryString(L"scale")) {
                scale = ParseReal(text);
                delete[] text;
            }
            if (scale <= 0.0)
                scale = 1.0;
            if (wchar_t* text = ruler.QueryString(L"length")) {
                rulerLength = ParseReal(text);
                delete[] text;
            }
            if (rulerLength <= 0.0)
                rulerLength = 100.0;
            int unit = 0;
            ruler.QueryDword(L"unit", &unit);
            // The array doubles from 8 to 16 to 32. Only the pointers move, so the records keep
            // their addresses. After ClearRulers the old array is used again, since its capacity
            // is kept.
            if (m_nRulerCount >= m_nRulerCapacity) {
                const int capacity = m_nRulerCapacity == 0 ? 8 : m_nRulerCapacity * 2;
                CRulerRecord** grown = new CRulerRecord*[capacity];
                for (int i = 0; i < m_nRulerCount; ++i)
                    grown[i] = m_pRulers[i];
                delete[] m_pRulers;
                m_pRulers = grown;
                m_nRulerCapacity = capacity;
            }
            CRulerRecord* record = new CRulerRecord;
            record->m_pszName = rulerName;
            record->m_dScale = scale;
            record->m_dLength = rulerLength;
            record->m_nUnit = unit;
            m_pRulers[m_nRulerCount++] = record;
        }
    }

    if (m_pszFontDir == nullptr)
        Replace(m_pszFontDir, program + L"\\Font");
}

// Each block closes its key before the next one opens. Errors are not reported, and a value that
// cannot be written does not stop the rest.
void CConfiguration::Save()
{
    {
        CWinRegistry key(HKEY_CURRENT_USER, LENSMARK_REGISTRY_KEY, 1, 1);
        key.SetDword(L"Language", static_cast<DWORD>(m_nLanguage));
        key.SetDword(L"WinX", static_cast<DWORD>(m_rcWindow.left));
        key.SetDword(L"WinY", static_cast<DWORD>(m_rcWindow.top));
        key.SetDword(L"WinW", static_cast<DWORD>(m_rcWindow.right - m_rcWindow.left));
        key.SetDword(L"WinH", static_cast<DWORD>(m_rcWindow.bottom - m_rcWindow.top));
        for (const DwordValue& value : kValues)
            key.SetDword(value.name, value.field(*this));
        for (int i = 0; i < 8; ++i) {
            wchar_t name[32];
            std::swprintf(name, 32, L"CrossShow%d", i);
            key.SetDword(name, static_cast<DWORD>(m_nCrossShow[i]));
            std::swprintf(name, 32, L"CrossX%d", i);
            key.SetDword(name, static_cast<DWORD>(m_nCrossX[i]));
            std::swprintf(name, 32, L"CrossY%d", i);
            key.SetDword(name, static_cast<DWORD>(m_nCrossY[i]));
            std::swprintf(name, 32, L"CrossColor%d", i);
            key.SetDword(name, m_nCrossColor[i]);
            std::swprintf(name, 32, L"CrossRX%d", i);
            key.SetDword(name, static_cast<DWORD>(m_nCrossRX[i]));
            std::swprintf(name, 32, L"CrossRY%d", i);
            key.SetDword(name, static_cast<DWORD>(m_nCrossRY[i]));
        }
        // Reals are stored as text with fixed decimals, 1.0 as "1.00000000", which ParseReal reads
        // back in Load.
        key.SetString(L"MultiPower", FormatReal(L"%.8f", m_dMultiPower).c_str());
        key.SetString(L"ReferenceScale", FormatReal(L"%.8f", m_dReferenceScale).c_str());
        key.SetString(L"RulerLength", FormatReal(L"%.8f", m_dRulerLength).c_str());
        key.SetDword(L"RulerSelect", static_cast<DWORD>(m_nRulerSelect));
        // A text that is null is skipped, not deleted, so the value stored earlier remains in the
        // registry.
        if (m_pszCamera != nullptr)
            key.SetString(L"Camera", m_pszCamera);
        if (m_pszFontDir != nullptr)
            key.SetString(L"FontDir", m_pszFontDir);
        if (m_pszImageDir != nullptr)
            key.SetString(L"ImageDir", m_pszImageDir);
        if (m_pszFont != nullptr)
            key.SetString(L"Font", m_pszFont);
    }
    {
        CWinRegistry recents(HKEY_CURRENT_USER, LENSMARK_REGISTRY_KEY L"\\Recents", 1, 1);
        for (int i = 0; i < 32; ++i) {
            wchar_t name[16];
            std::swprintf(name, 16, L"%d", i);
            // Empty slots are deleted from the registry, otherwise a cleared recent image would
            // come back at the next Load.
            if (m_pszRecents[i] != nullptr)
                recents.SetString(name, m_pszRecents[i]);
            else
                recents.DeleteValue(name);
        }
    }
    {
        HKEY rulers = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, LENSMARK_REGISTRY_KEY L"\\Rulers", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &rulers, nullptr) == ERROR_SUCCESS) {
            // Runs over all 32 possible entries, not just those in use. With 3 rulers the keys "0"
            // to "2" are written and "3" to "31" deleted, which clears away rulers removed since
            // the last Save.
            for (int i = 0; i < kMaxRulers; ++i) {
                wchar_t name[16];
                std::swprintf(name, 16, L"%d", i);
                const CRulerRecord* record = i < m_nRulerCount ? m_pRulers[i] : nullptr;
                if (record == nullptr || record->m_pszName == nullptr) {
                    DeleteRegistryTree(rulers, name);
                    continue;
                }
                HKEY entry = nullptr;
                if (RegCreateKeyExW(rulers, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr) !=
                    ERROR_SUCCESS)
                    continue;
                CWinRegistry writer(entry, nullptr, 1, 0);
                // The open handle is lent to writer for its SetString and SetDword. It is taken
                // back before writer is destroyed, so that RegCloseKey below is the one place that
                // closes it.
                writer.m_hKey = entry;
                writer.SetString(L"name", record->m_pszName);
                writer.SetDword(L"unit", static_cast<DWORD>(record->m_nUnit));
                writer.SetString(L"scale", FormatReal(L"%.6f", record->m_dScale).c_str());
                writer.SetString(L"length", FormatReal(L"%.6f", record->m_dLength).c_str());
                writer.m_hKey = nullptr;
                RegCloseKey(entry);
            }
            RegCloseKey(rulers);
        }
    }
    SetAutoStart(m_nRunAtStartup);
}

void CConfiguration::SetCamera(const wchar_t* name)
{
    // Null, empty and one-character names are ignored, and the camera set before stays.
    if (name == nullptr || std::wcslen(name) <= 1)
        return;
    Replace(m_pszCamera, name);
}

namespace {

// The shared rule of the folder setters; false when the path is ignored.
bool FolderFromPath(const wchar_t* path, const wchar_t* current, std::wstring* out)
{
    if (path == nullptr || std::wcslen(path) < 2)
        return false;
    std::wstring folder = path;
    // An existing folder is taken whole, even with a dot in its name. Otherwise a last part with a
    // dot after its first character is taken for a file name: "D:\Img\a.png" has its slash at 6
    // and its dot at 8, so "D:\Img" remains. "D:\Img\.x" is not cut.
    if (!IsFolder(folder)) {
        const size_t slash = folder.find_last_of(L'\\');
        const size_t dot = folder.find_last_of(L'.');
        if (slash != std::wstring::npos && dot != std::wstring::npos && dot > slash + 1)
            folder.resize(slash);
    }
    // The same folder in other letter case counts as unchanged, and the setter then keeps the
    // spelling it has.
    if (current != nullptr && _wcsicmp(folder.c_str(), current) == 0)
        return false;
    *out = WithoutTrailingBackslash(folder);
    return true;
}

}  // namespace

void CConfiguration::SetFontDir(const wchar_t* path)
{
    std::wstring folder;
    if (FolderFromPath(path, m_pszFontDir, &folder))
        Replace(m_pszFontDir, folder);
}

void CConfiguration::SetImageDir(const wchar_t* path)
{
    std::wstring folder;
    if (FolderFromPath(path, m_pszImageDir, &folder))
        Replace(m_pszImageDir, folder);
}

bool CConfiguration::KeepVideoDir()
{
    // MakeFolder also accepts the code for an existing file, so the result is checked once more to
    // be a folder. With no video folder set there is nothing to keep, and true is returned.
    if (m_pszVideoDir == nullptr || IsFolder(m_pszVideoDir) || (MakeFolder(m_pszVideoDir) && IsFolder(m_pszVideoDir)))
        return true;
    // Returns false even when the work folder steps in, so the caller can tell that recordings now
    // go elsewhere.
    if (m_pszWorkDir != nullptr && std::wcscmp(m_pszWorkDir, m_pszVideoDir) != 0)
        Replace(m_pszVideoDir, m_pszWorkDir);
    return false;
}

void CConfiguration::SetFont(const wchar_t* path)
{
    // Paths of five characters or fewer and files that do not exist are ignored, leaving the
    // present font in use.
    if (path == nullptr || std::wcslen(path) <= 5 || !IsFile(path))
        return;
    Replace(m_pszFont, path);
}

void CConfiguration::SetRecent(int index, const wchar_t* path)
{
    if (index < 0 || index > 31)
        return;
    // A null or empty path clears the slot, and the next Save then deletes its registry value.
    Replace(m_pszRecents[index], path != nullptr ? std::wstring(path) : std::wstring());
}

void CConfiguration::ClearRecents()
{
    // The reference lets the loop null the slot itself; Replace would otherwise free the same text
    // again when the slot is next set.
    for (wchar_t*& recent : m_pszRecents) {
        delete[] recent;
        recent = nullptr;
    }
}

int CConfiguration::FindRuler(const wchar_t* name) const
{
    if (name == nullptr)
        return -1;
    // Names are compared with regard to case, and the first match wins.
    for (int i = 0; i < m_nRulerCount; ++i)
        if (m_pRulers[i]->m_pszName != nullptr && std::wcscmp(m_pRulers[i]->m_pszName, name) == 0)
            return i;
    return -1;
}

bool CConfiguration::SetRuler(const wchar_t* name, int unit, double scale, double length)
{
    if (name == nullptr)
        return false;
    // The search comes before the limit, so a ruler that exists can still be changed when all 32
    // places are taken.
    const int index = FindRuler(name);
    CRulerRecord* record = nullptr;
    if (index >= 0) {
        record = m_pRulers[index];
    } else {
        // The settings keep this many; one more would be lost when they are saved.
        if (m_nRulerCount >= kMaxRulers)
            return false;
        if (m_nRulerCount >= m_nRulerCapacity) {
            const int capacity = m_nRulerCapacity == 0 ? 8 : m_nRulerCapacity * 2;
            CRulerRecord** grown = new CRulerRecord*[capacity];
            for (int i = 0; i < m_nRulerCount; ++i)
                grown[i] = m_pRulers[i];
            delete[] m_pRulers;
            m_pRulers = grown;
            m_nRulerCapacity = capacity;
        }
        record = new CRulerRecord;
        record->m_pszName = CopyText(name);
        m_pRulers[m_nRulerCount++] = record;
    }
    // The numbers are stored unchecked, but a scale or length of 0 or less is replaced by 1.0 or
    // 100.0 when Load reads it back.
    record->m_nUnit = unit;
    record->m_dScale = scale;
    record->m_dLength = length;
    return true;
}

void CConfiguration::RemoveRuler(CRulerRecord* record)
{
    // Finds the record by address, so null or a pointer that is not in the list changes nothing.
    // On a match the record is deleted, making the caller's pointer invalid, and later rulers move
    // down one place, so indexes from an earlier FindRuler may no longer fit.
    for (int i = 0; i < m_nRulerCount; ++i) {
        if (m_pRulers[i] != record)
            continue;
        delete record;
        for (int j = i; j + 1 < m_nRulerCount; ++j)
            m_pRulers[j] = m_pRulers[j + 1];
        --m_nRulerCount;
        return;
    }
}

void CConfiguration::ClearRulers()
{
    for (int i = 0; i < m_nRulerCount; ++i)
        delete m_pRulers[i];
    // The array and its capacity stay for reuse; setting the count to 0 keeps the deleted records
    // from being reached.
    m_nRulerCount = 0;
}

int CConfiguration::SetAutoStart(int on)
{
    CWinRegistry run(HKEY_CURRENT_USER, kRunKey, 1, 0);
    // Opens the Run key with full access and keeps it open for the write or delete below. The key
    // is not created when it is missing; 0 is returned instead.
    if (!run.Reopen(0))
        return 0;
    if (!on) {
        // The result is ignored: when there was no entry, autostart is off already and 1 is still
        // right.
        run.DeleteValue(L"Lensmark");
        return 1;
    }
    const std::wstring program = ProgramFile();
    // Quotes keep a path with spaces in one piece, as in "D:\My Apps\Lensmark.exe" /background.
    // Generation 0 gets the path without them.
    std::wstring command = m_nWindowsGeneration != 0 ? L"\"" + program + L"\" /background" : program + L" /background";
    return run.SetString(L"Lensmark", command.c_str());
}
