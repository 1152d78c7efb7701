// The class factory over the DLL's template table.
#include <new>

#include "dllsetup.h"

namespace {

// Counts the locks taken through LockServer across all factories of this DLL; DllCanUnloadNow
// answers S_FALSE while it is not zero.
LONG g_cLocks = 0;

class CClassFactory : public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate) : m_pTemplate(pTemplate) {}
    virtual ~CClassFactory() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        CheckPointer(ppv, E_POINTER);
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG ref = InterlockedDecrement(&m_cRef);
        if (ref == 0)
            delete this;
        return static_cast<ULONG>(ref);
    }

    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) override
    {
        CheckPointer(pv, E_POINTER);
        *pv = nullptr;
        // An outer object may only ask for the inner object's own unknown.
        if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        HRESULT hr = S_OK;
        CUnknown* object = m_pTemplate->CreateInstance(pUnkOuter, &hr);
        // A creator may return null without setting hr; that counts as out of memory, so the
        // caller never sees success with no object.
        if (object == nullptr)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        // No reference has been taken yet, so the object is deleted directly rather than released.
        if (FAILED(hr)) {
            delete object;
            return hr;
        }
        // The object arrives with a count of 0. This reference makes it 1, a successful query 2,
        // and the release leaves 1 for the caller. After a failed query the release reaches 0 and
        // deletes the object. The non-delegating calls keep the count on the object itself when
        // there is an outer one.
        object->NonDelegatingAddRef();
        hr = object->NonDelegatingQueryInterface(riid, pv);
        object->NonDelegatingRelease();
        return hr;
    }

    STDMETHODIMP LockServer(BOOL fLock) override
    {
        if (fLock)
            InterlockedIncrement(&g_cLocks);
        else
            InterlockedDecrement(&g_cLocks);
        return S_OK;
    }

private:
    LONG m_cRef = 1;
    const CFactoryTemplate* m_pTemplate;
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv)
{
    CheckPointer(pv, E_POINTER);
    *pv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; ++i) {
        if (!g_Templates[i].IsClassID(rClsID))
            continue;
        // The factory is born with m_cRef at 1, and that reference passes to the caller, so no
        // AddRef follows.
        auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
        if (factory == nullptr)
            return E_OUTOFMEMORY;
        *pv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return (g_cLocks == 0 && CBaseObject::ObjectsActive() == 0) ? S_OK : S_FALSE; }
