// Starting and stopping the widget library, and menu translation.
#include "Qeno/Qeno.h"
#include "Qeno/QenoMenuWindow.h"

#include <objidl.h>
#include <gdiplus.h>

#include <vector>

namespace {

ULONG_PTR g_gdiplusToken = 0;
// Not null once QenoInitialize has got past GDI+. QenoUninitialize uses it to tell whether there
// is anything to stop.
QenoUI* g_skin = nullptr;

}  // namespace

void QenoInitialize(const wchar_t* skinPath, uint32_t language)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        g_gdiplusToken = 0;
        throw QenoException(-1, L"Can't find gdiplus.\nPlease make sure you have installed gdiplus!\n"
                                L"You can go to Microsoft web to install it");
    }
    // Remembered before Open, so that QenoUninitialize still cleans up if opening the skin throws.
    g_skin = QenoUI::GetInstance();
    g_skin->SetLanguage(language);
    g_skin->Open(skinPath);
}

void QenoUninitialize()
{
    // The popup's items own GDI+ bitmaps, which must be gone before GdiplusShutdown.
    QenoMenuWindow::DestroySharedPopup();
    if (g_skin == nullptr)
        return;
    QenoUI::ReleaseInstance();
    g_skin = nullptr;
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
    ::CoUninitialize();
}

// Replaces each plain text item by the skin's text of that name, then descends into submenus. The
// item's present text is the key; an item whose text the skin does not know keeps it.
void QenoTranslateMenu(HMENU menu)
{
    QenoUI* skin = QenoUI::GetInstance();
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW info;
        std::memset(&info, 0, sizeof(info));
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
        // With no buffer given, the call reports only the text's length in cch.
        info.dwTypeData = nullptr;
        if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        // Kept apart because info is used again for the second query.
        HMENU subMenu = info.hSubMenu;
        // MFT_STRING is 0, so the equality leaves out items with any other type bit, such as
        // separators and owner-drawn items.
        if (info.fType == MFT_STRING) {
            // The reported length excludes the terminator but the request must include it: 5
            // becomes 6. Longer texts are cut to the buffer, so 600 becomes 512.
            info.cch = info.cch + 1 > 512 ? 512 : info.cch + 1;
            info.dwTypeData = text;
            info.fMask = MIIM_STRING;
            if (::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
                if (QenoUiElementText* element = skin->FindText(text)) {
                    MENUITEMINFOW change;
                    std::memset(&change, 0, sizeof(change));
                    change.cbSize = sizeof(change);
                    change.fMask = MIIM_STRING;
                    // The menu makes its own copy of the string; the cast only satisfies the
                    // structure's non-const field.
                    change.dwTypeData = const_cast<wchar_t*>(element->GetText());
                    ::SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &change);
                }
            }
        }
        if (subMenu != nullptr)
            QenoTranslateMenu(subMenu);
    }
}
