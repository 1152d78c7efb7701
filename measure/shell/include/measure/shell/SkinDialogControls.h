#pragma once
// Small helpers over the controls of a skinned dialog, found by command id.
// A control the skin does not describe reads as empty and takes nothing.
#include <windows.h>

#include <cwchar>
#include <string>

#include "Qeno/QenoControls.h"
#include "Qeno/QenoWindow.h"

namespace skinctl {

inline HWND Window(const QenoWindowBase& dialog, int id)
{
    QenoWindowBase* control = dialog.FindControl(id);
    return control != nullptr ? control->m_hWnd : nullptr;
}

inline bool IsChecked(const QenoWindowBase& dialog, int id)
{
    auto* button = dynamic_cast<QenoButton*>(dialog.FindControl(id));
    return button != nullptr && button->GetCheck();
}

inline void SetChecked(const QenoWindowBase& dialog, int id, bool checked)
{
    auto* button = dynamic_cast<QenoButton*>(dialog.FindControl(id));
    if (button != nullptr)
        button->SetCheck(checked, true);
}

// A skinned static keeps its own copy of the text and leaves the window's
// text alone; both are set, so that the text reads back as shown.
inline void SetText(const QenoWindowBase& dialog, int id, const wchar_t* text)
{
    QenoWindowBase* control = dialog.FindControl(id);
    if (control == nullptr || control->m_hWnd == nullptr)
        return;
    ::SetWindowTextW(control->m_hWnd, text);
    if (dynamic_cast<QenoStatic*>(control) != nullptr)
        ::DefWindowProcW(control->m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

inline void SetNumber(const QenoWindowBase& dialog, int id, long long value)
{
    wchar_t text[24];
    std::swprintf(text, 24, L"%lld", value);
    SetText(dialog, id, text);
}

inline std::wstring GetText(const QenoWindowBase& dialog, int id)
{
    HWND window = Window(dialog, id);
    if (window == nullptr)
        return std::wstring();
    wchar_t text[MAX_PATH] = {};
    ::GetWindowTextW(window, text, MAX_PATH);
    return text;
}

inline void Enable(const QenoWindowBase& dialog, int id, bool enabled)
{
    HWND window = Window(dialog, id);
    if (window != nullptr)
        ::EnableWindow(window, enabled ? TRUE : FALSE);
}

inline void Show(const QenoWindowBase& dialog, int id, bool shown)
{
    HWND window = Window(dialog, id);
    if (window != nullptr)
        ::ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
}

// Icon 128 of the program, large and small.
inline void SetProgramIcon(QenoWindowBase& dialog)
{
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(128));
    if (icon == nullptr)
        return;
    dialog.SetIcon(icon, TRUE);
    dialog.SetIcon(icon, FALSE);
}

}  // namespace skinctl

namespace skinctl {

// Centres an explorer-style file dialog on its owner. Its hook gets a child
// of the dialog: the dialog itself is that child's parent.
inline UINT_PTR CALLBACK CenterFileDialog(HWND child, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        HWND dialog = ::GetParent(child);
        ATL::CWindow window(dialog != nullptr ? dialog : child);
        window.CenterWindow(::GetWindow(window, GW_OWNER));
    }
    return 0;
}

inline bool IsFile(const wchar_t* path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace skinctl
