/*
 * Generates a numbered sequence of test pictures through the CSourceStream worker thread. The
 * stream takes size, frame count, timing and live mode from its parent's settings, so these should
 * be set before connecting and left alone while streaming. The worker resets the frame counter
 * when it starts, FillBuffer draws a frame and advances it, and reaching the frame count ends the
 * stream. A live source holds the loop back until the filter runs.
 */
#include <streams.h>

#include <initguid.h>

#include "TestSource_win.h"

#include <new>

void FillTestFrame(BYTE* bits, int width, int height, int index)
{
    for (int y = 0; y < height; ++y) {
        // Bottom-up: the top row as seen is the last one stored.
        BYTE* row = bits + static_cast<ptrdiff_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            // Scales the column to 0..255; at width 320, x = 160 gives 160 * 255 / 319 = 127. The
            // test for a width of 1 avoids a division by zero.
            row[x * 4 + 0] = static_cast<BYTE>(x * 255 / (width > 1 ? width - 1 : 1));
            row[x * 4 + 1] = static_cast<BYTE>(y * 255 / (height > 1 ? height - 1 : 1));
            row[x * 4 + 2] = static_cast<BYTE>(index);
            row[x * 4 + 3] = 0;
        }
    }
}

CTestStream::CTestStream(HRESULT* phr, CTestSource* pParent)
    : CSourceStream(NAME("test stream"), phr, pParent, L"Capture"), m_pSource(pParent)
{}

HRESULT CTestStream::GetMediaType(CMediaType* pMediaType)
{
    const TestSourceSettings& s = m_pSource->settings;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (vih == nullptr)
        return E_OUTOFMEMORY;
    vih->AvgTimePerFrame = s.frame_time;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = s.width;
    vih->bmiHeader.biHeight = s.height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 32;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(s.width * s.height * 4);
    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetSubtype(&MEDIASUBTYPE_RGB32);
    pMediaType->SetFormatType(&FORMAT_VideoInfo);
    pMediaType->SetTemporalCompression(FALSE);
    pMediaType->SetSampleSize(vih->bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT CTestStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    const TestSourceSettings& s = m_pSource->settings;
    if (pRequest->cBuffers < 2)
        pRequest->cBuffers = 2;
    LONG size = s.width * s.height * 4;
    if (pRequest->cbBuffer < size)
        pRequest->cbBuffer = size;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed with less than was asked, so the granted size is checked too.
    return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CTestStream::OnThreadCreate()
{
    // Active makes a new thread at each start from stopped, so the pictures begin again at frame
    // 0.
    m_iFrame = 0;
    return S_OK;
}

HRESULT CTestStream::DoBufferProcessingLoop()
{
    if (m_pSource->settings.live) {
        // Wait for Run; a stop request ends the wait and is left for ThreadProc.
        while (!m_pSource->IsRunning()) {
            Command com;
            if (CheckRequest(&com)) {
                if (com != CMD_PAUSE && com != CMD_RUN)
                    return S_FALSE;
                // Answered here, since the sender waits for the reply while this loop keeps
                // polling.
                Reply(S_OK);
            }
            Sleep(1);
        }
    }
    return CSourceStream::DoBufferProcessingLoop();
}

HRESULT CTestStream::FillBuffer(IMediaSample* pSample)
{
    const TestSourceSettings& s = m_pSource->settings;
    if (m_iFrame >= s.frames)
        return S_FALSE;
    BYTE* bits = nullptr;
    HRESULT hr = pSample->GetPointer(&bits);
    if (FAILED(hr))
        return hr;
    FillTestFrame(bits, s.width, s.height, m_iFrame);
    LONG size = s.width * s.height * 4;
    pSample->SetActualDataLength(m_iFrame == s.short_frame ? size / 2 : size);
    if (s.timestamps) {
        // At 400000 units a frame, frame 3 runs from 1200000 to 1600000, that is 0.12 to 0.16
        // seconds.
        REFERENCE_TIME start = m_iFrame * s.frame_time;
        REFERENCE_TIME end = start + s.frame_time;
        pSample->SetTime(&start, &end);
    }
    pSample->SetSyncPoint(TRUE);
    ++m_iFrame;
    return S_OK;
}

CTestSource::CTestSource(LPUNKNOWN pUnk, HRESULT* phr) : CSource(NAME("test source"), pUnk, CLSID_DShowTestSource)
{
    // The stream enters itself in the CSource table, and the CSource destructor deletes it;
    // m_pStream owns nothing.
    m_pStream = new (std::nothrow) CTestStream(phr, this);
    if (m_pStream == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
}

STDMETHODIMP CTestSource::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    HRESULT hr = CSource::GetState(dwMSecs, State);
    // A success code that tells the graph not to wait for a first sample in the paused state.
    if (SUCCEEDED(hr) && settings.live && *State == State_Paused)
        return VFW_S_CANT_CUE;
    return hr;
}

CUnknown* WINAPI CTestSource::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    auto* source = new (std::nothrow) CTestSource(pUnk, phr);
    if (source == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return source;
}
