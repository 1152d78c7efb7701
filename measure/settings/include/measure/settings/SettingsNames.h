#pragma once
// The names the settings lend to registry keys and files.
#include <string>

namespace settingscore {

// A camera name made safe for a file name or one registry key level:
// \ / : * ? " < > | become '_' and ".." becomes "__". Empty for null.
std::wstring SafeNameForPath(const wchar_t* name);

}  // namespace settingscore
