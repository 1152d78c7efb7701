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
    g_message(owner, text != nullptr ? text->GetText() : textName, L"");
}
