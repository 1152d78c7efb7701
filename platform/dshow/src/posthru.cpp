/*
 * Forwards seeking requests from a filter to whatever its input pin is connected to, so that a
 * request made at the renderer travels upstream towards a filter that can carry it out. The object
 * keeps no position, rate or format of its own. For each call GetPeerSeeking looks up the
 * connected pin afresh and asks it for IMediaSeeking; the call is then forwarded and the interface
 * released. Reconnecting the pin therefore needs no update here. The pin is borrowed without a
 * reference, so its owner has to destroy this object first.
 */
#include "posthru.h"

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin)
{}

// Only IMediaSeeking is added here; other interfaces are left to CUnknown. Given an outer object,
// the interface belongs to that object's identity and reference count.
STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// On success the caller owns a reference to the returned interface. A missing pin or connection
// gives VFW_E_NOT_CONNECTED, and a peer without seeking support gives E_NOTIMPL.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS)
{
    *ppMS = nullptr;
    IPin* peer = nullptr;
    if (m_pPin == nullptr || FAILED(m_pPin->ConnectedTo(&peer)) || peer == nullptr)
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
    // The reference from ConnectedTo is no longer needed, as the seeking interface holds its own.
    peer->Release();
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Each call goes to the upstream pin as it is; without one it fails.
#define PASS_THROUGH(call)                                                                                             \
    IMediaSeeking* seeking = nullptr;                                                                                  \
    HRESULT hr = GetPeerSeeking(&seeking);                                                                             \
    if (FAILED(hr))                                                                                                    \
        return hr;                                                                                                     \
    hr = seeking->call;                                                                                                \
    seeking->Release();                                                                                                \
    return hr

// The macro declares its own locals and ends in a return, so it has to be the whole body of a
// method. Arguments are not checked here; the peer sees them as given, null pointers included.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* p) { PASS_THROUGH(GetCapabilities(p)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* p) { PASS_THROUGH(CheckCapabilities(p)); }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* p) { PASS_THROUGH(IsFormatSupported(p)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* p) { PASS_THROUGH(QueryPreferredFormat(p)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* p) { PASS_THROUGH(GetTimeFormat(p)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* p) { PASS_THROUGH(IsUsingTimeFormat(p)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* p) { PASS_THROUGH(SetTimeFormat(p)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* p) { PASS_THROUGH(GetDuration(p)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* p) { PASS_THROUGH(GetStopPosition(p)); }
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* p) { PASS_THROUGH(GetCurrentPosition(p)); }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat)
{
    PASS_THROUGH(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
// Both positions may be written back by the peer, depending on the flags, so the caller's pointers
// are passed on rather than copies.
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags)
{
    PASS_THROUGH(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    PASS_THROUGH(GetPositions(pCurrent, pStop));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    PASS_THROUGH(GetAvailable(pEarliest, pLatest));
}
STDMETHODIMP CPosPassThru::SetRate(double dRate) { PASS_THROUGH(SetRate(dRate)); }
STDMETHODIMP CPosPassThru::GetRate(double* p) { PASS_THROUGH(GetRate(p)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* p) { PASS_THROUGH(GetPreroll(p)); }
