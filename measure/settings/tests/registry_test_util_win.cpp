/*
 * Wraps single registry calls under HKEY_CURRENT_USER so that tests can prepare and inspect stored
 * settings. Each function takes a path and closes any key it opens, so no handle outlives a call.
 * The readers report failure by their result, while the writers and DeleteTree ignore errors.
 */
#include "registry_test_util_win.h"

#include "measure/settings/Configuration.h"

namespace settingstest {

void DeleteTree(const wchar_t* path)
{
    // A missing key only makes these calls fail, so tests may clear what was never written.
    RegDeleteTreeW(HKEY_CURRENT_USER, path);
    RegDeleteKeyW(HKEY_CURRENT_USER, path);
}

bool KeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ReadDword(const wchar_t* path, const wchar_t* name, DWORD* value)
{
    DWORD size = sizeof(*value);
    return RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_DWORD, nullptr, value, &size) == ERROR_SUCCESS;
}

bool ReadString(const wchar_t* path, const wchar_t* name, std::wstring* value)
{
    // Holds 1023 characters and the terminator; a longer text or another value type returns false
    // and leaves the output untouched.
    wchar_t buffer[1024];
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return false;
    *value = buffer;
    return true;
}

void WriteDword(const wchar_t* path, const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_DWORD, &value, sizeof(value));
}

void WriteString(const wchar_t* path, const wchar_t* name, const wchar_t* value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_SZ, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

std::vector<std::wstring> SubKeys(const wchar_t* path)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[260];
        // The call overwrites the length with that of the name found, so it is reset on each turn.
        DWORD length = 260;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

const wchar_t kCamerasKey[] = LENSMARK_REGISTRY_KEY L"\\Cameras";

std::wstring CameraKey(const wchar_t* name, int index)
{
    return std::wstring(kCamerasKey) + L"\\" + name + L"-" + std::to_wstring(index);
}

}  // namespace settingstest
