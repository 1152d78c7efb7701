/*
 * Builds in memory the template from which Windows creates a dialog: a DLGTEMPLATE header, then
 * menu, class and title as 16-bit words. It lists no controls, and the window's pixel geometry is
 * converted to dialog units.
 */
#include "Qeno/QenoDialog.h"

std::vector<WORD> QenoBuildDialogTemplate(const QenoWindowBase& window, DWORD style)
{
    LONG base = ::GetDialogBaseUnits();
    int baseX = LOWORD(base), baseY = HIWORD(base);
    // A dialog unit is a quarter of the base width and an eighth of the base height. With a base
    // of 8 by 16, 80 pixels across give 40 units and 160 pixels down give 80.
    auto toUnitsX = [&](int pixels) { return static_cast<short>(::MulDiv(pixels, 4, baseX)); };
    auto toUnitsY = [&](int pixels) { return static_cast<short>(::MulDiv(pixels, 8, baseY)); };

    DLGTEMPLATE head;
    std::memset(&head, 0, sizeof(head));
    // The template carries no font block.
    head.style = style & ~static_cast<DWORD>(DS_SETFONT);
    head.dwExtendedStyle = window.GetSkinExStyle();
    head.cdit = 0;
    // Taking the low 16 bits as signed keeps negative positions: 0xFFF6 becomes -10.
    head.x = toUnitsX(static_cast<int16_t>(window.GetX() & 0xFFFF));
    head.y = toUnitsY(static_cast<int16_t>(window.GetY() & 0xFFFF));
    head.cx = toUnitsX(window.GetWidth());
    head.cy = toUnitsY(window.GetHeight());

    std::vector<WORD> words(sizeof(head) / sizeof(WORD));
    std::memcpy(words.data(), &head, sizeof(head));
    words.push_back(0);  // no menu
    words.push_back(0);  // the predefined dialog class
    for (const wchar_t* p = window.GetText(); *p; ++p)
        words.push_back(static_cast<WORD>(*p));
    words.push_back(0);
    return words;
}
