/*
 * Replaces the characters Windows reserves in file names, control characters and pairs of dots
 * with underscores, so the result keeps the length of the name.
 */
#include "measure/settings/SettingsNames.h"

namespace settingscore {

std::wstring SafeNameForPath(const wchar_t* name)
{
    std::wstring out;
    if (name == nullptr)
        return out;
    for (const wchar_t* p = name; *p != 0; ++p) {
        wchar_t c = *p;
        switch (c) {
        case L'\\':
        case L'/':
        case L':':
        case L'*':
        case L'?':
        case L'"':
        case L'<':
        case L'>':
        case L'|': c = L'_'; break;
        default:
            if (c < 0x20)
                c = L'_';
            break;
        }
        out.push_back(c);
    }
    // Three dots become two underscores and a dot, because one dot alone is no pair.
    for (size_t pos = out.find(L".."); pos != std::wstring::npos; pos = out.find(L"..", pos)) {
        out[pos] = L'_';
        out[pos + 1] = L'_';
    }
    return out;
}

}  // namespace settingscore
