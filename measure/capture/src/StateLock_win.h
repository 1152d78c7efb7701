#pragma once

#include <windows.h>

// Holds a camera's critical section for one scope.
class StateLock {
public:
    explicit StateLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~StateLock() { LeaveCriticalSection(m_cs); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};
