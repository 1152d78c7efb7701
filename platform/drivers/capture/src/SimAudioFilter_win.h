// A simulated sound capture device: one input pin per line, each with
// its mixer control, and one output pin of 16-bit stereo PCM at 44.1 kHz
// carrying a sine tone time-stamped from the graph clock.
#pragma once

#include <streams.h>

#include <vector>

#include "platform/drivers/capture/SimDevices.h"
#include "SimLiveStream_win.h"

namespace simcap {

class CSimAudioFilter;

// An input line: it takes no connection (the sound comes from the
// device), it only names the line and carries its level.
class CSimAudioLine : public CBaseInputPin, public IAMAudioInputMixer {
public:
    CSimAudioLine(CSimAudioFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    STDMETHODIMP put_Enable(BOOL fEnable) override;
    STDMETHODIMP get_Enable(BOOL* pfEnable) override;
    STDMETHODIMP put_Mono(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Mono(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_MixLevel(double Level) override;
    STDMETHODIMP get_MixLevel(double* pLevel) override;
    STDMETHODIMP put_Pan(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Pan(double*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Loudness(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Loudness(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Treble(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Treble(double*) override { return E_NOTIMPL; }
    STDMETHODIMP get_TrebleRange(double*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Bass(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Bass(double*) override { return E_NOTIMPL; }
    STDMETHODIMP get_BassRange(double*) override { return E_NOTIMPL; }

private:
    CCritSec m_levelLock;
    double m_level = 1.0;
    BOOL m_enabled = FALSE;
};

class CSimAudioStream : public CSimLiveStream {
public:
    CSimAudioStream(HRESULT* phr, CSimAudioFilter* pFilter);

    HRESULT GetMediaType(CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT OnThreadCreate() override;
    using CSourceStream::GetMediaType;

protected:
    bool FilterRunning() override;

private:
    CSimAudioFilter* m_pAudio;
    LONGLONG m_frames = 0;  // sample frames delivered
    int m_buffers = 0;
};

class CSimAudioFilter : public CSource {
public:
    template <int Index>
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
    {
        return Create(Index, pUnk, phr);
    }
    static CUnknown* Create(int index, LPUNKNOWN pUnk, HRESULT* phr);

    CSimAudioFilter(const AudioDevice& device, LPUNKNOWN pUnk, HRESULT* phr);
    ~CSimAudioFilter() override;

    // The lines first, then the output.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

    const AudioDevice& Device() const { return m_device; }
    bool IsRunning() const { return m_State == State_Running; }

private:
    AudioDevice m_device;
    std::vector<CSimAudioLine*> m_lines;
    CSimAudioStream* m_pStream = nullptr;
};

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBufferFrames = kSampleRate / 10;  // 100 ms a buffer

}  // namespace simcap
