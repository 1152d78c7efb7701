/*
 * Keeps a list of name and value pairs whose names come from measureextra.ini in the program
 * folder and whose values live in the user's registry. Load reads the names first and then hands
 * each stored text to the pair that Find returns, so a value without a listed name is dropped.
 * Save goes the other way: it deletes the whole key and writes back the pairs that have both a
 * name and a value. Both directions work on the fixed array m_Pairs, and each pair owns its two
 * heap texts.
 */
#include "measure/settings/MeasureExtraConfig.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/settings/WinRegistry.h"

CMeasureExtraConfig* g_pMeasureExtra = nullptr;

namespace {

// A copy cut to the longest text kept.
wchar_t* CopyText(const wchar_t* text)
{
    size_t length = std::wcslen(text);
    if (length > static_cast<size_t>(CMeasureExtraConfig::kMaxText))
        length = CMeasureExtraConfig::kMaxText;
    wchar_t* copy = new wchar_t[length + 1];
    std::memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = L'\0';
    return copy;
}

// Null leaves the slot as it is, so a value is emptied through ClearValue instead.
void Replace(wchar_t** slot, const wchar_t* text)
{
    if (text == nullptr || text == *slot)
        return;
    // Copying before deleting keeps the source readable when text points into the old buffer, and
    // keeps the old text if the allocation throws.
    wchar_t* copy = CopyText(text);
    delete[] * slot;
    *slot = copy;
}

bool IsDelimiter(wchar_t c) { return c == L'\r' || c == L'\n' || c == L',' || c == L';'; }

// A longer run is split: at 1023 characters the name is taken and the next character starts a new
// one.
constexpr size_t kMaxNameInFile = 1023;

}  // namespace

CMeasureExtraConfig::EXTRA_PAIR::~EXTRA_PAIR()
{
    delete[] m_pszName;
    delete[] m_pszValue;
}

void CMeasureExtraConfig::EXTRA_PAIR::SetName(const wchar_t* text) { Replace(&m_pszName, text); }

void CMeasureExtraConfig::EXTRA_PAIR::SetValue(const wchar_t* text) { Replace(&m_pszValue, text); }

void CMeasureExtraConfig::EXTRA_PAIR::ClearValue()
{
    delete[] m_pszValue;
    m_pszValue = nullptr;
}

CMeasureExtraConfig::~CMeasureExtraConfig() = default;

bool CMeasureExtraConfig::ReadNames(const wchar_t* programDir)
{
    if (programDir == nullptr)
        return false;
    const std::wstring path = std::wstring(programDir) + L"\\measureextra.ini";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    CloseHandle(file);
    // The bytes are read as UTF-16 in the machine's order. An odd last byte is dropped: 5 bytes
    // give 2 characters.
    std::vector<wchar_t> text(bytes.size() / sizeof(wchar_t));
    if (!text.empty())
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));

    // A byte-order mark in front of the first name and the empty names that
    // CR LF line ends leave between two delimiters would otherwise become
    // entries of their own: an empty name hides every later value in the
    // dialog, so neither is taken as a name.
    size_t start = (!text.empty() && text[0] == 0xFEFF) ? 1 : 0;
    int entry = 0;
    std::wstring name;
    auto take = [&]() {
        if (!name.empty() && entry < kCount)
            m_Pairs[entry++].SetName(name.c_str());
        name.clear();
    };
    for (size_t i = start; i < text.size() && entry < kCount; ++i) {
        if (IsDelimiter(text[i])) {
            take();
            continue;
        }
        name.push_back(text[i]);
        if (name.size() >= kMaxNameInFile)
            take();
    }
    // The last name may end with the file and not with a delimiter. A file holding A,;B gives A in
    // entry 0 and B in entry 1.
    take();
    return true;
}

void CMeasureExtraConfig::Load(const wchar_t* programDir)
{
    if (!ReadNames(programDir))
        return;

    HKEY key = nullptr;
    // Creates the key when it is missing, so a first load leaves an empty one behind and stops
    // below at values == 0.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, LENSMARK_EXTRA_KEY, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    DWORD values = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longestName, &longestData,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        values == 0 || longestName == 0) {
        RegCloseKey(key);
        return;
    }
    std::vector<wchar_t> name(longestName + 1);
    for (DWORD index = 0; index < values && index < static_cast<DWORD>(kCount); ++index) {
        // Reset on each pass, since the call replaces it with the length found. longestName leaves
        // out the terminator, hence the 1.
        DWORD nameLength = longestName + 1;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        if (nameLength == 0 || type != REG_SZ)
            continue;
        EXTRA_PAIR* pair = Find(name.data());
        if (pair == nullptr)
            continue;
        // Room for the longest value and a terminator the stored data may lack.
        std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 2, L'\0');
        // The last element is held back from the call and stays zero. With longestData 7 the
        // vector has 5 characters and 8 bytes are offered.
        DWORD size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        if (RegQueryValueExW(key, name.data(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS)
            continue;
        pair->SetValue(data.data());
    }
    RegCloseKey(key);
}

// Compares without regard to case, and returns the first match when a name is listed twice.
CMeasureExtraConfig::EXTRA_PAIR* CMeasureExtraConfig::Find(const wchar_t* name)
{
    if (name == nullptr || *name == L'\0')
        return nullptr;
    const size_t length = std::wcslen(name);
    for (EXTRA_PAIR& pair : m_Pairs) {
        if (pair.m_pszName == nullptr || std::wcslen(pair.m_pszName) != length)
            continue;
        if (CompareStringOrdinal(pair.m_pszName, static_cast<int>(length), name, static_cast<int>(length), TRUE) ==
            CSTR_EQUAL)
            return &pair;
    }
    return nullptr;
}

void CMeasureExtraConfig::Save()
{
    // Deleting first removes values that were cleared since the last save or whose names are gone;
    // the constructor then creates the key anew.
    DeleteRegistryTree(HKEY_CURRENT_USER, LENSMARK_EXTRA_KEY);
    CWinRegistry extra(HKEY_CURRENT_USER, LENSMARK_EXTRA_KEY, 1, 1);
    if (extra.GetKey() == nullptr)
        return;
    for (const EXTRA_PAIR& pair : m_Pairs) {
        if (pair.m_pszName != nullptr && pair.m_pszValue != nullptr)
            extra.SetString(pair.m_pszName, pair.m_pszValue);
    }
}
