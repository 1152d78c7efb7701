// A video entry. Both the thumbnail grab and playback build the same graph:
// the file's source, intelligent connect to our grabber, and the graph's
// events posted to a message-only window on the user-interface thread.
#include <dshow.h>

#include <algorithm>
#include <cstdio>

#include "measure/elements/DTImage.h"
#include "measure/shell/StripProjects.h"

namespace {
// The video that last called Play. Play uses it to release the previous video's graph, and Close
// clears it so that it does not outlive its object.
CProjectVideo* g_playingVideo = nullptr;
// Long enough for a slow decoder to hand over its first frame; a graph that
// never delivers must not hang the user-interface thread.
DWORD g_firstFrameTimeout = 10000;

// Nulling the pointer lets ReleaseGraph run repeatedly, and on a graph that was only partly built.
template <class T>
void SafeRelease(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

// The frame arrives bottom row first; entries and the view want it upright
// and opaque.
void CopyUpright(const BYTE* frame, int width, int height, BYTE* out)
{
    const size_t pitch = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // With width 2 and height 3 the pitch is 8 bytes, so output row 0 is read from offset 16,
        // the last row of the frame.
        const BYTE* src = frame + static_cast<size_t>(height - 1 - y) * pitch;
        BYTE* dst = out + static_cast<size_t>(y) * pitch;
        memcpy(dst, src, pitch);
        for (int x = 0; x < width; ++x)
            dst[x * 4 + 3] = 255;
    }
}

// Returns the first pin of the wanted direction, or null. The pin comes with a reference that the
// caller must release; pins passed over are released here.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted, bool unconnectedOnly)
{
    IEnumPins* pins = nullptr;
    if (filter == nullptr || FAILED(filter->EnumPins(&pins)) || pins == nullptr)
        return nullptr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        bool ok = SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted;
        if (ok && unconnectedOnly) {
            IPin* peer = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr) {
                peer->Release();
                ok = false;
            }
        }
        if (ok)
            break;
        pin->Release();
        pin = nullptr;
    }
    pins->Release();
    return pin;
}

bool PinOffersAudio(IPin* pin)
{
    IEnumMediaTypes* types = nullptr;
    if (FAILED(pin->EnumMediaTypes(&types)) || types == nullptr)
        return false;
    bool audio = false;
    AM_MEDIA_TYPE* type = nullptr;
    // Stops at the first audio type. Each type handed out is owned here, so its format block, its
    // pUnk reference and the structure itself are all released before the next one.
    while (!audio && types->Next(1, &type, nullptr) == S_OK) {
        audio = IsEqualGUID(type->majortype, MEDIATYPE_Audio) != 0;
        if (type->cbFormat != 0)
            CoTaskMemFree(type->pbFormat);
        if (type->pUnk != nullptr)
            type->pUnk->Release();
        CoTaskMemFree(type);
    }
    types->Release();
    return audio;
}

// Depth-first from the source: open audio outputs are rendered, connected
// outputs lead on to the next filter.
void RenderAudioFrom(IGraphBuilder* graph, IBaseFilter* filter, int depth)
{
    // The source is depth 0, so the walk goes at most 16 filters beyond it.
    if (filter == nullptr || depth > 16)
        return;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || pins == nullptr)
        return;
    // The outputs are gathered before anything is rendered, because Render adds filters and
    // connections and could put a live enumerator out of step.
    std::vector<IPin*> outputs;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
            outputs.push_back(pin);
        else
            pin->Release();
    }
    pins->Release();
    for (IPin* out : outputs) {
        IPin* peer = nullptr;
        if (SUCCEEDED(out->ConnectedTo(&peer)) && peer != nullptr) {
            PIN_INFO info{};
            // QueryPinInfo adds a reference to the filter it reports, hence the Release after the
            // recursion.
            if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter != nullptr) {
                RenderAudioFrom(graph, info.pFilter, depth + 1);
                info.pFilter->Release();
            }
            peer->Release();
        } else if (PinOffersAudio(out)) {
            graph->Render(out);  // a failure leaves the video silent
        }
        out->Release();
    }
}
}  // namespace

// Builds the text shown over a playing video. A rate of 25 and 3725000 ms give 3725 seconds, that
// is 1 hour, 62 % 60 = 2 minutes and 5 seconds: "25.00 - 01:02:05".
std::wstring FormatRateLine(double rate, ULONGLONG elapsedMs)
{
    const ULONGLONG seconds = elapsedMs / 1000;
    ULONGLONG hours = seconds / 3600;
    // From 100 hours on the hour field reads 00, which keeps each part at two digits.
    if (hours >= 100)
        hours = 0;
    const unsigned parts[3] = {static_cast<unsigned>(hours), static_cast<unsigned>(seconds / 60 % 60),
                               static_cast<unsigned>(seconds % 60)};
    wchar_t text[3][16];
    for (int i = 0; i < 3; ++i)
        swprintf(text[i], 16, parts[i] < 10 ? L"0%u" : L"%u", parts[i]);
    wchar_t line[96];
    swprintf(line, 96, L"%.2f - %ls:%ls:%ls", rate, text[0], text[1], text[2]);
    return line;
}

CProjectVideo::CProjectVideo(CShellProjectManager* manager, const wchar_t* path) : CStripProject(manager, path)
{
    m_nKind = 1;
    // A manual-reset event, initially unsignalled: it stays set once a frame or the end has been
    // reported, until Open resets it.
    m_hFirstFrame = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CProjectVideo::~CProjectVideo()
{
    // The base destructor can no longer reach this class's close.
    Close();
    if (m_hFirstFrame != nullptr)
        CloseHandle(m_hFirstFrame);
}

CProjectVideo* CProjectVideo::GetPlaying() { return g_playingVideo; }

void CProjectVideo::SetFirstFrameTimeout(DWORD ms) { g_firstFrameTimeout = ms; }

HRESULT CProjectVideo::StartGraph() { return m_pControl != nullptr ? m_pControl->Run() : E_POINTER; }

// Builds the graph up to the grabber without starting it, and returns 1, or 0 with everything
// released again. The mode is left in the grabber's m_nUser; OnSample tells first-frame grabbing
// from playback by its user argument.
int CProjectVideo::BuildGraph(int mode)
{
    ReleaseGraph();
    auto fail = [this] {
        ReleaseGraph();
        return 0;
    };
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph))))
        return fail();
    if (FAILED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl))) ||
        FAILED(m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pEvent))))
        return fail();
    if (m_events.Create() == nullptr)
        return fail();
    // The observer and the event interface are in place before the graph is told to post to the
    // window, so the first message already finds both.
    m_events.m_pObserver = this;
    m_events.m_pEvent = m_pEvent;
    m_pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_events.m_hWnd), kGraphEventMessage, 0);

    if (FAILED(m_pGraph->AddSourceFilter(m_path.c_str(), m_path.c_str(), &m_pSource)) || m_pSource == nullptr)
        return fail();
    m_pGrabber = CMediaGrabber::Create();
    if (m_pGrabber == nullptr)
        return fail();
    m_pGrabber->GetFilter(&m_pGrabberFilter);
    if (m_pGrabberFilter == nullptr)
        return fail();
    m_pGrabber->SetCallback(this);
    m_pGrabber->m_nUser = mode;
    if (FAILED(m_pGraph->AddFilter(m_pGrabberFilter, L"SampleGrabber")))
        return fail();

    IPin* input = FirstPin(m_pGrabberFilter, PINDIR_INPUT, false);
    if (input == nullptr)
        return fail();
    bool connected = false;
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(m_pSource->EnumPins(&pins)) && pins != nullptr) {
        IPin* pin = nullptr;
        while (!connected && pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION direction;
            // Each output of the source is tried until one connects. Connect may insert the
            // splitters and decoders needed in between, so the source's output need not offer a
            // format the grabber takes.
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
                connected = SUCCEEDED(m_pGraph->Connect(pin, input));
            pin->Release();
        }
        pins->Release();
    }
    input->Release();
    if (!connected)
        return fail();

    int width = 0, height = 0;
    // The size is asked for only after connecting, since the connection settles the format. A
    // negative height, say -480, becomes 480 so that the buffer sizes computed later are positive.
    m_pGrabber->GetVideoSize(&width, &height);
    m_nWidth = width < 0 ? -width : width;
    m_nHeight = height < 0 ? -height : height;
    if (m_nWidth == 0 || m_nHeight == 0)
        return fail();
    return 1;
}

// Kept apart from BuildGraph so that only Play adds sound; Open's first-frame graph has no use for
// it.
void CProjectVideo::RenderAudio() { RenderAudioFrom(m_pGraph, m_pSource, 0); }

// Tears down whatever part of the graph exists, so BuildGraph can call it at any point of failure.
// The order matters: stop first, then cut the callback and the event window, then take the filters
// out, and release the interfaces last.
void CProjectVideo::ReleaseGraph()
{
    // Stopping joins the grabber's worker, so no frame callback runs after it.
    if (m_pControl != nullptr)
        m_pControl->Stop();
    if (m_pGrabber != nullptr)
        m_pGrabber->SetCallback(nullptr);
    if (m_pEvent != nullptr)
        m_pEvent->SetNotifyWindow(0, 0, 0);
    m_events.m_pEvent = nullptr;
    if (m_pGraph != nullptr) {
        // The filters are collected before any is removed, as RemoveFilter changes the graph the
        // enumerator is walking. Each one collected holds a reference, released after its removal.
        std::vector<IBaseFilter*> filters;
        IEnumFilters* list = nullptr;
        if (SUCCEEDED(m_pGraph->EnumFilters(&list)) && list != nullptr) {
            IBaseFilter* filter = nullptr;
            while (list->Next(1, &filter, nullptr) == S_OK)
                filters.push_back(filter);
            list->Release();
        }
        for (IBaseFilter* filter : filters) {
            m_pGraph->RemoveFilter(filter);
            filter->Release();
        }
    }
    SafeRelease(m_pGrabberFilter);
    if (m_pGrabber != nullptr) {
        m_pGrabber->Release();
        m_pGrabber = nullptr;
    }
    SafeRelease(m_pSource);
    SafeRelease(m_pControl);
    SafeRelease(m_pEvent);
    SafeRelease(m_pSeeking);
    SafeRelease(m_pGraph);
    m_events.Destroy();
    // The frame playback turned upright goes with the graph.
    std::vector<BYTE>().swap(m_upright);
}

// Grabs one frame for the thumbnail and drops the graph again; the frame stays in m_first for
// LoadImage. A result of 1 means the wait was ended by the event, which Stopped also sets, so
// whether a frame really came is told by m_bHaveFirst.
int CProjectVideo::Open()
{
    m_bHaveFirst = 0;
    // Raised before the graph is built, because OnSample, Stopped and OnComplete all look at this
    // flag to recognise a first-frame grab.
    m_bGrabbingFirst.exchange(1);
    int signalled = 0;
    if (BuildGraph(kGrabFirst)) {
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking)))) {
            LONGLONG duration = 0;
            if (SUCCEEDED(m_pSeeking->GetDuration(&duration)))
                m_llDuration = duration;
            // The middle of a short video, one second into a longer one.
            LONGLONG position = std::min<LONGLONG>(m_llDuration / 2, 10000000);
            // Times are in units of 100 ns. A 1.2 s video (12000000) starts at 6000000, a 60 s one
            // at 10000000; the switch comes at a length of 2 s.
            m_pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        }
        // The event may still be set from an earlier Open, which would end the wait before any
        // frame arrived.
        ResetEvent(m_hFirstFrame);
        if (SUCCEEDED(StartGraph())) {
            // The graph's events reach this thread's window, so keep dispatching.
            const ULONGLONG deadline = GetTickCount64() + g_firstFrameTimeout;
            for (;;) {
                // The remaining time is worked out anew on each turn, so a steady flow of window
                // messages cannot push the deadline back.
                const ULONGLONG now = GetTickCount64();
                if (now >= deadline)
                    break;
                const DWORD r = MsgWaitForMultipleObjects(1, &m_hFirstFrame, FALSE, static_cast<DWORD>(deadline - now),
                                                          QS_ALLINPUT);
                if (r == WAIT_OBJECT_0) {
                    signalled = 1;
                    break;
                }
                // Only waiting messages lead on to the dispatch loop; a timeout or a failed wait
                // gives up.
                if (r != WAIT_OBJECT_0 + 1)
                    break;
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
    }
    m_bGrabbingFirst.exchange(0);
    ReleaseGraph();
    return signalled;
}

void CProjectVideo::Close()
{
    ReleaseGraph();
    if (g_playingVideo == this)
        g_playingVideo = nullptr;
}

// Shows the frame Open kept. Returns 0 without an image view, without a grabbed frame, or when the
// view refuses it.
int CProjectVideo::LoadImage()
{
    if (m_pImage == nullptr || !m_bHaveFirst)
        return 0;
    if (FAILED(m_pImage->ShowImage(m_first.GetBits(), m_first.GetWidth(), m_first.GetHeight(), m_first.GetPitch(),
                                   nullptr)))
        return 0;
    m_bLoaded = 1;
    return 1;
}

void CProjectVideo::ReleaseImageSurface()
{
    // While a graph exists its frames are drawn into the image, so the surface is kept until the
    // graph is gone.
    if (m_pGraph == nullptr)
        CStripProject::ReleaseImageSurface();
}

// Starts or resumes playback. A video that still has its graph goes on from where it was, while
// one whose graph was released by another video's Play is built anew and starts from the
// beginning.
int CProjectVideo::Play()
{
    if (g_playingVideo != nullptr && g_playingVideo != this)
        g_playingVideo->ReleaseGraph();
    g_playingVideo = this;
    if (m_pGraph == nullptr) {
        if (!BuildGraph(kGrabPlay))
            return 0;
        RenderAudio();
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking)))) {
            LONGLONG duration = 0;
            if (SUCCEEDED(m_pSeeking->GetDuration(&duration)))
                m_llDuration = duration;
        }
        m_bEnded = 0;
    }
    if (m_pSeeking != nullptr) {
        // The last frame's time may stop short of the duration: an ended
        // stream starts over as well.
        LONGLONG current = 0;
        const bool atEnd = SUCCEEDED(m_pSeeking->GetCurrentPosition(&current)) && current >= m_llDuration;
        if (atEnd || m_bEnded.load()) {
            LONGLONG start = 0;
            m_pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        }
    }
    m_bEnded = 0;
    // The base for the position clock in OnSample, read after any rewind so that a restart counts
    // from 0. The maximum turns GetPosition's -1 into 0. All these fields are set before the graph
    // runs, since frames may arrive at once.
    m_llPositionFrom = std::max<LONGLONG>(0, GetPosition());
    m_ullPositionTick = GetTickCount64();
    m_nFrames = 0;
    m_ullPlayStart = GetTickCount64();
    m_ullLastUpdate = m_ullPlayStart.load();
    if (FAILED(StartGraph()))
        return 0;
    if (m_pImage != nullptr)
        m_pImage->ShowInfoLine(0);
    return 1;
}

int CProjectVideo::Pause()
{
    if (m_pControl == nullptr)
        return 0;
    return SUCCEEDED(m_pControl->Pause()) ? 1 : 0;
}

// Multiplies before dividing so that the percentage is not lost: 25 percent of 600000000 (60 s) is
// 150000000. The clock's base and tick move along, otherwise the progress bar would go on from the
// old place.
void CProjectVideo::Seek(int percent)
{
    if (m_llDuration <= 0 || m_pSeeking == nullptr)
        return;
    LONGLONG position = m_llDuration * percent / 100;
    m_pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    m_bEnded = 0;
    m_llPositionFrom = position;
    m_ullPositionTick = GetTickCount64();
}

// Returns -1 when there is no seeking interface or it fails. This asks the graph itself, so it
// must not be called from OnSample.
LONGLONG CProjectVideo::GetPosition() const
{
    LONGLONG current = 0;
    if (m_pSeeking == nullptr || FAILED(m_pSeeking->GetCurrentPosition(&current)))
        return -1;
    return current;
}

std::wstring CProjectVideo::GetRateLine() const
{
    // OnSample writes the line on the grabber's thread, so the copy is made under the lock.
    std::lock_guard<std::mutex> lock(m_lineLock);
    return m_rateLine;
}

void CProjectVideo::SetProgress(int percent)
{
    HWND progress = m_pManager != nullptr ? m_pManager->GetProgressWindow() : nullptr;
    // Posted: the user-interface thread may be stopping this graph and
    // waiting for the very thread that reports.
    if (progress != nullptr)
        PostMessageW(progress, WM_USER + 2, static_cast<WPARAM>(percent), 0);
}

// Receives each frame on the grabber's thread. During Open it keeps one frame and wakes the wait;
// during playback it reports progress, updates the rate about once a second and shows the picture.
int CProjectVideo::OnSample(BYTE* frame, int user)
{
    if (frame == nullptr || m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    if (user == kGrabFirst) {
        // Only the first frame counts; the wait ends with it.
        if (m_bGrabbingFirst.load() != 1 || m_bHaveFirst)
            return 0;
        m_first.Create(m_nWidth, m_nHeight);
        // CopyUpright writes rows without padding, so the image is filled only if its own rows are
        // laid out the same way. The event is set in either case, which spares Open the full
        // timeout.
        if (m_first.GetPitch() == m_nWidth * 4) {
            CopyUpright(frame, m_nWidth, m_nHeight, m_first.GetBits());
            m_bHaveFirst = 1;
        }
        SetEvent(m_hFirstFrame);
        return 0;
    }

    // The position comes from the play clock, not from the graph: asking the
    // graph here deadlocks against a stop, which holds the graph's lock while
    // it waits for this very thread to finish.
    // Frames reach here from the grabber's own thread, the last one possibly
    // after the end was told and the bar set back: it leaves the bar alone.
    if (m_llDuration > 0 && m_bEnded.load() == 0) {
        // Milliseconds times 10000 give 100 ns units. Starting at 50000000, 2500 ms later the
        // position is 75000000, and with a duration of 300000000 the bar is set to 25.
        const LONGLONG played = static_cast<LONGLONG>(GetTickCount64() - m_ullPositionTick.load()) * 10000;
        const LONGLONG current = m_llPositionFrom.load() + played;
        SetProgress(static_cast<int>(std::min<LONGLONG>(100, std::max<LONGLONG>(0, current * 100 / m_llDuration))));
    }
    if (m_pImage == nullptr)
        return 0;
    ++m_nFrames;
    std::wstring line;
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG elapsed = now - m_ullLastUpdate.load();
    if (elapsed >= 1000) {
        // Uses the real elapsed time rather than a flat second: 30 frames in 1200 ms make 25.0.
        // Between updates the line stays empty and ShowImage gets null for its text.
        m_dRate = static_cast<double>(m_nFrames.load()) * 1000.0 / static_cast<double>(elapsed);
        m_nFrames = 0;
        m_ullLastUpdate = now;
        line = FormatRateLine(m_dRate, now - m_ullPlayStart.load());
        {
            std::lock_guard<std::mutex> lock(m_lineLock);
            m_rateLine = line;
        }
        ++m_nRateLines;
    }
    // The buffer is kept between frames, so after the first one resize has nothing to allocate
    // while the size stays the same.
    m_upright.resize(static_cast<size_t>(m_nWidth) * m_nHeight * 4);
    CopyUpright(frame, m_nWidth, m_nHeight, m_upright.data());
    m_pImage->ShowImage(m_upright.data(), m_nWidth, m_nHeight, m_nWidth * 4, line.empty() ? nullptr : line.c_str());
    ++m_nFramesShown;
    return 0;
}

void CProjectVideo::Stopped()
{
    // A stream that ends without giving a frame would otherwise keep Open waiting until its
    // deadline.
    if (m_bGrabbingFirst.load() == 1)
        SetEvent(m_hFirstFrame);
    if (m_pImage != nullptr)
        m_pImage->HideInfoLine(0);
    SetProgress(0);
}

void CProjectVideo::OnComplete()
{
    // Marked as ended before Stopped sets the bar to 0, so that a late frame sees the flag and
    // does not move the bar again. The end of a first-frame grab does not count as the end of
    // playback.
    if (m_bGrabbingFirst.load() != 1)
        m_bEnded = 1;
    Stopped();
}

void CProjectVideo::OnPaused()
{
    // Starts a new measuring interval, so that frames counted before the pause are not spread over
    // the time spent paused.
    m_nFrames = 0;
    m_ullLastUpdate = GetTickCount64();
}
