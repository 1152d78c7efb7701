// The memory push source and its output pin.
#include "measure/capture/ConvertSource.h"

#include <new>

#include "measure/capture/RecorderCore.h"

namespace {

// Wine's AVI multiplexer divides by the frame time: a format that offers 0
// there brings the process down when the graph pauses.
constexpr REFERENCE_TIME kFrameTime = 333333;

}  // namespace

COutput::COutput(CConvertSource* pSource, HRESULT* phr)
    : CBaseOutputPin(NAME("Mem Source Filter Output"), pSource, pSource->pStateLock(), phr, L"Video"),
      m_pSource(pSource)
{
    // Starts from the default size; CConvertSource::SetFormat works the stride out again for the
    // real one.
    m_nStride = recorder::Stride(m_nWidth, m_nBits);
}

// Offers a single media type, at position 0, built from the size and depth SetFormat stored. The
// format block belongs to pmt, so it is not freed here.
HRESULT COutput::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    CheckPointer(pmt, E_POINTER);
    auto* vi = reinterpret_cast<VIDEOINFO*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFO)));
    if (vi == nullptr)
        return E_OUTOFMEMORY;
    ZeroMemory(vi, sizeof(VIDEOINFO));
    vi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vi->bmiHeader.biWidth = m_nWidth;
    vi->bmiHeader.biHeight = m_nHeight;
    vi->bmiHeader.biPlanes = 1;
    vi->bmiHeader.biBitCount = static_cast<WORD>(m_nBits);
    vi->bmiHeader.biCompression = BI_RGB;
    // DecideBufferSize later takes the sample buffer's size from this field of the connected type.
    vi->bmiHeader.biSizeImage = static_cast<DWORD>(m_nStride) * static_cast<DWORD>(m_nHeight);
    vi->AvgTimePerFrame = kFrameTime;
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSubtype(m_nBits == 32 ? &MEDIASUBTYPE_RGB32 : &MEDIASUBTYPE_RGB24);
    pmt->SetSampleSize(vi->bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT COutput::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || pmt->Format() == nullptr)
        return E_INVALIDARG;
    if (!IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB32) && !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB24)) {
        return E_INVALIDARG;
    }
    if (!IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) || pmt->FormatLength() < sizeof(VIDEOINFOHEADER)) {
        return E_INVALIDARG;
    }
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format());
    // A negative height marks a top-down picture; just its magnitude is compared, so -480 matches
    // 480.
    LONG height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    return vih->bmiHeader.biWidth == m_nWidth && height == m_nHeight ? S_OK : E_INVALIDARG;
}

HRESULT COutput::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return pmt->Format() == nullptr ? E_UNEXPECTED : S_OK;
}

HRESULT COutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format());
    if (vih == nullptr)
        return E_UNEXPECTED;
    // With one buffer, Deliver waits in GetDeliveryBuffer until the filters downstream have let go
    // of the previous sample.
    pRequest->cBuffers = 1;
    pRequest->cbBuffer = static_cast<LONG>(vih->bmiHeader.biSizeImage);
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may grant something other than what was asked; a buffer too small for one frame
    // fails the connection.
    return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

CConvertSource::CConvertSource(LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(NAME("Mem Source Filter"), pUnk, CLSID_ConvertSource)
{
    m_pOutput = new (std::nothrow) COutput(this, phr);
    if (m_pOutput == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
}

// The pin is a plain CBaseOutputPin, which CSource does not manage, so this class hands it out
// through GetPin and deletes it.
CConvertSource::~CConvertSource() { delete m_pOutput; }

// A source can come back together with a failure in *phr, when the pin could not be made. The
// caller must check both and delete the source then, as BuildChain does.
CConvertSource* CConvertSource::Create(LPUNKNOWN pUnk, HRESULT* phr)
{
    auto* source = new (std::nothrow) CConvertSource(pUnk, phr);
    if (source == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return source;
}

STDMETHODIMP CConvertSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CConvertSource::GetPin(int n) { return n == 0 ? m_pOutput : nullptr; }

STDMETHODIMP CConvertSource::Run(REFERENCE_TIME tStart)
{
    // With the count at zero, the next Deliver takes its start as the new base time, so each run
    // begins its time line afresh.
    if (m_pOutput != nullptr)
        m_pOutput->m_nDelivered = 0;
    return CSource::Run(tStart);
}

HRESULT CConvertSource::SetFormat(int width, int height, int bits)
{
    COutput* pin = m_pOutput;
    pin->m_nPictureWidth = width;
    pin->m_nPictureHeight = height;
    // Each side of the video is at least 16 pixels while the picture keeps its own size: a 12 x
    // 200 picture goes into a 16 x 200 frame. The pin offers and accepts this size, so call this
    // before connecting it.
    pin->m_nWidth = width < 16 ? 16 : width;
    pin->m_nHeight = height < 16 ? 16 : height;
    pin->m_nBits = bits;
    pin->m_nStride = recorder::Stride(pin->m_nWidth, bits);
    return 0;
}

HRESULT CConvertSource::SetTimeOffset(int64_t ms)
{
    m_pOutput->m_nTimeOffset = ms;
    return 0;
}

// Pushes one frame downstream on the caller's thread: gets a buffer, stamps it, copies the picture
// in and passes it on. The caller's pixels are not needed after the return.
HRESULT CConvertSource::Deliver(const BYTE* pixels, int stride, int64_t startMs, int64_t endMs)
{
    COutput* pin = m_pOutput;
    IMediaSample* sample = nullptr;
    HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || sample == nullptr) {
        Sleep(1);
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The first frame's start becomes the base for the times of this frame and those after it.
    if (pin->m_nDelivered == 0)
        pin->m_nBaseTime = startMs;
    REFERENCE_TIME start = recorder::ReferenceTime(startMs, pin->m_nTimeOffset, pin->m_nBaseTime);
    REFERENCE_TIME end = recorder::ReferenceTime(endMs, pin->m_nTimeOffset, pin->m_nBaseTime);
    sample->SetTime(&start, &end);
    hr = sample->SetSyncPoint(TRUE);
    sample->SetPreroll(FALSE);
    BYTE* data = nullptr;
    LONG size = static_cast<LONG>(pin->m_nStride) * pin->m_nHeight;
    // The size is checked before the copy so that a short buffer is not written past its end.
    if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr && sample->GetSize() >= size) {
        recorder::CopyToSample(data, pin->m_nStride, pin->m_nWidth, pin->m_nHeight, pixels, stride,
                               pin->m_nPictureWidth, pin->m_nPictureHeight, pin->m_nBits / 8);
        sample->SetActualDataLength(size);
    }
    // The sample's reference is dropped on both paths, after Deliver has returned; without that,
    // the single buffer would never come free again.
    if (hr == S_OK) {
        ++pin->m_nDelivered;
        hr = pin->CBaseOutputPin::Deliver(sample);
        sample->Release();
        return hr;
    }
    sample->Release();
    // A sample that could not be marked ends the stream; S_FALSE does so quietly, any other result
    // also tells the graph to abort.
    pin->DeliverEndOfStream();
    if (hr != S_FALSE)
        NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}
