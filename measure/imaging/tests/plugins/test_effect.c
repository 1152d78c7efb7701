/* An effect plug-in written in plain C with its table of virtual functions
   laid out by hand, so that the host's slot order and calling convention are
   checked against a file that no C++ compiler laid out.

   Build switches: TEST_EFFECT_COUNT (effects offered, default 2),
   TEST_NO_CLOSE (leave out the CloseEffect export). */
#include <windows.h>
#include <string.h>

#ifndef TEST_EFFECT_COUNT
/* There are only two names and two GUIDs, and an index is taken modulo 2. With a count of 3, index
   2 therefore repeats the name and GUID of index 0. */
#define TEST_EFFECT_COUNT 2
#endif

#define EXPORT __declspec(dllexport)

/* The host's picture: a table pointer, then these members in this order. */
typedef struct Image {
    /* Not used here, but it must stay to keep the members after it at the host's offsets. */
    void* vtable;
    INT32 valid, ownsBits, width, height, pitch;
    /* On 64-bit Windows the five INT32 members end at offset 28, so the compiler pads and this
       pointer lies at 32. */
    BYTE* bits;
} Image;

typedef struct Effect Effect;

/* The position of each member is the contract, since a compiled caller finds a function by its
   slot and not by its name. Adding, removing or moving a member shifts every later slot, and
   kTable has to follow the same order. */
typedef struct EffectTable {
    void* (*deletingDestructor)(Effect*, unsigned flags);
    HRESULT (*getName)(Effect*, wchar_t*, unsigned, int);
    HRESULT (*getGUID)(Effect*, GUID*);
    int (*reservedA)(Effect*);
    HRESULT (*saveSettings)(Effect*, HKEY);
    HRESULT (*loadSettings)(Effect*, HKEY);
    HRESULT (*hasOptions)(Effect*, int*);
    HRESULT (*reservedB)(Effect*, int);
    HRESULT (*reservedC)(Effect*, int*);
    HRESULT (*getThreshold)(Effect*, int*);
    HRESULT (*setThreshold)(Effect*, int);
    HRESULT (*initialize)(Effect*);
    HRESULT (*uninitialize)(Effect*);
    HRESULT (*process)(Effect*, Image*, const Image*, int, int);
} EffectTable;

/* The table pointer must stay the first member, where a C++ caller looks for the virtual table of
   an object. */
struct Effect {
    const EffectTable* table;
    int index;
    volatile LONG threshold;
};

/* The position in this array is the effect's index, which CreateEffect stores in the object. */
static const GUID kGuids[2] = {
    {0x1C0FFEE0, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
    {0x1C0FFEE0, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}},
};
static const wchar_t* kEnglish[2] = {L"C Copy", L"C Refuses"};
static const wchar_t* kChinese[2] = {L"C \u590d\u5236", L"C \u62d2\u7edd"};

/* The counters start at 0 when the library is loaded and are not reset, so they add up over all
   effects. */
static volatile LONG g_closed = 0;
static volatile LONG g_uninitialized = 0;
static volatile LONG g_processed = 0;

/* Returns 1 on success and 0 for a bad index, no buffer or room for fewer than two characters. A
   name that is too long is cut and still terminated: a length of 4 turns "C Copy" into "C C". */
static int CopyName(int index, wchar_t* buffer, unsigned length, int language)
{
    const wchar_t* name;
    unsigned i = 0;
    if (index < 0 || index >= TEST_EFFECT_COUNT || buffer == NULL || length < 2)
        return 0;
    name = language == 2052 ? kChinese[index % 2] : kEnglish[index % 2];
    for (; i + 1 < length && name[i] != 0; ++i)
        buffer[i] = name[i];
    buffer[i] = 0;
    return 1;
}

/* Bit 0 of the flags asks for the memory to be freed as well, from the same process heap that
   CreateEffect allocates from. The returned pointer is then only an address and must not be
   followed. */
static void* DeletingDestructor(Effect* self, unsigned flags)
{
    if (flags & 1)
        HeapFree(GetProcessHeap(), 0, self);
    return self;
}
static HRESULT GetName(Effect* self, wchar_t* b, unsigned n, int lang)
{
    return CopyName(self->index, b, n, lang) ? S_OK : E_FAIL;
}
static HRESULT GetGuid(Effect* self, GUID* out)
{
    if (out == NULL)
        return E_FAIL;
    *out = kGuids[self->index % 2];
    return S_OK;
}
static int ReservedA(Effect* self)
{
    (void)self;
    return 1;
}
/* Keeps one value of its own under the key, beside the host's "Threshold". */
static HRESULT SaveSettings(Effect* self, HKEY key)
{
    /* A threshold of 500 is stored as 1000, and LoadSettings halves it again. */
    DWORD value = (DWORD)(self->threshold * 2);
    return RegSetValueExW(key, L"Doubled", 0, REG_DWORD, (const BYTE*)&value, sizeof value) == 0 ? S_OK : E_FAIL;
}
/* If the value cannot be read, the threshold keeps what it had. The cast to a signed LONG comes
   before the halving, so a negative threshold survives the round trip: -3 is stored as -6 and
   comes back as -3. */
static HRESULT LoadSettings(Effect* self, HKEY key)
{
    DWORD value = 0, size = sizeof value;
    if (RegQueryValueExW(key, L"Doubled", NULL, NULL, (BYTE*)&value, &size) != 0)
        return E_FAIL;
    InterlockedExchange(&self->threshold, (LONG)value / 2);
    return S_OK;
}
static HRESULT HasOptions(Effect* self, int* out)
{
    (void)self;
    if (out)
        *out = 1;
    return S_OK;
}
static HRESULT ReservedB(Effect* self, int v)
{
    (void)self;
    (void)v;
    return S_OK;
}
static HRESULT ReservedC(Effect* self, int* out)
{
    (void)self;
    if (out)
        *out = 0;
    return S_OK;
}
/* Adding 0 is an atomic read, the counterpart of the exchange in SetThreshold. */
static HRESULT GetThreshold(Effect* self, int* out)
{
    if (out)
        *out = InterlockedExchangeAdd(&self->threshold, 0);
    return S_OK;
}
static HRESULT SetThreshold(Effect* self, int v)
{
    InterlockedExchange(&self->threshold, v);
    return S_OK;
}
/* The effect at index 1 refuses to start, which gives the host a failure to handle after a
   successful CreateEffect. */
static HRESULT Initialize(Effect* self) { return self->index == 1 ? E_FAIL : S_OK; }
static HRESULT Uninitialize(Effect* self)
{
    (void)self;
    InterlockedIncrement(&g_uninitialized);
    return S_OK;
}
/* Copies the picture with red set to the strength's low byte. */
static HRESULT Process(Effect* self, Image* dst, const Image* src, int a, int b)
{
    int x, y;
    /* The sizes must agree because the loops below run over the source's size and would otherwise
       write past a smaller destination. */
    if (a != 0 || b != 0 || dst->width != src->width || dst->height != src->height)
        return E_FAIL;
    for (y = 0; y < src->height; ++y) {
        /* The row number is widened before the multiplication so that the offset of a large
           picture does not overflow an int. Each picture uses its own pitch, as the two may
           differ. */
        const BYTE* in = src->bits + (ptrdiff_t)y * src->pitch;
        BYTE* out = dst->bits + (ptrdiff_t)y * dst->pitch;
        /* Copies only the pixels of the row, four bytes each, and leaves any padding up to the
           pitch alone. */
        memcpy(out, in, (size_t)src->width * 4);
        for (x = 0; x < src->width; ++x)
            out[x * 4 + 2] = (BYTE)self->threshold;
    }
    /* Refused calls return earlier and are not counted. */
    InterlockedIncrement(&g_processed);
    return S_OK;
}

/* Filled by position, so the entries must stand in the order of EffectTable's members. All effects
   share this one table. */
static const EffectTable kTable = {
    DeletingDestructor, GetName,   GetGuid,      ReservedA,    SaveSettings, LoadSettings, HasOptions,
    ReservedB,          ReservedC, GetThreshold, SetThreshold, Initialize,   Uninitialize, Process,
};

EXPORT int GetEffectCount(void) { return TEST_EFFECT_COUNT; }
EXPORT int GetEffectName(int index, wchar_t* buffer, unsigned length, int language)
{
    return CopyName(index, buffer, length, language);
}
EXPORT int GetEffectGUID(int index, GUID* out)
{
    if (index < 0 || index >= TEST_EFFECT_COUNT || out == NULL)
        return 0;
    *out = kGuids[index % 2];
    return 1;
}
/* Looks through both GUIDs whatever TEST_EFFECT_COUNT says, and answers NULL for an unknown or
   missing one. The memory is not zeroed, so every member has to be set here. */
EXPORT Effect* CreateEffect(const GUID* id)
{
    int i;
    for (i = 0; i < 2; ++i) {
        if (id != NULL && memcmp(id, &kGuids[i], sizeof(GUID)) == 0) {
            Effect* e = (Effect*)HeapAlloc(GetProcessHeap(), 0, sizeof(Effect));
            if (e == NULL)
                return NULL;
            e->table = &kTable;
            e->index = i;
            e->threshold = 500;
            return e;
        }
    }
    return NULL;
}
#ifndef TEST_NO_CLOSE
/* Goes through the table with flag 1, so the effect is freed and its pointer is dead afterwards. A
   host that calls the destructor slot itself does not raise g_closed, which lets a test tell the
   two ways apart. */
EXPORT void CloseEffect(Effect* effect)
{
    if (effect == NULL)
        return;
    InterlockedIncrement(&g_closed);
    effect->table->deletingDestructor(effect, 1);
}
#endif

/* Counters the tests read to see which way the host went. */
EXPORT int TestClosedCount(void) { return (int)g_closed; }
EXPORT int TestUninitializedCount(void) { return (int)g_uninitialized; }
EXPORT int TestProcessedCount(void) { return (int)g_processed; }
