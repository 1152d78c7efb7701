#include "SkinText.h"

#include "Qeno/QenoUI.h"

const wchar_t* ShellSkinText(const wchar_t* key)
{
    const QenoUiElementText* text = QenoUI::GetInstance()->FindText(key);
    return text != nullptr ? text->GetText() : nullptr;
}

void SetShellSkinText(HWND window, const wchar_t* key)
{
    if (const wchar_t* text = ShellSkinText(key))
        ::SetWindowTextW(window, text);
}
