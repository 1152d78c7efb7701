/*
 * Writes a multiplexer's output to a file as a DirectShow filter with one input pin. Bytes arrive
 * either as media samples through Receive or through the pin's IStream methods, and both ways end
 * in WriteAt, sharing one file handle and m_Position. m_FileLock guards those two, while m_Lock
 * guards the filter state and file name; where both are needed, m_Lock is taken first. A name must
 * be set before Pause, which opens the file, and the file outlives Stop.
 */
#include "FileWriter_win.h"

#include <cstring>
#include <cwchar>
#include <new>

// --- CFileWriterInputPin

CFileWriterInputPin::CFileWriterInputPin(CFileWriter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(NAME("file writer input"), pFilter, pLock, phr, L"in"), m_pWriter(pFilter)
{}

// Offering IStream on the pin lets a multiplexer go back and rewrite earlier bytes, such as a
// header. ISequentialStream is a base of IStream, so one pointer answers both requests.
STDMETHODIMP CFileWriterInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream)) {
        return GetInterface(static_cast<IStream*>(this), ppv);
    }
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Whatever a multiplexer sends is bytes of the file.
HRESULT CFileWriterInputPin::CheckMediaType(const CMediaType*) { return S_OK; }

STDMETHODIMP CFileWriterInputPin::Receive(IMediaSample* pSample)
{
    // The base class checks the state and flushing first; any result but S_OK, including S_FALSE,
    // goes back with nothing written.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    if (FAILED(hr = pSample->GetPointer(&data)))
        return hr;
    LONG length = pSample->GetActualDataLength();
    REFERENCE_TIME start = 0, end = 0;
    ULONGLONG offset;
    // The start time is a byte offset, not a clock time: a sample with start 4096 is written at
    // byte 4096. A sample without a usable time continues at m_Position. The end time is not used,
    // as the length comes from the sample.
    if (SUCCEEDED(pSample->GetTime(&start, &end)) && start >= 0) {
        offset = static_cast<ULONGLONG>(start);
    } else {
        CAutoLock lock(&m_pWriter->m_FileLock);
        offset = m_pWriter->m_Position;
    }
    ULONG written = 0;
    hr = m_pWriter->WriteAt(offset, data, static_cast<ULONG>(length), &written);
    // A short write counts too, since WriteAt reports it as a failure code. The flag makes the
    // base class refuse later samples, and the event asks the graph to stop.
    if (FAILED(hr)) {
        m_bRunTimeError = true;
        m_pWriter->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    return hr;
}

STDMETHODIMP CFileWriterInputPin::EndOfStream()
{
    // An end of stream that arrives while the pin is stopped or flushing must not count as the end
    // of the file.
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pWriter->EndOfStream();
}

STDMETHODIMP CFileWriterInputPin::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    CAutoLock lock(&m_pWriter->m_FileLock);
    if (m_pWriter->m_hFile == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(m_pWriter->m_Position);
    DWORD got = 0;
    // The system's file pointer is set before each read, because writes and SetSize move it as
    // well.
    if (!SetFilePointerEx(m_pWriter->m_hFile, at, nullptr, FILE_BEGIN) ||
        !ReadFile(m_pWriter->m_hFile, pv, cb, &got, nullptr)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    m_pWriter->m_Position += got;
    if (pcbRead != nullptr)
        *pcbRead = got;
    // A short read is not an error: asking for 100 bytes with 40 left returns 40, advances
    // m_Position by 40 and gives S_FALSE.
    return got == cb ? S_OK : S_FALSE;
}

STDMETHODIMP CFileWriterInputPin::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    // Holding the lock here keeps m_Position from changing before WriteAt uses it. WriteAt takes
    // the same lock again, which one thread may do with a CCritSec.
    CAutoLock lock(&m_pWriter->m_FileLock);
    ULONG written = 0;
    HRESULT hr = m_pWriter->WriteAt(m_pWriter->m_Position, pv, cb, &written);
    if (pcbWritten != nullptr)
        *pcbWritten = written;
    return hr;
}

// Changes m_Position alone, so a target past the end is accepted and the file grows only when
// something is written there. With a size of 1000, moving -8 from the end gives 992. A negative
// target is refused and the old position stays.
STDMETHODIMP CFileWriterInputPin::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    CAutoLock lock(&m_pWriter->m_FileLock);
    LONGLONG base = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET: break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_pWriter->m_Position); break;
    case STREAM_SEEK_END: {
        LARGE_INTEGER size;
        if (m_pWriter->m_hFile == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_pWriter->m_hFile, &size)) {
            return E_UNEXPECTED;
        }
        base = size.QuadPart;
        break;
    }
    default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = base + dlibMove.QuadPart;
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    m_pWriter->m_Position = static_cast<ULONGLONG>(target);
    if (plibNewPosition != nullptr)
        plibNewPosition->QuadPart = m_pWriter->m_Position;
    return S_OK;
}

// m_Position keeps its value, even if it now lies past the end. The moved file pointer does not
// matter, because Read and WriteAt set it again.
STDMETHODIMP CFileWriterInputPin::SetSize(ULARGE_INTEGER libNewSize)
{
    CAutoLock lock(&m_pWriter->m_FileLock);
    if (m_pWriter->m_hFile == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(libNewSize.QuadPart);
    if (!SetFilePointerEx(m_pWriter->m_hFile, at, nullptr, FILE_BEGIN) || !SetEndOfFile(m_pWriter->m_hFile)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return S_OK;
}

STDMETHODIMP CFileWriterInputPin::Commit(DWORD)
{
    CAutoLock lock(&m_pWriter->m_FileLock);
    if (m_pWriter->m_hFile == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    FlushFileBuffers(m_pWriter->m_hFile);
    return S_OK;
}

STDMETHODIMP CFileWriterInputPin::Stat(STATSTG* pstatstg, DWORD)
{
    CheckPointer(pstatstg, E_POINTER);
    CAutoLock lock(&m_pWriter->m_FileLock);
    // Clearing the structure leaves the name null, so the caller has none to free, and the size
    // stays 0 while no file is open.
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    pstatstg->type = STGTY_STREAM;
    LARGE_INTEGER size;
    if (m_pWriter->m_hFile != INVALID_HANDLE_VALUE && GetFileSizeEx(m_pWriter->m_hFile, &size)) {
        pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    }
    return S_OK;
}

// --- CFileWriter

CFileWriter::CFileWriter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(NAME("File Writer"), pUnk, &m_Lock, CLSID_FileWriter)
{
    m_pPin = new (std::nothrow) CFileWriterInputPin(this, &m_Lock, phr);
    if (m_pPin == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
}

CFileWriter::~CFileWriter()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    delete m_pPin;
    delete[] m_pFileName;
}

CUnknown* WINAPI CFileWriter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    // The pin's constructor also reports through phr, so a returned object can still carry a
    // failure that the caller must check.
    auto* writer = new (std::nothrow) CFileWriter(pUnk, phr);
    if (writer == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return writer;
}

STDMETHODIMP CFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IFileSinkFilter) || IsEqualIID(riid, IID_IFileSinkFilter2)) {
        return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Every write goes through here. It leaves m_Position just after the written bytes, so 512 bytes
// at offset 4096 give 4608, and the next sequential write continues there. When a system call
// fails m_Position is unchanged. The written pointer must not be null.
HRESULT CFileWriter::WriteAt(ULONGLONG offset, const void* data, ULONG size, ULONG* written)
{
    CAutoLock lock(&m_FileLock);
    *written = 0;
    if (m_hFile == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD done = 0;
    if (!SetFilePointerEx(m_hFile, at, nullptr, FILE_BEGIN) || !WriteFile(m_hFile, data, size, &done, nullptr)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    *written = done;
    m_Position = offset + done;
    // A partly completed write is reported as a full disk, although the bytes that did arrive are
    // counted in m_Position.
    return done == size ? S_OK : STG_E_MEDIUMFULL;
}

STDMETHODIMP CFileWriter::Pause()
{
    CAutoLock lock(&m_Lock);
    // The file is opened only when leaving the stopped state; pausing a running filter keeps the
    // file and its position.
    if (m_State == State_Stopped) {
        if (m_pFileName == nullptr)
            return E_UNEXPECTED;
        // The handle kept since the last Stop shares the file for reading only, so opening the
        // same file again for writing would fail while it exists.
        CloseFile();
        CAutoLock file(&m_FileLock);
        // With the overwrite flag the old content is dropped. Otherwise it is kept and writing
        // starts at byte 0, so old bytes beyond the new data remain.
        DWORD disposition = (m_dwMode & AM_FILE_OVERWRITE) ? CREATE_ALWAYS : OPEN_ALWAYS;
        m_hFile = CreateFileW(m_pFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_hFile == INVALID_HANDLE_VALUE)
            return HRESULT_FROM_WIN32(GetLastError());
        m_Position = 0;
        // Clearing both flags lets the new run signal its own completion.
        m_bEOS = FALSE;
        m_bEOSDelivered = FALSE;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CFileWriter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_Lock);
    HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr))
        return hr;
    // An unconnected writer, or one whose stream already ended, is done.
    if ((!m_pPin->IsConnected() || m_bEOS) && !m_bEOSDelivered) {
        m_bEOSDelivered = TRUE;
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return S_OK;
}

// The file stays open after Stop: the graph stops the writer before the
// multiplexer, which then writes its index through our IStream. Every
// write has reached the file by then; the handle goes at the next Pause,
// a new file name, or the filter's end.
STDMETHODIMP CFileWriter::Stop()
{
    CAutoLock lock(&m_Lock);
    return CBaseFilter::Stop();
}

// Resetting the handle makes a second call harmless and lets the stream methods that need a file
// detect that none is open.
void CFileWriter::CloseFile()
{
    CAutoLock file(&m_FileLock);
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

// Completion is signalled only while running. If the end arrives during pause, m_bEOS remembers it
// and Run sends the event; m_bEOSDelivered keeps the two from both sending it.
HRESULT CFileWriter::EndOfStream()
{
    CAutoLock lock(&m_Lock);
    m_bEOS = TRUE;
    if (m_State == State_Running && !m_bEOSDelivered) {
        m_bEOSDelivered = TRUE;
        return NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return S_OK;
}

STDMETHODIMP CFileWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    CheckPointer(pszFileName, E_POINTER);
    size_t length = wcslen(pszFileName);
    // The longest accepted name has 32766 characters, which leaves room for the terminator within
    // 32767.
    if (length == 0 || length >= 32767)
        return E_INVALIDARG;
    CAutoLock lock(&m_Lock);
    if (m_State != State_Stopped)
        return VFW_E_WRONG_STATE;
    // The copy is made before anything is released, so running out of memory keeps the old name
    // and the open file.
    auto* copy = new (std::nothrow) WCHAR[length + 1];
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(copy, pszFileName, (length + 1) * sizeof(WCHAR));
    // The file left open by Stop belongs to the old name. From here on the pin's stream cannot
    // write until the next Pause opens the new file.
    CloseFile();
    delete[] m_pFileName;
    m_pFileName = copy;
    return S_OK;
}

STDMETHODIMP CFileWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    CheckPointer(ppszFileName, E_POINTER);
    CAutoLock lock(&m_Lock);
    *ppszFileName = nullptr;
    if (pmt != nullptr) {
        std::memset(pmt, 0, sizeof(*pmt));
        pmt->majortype = MEDIATYPE_Stream;
    }
    // Having no name yet is a success with a null pointer, so callers must check the pointer as
    // well as the result. A returned name is the caller's to release with CoTaskMemFree.
    if (m_pFileName == nullptr)
        return S_OK;
    size_t bytes = (wcslen(m_pFileName) + 1) * sizeof(WCHAR);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*ppszFileName == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*ppszFileName, m_pFileName, bytes);
    return S_OK;
}

STDMETHODIMP CFileWriter::SetMode(DWORD dwFlags)
{
    // Any flag other than overwrite is refused and the old mode stays. A new mode takes effect
    // when Pause next opens the file, not on one already open.
    if (dwFlags & ~static_cast<DWORD>(AM_FILE_OVERWRITE))
        return E_INVALIDARG;
    CAutoLock lock(&m_Lock);
    m_dwMode = dwFlags;
    return S_OK;
}

STDMETHODIMP CFileWriter::GetMode(DWORD* pdwFlags)
{
    CheckPointer(pdwFlags, E_POINTER);
    *pdwFlags = m_dwMode;
    return S_OK;
}
