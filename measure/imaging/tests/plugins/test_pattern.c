/* A pattern plug-in in plain C with a hand-laid table of virtual functions.
   Build switches: TEST_NAME_FAILS (GetPatternName answers 0),
   TEST_NO_CLOSE (leave out the ClosePattern export). */
#include <windows.h>

#define EXPORT __declspec(dllexport)

typedef struct Pattern Pattern;
typedef HRESULT (*Unused)(Pattern*);

/* As the caller goes by slot number, the reserved members must stay in place even though they do
   nothing useful. */
typedef struct PatternTable {
    void* (*deletingDestructor)(Pattern*, unsigned flags);
    HRESULT (*process)(Pattern*, void* frame, int mode, int count, int wraps);
    Unused reservedA, reservedB, reservedC;
    HRESULT (*saveSettings)(Pattern*, HKEY);
    HRESULT (*loadSettings)(Pattern*, HKEY);
    Unused reservedD;
    HRESULT (*setMainWindow)(Pattern*, HWND);
    HRESULT (*initialize)(Pattern*);
    HRESULT (*uninitialize)(Pattern*);
} PatternTable;

/* The table pointer has to come first, as in a C++ object with virtual functions. */
struct Pattern {
    const PatternTable* table;
    int lastMode;
    HWND window;
};

static volatile LONG g_closed = 0;
/* Counts every run of the destructor, while g_closed counts only calls of ClosePattern. Closing
   through the export raises both; calling the slot directly raises this one alone. */
static volatile LONG g_deleted = 0;

static void* DeletingDestructor(Pattern* self, unsigned flags)
{
    InterlockedIncrement(&g_deleted);
    if (flags & 1)
        HeapFree(GetProcessHeap(), 0, self);
    return self;
}
static HRESULT Process(Pattern* self, void* frame, int mode, int count, int wraps)
{
    (void)frame;
    (void)count;
    (void)wraps;
    self->lastMode = mode;
    return S_OK;
}
/* Fills the reserved slots, so a host that calls one by mistake gets a failure code. */
static HRESULT Never(Pattern* self)
{
    (void)self;
    return E_FAIL;
}
/* Serves both the save and the load slot and succeeds without touching the key. */
static HRESULT Settings(Pattern* self, HKEY key)
{
    (void)self;
    (void)key;
    return S_OK;
}
static HRESULT SetMainWindow(Pattern* self, HWND w)
{
    self->window = w;
    return S_OK;
}
static HRESULT Ok(Pattern* self)
{
    (void)self;
    return S_OK;
}

static const PatternTable kTable = {
    DeletingDestructor, Process, Never, Never, Never, Settings, Settings, Never, SetMainWindow, Ok, Ok,
};

static const GUID kGuid = {0x1C0FFEE0, 0x0100, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x10}};

EXPORT int GetPatternName(wchar_t* buffer, int length)
{
#ifdef TEST_NAME_FAILS
    (void)buffer;
    (void)length;
    return 0;
#else
    /* "C Dots" takes seven characters with its terminator, and lstrcpyW does not check the room,
       so the length is tested first. */
    if (buffer == NULL || length < 8)
        return 0;
    lstrcpyW(buffer, L"C Dots");
    return 1;
#endif
}
EXPORT int GetPatternGUID(GUID* out)
{
    if (out == NULL)
        return 0;
    *out = kGuid;
    return 1;
}
EXPORT Pattern* CreatePattern(void)
{
    /* Zeroed memory leaves lastMode at 0 and window at NULL, so only the table has to be set. */
    Pattern* p = (Pattern*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Pattern));
    if (p != NULL)
        p->table = &kTable;
    return p;
}
#ifndef TEST_NO_CLOSE
EXPORT void ClosePattern(Pattern* p)
{
    if (p == NULL)
        return;
    InterlockedIncrement(&g_closed);
    p->table->deletingDestructor(p, 1);
}
#endif
EXPORT int TestClosedCount(void) { return (int)g_closed; }
EXPORT int TestDeletedCount(void) { return (int)g_deleted; }
