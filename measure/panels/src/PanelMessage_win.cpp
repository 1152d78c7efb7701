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
    PanelMessageFunction previous = g_message == DefaultMessage ? nullptr : g_message;
    g_message = function != nullptr ? function : DefaultMessage;
    return previous;
}

void ShowPanelMessage(HWND owner, const wchar_t* textName)
{
    const QenoUiElementText* text = QenoUI::GetInstance()->FindText(textName);
    g_message(owner, text != nullptr ? text->GetText() : textName, MessageCaption(owner).c_str());
}

std::wstring MessageCaption(HWND owner)
{
    HWND root = owner != nullptr ? ::GetAncestor(owner, GA_ROOTOWNER) : nullptr;
    if (root == nullptr)
        return L"";
    const int length = ::GetWindowTextLengthW(root);
    if (length <= 0)
        return L"";
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    title.resize(static_cast<size_t>(::GetWindowTextW(root, &title[0], length + 1)));
    return title;
}
