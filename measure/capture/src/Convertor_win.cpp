// The recorder and its DirectShow graph: push source, optional MJPEG
// compressor, AVI multiplexer and file writer, and a sound stream in live
// mode when a compressor is found.
#include "measure/capture/Convertor.h"

#include <cwchar>
#include <cwctype>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ConvertorImpl_win.h"
#include "device/image/SablonImage.h"

namespace {

void DefaultMessage(const wchar_t* text) { MessageBoxW(nullptr, text, nullptr, MB_ICONERROR); }

// Not null: SetRecorderMessageFunction puts the default back for a null, so the code below calls
// it unchecked.
RecorderMessageFunction g_message = DefaultMessage;

template <class T>
void SafeRelease(T*& p)
{
    if (p != nullptr)
        p->Release();
    // Clearing the pointer lets ReleaseGraph and OnReset run repeatedly without releasing twice.
    p = nullptr;
}

// The caller owns the copy and frees it with delete[]. The text must not be null; the result is
// null when memory runs out.
wchar_t* CopyText(const wchar_t* text)
{
    size_t n = wcslen(text) + 1;
    auto* copy = new (std::nothrow) wchar_t[n];
    if (copy != nullptr)
        wmemcpy(copy, text, n);
    return copy;
}

// The first pin of the filter with that direction (one reference), or null.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION dir)
{
    IEnumPins* pins = nullptr;
    if (filter == nullptr || FAILED(filter->EnumPins(&pins)) || pins == nullptr)
        return nullptr;
    IPin* pin = nullptr;
    IPin* found = nullptr;
    // Next hands over one reference per pin: the match keeps it for the caller, the others are
    // released at once.
    while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) {
            found = pin;
        } else {
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

bool IsConnected(IPin* pin)
{
    IPin* peer = nullptr;
    // ConnectedTo adds a reference to the peer, which is dropped here since just its existence
    // matters.
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr) {
        peer->Release();
        return true;
    }
    return false;
}

// Connects an output pin to the first free input of the filter that takes it.
// `error` receives the last refusal (or E_FAIL when no input was free).
bool ConnectToFilter(IGraphBuilder* graph, IPin* out, IBaseFilter* filter, HRESULT* error = nullptr)
{
    // Set before the first test, so that the early returns and a filter without a free input
    // report a failure too.
    if (error != nullptr)
        *error = E_FAIL;
    if (out == nullptr || filter == nullptr || IsConnected(out))
        return false;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || pins == nullptr)
        return false;
    bool connected = false;
    IPin* pin = nullptr;
    while (!connected && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_INPUT && !IsConnected(pin)) {
            // The graph may put converting filters of its own between the two pins, so success
            // does not mean they touch directly.
            const HRESULT hr = graph->Connect(out, pin);
            connected = SUCCEEDED(hr);
            if (!connected && error != nullptr)
                *error = hr;
        }
        pin->Release();
    }
    pins->Release();
    return connected;
}

// Why a step failed, for a message: the system's text for the error when it
// has one, and the error's number.
std::wstring ErrorReason(HRESULT hr)
{
    wchar_t number[32];
    std::swprintf(number, 32, L"0x%08lX", static_cast<unsigned long>(hr));
    std::wstring reason;
    if (hr == REGDB_E_CLASSNOTREG) {
        reason = L"the class is not registered";
    } else if (hr == VFW_E_CANNOT_CONNECT || hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == VFW_E_TYPE_NOT_ACCEPTED) {
        reason = L"the filters agree on no media type";
    } else {
        wchar_t* text = nullptr;
        // The system allocates the text, hence the pointer's address passed as a buffer and the
        // LocalFree. Inserts are ignored because no arguments are supplied for them.
        if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) != 0 &&
            text != nullptr) {
            reason = text;
            LocalFree(text);
            // System texts end in a period and a line break, which would spoil the sentence
            // ReportFailure builds: "Access is denied." becomes "Access is denied, 0x80070005".
            while (!reason.empty() && (std::iswspace(reason.back()) || reason.back() == L'.'))
                reason.pop_back();
        }
    }
    return reason.empty() ? std::wstring(L"error ") + number : reason + L", " + number;
}

// The in-process server that provides one of the recorder's own filters.
const wchar_t* ServerOf(const wchar_t* filter)
{
    // These names must match the ones BuildChain gives its filters, because it stores them as the
    // error subject that is looked up here.
    if (wcscmp(filter, L"File Writer") == 0)
        return L"filewriter.dll";
    if (wcscmp(filter, L"MJpeg Encoder") == 0)
        return L"mjpgenc.dll";
    return nullptr;
}

// The first sound compressor whose device name mentions ADPCM.
IBaseFilter* FindSoundCompressor()
{
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices)))) {
        return nullptr;
    }
    IEnumMoniker* monikers = nullptr;
    IBaseFilter* found = nullptr;
    // An empty category gives S_FALSE and no enumerator, so the test is for S_OK and not just for
    // success.
    if (devices->CreateClassEnumerator(CLSID_AudioCompressorCategory, &monikers, 0) == S_OK && monikers != nullptr) {
        IMoniker* moniker = nullptr;
        while (found == nullptr && monikers->Next(1, &moniker, nullptr) == S_OK) {
            LPOLESTR name = nullptr;
            if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name)) && name != nullptr) {
                std::wstring lower(name);
                for (wchar_t& c : lower)
                    c = static_cast<wchar_t>(towlower(c));
                // Compared in lower case, so "ADPCM" and "adpcm" both match. If the device cannot
                // be bound, found stays null and the search goes on.
                if (lower.find(L"adpcm") != std::wstring::npos) {
                    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&found));
                }
                CoTaskMemFree(name);
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
    return found;
}

}  // namespace

// Returns the function in use before, so a caller can put it back. Null restores the message box.
RecorderMessageFunction SetRecorderMessageFunction(RecorderMessageFunction function)
{
    RecorderMessageFunction old = g_message;
    g_message = function != nullptr ? function : DefaultMessage;
    return old;
}

// --- CConvertor

CConvertor* CConvertor::Create() { return new (std::nothrow) CConvertorImpl; }

void CConvertor::Release(CConvertor* recorder) { delete recorder; }

CConvertor::~CConvertor()
{
    delete[] m_pFileName;
    delete[] m_pErrorSubject;
}

void CConvertor::SetDuration(int64_t ms) { m_nDuration = ms; }
int64_t CConvertor::GetDuration() { return m_nDuration; }
bool CConvertor::SetTimeStampFont(const wchar_t*) { return false; }
void CConvertor::SetAudioSource(IBaseFilter*, IPin*) {}

// The state follows the result of OnStart. When a graph build failed, BuildGraph has already set
// RecorderError, and SetState ignores the repeat.
int CConvertor::Start()
{
    int r = OnStart();
    SetState(r != 0 ? RecorderRunning : RecorderError);
    return r;
}

int CConvertor::Stop()
{
    int r = OnStop();
    SetState(r != 0 ? RecorderIdle : RecorderError);
    return r;
}

// Sets the state on failure alone: after a good start, WriteHeldFrames reports running and idle
// from the writer's thread.
int CConvertor::Burn()
{
    int r = OnBurn();
    if (r == 0)
        SetState(RecorderError);
    return r;
}

int CConvertor::Reset()
{
    OnReset();
    return 1;
}

int CConvertor::OnStart() { return 1; }
int CConvertor::OnStop() { return 1; }
int CConvertor::OnBurn() { return 1; }
int CConvertor::OnReset() { return 1; }

void CConvertor::SetFileName(const wchar_t* path)
{
    // Passing the stored pointer back in must change nothing, since the old text is deleted before
    // the new one is copied.
    if (path == nullptr || path == m_pFileName)
        return;
    delete[] m_pFileName;
    m_pFileName = CopyText(path);
}

void CConvertor::SetErrorSubject(const wchar_t* text)
{
    if (text == nullptr || text == m_pErrorSubject)
        return;
    delete[] m_pErrorSubject;
    m_pErrorSubject = CopyText(text);
}

// OnStart derives the row and sample sizes from these values, so set them before Start.
void CConvertor::SetVideoSize(int width, int height, int bits)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nBits = bits;
    m_nStride = recorder::Stride(width, bits);
}

void CConvertor::SetMovieFormat(int format) { m_nMovieFormat = format < 0 ? 0 : format > 1 ? 1 : format; }

// Limited to 0 to 2 because BuildChain uses it as an index into a table of three qualities.
void CConvertor::SetMovieQuality(int quality) { m_nMovieQuality = quality < 0 ? 0 : quality > 2 ? 2 : quality; }

// Just stores the rectangle; BuildChain clips it to the frame and turns the region off when too
// little is left. A null rectangle turns it off here, whatever the value of on.
void CConvertor::SetRegion(int on, const RECT* rect)
{
    m_rcRegion = RECT{0, 0, 0, 0};
    if (rect != nullptr) {
        m_rcRegion = *rect;
        m_bRegion = on;
    } else {
        m_bRegion = 0;
    }
}

void CConvertor::SetTimeStampColor(int c0, int c1, int c2)
{
    // c0 goes to the lowest byte: 16, 32, 48 give 0xFF302010. SetTimeStampFont passes the colour
    // to the font as it loads it, so choose the colour first.
    m_nTimeStampColor = 0xFF000000u | (static_cast<uint32_t>(c2) & 0xFF) << 16 |
                        (static_cast<uint32_t>(c1) & 0xFF) << 8 | (static_cast<uint32_t>(c0) & 0xFF);
}

void CConvertor::SetState(int state)
{
    if (state == m_nState)
        return;
    int old = m_nState;
    // The observer is told before the field changes, so during the call the recorder still holds
    // the old state. During a burn this runs on the writer's thread.
    if (m_pObserver != nullptr)
        m_pObserver->OnStateChanged(old, state);
    m_nState = state;
}

// --- CConvertorImpl

CConvertorImpl::CConvertorImpl()
{
    m_pFontFactory = new (std::nothrow) FTFontFactory;
    m_pRawImage = CreateSablonImage32();
}

// The font goes back to its factory before the factory is deleted.
CConvertorImpl::~CConvertorImpl()
{
    delete m_pRawImage;
    if (m_pFont != nullptr && m_pFontFactory != nullptr)
        m_pFontFactory->ReleaseFont(m_pFont);
    m_Frames.Clear();
    delete m_pFontFactory;
}

// The time covered by the frames held now, not the limit given to SetDuration, which Write passes
// to ChooseBuffered.
int64_t CConvertorImpl::GetDuration() { return m_Frames.Span(); }

bool CConvertorImpl::SetTimeStampFont(const wchar_t* fontFile)
{
    if (m_pFontFactory == nullptr)
        return false;
    if (m_pFont != nullptr)
        m_pFontFactory->ReleaseFont(m_pFont);
    // The old font is already gone here, so a failed load leaves none, and WriteFrame then draws
    // no time stamp.
    m_pFont = fontFile != nullptr ? m_pFontFactory->GetFont(fontFile, m_nTimeStampSize, 0, 0, 0) : nullptr;
    if (m_pFont != nullptr) {
        m_pFont->SetColor(static_cast<unsigned char>(m_nTimeStampColor >> 16),
                          static_cast<unsigned char>(m_nTimeStampColor >> 8),
                          static_cast<unsigned char>(m_nTimeStampColor));
    }
    return m_pFont != nullptr;
}

void CConvertorImpl::SetAudioSource(IBaseFilter* captureFilter, IPin* inputPin)
{
    // The new reference is taken before the old one is dropped. OnReset releases both, and OnStop
    // ends with it, so the sound source has to be set again for each recording.
    if (captureFilter != m_pAudioFilter) {
        if (captureFilter != nullptr)
            captureFilter->AddRef();
        SafeRelease(m_pAudioFilter);
        m_pAudioFilter = captureFilter;
    }
    if (inputPin != m_pAudioPin) {
        if (inputPin != nullptr)
            inputPin->AddRef();
        SafeRelease(m_pAudioPin);
        m_pAudioPin = inputPin;
    }
}

// Keeps two times: the local wall clock for the burned-in stamp, and the caller's timeMs for the
// frame's place in the file.
void CConvertorImpl::StoreFrame(recorder::HeldFrame* frame, const uint8_t* pixels, int stride, int64_t timeMs)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    frame->capture.hour = now.wHour;
    frame->capture.minute = now.wMinute;
    frame->capture.second = now.wSecond;
    frame->capture.milliseconds = now.wMilliseconds;
    frame->time = timeMs;
    if (m_bRawMode) {
        // Raw data is copied as one block without regard to stride, so the caller must supply at
        // least m_nRawFrameSize bytes in a row.
        memcpy(frame->pixels, pixels, m_Frames.SampleBytes());
    } else {
        recorder::StoreRows(frame->pixels, m_nStride, pixels, stride, m_nHeight, m_nRowSize, m_bTopDown != 0);
    }
}

// Takes one camera frame. In live mode the frame held before is written first, since its end is
// known just now, and its slot is then filled again. In buffered mode ChooseBuffered picks the
// slot and nothing reaches a file until OnBurn. Returns 0 when there are no pixels or no slot.
int CConvertorImpl::Write(const uint8_t* pixels, int stride, int64_t timeMs)
{
    if (pixels == nullptr)
        return 0;
    recorder::HeldFrame* frame;
    if (m_bLiveMode) {
        // Read before LiveFrame is asked for the slot: the first frame of a recording has no
        // predecessor to write.
        bool first = m_Frames.Count() == 0;
        frame = m_Frames.LiveFrame();
        if (frame == nullptr)
            return 0;
        if (!first)
            WriteFrame(frame, recorder::LiveEndTime(frame->time, timeMs));
    } else {
        frame = m_Frames.ChooseBuffered(timeMs, m_nDuration);
        if (frame == nullptr)
            return 0;
    }
    StoreFrame(frame, pixels, stride, timeMs);
    return 1;
}

// Sends one held frame to the push source: raw data is converted to four bytes a pixel, the region
// is cut out by moving the start pointer, the time stamp is drawn in, and the result is delivered.
// The stamp is drawn into the held or converted pixels themselves, not into a copy.
void CConvertorImpl::WriteFrame(recorder::HeldFrame* frame, int64_t endMs)
{
    if (m_pSource == nullptr)
        return;
    BYTE* pixels = frame->pixels;
    int stride = m_nStride;
    int bytes = m_nBits / 8;
    if (m_bRawMode) {
        m_pRawImage->ConvertRawFrame(frame->pixels);
        pixels = m_pRawImage->GetBits();
        stride = m_nWidth * 4;
        bytes = 4;
    }
    if (pixels == nullptr)
        return;
    bool region = m_bRegion && m_rcRegion.right > m_rcRegion.left && m_rcRegion.bottom > m_rcRegion.top &&
                  m_rcRegion.left >= 0 && m_rcRegion.top >= 0;
    // No pixels are copied for the crop; the stride stays that of the full frame. For left 10, top
    // 20, a stride of 1920 and 3 bytes a pixel the offset is 20 * 1920 + 30 = 38430.
    BYTE* corner = region ? pixels + static_cast<ptrdiff_t>(m_rcRegion.top) * stride + m_rcRegion.left * bytes : pixels;
    // The text rasteriser draws four bytes a pixel: a 24-bit frame would be
    // written beyond its rows, so it gets no time stamp.
    if (m_pFont != nullptr && m_bTimeStamp && bytes == 4) {
        if (region) {
            m_pFont->SetTarget(corner, m_rcRegion.right - m_rcRegion.left, m_rcRegion.bottom - m_rcRegion.top, stride);
        } else {
            m_pFont->SetTarget(pixels, m_nWidth, m_nHeight, stride);
        }
        recorder::FormatTimeStamp(frame->capture, m_szTime);
        // Blended: the plain draw paints each glyph's whole box in the colour
        // and leaves its shape in the alpha byte, which no video keeps.
        m_pFont->DrawTextBlended(m_szTime, static_cast<int>(wcslen(m_szTime)), 8, 6);
    }
    // Just frames the graph accepted count. FinishFile relies on this: with a count of zero it
    // deletes the file, otherwise it uses the first start and the last end.
    if (SUCCEEDED(m_pSource->Deliver(corner, stride, frame->time, endMs))) {
        if (m_nFramesWritten == 0) {
            m_nFirstStartMs = frame->time;
            m_FirstCapture = frame->capture;
        }
        m_nLastEndMs = endMs;
        m_LastCapture = frame->capture;
        ++m_nFramesWritten;
    }
}

// Needs the control interface as a sign that there was a graph, so it must run before ReleaseGraph
// clears it.
void CConvertorImpl::ReportWritten()
{
    // For whoever watches the debugger output: how many frames the file got.
    if (m_pControl == nullptr || m_pFileName == nullptr)
        return;
    wchar_t text[600];
    std::swprintf(text, 600, L"Lensmark recorder: %lld frames written to %ls\n",
                  static_cast<long long>(m_nFramesWritten), m_pFileName);
    OutputDebugStringW(text);
    if (m_nFramesWritten == 0)
        return;
    // The clock of the stamps burned into the frames, not the one the file's
    // frame times come from: the two spans should agree.
    wchar_t first[32], last[32];
    recorder::FormatTimeStamp(m_FirstCapture, first);
    recorder::FormatTimeStamp(m_LastCapture, last);
    std::swprintf(text, 600, L"Lensmark recorder: frames captured from %ls to %ls\n", first, last);
    OutputDebugStringW(text);
}

// Drops earlier frames and sizes the store for the new format before any frame comes in. The graph
// is built here in live mode alone; a buffered recording builds it in OnBurn.
int CConvertorImpl::OnStart()
{
    m_Frames.Clear();
    m_nRowSize = m_nBits == 32 ? m_nWidth * 4 : m_nWidth * 3;
    m_nSampleSize = m_nHeight * m_nStride;
    m_Frames.SetSampleBytes(m_bRawMode ? static_cast<size_t>(m_nRawFrameSize) : static_cast<size_t>(m_nSampleSize));
    // A budget of 0 means choose one: half of the free physical memory, so 8 GB free allows 4 GB,
    // or 1 GB when the system does not tell.
    uint64_t budget = m_nMemoryBudget;
    if (budget == 0) {
        MEMORYSTATUSEX status;
        status.dwLength = sizeof(status);
        budget = GlobalMemoryStatusEx(&status) ? status.ullAvailPhys / 2 : (1ull << 30);
    }
    m_Frames.SetMemoryBudget(budget);
    if (m_bLiveMode && !BuildGraph())
        return 0;
    return 1;
}

// Ends a recording in a fixed order: wait for the writer, write the frame still held, stop the
// graph, release it, and then finish the file. Afterwards OnReset drops the frames and the sound
// source.
int CConvertorImpl::OnStop()
{
    m_bWriting = 0;
    if (m_hWriter != nullptr) {
        // The progress dialog and the other windows of this thread stay alive
        // while the writer finishes.
        for (;;) {
            // WAIT_OBJECT_0 means the writer has ended and the value after it that messages are
            // waiting. Anything else, a failed wait included, leaves the loop.
            DWORD r = MsgWaitForMultipleObjects(1, &m_hWriter, FALSE, INFINITE, QS_ALLINPUT);
            if (r != WAIT_OBJECT_0 + 1)
                break;
            MSG msg;
            // The queue is emptied each time, because the wait does not wake again for messages
            // that were already seen.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        CloseHandle(m_hWriter);
        m_hWriter = nullptr;
    }
    // Live mode writes each frame when the next arrives: the last one is
    // still held, and goes into the file before the graph stops.
    if (m_bLiveMode && m_Frames.Count() > 0) {
        recorder::HeldFrame* last = m_Frames.LiveFrame();
        // Nothing follows this frame, so its own time is passed twice and LiveEndTime alone
        // settles how long it lasts.
        WriteFrame(last, recorder::LiveEndTime(last->time, last->time));
    }
    // Remembered now because ReleaseGraph clears m_pControl. After a burn the writer has already
    // released the graph, so this is false and the file is not finished a second time.
    const bool recorded = m_pControl != nullptr;
    if (m_pControl != nullptr)
        m_pControl->Stop();
    ReportWritten();
    ReleaseGraph();
    if (recorded)
        FinishFile();
    SetState(RecorderIdle);
    OnReset();
    return 1;
}

// Must follow ReleaseGraph: the file is opened without sharing, which fails while the file writer
// still has it open.
void CConvertorImpl::FinishFile()
{
    if (m_pFileName == nullptr || m_pFileName[0] == 0)
        return;
    if (m_nFramesWritten == 0) {
        // A file of headers alone is a video no player opens.
        DeleteFileW(m_pFileName);
        std::wstring text = std::wstring(L"Recording to \"") + m_pFileName +
                            L"\" ended without a single frame from the camera: nothing was saved.";
        g_message(text.c_str());
        return;
    }
    HANDLE file = CreateFileW(m_pFileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // The headers come first and are a few kilobytes at most.
    std::vector<uint8_t> head(64 * 1024);
    DWORD got = 0;
    // The headers are changed in memory and written back over the same bytes, so the file keeps
    // its length. The span goes in as microseconds: frames from 0 to 10000 ms give 10000000. If
    // the stamping reports false, the file stays as it is.
    if (ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr) &&
        recorder::StampAviFrameTime(head.data(), got, (m_nLastEndMs - m_nFirstStartMs) * 1000) &&
        SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0) {
        DWORD put = 0;
        WriteFile(file, head.data(), got, &put, nullptr);
    }
    CloseHandle(file);
}

// Starts writing the buffered frames to a file and returns without waiting for it. From then on
// the writer's thread works on the graph and the frames, until OnStop has waited for it to end.
int CConvertorImpl::OnBurn()
{
    if (m_hWriter != nullptr)
        Stop();
    if (m_Frames.Count() < 2) {
        g_message(m_Frames.Count() == 0
                      ? L"The recording holds no frame from the camera: nothing was saved."
                      : L"The recording holds a single frame, too few for a video: nothing was saved.");
        return 0;
    }
    if (!BuildGraph())
        return 0;
    m_hWriter = CreateThread(nullptr, 0, WriterProc, this, 0, nullptr);
    return m_hWriter != nullptr ? 1 : 0;
}

// Takes the graph apart and clears each pointer as it goes, so calling it again or without a graph
// does nothing. Both OnStop and the writer's thread use it, as does a failed build.
void CConvertorImpl::ReleaseGraph()
{
    if (m_pControl != nullptr)
        m_pControl->Stop();
    SafeRelease(m_pControl);
    // This points to the object that m_pSourceFilter holds a reference on, so it is cleared and
    // not deleted.
    m_pSource = nullptr;
    SafeRelease(m_pSourceFilter);
    if (m_pGraph != nullptr) {
        // A graph whose start failed part way keeps the filters it had
        // already paused while it counts itself stopped, so its Stop does not
        // reach them; a paused filter refuses to be disconnected. Each filter
        // is stopped here itself.
        IEnumFilters* all = nullptr;
        if (SUCCEEDED(m_pGraph->EnumFilters(&all)) && all != nullptr) {
            IBaseFilter* filter = nullptr;
            while (all->Next(1, &filter, nullptr) == S_OK) {
                filter->Stop();
                filter->Release();
            }
            all->Release();
        }
        bool emptied = true;
        for (;;) {
            // A new enumerator in each round, because removing a filter makes the old one stale.
            // The loop takes the first filter left until there is none.
            IEnumFilters* filters = nullptr;
            if (FAILED(m_pGraph->EnumFilters(&filters)) || filters == nullptr)
                break;
            IBaseFilter* filter = nullptr;
            HRESULT hr = filters->Next(1, &filter, nullptr);
            filters->Release();
            if (hr != S_OK || filter == nullptr)
                break;
            IEnumPins* pins = nullptr;
            if (SUCCEEDED(filter->EnumPins(&pins)) && pins != nullptr) {
                IPin* pin = nullptr;
                while (pins->Next(1, &pin, nullptr) == S_OK) {
                    // Disconnect frees just the pin it is given; the pin at the other end is freed
                    // in its own filter's turn.
                    m_pGraph->Disconnect(pin);
                    pin->Release();
                }
                pins->Release();
            }
            hr = m_pGraph->RemoveFilter(filter);
            filter->Release();
            if (FAILED(hr)) {
                emptied = false;
                break;
            }
        }
        // The graph's own release removes its filters until none is left and
        // would go round for ever on one that cannot be removed: such a
        // graph is let go of unreleased.
        if (emptied)
            SafeRelease(m_pGraph);
        else
            m_pGraph = nullptr;
    }
}

// Lets go of the graph, the sound source and the held frames. Safe to repeat, which happens when
// OnStop runs after the writer has reset already.
int CConvertorImpl::OnReset()
{
    m_bWriting = 0;
    ReleaseGraph();
    SafeRelease(m_pAudioPin);
    SafeRelease(m_pAudioFilter);
    m_Frames.Clear();
    return 1;
}

// A missing file writer gives: Recording to "a.avi" failed: the File Writer filter could not be
// created (the class is not registered, 0x80040154). Register filewriter.dll from the program's
// folder with regsvr32.
void CConvertorImpl::ReportFailure(const BuildFailure& failure)
{
    // The whole story in one text: which file, which step, and why.
    std::wstring text = L"Recording";
    if (m_pFileName != nullptr && m_pFileName[0] != 0)
        text += std::wstring(L" to \"") + m_pFileName + L"\"";
    text += L" failed: " + failure.what;
    // S_OK stands for a step that failed without an error of its own, such as a missing pin, so no
    // reason is added.
    if (failure.hr != S_OK)
        text += L" (" + ErrorReason(failure.hr) + L")";
    text += L".";
    const wchar_t* server = m_pErrorSubject != nullptr ? ServerOf(m_pErrorSubject) : nullptr;
    if (server != nullptr && failure.hr == REGDB_E_CLASSNOTREG) {
        text += std::wstring(L" Register ") + server + L" from the program's folder with regsvr32.";
    }
    g_message(text.c_str());
}

// Builds and starts the graph, or reports why not and cleans up. The failure is reported first,
// then the half-built graph is released, and last the state turns to RecorderError.
bool CConvertorImpl::BuildGraph()
{
    BuildFailure failure;
    if (BuildChain(&failure))
        return true;
    ReportFailure(failure);
    // Nothing of a half-built graph stays: no file is opened and no filter
    // keeps the sound device.
    ReleaseGraph();
    SetState(RecorderError);
    return false;
}

// Builds the chain from the source, through the MJPEG encoder if chosen, to the multiplexer and
// the file writer, then runs it. The first step that fails fills in failure and ends the build.
// The parts already in m_pGraph, m_pSource and m_pSourceFilter are left for BuildGraph to release.
bool CConvertorImpl::BuildChain(BuildFailure* failure)
{
    // Returns false in each case, so that a failing step can record its reason and return in one
    // statement.
    auto fail = [&](const wchar_t* subject, std::wstring what, HRESULT hr) {
        if (subject != nullptr)
            SetErrorSubject(subject);
        failure->what = std::move(what);
        failure->hr = hr;
        return false;
    };
    // "could not be created" and "could not be added" for one filter.
    auto create = [&](REFCLSID clsid, const wchar_t* name, IBaseFilter** filter) {
        HRESULT hr =
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
        if (FAILED(hr))
            return fail(name, std::wstring(L"the ") + name + L" filter could not be created", hr);
        // If this fails, *filter still holds its reference, which the releases at the end of
        // BuildChain drop.
        hr = m_pGraph->AddFilter(*filter, name);
        if (FAILED(hr))
            return fail(name, std::wstring(L"the ") + name + L" filter could not join the graph", hr);
        return true;
    };
    auto connect = [&](IPin* out, const wchar_t* from, IBaseFilter* filter, const wchar_t* to) {
        HRESULT hr = E_FAIL;
        if (ConnectToFilter(m_pGraph, out, filter, &hr))
            return true;
        return fail(nullptr, std::wstring(L"the ") + from + L" could not be connected to the " + to, hr);
    };
    m_nFramesWritten = 0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_pGraph));
    if (FAILED(hr))
        return fail(nullptr, L"DirectShow's filter graph could not be created", hr);
    // The constructor writes to hr just when something fails, so it has to start as a success.
    hr = S_OK;
    m_pSource = CConvertSource::Create(nullptr, &hr);
    if (m_pSource == nullptr || FAILED(hr)) {
        delete m_pSource;
        m_pSource = nullptr;
        return fail(L"Mem Source Filter", L"the Mem Source Filter could not be created",
                    FAILED(hr) ? hr : E_OUTOFMEMORY);
    }
    // Until this succeeds nobody holds a reference and the source is deleted directly. Afterwards
    // m_pSourceFilter keeps it alive, and deleting it would be wrong.
    hr = m_pSource->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_pSourceFilter));
    if (FAILED(hr)) {
        delete m_pSource;
        m_pSource = nullptr;
        return fail(L"Mem Source Filter", L"the Mem Source Filter offers no filter interface", hr);
    }
    hr = m_pGraph->AddFilter(m_pSourceFilter, L"Mem Source Filter");
    if (FAILED(hr))
        return fail(L"Mem Source Filter", L"the Mem Source Filter could not join the graph", hr);

    if (m_bRegion) {
        RECT r = m_rcRegion;
        if (r.left < 0)
            r.left = 0;
        if (r.top < 0)
            r.top = 0;
        if (r.right > m_nWidth)
            r.right = m_nWidth;
        if (r.bottom > m_nHeight)
            r.bottom = m_nHeight;
        // In a frame 640 wide, a region from 630 to 700 is clipped to 10 pixels, less than 12, so
        // the whole frame is recorded. A region that stays is stored clipped, and WriteFrame cuts
        // out the same rectangle.
        if (r.right - r.left >= 12 && r.bottom - r.top >= 12) {
            m_rcRegion = r;
        } else {
            m_bRegion = 0;
        }
    }
    if (m_bRegion) {
        // The size must be set before the first connection, because the pin offers it as its media
        // type.
        m_pSource->SetFormat(m_rcRegion.right - m_rcRegion.left, m_rcRegion.bottom - m_rcRegion.top, m_nBits);
    } else {
        m_pSource->SetFormat(m_nWidth, m_nHeight, m_nBits);
    }

    IPin* current = FirstPin(m_pSourceFilter, PINDIR_OUTPUT);
    const wchar_t* currentName = L"Mem Source Filter";
    IBaseFilter* mux = nullptr;
    IBaseFilter* writer = nullptr;
    IBaseFilter* encoder = nullptr;
    bool ok = false;
    // One pass that any failure leaves; the references go at the end.
    do {
        if (current == nullptr) {
            fail(nullptr, L"the Mem Source Filter has no output pin", S_OK);
            break;
        }
        if (!create(CLSID_AviDest, L"AVI Muxer", &mux))
            break;
        // Wine's multiplexer pauses in full interleaving only.
        IConfigInterleaving* interleaving = nullptr;
        if (SUCCEEDED(mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&interleaving)))) {
            interleaving->put_Mode(INTERLEAVE_FULL);
            interleaving->Release();
        }
        if (!create(CLSID_FileWriter, L"File Writer", &writer))
            break;
        IFileSinkFilter2* sink = nullptr;
        hr = writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
        if (FAILED(hr)) {
            fail(L"File Writer", L"the File Writer offers no file name interface", hr);
            break;
        }
        // Done before the connections below. The sink is released whatever the outcome, and the
        // result is tested after that.
        hr = sink->SetFileName(m_pFileName, nullptr);
        if (SUCCEEDED(hr))
            sink->SetMode(AM_FILE_OVERWRITE);
        sink->Release();
        if (FAILED(hr)) {
            fail(L"File Writer",
                 std::wstring(L"the File Writer refused the file name \"") +
                     (m_pFileName != nullptr ? m_pFileName : L"") + L"\"",
                 hr);
            break;
        }
        // The multiplexer's output goes first: connected after an input, it
        // reconnects that input and fails on its released allocator (Wine).
        IPin* muxOut = FirstPin(mux, PINDIR_OUTPUT);
        bool written = muxOut != nullptr && connect(muxOut, L"AVI Muxer", writer, L"File Writer");
        if (muxOut == nullptr)
            fail(nullptr, L"the AVI Muxer has no output pin", S_OK);
        if (muxOut != nullptr)
            muxOut->Release();
        if (!written)
            break;
        // Format 1 puts the encoder in the chain; format 0 sends the frames to the multiplexer
        // uncompressed.
        if (m_nMovieFormat == 1) {
            if (!create(CLSID_MJPGEnc, L"MJpeg Encoder", &encoder))
                break;
            IPin* encoderOut = FirstPin(encoder, PINDIR_OUTPUT);
            IAMVideoCompression* compression = nullptr;
            // A missing output pin is turned into E_NOINTERFACE, so one test covers both cases.
            hr = encoderOut != nullptr
                     ? encoderOut->QueryInterface(IID_IAMVideoCompression, reinterpret_cast<void**>(&compression))
                     : E_NOINTERFACE;
            if (FAILED(hr)) {
                if (encoderOut != nullptr)
                    encoderOut->Release();
                fail(L"MJpeg Encoder", L"the MJpeg Encoder offers no quality setting", hr);
                break;
            }
            static const float kQuality[] = {1.0f, 0.8f, 0.6f};
            // Quality 0 is the best, at 1.0; 2 is the lowest, at 0.6.
            compression->put_Quality(kQuality[m_nMovieQuality]);
            compression->Release();
            bool connected = connect(current, currentName, encoder, L"MJpeg Encoder");
            current->Release();
            // The reference on the encoder's pin passes to current, which now marks the end of the
            // chain and is released after the loop. The source's pin is let go even if the
            // connection failed.
            current = encoderOut;
            currentName = L"MJpeg Encoder";
            if (!connected)
                break;
        }
        if (!connect(current, currentName, mux, L"AVI Muxer"))
            break;
        IConfigAviMux* config = nullptr;
        if (SUCCEEDED(mux->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&config)))) {
            // Also writes the older kind of index, for players that know no other. The video,
            // connected first, is stream 0 and sets the pace until AddSound changes that.
            config->SetOutputCompatibilityIndex(TRUE);
            config->SetMasterStream(0);
            config->Release();
        }
        // AddSound returns nothing and its failures are not reported: without a compressor or a
        // connection the video is recorded without sound.
        if (m_bSound && m_bLiveMode && m_pAudioPin != nullptr && m_pAudioFilter != nullptr)
            AddSound();
        IMediaEventEx* events = nullptr;
        hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
        if (FAILED(hr) || m_pControl == nullptr) {
            fail(nullptr, L"the filter graph offers no media control", FAILED(hr) ? hr : E_NOINTERFACE);
            break;
        }
        hr = m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
        if (FAILED(hr) || events == nullptr) {
            fail(nullptr, L"the filter graph offers no media events", FAILED(hr) ? hr : E_NOINTERFACE);
            break;
        }
        hr = events->SetNotifyWindow(0, 0, 0);
        // Nothing here reads the graph's events, so they are turned off and do not pile up in its
        // queue.
        if (SUCCEEDED(hr))
            hr = events->SetNotifyFlags(AM_MEDIAEVENT_NONOTIFY);
        events->Release();
        if (FAILED(hr)) {
            fail(nullptr, L"the filter graph's notifications could not be turned off", hr);
            break;
        }
        // Comes last, when everything is connected. S_FALSE, given while the filters are still
        // getting ready for their first data, counts as a success.
        hr = m_pControl->Run();
        if (FAILED(hr)) {
            fail(nullptr, L"the recording graph did not start", hr);
            break;
        }
        ok = true;
    } while (false);
    if (current != nullptr)
        current->Release();
    // The graph holds references of its own, so the filters live on after these are dropped.
    SafeRelease(encoder);
    SafeRelease(writer);
    SafeRelease(mux);
    return ok;
}

// Adds the sound chain, from the capture filter through an ADPCM compressor to the multiplexer, to
// a graph whose video part is already connected. Each step depends on the one before it, and a
// failure leaves the video chain as it was.
void CConvertorImpl::AddSound()
{
    IBaseFilter* compressor = FindSoundCompressor();
    if (compressor == nullptr)
        return;
    bool capture_added = SUCCEEDED(m_pGraph->AddFilter(m_pAudioFilter, L"Audio"));
    bool compressor_added = capture_added && SUCCEEDED(m_pGraph->AddFilter(compressor, L"Audio Encoder"));
    if (compressor_added) {
        IAMAudioInputMixer* mixer = nullptr;
        // Turns on the capture filter's chosen input, where the pin offers such a switch.
        if (SUCCEEDED(m_pAudioPin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer)))) {
            mixer->put_Enable(TRUE);
            mixer->Release();
        }
        IPin* captureOut = FirstPin(m_pAudioFilter, PINDIR_OUTPUT);
        if (captureOut != nullptr && ConnectToFilter(m_pGraph, captureOut, compressor)) {
            IBaseFilter* mux = nullptr;
            IConfigAviMux* config = nullptr;
            // Found by the name BuildChain added it under, so the two texts have to stay the same.
            if (SUCCEEDED(m_pGraph->FindFilterByName(L"AVI Muxer", &mux))) {
                mux->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&config));
            }
            if (config != nullptr)
                config->SetMasterStream(1);
            IPin* compressorOut = FirstPin(compressor, PINDIR_OUTPUT);
            bool muxed = compressorOut != nullptr && ConnectToFilter(m_pGraph, compressorOut, mux);
            if (compressorOut != nullptr)
                compressorOut->Release();
            if (!muxed && config != nullptr)
                config->SetMasterStream(0);
            SafeRelease(config);
            SafeRelease(mux);
        } else {
            // Capture filter and compressor are both taken out again, so that the graph does not
            // run with an unconnected sound source in it.
            m_pGraph->RemoveFilter(compressor);
            m_pGraph->RemoveFilter(m_pAudioFilter);
        }
        if (captureOut != nullptr)
            captureOut->Release();
    }
    compressor->Release();
}

DWORD WINAPI CConvertorImpl::WriterProc(LPVOID self)
{
    // COM is set up per thread, so the writer needs its own initialisation before it calls the
    // graph.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CConvertorImpl*>(self)->WriteHeldFrames();
    CoUninitialize();
    return 0;
}

// Runs on the writer's thread and sends the held frames from the oldest to the newest, each
// lasting until the next one's time. It then finishes the file and resets the recorder itself,
// without waiting for Stop.
void CConvertorImpl::WriteHeldFrames()
{
    m_bWriting = 1;
    size_t n = m_Frames.Count();
    if (n == 0) {
        SetState(RecorderIdle);
        OnReset();
        return;
    }
    // The observer hears this state, the progress and the idle state below on the writer's thread,
    // while OnStop may be waiting for that thread on another.
    SetState(RecorderRunning);
    if (m_bRawMode)
        m_pRawImage->AllocateBuffers();
    size_t p = static_cast<size_t>(m_Frames.RingPosition());
    // Walks the ring from its position: five frames with p at 3 go out as 3, 4, 0, 1, and the
    // newest, 2, is written after the loop because this one needs a successor.
    for (size_t i = 0; i + 1 < n; ++i) {
        recorder::HeldFrame& frame = m_Frames.At((p + i) % n);
        WriteFrame(&frame, m_Frames.At((p + i + 1) % n).time);
        if (m_pObserver != nullptr)
            m_pObserver->OnProgress(recorder::WriteProgress(i, n));
    }
    // The newest frame has no successor to end it: it lasts as long as a
    // live frame without one.
    recorder::HeldFrame& newest = m_Frames.At((p + n - 1) % n);
    WriteFrame(&newest, recorder::LiveEndTime(newest.time, newest.time));
    if (m_pObserver != nullptr)
        m_pObserver->OnProgress(100);
    // The order matters: the count is reported while the control still exists, the graph is
    // released so that the file is closed, and the file is stamped after that. Idle is announced
    // once the file is done.
    if (m_pControl != nullptr)
        m_pControl->Stop();
    ReportWritten();
    ReleaseGraph();
    FinishFile();
    SetState(RecorderIdle);
    OnReset();
}
