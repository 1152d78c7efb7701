#include "Qeno/QenoException.h"

#include <cstring>

void QenoException::SetMessage(const char* message)
{
    if (message == nullptr)
        return;
    // Without a system code page each byte stands for itself.
    size_t bytes = std::strlen(message);
    m_message = new wchar_t[bytes + 1];
    for (size_t i = 0; i <= bytes; ++i)
        m_message[i] = static_cast<unsigned char>(message[i]);
    m_ownsMessage = true;
}
