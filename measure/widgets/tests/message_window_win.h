// A message-only window that hands what it gets to a handler: stands in for
// a window the code under test sends or posts its messages to.
#pragma once

#include <windows.h>

#include <functional>

namespace qeno_test {

// A window of a class of its own, made on the calling thread.
class MessageWindow {
public:
    // True when the handler answered the message (with *result); the
    // others go to the default procedure.
    using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;
    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND hwnd = nullptr;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    Handler m_handler;
};

}  // namespace qeno_test
