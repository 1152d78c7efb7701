/*
 * Wraps one registry key below a root and reads, writes and deletes its values. The constructor
 * opens the key and keeps it open when asked to create it; otherwise the value methods open it on
 * demand through OpenIfClosed, whose flag tells CloseIfOpened whether to close it again. The
 * methods share the handle m_hKey and report failure as 0 or null. DeleteRegistryTree uses none of
 * this and works on plain handles.
 */
#include "measure/settings/WinRegistry.h"

#include <cstring>
#include <cwchar>

CWinRegistry::CWinRegistry(HKEY root, const wchar_t* subKey, int writable, int create) : m_hRoot(root)
{
    if (subKey != nullptr) {
        const size_t length = std::wcslen(subKey);
        m_pszSubKey = new wchar_t[length + 1];
        std::memcpy(m_pszSubKey, subKey, (length + 1) * sizeof(wchar_t));
    }
    if (create && m_pszSubKey != nullptr) {
        const REGSAM access = writable ? (KEY_READ | KEY_WRITE) : KEY_READ;
        HKEY key = nullptr;
        if (RegCreateKeyExW(m_hRoot, m_pszSubKey, 0, nullptr, 0, access, nullptr, &key, nullptr) == ERROR_SUCCESS)
            m_hKey = key;
    }
}

CWinRegistry::~CWinRegistry()
{
    if (m_hKey != nullptr)
        RegCloseKey(m_hKey);
    delete[] m_pszSubKey;
}

// Opens the key but does not create it. The old handle is closed first, so after a failure the
// object holds none.
int CWinRegistry::Reopen(int readOnly)
{
    if (m_hKey != nullptr) {
        RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
    if (m_pszSubKey == nullptr)
        return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(m_hRoot, m_pszSubKey, 0, readOnly ? KEY_QUERY_VALUE : KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    m_hKey = key;
    return 1;
}

bool CWinRegistry::OpenIfClosed(REGSAM access, bool* opened)
{
    *opened = false;
    // An open handle is used with the rights it has; access counts only for a key opened here.
    if (m_hKey != nullptr)
        return true;
    if (m_pszSubKey == nullptr)
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(m_hRoot, m_pszSubKey, 0, access, &key) != ERROR_SUCCESS)
        return false;
    m_hKey = key;
    *opened = true;
    return true;
}

void CWinRegistry::CloseIfOpened(bool opened)
{
    if (opened && m_hKey != nullptr) {
        RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
}

int CWinRegistry::QueryDword(const wchar_t* name, DWORD* destination)
{
    bool opened = false;
    if (destination == nullptr || !OpenIfClosed(KEY_QUERY_VALUE, &opened))
        return 0;
    // A longer value does not fit and makes the query fail. A shorter one fills the low bytes, so
    // the single byte 5 gives 5.
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(m_hKey, name, nullptr, &type, data, &size);
    CloseIfOpened(opened);
    if (result != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    std::memcpy(&value, data, size < 4 ? size : 4);
    *destination = value;
    return 1;
}

int CWinRegistry::QueryDword(const wchar_t* name, int* destination)
{
    DWORD value = 0;
    if (destination == nullptr || !QueryDword(name, &value))
        return 0;
    *destination = static_cast<int>(value);
    return 1;
}

int CWinRegistry::SetDword(const wchar_t* name, DWORD value)
{
    bool opened = false;
    if (!OpenIfClosed(KEY_ALL_ACCESS, &opened))
        return 0;
    DWORD size = 0;
    DWORD type = 0;
    int ok = 0;
    const LONG existing = RegQueryValueExW(m_hKey, name, nullptr, &type, nullptr, &size);
    // A new name is written, an existing value only if it takes 4 bytes. A text of 9 characters
    // with its terminator takes 20 and is left alone.
    if (existing != ERROR_SUCCESS || size == 4) {
        ok = RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
             ERROR_SUCCESS;
    }
    CloseIfOpened(opened);
    return ok;
}

// The caller owns the text and frees it with delete[]. Environment names in a REG_EXPAND_SZ are
// not expanded.
wchar_t* CWinRegistry::QueryString(const wchar_t* name)
{
    bool opened = false;
    if (!OpenIfClosed(KEY_QUERY_VALUE, &opened))
        return nullptr;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_hKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return nullptr;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return nullptr;
    // Room for a terminator the stored text may lack.
    const DWORD chars = size / sizeof(wchar_t) + 1;
    wchar_t* text = new wchar_t[chars];
    DWORD read = chars * sizeof(wchar_t);
    if (RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &read) != ERROR_SUCCESS) {
        delete[] text;
        return nullptr;
    }
    // 20 stored bytes give room for 11 characters, and the zero goes to index 10. If the value
    // grew to fill the buffer between the two queries, the last character is overwritten.
    text[read / sizeof(wchar_t) < chars ? read / sizeof(wchar_t) : chars - 1] = 0;
    return text;
}

int CWinRegistry::SetString(const wchar_t* name, const wchar_t* text)
{
    bool opened = false;
    if (text == nullptr || !OpenIfClosed(KEY_ALL_ACCESS, &opened))
        return 0;
    const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    const int ok = RegSetValueExW(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
    CloseIfOpened(opened);
    return ok;
}

int CWinRegistry::DeleteValue(const wchar_t* name)
{
    bool opened = false;
    if (!OpenIfClosed(KEY_ALL_ACCESS, &opened))
        return 0;
    const int ok = RegDeleteValueW(m_hKey, name) == ERROR_SUCCESS;
    CloseIfOpened(opened);
    return ok;
}

int DeleteRegistryTree(HKEY parent, const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        wchar_t child[260];
        // RegDeleteKeyW refuses a key that has subkeys, so these go first. The index stays 0
        // because each deletion moves the next child up.
        for (;;) {
            DWORD length = 260;
            if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // Without this exit a child that cannot be deleted would be found again forever.
            if (!DeleteRegistryTree(key, child))
                break;
        }
        RegCloseKey(key);
    }
    return RegDeleteKeyW(parent, name) == ERROR_SUCCESS;
}
