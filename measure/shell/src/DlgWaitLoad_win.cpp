/*
 * Shows an animated waiting picture in a dialog that runs on its own thread, so it keeps moving
 * while the caller is busy. A second thread only steps the frame number and invalidates the
 * window; the drawing happens in the dialog's thread. Show, Hide and End may come before the
 * window exists, so they record the wish under the lock and post a message if there is a window,
 * and OnInit reads the recorded wishes under the same lock. End must come from another thread than
 * these two, as it waits for both.
 */
#include "measure/shell/DlgWaitLoad.h"

#include <objidl.h>
#include <gdiplus.h>

#include <atlbase.h>

#include "measure/shell/ShellResources.h"

namespace {
// Posted by the frame's thread; the dialog ends itself on its own thread.
constexpr UINT kEndMessage = WM_APP + 1;
constexpr UINT kVisibilityMessage = WM_APP + 2;
}  // namespace

DlgWaitLoad::DlgWaitLoad()
{
    InitializeCriticalSection(&m_lock);
    // GDI+ must be running before OnInit loads the picture.
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

DlgWaitLoad::~DlgWaitLoad()
{
    // Both threads must be gone before the picture they use is deleted, and the picture must go
    // before GDI+ shuts down. The lock goes last, since End still enters it.
    End();
    delete m_pImage;
    m_pImage = nullptr;
    if (m_gdiplusToken != 0)
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
    DeleteCriticalSection(&m_lock);
}

void DlgWaitLoad::Start()
{
    // A second call while the thread handle is held does nothing.
    if (m_hDialogThread != nullptr)
        return;
    m_hDialogThread = CreateThread(nullptr, 0, DialogThread, this, 0, nullptr);
}

DWORD WINAPI DlgWaitLoad::DialogThread(void* self)
{
    HINSTANCE instance = ATL::_AtlBaseModule.GetResourceInstance();
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_WAIT_LOAD), GetActiveWindow(), DialogProc,
                    reinterpret_cast<LPARAM>(self));
    return 0;
}

void DlgWaitLoad::OnInit(HWND window)
{
    m_hPicture = GetDlgItem(window, IDC_WAIT_PICTURE);
    // The name is relative, so the file is looked for in the current directory. If it does not
    // load, the dialog runs without a picture or animation thread.
    auto* image = new Gdiplus::Image(L"wait.gif");
    if (image->GetLastStatus() == Gdiplus::Ok) {
        m_pImage = image;
        m_nWidth = image->GetWidth();
        m_nHeight = image->GetHeight();
        GUID dimension = Gdiplus::FrameDimensionTime;
        m_nFrameCount = image->GetFrameCount(&dimension);
    } else {
        delete image;
    }
    // Storing the window and reading the wishes in one locked step leaves no gap: an End before it
    // is seen here as m_bEnded, and one after it finds the window and posts to it.
    EnterCriticalSection(&m_lock);
    m_hWnd.store(window);
    const bool ended = m_bEnded;
    const bool visible = m_bWantVisible;
    if (!ended) {
        m_bRunning.store(1);
        // The window is stored before this thread starts, so its first InvalidateRect has a valid
        // handle; a null one would redraw every window. Creating it under the lock also means Join
        // sees the handle.
        if (m_pImage != nullptr && m_nFrameCount > 0)
            m_hAnimationThread = CreateThread(nullptr, 0, AnimationThread, this, 0, nullptr);
    }
    LeaveCriticalSection(&m_lock);
    if (ended) {
        EndDialog(window, 2);
        return;
    }
    ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

DWORD WINAPI DlgWaitLoad::AnimationThread(void* selfPointer)
{
    auto* self = static_cast<DlgWaitLoad*>(selfPointer);
    while (self->m_bRunning.load() != 0) {
        UINT next = self->m_nFrame.load() + 1;
        // With four frames the number runs 1, 2, 3, 0, so it always stays a valid index.
        if (next >= self->m_nFrameCount)
            next = 0;
        self->m_nFrame.store(next);
        self->m_bPending.store(true);
        InvalidateRect(self->m_hWnd.load(), nullptr, TRUE);
        Sleep(50);
    }
    return 0;
}

void DlgWaitLoad::OnPaint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // Taking the flag draws each step once. Without it the paint only validates the window.
    if (m_pImage != nullptr && m_bPending.exchange(false)) {
        // The frame is chosen here, on the thread that draws it: GDI+ images
        // are not to be used from two threads at once.
        GUID dimension = Gdiplus::FrameDimensionTime;
        m_pImage->SelectActiveFrame(&dimension, m_nFrame.load());
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, static_cast<int>(m_nWidth), static_cast<int>(m_nHeight));
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT all = {0, 0, static_cast<LONG>(m_nWidth), static_cast<LONG>(m_nHeight)};
        FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
        {
            // The graphics object must end before the bitmap is copied, so that its drawing is
            // finished, and before its device context is deleted.
            Gdiplus::Graphics graphics(memory);
            graphics.DrawImage(m_pImage, 0, 0, static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight));
        }
        BitBlt(dc, 0, 0, static_cast<int>(m_nWidth), static_cast<int>(m_nHeight), memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected, so the old one goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    EndPaint(window, &paint);
}

INT_PTR CALLBACK DlgWaitLoad::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_INITDIALOG find no object here.
    auto* self = reinterpret_cast<DlgWaitLoad*>(GetWindowLongPtrW(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<DlgWaitLoad*>(lParam)->OnInit(window);
        return FALSE;
    // Reporting the background as erased avoids flicker; OnPaint fills it off screen.
    case WM_ERASEBKGND: SetWindowLongPtrW(window, DWLP_MSGRESULT, 1); return TRUE;
    case WM_PAINT:
        if (self == nullptr)
            return FALSE;
        self->OnPaint(window);
        return TRUE;
    case WM_WINDOWPOSCHANGING:
        // The modal loop shows the dialog on its own once it first goes idle;
        // a hide asked for before that must win.
        if (self != nullptr && !self->WantVisible())
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        return FALSE;
    case kVisibilityMessage: ShowWindow(window, wParam ? SW_SHOW : SW_HIDE); return TRUE;
    case kEndMessage: EndDialog(window, 2); return TRUE;
    default: return FALSE;
    }
}

bool DlgWaitLoad::WantVisible()
{
    EnterCriticalSection(&m_lock);
    const bool visible = m_bWantVisible;
    LeaveCriticalSection(&m_lock);
    return visible;
}

void DlgWaitLoad::Show()
{
    EnterCriticalSection(&m_lock);
    m_bWantVisible = true;
    HWND window = m_hWnd.load();
    LeaveCriticalSection(&m_lock);
    if (window != nullptr)
        PostMessageW(window, kVisibilityMessage, 1, 0);
}

void DlgWaitLoad::Hide()
{
    EnterCriticalSection(&m_lock);
    m_bWantVisible = false;
    HWND window = m_hWnd.load();
    LeaveCriticalSection(&m_lock);
    if (window != nullptr)
        PostMessageW(window, kVisibilityMessage, 0, 0);
}

void DlgWaitLoad::End()
{
    EnterCriticalSection(&m_lock);
    m_bEnded = true;
    m_bRunning.store(0);
    HWND window = m_hWnd.load();
    LeaveCriticalSection(&m_lock);
    if (window != nullptr)
        PostMessageW(window, kEndMessage, 0, 0);
    // The lock is already released here, as the dialog's thread may still need it to finish.
    Join();
}

void DlgWaitLoad::Join()
{
    if (m_hAnimationThread != nullptr) {
        WaitForSingleObject(m_hAnimationThread, INFINITE);
        CloseHandle(m_hAnimationThread);
        m_hAnimationThread = nullptr;
    }
    if (m_hDialogThread != nullptr) {
        WaitForSingleObject(m_hDialogThread, INFINITE);
        CloseHandle(m_hDialogThread);
        m_hDialogThread = nullptr;
    }
    // With the window forgotten, a later Show, Hide or End posts nothing.
    m_hWnd.store(nullptr);
}
