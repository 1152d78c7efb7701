#pragma once
// The small animated window shown while the main frame is created and while
// it closes. It runs a modal loop on a thread of its own so that it keeps
// moving while the user-interface thread is busy.
#include <windows.h>

#include <atomic>

namespace Gdiplus {
class Image;
}

class DlgWaitLoad {
public:
    DlgWaitLoad();
    ~DlgWaitLoad();
    DlgWaitLoad(const DlgWaitLoad&) = delete;
    DlgWaitLoad& operator=(const DlgWaitLoad&) = delete;

    // Starts the dialog's thread; the dialog shows itself once created.
    void Start();
    // Visibility may be asked for before the dialog thread has made the
    // window: the wish is kept and applied when the window appears.
    void Show();
    void Hide();
    // Stops the animation and ends the dialog with 2; waits for both threads.
    void End();

    HWND GetWindow() const { return m_hWnd.load(); }
    bool IsRunning() const { return m_bRunning.load() != 0; }

private:
    static DWORD WINAPI DialogThread(void* self);
    static DWORD WINAPI AnimationThread(void* self);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit(HWND window);
    void OnPaint(HWND window);
    void Join();
    bool WantVisible();

    std::atomic<HWND> m_hWnd{nullptr};
    ULONG_PTR m_gdiplusToken = 0;
    Gdiplus::Image* m_pImage = nullptr;
    UINT m_nWidth = 0;
    UINT m_nHeight = 0;
    UINT m_nFrameCount = 0;
    std::atomic<unsigned char> m_bRunning{0};
    std::atomic<UINT> m_nFrame{0};
    std::atomic<bool> m_bPending{false};

    CRITICAL_SECTION m_lock;
    bool m_bWantVisible = true;
    bool m_bEnded = false;
    HWND m_hPicture = nullptr;
    HANDLE m_hDialogThread = nullptr;
    HANDLE m_hAnimationThread = nullptr;
};
