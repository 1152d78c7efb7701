/*
 * Plays a strip of pictures with transitions between them, on a display or into a video. The
 * caller sets size and slides, loads the transitions, calls Start for the worker thread and then
 * Begin for the first slide. Commands pass through m_nCommand under m_lock; m_hWake cuts the
 * worker's sleep short and m_hAck tells the caller that the command was taken. The worker blends
 * two buffers into m_composition, which is shown and, with a recorder, also written. Both the
 * worker's end and Stop lead to CleanUp.
 */
#include "measure/shell/SlideShow.h"

#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "measure/capture/Convertor.h"
#include "Quadrel/Transition.h"

namespace {

// Opens the folder with the file selected. A path the shell cannot parse does nothing, and the
// item list it allocates is freed here.
void OpenFolderWithFile(const wchar_t* path)
{
    PIDLIST_ABSOLUTE item = nullptr;
    if (FAILED(::SHParseDisplayName(path, nullptr, &item, 0, nullptr)) || item == nullptr)
        return;
    ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ::CoTaskMemFree(item);
}

ShowInFolderFunction g_showInFolder = OpenFolderWithFile;

// Holds the critical section for a scope, so that each return, break or continue in the worker's
// loop releases it.
class CLock {
public:
    explicit CLock(CRITICAL_SECTION* section) : m_pSection(section) { ::EnterCriticalSection(section); }
    ~CLock() { ::LeaveCriticalSection(m_pSection); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION* m_pSection;
};

}  // namespace

// Returns the function used until now, so that it can be put back; null restores the default,
// which keeps g_showInFolder callable.
ShowInFolderFunction SetShowInFolderFunction(ShowInFolderFunction function)
{
    ShowInFolderFunction previous = g_showInFolder;
    g_showInFolder = function != nullptr ? function : OpenFolderWithFile;
    return previous;
}

void ShowFileInFolder(const wchar_t* path)
{
    if (path != nullptr)
        g_showInFolder(path);
}

// Starts at the current picture: strip A, B, C with B current gives B with index 1 and C with
// index 2. Without a current picture, or when it is the live one, the whole strip is taken and the
// first is A. A current picture that is not in the strip gives no slides.
SlidePlan PlanSlides(const std::vector<CDTImage*>& strip, CDTImage* current, CDTImage* live)
{
    SlidePlan plan;
    plan.first = current != live ? current : nullptr;
    bool taking = plan.first == nullptr;
    for (size_t i = 0; i < strip.size(); ++i) {
        if (!taking && strip[i] == plan.first)
            taking = true;
        if (taking)
            plan.slides.emplace_back(strip[i], static_cast<int>(i));
    }
    if (plan.first == nullptr && !strip.empty())
        plan.first = strip.front();
    return plan;
}

// The recorder comes back already started, or null if none could be made. Handed to Start, it is
// stopped and released by CleanUp.
CConvertor* CreateSlideRecorder(const wchar_t* path, int width, int height, int quality, int format)
{
    CConvertor* recorder = CConvertor::Create();
    if (recorder == nullptr)
        return nullptr;
    recorder->SetFileName(path);
    // As a camera recording without high-speed recording: written as it comes.
    recorder->m_bLiveMode = 1;
    recorder->m_bTimeStamp = 0;
    recorder->SetVideoSize(width, height, 32);
    recorder->SetMovieQuality(quality);
    recorder->SetMovieFormat(format);
    recorder->m_bTopDown = 1;
    recorder->Start();
    return recorder;
}

CSlideShow::CSlideShow(CSlideShowView* view) : m_pView(view)
{
    ::InitializeCriticalSection(&m_lock);
    // Both events reset themselves, so one signal releases one wait.
    m_hWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hAck = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_timing = ComputeSlideTiming(30, m_nTransitionDuration);
}

// Stop must come first: the worker uses the lock and the events until it ends.
CSlideShow::~CSlideShow()
{
    Stop();
    ::CloseHandle(m_hWake);
    ::CloseHandle(m_hAck);
    ::DeleteCriticalSection(&m_lock);
}

// The step is worked out from the transition duration held at this moment.
void CSlideShow::SetRate(int fps) { m_timing = ComputeSlideTiming(fps, m_nTransitionDuration); }

// An unchanged size keeps the buffers and their pictures. A new one clears all three to zero,
// which is the black that the first transition starts from. Sizes of 0 or less are stored without
// creating buffers.
void CSlideShow::SetSize(int width, int height)
{
    if (width == m_nWidth && height == m_nHeight)
        return;
    m_nWidth = width;
    m_nHeight = height;
    if (width <= 0 || height <= 0)
        return;
    for (Quadrel::CImage* picture : {&m_buffers[0], &m_buffers[1], &m_composition}) {
        picture->Create(width, height);
        std::memset(picture->GetBits(), 0, static_cast<size_t>(picture->GetPitch()) * height);
    }
}

// True until the worker has also finished its clean-up, not merely its last frame.
bool CSlideShow::IsWorking()
{
    CLock lock(&m_lock);
    return !m_bWorkerDone;
}

void CSlideShow::AddSlide(CDTImage* image, int stripIndex) { m_slides.push_back({image, stripIndex}); }

// Gives 1 only when at least one transition was loaded and the view made its display. The flag set
// here lets CleanUp remove the display only if there is one.
int CSlideShow::LoadTransitions(const wchar_t* programDir)
{
    if (programDir == nullptr)
        return 0;
    const std::wstring archive = std::wstring(programDir) + L"\\transition.dll";
    m_nTransitionCount = LoadTransitionArchive(archive.c_str());
    if (m_nTransitionCount < 1 || m_pView == nullptr || !m_pView->CreateDisplay())
        return 0;
    m_bDisplayCreated = true;
    return 1;
}

// Takes over the recorder; null means playing only. The worker starts idle and waits for Begin.
// m_bRunning is raised before the thread runs, or its loop would end at once.
void CSlideShow::Start(CConvertor* recorder)
{
    m_pRecorder = recorder;
    CLock lock(&m_lock);
    m_nCommand = kIdle;
    m_bWorkerDone = false;
    ::InterlockedExchange(&m_bRunning, 1);
    // Started only once its handle is kept: whoever takes it closes it.
    HANDLE thread = ::CreateThread(nullptr, 0, WorkerThread, this, CREATE_SUSPENDED, nullptr);
    // Marked as done, so that later commands return instead of waiting for an answer no thread
    // would give.
    if (thread == nullptr) {
        m_bWorkerDone = true;
        return;
    }
    m_hThread = thread;
    ::ResumeThread(thread);
}

void CSlideShow::Begin(CDTImage* first)
{
    std::srand(::GetTickCount());
    // Starts at a random transition; the test keeps the remainder from dividing by zero when none
    // are loaded.
    m_nTransitionIndex = m_nTransitionCount > 0 ? std::rand() % m_nTransitionCount : 0;
    m_pRestore = first;
    m_nStartTime = ::GetTickCount();
    // The display goes into view before the first slide is asked for: a short
    // burned show can end, and put the earlier picture back, before the
    // command's acknowledgement comes back here.
    if (m_pView != nullptr)
        m_pView->MakeDisplayCurrent();
    SendCommand(kNextSlide);
}

// Waits for the event while serving this thread's messages. If the worker sends a message to one
// of this thread's windows, a plain wait would block both. MWMO_INPUTAVAILABLE also wakes for
// messages already in the queue.
void CSlideShow::WaitDispatching(HANDLE event)
{
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (::MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0 + 1)
            return;
    }
}

// Sets the command and returns after the worker has taken it or ended. The old acknowledgement is
// cleared under the lock before the new command becomes visible, and the wait comes after the lock
// is released, because the worker needs it to answer.
void CSlideShow::SendCommand(int command, int value)
{
    {
        CLock lock(&m_lock);
        // A worker that has ended acknowledges nothing more.
        if (m_bWorkerDone)
            return;
        ::ResetEvent(m_hAck);
        m_nCommandValue = value;
        m_nCommand = command;
        if (m_nPendingWaits > 0)
            ::SetEvent(m_hWake);
    }
    WaitDispatching(m_hAck);
}

// The worker gives no answer of its own to kStop; it leaves its loop, and the signal at its end
// releases the caller. The exchange hands the thread handle to one side only, so it is closed
// once.
void CSlideShow::Stop()
{
    SendCommand(kStop);
    ::InterlockedExchange(&m_bRunning, 0);
    HANDLE thread = ::InterlockedExchangePointer(&m_hThread, nullptr);
    if (thread != nullptr) {
        WaitDispatching(thread);
        ::CloseHandle(thread);
    }
    CleanUp(false);
}

DWORD WINAPI CSlideShow::WorkerThread(void* self)
{
    auto* show = static_cast<CSlideShow*>(self);
    show->Work();
    HANDLE own = ::InterlockedExchangePointer(&show->m_hThread, nullptr);
    if (own != nullptr)
        ::CloseHandle(own);
    // Runs before m_bWorkerDone is set, so nobody sees the show as ended while the recorder is
    // still open. The final signal also releases a caller whose command met a worker already
    // leaving.
    show->CleanUp(true);
    CLock lock(&show->m_lock);
    show->m_bWorkerDone = true;
    ::SetEvent(show->m_hAck);
    return 0;
}

// Gives false at the end of the list, or at a slide without an image, before any buffer or index
// changes. For three slides the targets are buffers 1, 0 and 1.
bool CSlideShow::NextSlide()
{
    if (m_nSlidePosition >= m_slides.size() || m_slides[m_nSlidePosition].image == nullptr)
        return false;
    CDTImage* image = m_slides[m_nSlidePosition].image;
    // The first slide goes into the second buffer, the next into the first:
    // each transition runs from the picture shown last, the first from black.
    m_nTo = m_nSlidePosition % 2 == 0 ? 1 : 0;
    m_nFrom = 1 - m_nTo;
    ++m_nSlidePosition;
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    bool damaged = false;
    if (m_pView != nullptr && m_pView->LockSlide(image, &pixels, &width, &height, &pitch, &damaged)) {
        m_bDamaged[m_nTo] = damaged;
        Quadrel::CImage slide;
        // Attach lends the view's pixels to the slide for the scaling, so they stay locked until
        // Stretch is through.
        slide.Attach(width, height, pitch, const_cast<uint8_t*>(pixels));
        slide.Stretch(m_buffers[m_nTo], false);
        m_pView->UnlockSlide(image);
    }
    // Each slide gets a fresh transition, and the index moves on in a circle: with 3 loaded, 2 is
    // followed by 0.
    DestroyTransition(m_pTransition);
    m_pTransition = CreateTransition(m_nTransitionIndex);
    if (m_nTransitionCount > 0)
        m_nTransitionIndex = (m_nTransitionIndex + 1) % m_nTransitionCount;
    return true;
}

void CSlideShow::TransitionStep()
{
    int progress = 0;
    {
        // Progress is read and advanced under the lock, but drawing happens outside it, so a
        // command need not wait for a frame. Step 30 draws 0, 30, 60 and 90 and leaves 120, which
        // ends the transition.
        CLock lock(&m_lock);
        progress = m_nProgress;
        m_nProgress += m_timing.step;
    }
    if (m_pTransition != nullptr)
        m_pTransition->Render(&m_composition, &m_buffers[m_nFrom], &m_buffers[m_nTo], progress);
    if (m_pView != nullptr)
        m_pView->ShowDisplay(m_composition.GetBits(), m_composition.GetWidth(), m_composition.GetHeight(),
                             m_composition.GetPitch(), m_bDamaged[m_nTo]);
}

// Each pass first serves a wait that was asked for, then reads the command anew. Sleeping only at
// the top means a command arriving meanwhile is seen before the next frame is drawn.
void CSlideShow::Work()
{
    int64_t time = 0;
    while (m_bRunning) {
        bool waiting = false;
        DWORD waitTime = INFINITE;
        {
            CLock lock(&m_lock);
            waiting = m_nPendingWaits > 0;
            waitTime = m_nWaitTime;
        }
        if (waiting) {
            ::WaitForSingleObject(m_hWake, waitTime);
            CLock lock(&m_lock);
            --m_nPendingWaits;
        }
        int command = kIdle;
        {
            CLock lock(&m_lock);
            command = m_nCommand;
        }
        // Without work the worker asks for an endless wait and signals that it is ready;
        // SendCommand finds the pending wait and sets m_hWake.
        if (command == kIdle) {
            CLock lock(&m_lock);
            ::ResetEvent(m_hWake);
            m_nWaitTime = INFINITE;
            ++m_nPendingWaits;
            ::SetEvent(m_hAck);
            continue;
        }
        if (command == kNextSlide) {
            // With no slide left the thread ends, and its last signal answers the command.
            if (!NextSlide())
                break;
            CLock lock(&m_lock);
            m_nCommand = kRunning;
            ::SetEvent(m_hAck);
            continue;
        }
        if (command == kStop)
            break;

        int progress = 0;
        {
            CLock lock(&m_lock);
            progress = m_nProgress;
        }
        // A recorder bypasses the clock: time counts the show's milliseconds, one frame interval
        // per step and the photo duration per full picture, however long the drawing takes.
        if (m_pRecorder != nullptr) {
            // Burning: as fast as the frames come, stamped with the time line a
            // playing show would follow.
            if (progress <= 99) {
                TransitionStep();
                m_pRecorder->Write(m_composition.GetBits(), m_composition.GetPitch(), time);
                time += m_timing.frameInterval;
                continue;
            }
            // Bound before NextSlide swaps the buffers. At the end of the list NextSlide changes
            // nothing, so this is still the last picture when it is written again.
            const Quadrel::CImage& incoming = m_buffers[m_nTo];
            if (m_pView != nullptr)
                m_pView->ShowDisplay(incoming.GetBits(), incoming.GetWidth(), incoming.GetHeight(), incoming.GetPitch(),
                                     m_bDamaged[m_nTo]);
            m_pRecorder->Write(incoming.GetBits(), incoming.GetPitch(), time);
            time += m_nPhotoDuration;
            if (!NextSlide()) {
                // The recorder writes a frame only once the next one arrives: the
                // last picture comes once more where its time ends, or the video
                // would lose it.
                m_pRecorder->Write(incoming.GetBits(), incoming.GetPitch(), time);
                break;
            }
            CLock lock(&m_lock);
            m_nProgress = 0;
            continue;
        }

        // Playing: sleep until the next frame is due, awake for any command.
        const DWORD wait = NextTransitionWait(::GetTickCount(), m_nLastStep, m_timing.frameInterval);
        if (wait > 0) {
            CLock lock(&m_lock);
            m_nWaitTime = wait;
            ++m_nPendingWaits;
            continue;
        }
        // Taken before drawing, so the time spent on a frame counts towards the next interval.
        m_nLastStep = ::GetTickCount();
        if (progress < 100) {
            TransitionStep();
            continue;
        }
        const Quadrel::CImage& incoming = m_buffers[m_nTo];
        if (m_pView != nullptr)
            m_pView->ShowDisplay(incoming.GetBits(), incoming.GetWidth(), incoming.GetHeight(), incoming.GetPitch(),
                                 m_bDamaged[m_nTo]);
        // The full picture stays for the photo duration, and the next slide is already set as the
        // command. A Stop during that time overwrites it and ends the sleep.
        CLock lock(&m_lock);
        m_nWaitTime = static_cast<DWORD>(m_nPhotoDuration);
        ++m_nPendingWaits;
        m_nCommand = kNextSlide;
        m_nProgress = 0;
    }
}

// Called from the worker's end and again by Stop. The restore picture, the display flag and the
// recorder are cleared after use, so a second call does not repeat those steps.
void CSlideShow::CleanUp(bool showFolder)
{
    DestroyTransition(m_pTransition);
    m_pTransition = nullptr;
    m_nTransitionIndex = 0;
    // The earlier picture goes back into view before the display is removed.
    if (m_pView != nullptr && m_pRestore != nullptr)
        m_pView->SetCurrentImage(m_pRestore);
    m_pRestore = nullptr;
    m_nSlidePosition = 0;
    if (m_bDisplayCreated && m_pView != nullptr)
        m_pView->RemoveDisplay();
    m_bDisplayCreated = false;
    if (m_pRecorder == nullptr)
        return;
    // Stopped before the file is looked for, and released only afterwards, because the name
    // belongs to the recorder.
    m_pRecorder->Stop();
    // The folder opens only when the video was written.
    const wchar_t* file = m_pRecorder->m_pFileName;
    if (showFolder && file != nullptr && ::GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES)
        g_showInFolder(file);
    CConvertor::Release(m_pRecorder);
    m_pRecorder = nullptr;
}
