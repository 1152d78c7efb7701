/*
 * Looks up the skin's texts by key, fills values into them and puts them on windows. A missing
 * text yields null from the lookup; the callers here then use the key or leave the window
 * unchanged.
 */
#include "measure/shell/SkinText.h"

#include "Qeno/QenoUI.h"

const wchar_t* ShellSkinText(const wchar_t* key)
{
    const QenoUiElementText* text = QenoUI::GetInstance()->FindText(key);
    return text != nullptr ? text->GetText() : nullptr;
}

// Each value replaces the next "%s", and the search goes on behind it, so a "%s" inside a value is
// not filled. Values without a place are added on new lines: "Delete" with "a.avi" becomes
// "Delete", then "a.avi" below.
std::wstring FillSkinText(std::wstring text, const std::vector<const wchar_t*>& values)
{
    size_t at = 0;
    for (const wchar_t* value : values) {
        const std::wstring part = value != nullptr ? value : L"";
        at = text.find(L"%s", at);
        if (at == std::wstring::npos) {
            text += L"\n" + part;
            at = text.size();
            continue;
        }
        text.replace(at, 2, part);
        at += part.size();
    }
    return text;
}

std::wstring ShellSkinTextWith(const wchar_t* key, std::initializer_list<const wchar_t*> values)
{
    const wchar_t* text = ShellSkinText(key);
    return FillSkinText(text != nullptr ? text : key, values);
}

void SetShellSkinText(HWND window, const wchar_t* key)
{
    const wchar_t* text = ShellSkinText(key);
    if (text == nullptr)
        return;
    if ((::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0)
        ::SetWindowTextW(window, WindowTitleOf(text).c_str());
    else
        ::SetWindowTextW(window, text);
}

// "Open ..." becomes "Open". A text made only of such characters is returned whole, so the title
// is not left empty.
std::wstring WindowTitleOf(const wchar_t* menuText)
{
    std::wstring title = menuText != nullptr ? menuText : L"";
    for (;;) {
        const wchar_t last = title.empty() ? 0 : title.back();
        // Full stops (also the full-width and ideographic ones), the
        // ellipsis and the spaces before them.
        if (last == L'.' || last == L'\x2026' || last == L'\xFF0E' || last == L'\x22EF' || last == L' ' ||
            last == L'\x3000')
            title.pop_back();
        else
            return title.empty() ? std::wstring(menuText != nullptr ? menuText : L"") : title;
    }
}
