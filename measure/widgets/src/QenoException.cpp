/*
 * Carries an error code and an optional wide message for the library's errors, with helper
 * functions that throw it. The message is a heap copy owned by the object, and narrow text is
 * converted by a SetMessage overload that depends on the platform. SetMessage overwrites the
 * pointer without freeing it, so an object that may already hold a message must go through
 * FreeMessage first, as assignment does.
 */
#include "Qeno/QenoException.h"

#include <cstring>
#include <cwchar>

QenoException::QenoException() = default;

QenoException::QenoException(int code) : m_code(code) {}

QenoException::QenoException(const wchar_t* message) { SetMessage(message); }

QenoException::QenoException(int code, const wchar_t* message) : m_code(code) { SetMessage(message); }

QenoException::QenoException(const char* message) { SetMessage(message); }

QenoException::QenoException(int code, const char* message) : m_code(code) { SetMessage(message); }

// Copies the text itself, because two objects sharing one buffer would both delete it.
QenoException::QenoException(const QenoException& other) : m_code(other.m_code) { SetMessage(other.m_message); }

QenoException& QenoException::operator=(const QenoException& other)
{
    // Without this test FreeMessage would delete the very text about to be copied.
    if (this == &other)
        return *this;
    FreeMessage();
    m_code = other.m_code;
    SetMessage(other.m_message);
    return *this;
}

QenoException::~QenoException() { FreeMessage(); }

void QenoException::FreeMessage()
{
    if (m_ownsMessage)
        delete[] m_message;
    // Must be reset here: SetMessage returns early for a null message and would otherwise leave a
    // dangling pointer behind.
    m_message = nullptr;
    m_ownsMessage = false;
}

void QenoException::SetMessage(const wchar_t* message)
{
    if (message == nullptr)
        return;
    size_t length = std::wcslen(message);
    m_message = new wchar_t[length + 1];
    std::wmemcpy(m_message, message, length + 1);
    m_ownsMessage = true;
}

void QenoThrowException(int code) { throw QenoException(code); }
void QenoThrowException(int code, const wchar_t* message) { throw QenoException(code, message); }
void QenoThrowException(int code, const char* message) { throw QenoException(code, message); }
