/*
 * Converts a narrow message from the system's ANSI code page into the wide copy the exception
 * owns.
 */
#include "Qeno/QenoException.h"

#include <windows.h>

void QenoException::SetMessage(const char* message)
{
    if (message == nullptr)
        return;
    // The length -1 makes the count include the terminator. If conversion fails, one character is
    // allocated and the message is empty.
    int length = ::MultiByteToWideChar(CP_ACP, MB_COMPOSITE, message, -1, nullptr, 0);
    if (length <= 0)
        length = 1;
    m_message = new wchar_t[static_cast<size_t>(length)];
    m_message[0] = 0;
    ::MultiByteToWideChar(CP_ACP, MB_COMPOSITE, message, -1, m_message, length);
    m_message[length - 1] = 0;
    m_ownsMessage = true;
}
