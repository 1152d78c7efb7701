/*
 * Keeps module-wide state for windows: records that hand an object to the window being created on
 * the same thread, the atoms of registered window classes, and a pool of executable memory slots.
 * The pending records and the atom array share one critical section, while the pool has its own. A
 * creator links its record with AddCreateWndData, and code running later on that thread takes the
 * object out with ExtractCreateWndData. Term unregisters the classes. Slots pass through
 * AllocThunkSlot and FreeThunkSlot, and a page goes back to the system when its last slot is
 * returned.
 */
#include "atlbase.h"

#include <cstdlib>
#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ATL {

CAtlWinModule _AtlWinModule;
CAtlBaseModule _AtlBaseModule;
CComModule* _pModule = nullptr;

// The linker puts __ImageBase at the start of the module that contains this code, so its address
// is that module's HINSTANCE, in a DLL as well as in an EXE.
HINSTANCE CAtlBaseModule::GetModuleInstance() const { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

void CAtlWinModule::AddCreateWndData(_AtlCreateWndData* pData, void* pObject)
{
    pData->m_pThis = pObject;
    pData->m_dwThreadID = ::GetCurrentThreadId();
    CComCritSecLock lock(m_csWindowCreate);
    pData->m_pNext = m_pCreateWndList;
    m_pCreateWndList = pData;
}

// Records are inserted at the head, so this takes the calling thread's newest one and nested
// creations match innermost first. Null means the thread has none pending.
void* CAtlWinModule::ExtractCreateWndData()
{
    DWORD tid = ::GetCurrentThreadId();
    CComCritSecLock lock(m_csWindowCreate);
    for (_AtlCreateWndData** pp = &m_pCreateWndList; *pp; pp = &(*pp)->m_pNext) {
        if ((*pp)->m_dwThreadID == tid) {
            _AtlCreateWndData* found = *pp;
            *pp = found->m_pNext;
            return found->m_pThis;
        }
    }
    return nullptr;
}

void CAtlWinModule::RemoveCreateWndData(_AtlCreateWndData* pData)
{
    CComCritSecLock lock(m_csWindowCreate);
    for (_AtlCreateWndData** pp = &m_pCreateWndList; *pp; pp = &(*pp)->m_pNext) {
        if (*pp == pData) {
            *pp = pData->m_pNext;
            return;
        }
    }
}

void CAtlWinModule::AddRegisteredClass(ATOM* pAtom)
{
    CComCritSecLock lock(m_csWindowCreate);
    auto** grown = static_cast<ATOM**>(std::realloc(m_ppClassAtoms, (m_nClassAtoms + 1) * sizeof(ATOM*)));
    // When realloc fails the old array is still valid, so the member is replaced only after
    // success.
    if (!grown)
        return;
    m_ppClassAtoms = grown;
    m_ppClassAtoms[m_nClassAtoms++] = pAtom;
}

void CAtlWinModule::Term()
{
    CComCritSecLock lock(m_csWindowCreate);
    HINSTANCE hInst = _AtlBaseModule.GetModuleInstance();
    for (size_t i = 0; i < m_nClassAtoms; ++i) {
        if (*m_ppClassAtoms[i] && ::UnregisterClassW(MAKEINTATOM(*m_ppClassAtoms[i]), hInst))
            *m_ppClassAtoms[i] = 0;
    }
    std::free(m_ppClassAtoms);
    m_ppClassAtoms = nullptr;
    m_nClassAtoms = 0;
}

namespace {

constexpr size_t kPageBytes = 64 * 1024;  // the system's allocation granularity
constexpr size_t kSlotBytes = 32;
constexpr size_t kSlotsPerPage = kPageBytes / kSlotBytes;

struct ThunkPage {
    BYTE* base;
    std::vector<BYTE*> freeSlots;
};

struct ThunkPool {
    CComCriticalSection cs;
    std::vector<ThunkPage> pages;
    long slotsInUse = 0;
};

ThunkPool& Pool()
{
    static ThunkPool* pool = new ThunkPool;  // lives until the process ends
    return *pool;
}

}  // namespace

namespace detail {

void* AllocThunkSlot()
{
    ThunkPool& pool = Pool();
    CComCritSecLock lock(pool.cs);
    for (ThunkPage& page : pool.pages) {
        if (!page.freeSlots.empty()) {
            BYTE* slot = page.freeSlots.back();
            page.freeSlots.pop_back();
            ++pool.slotsInUse;
            return slot;
        }
    }
    void* mem = ::VirtualAlloc(nullptr, kPageBytes, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!mem)
        return nullptr;
    ThunkPage page{static_cast<BYTE*>(mem), {}};
    page.freeSlots.reserve(kSlotsPerPage);
    // Slot 0 goes to the caller, so 2047 of the 2048 slots are pushed, highest first, which makes
    // slot 1 the next one popped.
    for (size_t i = kSlotsPerPage; i-- > 1;)
        page.freeSlots.push_back(page.base + i * kSlotBytes);
    pool.pages.push_back(std::move(page));
    ++pool.slotsInUse;
    return mem;
}

void FreeThunkSlot(void* slot)
{
    ThunkPool& pool = Pool();
    CComCritSecLock lock(pool.cs);
    BYTE* p = static_cast<BYTE*>(slot);
    for (size_t i = 0; i < pool.pages.size(); ++i) {
        ThunkPage& page = pool.pages[i];
        if (p < page.base || p >= page.base + kPageBytes)
            continue;
        std::memset(p, 0xCC, kSlotBytes);  // a stale call traps instead of running old code
        page.freeSlots.push_back(p);
        --pool.slotsInUse;
        if (page.freeSlots.size() == kSlotsPerPage) {
            ::VirtualFree(page.base, 0, MEM_RELEASE);
            pool.pages.erase(pool.pages.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

}  // namespace detail

long AtlThunkSlotsInUse()
{
    ThunkPool& pool = Pool();
    CComCritSecLock lock(pool.cs);
    return pool.slotsInUse;
}

long AtlThunkPagesInUse()
{
    ThunkPool& pool = Pool();
    CComCritSecLock lock(pool.cs);
    return static_cast<long>(pool.pages.size());
}

}  // namespace ATL
