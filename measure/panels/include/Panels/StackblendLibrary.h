#pragma once

#include <string>

// The outside GPU fusion library "Stackblend.dll". The strip loads it when
// its row starts and frees it when the row goes; its fusion entry points are
// looked up but never called, since fusion runs in the imaging library. A
// library that is missing, incomplete or says it is unavailable is ignored
// without a word.
class CStackblendLibrary {
public:
    CStackblendLibrary() = default;
    CStackblendLibrary(const CStackblendLibrary&) = delete;
    CStackblendLibrary& operator=(const CStackblendLibrary&) = delete;

    // Loads the library by full path from folder, the program's own folder
    // when empty: never through the search path, where a planted copy in
    // the current folder would be picked up. The module stays loaded for
    // the rest of the run.
    void Load(const std::wstring& folder = std::wstring());
    // Calls the library's free function once, when it was available.
    void Free();

    bool IsAvailable() const { return m_available; }
    void* Module() const { return m_module; }

private:
    typedef int(__cdecl* Entry)();

    void* m_module = nullptr;
    Entry m_load = nullptr;
    Entry m_free = nullptr;
    Entry m_create = nullptr;
    Entry m_close = nullptr;
    Entry m_append = nullptr;
    Entry m_get = nullptr;
    bool m_available = false;
};
