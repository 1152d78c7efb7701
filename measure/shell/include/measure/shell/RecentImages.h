// Fills the image strip again at start-up with the pictures and videos it
// held when the program last closed, on a worker thread so that the main
// window is usable at once; at close turns the strip back into the list of
// recent paths.
#pragma once
#include <windows.h>

#include <atomic>

class CConfiguration;
class CShellProjectManager;

class CRecentImages {
public:
    // strip is the thumbnail row (CWndImages); it and the manager's view are
    // only ever reached through their window messages.
    CRecentImages(CShellProjectManager* manager, CConfiguration* config, HWND strip);
    virtual ~CRecentImages();
    CRecentImages(const CRecentImages&) = delete;
    CRecentImages& operator=(const CRecentImages&) = delete;

    // Starts the loader; 0 when it could not start or already runs.
    int Start();
    // Ends the loader after the file it is on and rebuilds the recent list.
    // Keeps dispatching this thread's messages while it waits.
    void Stop();
    // Set when the cameras play at start-up: the live picture stays current.
    void SetKeepCurrent(int keep) { m_bKeepCurrent = keep; }
    // The loader went through every slot (or was stopped).
    int IsFinished() const { return m_bFinished.load(); }

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Load();
    void Join();

    CShellProjectManager* m_pManager;
    CConfiguration* m_pConfig;
    HWND m_hStrip;
    HANDLE m_hThread = nullptr;
    std::atomic<int> m_bRunning{1};
    std::atomic<int> m_bKeepCurrent{0};
    // The first recent slot the loader has not come to; all of them until
    // it starts.
    std::atomic<int> m_nNextSlot{0};
    std::atomic<int> m_bFinished{0};
};
