// COM object plumbing shared by every filter: the non-delegating unknown
// that makes aggregation work, and object counting for DllCanUnloadNow.
#pragma once

#include <dshow.h>

// The inner object's own unknown. When a filter is aggregated its
// IUnknown methods delegate to the outer object; the outer object holds the
// inner one through this interface, whose methods never delegate.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts every live object of the DLL, so that DllCanUnloadNow answers
// truthfully while any filter, pin, allocator or enumerator still exists.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject();

    static LONG ObjectsActive() { return m_cObjects; }
    LPCTSTR Name() const { return m_pName; }

private:
    LPCTSTR m_pName;
    static LONG m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);

    // The object that answers QueryInterface, AddRef and Release for us: the
    // outer object when aggregated, else our own non-delegating unknown.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    LPUNKNOWN const m_pUnknown;
};

// Hands out an interface pointer with one reference.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// Every class that adds COM interfaces puts this in its public part so that
// the interfaces' IUnknown methods go through the owner.
#define DECLARE_IUNKNOWN                                                                                               \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); }    \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                            \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

#ifndef NAME
#define NAME(x) TEXT(x)
#endif

// Validation helpers.
#define CheckPointer(p, ret)                                                                                           \
    do {                                                                                                               \
        if ((p) == nullptr)                                                                                            \
            return (ret);                                                                                              \
    } while (0)
