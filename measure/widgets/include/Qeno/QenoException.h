// The one exception the widget library throws.
#pragma once

#ifdef _WIN32
// First, so that GetMessage means the same name in every file.
#include <windows.h>
#endif

#include <cstdint>

// Carries an integer code and a wide message held as a raw pointer with an ownership flag; copying
// is declared explicitly because a memberwise copy could leave two objects owning one buffer.
class QenoException {
public:
    QenoException();
    explicit QenoException(int code);
    explicit QenoException(const wchar_t* message);
    QenoException(int code, const wchar_t* message);
    explicit QenoException(const char* message);
    QenoException(int code, const char* message);
    QenoException(const QenoException& other);
    QenoException& operator=(const QenoException& other);
    virtual ~QenoException();

    // Returns the stored pointer itself, so don't keep it beyond the exception's lifetime.
    virtual const wchar_t* GetMessage() const { return m_message; }
    virtual int GetCode() const { return m_code; }

private:
    void SetMessage(const wchar_t* message);
    void SetMessage(const char* message);
    void FreeMessage();

    wchar_t* m_message = nullptr;
    int32_t m_code = -1;
    // Starts false to match the null m_message, when there is nothing to free.
    bool m_ownsMessage = false;
};

[[noreturn]] void QenoThrowException(int code);
[[noreturn]] void QenoThrowException(int code, const wchar_t* message);
[[noreturn]] void QenoThrowException(int code, const char* message);
