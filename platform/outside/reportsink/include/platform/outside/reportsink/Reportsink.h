/* What crosses between the measuring program and the report library
 * "Reportsink.dll". A text travels as the window library's counted string:
 * one pointer-sized value pointing at the wide characters, with a header of
 * reference count, length and capacity (32 bits each) right in front of
 * them. The caller adds a reference for every string it passes by value;
 * the library releases it. The buffer comes from the process heap, so
 * either side may free it. Both sides include this one declaration. */
#ifndef LENSMARK_REPORTSINK_H
#define LENSMARK_REPORTSINK_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ReportsinkStringHeader {
    LONG nRefs; /* -1: the shared empty string, never counted */
    int nDataLength;
    int nAllocLength;
} ReportsinkStringHeader;

/* Kept a plain record of one pointer: a C++ string class with its own copy
 * and destructor would be passed by hidden reference on x64, not in the
 * register the library reads. */
typedef struct ReportsinkString {
    wchar_t* pszData;
} ReportsinkString;

#ifdef __cplusplus
static_assert(sizeof(ReportsinkStringHeader) == 12, "three 32-bit fields");
static_assert(sizeof(ReportsinkString) == sizeof(void*), "one pointer");
#else
_Static_assert(sizeof(ReportsinkStringHeader) == 12, "three 32-bit fields");
_Static_assert(sizeof(ReportsinkString) == sizeof(void*), "one pointer");
#endif

static inline ReportsinkStringHeader* ReportsinkStringData(ReportsinkString s)
{
    return ((ReportsinkStringHeader*)s.pszData) - 1;
}

static inline void ReportsinkStringAddRef(ReportsinkString s)
{
    ReportsinkStringHeader* h = ReportsinkStringData(s);
    if (h->nRefs >= 0)
        InterlockedIncrement(&h->nRefs);
}

static inline void ReportsinkStringRelease(ReportsinkString s)
{
    ReportsinkStringHeader* h = ReportsinkStringData(s);
    if (h->nRefs >= 0 && InterlockedDecrement(&h->nRefs) <= 0)
        HeapFree(GetProcessHeap(), 0, h);
}

/* "insertWord": the picture and the document text. */
typedef void(__cdecl* ReportsinkInsertWordFn)(ReportsinkString picture, ReportsinkString text);
/* "insertExcel": the picture and the spreadsheet text's characters. */
typedef void(__cdecl* ReportsinkInsertExcelFn)(ReportsinkString picture, const wchar_t* text);

/* "reportOutcome", which a library may have beside the two: what its last
 * call made. It copies the document's path (or the one it failed to write)
 * into document, cut to capacity characters with the terminating zero,
 * sets *error to the Windows error code of a failure (0 otherwise), and
 * returns one of the REPORTSINK_OUTCOME values. */
typedef int(__cdecl* ReportsinkOutcomeFn)(wchar_t* document, int capacity, unsigned long* error);
#define REPORTSINK_OUTCOME_FAILED 0 /* no document */
#define REPORTSINK_OUTCOME_OPENED 1 /* written and opened with its program */
#define REPORTSINK_OUTCOME_SAVED 2  /* written; no program here opens its type */

#define REPORTSINK_LIBRARY L"Reportsink.dll"
#define REPORTSINK_INSERT_WORD "insertWord"
#define REPORTSINK_INSERT_EXCEL "insertExcel"
#define REPORTSINK_OUTCOME "reportOutcome"

/* The files the tests' echo library writes beside the picture: the
 * picture's name without its extension followed by one of these. */
#define REPORTSINK_WORD_SUFFIX L".word.txt"
#define REPORTSINK_EXCEL_SUFFIX L".excel.txt"

#ifdef __cplusplus
}
#endif

#endif
