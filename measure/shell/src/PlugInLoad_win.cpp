/*
 * Loads effects and patterns from two subfolders, either directly or on a worker thread started
 * early. StartPlugInLoad starts the worker, and TakeLoadedPlugIns waits for it and moves the
 * result out. The caller must be ready for empty pointers when no load was started.
 */
#include "measure/shell/PlugInLoad.h"

#include <windows.h>

#include <string>

#include "Quadrel/EffectFactory.h"

namespace {

struct Load {
    std::wstring folder;
    int language = 0;
    LoadedPlugIns made;
};

HANDLE g_thread = nullptr;
Load* g_load = nullptr;

DWORD WINAPI LoadOnItsThread(void* parameter)
{
    auto* load = static_cast<Load*>(parameter);
    load->made = LoadPlugInsFrom(load->folder.c_str(), load->language);
    return 0;
}

}  // namespace

LoadedPlugIns LoadPlugInsFrom(const wchar_t* programFolder, int language)
{
    LoadedPlugIns loaded{std::make_unique<Quadrel::CEffectFactory>(), std::make_unique<Quadrel::CPatternFactory>()};
    if (programFolder == nullptr)
        return loaded;
    std::wstring folder = programFolder;
    // Trailing backslashes go first, so "C:\App\" gives "C:\App\Effect" without a doubled
    // separator.
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    loaded.effects->m_nLanguage = language;
    loaded.effects->LoadFolder((folder + L"\\Effect").c_str());
    loaded.patterns->LoadFolder((folder + L"\\Pattern").c_str());
    return loaded;
}

void StartPlugInLoad(const wchar_t* programFolder, int language)
{
    if (g_load != nullptr || programFolder == nullptr)
        return;
    auto* load = new Load{programFolder, language, {}};
    // The worker gets its Load as the parameter, since g_load is set only after the thread exists.
    g_thread = CreateThread(nullptr, 0, &LoadOnItsThread, load, 0, nullptr);
    if (g_thread == nullptr) {
        // The frame loads them itself.
        delete load;
        return;
    }
    g_load = load;
}

LoadedPlugIns TakeLoadedPlugIns()
{
    if (g_load == nullptr)
        return {};
    // The thread's end publishes what it made.
    WaitForSingleObject(g_thread, INFINITE);
    CloseHandle(g_thread);
    g_thread = nullptr;
    LoadedPlugIns made = std::move(g_load->made);
    delete g_load;
    g_load = nullptr;
    return made;
}

// Waits for a load nobody took, then destroys its result and closes the handle.
void EndPlugInLoad() { TakeLoadedPlugIns(); }
