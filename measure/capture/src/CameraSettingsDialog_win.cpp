#include "measure/capture/CameraSettingsDialog.h"

#include <cwchar>

std::vector<WORD> BuildCameraSettingsTemplate(const QenoWindowBase& window, DWORD style)
{
    const LONG base = GetDialogBaseUnits();
    const int baseX = LOWORD(base) > 0 ? LOWORD(base) : 1;
    const int baseY = HIWORD(base) > 0 ? HIWORD(base) : 1;
    const wchar_t* caption = window.GetText();
    // A font block goes with DS_SETFONT; DS_FIXEDSYS makes the system take
    // its fixed font whatever the face says.
    const wchar_t* face = L"MS Shell Dlg";
    const WORD pointSize = 8;

    // The first pass sizes the template, the second fills it.
    std::vector<WORD> words;
    for (int pass = 0; pass < 2; ++pass) {
        size_t at = 0;
        auto put = [&](WORD value) {
            if (pass == 1)
                words[at] = value;
            ++at;
        };
        auto putText = [&](const wchar_t* text) {
            for (const wchar_t* p = text; *p != 0; ++p)
                put(static_cast<WORD>(*p));
            put(0);
        };
        put(LOWORD(style));
        put(HIWORD(style));
        put(LOWORD(window.GetSkinExStyle()));
        put(HIWORD(window.GetSkinExStyle()));
        put(0);  // no items
        put(static_cast<WORD>(window.GetX()));
        put(static_cast<WORD>(window.GetY()));
        put(static_cast<WORD>(window.GetWidth() * 4 / baseX));
        put(static_cast<WORD>(window.GetHeight() * 8 / baseY));
        put(0);  // no menu
        put(0);  // the predefined dialog class
        putText(caption != nullptr ? caption : L"");
        if (style & DS_SETFONT) {
            put(pointSize);
            putText(face);
        }
        if (pass == 0)
            words.assign(at, 0);
    }
    return words;
}
