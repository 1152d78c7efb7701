// COM basics: smart pointers, BSTR and VARIANT wrappers, the COM error
// exception, and the module with its lock count, object map and registry
// scripts.
#pragma once

#include "atldef.h"

#include <comdef.h>

#include <cwchar>
#include <utility>
#include <vector>

// Gives a type a __uuidof from an existing GUID object (mingw g++ only knows
// the types that were declared with __CRT_UUID_DECL).
#define ATL_DECLARE_UUIDOF(type, guid)                                                                                 \
    template <>                                                                                                        \
    inline const GUID& __mingw_uuidof<type>()                                                                          \
    {                                                                                                                  \
        return guid;                                                                                                   \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline const GUID& __mingw_uuidof<type*>()                                                                         \
    {                                                                                                                  \
        return __mingw_uuidof<type>();                                                                                 \
    }

namespace ATL {

// Owns one COM reference in p. Construction from a raw pointer adds a reference and the destructor
// gives it back, while Attach and Detach move a reference without adding one. The class declares
// no copying of its own; CComPtr supplies the copies that count.
template <class T>
class CComPtrBase {
public:
    T* p;

    CComPtrBase() : p(nullptr) {}
    CComPtrBase(T* lp) : p(lp)
    {
        if (p)
            p->AddRef();
    }
    ~CComPtrBase()
    {
        if (p)
            p->Release();
    }

    operator T*() const { return p; }
    T& operator*() const { return *p; }
    // Exposes the slot itself for out-parameters and releases nothing, so call Release first if
    // the pointer may already hold a reference. Whatever a callee stores here is released by the
    // destructor.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    bool operator!() const { return p == nullptr; }
    bool operator==(T* pT) const { return p == pT; }
    bool operator!=(T* pT) const { return p != pT; }

    void Release()
    {
        T* pTemp = p;
        if (pTemp) {
            // p is cleared before the call because the last Release can run code that comes back
            // to this same pointer; that code then finds it empty instead of releasing it a second
            // time.
            p = nullptr;
            pTemp->Release();
        }
    }
    // Takes over a reference the caller already owns, so p2 gets no AddRef. An object that arrives
    // with a count of 1 still has 1 afterwards, and this pointer's destructor brings it to 0.
    void Attach(T* p2)
    {
        if (p)
            p->Release();
        p = p2;
    }
    // Hands the reference to the caller, who must release it. The destructor then finds p null and
    // does nothing.
    T* Detach()
    {
        T* pt = p;
        p = nullptr;
        return pt;
    }
    // The caller receives a reference of its own besides the one kept here. An empty pointer
    // yields null and still S_OK, so success alone does not prove that there is an object.
    HRESULT CopyTo(T** ppT)
    {
        if (!ppT)
            return E_POINTER;
        *ppT = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    // The new reference is written straight into p without releasing an earlier one, so start from
    // an empty pointer.
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL)
    {
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR szProgID, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL)
    {
        CLSID clsid;
        HRESULT hr = ::CLSIDFromProgID(szProgID, &clsid);
        // An unknown ProgID ends here with the lookup's error, and p is left as it was.
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, pUnkOuter, dwClsContext);
        return hr;
    }
    // p must be set before the call. The returned interface carries its own reference, which the
    // caller releases.
    template <class Q>
    HRESULT QueryInterface(Q** pp) const
    {
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }
};

template <class T>
class CComPtr : public CComPtrBase<T> {
public:
    CComPtr() = default;
    CComPtr(T* lp) : CComPtrBase<T>(lp) {}
    // The base's implicit copy would duplicate p without an AddRef and lead to one Release too
    // many, so the copy goes through the constructor that counts.
    CComPtr(const CComPtr& lp) : CComPtrBase<T>(lp.p) {}
    CComPtr(CComPtr&& lp) noexcept
    {
        this->p = lp.p;
        lp.p = nullptr;
    }
    T* operator=(T* lp)
    {
        // The new object gets its AddRef before Attach releases the old one, because the old
        // object may hold the last other reference to the new one. Assigning the pointer already
        // held skips both steps.
        if (this->p != lp) {
            if (lp)
                lp->AddRef();
            this->Attach(lp);
        }
        return this->p;
    }
    T* operator=(const CComPtr& lp) { return *this = lp.p; }
    CComPtr& operator=(CComPtr&& lp) noexcept
    {
        // Without this test a self-move would release the reference in Attach and then clear the
        // pointer.
        if (this != &lp) {
            this->Attach(lp.p);
            lp.p = nullptr;
        }
        return *this;
    }
};

// Adds conversion between interfaces: a T* is simply counted, while an IUnknown* is asked for
// *piid. If the object lacks that interface the pointer ends up null and no error is reported, so
// test it after construction or assignment.
template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(T* lp) : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& lp) : CComPtr<T>(lp.p) {}
    CComQIPtr(IUnknown* lp)
    {
        if (lp)
            lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
    T* operator=(T* lp) { return CComPtr<T>::operator=(lp); }
    T* operator=(const CComQIPtr& lp) { return CComPtr<T>::operator=(lp.p); }
    T* operator=(IUnknown* lp)
    {
        T* pNew = nullptr;
        if (lp)
            lp->QueryInterface(*piid, reinterpret_cast<void**>(&pNew));
        // The query has run before the old reference is dropped here, since lp may be kept alive
        // only by the object held so far. A null lp or a failed query passes null, which empties
        // the pointer.
        this->Attach(pNew);
        return this->p;
    }
};

// Owns a BSTR, whose length is stored in front of its characters. Length and Copy use that stored
// length and keep embedded nulls, whereas construction or assignment from an LPCOLESTR stops at
// the first null. A null m_str has length 0 and compares equal to an empty string.
class CComBSTR {
public:
    BSTR m_str;

    CComBSTR() : m_str(nullptr) {}
    CComBSTR(LPCOLESTR s) : m_str(s ? ::SysAllocString(s) : nullptr) {}
    CComBSTR(int nSize, LPCOLESTR s) : m_str(::SysAllocStringLen(s, static_cast<UINT>(nSize))) {}
    CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
    ~CComBSTR() { ::SysFreeString(m_str); }
    CComBSTR& operator=(const CComBSTR& src)
    {
        // Self-assignment would otherwise free the very string that Copy is about to read.
        if (this != &src) {
            ::SysFreeString(m_str);
            m_str = src.Copy();
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR s)
    {
        if (s != m_str) {
            ::SysFreeString(m_str);
            m_str = s ? ::SysAllocString(s) : nullptr;
        }
        return *this;
    }
    operator BSTR() const { return m_str; }
    // Gives out the slot without freeing the current string; call Empty first when reusing an
    // object as an out-parameter.
    BSTR* operator&() { return &m_str; }
    bool operator!() const { return m_str == nullptr; }
    unsigned int Length() const { return ::SysStringLen(m_str); }
    BSTR Copy() const
    {
        // Copying by byte length keeps embedded nulls and even an odd number of bytes. Null comes
        // back both for a null string and for a failed allocation.
        return m_str ? ::SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), ::SysStringByteLen(m_str))
                     : nullptr;
    }
    HRESULT CopyTo(BSTR* pbstr) const
    {
        if (!pbstr)
            return E_POINTER;
        *pbstr = Copy();
        // A null copy counts as a failure only if there was a string to copy.
        return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    // Takes ownership of src without copying, so it must be a real BSTR that nobody else frees.
    void Attach(BSTR src)
    {
        if (m_str != src) {
            ::SysFreeString(m_str);
            m_str = src;
        }
    }
    BSTR Detach()
    {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    void Empty()
    {
        ::SysFreeString(m_str);
        m_str = nullptr;
    }
    // Builds the joined string in a new block and frees the old one last. For that reason s may
    // point into this string, and a failed allocation leaves the content unchanged.
    HRESULT Append(LPCOLESTR s, int nLen)
    {
        UINT n = Length();
        BSTR b = ::SysAllocStringLen(nullptr, n + static_cast<UINT>(nLen));
        if (!b)
            return E_OUTOFMEMORY;
        if (n)
            std::memcpy(b, m_str, n * sizeof(OLECHAR));
        if (nLen)
            std::memcpy(b + n, s, static_cast<size_t>(nLen) * sizeof(OLECHAR));
        // SysAllocStringLen reserves one character beyond the requested length, so this index is
        // inside the block. Appending 3 characters to "ab" gives n = 2, copies them to index 2 and
        // ends the string at index 5.
        b[n + static_cast<UINT>(nLen)] = 0;
        ::SysFreeString(m_str);
        m_str = b;
        return S_OK;
    }
    HRESULT Append(LPCOLESTR s) { return Append(s, static_cast<int>(std::wcslen(s))); }
    CComBSTR& operator+=(LPCOLESTR s)
    {
        Append(s);
        return *this;
    }
    bool operator==(LPCOLESTR s) const
    {
        // With a null on either side the strings are equal only if both are null or empty.
        // Otherwise wcscmp decides, and it looks no further than the first null character.
        if (!m_str || !s)
            return (!m_str || !*m_str) && (!s || !*s);
        return std::wcscmp(m_str, s) == 0;
    }
};

// Adds no data and no virtual functions to VARIANT, so an object can be passed wherever a VARIANT
// pointer is expected. The destructor clears the value, which frees a string or releases an
// interface held in it.
class CComVariant : public tagVARIANT {
public:
    CComVariant() { ::VariantInit(this); }
    ~CComVariant() { Clear(); }
    CComVariant(const VARIANT& src)
    {
        ::VariantInit(this);
        ::VariantCopy(this, const_cast<VARIANT*>(&src));
    }
    CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
    CComVariant(LPCOLESTR s)
    {
        vt = VT_BSTR;
        bstrVal = ::SysAllocString(s);
    }
    CComVariant(bool b)
    {
        vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so a C++ bool cannot be stored directly.
        boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(int n)
    {
        vt = VT_I4;
        lVal = n;
    }
    CComVariant(long n)
    {
        vt = VT_I4;
        lVal = n;
    }
    CComVariant(double d)
    {
        vt = VT_R8;
        dblVal = d;
    }
    CComVariant(IDispatch* p)
    {
        vt = VT_DISPATCH;
        pdispVal = p;
        if (p)
            p->AddRef();
    }
    CComVariant(IUnknown* p)
    {
        vt = VT_UNKNOWN;
        punkVal = p;
        if (p)
            p->AddRef();
    }
    CComVariant& operator=(const CComVariant& src)
    {
        if (this != &src)
            ::VariantCopy(this, const_cast<CComVariant*>(&src));
        return *this;
    }
    CComVariant& operator=(const VARIANT& src)
    {
        ::VariantCopy(this, const_cast<VARIANT*>(&src));
        return *this;
    }
    CComVariant& operator=(LPCOLESTR s)
    {
        Clear();
        vt = VT_BSTR;
        bstrVal = ::SysAllocString(s);
        return *this;
    }
    CComVariant& operator=(long n)
    {
        Clear();
        vt = VT_I4;
        lVal = n;
        return *this;
    }
    HRESULT Clear() { return ::VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return ::VariantCopy(this, const_cast<VARIANT*>(src)); }
    // Moves the value out. dest must be an initialised VARIANT, because VariantClear reads its
    // type in order to free the old content.
    HRESULT Detach(VARIANT* dest)
    {
        HRESULT hr = ::VariantClear(dest);
        if (SUCCEEDED(hr)) {
            std::memcpy(static_cast<void*>(dest), static_cast<void*>(this), sizeof(VARIANT));
            // The bits now belong to dest; marking this one empty keeps the destructor from
            // freeing the same string or interface again.
            vt = VT_EMPTY;
        }
        return hr;
    }
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* src = nullptr)
    {
        // Without a source the value is converted in place, which VariantChangeType permits.
        VARIANT* from = const_cast<VARIANT*>(src ? src : this);
        return ::VariantChangeType(this, from, 0, vtNew);
    }
};

// ---------------------------------------------------------------------------
// Module, object map and registry scripts.

struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef HRESULT(WINAPI _ATL_UPDATEREGISTRYFUNC)(BOOL bRegister);

// One creatable class. pfnCreateInstance makes the object itself; pfnGetClassObject makes its
// class factory and receives pfnCreateInstance as its argument. Entries are writable because pCF
// is filled in at run time.
struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    _ATL_UPDATEREGISTRYFUNC* pfnUpdateRegistry;
    _ATL_CREATORFUNC* pfnGetClassObject;
    _ATL_CREATORFUNC* pfnCreateInstance;
    IUnknown* pCF;  // the class factory, cached after its first use
    DWORD dwRegister;
};

#define BEGIN_OBJECT_MAP(x) static ATL::_ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                                     \
    {&clsid,                                                                                                           \
     class ::UpdateRegistry,                                                                                           \
     class ::_ClassFactoryCreatorClass::CreateInstance,                                                                \
     class ::_CreatorClass::CreateInstance,                                                                            \
     nullptr,                                                                                                          \
     0},
// The closing entry has a null pclsid, which is where the module's loops over the map stop.
#define END_OBJECT_MAP()                                                                                               \
    {                                                                                                                  \
        nullptr, nullptr, nullptr, nullptr, nullptr, 0                                                                 \
    }                                                                                                                  \
    }                                                                                                                  \
    ;

// Registry scripts in the registrar syntax. Replacements name the %NAME%
// variables of the script (MODULE is always known).
HRESULT AtlRegistrarRunScript(LPCOLESTR script, BOOL bRegister, const _ATL_REGMAP_ENTRY* replacements,
                              size_t nReplacements, BOOL bPerUser);
// Per-user registration: HKCR in scripts becomes HKCU\Software\Classes and
// type libraries register for the current user.
void AtlSetPerUserRegistration(bool bEnable);
bool AtlGetPerUserRegistration();
HRESULT AtlRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex = nullptr);
HRESULT AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex = nullptr);
// On success the caller owns both results: it releases the type library and frees the path, as
// CComTypeInfoHolder::GetTI does.
HRESULT AtlLoadTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex, BSTR* pbstrPath, ITypeLib** ppTypeLib);

class CComModule;
extern CComModule* _pModule;

class CComModule {
public:
    typedef void(__stdcall* TermFunc)(DWORD_PTR);

    // Constructing a module makes it the current one, so the class factories, objects and registry
    // code that go through _pModule need no other setup. If several are constructed, the last one
    // wins.
    CComModule() { _pModule = this; }
    virtual ~CComModule()
    {
        if (_pModule == this)
            _pModule = nullptr;
    }
    CComModule(const CComModule&) = delete;
    CComModule& operator=(const CComModule&) = delete;

    // Null arguments for h and plibid keep the earlier values. The object map is stored by pointer
    // and must outlive the module's use of it.
    HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = nullptr)
    {
        m_pObjMap = p;
        if (h)
            m_hInst = h;
        if (plibid)
            m_libid = *plibid;
        return S_OK;
    }
    // Releases the cached class factories, then runs the termination functions. Both the factory
    // pointers and the function list are emptied, so a second call does not release or run them
    // again.
    void Term()
    {
        if (m_pObjMap) {
            for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
                if (e->pCF)
                    e->pCF->Release();
                e->pCF = nullptr;
            }
        }
        // Runs in reverse order of registration, so that something registered later may still rely
        // on what was registered before it.
        for (auto it = m_termFuncs.rbegin(); it != m_termFuncs.rend(); ++it)
            it->first(it->second);
        m_termFuncs.clear();
        _AtlWinModule.Term();
    }

    HINSTANCE GetModuleInstance() const { return m_hInst ? m_hInst : _AtlBaseModule.GetModuleInstance(); }
    HINSTANCE GetResourceInstance() const { return GetModuleInstance(); }
    HINSTANCE GetTypeLibInstance() const { return GetModuleInstance(); }

    // Counts the reasons to stay loaded: live CComObject and CComAggObject instances, clients'
    // references to cached factories, and LockServer calls. DllCanUnloadNow answers S_OK only at
    // zero.
    LONG Lock() { return ::InterlockedIncrement(&m_nLockCnt); }
    LONG Unlock() { return ::InterlockedDecrement(&m_nLockCnt); }
    LONG GetLockCount() const { return m_nLockCnt; }

    HRESULT AddTermFunc(TermFunc pFunc, DWORD_PTR dw)
    {
        m_csTerm.Lock();
        m_termFuncs.emplace_back(pFunc, dw);
        m_csTerm.Unlock();
        return S_OK;
    }

    // %NAME% values every script of this module may use.
    void AddReplacement(LPCOLESTR key, LPCOLESTR item) { m_replacements.emplace_back(key, item); }

    HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return GetClassObject(rclsid, riid, ppv); }
    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) { return RegisterServer(bRegTypeLib); }
    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) { return UnregisterServer(bUnRegTypeLib); }

    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!m_pObjMap)
            return CLASS_E_CLASSNOTAVAILABLE;
        for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
            if (!::IsEqualCLSID(*e->pclsid, rclsid) || !e->pfnGetClassObject)
                continue;
            // Held until the return, so two threads asking for the same class at once cannot both
            // create a factory.
            CComCritSecLock lock(m_csObjMap);
            if (!e->pCF) {
                // The factory is created with a count of 1, owned by the map until Term. The
                // QueryInterface below raises it to 2, at which point CComObjectCached locks the
                // module.
                HRESULT hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                                  reinterpret_cast<void**>(&e->pCF));
                if (FAILED(hr))
                    return hr;
            }
            return e->pCF->QueryInterface(riid, ppv);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    // Stops at the first class that fails, leaving the earlier ones registered. A pCLSID limits
    // the run to that class, and one that matches no entry is not an error.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr)
    {
        HRESULT hr = S_OK;
        if (m_pObjMap) {
            for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
                if (pCLSID && !::IsEqualCLSID(*pCLSID, *e->pclsid))
                    continue;
                hr = e->pfnUpdateRegistry(TRUE);
                if (FAILED(hr))
                    return hr;
            }
        }
        if (bRegTypeLib)
            hr = AtlRegisterTypeLib(GetTypeLibInstance());
        return hr;
    }
    // Unlike registration this continues after a failure, to remove as much as possible, and
    // returns the first error met.
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr)
    {
        HRESULT result = S_OK;
        if (m_pObjMap) {
            for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e->pclsid; ++e) {
                if (pCLSID && !::IsEqualCLSID(*pCLSID, *e->pclsid))
                    continue;
                HRESULT hr = e->pfnUpdateRegistry(FALSE);
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
        if (bUnRegTypeLib) {
            HRESULT hr = AtlUnRegisterTypeLib(GetTypeLibInstance());
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        return result;
    }

    // Runs the REGISTRY resource nResID with the module's replacements and
    // those given here.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, const _ATL_REGMAP_ENTRY* pMapEntries = nullptr);

    _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
    HINSTANCE m_hInst = nullptr;
    // Static so that its address can be the default template argument of IDispatchImpl; the value
    // itself is filled in by Init.
    static inline GUID m_libid{};  // the type library of this module
    LONG m_nLockCnt = 0;

private:
    CComCriticalSection m_csObjMap;
    CComCriticalSection m_csTerm;
    std::vector<std::pair<TermFunc, DWORD_PTR>> m_termFuncs;
    // Only the pointers are kept, so strings passed to AddReplacement must stay valid as long as
    // scripts can run.
    std::vector<std::pair<const OLECHAR*, const OLECHAR*>> m_replacements;
};

// Defines the UpdateRegistry function that OBJECT_ENTRY puts into the object map. It needs a
// constructed module and returns E_UNEXPECTED without one.
#define DECLARE_REGISTRY_RESOURCEID(x)                                                                                 \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)                                                               \
    {                                                                                                                  \
        return ATL::_pModule ? ATL::_pModule->UpdateRegistryFromResource(x, bRegister) : E_UNEXPECTED;                 \
    }

}  // namespace ATL

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
