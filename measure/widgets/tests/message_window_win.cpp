/*
 * Runs a message-only window whose messages go to a handler first and to the default procedure if
 * the handler declines. The constructor creates the window and then stores the object's address in
 * its user data, where the static Proc finds it again.
 */
#include "message_window_win.h"

namespace qeno_test {

MessageWindow::MessageWindow(Handler handler) : m_handler(std::move(handler))
{
    // Shared by all instances: registering it again fails, and the class already there is used.
    static const wchar_t kClass[] = L"LensmarkTestMessageWindow";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    ::RegisterClassW(&wc);
    hwnd = ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Only from here on: the messages of its creation go to the default.
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// The messages of destruction still reach the handler, as members are destroyed only after this
// body.
MessageWindow::~MessageWindow() { ::DestroyWindow(hwnd); }

LRESULT CALLBACK MessageWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<MessageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    // The pointer is null until the constructor has stored it. When the handler returns false,
    // whatever it put in result is ignored.
    if (self != nullptr && self->m_handler(message, wParam, lParam, &result))
        return result;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qeno_test
