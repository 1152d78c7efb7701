/*
 * Helpers that let capture tests run a DirectShow graph or an AVI write and inspect what came out.
 * The graph delivers samples to a sink that copies them, while callbacks append messages, states
 * and progress to lists. Each of these lists has a lock, because they can be filled on one thread
 * and read on another. Message collection goes through file-level globals, since the callback is a
 * plain function without a context pointer. AVI files are read whole and walked chunk by chunk.
 */
#include "capture_test_util_win.h"

#include <cstdio>
#include <cstring>

CKeepingSink::CKeepingSink(HRESULT* phr) : CBaseRenderer(GUID_NULL, NAME("keeping sink"), nullptr, phr) {}

HRESULT CKeepingSink::CheckMediaType(const CMediaType* pmt)
{
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CKeepingSink::DoRenderSample(IMediaSample* sample)
{
    // Times start at -1, so a sample without time stamps differs from one starting at 0.
    Sample s{-1, -1, {}};
    sample->GetTime(&s.start, &s.end);
    BYTE* bits = nullptr;
    sample->GetPointer(&bits);
    s.bytes.assign(bits, bits + sample->GetActualDataLength());
    // Bytes are copied before the lock is taken, so a reader waits only for the push.
    CAutoLock lock(&m_ListLock);
    m_Samples.push_back(std::move(s));
    return S_OK;
}

std::vector<CKeepingSink::Sample> CKeepingSink::Samples()
{
    CAutoLock lock(&m_ListLock);
    return m_Samples;
}

bool PushGraph::Build(int width, int height, int bits, IBaseFilter* downstream)
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()))) {
        return false;
    }
    HRESULT hr = S_OK;
    source = CConvertSource::Create(nullptr, &hr);
    if (source == nullptr)
        return false;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, source_filter.Out());
    // The format must be set before ConnectFilters, which negotiates the media type.
    source->SetFormat(width, height, bits);
    if (FAILED(graph->AddFilter(source_filter.get(), L"Mem Source Filter")))
        return false;
    if (FAILED(graph->AddFilter(downstream, L"Downstream")))
        return false;
    if (FAILED(ConnectFilters(graph.get(), source_filter.get(), downstream)))
        return false;
    ComPtr<IMediaFilter> media;
    if (FAILED(graph->QueryInterface(IID_IMediaFilter, media.Out())))
        return false;
    // Without a clock the renderer doesn't wait for a sample's presentation time.
    media->SetSyncSource(nullptr);
    return SUCCEEDED(graph->QueryInterface(IID_IMediaControl, control.Out()));
}

namespace {

CCritSec g_MessageLock;
std::vector<std::wstring> g_Messages;
RecorderMessageFunction g_Previous = nullptr;

void Keep(const wchar_t* text)
{
    CAutoLock lock(&g_MessageLock);
    g_Messages.push_back(text);
}

}  // namespace

// Only one log may live at a time, because g_Messages and g_Previous are shared.
MessageLog::MessageLog()
{
    CAutoLock lock(&g_MessageLock);
    g_Messages.clear();
    g_Previous = SetRecorderMessageFunction(Keep);
}

MessageLog::~MessageLog() { SetRecorderMessageFunction(g_Previous); }

std::vector<std::wstring> MessageLog::Texts()
{
    CAutoLock lock(&g_MessageLock);
    return g_Messages;
}

// Manual reset keeps the event signalled, so a wait begun after the end returns at once.
RecordingObserver::RecordingObserver() { ended = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
RecordingObserver::~RecordingObserver() { CloseHandle(ended); }

void RecordingObserver::OnStateChanged(int oldState, int newState)
{
    CAutoLock l(&lock);
    // Stored before the event is set, so a woken waiter finds the final state.
    states.emplace_back(oldState, newState);
    if (newState == 0 || newState == 2)
        SetEvent(ended);
}

void RecordingObserver::OnProgress(int percent)
{
    CAutoLock l(&lock);
    progress.push_back(percent);
}

// Returns false after two minutes without an end.
bool RecordingObserver::WaitForEnd() { return WaitForSingleObject(ended, 120000) == WAIT_OBJECT_0; }

namespace {

uint32_t U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void Walk(const std::vector<BYTE>& data, size_t begin, size_t end, AviContents* out)
{
    size_t at = begin;
    while (at + 8 <= end) {
        const BYTE* id = &data[at];
        uint32_t size = U32(&data[at + 4]);
        size_t body = at + 8;
        // A chunk reaching past its parent ends the walk at this level; frames already found stay.
        if (body + size > end)
            break;
        if (std::memcmp(id, "LIST", 4) == 0 || std::memcmp(id, "RIFF", 4) == 0) {
            if (size >= 4 && std::memcmp(&data[body], "strl", 4) == 0)
                ++out->streams;
            // Skips the four-byte list type. With a size below 4 the start passes the end, and the
            // call does nothing.
            Walk(data, body + 4, body + size, out);
        } else if (id[2] == 'd' && (id[3] == 'b' || id[3] == 'c') && id[0] == '0' && id[1] == '0') {
            out->frames.emplace_back(data.begin() + body, data.begin() + body + size);
        }
        // Chunks are padded to even length: size 5 advances 8 + 5 + 1 = 14 bytes.
        at = body + size + (size & 1);
    }
}

}  // namespace

bool ReadAvi(const std::wstring& path, AviContents* contents)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr)
        return false;
    std::vector<BYTE> data;
    BYTE buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    *contents = AviContents();
    Walk(data, 0, data.size(), contents);
    contents->timed = recorder::ReadAviTiming(data.data(), data.size(), &contents->timing);
    return true;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
