// Works a dialog the way a user would: the dialog runs modally on the
// test's thread while a second thread sends messages to its controls.
#pragma once
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace dialogdrv {

// What the second thread sees of a dialog and does with it.
struct Ui {
    HWND dialog;
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    void Type(int id, const wchar_t* text) const
    {
        SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    std::wstring Text(int id) const
    {
        wchar_t text[256] = {};
        GetWindowTextW(Item(id), text, 256);
        return text;
    }
    std::wstring Title() const
    {
        wchar_t text[256] = {};
        GetWindowTextW(dialog, text, 256);
        return text;
    }
    void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    // Ends the dialog through button `id`, posted: the dialog's window goes
    // while the click is handled, which a sent click would wait for.
    void End(int id) const { PostClick(id); }
    // For buttons whose handler opens a window of its own.
    void PostClick(int id) const
    {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }
    bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    void Track(int id, int pos) const
    {
        SendMessageW(Item(id), TBM_SETPOS, TRUE, pos);
        SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(Item(id)));
    }
    int TrackPos(int id) const { return static_cast<int>(SendMessageW(Item(id), TBM_GETPOS, 0, 0)); }
    void Spin(int id, int pos) const
    {
        SendMessageW(Item(id), UDM_SETPOS32, 0, pos);
        SendMessageW(dialog, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(Item(id)));
    }
    int SpinPos(int id) const { return static_cast<int>(SendMessageW(Item(id), UDM_GETPOS32, 0, 0)); }
    void Select(int id, int index) const
    {
        SendMessageW(Item(id), CB_SETCURSEL, index, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
    }
};

struct FindState {
    HWND except;
    HWND found;
};

inline BOOL CALLBACK FindDialog(HWND window, LPARAM param)
{
    auto* state = reinterpret_cast<FindState*>(param);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (window != state->except && wcscmp(name, L"#32770") == 0 && IsWindowVisible(window)) {
        state->found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible dialog of `thread` other than `except`; null when none came.
inline HWND WaitForDialog(DWORD thread, HWND except = nullptr)
{
    for (int i = 0; i < 3000; ++i) {
        FindState state = {except, nullptr};
        EnumThreadWindows(thread, FindDialog, reinterpret_cast<LPARAM>(&state));
        if (state.found != nullptr)
            return state.found;
        Sleep(10);
    }
    return nullptr;
}

// Waits until `window` is gone, so that what follows reaches the dialog
// beneath it rather than a modal loop about to end.
inline void WaitGone(HWND window)
{
    for (int i = 0; i < 3000 && IsWindow(window); ++i)
        Sleep(10);
}

// Shows the dialog on this thread while `script` works it from another;
// the script ends the dialog. The dialog's result.
inline INT_PTR Drive(const std::function<INT_PTR()>& show, const std::function<void(const Ui&)>& script)
{
    const DWORD thread = GetCurrentThreadId();
    std::thread driver([&] {
        const Ui ui{WaitForDialog(thread)};
        ASSERT_NE(ui.dialog, nullptr);
        script(ui);
    });
    const INT_PTR result = show();
    driver.join();
    return result;
}

template <class Dialog>
inline INT_PTR Drive(Dialog& dialog, const std::function<void(const Ui&)>& script)
{
    return Drive([&] { return dialog.DoModal(nullptr); }, script);
}

}  // namespace dialogdrv
