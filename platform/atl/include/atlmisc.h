// The counted wide string. The object is one pointer to the characters; in
// front of them sits a header of reference count, length and capacity
// (32 bits each). Copies share the buffer and add a reference; a change to
// a shared buffer first makes a private copy. The buffer comes from the
// process heap, so a string may be released in any module of the process.
#pragma once

#include "atldef.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include <windows.h>
#include <winver.h>

namespace WTL {

// Keeps wide text behind one pointer, with its bookkeeping in a header just before the characters,
// and separately reads the version resource of a file. Copies add a reference where they can;
// other assignments go through AssignCopy and appends through ConcatInPlace, and both turn to
// AllocBuffer when the buffer is shared or too small. Code that writes into the characters itself
// calls GetBuffer first and ReleaseBuffer afterwards, because the stored length is not updated in
// between. The version reader loads a file with Open, copies out the fixed record and goes back to
// zeroes with Release.
struct CStringData {
    long nRefs;  // -1: the shared empty string, never counted
    int nDataLength;
    int nAllocLength;
    wchar_t* data() { return reinterpret_cast<wchar_t*>(this + 1); }
};
static_assert(sizeof(CStringData) == 12, "the header is three 32-bit fields");

// Length and capacity count characters without the terminator, for which AllocBuffer adds room. An
// empty string may point at the static empty record or at a heap buffer whose length is 0, so
// emptiness is judged by nDataLength and not by the pointer.
class CString {
public:
    CString() { Init(); }
    CString(const CString& src)
    {
        // Counting a reference on the empty record would take it from -1 to 0, and the next
        // Release would hand static memory to HeapFree. The copy points at its own empty record
        // instead.
        if (src.GetData()->nRefs >= 0) {
            m_pchData = src.m_pchData;
            ::InterlockedIncrement(&GetData()->nRefs);
        } else {
            Init();
            *this = src.m_pchData;
        }
    }
    // Takes the buffer over without touching its count and leaves the source a valid empty string.
    CString(CString&& src) noexcept : m_pchData(src.m_pchData) { src.Init(); }
    CString(LPCWSTR psz)
    {
        Init();
        // A value below 65536 is an identifier made with MAKEINTRESOURCE and not an address, so it
        // is looked up in the string table. Null, or a string that cannot be loaded, leaves the
        // object empty.
        if (psz && !IS_INTRESOURCE(psz)) {
            AssignCopy(static_cast<int>(std::wcslen(psz)), psz);
        } else if (psz) {
            LoadString(static_cast<UINT>(reinterpret_cast<UINT_PTR>(psz)));
        }
    }
    CString(LPCWSTR pch, int nLength)
    {
        Init();
        if (nLength > 0)
            AssignCopy(nLength, pch);
    }
    CString(wchar_t ch, int nRepeat = 1)
    {
        Init();
        if (nRepeat > 0) {
            AllocBuffer(nRepeat);
            for (int i = 0; i < nRepeat; ++i)
                m_pchData[i] = ch;
        }
    }
    ~CString() { Release(); }

    CString& operator=(const CString& src)
    {
        // Equal pointers mean the same object or two strings that share a buffer already. Neither
        // needs a change, and skipping them keeps Release from freeing the buffer that is about to
        // be taken.
        if (m_pchData != src.m_pchData) {
            if (src.GetData()->nRefs < 0) {
                AssignCopy(src.GetLength(), src.m_pchData);
            } else {
                Release();
                m_pchData = src.m_pchData;
                ::InterlockedIncrement(&GetData()->nRefs);
            }
        }
        return *this;
    }
    CString& operator=(CString&& src) noexcept
    {
        // Moving a string onto itself would otherwise release the text and leave the string empty.
        if (this != &src) {
            Release();
            m_pchData = src.m_pchData;
            src.Init();
        }
        return *this;
    }
    CString& operator=(LPCWSTR psz)
    {
        AssignCopy(psz ? static_cast<int>(std::wcslen(psz)) : 0, psz);
        return *this;
    }
    CString& operator=(wchar_t ch)
    {
        AssignCopy(1, &ch);
        return *this;
    }

    int GetLength() const { return GetData()->nDataLength; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    BOOL IsEmpty() const { return GetData()->nDataLength == 0; }
    void Empty()
    {
        if (GetData()->nDataLength == 0)
            return;
        if (GetData()->nRefs >= 0)
            Release();
        else
            *this = L"";
    }
    operator LPCWSTR() const { return m_pchData; }
    wchar_t GetAt(int n) const { return m_pchData[n]; }
    wchar_t operator[](int n) const { return m_pchData[n]; }
    void SetAt(int n, wchar_t ch)
    {
        CopyBeforeWrite();
        m_pchData[n] = ch;
    }

    CString& operator+=(LPCWSTR psz)
    {
        ConcatInPlace(psz ? static_cast<int>(std::wcslen(psz)) : 0, psz);
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        // When s is this string, the extra reference raises the count to 2, so ConcatInPlace
        // builds a new buffer while keep still holds the old characters.
        CString keep(s);  // s may be this very string
        ConcatInPlace(keep.GetLength(), keep.m_pchData);
        return *this;
    }
    CString& operator+=(wchar_t ch)
    {
        ConcatInPlace(1, &ch);
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return Concat(a, b.m_pchData, b.GetLength()); }
    friend CString operator+(const CString& a, LPCWSTR b)
    {
        return Concat(a, b, b ? static_cast<int>(std::wcslen(b)) : 0);
    }
    friend CString operator+(LPCWSTR a, const CString& b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const CString& a, wchar_t ch) { return Concat(a, &ch, 1); }

    // Compares up to the first null character, so text behind an embedded null has no influence.
    // The comparison operators come through here and share that rule.
    int Compare(LPCWSTR psz) const { return std::wcscmp(m_pchData, psz); }
    int CompareNoCase(LPCWSTR psz) const { return ::lstrcmpiW(m_pchData, psz); }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, LPCWSTR b) { return a.Compare(b) != 0; }
    friend bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }

    // Clamps both arguments to the text. With "abcdef", Mid(4, 5) finds 4 + 5 > 6 and cuts the
    // count to 2, giving "ef"; Mid(9, 1) moves the start to 6 and gives an empty string.
    CString Mid(int nFirst, int nCount) const
    {
        if (nFirst < 0)
            nFirst = 0;
        if (nCount < 0)
            nCount = 0;
        if (nFirst > GetLength())
            nFirst = GetLength();
        if (nFirst + nCount > GetLength())
            nCount = GetLength() - nFirst;
        return CString(m_pchData + nFirst, nCount);
    }
    CString Mid(int nFirst) const { return Mid(nFirst, GetLength() - nFirst); }
    CString Left(int nCount) const { return Mid(0, nCount); }
    CString Right(int nCount) const
    {
        if (nCount > GetLength())
            nCount = GetLength();
        return Mid(GetLength() - (nCount < 0 ? 0 : nCount));
    }
    int Find(wchar_t ch, int nStart = 0) const
    {
        if (nStart < 0 || nStart >= GetLength())
            return -1;
        const wchar_t* p = std::wcschr(m_pchData + nStart, ch);
        return p ? static_cast<int>(p - m_pchData) : -1;
    }
    int Find(LPCWSTR sub, int nStart = 0) const
    {
        // A start equal to the length is accepted here, unlike in the single-character search: an
        // empty sub is then found at the end.
        if (nStart < 0 || nStart > GetLength())
            return -1;
        const wchar_t* p = std::wcsstr(m_pchData + nStart, sub);
        return p ? static_cast<int>(p - m_pchData) : -1;
    }
    int ReverseFind(wchar_t ch) const
    {
        const wchar_t* p = std::wcsrchr(m_pchData, ch);
        return p ? static_cast<int>(p - m_pchData) : -1;
    }
    // Builds the new text in a separate string, so both arguments may point into this one.
    // Replacing "-" by "+" in "a-b-c" appends "a+" and "b+" in the loop and the tail "c" after it,
    // and returns 2. The search resumes behind each hit, so inserted text is not searched again.
    int Replace(LPCWSTR oldText, LPCWSTR newText)
    {
        int nOld = oldText ? static_cast<int>(std::wcslen(oldText)) : 0;
        if (nOld == 0)
            return 0;
        int nNew = newText ? static_cast<int>(std::wcslen(newText)) : 0;
        CString result;
        int count = 0;
        const wchar_t* p = m_pchData;
        for (const wchar_t* hit; (hit = std::wcsstr(p, oldText)) != nullptr; p = hit + nOld, ++count) {
            result.ConcatInPlace(static_cast<int>(hit - p), p);
            result.ConcatInPlace(nNew, newText);
        }
        // Without a hit the string keeps its buffer, shared or not.
        if (count) {
            result.ConcatInPlace(static_cast<int>(std::wcslen(p)), p);
            *this = result;
        }
        return count;
    }
    void MakeUpper()
    {
        CopyBeforeWrite();
        ::CharUpperW(m_pchData);
    }
    void MakeLower()
    {
        CopyBeforeWrite();
        ::CharLowerW(m_pchData);
    }
    void TrimRight()
    {
        int n = GetLength();
        while (n > 0 && std::iswspace(m_pchData[n - 1]))
            --n;
        if (n != GetLength())
            *this = Left(n);
    }
    void TrimLeft()
    {
        int n = 0;
        while (n < GetLength() && std::iswspace(m_pchData[n]))
            ++n;
        if (n)
            *this = Mid(n);
    }

    BOOL Format(LPCWSTR fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        BOOL ok = FormatV(fmt, args);
        va_end(args);
        return ok;
    }
    BOOL FormatV(LPCWSTR fmt, va_list args)
    {
        // vswprintf reports a short buffer as a negative result without the size it needs, so the
        // capacity doubles from 256 up to 2^24 characters until the text fits.
        for (int cap = 256; cap <= (1 << 24); cap *= 2) {
            va_list copy;
            // Formatting uses up an argument list, so each round works on a copy and args stays
            // usable for the next one.
            va_copy(copy, args);
            wchar_t* buf = GetBuffer(cap);
            int n = std::vswprintf(buf, static_cast<size_t>(cap) + 1, fmt, copy);
            va_end(copy);
            if (n >= 0 && n <= cap) {
                ReleaseBuffer(n);
                return TRUE;
            }
        }
        Empty();
        return FALSE;
    }
    BOOL LoadString(UINT nID)
    {
        const wchar_t* p = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself in p
        // and returns its length. That text need not end in a null, so it is copied by count. On
        // failure the string keeps its old value.
        int n = ::LoadStringW(_AtlBaseModule.GetResourceInstance(), nID, reinterpret_cast<LPWSTR>(&p), 0);
        if (n <= 0)
            return FALSE;
        AssignCopy(n, p);
        return TRUE;
    }
    // The caller owns the result and frees it with SysFreeString.
    BSTR AllocSysString() const { return ::SysAllocStringLen(m_pchData, static_cast<UINT>(GetLength())); }

    // A private, writable buffer of at least nMinBufLength characters.
    LPWSTR GetBuffer(int nMinBufLength)
    {
        if (GetData()->nRefs > 1 || nMinBufLength > GetData()->nAllocLength) {
            CStringData* old = GetData();
            int nOldLen = old->nDataLength;
            // A small request on a shared buffer must still leave room for the present text, which
            // is carried over with its terminator.
            if (nMinBufLength < nOldLen)
                nMinBufLength = nOldLen;
            wchar_t* keep = m_pchData;
            AllocBuffer(nMinBufLength);
            std::memcpy(m_pchData, keep, (static_cast<size_t>(nOldLen) + 1) * sizeof(wchar_t));
            GetData()->nDataLength = nOldLen;
            Release(old);
        }
        return m_pchData;
    }
    void ReleaseBuffer(int nNewLength = -1)
    {
        CopyBeforeWrite();
        // A length of -1 means measuring up to the terminator, which the caller must then have
        // written.
        if (nNewLength == -1)
            nNewLength = static_cast<int>(std::wcslen(m_pchData));
        GetData()->nDataLength = nNewLength;
        m_pchData[nNewLength] = 0;
    }
    LPWSTR GetBufferSetLength(int nNewLength)
    {
        GetBuffer(nNewLength);
        GetData()->nDataLength = nNewLength;
        m_pchData[nNewLength] = 0;
        return m_pchData;
    }

    CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pchData) - 1; }

private:
    LPWSTR m_pchData;

    static CStringData* EmptyData()
    {
        // The shared empty string: a header that is never counted and a terminator.
        alignas(CStringData) static long s_empty[4] = {-1, 0, 0, 0};
        return reinterpret_cast<CStringData*>(s_empty);
    }
    void Init() { m_pchData = EmptyData()->data(); }

    // Replaces m_pchData without releasing the old buffer: the callers keep the old pointer, copy
    // from it and release it last. When memory runs out it throws before m_pchData changes, so the
    // string stays intact.
    void AllocBuffer(int nLen)
    {
        if (nLen == 0) {
            Init();
            return;
        }
        // Five characters take 12 + 6 * 2 = 24 bytes.
        auto* d = static_cast<CStringData*>(::HeapAlloc(
            ::GetProcessHeap(), 0, sizeof(CStringData) + (static_cast<size_t>(nLen) + 1) * sizeof(wchar_t)));
        if (!d)
            throw std::bad_alloc();
        d->nRefs = 1;
        d->nDataLength = nLen;
        d->nAllocLength = nLen;
        d->data()[nLen] = 0;
        m_pchData = d->data();
    }
    static void Release(CStringData* d)
    {
        // The empty record has a negative count and is passed over; the holder that takes a count
        // to 0 frees the block.
        if (d->nRefs >= 0 && ::InterlockedDecrement(&d->nRefs) <= 0)
            ::HeapFree(::GetProcessHeap(), 0, d);
    }
    void Release()
    {
        Release(GetData());
        Init();
    }
    void CopyBeforeWrite()
    {
        // Both a sole owner (1) and the empty record (-1) pass without a copy.
        if (GetData()->nRefs > 1) {
            CStringData* old = GetData();
            AllocBuffer(old->nDataLength);
            std::memcpy(m_pchData, old->data(), (static_cast<size_t>(old->nDataLength) + 1) * sizeof(wchar_t));
            Release(old);
        }
    }
    void AssignCopy(int nLen, LPCWSTR src)
    {
        if (nLen == 0) {
            Release();
            return;
        }
        if (GetData()->nRefs > 1 || nLen > GetData()->nAllocLength) {
            // src may point into our own buffer: copy before letting it go.
            CStringData* old = GetData();
            AllocBuffer(nLen);
            std::memcpy(m_pchData, src, static_cast<size_t>(nLen) * sizeof(wchar_t));
            Release(old);
        } else {
            // A sole owner with enough room reuses its buffer; memmove allows src to overlap it.
            std::memmove(m_pchData, src, static_cast<size_t>(nLen) * sizeof(wchar_t));
            GetData()->nDataLength = nLen;
        }
        m_pchData[nLen] = 0;
    }
    void ConcatInPlace(int nSrcLen, LPCWSTR src)
    {
        if (nSrcLen == 0)
            return;
        int nOld = GetLength();
        if (GetData()->nRefs > 1 || nOld + nSrcLen > GetData()->nAllocLength) {
            CStringData* old = GetData();
            // Growing to at least twice the old length keeps repeated appends cheap. Adding 3
            // characters to a full buffer of 10 needs 13 but allocates 20, so the next 7
            // characters go in place.
            int cap = nOld + nSrcLen;
            if (cap < nOld * 2)
                cap = nOld * 2;  // amortised growth for repeated appends
            AllocBuffer(cap);
            std::memcpy(m_pchData, old->data(), static_cast<size_t>(nOld) * sizeof(wchar_t));
            std::memcpy(m_pchData + nOld, src, static_cast<size_t>(nSrcLen) * sizeof(wchar_t));
            Release(old);
        } else {
            std::memmove(m_pchData + nOld, src, static_cast<size_t>(nSrcLen) * sizeof(wchar_t));
        }
        // AllocBuffer has set the length to the whole capacity, so it is corrected here to the
        // characters really present.
        GetData()->nDataLength = nOld + nSrcLen;
        m_pchData[nOld + nSrcLen] = 0;
    }
    static CString Concat(const CString& a, LPCWSTR b, int nb)
    {
        CString r;
        int na = a.GetLength();
        if (na + nb == 0)
            return r;
        r.AllocBuffer(na + nb);
        std::memcpy(r.m_pchData, a.m_pchData, static_cast<size_t>(na) * sizeof(wchar_t));
        if (nb)
            std::memcpy(r.m_pchData + na, b, static_cast<size_t>(nb) * sizeof(wchar_t));
        return r;
    }
};
static_assert(sizeof(CString) == sizeof(void*), "a string object is one pointer");

// The version resource of a module or file: the fixed record and the first
// translation. A reader that failed holds nothing, so every field reads 0.
class CFileVersionInfo {
public:
    CFileVersionInfo() { std::memset(&m_fixed, 0, sizeof(m_fixed)); }
    virtual ~CFileVersionInfo() { Release(); }
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    // The file of `module` (null: the program itself).
    BOOL Open(HINSTANCE module)
    {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
        // A result equal to MAX_PATH means that the path was cut off, so it counts as a failure.
        if (length == 0 || length >= MAX_PATH) {
            Release();
            return FALSE;
        }
        return Open(path);
    }
    BOOL Open(LPCWSTR path)
    {
        // Releasing first keeps the values of an earlier file from surviving a failed Open.
        Release();
        DWORD handle = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
        if (size == 0)
            return FALSE;
        m_pBlock = new BYTE[size];
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedSize = 0;
        if (!::GetFileVersionInfoW(path, 0, size, m_pBlock) ||
            !::VerQueryValueW(m_pBlock, L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
            fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE) {
            Release();
            return FALSE;
        }
        // The record lies inside m_pBlock, so it is copied to stay independent of it.
        m_fixed = *fixed;
        DWORD* translation = nullptr;
        UINT translationSize = 0;
        // A missing translation entry fails the whole call, even though the fixed record has been
        // read by now.
        if (!::VerQueryValueW(m_pBlock, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                              &translationSize) ||
            translation == nullptr) {
            Release();
            return FALSE;
        }
        // Each entry takes 4 bytes: a size of 8 gives a count of 2 and keeps the first entry, and
        // a size below 4 gives 0 for both fields.
        m_dwTranslation = translationSize >= sizeof(DWORD) ? translation[0] : 0;
        m_nTranslationCount = translationSize / sizeof(DWORD);
        return TRUE;
    }
    void Release()
    {
        delete[] m_pBlock;
        m_pBlock = nullptr;
        std::memset(&m_fixed, 0, sizeof(m_fixed));
        m_dwTranslation = 0;
        m_nTranslationCount = 0;
    }

    const VS_FIXEDFILEINFO& GetFixedFileInfo() const { return m_fixed; }
    // The high word is the first number of the version and the low word the second: 0x00030001
    // stands for 3.1. The LS half holds the third and fourth in the same way.
    DWORD GetFileVersionMS() const { return m_fixed.dwFileVersionMS; }
    DWORD GetFileVersionLS() const { return m_fixed.dwFileVersionLS; }
    DWORD GetProductVersionMS() const { return m_fixed.dwProductVersionMS; }
    DWORD GetProductVersionLS() const { return m_fixed.dwProductVersionLS; }
    // Language in the low word, code page in the high word.
    DWORD GetTranslation() const { return m_dwTranslation; }
    UINT GetTranslationCount() const { return m_nTranslationCount; }

private:
    VS_FIXEDFILEINFO m_fixed;
    BYTE* m_pBlock = nullptr;
    DWORD m_dwTranslation = 0;
    UINT m_nTranslationCount = 0;
};

}  // namespace WTL
