/*
 * Simulates a camera: it draws a numbered test picture per frame, converts it to the connected
 * format and stamps it with the graph clock. The filter holds the device description, the property
 * store and the picture controls; its one pin offers formats, negotiates buffers and fills
 * samples. What the pin offers comes from Formats, either the device's fixed list or a single size
 * read from the property store, and a format fixed by SetFormat narrows it. Negotiation runs under
 * the filter's state lock, settings under m_propertyLock, and where both are needed the state lock
 * is taken first.
 */
#include "SimCamFilter_win.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstring>
#include <new>

#include "platform/dshow/mjpeg/JpegEncoder.h"
#include "platform/drivers/capture/SimGuids.h"
#include "platform/drivers/capture/SimPicture.h"

namespace simcap {

namespace {

const GUID* SubtypeOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGB24: return &MEDIASUBTYPE_RGB24;
    case PixelFormat::RGB32: return &MEDIASUBTYPE_RGB32;
    case PixelFormat::MJPG: return &MEDIASUBTYPE_MJPG;
    case PixelFormat::YUY2: return &MEDIASUBTYPE_YUY2;
    }
    return &GUID_NULL;
}

// Gives the size announced in the media type, which DecideBufferSize then turns into the buffer
// size. The raw formats are exact and must agree with the lengths FillBuffer computes: 640x480 in
// YUY2 is 614400 bytes in both places. For MJPG it is only an upper bound, 921600 bytes at that
// size.
LONG FrameBytes(const VideoFormat& f)
{
    switch (f.format) {
    case PixelFormat::RGB24: return Rgb24FrameSize(f.width, f.height);
    case PixelFormat::RGB32: return f.width * f.height * 4;
    case PixelFormat::YUY2: return f.width * f.height * 2;
    case PixelFormat::MJPG: return f.width * f.height * 3;  // far above any frame the encoder makes
    }
    return 0;
}

// Compares the type GUIDs, width and height only; frame rate, bit rate and image size may differ
// and still match. The format block's kind, length and pointer are tested before it is read as a
// VIDEOINFOHEADER.
bool SameFormat(const VideoFormat& f, const AM_MEDIA_TYPE& mt)
{
    if (!IsEqualGUID(mt.majortype, MEDIATYPE_Video) || !IsEqualGUID(mt.subtype, *SubtypeOf(f.format)) ||
        !IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || mt.cbFormat < sizeof(VIDEOINFOHEADER) ||
        mt.pbFormat == nullptr) {
        return false;
    }
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    // Bottom-up or top-down are both the device's picture for RGB.
    LONG height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    return vih->bmiHeader.biWidth == f.width && height == f.height;
}

const GUID kPages[] = {CLSID_SimPageBrightness, CLSID_SimPageContrast, CLSID_SimPageSaturation};

}  // namespace

HRESULT BuildVideoType(const VideoFormat& format, CMediaType* pmt)
{
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (vih == nullptr)
        return E_OUTOFMEMORY;
    vih->AvgTimePerFrame = kFrameTime;
    BITMAPINFOHEADER& bih = vih->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = format.width;
    bih.biHeight = format.height;
    bih.biPlanes = 1;
    bih.biSizeImage = static_cast<DWORD>(FrameBytes(format));
    switch (format.format) {
    case PixelFormat::RGB24:
        bih.biBitCount = 24;
        bih.biCompression = BI_RGB;
        break;
    case PixelFormat::RGB32:
        bih.biBitCount = 32;
        bih.biCompression = BI_RGB;
        break;
    case PixelFormat::YUY2:
        bih.biBitCount = 16;
        bih.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
        break;
    case PixelFormat::MJPG:
        bih.biBitCount = 24;
        bih.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
        break;
    }
    // The product is formed in 64 bits because it outgrows 32 at once: 320x240 RGB32 has 307200
    // bytes, times 8 times 10000000, divided by 666666, gives 36864036 bits a second.
    vih->dwBitRate = static_cast<DWORD>(static_cast<LONGLONG>(bih.biSizeImage) * 8 * 10000000 / kFrameTime);
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(SubtypeOf(format.format));
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    // JPEG frames differ in length from picture to picture, so no fixed sample size can be
    // promised for them.
    if (format.format == PixelFormat::MJPG) {
        pmt->SetVariableSize();
    } else {
        pmt->SetSampleSize(bih.biSizeImage);
    }
    return S_OK;
}

// --- the stream

CSimCamStream::CSimCamStream(HRESULT* phr, CSimCamFilter* pFilter, bool preview)
    : CSimLiveStream(NAME("simulated camera stream"), phr, pFilter, preview ? L"Preview" : L"Capture"), m_pCam(pFilter),
      m_preview(preview)
{}

STDMETHODIMP CSimCamStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IAMStreamConfig))
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSimLiveStream::NonDelegatingQueryInterface(riid, ppv);
}

// Builds the list anew on each call, so a geometry set through the property store shows up in the
// next negotiation. Callers hold the state lock, and CurrentGeometry takes m_propertyLock inside
// it; code that holds m_propertyLock must therefore not go on to take the state lock.
std::vector<VideoFormat> CSimCamStream::Formats()
{
    if (m_pCam->Device().sets == 0)
        return m_pCam->Device().formats;
    Geometry g = m_pCam->CurrentGeometry();
    return {{PixelFormat::RGB32, g.width, g.height}};
}

// With m_chosen at 2, position 0 yields formats[2] and position 1 ends the list. The end is
// reported with VFW_S_NO_MORE_ITEMS, which is a success code, so callers have to compare with
// S_OK.
HRESULT CSimCamStream::GetMediaType(int iPosition, CMediaType* pmt)
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (iPosition < 0)
        return E_INVALIDARG;
    std::vector<VideoFormat> formats = Formats();
    // After SetFormat the device offers that format only.
    if (m_chosen >= 0 && m_chosen < static_cast<int>(formats.size())) {
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        return BuildVideoType(formats[m_chosen], pmt);
    }
    if (iPosition >= static_cast<int>(formats.size()))
        return VFW_S_NO_MORE_ITEMS;
    return BuildVideoType(formats[iPosition], pmt);
}

HRESULT CSimCamStream::CheckMediaType(const CMediaType* pmt)
{
    CAutoLock lock(m_pFilter->pStateLock());
    std::vector<VideoFormat> formats = Formats();
    for (size_t i = 0; i < formats.size(); ++i) {
        // A fixed format shuts out the others here as well, so that a peer cannot propose a type
        // which GetMediaType no longer lists.
        if (m_chosen >= 0 && static_cast<int>(i) != m_chosen)
            continue;
        if (SameFormat(formats[i], *pmt))
            return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSimCamStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    // Relies on m_mt, which the base class sets before it negotiates the allocator. The size
    // wanted is the biSizeImage of the agreed type.
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format());
    if (vih == nullptr)
        return E_UNEXPECTED;
    LONG size = static_cast<LONG>(vih->bmiHeader.biSizeImage);
    if (pRequest->cBuffers < 3)
        pRequest->cBuffers = 3;
    if (pRequest->cbBuffer < size)
        pRequest->cbBuffer = size;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CSimCamStream::OnThreadCreate()
{
    // Runs at the start of each streaming thread, so frame numbers, the due time and the count
    // towards remove_after begin again with each run.
    m_counter = 0;
    m_next = 0;
    return S_OK;
}

bool CSimCamStream::FilterRunning() { return m_pCam->IsRunning(); }

HRESULT CSimCamStream::FillBuffer(IMediaSample* pSample)
{
    const VideoDevice& device = m_pCam->Device();
    // A device pulled out stops in the middle of the stream, the way a
    // camera whose cable was unplugged does.
    if (device.remove_after >= 0 && m_counter >= static_cast<uint32_t>(device.remove_after)) {
        // With remove_after at 3, frames 0, 1 and 2 are delivered and the fourth call fails; a
        // negative value means the device is never pulled out. A failure code is returned because
        // S_FALSE would look like a regular end of stream.
        return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    }
    // The first frame waits for the graph's start time, later ones for their turn.
    WaitForStreamTime(m_next, static_cast<DWORD>(kFrameTime / 10000));
    // The connection type holds still while the pin streams; the state lock
    // is not ours to take here, Stop holds it while it waits for this thread.
    const CMediaType& mt = m_mt;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    if (vih == nullptr)
        return E_UNEXPECTED;
    const int width = vih->bmiHeader.biWidth;
    const int height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    // The picture is drawn as RGB32 whatever the connection carries, and the branches below copy
    // or convert it. The buffer is a member so that its memory is reused from frame to frame.
    m_picture.resize(static_cast<size_t>(width) * height * 4);
    DrawTestPicture(m_picture.data(), width, height, m_counter);

    BYTE* out = nullptr;
    HRESULT hr = pSample->GetPointer(&out);
    if (FAILED(hr))
        return hr;
    LONG capacity = pSample->GetSize();
    LONG length = 0;
    if (IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_RGB32)) {
        length = width * height * 4;
        // The raw branches compare the length with the sample's real capacity before they write,
        // since the copy and the converters are not told how large the buffer is.
        if (length > capacity)
            return E_UNEXPECTED;
        std::memcpy(out, m_picture.data(), static_cast<size_t>(length));
    } else if (IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_RGB24)) {
        length = Rgb24FrameSize(width, height);
        if (length > capacity)
            return E_UNEXPECTED;
        Rgb32ToRgb24(m_picture.data(), width, height, out);
    } else if (IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_YUY2)) {
        length = width * height * 2;
        if (length > capacity)
            return E_UNEXPECTED;
        Rgb32ToYuy2(m_picture.data(), width, height, out);
    } else {
        // The picture is stored bottom row first, while a JPEG starts at the top. The encoder
        // therefore begins at the last stored row and steps backwards: at 320x240 it starts at
        // byte 239 * 1280 = 305920 with a stride of -1280.
        mjpeg::JpegFrame frame{m_picture.data() + static_cast<ptrdiff_t>(height - 1) * width * 4,
                               -static_cast<ptrdiff_t>(width) * 4, width, height, 4};
        // The length is known only after encoding, so the frame goes to a vector first and is
        // copied once it is seen to fit.
        std::vector<uint8_t> jpeg;
        if (!mjpeg::JpegEncoder().Encode(frame, mjpeg::JpegQualityFromUnit(mjpeg::kDefaultQuality), &jpeg) ||
            static_cast<LONG>(jpeg.size()) > capacity) {
            return E_FAIL;
        }
        length = static_cast<LONG>(jpeg.size());
        std::memcpy(out, jpeg.data(), jpeg.size());
    }
    pSample->SetActualDataLength(length);

    // Time-stamp with the graph clock at capture, as a capture driver does.
    CRefTime now;
    // StreamTime fails when the graph has no clock; the planned time then serves as the stamp.
    REFERENCE_TIME start = SUCCEEDED(m_pCam->StreamTime(now)) ? now.m_time : m_next;
    REFERENCE_TIME end = start + kFrameTime;
    pSample->SetTime(&start, &end);
    pSample->SetSyncPoint(TRUE);
    pSample->SetDiscontinuity(m_counter == 0);
    // The next frame is due one frame time after the later of plan and actual stamp. A frame
    // planned for 666666 but stamped 2000000 puts the next at 2666666, so a late stream goes on at
    // its normal pace instead of sending a burst to catch up. A frame stamped early keeps to the
    // plan.
    m_next = (m_next > start ? m_next : start) + kFrameTime;
    ++m_counter;
    return S_OK;
}

// Searches the full list, not just the format fixed earlier, so a later call can switch to another
// one. The first match wins. Nothing sets m_chosen back to -1, so a choice outlives disconnecting.
STDMETHODIMP CSimCamStream::SetFormat(AM_MEDIA_TYPE* pmt)
{
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(m_pFilter->pStateLock());
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    std::vector<VideoFormat> formats = Formats();
    for (size_t i = 0; i < formats.size(); ++i) {
        if (!SameFormat(formats[i], *pmt))
            continue;
        // QueryAccept says no with S_FALSE, a success code, hence the comparison with S_OK. The
        // peer is asked before m_chosen changes, so a refusal leaves the earlier choice in force.
        if (IsConnected() && GetConnected()->QueryAccept(pmt) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        // Must be set before Reconnect, because the new negotiation reads m_chosen in GetMediaType
        // and CheckMediaType.
        m_chosen = static_cast<int>(i);
        if (IsConnected() && m_pFilter->GetFilterGraph() != nullptr) {
            m_pFilter->GetFilterGraph()->Reconnect(static_cast<IPin*>(this));
        }
        return S_OK;
    }
    return VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CSimCamStream::GetFormat(AM_MEDIA_TYPE** ppmt)
{
    CheckPointer(ppmt, E_POINTER);
    CMediaType mt;
    // A connected pin reports the type in use, an unconnected one the first type it would offer.
    // "No more items" counts as success, so anything but S_OK is turned into a failure before a
    // type is handed out.
    HRESULT hr = IsConnected() ? mt.Set(m_mt) : GetMediaType(0, &mt);
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    *ppmt = CreateMediaType(&mt);
    return *ppmt == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Counts the full list even after SetFormat has fixed one entry, so the other formats stay visible
// here. The size returned is what the caller must allocate for the pSCC buffer of GetStreamCaps.
STDMETHODIMP CSimCamStream::GetNumberOfCapabilities(int* piCount, int* piSize)
{
    CheckPointer(piCount, E_POINTER);
    CheckPointer(piSize, E_POINTER);
    CAutoLock lock(m_pFilter->pStateLock());
    *piCount = static_cast<int>(Formats().size());
    *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CSimCamStream::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    CheckPointer(ppmt, E_POINTER);
    CheckPointer(pSCC, E_POINTER);
    CAutoLock lock(m_pFilter->pStateLock());
    std::vector<VideoFormat> formats = Formats();
    // S_FALSE marks an index past the end, and neither output is written then. On success the
    // caller owns the media type and has to free it.
    if (iIndex < 0 || iIndex >= static_cast<int>(formats.size()))
        return S_FALSE;
    const VideoFormat& f = formats[iIndex];
    CMediaType mt;
    HRESULT hr = BuildVideoType(f, &mt);
    if (FAILED(hr))
        return hr;
    *ppmt = CreateMediaType(&mt);
    if (*ppmt == nullptr)
        return E_OUTOFMEMORY;
    auto* caps = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(pSCC);
    std::memset(caps, 0, sizeof(*caps));
    caps->guid = FORMAT_VideoInfo;
    // The device neither crops nor scales, so minimum and maximum coincide in size, frame interval
    // and bit rate.
    caps->InputSize = caps->MinCroppingSize = caps->MaxCroppingSize = {f.width, f.height};
    caps->MinOutputSize = caps->MaxOutputSize = {f.width, f.height};
    caps->CropGranularityX = caps->CropGranularityY = 1;
    caps->CropAlignX = caps->CropAlignY = 1;
    caps->OutputGranularityX = caps->OutputGranularityY = 1;
    caps->MinFrameInterval = caps->MaxFrameInterval = kFrameTime;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    caps->MinBitsPerSecond = caps->MaxBitsPerSecond = static_cast<LONG>(vih->dwBitRate);
    return S_OK;
}

STDMETHODIMP CSimCamStream::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_PROP_SET_UNSUPPORTED; }

STDMETHODIMP CSimCamStream::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData, DWORD cbPropData,
                                DWORD* pcbReturned)
{
    if (!IsEqualGUID(guidPropSet, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (dwPropID != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    // The size is reported before the buffer is examined, so a caller whose buffer is missing or
    // too small still learns what is needed.
    if (pcbReturned != nullptr)
        *pcbReturned = sizeof(GUID);
    // A null buffer asks for the size only.
    if (pPropData == nullptr)
        return S_OK;
    if (cbPropData < sizeof(GUID))
        return E_UNEXPECTED;
    *static_cast<GUID*>(pPropData) = m_preview ? PIN_CATEGORY_PREVIEW : PIN_CATEGORY_CAPTURE;
    return S_OK;
}

STDMETHODIMP CSimCamStream::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport)
{
    if (!IsEqualGUID(guidPropSet, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (dwPropID != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (pTypeSupport != nullptr)
        *pTypeSupport = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// --- the filter

CUnknown* CSimCamFilter::Create(int index, LPUNKNOWN pUnk, HRESULT* phr)
{
    // The index comes from the template argument of CreateInstance and is a position in this list,
    // so the order of the list decides which class creates which device.
    std::vector<VideoDevice> devices = VideoDevices();
    if (index < 0 || index >= static_cast<int>(devices.size())) {
        *phr = E_UNEXPECTED;
        return nullptr;
    }
    auto* filter = new (std::nothrow) CSimCamFilter(devices[index], pUnk, phr);
    if (filter == nullptr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CSimCamFilter::CSimCamFilter(const VideoDevice& device, LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(NAME("simulated camera"), pUnk, *device.clsid), m_device(device), m_store(device.sets, device.refused)
{
    // The columns are property, minimum, maximum, step, default and current value; contrast runs
    // from 0 to 100 and starts at its default of 50. The values are only stored and reported, and
    // the picture is drawn without them.
    m_procAmp = {
        {VideoProcAmp_Brightness, -64, 64, 1, 0, 0},  {VideoProcAmp_Contrast, 0, 100, 1, 50, 50},
        {VideoProcAmp_Saturation, 0, 100, 1, 64, 64}, {VideoProcAmp_Sharpness, 0, 7, 1, 2, 2},
        {VideoProcAmp_Gain, 0, 100, 1, 0, 0},
    };
    // The pin adds itself to CSource's list in its base constructor and is deleted from there;
    // m_pStream does not own it.
    m_pStream = new (std::nothrow) CSimCamStream(phr, this, device.preview_only);
    if (m_pStream == nullptr)
        *phr = E_OUTOFMEMORY;
}

STDMETHODIMP CSimCamFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMVideoProcAmp))
        return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
    // Foreign webcams come with their own settings pages.
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages) && m_device.sets == 0) {
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSimCamFilter::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    HRESULT hr = CSource::GetState(dwMSecs, State);
    if (SUCCEEDED(hr) && *State == State_Paused)
        return VFW_S_CANT_CUE;
    return hr;
}

Geometry CSimCamFilter::CurrentGeometry()
{
    CAutoLock lock(&m_propertyLock);
    return m_store.CurrentGeometry();
}

// The instance data is ignored because the same request arrives as property data. The lock keeps a
// change of geometry from being read half done by the pin, which asks for it through
// CurrentGeometry.
STDMETHODIMP CSimCamFilter::Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData, DWORD cbPropData)
{
    CAutoLock lock(&m_propertyLock);
    return m_store.Set(guidPropSet, dwPropID, pPropData, cbPropData);
}

STDMETHODIMP CSimCamFilter::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData, DWORD cbPropData,
                                DWORD* pcbReturned)
{
    CAutoLock lock(&m_propertyLock);
    return m_store.Get(guidPropSet, dwPropID, pPropData, cbPropData, pcbReturned);
}

STDMETHODIMP CSimCamFilter::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport)
{
    CAutoLock lock(&m_propertyLock);
    return m_store.QuerySupported(guidPropSet, dwPropID, pTypeSupport);
}

// Callers hold m_propertyLock while they use the result. The pointer stays valid because the
// vector is filled in the constructor and never grows afterwards.
CSimCamFilter::ProcAmpValue* CSimCamFilter::FindProcAmp(long property)
{
    for (ProcAmpValue& v : m_procAmp) {
        if (v.property == property)
            return &v;
    }
    return nullptr;
}

STDMETHODIMP CSimCamFilter::GetRange(long Property, long* pMin, long* pMax, long* pSteppingDelta, long* pDefault,
                                     long* pCapsFlags)
{
    CheckPointer(pMin, E_POINTER);
    CheckPointer(pMax, E_POINTER);
    CheckPointer(pSteppingDelta, E_POINTER);
    CheckPointer(pDefault, E_POINTER);
    CheckPointer(pCapsFlags, E_POINTER);
    CAutoLock lock(&m_propertyLock);
    const ProcAmpValue* v = FindProcAmp(Property);
    if (v == nullptr)
        return E_PROP_ID_UNSUPPORTED;
    *pMin = v->min;
    *pMax = v->max;
    *pSteppingDelta = v->step;
    *pDefault = v->initial;
    *pCapsFlags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

STDMETHODIMP CSimCamFilter::Set(long Property, long lValue, long Flags)
{
    CAutoLock lock(&m_propertyLock);
    ProcAmpValue* v = FindProcAmp(Property);
    if (v == nullptr)
        return E_PROP_ID_UNSUPPORTED;
    // Manual must be the only flag, so a request for automatic control is refused. Brightness
    // accepts -64 and refuses -65, leaving the old value. The step is not checked; it is 1 for
    // every control, so any whole number in range fits.
    if (Flags != VideoProcAmp_Flags_Manual || lValue < v->min || lValue > v->max)
        return E_INVALIDARG;
    v->value = lValue;
    return S_OK;
}

STDMETHODIMP CSimCamFilter::Get(long Property, long* lValue, long* Flags)
{
    CheckPointer(lValue, E_POINTER);
    CheckPointer(Flags, E_POINTER);
    CAutoLock lock(&m_propertyLock);
    const ProcAmpValue* v = FindProcAmp(Property);
    if (v == nullptr)
        return E_PROP_ID_UNSUPPORTED;
    *lValue = v->value;
    *Flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

STDMETHODIMP CSimCamFilter::GetPages(CAUUID* pPages)
{
    CheckPointer(pPages, E_POINTER);
    const ULONG count = sizeof(kPages) / sizeof(kPages[0]);
    // The caller frees the array with CoTaskMemFree, so it has to come from the COM task
    // allocator. If that fails, the count is set to 0 to go with the null pointer.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(kPages)));
    if (pPages->pElems == nullptr) {
        pPages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    std::memcpy(pPages->pElems, kPages, sizeof(kPages));
    pPages->cElems = count;
    return S_OK;
}

}  // namespace simcap
