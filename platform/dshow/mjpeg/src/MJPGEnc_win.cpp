/*
 * Accepts uncompressed RGB video and turns each sample into one complete JPEG. RgbHeader is the
 * single gate for input formats: type checking, output type, buffer sizing and the per-sample work
 * all go through it, so they agree on what is valid. The input pin's current type drives the rest,
 * so an input type must be set before an output type can be offered or a buffer sized. The output
 * pin only fronts the quality setting, which lives in the filter under its own lock and is read
 * afresh for each frame.
 */
#include "MJPGEnc_win.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

const DWORD kFourccMJPG = MAKEFOURCC('M', 'J', 'P', 'G');
const WCHAR kDescription[] = L"MJPEG Compressor (baseline JPEG per frame, libjpeg)";
const WCHAR kVersion[] = L"1.0";

// The VIDEOINFOHEADER of an uncompressed RGB type this filter takes, or null.
const VIDEOINFOHEADER* RgbHeader(const CMediaType* mt)
{
    // The format block is checked for presence and length before the cast below, since a block
    // shorter than VIDEOINFOHEADER would be read past its end.
    if (mt == nullptr || !IsEqualGUID(*mt->Type(), MEDIATYPE_Video) ||
        !IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo) || mt->Format() == nullptr ||
        mt->FormatLength() < sizeof(VIDEOINFOHEADER)) {
        return nullptr;
    }
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
    const BITMAPINFOHEADER& bih = vih->bmiHeader;
    WORD bits;
    if (IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_RGB24)) {
        bits = 24;
    } else if (IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_RGB32)) {
        bits = 32;
    } else {
        return nullptr;
    }
    // The bit count must match the subtype, because Transform derives bytes per pixel from it.
    // 65500 is libjpeg's own limit on a side. A negative height is legal and means the top row
    // comes first, so only zero and the extremes are refused.
    if (bih.biBitCount != bits || bih.biCompression != BI_RGB || bih.biWidth <= 0 || bih.biHeight == 0 ||
        bih.biWidth > 65500 || bih.biHeight > 65500 || bih.biHeight < -65500) {
        return nullptr;
    }
    return vih;
}

// Bitmap rows are padded to a multiple of four bytes. A 24-bit row 5 pixels wide holds 15 bytes:
// (120 + 31) / 32 = 4 and 4 * 4 gives 16.
LONG RgbStride(const BITMAPINFOHEADER& bih) { return ((bih.biBitCount * bih.biWidth + 31) / 32) * 4; }

LONG AbsHeight(const BITMAPINFOHEADER& bih) { return bih.biHeight < 0 ? -bih.biHeight : bih.biHeight; }

// Room for any frame the encoder makes: a 4:2:0 JPEG never comes near
// three bytes a pixel, headers included.
LONG MaxJpegSize(const BITMAPINFOHEADER& bih)
{
    // Widened to 64 bits before multiplying, since the largest accepted picture overflows a LONG;
    // the result is then capped. 640 x 480 gives 921600 + 65536 = 987136 bytes.
    LONGLONG size = static_cast<LONGLONG>(bih.biWidth) * AbsHeight(bih) * 3 + 65536;
    return size > 0x7fffffffLL ? 0x7fffffff : static_cast<LONG>(size);
}

// Sizes are in bytes on both sides: out_size brings in the room and takes back the full length,
// terminator included, even when the text was cut or out is null. A caller can thus ask for the
// size first and fetch the text afterwards.
HRESULT CopyText(LPCWSTR text, size_t bytes, LPWSTR out, int* out_size)
{
    if (out_size == nullptr)
        return S_OK;
    if (out != nullptr && *out_size > 0) {
        size_t room = static_cast<size_t>(*out_size) / sizeof(WCHAR);
        size_t chars = bytes / sizeof(WCHAR);
        size_t n = chars < room ? chars : room;
        std::memcpy(out, text, n * sizeof(WCHAR));
        // When the copy fills the buffer its last character becomes the terminator, so a cut text
        // still ends properly. With room for 2 characters, "1.0" comes out as "1".
        if (n == room && n > 0)
            out[n - 1] = L'\0';
    }
    *out_size = static_cast<int>(bytes);
    return S_OK;
}

}  // namespace

// --- CMJPGOutputPin

CMJPGOutputPin::CMJPGOutputPin(CMJPGEnc* pFilter, HRESULT* phr)
    : CTransformOutputPin(NAME("MJPEG output pin"), pFilter, phr, L"Output"), m_pEncoder(pFilter)
{}

STDMETHODIMP CMJPGOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    // The compression interface is answered here, and other requests fall through to the base pin.
    if (IsEqualIID(riid, IID_IAMVideoCompression))
        return GetInterface(static_cast<IAMVideoCompression*>(this), ppv);
    return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMJPGOutputPin::put_Quality(double quality)
{
    // NaN needs its own test because comparing it with 1.0 is false. Negative values pass on
    // purpose: JpegQualityFromUnit turns them into the default when a frame is encoded.
    if (std::isnan(quality) || quality > 1.0)
        return E_INVALIDARG;
    m_pEncoder->SetQuality(quality);
    return S_OK;
}

STDMETHODIMP CMJPGOutputPin::get_Quality(double* quality)
{
    CheckPointer(quality, E_POINTER);
    *quality = m_pEncoder->Quality();
    return S_OK;
}

STDMETHODIMP CMJPGOutputPin::GetInfo(LPWSTR version, int* version_size, LPWSTR description, int* description_size,
                                     LONG* frame_rate, LONG* key, double* quality, LONG* capabilities)
{
    CopyText(kVersion, sizeof(kVersion), version, version_size);
    CopyText(kDescription, sizeof(kDescription), description, description_size);
    // Every frame is a key frame; there are no predicted frames.
    if (frame_rate != nullptr)
        *frame_rate = 1;
    if (key != nullptr)
        *key = 0;
    if (quality != nullptr)
        *quality = mjpeg::kDefaultQuality;
    if (capabilities != nullptr)
        *capabilities = CompressionCaps_CanQuality;
    return S_OK;
}

// --- CMJPGEnc

CMJPGEnc::CMJPGEnc(LPUNKNOWN pUnk) : CTransformFilter(NAME("MJPEG Compressor"), pUnk, CLSID_MJPGEnc) {}

CUnknown* WINAPI CMJPGEnc::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    auto* filter = new (std::nothrow) CMJPGEnc(pUnk);
    // The nothrow new yields null instead of throwing, so the failure is reported through phr.
    if (filter == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

// Makes the pins before the base class can, because the base would not know to build a
// CMJPGOutputPin. A failed pin is deleted and its pointer reset to null, so the next call tries
// again.
CBasePin* CMJPGEnc::GetPin(int n)
{
    // A critical section may be entered again by the thread that holds it, so the base GetPin can
    // be called below with the lock still held.
    CAutoLock lock(&m_csFilter);
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) CTransformInputPin(NAME("MJPEG input pin"), this, &hr, L"Input");
        if (m_pInput == nullptr || FAILED(hr)) {
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (m_pOutput == nullptr) {
        HRESULT hr = S_OK;
        m_pOutput = new (std::nothrow) CMJPGOutputPin(this, &hr);
        if (m_pOutput == nullptr || FAILED(hr)) {
            delete m_pOutput;
            m_pOutput = nullptr;
            return nullptr;
        }
    }
    return CTransformFilter::GetPin(n);
}

double CMJPGEnc::Quality()
{
    CAutoLock lock(&m_QualityLock);
    return m_dQuality;
}

void CMJPGEnc::SetQuality(double quality)
{
    // Quality can be set while frames are being encoded on another thread. The lock keeps a reader
    // from seeing half of the 8-byte value in a 32-bit process.
    CAutoLock lock(&m_QualityLock);
    m_dQuality = quality;
}

HRESULT CMJPGEnc::CheckInputType(const CMediaType* mtIn)
{
    CheckPointer(mtIn, E_POINTER);
    return RgbHeader(mtIn) != nullptr ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMJPGEnc::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    CheckPointer(mtIn, E_POINTER);
    CheckPointer(mtOut, E_POINTER);
    const VIDEOINFOHEADER* in = RgbHeader(mtIn);
    if (in == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsEqualGUID(*mtOut->Type(), MEDIATYPE_Video) || !IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_MJPG) ||
        !IsEqualGUID(*mtOut->FormatType(), FORMAT_VideoInfo) || mtOut->Format() == nullptr ||
        mtOut->FormatLength() < sizeof(VIDEOINFOHEADER)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    auto* out = reinterpret_cast<const VIDEOINFOHEADER*>(mtOut->Format());
    // Width must match exactly, but heights are compared by size alone, since a bottom-up and a
    // top-down header can describe the same picture.
    if (out->bmiHeader.biCompression != kFourccMJPG || out->bmiHeader.biWidth != in->bmiHeader.biWidth ||
        AbsHeight(out->bmiHeader) != AbsHeight(in->bmiHeader)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CMJPGEnc::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    // One output type is offered, at position 0, and it is built from the input pin's current
    // type.
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    CheckPointer(pMediaType, E_POINTER);
    const VIDEOINFOHEADER* in = RgbHeader(&m_pInput->CurrentMediaType());
    if (in == nullptr)
        return E_UNEXPECTED;
    auto* out = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (out == nullptr)
        return E_OUTOFMEMORY;
    out->AvgTimePerFrame = in->AvgTimePerFrame;
    out->dwBitRate = 0;
    out->dwBitErrorRate = 0;
    BITMAPINFOHEADER& bih = out->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = in->bmiHeader.biWidth;
    bih.biHeight = AbsHeight(in->bmiHeader);
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = kFourccMJPG;
    bih.biSizeImage = static_cast<DWORD>(MaxJpegSize(in->bmiHeader));
    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetSubtype(&MEDIASUBTYPE_MJPG);
    pMediaType->SetFormatType(&FORMAT_VideoInfo);
    pMediaType->SetTemporalCompression(FALSE);
    // JPEG sizes differ from frame to frame, so the type must not promise a fixed sample size.
    pMediaType->SetVariableSize();
    return S_OK;
}

HRESULT CMJPGEnc::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    CheckPointer(pAlloc, E_POINTER);
    CheckPointer(pProp, E_POINTER);
    const VIDEOINFOHEADER* in = RgbHeader(&m_pInput->CurrentMediaType());
    if (in == nullptr)
        return E_UNEXPECTED;
    if (pProp->cBuffers < 1)
        pProp->cBuffers = 1;
    // The request is only ever raised, so a larger size already asked for survives.
    LONG needed = MaxJpegSize(in->bmiHeader);
    if (pProp->cbBuffer < needed)
        pProp->cbBuffer = needed;
    if (pProp->cbAlign < 1)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pProp, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed yet grant less than was asked, so the size it reports is checked
    // too.
    return actual.cbBuffer < needed ? E_FAIL : S_OK;
}

HRESULT CMJPGEnc::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    const VIDEOINFOHEADER* in = RgbHeader(&m_pInput->CurrentMediaType());
    if (in == nullptr)
        return E_UNEXPECTED;
    const BITMAPINFOHEADER& bih = in->bmiHeader;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    HRESULT hr = pIn->GetPointer(&src);
    if (FAILED(hr))
        return hr;
    hr = pOut->GetPointer(&dst);
    if (FAILED(hr))
        return hr;
    LONG stride = RgbStride(bih);
    LONG height = AbsHeight(bih);
    // A short sample would make the encoder read past its end.
    if (static_cast<LONGLONG>(pIn->GetActualDataLength()) < static_cast<LONGLONG>(stride) * height) {
        return VFW_E_BUFFER_UNDERFLOW;
    }
    mjpeg::JpegFrame frame;
    frame.width = bih.biWidth;
    frame.height = height;
    frame.bytes_per_pixel = bih.biBitCount / 8;
    if (bih.biHeight > 0) {
        // Bottom-up: the picture's top row is stored last.
        frame.top_row = src + static_cast<ptrdiff_t>(height - 1) * stride;
        // The negative step walks up through memory. With 480 rows of 1920 bytes, the top row
        // starts at 479 * 1920 = 919680 and each next row lies 1920 bytes lower.
        frame.row_step = -static_cast<ptrdiff_t>(stride);
    } else {
        frame.top_row = src;
        frame.row_step = stride;
    }
    if (!m_Encoder.Encode(frame, mjpeg::JpegQualityFromUnit(Quality()), &m_Jpeg))
        return E_FAIL;
    // Encoding goes to m_Jpeg first, so the size is known and checked before a byte reaches the
    // output sample.
    if (m_Jpeg.size() > static_cast<size_t>(pOut->GetSize()))
        return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(dst, m_Jpeg.data(), m_Jpeg.size());
    pOut->SetActualDataLength(static_cast<LONG>(m_Jpeg.size()));
    // Each JPEG decodes without any other frame, so a decoder can start at any sample.
    pOut->SetSyncPoint(TRUE);
    return S_OK;
}
