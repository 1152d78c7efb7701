#pragma once
// Tests that store camera settings share one registry key with every other
// test program in the prefix, and a factory's close deletes the keys its own
// cameras do not own. Such tests hold this lock across processes for as
// long as their keys must stay.
#include <windows.h>

class SettingsKeyLock {
public:
    SettingsKeyLock() : m_mutex(CreateMutexW(nullptr, FALSE, L"Local\\LensmarkCameraSettingsTestKey"))
    {
        // An abandoned lock (a test program that died holding it) is ours too.
        if (m_mutex != nullptr)
            WaitForSingleObject(m_mutex, INFINITE);
    }
    ~SettingsKeyLock()
    {
        if (m_mutex == nullptr)
            return;
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }
    SettingsKeyLock(const SettingsKeyLock&) = delete;
    SettingsKeyLock& operator=(const SettingsKeyLock&) = delete;

private:
    HANDLE m_mutex;
};
