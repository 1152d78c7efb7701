// Common definitions of the window and COM layer: the module's instance,
// its lock, the per-thread create-window records and the thunk allocator.
#pragma once

#ifndef _WIN32
#error "The window and COM layer is for Windows only"
#endif

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <commctrl.h>

#include <cstddef>
#include <cstring>
#include <new>

#ifndef ATLASSERT
#define ATLASSERT(expr) ((void)0)
#endif
#define ATLTRACE(...) ((void)0)
#define ATL_NO_VTABLE
#define ATLINLINE inline

namespace ATL {

// The critical section every module-wide list is kept under.
class CComCriticalSection {
public:
    CComCriticalSection() { ::InitializeCriticalSection(&m_sec); }
    ~CComCriticalSection() { ::DeleteCriticalSection(&m_sec); }
    CComCriticalSection(const CComCriticalSection&) = delete;
    CComCriticalSection& operator=(const CComCriticalSection&) = delete;
    HRESULT Lock()
    {
        ::EnterCriticalSection(&m_sec);
        return S_OK;
    }
    HRESULT Unlock()
    {
        ::LeaveCriticalSection(&m_sec);
        return S_OK;
    }
    CRITICAL_SECTION m_sec;
};
typedef CComCriticalSection CComAutoCriticalSection;

class CComCritSecLock {
public:
    explicit CComCritSecLock(CComCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CComCritSecLock() { m_cs.Unlock(); }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    CComCriticalSection& m_cs;
};

// The record that carries a window object from its Create call to the first
// message of the new window. Records are found by the creating thread's id,
// so two threads creating windows at once never take each other's object.
struct _AtlCreateWndData {
    void* m_pThis;
    DWORD m_dwThreadID;
    _AtlCreateWndData* m_pNext;
};

class CAtlWinModule {
public:
    void AddCreateWndData(_AtlCreateWndData* pData, void* pObject);
    void* ExtractCreateWndData();
    // Takes a record out again when the window it was made for never started.
    void RemoveCreateWndData(_AtlCreateWndData* pData);
    // Window classes this module registered; Term unregisters them, since
    // the system keeps a DLL's classes (and their procedures) after it goes.
    void AddRegisteredClass(ATOM* pAtom);
    void Term();
    CComCriticalSection m_csWindowCreate;
    _AtlCreateWndData* m_pCreateWndList = nullptr;

private:
    ATOM** m_ppClassAtoms = nullptr;
    size_t m_nClassAtoms = 0;
};
extern CAtlWinModule _AtlWinModule;

// The binary (program or DLL) this code is linked into.
class CAtlBaseModule {
public:
    HINSTANCE GetModuleInstance() const;
    HINSTANCE GetResourceInstance() const { return m_hInstResource ? m_hInstResource : GetModuleInstance(); }
    HINSTANCE SetResourceInstance(HINSTANCE h)
    {
        HINSTANCE old = m_hInstResource;
        m_hInstResource = h;
        return old;
    }
    HINSTANCE m_hInstResource = nullptr;
};
extern CAtlBaseModule _AtlBaseModule;

// Executable memory for the window-procedure thunks: slots carved from
// pages of execute-read-write memory; a page goes back to the system when
// its last slot is freed.
namespace detail {
void* AllocThunkSlot();
void FreeThunkSlot(void* slot);
}  // namespace detail
// Thunk slots and thunk pages in use right now (for checks).
long AtlThunkSlotsInUse();
long AtlThunkPagesInUse();

// The x64 thunk: replaces the window handle (first argument, rcx) by the
// object's address and jumps to the object's static procedure.
class CWndProcThunk {
public:
    _AtlCreateWndData cd{};
    CWndProcThunk() = default;
    ~CWndProcThunk() { Free(); }
    CWndProcThunk(const CWndProcThunk&) = delete;
    CWndProcThunk& operator=(const CWndProcThunk&) = delete;

    BOOL Init(WNDPROC proc, void* pThis)
    {
        if (!Alloc())
            return FALSE;
        BYTE* p = m_pThunk;
        p[0] = 0x48;
        p[1] = 0xB9;  // mov rcx, imm64
        UINT64 self = reinterpret_cast<UINT64>(pThis);
        std::memcpy(p + 2, &self, 8);
        p[10] = 0x48;
        p[11] = 0xB8;  // mov rax, imm64
        UINT64 target = reinterpret_cast<UINT64>(proc);
        std::memcpy(p + 12, &target, 8);
        p[20] = 0xFF;
        p[21] = 0xE0;  // jmp rax
        ::FlushInstructionCache(::GetCurrentProcess(), p, 22);
        return TRUE;
    }
    BOOL Alloc()
    {
        if (!m_pThunk)
            m_pThunk = static_cast<BYTE*>(detail::AllocThunkSlot());
        return m_pThunk != nullptr;
    }
    WNDPROC GetWNDPROC() const { return reinterpret_cast<WNDPROC>(m_pThunk); }
    bool IsAllocated() const { return m_pThunk != nullptr; }
    void Free()
    {
        if (m_pThunk) {
            detail::FreeThunkSlot(m_pThunk);
            m_pThunk = nullptr;
        }
    }

private:
    BYTE* m_pThunk = nullptr;
};

}  // namespace ATL

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
