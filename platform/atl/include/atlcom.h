// COM objects: reference counting roots, interface maps, object, cached,
// contained and aggregated objects, creators, class factories, coclasses and
// IDispatch through the module's type library.
#pragma once

#include "atlbase.h"

#include <climits>

namespace ATL {

// A lock that does nothing, for objects that stay on one thread. It offers the same Lock and
// Unlock calls as a critical section, so CComObjectRootEx can use whichever type its thread model
// names.
class CComFakeCriticalSection {
public:
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
};

// Counts with plain increments, which is correct only while one thread at a time uses the object;
// two simultaneous changes could lose a count.
class CComSingleThreadModel {
public:
    static ULONG WINAPI Increment(LONG* p) { return static_cast<ULONG>(++(*p)); }
    static ULONG WINAPI Decrement(LONG* p) { return static_cast<ULONG>(--(*p)); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

// Counts with interlocked operations and returns the result of that very operation. When several
// threads release together, just one of them sees 0 and deletes the object.
class CComMultiThreadModel {
public:
    static ULONG WINAPI Increment(LONG* p) { return static_cast<ULONG>(::InterlockedIncrement(p)); }
    static ULONG WINAPI Decrement(LONG* p) { return static_cast<ULONG>(::InterlockedDecrement(p)); }
    typedef CComCriticalSection AutoCriticalSection;
    typedef CComMultiThreadModel ThreadModelNoCS;
};

typedef CComMultiThreadModel CComGlobalsThreadModel;
// CComObjectRoot therefore counts without interlocked operations and has an empty lock. A class
// shared between threads should derive from CComObjectRootEx<CComMultiThreadModel> instead.
typedef CComSingleThreadModel CComObjectThreadModel;

typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);

// One row of an interface map. A null pFunc ends the map. The first row also serves as the
// object's IUnknown, so its dw must be the offset of a real interface.
struct _ATL_INTMAP_ENTRY {
    const IID* piid;
    DWORD_PTR dw;  // offset of the interface in the object
    _ATL_CREATORARGFUNC* pFunc;
};

// A marker, not a callable function: InternalQueryInterface compares pFunc with it and then uses
// dw as a plain offset.
#define _ATL_SIMPLEMAPENTRY (reinterpret_cast<ATL::_ATL_CREATORARGFUNC*>(1))
// Measures how far a cast to base moves the pointer. The made-up address is 8 because a cast of a
// null pointer stays null and would hide the offset: a base 4 bytes into the object gives 12 - 8 =
// 4.
#define offsetofclass(base, derived)                                                                                   \
    (reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8)

// The common base of COM objects. The count and the outer pointer share storage, since a contained
// object keeps no count of its own. The empty functions are defaults that a derived class replaces
// by declaring its own; they are not virtual, so the creators must call them through the full
// type.
class CComObjectRootBase {
public:
    union {
        LONG m_dwRef;
        IUnknown* m_pOuterUnknown;  // contained in an aggregate
    };

    // The pointer is cleared first because it can be wider than the count; the assignment then
    // makes m_dwRef the member in use, starting at 0.
    CComObjectRootBase() : m_pOuterUnknown(nullptr) { m_dwRef = 0; }

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    HRESULT _AtlFinalConstruct() { return S_OK; }
    void SetVoid(void*) {}
    // Does nothing unless a class uses DECLARE_PROTECT_FINAL_CONSTRUCT, which hides this pair with
    // versions that hold a reference during FinalConstruct.
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}

    // Answers IUnknown with the first entry and otherwise exactly the
    // listed interfaces.
    static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                 void** ppvObject)
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (::IsEqualIID(iid, IID_IUnknown)) {
            // Using the first entry each time gives the same pointer for every IUnknown query,
            // which COM's identity rule needs: clients compare these pointers to tell whether two
            // interfaces belong to one object.
            auto* p = reinterpret_cast<IUnknown*>(reinterpret_cast<INT_PTR>(pThis) + pEntries->dw);
            p->AddRef();
            *ppvObject = p;
            return S_OK;
        }
        for (; pEntries->pFunc; ++pEntries) {
            if (pEntries->piid && ::IsEqualIID(*pEntries->piid, iid)) {
                if (pEntries->pFunc == _ATL_SIMPLEMAPENTRY) {
                    auto* p = reinterpret_cast<IUnknown*>(reinterpret_cast<INT_PTR>(pThis) + pEntries->dw);
                    // A virtual call, so the reference goes to the right count: the object's own
                    // in CComObject, the outer object's in CComContainedObject.
                    p->AddRef();
                    *ppvObject = p;
                    return S_OK;
                }
                // An entry with a real function decides the result alone. Later entries are not
                // tried even if it fails, and adding the reference is up to that function.
                return pEntries->pFunc(pThis, iid, ppvObject, pEntries->dw);
            }
        }
        return E_NOINTERFACE;
    }

    // These three forward to the outer object and are valid only while the union holds
    // m_pOuterUnknown, as it does in CComContainedObject.
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject)
    {
        return m_pOuterUnknown->QueryInterface(iid, ppvObject);
    }
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    typedef ThreadModel _ThreadModel;
    // Changes the number only. Deleting at zero is left to Release in the outermost class, which
    // is why creators can raise and lower the count without destroying a new object.
    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    typename ThreadModel::AutoCriticalSection m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// Opens the map and leaves the _entries array and its function unfinished, so END_COM_MAP must
// follow the entries. _ComMapClass names the class for the offset calculations. Both macros leave
// the access level public.
#define BEGIN_COM_MAP(x)                                                                                               \
public:                                                                                                                \
    typedef x _ComMapClass;                                                                                            \
    IUnknown* _GetRawUnknown()                                                                                         \
    {                                                                                                                  \
        return reinterpret_cast<IUnknown*>(reinterpret_cast<INT_PTR>(this) + _GetEntries()->dw);                       \
    }                                                                                                                  \
    IUnknown* GetUnknown() { return _GetRawUnknown(); }                                                                \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject)                                                      \
    {                                                                                                                  \
        return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                                      \
    }                                                                                                                  \
    static const ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries()                                                          \
    {                                                                                                                  \
        static const ATL::_ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
// For an interface that must answer to an id other than the one __uuidof(x) gives.
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
// An interface reached through one of several bases that derive from it.
#define COM_INTERFACE_ENTRY2(x, x2)                                                                                    \
    {&__uuidof(x),                                                                                                     \
     reinterpret_cast<DWORD_PTR>(static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - 8,           \
     _ATL_SIMPLEMAPENTRY},
// Ends the map with the null entry that stops the search. The pure virtual declarations keep the
// class abstract, so it is instantiated through a wrapper such as CComObject that supplies the
// reference counting.
#define END_COM_MAP()                                                                                                  \
    {                                                                                                                  \
        nullptr, 0, nullptr                                                                                            \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return _entries;                                                                                                   \
    }                                                                                                                  \
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                                                                      \
    virtual ULONG STDMETHODCALLTYPE Release() = 0;                                                                     \
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;

// A heap object that keeps the module locked while it lives.
template <class Base>
class CComObject : public Base {
public:
    typedef Base _BaseClass;
    explicit CComObject(void* = nullptr)
    {
        if (_pModule)
            _pModule->Lock();
    }
    virtual ~CComObject()
    {
        // A count far from zero protects the destructor. If FinalRelease takes and drops a
        // reference to this object, the count goes from -1073741823 to -1073741822 and back;
        // starting from 0 the drop would reach zero and delete the object again.
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
        // Comes after FinalRelease, so the module is still locked while that code runs.
        if (_pModule)
            _pModule->Unlock();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        // The result is kept in a local because the member is gone once the object has been
        // deleted.
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override
    {
        return this->_InternalQueryInterface(iid, ppvObject);
    }

    // Returns the object with a count of 0, so the caller must AddRef it or query an interface
    // before any code can release it. This path suits callers that need the C++ type; CComCreator
    // returns an interface instead.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComObject<Base>();
        if (!p)
            return E_OUTOFMEMORY;
        p->SetVoid(nullptr);
        // With DECLARE_PROTECT_FINAL_CONSTRUCT the count goes from 0 to 1 here and back to 0
        // below, so a temporary reference taken inside FinalConstruct cannot destroy the object.
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->_AtlFinalConstruct();
        if (SUCCEEDED(hr))
            hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        if (FAILED(hr)) {
            // Nobody holds a reference yet, so it is deleted directly. The destructor still calls
            // FinalRelease, which must therefore cope with a FinalConstruct that failed halfway.
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// An object that does not keep the module locked.
template <class Base>
class CComObjectNoLock : public Base {
public:
    explicit CComObjectNoLock(void* = nullptr) {}
    virtual ~CComObjectNoLock()
    {
        // As in CComObject, keeps references used inside FinalRelease from reaching zero again.
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override
    {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// The module keeps one reference to a cached object (a class factory);
// any further reference locks the module.
template <class Base>
class CComObjectCached : public Base {
public:
    explicit CComObjectCached(void* = nullptr) {}
    virtual ~CComObjectCached()
    {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override
    {
        // Interlocked whatever the base's thread model. The first reference, 1, belongs to the
        // object map; the step to 2 is the first client and locks the module. Release undoes that
        // lock on the step back to 1.
        ULONG l = static_cast<ULONG>(::InterlockedIncrement(&this->m_dwRef));
        if (l == 2 && _pModule)
            _pModule->Lock();
        return l;
    }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG l = static_cast<ULONG>(::InterlockedDecrement(&this->m_dwRef));
        if (l == 0)
            delete this;
        else if (l == 1 && _pModule)
            _pModule->Unlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override
    {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// The inner object of an aggregate: its IUnknown is the outer object's.
template <class Base>
class CComContainedObject : public Base {
public:
    // The outer pointer is stored without an AddRef. The outer object owns the inner one, so a
    // counted reference back would form a cycle that keeps both alive.
    explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override
    {
        return this->OuterQueryInterface(iid, ppvObject);
    }
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: this class is the non-delegating IUnknown the
// outer object holds; the contained object delegates to the outer one.
template <class contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    // Holds the real class. Interfaces handed out from it count on the outer object, while the
    // count of CComAggObject itself covers just the outer object's hold on this inner one.
    CComContainedObject<contained> m_contained;

    explicit CComAggObject(void* pv) : m_contained(pv)
    {
        if (_pModule)
            _pModule->Lock();
    }
    virtual ~CComAggObject()
    {
        this->m_dwRef = -(LONG_MAX / 2);
        // FinalRelease is called on the contained object because that is where the class's own
        // version lives; the one inherited by this wrapper is the empty default.
        m_contained.FinalRelease();
        if (_pModule)
            _pModule->Unlock();
    }
    HRESULT _AtlFinalConstruct() { return m_contained._AtlFinalConstruct(); }
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        // The only query answered with this object itself. Passing it to the contained object
        // would return an IUnknown that delegates outward, and the outer object could then no
        // longer control the inner one's lifetime.
        if (::IsEqualIID(iid, IID_IUnknown)) {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Looks in the contained class's map directly; going through its QueryInterface would ask
        // the outer object and could loop back here.
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }
    // CComCreator calls this name, so an aggregate's first reference also lands on the
    // non-delegating IUnknown.
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) { return QueryInterface(iid, ppvObject); }
};

// Creates an object in two phases and returns one interface. pv goes both to the constructor and
// to SetVoid: for an aggregate it is the outer IUnknown, for a class factory the function that
// creates its objects.
template <class T1>
class CComCreator {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        T1* p = new (std::nothrow) T1(pv);
        if (!p)
            return E_OUTOFMEMORY;
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->_AtlFinalConstruct();
        if (SUCCEEDED(hr))
            hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        // The object's count is 0 until this query adds the first reference. An unsupported riid
        // adds none, so the failure branch can delete the object directly.
        if (SUCCEEDED(hr))
            hr = p->_InternalQueryInterface(riid, ppv);
        if (FAILED(hr))
            delete p;
        return hr;
    }
};

// Plain creation without an outer object, aggregation with one.
template <class T1, class T2>
class CComCreator2 {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

// Takes the place of a creator where creation is refused; DECLARE_NOT_AGGREGATABLE uses it for
// calls with an outer object.
template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv)
    {
        if (ppv)
            *ppv = nullptr;
        return hr;
    }
};

// One factory class serves all coclasses, since what it creates depends only on the function
// stored by SetVoid. It uses the interlocked model because clients on different threads can share
// the cached factory.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override
    {
        if (!ppvObj)
            return E_POINTER;
        *ppvObj = nullptr;
        // An outer object may only ask for the inner IUnknown.
        if (pUnkOuter && !::IsEqualIID(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        // For a class in the object map this leads to its _CreatorClass, where pUnkOuter selects
        // plain creation or aggregation.
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    // Lets a client keep the module loaded without holding an object. Each call with TRUE must be
    // matched by one with FALSE, or the lock count does not return to zero.
    STDMETHOD(LockServer)(BOOL fLock) override
    {
        if (_pModule) {
            if (fLock)
                _pModule->Lock();
            else
                _pModule->Unlock();
        }
        return S_OK;
    }
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// Names the creator that OBJECT_ENTRY uses for the factory. A class can place this in its own body
// to replace the factory type, which must accept the creation function through SetVoid.
#define DECLARE_CLASSFACTORY_EX(cf) typedef ATL::CComCreator<ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(ATL::CComClassFactory)
#define DECLARE_AGGREGATABLE(x)                                                                                        \
    typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>, ATL::CComCreator<ATL::CComAggObject<x>>>           \
        _CreatorClass;
// Put into a coclass, this hides the aggregatable _CreatorClass inherited from CComCoClass; a
// non-null outer object then gets CLASS_E_NOAGGREGATION.
#define DECLARE_NOT_AGGREGATABLE(x)                                                                                    \
    typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>, ATL::CComFailCreator<CLASS_E_NOAGGREGATION>>       \
        _CreatorClass;
// For classes whose FinalConstruct passes out or queries their own interfaces. Without it the
// first matching Release would bring the count from 1 to 0 and delete the object while it is being
// built.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                                                                              \
    void InternalFinalConstructAddRef() { this->InternalAddRef(); }                                                    \
    void InternalFinalConstructRelease() { this->InternalRelease(); }

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
    static LPCTSTR WINAPI GetObjectDescription() { return nullptr; }
    template <class Q>
    static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp)
    {
        // Goes through T so that a _CreatorClass declared in the derived class takes precedence
        // over the default above.
        return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp)
    {
        return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
};

// The type information of one interface, loaded once from the type library
// in this module's resources and released when the module ends.
class CComTypeInfoHolder {
public:
    const GUID* m_pguid;
    // Kept as a pointer and read on first use. Holders are constructed with the program's static
    // data, before Init has stored the library id it points to.
    const GUID* m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    ITypeInfo* m_pInfo = nullptr;

    CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor)
        : m_pguid(pguid), m_plibid(plibid), m_wMajor(wMajor), m_wMinor(wMinor)
    {}

    // Loads on first use and hands out a counted reference each time. While m_pInfo is null, as
    // after a failed attempt, the next call tries again. lcid matters only when the registered
    // library is loaded; afterwards the cached information is returned for any language.
    HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo)
    {
        if (!ppInfo)
            return E_POINTER;
        *ppInfo = nullptr;
        HRESULT hr = S_OK;
        // Covers the whole load, so a second thread waits and then takes the result of the first
        // instead of loading again.
        m_cs.Lock();
        if (!m_pInfo) {
            ITypeLib* pTypeLib = nullptr;
            BSTR path = nullptr;
            hr = AtlLoadTypeLib(_AtlBaseModule.GetModuleInstance(), nullptr, &path, &pTypeLib);
            ::SysFreeString(path);
            // The module's own resources come first, so this works without registration; the
            // registered library is the fallback.
            if (FAILED(hr) && m_plibid)
                hr = ::LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &pTypeLib);
            if (SUCCEEDED(hr)) {
                // The type information keeps its library alive, so the library reference can be
                // dropped right afterwards.
                hr = pTypeLib->GetTypeInfoOfGuid(*m_pguid, &m_pInfo);
                pTypeLib->Release();
                if (SUCCEEDED(hr) && _pModule)
                    _pModule->AddTermFunc(Cleanup, reinterpret_cast<DWORD_PTR>(this));
            }
        }
        // The holder keeps its own reference until Cleanup, so the caller gets a separate one to
        // release.
        if (m_pInfo) {
            m_pInfo->AddRef();
            *ppInfo = m_pInfo;
        }
        m_cs.Unlock();
        return hr;
    }
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo)
    {
        // Index 0 is the only valid one, in line with the count of 1 that
        // IDispatchImpl::GetTypeInfoCount reports.
        if (itinfo != 0)
            return DISP_E_BADINDEX;
        return GetTI(lcid, pptinfo);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid)
    {
        ITypeInfo* ti = nullptr;
        HRESULT hr = GetTI(lcid, &ti);
        if (SUCCEEDED(hr)) {
            hr = ti->GetIDsOfNames(rgszNames, cNames, rgdispid);
            ti->Release();
        }
        return hr;
    }
    HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr)
    {
        ITypeInfo* ti = nullptr;
        HRESULT hr = GetTI(lcid, &ti);
        if (SUCCEEDED(hr)) {
            // ITypeInfo::Invoke calls the method through the vtable of p, using the layout in the
            // type information. p must therefore point to the very interface that m_pguid
            // describes.
            hr = ti->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
            ti->Release();
        }
        return hr;
    }

private:
    // Run by CComModule::Term. Clearing the pointer allows a later GetTI to load and register
    // again.
    static void __stdcall Cleanup(DWORD_PTR dw)
    {
        auto* p = reinterpret_cast<CComTypeInfoHolder*>(dw);
        if (p->m_pInfo)
            p->m_pInfo->Release();
        p->m_pInfo = nullptr;
    }
    CComCriticalSection m_cs;
};

// IDispatch of a dual interface T through its type information.
template <class T, const IID* piid = &__uuidof(T), const GUID* plibid = &CComModule::m_libid, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
public:
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override
    {
        return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override
    {
        return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)
    (DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams, VARIANT* pvarResult,
     EXCEPINFO* pexcepinfo, UINT* puArgErr) override
    {
        // Casting through T picks the IDispatch that belongs to this dual interface; a class with
        // several dual interfaces has more than one.
        return _tih.Invoke(static_cast<IDispatch*>(static_cast<T*>(this)), dispidMember, riid, lcid, wFlags,
                           pdispparams, pvarResult, pexcepinfo, puArgErr);
    }

protected:
    // Shared by all classes that use the same template arguments, so an interface's type
    // information is loaded once and not per object.
    static inline tihclass _tih{piid, plibid, wMajor, wMinor};
};

// Error information for the calling thread: the description a client reads
// through GetErrorInfo (and a script host through the EXCEPINFO of
// IDispatch::Invoke), the class's ProgID as its source and the interface
// that failed. Returns hRes, so that a method can end with it.
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);

// Tells clients that the failures of interface *piid come with error
// information.
template <const IID* piid>
class ATL_NO_VTABLE ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    // S_FALSE is also a success code, so callers must compare the answer with S_OK rather than use
    // SUCCEEDED.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return ::IsEqualIID(riid, *piid) ? S_OK : S_FALSE; }
};

}  // namespace ATL
