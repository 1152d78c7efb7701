#include "Panels/StackblendLibrary.h"

#include <windows.h>

namespace {

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

void CStackblendLibrary::Load(const std::wstring& folder)
{
    if (m_module)
        return;
    const std::wstring dir = folder.empty() ? ProgramFolder() : folder;
    if (dir.empty())
        return;
    const std::wstring path = dir + L"\\Stackblend.dll";
    // A full path is never searched for; the altered search path lets the
    // library's own dependencies come from its folder too.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    if (!module)
        return;
    m_module = module;
    auto resolve = [module](const char* name) {
        return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    };
    m_load = resolve("LoadStackblendLibrary");
    m_free = resolve("FreeStackblendLibrary");
    m_create = resolve("CreateStackblend");
    m_close = resolve("CloseStackblend");
    m_append = resolve("AppendGPUImage");
    m_get = resolve("GetGPUImage");
    // An incomplete library is not started at all: it could not be freed
    // through a missing entry point, nor used.
    if (!m_load || !m_free || !m_create || !m_close || !m_append || !m_get)
        return;
    m_available = (m_load() & 0xFF) != 0;
}

void CStackblendLibrary::Free()
{
    if (!m_available)
        return;
    m_available = false;
    m_free();
}
