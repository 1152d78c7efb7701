/*
 * Manages media types whose format block lives in COM task memory and whose pUnk is a counted
 * reference. The free functions release, copy and allocate plain AM_MEDIA_TYPE structures, and
 * CMediaType builds on them so that its destructor frees what it holds. Construction and
 * assignment from another type go through Set, which frees the old contents and then makes a deep
 * copy. The format buffer methods replace the block and its length together, and the comparison
 * methods rely on that pairing.
 */
#include "mtype.h"

#include <cstring>

namespace {

// Overwrites the structure without freeing anything, so it suits only raw memory or a type that no
// longer owns a block or reference.
void ZeroType(AM_MEDIA_TYPE* pmt)
{
    std::memset(pmt, 0, sizeof(*pmt));
    pmt->bFixedSizeSamples = TRUE;
    pmt->lSampleSize = 1;
}

}  // namespace

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.cbFormat != 0 || mt.pbFormat != nullptr) {
        CoTaskMemFree(mt.pbFormat);
        // Clearing the fields makes a second call harmless, which matters because Set frees a type
        // that the destructor will free again.
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk != nullptr) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// For types allocated as a whole in task memory, such as those from CreateMediaType; the structure
// itself is freed too.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

// Makes a deep copy. The target's old contents are overwritten, not freed, so a target in use must
// go through FreeMediaType first.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource)
{
    if (pmtTarget == nullptr || pmtSource == nullptr)
        return E_POINTER;
    *pmtTarget = *pmtSource;
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat != nullptr) {
        pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (pmtTarget->pbFormat == nullptr) {
            pmtTarget->cbFormat = 0;
            // The structure copy brought over the source's pointer without a reference. It is
            // cleared so that freeing the target cannot release what it never owned.
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    } else {
        // A length without a block, or a block without a length, becomes an empty format in the
        // copy.
        pmtTarget->cbFormat = 0;
        pmtTarget->pbFormat = nullptr;
    }
    if (pmtTarget->pUnk != nullptr)
        pmtTarget->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pmt == nullptr)
        return nullptr;
    if (pSrc == nullptr) {
        ZeroType(pmt);
        return pmt;
    }
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        // A failed copy owns neither block nor reference, so freeing the bare structure is enough.
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* type)
{
    InitMediaType();
    majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr)
{
    // Set frees the current members first, so they must hold valid values before it runs.
    InitMediaType();
    HRESULT hr = Set(rt);
    // Written only on failure, so the caller must set *phr to a success code beforehand.
    if (phr != nullptr && FAILED(hr))
        *phr = hr;
}

CMediaType::CMediaType(const CMediaType& rt, HRESULT* phr) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(rt), phr) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const CMediaType& rt)
{
    Set(rt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt)
{
    Set(rt);
    return *this;
}

// Compares the three GUIDs and the format bytes; sample size, flags and pUnk are ignored. Lengths
// are compared first, which keeps memcmp within both blocks.
bool CMediaType::operator==(const CMediaType& rt) const
{
    return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
           IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& rt) { return Set(static_cast<const AM_MEDIA_TYPE&>(rt)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt)
{
    // Without this test, self-assignment would free the format block before copying it.
    if (&rt == this)
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

void CMediaType::SetSampleSize(ULONG sz)
{
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length)
{
    // Null is also the normal answer for length 0, so only a null for a non-zero length is a
    // failure. The old block is already freed on success, so pFormat must not point into it.
    if (AllocFormatBuffer(length) == nullptr && length != 0)
        return FALSE;
    if (length != 0)
        std::memcpy(pbFormat, pFormat, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // current format intact.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, length);
    // Keeps the bytes that fit both sizes. Growing from 40 to 88 copies 40 and leaves 48 zeros;
    // shrinking from 88 to 40 keeps the first 40.
    if (pbFormat != nullptr)
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType() { ZeroType(this); }

BOOL CMediaType::IsPartiallySpecified() const
{
    // The subtype is not considered: a type lacking only that still counts as fully specified.
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// GUID_NULL in ppartial acts as a wildcard. If its format type is null the format block is not
// compared either; otherwise length and bytes must match exactly.
BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const
{
    if (!IsEqualGUID(ppartial->majortype, GUID_NULL) && !IsEqualGUID(majortype, ppartial->majortype))
        return FALSE;
    if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(subtype, ppartial->subtype))
        return FALSE;
    if (!IsEqualGUID(ppartial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, ppartial->formattype))
            return FALSE;
        if (cbFormat != ppartial->cbFormat)
            return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}
