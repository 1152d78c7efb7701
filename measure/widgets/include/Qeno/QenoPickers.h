// The picker buttons (font size, colour, line weight, VGA colour) with
// their glass faces, and the popups they open in a modal loop of their own.
#pragma once

#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickerMath.h"

#include <commdlg.h>

#include <memory>

// Sets a picker button's value (wParam, or lParam for a colour) and a
// weight button's range (wParam minimum, lParam maximum).
constexpr UINT QENO_WM_PICKER_VALUE = WM_USER + 129;
constexpr UINT QENO_WM_PICKER_RANGE = WM_USER + 130;

// How a colour popup closed.
enum QenoCloseReason { kQenoColorChosen = 1, kQenoCancelled = 2, kQenoMoreColors = 3 };

// Runs the thread's messages while the popup holds the mouse capture; keys
// go to the popup first, as it never has the focus. A WM_QUIT ends the loop
// and is posted again for the outer loop.
void QenoRunPickerLoop(HWND popup);

// Draws a picture unscaled with its top-left corner at x, y.
void QenoDrawUnscaled(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* bitmap, int x, int y);

// The popup window of a picker: placed inside the work area of its monitor,
// closed by Escape and by a press on another window, painted through an
// off-screen buffer. T lays itself out, paints and takes presses.
template <class T>
class QenoPickerPopup : public ATL::CWindowImpl<T, ATL::CWindow, ATL::CWinTraits<0x56000000, 0>>,
                        public WTL::CDoubleBufferImpl<T> {
public:
    const RECT& GetClient() const { return m_client; }

    BEGIN_MSG_MAP(QenoPickerPopup)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<T>)
    END_MSG_MAP()

protected:
    bool Open(POINT at, HWND owner, int width, int height)
    {
        RECT rect = {at.x, at.y, at.x + width, at.y + height};
        this->Create(owner, rect, nullptr, WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE);
        if (this->m_hWnd == nullptr)
            return false;
        ::SetCapture(this->m_hWnd);
        return true;
    }
    // Letting go of the capture ends the button's loop.
    void Close() { ::ReleaseCapture(); }

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&)
    {
        static_cast<T*>(this)->Created();
        RECT window;
        ::GetWindowRect(this->m_hWnd, &window);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(this->m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
        const QenoPickerRect work = {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
                                     monitor.rcWork.bottom};
        int left = 0, top = 0;
        QenoPlacePopup(window.left, window.top, window.right - window.left, window.bottom - window.top, work, left,
                       top);
        ::SetWindowPos(this->m_hWnd, HWND_TOP, left, top, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
        return 0;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        m_client = {0, 0, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        static_cast<T*>(this)->Layout();
        return 0;
    }
    LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        if (wParam == VK_ESCAPE)
            static_cast<T*>(this)->Cancel();
        return 0;
    }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        POINT screen = pt;
        ::ClientToScreen(this->m_hWnd, &screen);
        // A press beside the popup only closes it; the window there never
        // sees it.
        if (::WindowFromPoint(screen) != this->m_hWnd) {
            static_cast<T*>(this)->Cancel();
            return 0;
        }
        static_cast<T*>(this)->Press(pt.x, pt.y);
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
    {
        static_cast<T*>(this)->Released();
        return 0;
    }

    RECT m_client = {};
};

// The line-weight popup: a wedge growing from left to right, a dragger and
// the value above it. It also serves the font-size button.
class CWeightPicker : public QenoPickerPopup<CWeightPicker> {
public:
    // No double clicks: every press counts as one.
    DECLARE_WND_CLASS_EX(nullptr, CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW)
    CWeightPicker() = default;
    ~CWeightPicker() override;

    void SetRange(int minimum, int maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    void GetRange(int& minimum, int& maximum) const
    {
        minimum = m_minimum;
        maximum = m_maximum;
    }
    void SetValue(int value) { m_value = value; }
    int GetValue() const { return m_value; }
    const RECT& GetDraggerRect() const { return m_dragger; }
    const RECT& GetTrackRect() const { return m_track; }
    bool Show(POINT at, HWND owner);

    void Created();
    void Layout();
    void Press(int x, int y);
    void Cancel() { Close(); }
    void Released();
    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(CWeightPicker)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    CHAIN_MSG_MAP(QenoPickerPopup<CWeightPicker>)
    END_MSG_MAP()

private:
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    void MoveDragger(int x);
    QenoPickerRect Track() const { return {m_track.left, m_track.top, m_track.right, m_track.bottom}; }
    int DraggerWidth() const { return m_draggerImage ? static_cast<int>(m_draggerImage->GetWidth()) : 0; }
    int DraggerHeight() const { return m_draggerImage ? static_cast<int>(m_draggerImage->GetHeight()) : 0; }

    int m_value = 16;
    int m_minimum = 1;
    int m_maximum = 64;
    std::unique_ptr<Gdiplus::Bitmap> m_draggerImage;
    std::unique_ptr<Gdiplus::GraphicsPath> m_wedge;
    std::unique_ptr<Gdiplus::Font> m_font;
    RECT m_dragger = {};
    RECT m_track = {};
    bool m_dragging = false;
    int m_grab = 0;
};

struct QenoPaletteCell {
    uint8_t red = 0, green = 0, blue = 0;
    RECT rect = {};
};

// The colour popup: 40 colours, the alpha track with its dragger and the
// picture that opens the system colour dialog.
class CColorPicker : public QenoPickerPopup<CColorPicker> {
public:
    // No double clicks: every press counts as one.
    DECLARE_WND_CLASS_EX(nullptr, CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW)
    CColorPicker();
    ~CColorPicker() override;

    void SetAlpha(int alpha) { m_alpha = alpha; }
    int GetAlpha() const { return m_alpha; }
    int GetCloseReason() const { return m_closeReason; }
    // The chosen cell's red, green and blue, or null.
    const uint8_t* GetSelectedColor() const { return m_chosen ? &m_chosen->red : nullptr; }
    int GetChosenIndex() const { return m_chosen ? static_cast<int>(m_chosen - m_cells) : -1; }
    bool IsMoreColorsLit() const { return m_moreHover; }
    const RECT& GetDraggerRect() const { return m_dragger; }
    const RECT& GetTrackRect() const { return m_track; }
    const RECT& GetMoreColorsRect() const { return m_more; }
    const RECT& GetCellRect(int index) const { return m_cells[index].rect; }
    bool Show(POINT at, HWND owner);

    void Created() {}
    void Layout();
    void Press(int x, int y);
    void Cancel();
    void Released();
    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(CColorPicker)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    CHAIN_MSG_MAP(QenoPickerPopup<CColorPicker>)
    END_MSG_MAP()

private:
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    void MoveDragger(int x);
    QenoPaletteCell* CellAt(int x, int y);
    QenoPickerRect Track() const { return {m_track.left, m_track.top, m_track.right, m_track.bottom}; }
    int DraggerWidth() const { return m_draggerImage ? static_cast<int>(m_draggerImage->GetWidth()) : 0; }

    RECT m_track = {};
    RECT m_dragger = {};
    RECT m_more = {};
    QenoPaletteCell m_cells[40];
    bool m_dragging = false;
    std::unique_ptr<Gdiplus::Bitmap> m_draggerImage;
    std::unique_ptr<Gdiplus::Bitmap> m_moreImage;
    std::unique_ptr<Gdiplus::LinearGradientBrush> m_gradientBrush;
    Gdiplus::Rect m_gradient;
    int m_alpha = 128;
    int m_grab = 0;
    QenoPaletteCell* m_chosen = nullptr;
    bool m_moreHover = false;
    int m_closeReason = kQenoCancelled;
};

// The VGA colour popup: a 4 × 4 grid of fixed colours.
class CVGAColorPicker : public QenoPickerPopup<CVGAColorPicker> {
public:
    // No double clicks: every press counts as one.
    DECLARE_WND_CLASS_EX(nullptr, CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW)
    CVGAColorPicker();
    ~CVGAColorPicker() override;

    int GetCloseReason() const { return m_closeReason; }
    const uint8_t* GetSelectedColor() const { return m_chosen ? &m_chosen->red : nullptr; }
    int GetChosenIndex() const { return m_chosen ? static_cast<int>(m_chosen - m_cells) : -1; }
    const RECT& GetCellRect(int index) const { return m_cells[index].rect; }
    bool Show(POINT at, HWND owner);

    void Created() {}
    void Layout();
    void Press(int x, int y);
    void Cancel();
    void Released() {}
    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(CVGAColorPicker)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    CHAIN_MSG_MAP(QenoPickerPopup<CVGAColorPicker>)
    END_MSG_MAP()

private:
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    QenoPaletteCell* CellAt(int x, int y);

    QenoPaletteCell m_cells[16];
    QenoPaletteCell* m_chosen = nullptr;
    int m_closeReason = kQenoCancelled;
};

// Shared parts of the picker buttons: a native push button drawn by its
// owner with a glass face (disabled, normal, hover, pressed) rendered once
// per size, hover tracking, and a press that opens the popup. T prepares
// and reads its popup and draws its own content.
class QenoPickerButtonBase {
public:
    bool IsHovering() const { return m_hover; }
    bool HasFaceAtRest() const { return m_faceAtRest; }
    Gdiplus::Bitmap* GetFace(int index) const { return m_faces[index].get(); }
    Gdiplus::Bitmap* GetPictureImage() const { return m_pictureImage.get(); }
    Gdiplus::Bitmap* GetArrowImage() const { return m_arrow.get(); }

protected:
    void BuildFaces(int width, int height);
    int PictureWidth() const { return m_pictureImage ? static_cast<int>(m_pictureImage->GetWidth()) : 0; }
    int PictureHeight() const { return m_pictureImage ? static_cast<int>(m_pictureImage->GetHeight()) : 0; }
    int ArrowWidth() const { return m_arrow ? static_cast<int>(m_arrow->GetWidth()) : 0; }
    int ArrowHeight() const { return m_arrow ? static_cast<int>(m_arrow->GetHeight()) : 0; }
    // The left edge of the picture, gap and arrow centred in the width.
    int GroupLeft(int width) const { return (width - (PictureWidth() + m_gap + ArrowWidth())) / 2; }
    // A picture taller than the room starts at the top.
    static int Below(int room, int height) { return room > height ? (room - height) / 2 : 0; }
    void DrawNumber(Gdiplus::Graphics& graphics, const wchar_t* text, Gdiplus::Font* font, int width, int height);

    bool m_hover = false;
    bool m_pressed = false, m_focused = false, m_disabled = false;
    bool m_faceAtRest = true;
    std::unique_ptr<Gdiplus::Bitmap> m_arrow;
    std::unique_ptr<Gdiplus::Bitmap> m_pictureImage;
    std::unique_ptr<Gdiplus::Bitmap> m_faces[4];
    RECT m_client = {};
    int m_gap = 2;
    std::unique_ptr<Gdiplus::SolidBrush> m_ink;
};

LRESULT QenoFillGrey(HDC dc, const RECT& rect);
LRESULT QenoDrawRaisedOrSunken(HDC dc, const RECT& rect, bool sunken);

template <class T>
class QenoPickerButton : public QenoWindowImpl<T, WTL::CButtonT<QenoWindowBase>>, public QenoPickerButtonBase {
    typedef QenoWindowImpl<T, WTL::CButtonT<QenoWindowBase>> Impl;

public:
    virtual LRESULT OnDrawBackground(HDC dc, const RECT& rect) { return QenoFillGrey(dc, rect); }
    virtual LRESULT OnDrawBorder(HDC dc, const RECT& rect) { return QenoDrawRaisedOrSunken(dc, rect, m_pressed); }

    BEGIN_MSG_MAP(QenoPickerButton)
    MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, 0x020D, OnMouseRelay)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(QENO_WM_PICKER_VALUE, OnValue)
    MESSAGE_HANDLER(QENO_WM_PICKER_RANGE, OnRange)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnClick)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnCancelHover)
    MESSAGE_HANDLER(WM_CANCELMODE, OnCancelHover)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    END_MSG_MAP()

protected:
    void Notify()
    {
        ::SendMessageW(this->GetParent(), WM_COMMAND, MAKEWPARAM(this->GetDlgCtrlID(), BN_CLICKED),
                       reinterpret_cast<LPARAM>(this->m_hWnd));
    }
    void CancelHover()
    {
        if (!m_hover)
            return;
        m_hover = false;
        this->Invalidate();
    }

    LRESULT OnMouseRelay(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        if (this->m_toolTipWindow != nullptr && this->m_pCurrentMsg != nullptr) {
            MSG msg = *this->m_pCurrentMsg;
            ::SendMessageW(this->m_toolTipWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        }
        handled = FALSE;
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        m_ink.reset();
        for (auto& face : m_faces)
            face.reset();
        handled = FALSE;
        return 0;
    }
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        if (T::kWithInk)
            m_ink = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(255, 0, 0, 0));
        m_arrow = QenoLoadSkinBitmap(L"ButtonArrow");
        Impl::OnCreate(uMsg, wParam, lParam, handled);
        m_pictureImage = QenoLoadSkinBitmap(this->GetPicture());
        const LONG_PTR style = ::GetWindowLongPtrW(this->m_hWnd, GWL_STYLE);
        m_faceAtRest = (style & QENO_BS_MENU) == 0;
        ::SetWindowLongPtrW(this->m_hWnd, GWL_STYLE, style | BS_OWNERDRAW);
        return 0;
    }
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        const int width = static_cast<short>(LOWORD(lParam)), height = static_cast<short>(HIWORD(lParam));
        m_client = {0, 0, width, height};
        if (width >= 1 && height >= 1)
            BuildFaces(width, height);
        this->Invalidate(TRUE);
        return 0;
    }
    LRESULT OnValue(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        static_cast<T*>(this)->TakeValue(wParam, lParam);
        this->Invalidate();
        return 0;
    }
    LRESULT OnRange(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        handled = static_cast<T*>(this)->TakeRange(wParam, lParam) ? TRUE : FALSE;
        return 0;
    }
    LRESULT OnClick(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        this->DefWindowProc(uMsg, wParam, lParam);
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(this->m_hWnd, &at);
        T* self = static_cast<T*>(this);
        QenoRunPickerLoop(self->OpenPicker(at));
        self->ClosePicker();
        self->TakeChoice();
        return 0;
    }
    LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        LRESULT result = this->DefWindowProc(uMsg, wParam, lParam);
        const bool down = (wParam & MK_LBUTTON) != 0;
        if (down && !m_hover)
            return result;
        if (::GetCapture() != this->m_hWnd && ::IsWindow(this->GetParent())) {
            m_hover = true;
            ::SetCapture(this->m_hWnd);
            this->Invalidate();
            return result;
        }
        if (!QenoPointerOverOther(this->m_hWnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
            return result;
        if (m_hover) {
            m_hover = false;
            this->Invalidate();
        }
        if (!down)
            ::ReleaseCapture();
        return result;
    }
    LRESULT OnCancelHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        LRESULT result = this->DefWindowProc(uMsg, wParam, lParam);
        CancelHover();
        return result;
    }
    LRESULT OnActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        LRESULT result = this->DefWindowProc(uMsg, wParam, lParam);
        if (LOWORD(wParam) == WA_INACTIVE)
            CancelHover();
        return result;
    }
    LRESULT OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        LRESULT result = this->DefWindowProc(uMsg, wParam, lParam);
        if (!wParam)
            CancelHover();
        return result;
    }
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        CancelHover();
        handled = FALSE;
        return 0;
    }
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        RECT rect = item->rcItem;
        WTL::CMemoryDC memory(item->hDC, rect);
        HDC dc = memory.m_hDC;
        ::SetBkMode(dc, TRANSPARENT);
        m_pressed = (item->itemState & ODS_SELECTED) != 0;
        m_focused = (item->itemState & ODS_FOCUS) != 0;
        m_disabled = (item->itemState & ODS_DISABLED) != 0;
        if (this->IsTransparent())
            this->DrawTransparentBackground(dc);
        else
            OnDrawBackground(dc, m_client);
        Gdiplus::Graphics graphics(dc);
        int face = -1;
        if (m_disabled)
            face = 0;
        else if (m_pressed)
            face = 3;
        else if (m_hover)
            face = 2;
        else if (m_faceAtRest)
            face = 1;
        if (face >= 0)
            QenoDrawUnscaled(graphics, m_faces[face].get(), 0, 0);
        static_cast<T*>(this)->DrawContent(graphics, m_client.right, m_client.bottom, GroupLeft(m_client.right));
        return 1;
    }
};

// A number between 8 and 64 for text sizes, chosen on the weight popup.
class CFontButton : public QenoPickerButton<CFontButton> {
public:
    static constexpr bool kWithInk = true;
    CFontButton() { SetValue(24); }
    ~CFontButton() override;

    void SetValue(int value);
    int GetValue() const { return m_value; }
    const wchar_t* GetValueText() const { return m_valueText; }
    static CWeightPicker& GetPicker();

    void TakeValue(WPARAM wParam, LPARAM);
    bool TakeRange(WPARAM, LPARAM) { return false; }
    HWND OpenPicker(POINT at);
    void ClosePicker();
    void TakeChoice();
    void DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left);

private:
    void Format();

    int m_value = 24;
    wchar_t m_valueText[8] = {};
};

// A line weight in a range (1 to 64 unless set).
class CWeightButton : public QenoPickerButton<CWeightButton> {
public:
    static constexpr bool kWithInk = true;
    CWeightButton() { Format(); }
    ~CWeightButton() override;

    void SetWeight(int weight);
    void SetRange(int minimum, int maximum);
    int GetWeight() const { return m_weight; }
    void GetRange(int& minimum, int& maximum) const
    {
        minimum = m_minimum;
        maximum = m_maximum;
    }
    const wchar_t* GetValueText() const { return m_valueText; }
    static CWeightPicker& GetPicker();

    void TakeValue(WPARAM wParam, LPARAM);
    bool TakeRange(WPARAM wParam, LPARAM lParam);
    HWND OpenPicker(POINT at);
    void ClosePicker();
    void TakeChoice();
    void DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left);

private:
    void Format();

    int m_weight = 4;
    int m_minimum = 1;
    int m_maximum = 64;
    wchar_t m_valueText[8] = {};
};

// A colour with alpha (0xAARRGGBB), chosen from the palette, the alpha
// track or the system colour dialog.
class CColorButton : public QenoPickerButton<CColorButton> {
public:
    static constexpr bool kWithInk = false;
    ~CColorButton() override;

    void SetColor(uint32_t colour);
    uint32_t GetColor();
    static CColorPicker& GetPicker();

    void TakeValue(WPARAM, LPARAM lParam);
    bool TakeRange(WPARAM, LPARAM) { return false; }
    HWND OpenPicker(POINT at);
    void ClosePicker();
    void TakeChoice();
    void DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left);

private:
    int m_alpha = 200, m_red = 255, m_green = 0, m_blue = 0;
    POINT m_clickedAt = {};
};

// A colour of the 16 VGA colours; its alpha is only ever set.
class CVGAColorButton : public QenoPickerButton<CVGAColorButton> {
public:
    static constexpr bool kWithInk = false;
    ~CVGAColorButton() override;

    void SetColor(uint32_t colour);
    uint32_t GetColor();
    static CVGAColorPicker& GetPicker();

    void TakeValue(WPARAM, LPARAM lParam);
    bool TakeRange(WPARAM, LPARAM) { return false; }
    HWND OpenPicker(POINT at);
    void ClosePicker();
    void TakeChoice();
    void DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left);

private:
    int m_alpha = 200, m_red = 255, m_green = 0, m_blue = 0;
};

// The system colour dialog, fully open and preset to red, green and blue,
// its corner at the screen point (kept on the screen). False when the user
// did not confirm a colour.
bool QenoChooseColor(HWND owner, POINT at, int& red, int& green, int& blue);
// Told of every colour dialog the moment it is placed (tests close it from
// there). Returns the previous observer.
using QenoColorDialogObserver = void (*)(HWND dialog, const CHOOSECOLORW& request);
QenoColorDialogObserver QenoSetColorDialogObserver(QenoColorDialogObserver observer);

// A plain colour swatch: the background colour with alpha, framed in the
// text colour of its creation.
class QenoColorButton : public QenoWindowImpl<QenoColorButton, WTL::CButtonT<QenoWindowBase>> {
public:
    ~QenoColorButton() override;

    WNDPROC GetWindowProc() override { return SwatchProc; }
    virtual LRESULT OnDrawBackground(HDC dc, const RECT& rect) { return QenoFillGrey(dc, rect); }
    virtual LRESULT OnDrawBorder(HDC dc, const RECT& rect) { return QenoDrawRaisedOrSunken(dc, rect, m_pressed); }
    bool IsHovering() const { return m_hover; }
    std::unique_ptr<QenoBackBuffer>& GetMemorySurface() { return m_memorySurface; }

    BEGIN_MSG_MAP(QenoColorButton)
    MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, 0x020D, OnMouseRelay)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnCancelHover)
    MESSAGE_HANDLER(WM_CANCELMODE, OnCancelHover)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(OCM_CTLCOLORBTN, OnCtlColor)
    END_MSG_MAP()

private:
    static LRESULT CALLBACK SwatchProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseRelay(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancelHover(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCtlColor(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH)); }
    void CancelHover();

    bool m_hover = false;
    bool m_pressed = false, m_focused = false, m_disabled = false;
    std::unique_ptr<Gdiplus::Pen> m_framePen;
    std::unique_ptr<QenoBackBuffer> m_memorySurface;
};
