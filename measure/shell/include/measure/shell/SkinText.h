#pragma once
// Texts of the program's skin by key, for the resource dialogs' labels.
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

// The skin's text of `key`, or null when the skin has none.
const wchar_t* ShellSkinText(const wchar_t* key);
// `text` with each "%s" in turn replaced by the next of `values` (a value's
// own "%s" is not filled in again); a value without its "%s" (an older skin's
// text) goes on a line of its own at the end.
std::wstring FillSkinText(std::wstring text, const std::vector<const wchar_t*>& values);
// The skin's text of `key` (the key itself without one), filled in as above.
std::wstring ShellSkinTextWith(const wchar_t* key, std::initializer_list<const wchar_t*> values);
// Gives `window` the skin's text of `key`; without one it keeps its own. A
// window title drops the trailing dots of a menu text ("Options..." titles
// its dialog "Options").
void SetShellSkinText(HWND window, const wchar_t* key);
// The menu text as the title of the window it opens: without the dots (three
// full stops or an ellipsis, in any width) that say a dialog follows.
std::wstring WindowTitleOf(const wchar_t* menuText);
