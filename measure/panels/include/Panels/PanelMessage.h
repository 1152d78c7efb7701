// The one message box every panel shows through, so that tests can answer it.
#pragma once

#include <windows.h>

// (owner, text, caption). Null puts MessageBoxW back; returns the previous
// function (null for MessageBoxW).
typedef void (*PanelMessageFunction)(HWND owner, const wchar_t* text, const wchar_t* caption);
PanelMessageFunction SetPanelMessageFunction(PanelMessageFunction function);

// Shows the skin text of that name (the name itself when the skin lacks it),
// no caption, an OK button.
void ShowPanelMessage(HWND owner, const wchar_t* textName);
