#include "measure/elements/Direct3DWarmUp.h"

#include <windows.h>

#include <d3d9.h>

namespace {

HANDLE g_thread = nullptr;
IDirect3D9* g_made = nullptr;

DWORD WINAPI MakeDirect3D(void*)
{
    // From the system folder only, as the view loads it; the library stays
    // loaded for the process's life, as the view keeps it.
    HMODULE library = LoadLibraryExW(L"d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        return 0;
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9")));
    if (create != nullptr)
        g_made = create(D3D_SDK_VERSION);
    return 0;
}

// The thread's end publishes what it made.
IDirect3D9* Join()
{
    if (g_thread == nullptr)
        return nullptr;
    WaitForSingleObject(g_thread, INFINITE);
    CloseHandle(g_thread);
    g_thread = nullptr;
    IDirect3D9* made = g_made;
    g_made = nullptr;
    return made;
}

}  // namespace

void StartDirect3DWarmUp()
{
    if (g_thread != nullptr || g_made != nullptr)
        return;
    g_thread = CreateThread(nullptr, 0, &MakeDirect3D, nullptr, 0, nullptr);
}

IDirect3D9* TakeWarmDirect3D() { return Join(); }

void EndDirect3DWarmUp()
{
    if (IDirect3D9* unused = Join())
        unused->Release();
}
