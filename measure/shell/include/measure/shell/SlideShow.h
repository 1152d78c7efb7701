#pragma once
// The slide show: each picture of the image strip in turn, joined to the
// next by a wipe, shown in the measuring view or burned into a video. A
// worker thread computes the frames; the user-interface thread sends it
// commands, each acknowledged.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Quadrel/Image.h"
#include "SlideShowTiming.h"

class CConvertor;
class CDTImage;

namespace Quadrel {
class CTransition;
}

// What the show needs of the measuring view. The frame's version carries
// each call to the view's own thread.
class CSlideShowView {
public:
    virtual ~CSlideShowView() = default;
    // The element the view shows while the show runs; false without a view.
    virtual bool CreateDisplay() = 0;
    // `damaged`: the picture coming in was read from a damaged file, which
    // the display notes over the picture; the show goes on.
    virtual void ShowDisplay(const uint8_t* pixels, int width, int height, int pitch, bool damaged) = 0;
    virtual void MakeDisplayCurrent() = 0;
    virtual void RemoveDisplay() = 0;
    // Makes a strip picture current again.
    virtual void SetCurrentImage(CDTImage* image) = 0;
    // A strip picture's pixels (top row first) and whether its file was
    // damaged; false when it has none.
    virtual bool LockSlide(CDTImage* image, const uint8_t** pixels, int* width, int* height, int* pitch,
                           bool* damaged) = 0;
    virtual void UnlockSlide(CDTImage* image) = 0;
};

// Opens a file's folder in the shell with the file selected; tests put
// their own in.
typedef void (*ShowInFolderFunction)(const wchar_t* path);
ShowInFolderFunction SetShowInFolderFunction(ShowInFolderFunction function);
void ShowFileInFolder(const wchar_t* path);

// The recorder of a burned show, started: the frames come as fast as they
// are computed, each with the time stamp a playing show would give it.
CConvertor* CreateSlideRecorder(const wchar_t* path, int width, int height, int quality, int format);

// The pictures a show runs over: from the current strip picture to the end
// of the strip, or the whole strip when the live picture (or nothing) is
// current, whose first picture then opens the show.
struct SlidePlan {
    CDTImage* first = nullptr;
    std::vector<std::pair<CDTImage*, int>> slides;  // image, strip index
};
SlidePlan PlanSlides(const std::vector<CDTImage*>& strip, CDTImage* current, CDTImage* live);

class CSlideShow {
public:
    enum Command { kIdle = 0, kNextSlide = 1, kStop = 2, kRunning = 3 };

    explicit CSlideShow(CSlideShowView* view);
    virtual ~CSlideShow();
    CSlideShow(const CSlideShow&) = delete;
    CSlideShow& operator=(const CSlideShow&) = delete;

    void SetPhotoDuration(int ms) { m_nPhotoDuration = ms; }
    void SetTransitionDuration(int ms) { m_nTransitionDuration = ms; }
    void SetRate(int fps);
    void SetSize(int width, int height);
    void AddSlide(CDTImage* image, int stripIndex);
    // Opens "transition.dll" in the program folder and creates the display;
    // 0 without masks or without a view.
    int LoadTransitions(const wchar_t* programDir);
    // Burning when a recorder is given; the show then owns it.
    void Start(CConvertor* recorder);
    void Begin(CDTImage* first);
    void SendCommand(int command, int value = 0);
    void Stop();

    // Whether a worker runs or has yet to finish its clean-up.
    bool IsWorking();
    const SlideTiming& Timing() const { return m_timing; }

private:
    struct Slide {
        CDTImage* image;
        int stripIndex;
    };

    static DWORD WINAPI WorkerThread(void* self);
    void Work();
    bool NextSlide();
    void TransitionStep();
    void CleanUp(bool showFolder);
    // Waits for the event while this thread's messages keep flowing: the
    // worker's calls into the view run on this thread.
    static void WaitDispatching(HANDLE event);

    CSlideShowView* m_pView;
    CRITICAL_SECTION m_lock;
    int m_nPhotoDuration = 1500;
    int m_nTransitionDuration = 500;
    SlideTiming m_timing;
    int m_nWidth = 0;
    int m_nHeight = 0;
    HANDLE m_hThread = nullptr;
    HANDLE m_hWake = nullptr;
    HANDLE m_hAck = nullptr;
    // Guarded by m_lock.
    int m_nCommand = kIdle;
    int m_nPendingWaits = 0;
    int m_nCommandValue = 0;
    int m_nProgress = 0;
    DWORD m_nWaitTime = INFINITE;
    bool m_bWorkerDone = true;

    std::vector<Slide> m_slides;
    Quadrel::CImage m_buffers[2];
    Quadrel::CImage m_composition;
    int m_nFrom = 0;
    int m_nTo = 1;
    // Whether each slide buffer holds a picture from a damaged file.
    bool m_bDamaged[2] = {false, false};
    CDTImage* m_pRestore = nullptr;
    int m_nTransitionCount = 0;
    Quadrel::CTransition* m_pTransition = nullptr;
    int m_nTransitionIndex = 0;
    DWORD m_nStartTime = 0;
    DWORD m_nLastStep = 0;
    volatile LONG m_bRunning = 0;
    size_t m_nSlidePosition = 0;
    bool m_bDisplayCreated = false;
    CConvertor* m_pRecorder = nullptr;
};
