/*
 * Holds two small windows: one shows a picture scaled into an icon, the other a row of colour
 * cells to pick from. The icon keeps its own bitmap of fixed size, into which each accepted file
 * is drawn, and painting only copies that bitmap to the centre. A double click there passes the
 * chosen file name to the panel frame and does not load it itself. The colour bar registers its
 * own window class and ties window and object together through the window's user data. A click on
 * it stores the chosen index and then tells the parent with WM_COMMAND.
 */
#include "Panels/WndSmallPanels.h"

#include "Panels/PanelSkin.h"

#include <atldlgs.h>
#include <windowsx.h>

// Label and pattern are separated by null characters. The written null at the end and the
// literal's own one together close the list.
const wchar_t CWndIcon::kDialogFilter[] = L"Image Files\0*.bmp;*.jpg;*.png;\0";

// OnDestroy may have freed the picture already; it leaves null behind, which delete accepts.
CWndIcon::~CWndIcon() { delete m_picture; }

void CWndIcon::LoadImage(const wchar_t* path)
{
    ::SendMessageW(m_hWnd, WM_ICON_LOADIMAGE, 0, reinterpret_cast<LPARAM>(path));
}

LRESULT CWndIcon::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    ::GetClientRect(m_hWnd, &m_clientRect);
    // A bitmap that exists already is kept, together with what was drawn into it.
    if (m_picture == nullptr) {
        m_picture = new Gdiplus::Bitmap(Panels::kIconSize, Panels::kIconSize, PixelFormat32bppARGB);
    }
    m_pictureWidth = m_pictureHeight = Panels::kIconSize;
    m_x = Panels::CenterOffset(m_clientRect.right - m_clientRect.left, Panels::kIconSize);
    m_y = Panels::CenterOffset(m_clientRect.bottom - m_clientRect.top, Panels::kIconSize);
    return 0;
}

LRESULT CWndIcon::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int width = static_cast<short>(LOWORD(lParam)), height = static_cast<short>(HIWORD(lParam));
    // An empty size keeps the previous offsets.
    if (width <= 0 || height <= 0)
        return 0;
    m_clientRect = {0, 0, width, height};
    m_x = Panels::CenterOffset(width, Panels::kIconSize);
    m_y = Panels::CenterOffset(height, Panels::kIconSize);
    return 0;
}

// Draws the file at path into the icon's bitmap. The path arrives as a bare pointer, which stays
// valid because LoadImage uses SendMessage and waits for the result. A file that can't be loaded
// or doesn't fit the rules leaves the old picture in place.
LRESULT CWndIcon::OnLoadImage(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const wchar_t* path = reinterpret_cast<const wchar_t*>(lParam);
    if (path == nullptr || m_picture == nullptr)
        return 0;
    Gdiplus::Bitmap* file = LoadBitmapFile(path);
    if (file == nullptr)
        return 0;
    Panels::IconFit fit =
        Panels::FitIconPicture(static_cast<int>(file->GetWidth()), static_cast<int>(file->GetHeight()));
    if (fit.accepted) {
        Gdiplus::Graphics graphics(m_picture);
        // Alpha 0 makes the whole bitmap transparent, so nothing of the last picture shows beside
        // a narrower or lower one.
        graphics.Clear(Gdiplus::Color(0x00FFFFFF));
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
        graphics.DrawImage(file, Gdiplus::Rect(fit.x, fit.y, fit.width, fit.height), 0, 0,
                           static_cast<INT>(file->GetWidth()), static_cast<INT>(file->GetHeight()), Gdiplus::UnitPixel);
        m_hasPicture = 1;
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    // The loaded bitmap is owned here and freed whether or not it was accepted.
    delete file;
    return 0;
}

LRESULT CWndIcon::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&)
{
    CPanelFrame* frame = GetPanelFrame();
    WTL::CFileDialog dialog(TRUE, nullptr, nullptr, kDialogFlags, kDialogFilter, ::GetActiveWindow());
    if (frame != nullptr && frame->GetFileDialogHook() != nullptr) {
        // The hook must be in the dialog's structure before DoModal, and it has no effect without
        // the flag.
        dialog.m_ofn.Flags |= OFN_ENABLEHOOK;
        dialog.m_ofn.lpfnHook = frame->GetFileDialogHook();
    }
    if (dialog.DoModal(::GetActiveWindow()) == IDOK && frame != nullptr)
        frame->SetClipartFile(dialog.m_szFileName);
    return 0;
}

LRESULT CWndIcon::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    delete m_picture;
    m_picture = nullptr;
    // Lets the message go on to further handling after the picture is freed.
    handled = FALSE;
    return 0;
}

void CWndIcon::DoPaint(WTL::CDCHandle dc)
{
    DrawTransparentBackground(dc);
    // The background is drawn in any case; the bitmap only once a file has been drawn into it.
    if (m_picture == nullptr || !m_hasPicture)
        return;
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(m_picture, m_x, m_y, Panels::kIconSize, Panels::kIconSize);
}

const wchar_t CWndColorbar::kClassName[] = L"6D45C596-F7AF-41a7-8249-2002EA2FC470";

// The values go to CreateSolidBrush, which reads them as COLORREF with red in the lowest byte:
// 0x0000FF is red and 0xFF0000 blue.
CWndColorbar::CWndColorbar()
    : m_colors{0xFFFFFF, 0x000000, 0x00FFFF, 0x0000FF, 0xFF0000, 0x00FF00, 0x004080, 0x808080,
               0xFF8000, 0xFF0080, 0xFF80FF, 0x008080, 0x400080, 0xFFFF80, 0x0080FF, 0x808040}
{}

// The window has to go first, as its last messages still reach this object. FreeBrushes afterwards
// covers a bar that has no window.
CWndColorbar::~CWndColorbar()
{
    if (m_hWnd != nullptr)
        ::DestroyWindow(m_hWnd);
    FreeBrushes();
}

// Sets each handle to null after deleting it, so that repeated calls from WM_CREATE, WM_DESTROY
// and the destructor do no harm.
void CWndColorbar::FreeBrushes()
{
    for (HBRUSH& brush : m_brushes) {
        if (brush != nullptr)
            ::DeleteObject(brush);
        brush = nullptr;
    }
    if (m_background != nullptr)
        ::DeleteObject(m_background);
    m_background = nullptr;
}

bool CWndColorbar::Create(HWND parent, const RECT& rect, HINSTANCE instance, int commandId)
{
    // Taken over even when the window exists already, in which case the call changes only the
    // command id and returns false.
    m_commandId = commandId;
    if (m_hWnd != nullptr)
        return false;
    m_parent = parent;
    if (instance == nullptr)
        instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    // A second bar finds the class registered already, which is no failure.
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The object travels as the creation parameter, from which WindowProc picks it up at
    // WM_CREATE.
    HWND window = ::CreateWindowExW(0, kClassName, nullptr, WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                    rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, instance, this);
    return window != nullptr;
}

LRESULT CALLBACK CWndColorbar::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWndColorbar* bar = nullptr;
    if (message == WM_CREATE) {
        bar = static_cast<CWndColorbar*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
        // Set before OnMessage runs, because the WM_CREATE case asks for the client area of
        // m_hWnd.
        if (bar != nullptr && bar->m_hWnd == nullptr)
            bar->m_hWnd = window;
    } else {
        // Messages sent before WM_CREATE find no object here and go to the default procedure.
        bar = reinterpret_cast<CWndColorbar*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (bar != nullptr) {
        bool handled = true;
        LRESULT result = bar->OnMessage(message, wParam, lParam, handled);
        // The last message a window gets: both links are cut, so the object can create a window
        // again and won't destroy this one twice.
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            if (bar->m_hWnd == window)
                bar->m_hWnd = nullptr;
        }
        if (handled)
            return result;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CWndColorbar::OnMessage(UINT message, WPARAM, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_CREATE:
        FreeBrushes();
        for (int i = 0; i < kColorCount; ++i)
            m_brushes[i] = ::CreateSolidBrush(m_colors[i]);
        m_background = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
        ::GetClientRect(m_hWnd, &m_rect);
        return 0;
    case WM_SIZE:
        m_rect.right = static_cast<short>(LOWORD(lParam));
        m_rect.bottom = static_cast<short>(HIWORD(lParam));
        ::InvalidateRect(m_hWnd, &m_rect, TRUE);
        return 0;
    // Paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_LBUTTONUP: {
        // The right edge alone serves as the width, since Paint moves m_rect.left to the first
        // cell.
        Panels::ColorbarCells cells = Panels::LayoutColorbar(m_rect.right);
        // Without cells the bar has nothing to pick.
        if (cells.cell <= 0)
            return 0;
        m_offset = cells.offset;
        // Stored before the message to the parent, which can therefore read the new selection
        // while it handles the command.
        m_selected = Panels::ColorbarIndex(GET_X_LPARAM(lParam), cells);
        ::InvalidateRect(m_hWnd, &m_rect, TRUE);
        ::SendMessageW(m_parent, WM_COMMAND, MAKEWPARAM(m_commandId & 0xFFFF, 0), reinterpret_cast<LPARAM>(m_hWnd));
        return 0;
    }
    case WM_DESTROY: FreeBrushes(); return 0;
    default: handled = false; return 0;
    }
}

void CWndColorbar::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (m_background != nullptr)
        ::FillRect(dc, &client, m_background);
    Panels::ColorbarCells cells = Panels::LayoutColorbar(client.right - client.left);
    m_offset = cells.offset;
    m_rect.left = cells.offset;
    for (int i = 0; i < kColorCount && cells.cell > 0; ++i) {
        // With an offset of 2 and cells 10 wide, cell 3 spans 32 to 42. The loop draws nothing
        // when the bar has no room for cells.
        RECT cell = {cells.offset + i * cells.cell, 0, cells.offset + (i + 1) * cells.cell, client.bottom};
        if (m_brushes[i] != nullptr)
            ::FillRect(dc, &cell, m_brushes[i]);
        // DrawFocusRect inverts pixels, so it comes after the fill of its cell.
        if (i == m_selected)
            ::DrawFocusRect(dc, &cell);
    }
    ::EndPaint(m_hWnd, &ps);
}
