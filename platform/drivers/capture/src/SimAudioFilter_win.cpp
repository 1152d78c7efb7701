/*
 * Produces a 440 Hz tone as if a sound device were recording it, and shows the device's input
 * lines as pins that carry settings rather than sound. Create picks the device by index, and the
 * filter's constructor builds the line pins and then the output stream. On the streaming thread
 * OnThreadCreate zeroes the counters, then FillBuffer waits, synthesises, stamps and counts one
 * buffer per call until the device's limit, if it has one, ends the stream. Line settings sit
 * behind a lock of their own and do not reach the tone.
 */
#include "SimAudioFilter_win.h"

#include <cmath>
#include <new>

namespace simcap {

// --- input lines

CSimAudioLine::CSimAudioLine(CSimAudioFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(NAME("simulated audio line"), pFilter, pLock, phr, pName)
{}

STDMETHODIMP CSimAudioLine::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IAMAudioInputMixer))
        return GetInterface(static_cast<IAMAudioInputMixer*>(this), ppv);
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSimAudioLine::CheckMediaType(const CMediaType* pmt)
{
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_AnalogAudio) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CSimAudioLine::put_Enable(BOOL fEnable)
{
    CAutoLock lock(&m_levelLock);
    m_enabled = fEnable;
    return S_OK;
}

STDMETHODIMP CSimAudioLine::get_Enable(BOOL* pfEnable)
{
    CheckPointer(pfEnable, E_POINTER);
    CAutoLock lock(&m_levelLock);
    *pfEnable = m_enabled;
    return S_OK;
}

// The range test is written as a negated "inside" test so that NaN, which fails both comparisons,
// is refused too. A refused level leaves the stored one as it was.
STDMETHODIMP CSimAudioLine::put_MixLevel(double Level)
{
    // AMF_AUTOMATICGAIN (-1) is the one level outside 0..1 a mixer takes.
    if (!(Level >= 0.0 && Level <= 1.0) && Level != AMF_AUTOMATICGAIN)
        return E_INVALIDARG;
    CAutoLock lock(&m_levelLock);
    m_level = Level;
    return S_OK;
}

STDMETHODIMP CSimAudioLine::get_MixLevel(double* pLevel)
{
    CheckPointer(pLevel, E_POINTER);
    CAutoLock lock(&m_levelLock);
    *pLevel = m_level;
    return S_OK;
}

// --- output

CSimAudioStream::CSimAudioStream(HRESULT* phr, CSimAudioFilter* pFilter)
    : CSimLiveStream(NAME("simulated audio stream"), phr, pFilter, L"Capture"), m_pAudio(pFilter)
{}

HRESULT CSimAudioStream::GetMediaType(CMediaType* pmt)
{
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (wfx == nullptr)
        return E_OUTOFMEMORY;
    wfx->wFormatTag = WAVE_FORMAT_PCM;
    wfx->nChannels = kChannels;
    wfx->nSamplesPerSec = kSampleRate;
    wfx->wBitsPerSample = 16;
    wfx->nBlockAlign = kChannels * 2;
    wfx->nAvgBytesPerSec = kSampleRate * wfx->nBlockAlign;
    wfx->cbSize = 0;
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(wfx->nBlockAlign);
    return S_OK;
}

HRESULT CSimAudioStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    // 4410 frames of 2 channels and 2 bytes make 17640 bytes. FillBuffer writes that much without
    // asking the sample for its size, so an allocator that grants less has to fail the connection
    // here.
    const LONG size = kBufferFrames * kChannels * 2;
    if (pRequest->cBuffers < 4)
        pRequest->cBuffers = 4;
    if (pRequest->cbBuffer < size)
        pRequest->cbBuffer = size;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CSimAudioStream::OnThreadCreate()
{
    m_frames = 0;
    m_buffers = 0;
    return S_OK;
}

bool CSimAudioStream::FilterRunning() { return m_pAudio->IsRunning(); }

HRESULT CSimAudioStream::FillBuffer(IMediaSample* pSample)
{
    // A device told to deliver a fixed amount ends its stream after it, so
    // that a recording graph can be stopped without a sample in flight.
    const int limit = m_pAudio->Device().buffers;
    // A negative limit means endless sound, and 0 ends the stream before the first buffer. S_FALSE
    // is the orderly end of a stream for CSourceStream, not an error.
    if (limit >= 0 && m_buffers >= limit)
        return S_FALSE;
    // Both times come from the running frame total, so rounding never adds up and one buffer ends
    // exactly where the next begins. The second buffer runs from 4410 * 10000000 / 44100 = 1000000
    // (100 ms) to 2000000.
    const REFERENCE_TIME start = m_frames * 10000000 / kSampleRate;
    const REFERENCE_TIME end = (m_frames + kBufferFrames) * 10000000 / kSampleRate;
    // Sound is captured in real time: the buffer is ready when its last
    // sample has been heard.
    WaitForStreamTime(end, 0);
    BYTE* bits = nullptr;
    HRESULT hr = pSample->GetPointer(&bits);
    if (FAILED(hr))
        return hr;
    auto* pcm = reinterpret_cast<short*>(bits);
    for (int i = 0; i < kBufferFrames; ++i) {
        // Time counts from the start of the stream, not of the buffer, which keeps the sine free
        // of jumps at buffer borders.
        double t = static_cast<double>(m_frames + i) / kSampleRate;
        auto value = static_cast<short>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
        pcm[i * 2] = pcm[i * 2 + 1] = value;
    }
    pSample->SetActualDataLength(kBufferFrames * kChannels * 2);
    REFERENCE_TIME s = start, e = end;
    pSample->SetTime(&s, &e);
    pSample->SetSyncPoint(TRUE);
    m_frames += kBufferFrames;
    ++m_buffers;
    return S_OK;
}

// --- the filter

CUnknown* CSimAudioFilter::Create(int index, LPUNKNOWN pUnk, HRESULT* phr)
{
    std::vector<AudioDevice> devices = AudioDevices();
    if (index < 0 || index >= static_cast<int>(devices.size())) {
        *phr = E_UNEXPECTED;
        return nullptr;
    }
    auto* filter = new (std::nothrow) CSimAudioFilter(devices[index], pUnk, phr);
    if (filter == nullptr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CSimAudioFilter::CSimAudioFilter(const AudioDevice& device, LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(NAME("simulated audio device"), pUnk, *device.clsid), m_device(device)
{
    // The line pins do not enter CSource's own pin list, so this filter keeps them in m_lines and
    // counts, hands out and deletes them itself.
    for (const std::wstring& name : m_device.lines) {
        auto* line = new (std::nothrow) CSimAudioLine(this, &m_cStateLock, phr, name.c_str());
        if (line == nullptr) {
            *phr = E_OUTOFMEMORY;
            return;
        }
        m_lines.push_back(line);
    }
    m_pStream = new (std::nothrow) CSimAudioStream(phr, this);
    if (m_pStream == nullptr)
        *phr = E_OUTOFMEMORY;
}

CSimAudioFilter::~CSimAudioFilter()
{
    // Only the lines are deleted here. The output stream registered itself with CSource when it
    // was built, and CSource deletes it.
    for (CSimAudioLine* line : m_lines)
        delete line;
}

int CSimAudioFilter::GetPinCount() { return static_cast<int>(m_lines.size()) + CSource::GetPinCount(); }

CBasePin* CSimAudioFilter::GetPin(int n)
{
    if (n < 0)
        return nullptr;
    if (n < static_cast<int>(m_lines.size()))
        return m_lines[n];
    // With two lines, pins 0 and 1 are the lines and pin 2 becomes pin 0 of CSource, the output.
    return CSource::GetPin(n - static_cast<int>(m_lines.size()));
}

STDMETHODIMP CSimAudioFilter::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    HRESULT hr = CSource::GetState(dwMSecs, State);
    // VFW_S_CANT_CUE is a success code that tells the graph not to wait for data from this filter
    // while paused.
    if (SUCCEEDED(hr) && *State == State_Paused)
        return VFW_S_CANT_CUE;
    return hr;
}

}  // namespace simcap
