#pragma once
// Texts of the program's skin by key, for the resource dialogs' labels.
#include <windows.h>

// The skin's text of `key`, or null when the skin has none.
const wchar_t* ShellSkinText(const wchar_t* key);
// Gives `window` the skin's text of `key`; without one it keeps its own.
void SetShellSkinText(HWND window, const wchar_t* key);
