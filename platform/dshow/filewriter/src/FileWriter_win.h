// A file writer filter: the sink behind an AVI multiplexer. Wine 8's own
// file writer offers neither IFileSinkFilter2 nor the IStream on its input
// pin through which Wine's multiplexer writes, so the suite registers this
// one under CLSID_FileWriter in its prefixes.
#pragma once

#include <streams.h>

class CFileWriter;

// Takes samples (written at the byte offset in their start time, or at
// the current position without one) and IStream writes.
class CFileWriterInputPin : public CBaseInputPin, public IStream {
public:
    CFileWriterInputPin(CFileWriter* pFilter, CCritSec* pLock, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;

    // IStream, over the open file.
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    CFileWriter* m_pWriter;
};

class CFileWriter : public CBaseFilter, public IFileSinkFilter2, public IAMFilterMiscFlags {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    ~CFileWriter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // IFileSinkFilter2
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP SetMode(DWORD dwFlags) override;
    STDMETHODIMP GetMode(DWORD* pdwFlags) override;

    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

private:
    friend class CFileWriterInputPin;
    explicit CFileWriter(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT WriteAt(ULONGLONG offset, const void* data, ULONG size, ULONG* written);
    HRESULT EndOfStream();
    void CloseFile();

    CCritSec m_Lock;      // filter state
    CCritSec m_FileLock;  // the file and its position
    CFileWriterInputPin* m_pPin = nullptr;
    WCHAR* m_pFileName = nullptr;
    DWORD m_dwMode = 0;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    ULONGLONG m_Position = 0;
    BOOL m_bEOS = FALSE;
    BOOL m_bEOSDelivered = FALSE;
};
