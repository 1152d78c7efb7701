// The image strip's entries: a picture or video file with the image element
// that shows it, the program's list of them, and the video entry that grabs
// its thumbnail and plays through a DirectShow graph into its element.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "measure/capture/DSMessageWnd.h"
#include "measure/capture/MediaGrabber.h"
#include "Panels/Project.h"
#include "Panels/ZoomVideo.h"
#include "Quadrel/Image.h"

class CDirectUI;
class CDTImage;
struct IGraphBuilder;
struct IBaseFilter;
struct IMediaControl;
struct IMediaEventEx;
struct IMediaSeeking;

class CShellProjectManager;

// Sent to the main window (GetCameraMainWindow) with the file's path in
// lParam when a picture read for the strip came from a damaged file; the
// window tells the user.
constexpr UINT WM_STRIP_PICTURE_DAMAGED = WM_APP + 40;

// A picture entry; the base of the video entry.
class CStripProject : public CProject {
public:
    CStripProject(CShellProjectManager* manager, const wchar_t* path);
    ~CStripProject() override;
    CStripProject(const CStripProject&) = delete;
    CStripProject& operator=(const CStripProject&) = delete;

    // Nonzero on success; a picture entry has nothing to open.
    virtual int Open() { return 1; }
    virtual void Close() {}
    // Makes the element, set up from the configuration, and opens the entry.
    int Create();

    const wchar_t* GetPath() const override { return m_path.c_str(); }
    CDTImage* GetImage() const override { return m_pImage; }
    int IsVideo() const override { return m_nKind; }
    int IsImageLoaded() const override { return m_bLoaded.load(); }
    int LoadImage() override;
    // Whoever read the file gave the element its picture: showing the entry
    // need not read the file again.
    void NoteLoaded() { m_bLoaded = 1; }
    void ReleaseImageSurface() override;
    // Whether the entry's file gave a damaged picture when it was last read.
    // The main window hears of it when the damage is new, so that a picture
    // read again as it comes back into view is not announced each time.
    void NoteDamaged(bool damaged);
    bool IsDamaged() const { return m_bDamaged.load(); }

    // Closes the entry and takes its element out of the view and deletes it.
    void ReleaseElement();

protected:
    CShellProjectManager* m_pManager;
    std::wstring m_path;
    CDTImage* m_pImage = nullptr;
    int m_nKind = 0;
    // Both set also by the recent-images loader's thread.
    std::atomic<int> m_bLoaded{0};
    std::atomic<bool> m_bDamaged{false};
};

// The rate line of a playing video: frames per second and the time since
// playing began, hours from 100 on shown as 0.
std::wstring FormatRateLine(double rate, ULONGLONG elapsedMs);

class CProjectVideo : public CStripProject, public CDSMessageWndObserver, public CMediaGrabberCallback {
public:
    CProjectVideo(CShellProjectManager* manager, const wchar_t* path);
    ~CProjectVideo() override;

    // Grabs the thumbnail frame; 0 when the file gives none.
    int Open() override;
    void Close() override;
    // Out of view the entry keeps its first frame alone: the element's
    // picture is made from it again when the entry comes back. A playing
    // entry keeps its picture.
    int LoadImage() override;
    void ReleaseImageSurface() override;
    int Play();
    int Pause();
    void Seek(int percent);

    int HasGraph() const { return m_pGraph != nullptr; }
    int HasFirstFrame() const { return m_bHaveFirst; }
    const Quadrel::CImage& GetFirstFrame() const { return m_first; }
    int GetVideoWidth() const { return m_nWidth; }
    int GetVideoHeight() const { return m_nHeight; }
    LONGLONG GetDuration() const { return m_llDuration; }
    // Where playback stands, in 100-nanosecond units; -1 without a graph.
    LONGLONG GetPosition() const;
    std::wstring GetRateLine() const;
    // Frames handed to the element since the entry was made.
    long GetFramesShown() const { return m_nFramesShown.load(); }
    // How often a rate line was formed.
    long GetRateLines() const { return m_nRateLines.load(); }

    static CProjectVideo* GetPlaying();
    // The entry as the zoom panel's position bar, play and pause drive it.
    CZoomVideo* GetPlayer() { return &m_player; }
    // How long opening waits for the thumbnail frame before it gives up.
    static void SetFirstFrameTimeout(DWORD ms);

    int OnSample(BYTE* frame, int user) override;
    void OnComplete() override;
    void OnErrorAbort() override { Stopped(); }
    void OnUserAbort() override { Stopped(); }
    void OnPaused() override;

protected:
    // Starts the built graph; a test stands in a graph that never delivers.
    virtual HRESULT StartGraph();

private:
    enum { kGrabFirst = 0, kGrabPlay = 1 };
    int BuildGraph(int mode);
    void RenderAudio();
    void ReleaseGraph();
    void Stopped();
    void SetProgress(int percent);

    int m_nWidth = 0;
    int m_nHeight = 0;
    LONGLONG m_llDuration = 0;
    IGraphBuilder* m_pGraph = nullptr;
    IBaseFilter* m_pSource = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEventEx* m_pEvent = nullptr;
    IMediaSeeking* m_pSeeking = nullptr;
    IBaseFilter* m_pGrabberFilter = nullptr;
    CMediaGrabber* m_pGrabber = nullptr;
    HANDLE m_hFirstFrame = nullptr;
    Quadrel::CImage m_first;
    std::atomic<int> m_bGrabbingFirst{0};
    int m_bHaveFirst = 0;
    CDSMessageWnd m_events;
    // Counters the grabber's thread keeps and a pause resets.
    std::atomic<int> m_nFrames{0};
    std::atomic<ULONGLONG> m_ullLastUpdate{0};
    std::atomic<ULONGLONG> m_ullPlayStart{0};
    // Where playback stood when the play clock last started.
    std::atomic<LONGLONG> m_llPositionFrom{0};
    std::atomic<ULONGLONG> m_ullPositionTick{0};
    // Set when playback ran to its end: the next play starts over.
    std::atomic<int> m_bEnded{0};
    double m_dRate = 0;
    mutable std::mutex m_lineLock;
    std::wstring m_rateLine;
    std::vector<BYTE> m_upright;
    std::atomic<long> m_nFramesShown{0};
    std::atomic<long> m_nRateLines{0};

    class Player : public CZoomVideo {
    public:
        explicit Player(CProjectVideo* video) : m_video(video) {}
        bool IsGraphBuilt() const override { return m_video->HasGraph() != 0; }
        int64_t GetDuration() const override { return m_video->GetDuration(); }
        void Play() override { m_video->Play(); }
        void Pause() override { m_video->Pause(); }
        void Seek(int percent) override { m_video->Seek(percent); }

    private:
        CProjectVideo* m_video;
    };
    Player m_player{this};
};

// The program's entries, in strip order, and the live entry camera frames
// are drawn into. Publishes itself as the strip's project manager.
class CShellProjectManager : public CProjectManager, public CZoomVideoSource {
public:
    explicit CShellProjectManager(CDirectUI* view);
    ~CShellProjectManager() override;
    CShellProjectManager(const CShellProjectManager&) = delete;
    CShellProjectManager& operator=(const CShellProjectManager&) = delete;

    // Same length and equal ignoring case.
    CStripProject* Find(const wchar_t* path) const;
    // The existing entry, or a new one; null when the file gives none.
    // `created` says whether this call made the entry: only its maker shows
    // it in the view and the strip. Opening a video waits for its first
    // frame with the user-interface thread's messages running, and the
    // recent-image loader adds from a thread of its own, so another call may
    // have added the same file meanwhile.
    CStripProject* AddImage(const wchar_t* path, bool* created = nullptr);
    CProjectVideo* AddVideo(const wchar_t* path, bool* created = nullptr);
    void Remove(CProject* project) override;
    int Move(CProject* target, CProject* dragged) override;
    void RemoveAll();
    // Also drops the live entry's element; the frame calls it when closing.
    void Clear();
    // The view detached an element: a picture entry frees its surface.
    void OnImageDetached(CDTImage* image);

    int GetCount() const;
    CStripProject* GetAt(int index) const;
    CStripProject* GetLive() { return &m_live; }
    CDirectUI* GetView() const { return m_pView; }
    // The strip's progress control that follows a playing video.
    void SetProgressWindow(HWND window) { m_hProgress = window; }
    HWND GetProgressWindow() const { return m_hProgress; }
    // The video entry whose element the image is; null for a picture.
    CZoomVideo* FindVideo(CDTImage* image) override;
    CZoomVideo* GetManagerVideo() override { return nullptr; }

private:
    template <class Entry>
    Entry* Add(const wchar_t* path, bool* created);

    CDirectUI* m_pView;
    // The recent-image loader adds entries from its own thread.
    mutable std::recursive_mutex m_lock;
    std::vector<CStripProject*> m_entries;
    CStripProject m_live;
    HWND m_hProgress = nullptr;
};

CShellProjectManager* GetShellProjectManager();
