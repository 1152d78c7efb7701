/* Stand-in for the outside GPU fusion library "Stackblend.dll". The program
 * only loads and frees it; the four fusion entry points are resolved but
 * never called, so here they take nothing and answer 0. Every entry point
 * counts its calls, read back through StackblendCallCount. The variants the
 * tests need are picked at compile time:
 *   STACKBLEND_UNAVAILABLE  the load answers a value whose low byte is 0
 *   STACKBLEND_INCOMPLETE   "GetGPUImage" is not exported
 */
#include <windows.h>

enum { CALL_LOAD, CALL_FREE, CALL_CREATE, CALL_CLOSE, CALL_APPEND, CALL_GET, CALL_KINDS };

static volatile LONG g_calls[CALL_KINDS];

__declspec(dllexport) int LoadStackblendLibrary(void)
{
    InterlockedIncrement(&g_calls[CALL_LOAD]);
#ifdef STACKBLEND_UNAVAILABLE
    /* Non-zero as a whole: only the low byte says available. */
    return 0x100;
#else
    return 1;
#endif
}

__declspec(dllexport) int FreeStackblendLibrary(void)
{
    InterlockedIncrement(&g_calls[CALL_FREE]);
    return 0;
}

__declspec(dllexport) int CreateStackblend(void)
{
    InterlockedIncrement(&g_calls[CALL_CREATE]);
    return 0;
}

__declspec(dllexport) int CloseStackblend(void)
{
    InterlockedIncrement(&g_calls[CALL_CLOSE]);
    return 0;
}

__declspec(dllexport) int AppendGPUImage(void)
{
    InterlockedIncrement(&g_calls[CALL_APPEND]);
    return 0;
}

#ifndef STACKBLEND_INCOMPLETE
__declspec(dllexport) int GetGPUImage(void)
{
    InterlockedIncrement(&g_calls[CALL_GET]);
    return 0;
}
#endif

/* Calls so far of one entry point, in the order above; -1 for an unknown one. */
__declspec(dllexport) int StackblendCallCount(int which)
{
    if (which < 0 || which >= CALL_KINDS)
        return -1;
    return (int)g_calls[which];
}
