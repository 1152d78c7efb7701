#include <windows.h>

// The library's per-thread state lives in fiber-local slots, which end with
// their threads by themselves: it needs no thread notifications.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
