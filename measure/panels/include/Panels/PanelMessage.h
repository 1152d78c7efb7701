// The one message box every panel shows through, so that tests can answer it.
#pragma once

#include <windows.h>

#include <string>

// (owner, text, caption). Null puts MessageBoxW back; returns the previous
// function (null for MessageBoxW).
typedef void (*PanelMessageFunction)(HWND owner, const wchar_t* text, const wchar_t* caption);
PanelMessageFunction SetPanelMessageFunction(PanelMessageFunction function);

// Shows the skin text of that name (the name itself when the skin lacks it),
// titled as MessageCaption says, an OK button.
void ShowPanelMessage(HWND owner, const wchar_t* textName);

// The caption of a message box the program shows over `owner`: the title of
// the owner's top-level window (the program's name over the main window),
// so that no box comes up untitled; without a titled owner, the title of a
// shown window of the calling thread; empty when there is none.
std::wstring MessageCaption(HWND owner);
