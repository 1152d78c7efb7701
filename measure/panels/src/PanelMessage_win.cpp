/*
 * Shows message boxes through a function that can be replaced. ShowPanelMessage looks up the text
 * by name, takes the caption from a window title and hands both to g_message. That pointer is
 * never null, because SetPanelMessageFunction puts DefaultMessage in place of null.
 */
#include "Panels/PanelMessage.h"

#include "Qeno/QenoUI.h"

namespace {

void DefaultMessage(HWND owner, const wchar_t* text, const wchar_t* caption)
{
    ::MessageBoxW(owner, text, caption, MB_OK);
}

PanelMessageFunction g_message = DefaultMessage;

}  // namespace

PanelMessageFunction SetPanelMessageFunction(PanelMessageFunction function)
{
    // The built-in box is reported as null, so passing the returned value back in restores it.
    PanelMessageFunction previous = g_message == DefaultMessage ? nullptr : g_message;
    g_message = function != nullptr ? function : DefaultMessage;
    return previous;
}

void ShowPanelMessage(HWND owner, const wchar_t* textName)
{
    const QenoUiElementText* text = QenoUI::GetInstance()->FindText(textName);
    // A name without an entry is shown as it stands. The caption dies after the call, so a
    // replacement that keeps it must copy it.
    g_message(owner, text != nullptr ? text->GetText() : textName, MessageCaption(owner).c_str());
}

namespace {

std::wstring TitleOf(HWND window)
{
    const int length = window != nullptr ? ::GetWindowTextLengthW(window) : 0;
    if (length <= 0)
        return L"";
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    // Resizing to the count returned drops the terminator.
    title.resize(static_cast<size_t>(::GetWindowTextW(window, &title[0], length + 1)));
    return title;
}

BOOL CALLBACK FirstTitled(HWND window, LPARAM found)
{
    if (!::IsWindowVisible(window) || ::GetWindowTextLengthW(window) <= 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

std::wstring MessageCaption(HWND owner)
{
    std::wstring title = TitleOf(owner != nullptr ? ::GetAncestor(owner, GA_ROOTOWNER) : nullptr);
    if (!title.empty())
        return title;
    // No owner, or one without a title (a message shown while no window of
    // this thread is active): the thread's own titled window names the box.
    HWND titled = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FirstTitled, reinterpret_cast<LPARAM>(&titled));
    return TitleOf(titled);
}
