// The skinned controls: label and its text layout, slider, progress bar,
// scroll bar, edits and spin control.
#pragma once

#include "Qeno/QenoControlMath.h"
#include "Qeno/QenoWindow.h"

#include <atlctrls.h>
#include <atlgdi.h>
#include <windowsx.h>

#include <memory>
#include <string>

// Message a slider sends its parent at every drag step: wParam the position,
// lParam the slider's window.
constexpr UINT QENO_WM_SLIDER_DRAG = WM_USER + 120;

// A picture of the skin as a GDI+ bitmap; null when the element is missing,
// its archive entry is missing or it does not decode.
std::unique_ptr<Gdiplus::Bitmap> QenoLoadSkinBitmap(const QenoUiElementImage* image);
std::unique_ptr<Gdiplus::Bitmap> QenoLoadSkinBitmap(const wchar_t* elementName);
// The picture an attribute of the description names, else the default one.
std::unique_ptr<Gdiplus::Bitmap> QenoLoadSkinBitmap(const QenoWindowBase& window, const wchar_t* attribute,
                                                    const wchar_t* defaultElement);

// Hover tracking by mouse capture, shared by the controls: a move without
// the capture (in an active window) takes it and repaints the control
// (Entered); otherwise the pointer is over another window (Left) or still
// over this one or over none (Over).
enum class QenoPointer { Entered, Left, Over };
QenoPointer QenoFollowPointer(HWND window, int x, int y);
// Whether another window lies under the client point x, y of the window.
bool QenoPointerOverOther(HWND window, int x, int y);

// A text, a font and alignment flags in a rectangle: measures the text's box
// there and draws it, underlining the letter after an ampersand.
class QenoTextLayout {
public:
    QenoTextLayout() = default;
    QenoTextLayout(const wchar_t* text, Gdiplus::Font* font);
    virtual ~QenoTextLayout() = default;

    void SetText(const wchar_t* text) { m_text = text ? text : L""; }
    const wchar_t* GetText() const { return m_text.empty() ? nullptr : m_text.c_str(); }
    void SetFont(Gdiplus::Font* font) { m_font = font; }
    Gdiplus::Font* GetFont() const { return m_font; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void SetWordWrap(bool wrap) { m_wordWrap = wrap; }
    uint32_t GetFlags() const { return m_flags; }
    void SetRect(const QenoRectF& rect) { m_rect = rect; }
    const QenoRectF& GetRect() const { return m_rect; }

    // Measures the text in the rectangle set and shrinks the rectangle to
    // the text's box.
    void Measure(Gdiplus::Graphics& graphics);
    void Draw(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush);

private:
    void Format(Gdiplus::StringFormat& format, bool drawing) const;

    std::wstring m_text;
    Gdiplus::Font* m_font = nullptr;
    uint32_t m_flags = 0;
    bool m_wordWrap = true;
    // Measured on one line: drawn on one line, unbounded in width, since
    // the box is as narrow as the text and GDI+ may break or cut a text in a
    // box that only just holds it.
    bool m_oneLine = false;
    QenoRectF m_rect;
    QenoRectF m_box;
};

class QenoStatic : public QenoWindowImpl<QenoStatic>, public WTL::CDoubleBufferImpl<QenoStatic> {
public:
    QenoStatic() = default;
    ~QenoStatic() override;

    bool ComputeLayout(Gdiplus::Graphics& graphics, bool hasText);
    void DoPaint(HDC dc);

    const QenoTextLayout& GetTextLayout() const { return m_layout; }
    const QenoRectF& GetPictureRect() const { return m_pictureRect; }
    Gdiplus::Bitmap* GetPictureBitmap() const { return m_bitmap.get(); }
    uint32_t GetLayoutFlags() const { return m_layoutFlags; }

    BEGIN_MSG_MAP(QenoStatic)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(OCM_CTLCOLORBTN, OnCtlColor)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<QenoStatic>)
    CHAIN_MSG_MAP(QenoWindowImpl<QenoStatic>)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnCtlColor(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH)); }

    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
    QenoTextLayout m_layout;
    uint32_t m_layoutFlags = 0;
    QenoRectF m_pictureRect;
};

class QenoSlider : public QenoWindowImpl<QenoSlider>, public WTL::CDoubleBufferImpl<QenoSlider> {
public:
    QenoSlider() = default;
    ~QenoSlider() override;

    int GetRange(int& minimum, int& maximum) const;
    int SetRange(int minimum, int maximum, bool redraw);
    int SetPos(int position);
    void SetPosition(int position, bool redraw);
    int GetPos() const { return m_position; }

    int GetThumbCentre() const { return m_thumbCentre; }
    const RECT& GetThumbRect() const { return m_thumb; }
    // Which thumb picture is drawn: 0 normal, 1 hover, 2 pressed.
    int GetThumbState() const;
    bool IsTracking() const { return m_tracking; }

    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(QenoSlider)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnCancel)
    MESSAGE_HANDLER(WM_CANCELMODE, OnCancel)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<QenoSlider>)
    CHAIN_MSG_MAP(QenoWindowImpl<QenoSlider>)
    END_MSG_MAP()

private:
    enum { kNormal, kHover, kPressed, kDisabled };
    enum { kBar, kBarDisabled, kBarBorder, kBarDisabledBorder };

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        m_focus = true;
        handled = FALSE;
        return 0;
    }
    LRESULT OnCancel(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);

    int ClientWidth() const;
    void UpdateThumb(int width);
    void PlaceThumb();
    void DragTo(int x);
    void Reset();
    bool InThumb(int x, int y) const;
    void ShowRestingThumb(int x, int y);

    std::unique_ptr<Gdiplus::Bitmap> m_thumbs[4];
    std::unique_ptr<Gdiplus::Bitmap> m_bars[4];
    Gdiplus::Bitmap* m_current = nullptr;
    int m_position = 50;
    int m_minimum = 0;
    int m_maximum = 99;
    bool m_tracking = false;
    bool m_focus = false;
    bool m_border = false;
    bool m_disabled = false;
    int m_thumbCentre = 0;
    RECT m_thumb = {};
};

// A position bar that answers the progress bar's messages and reports the
// user's moves with WM_HSCROLL (SB_THUMBPOSITION).
class QenoProgress : public QenoWindowImpl<QenoProgress>, public WTL::CDoubleBufferImpl<QenoProgress> {
public:
    QenoProgress() = default;
    ~QenoProgress() override;

    int GetThumbCentre() const { return (m_thumb.left + m_thumb.right) / 2; }
    const RECT& GetThumbRect() const { return m_thumb; }
    int GetTrackLength() const { return m_trackLength; }
    bool IsDragging() const { return m_dragging; }
    bool IsDisabled() const { return m_disabled; }

    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(QenoProgress)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(PBM_SETRANGE, OnSetRange)
    MESSAGE_HANDLER(PBM_SETPOS, OnSetPos)
    MESSAGE_HANDLER(PBM_GETRANGE, OnGetRange)
    MESSAGE_HANDLER(PBM_GETPOS, OnGetPos)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnCancel)
    MESSAGE_HANDLER(WM_CANCELMODE, OnCancel)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<QenoProgress>)
    CHAIN_MSG_MAP(QenoWindowImpl<QenoProgress>)
    END_MSG_MAP()

private:
    enum { kThumbNormal, kThumbHover, kThumbDown, kTrack, kFillEnds, kFillHead, kBitmapCount };

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetRange(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetPos(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGetRange(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGetPos(UINT, WPARAM, LPARAM, BOOL&) { return m_position; }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancel(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);

    void PlaceThumb();
    void DragTo(int x);
    void Reset();
    bool InThumb(int x, int y) const;
    void SetThumbPicture(int index);

    std::unique_ptr<Gdiplus::Bitmap> m_bitmaps[kBitmapCount];
    Gdiplus::Bitmap* m_current = nullptr;
    int m_position = 0;
    int m_filled = 0;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_trackLength = 0;
    bool m_captured = false;
    bool m_disabled = false;
    RECT m_client = {};
    RECT m_thumb = {};
    int m_dragOffset = 0;
    bool m_dragging = false;
};

// The native scroll bar with its place, size and style from the skin.
class QenoScrollBar : public QenoWindowImpl<QenoScrollBar, WTL::CScrollBarT<QenoWindowBase>> {
public:
    ~QenoScrollBar() override;
    BEGIN_MSG_MAP(QenoScrollBar)
    END_MSG_MAP()
};

// A native edit box with the skin's font on white, starting with its Text.
class QenoEdt : public QenoWindowImpl<QenoEdt, WTL::CEditT<QenoWindowBase>> {
public:
    ~QenoEdt() override;

    BEGIN_MSG_MAP(QenoEdt)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(OCM_CTLCOLOREDIT, OnCtlColor)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCtlColor(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(m_brush); }

    HBRUSH m_brush = nullptr;
    HFONT m_font = nullptr;
};

// A native edit box that keeps the non-negative number its text spells.
class QenoCommonEdit : public QenoWindowImpl<QenoCommonEdit, WTL::CEditT<QenoWindowBase>> {
public:
    ~QenoCommonEdit() override;

    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    void SetText(const wchar_t* text);

    BEGIN_MSG_MAP(QenoCommonEdit)
    REFLECTED_COMMAND_CODE_HANDLER(EN_CHANGE, OnChange)
    END_MSG_MAP()

private:
    LRESULT OnChange(WORD, WORD, HWND, BOOL&);

    int32_t m_value = 0;
};

// A native up-down control stepping the number of a common edit.
class QenoSpinCtrl : public QenoWindowImpl<QenoSpinCtrl, WTL::CUpDownCtrlT<QenoWindowBase>> {
public:
    ~QenoSpinCtrl() override;

    void SetBuddy(QenoCommonEdit* buddy) { m_buddy = buddy; }
    void SetValue(int value) { m_value = value; }
    int GetValue() const { return m_value; }
    void SetStep(int step) { m_step = step; }

    BEGIN_MSG_MAP(QenoSpinCtrl)
    REFLECTED_NOTIFY_CODE_HANDLER(UDN_DELTAPOS, OnDeltaPos)
    END_MSG_MAP()

private:
    LRESULT OnDeltaPos(int, LPNMHDR, BOOL&);

    QenoCommonEdit* m_buddy = nullptr;
    int m_value = 0;
    int m_step = 1;
};

// Opens a button's Url; the shell's "open" verb unless replaced (tests
// record the calls). Returns the previous opener.
using QenoOpenUrl = void (*)(const wchar_t* url);
QenoOpenUrl QenoSetOpenUrl(QenoOpenUrl opener);

// The owner-drawn push and check button over the native button.
class QenoButton : public QenoWindowImpl<QenoButton, WTL::CButtonT<QenoWindowBase>> {
public:
    QenoButton() = default;
    ~QenoButton() override;

    void SetCheck(bool check, bool redraw);
    bool GetCheck() const { return m_checked; }
    bool SetUrl(const wchar_t* url);
    bool SetAutoRepeat(bool on, int periodMs);
    void SetHotTracking(bool on);
    bool GetHotTracking() const { return m_hotTracking; }
    void SetLayout(int flags);
    int GetLayout() const { return static_cast<int>(m_layout); }
    bool IsArrowPressed() const { return m_arrowHit; }
    bool IsCheckable() const { return m_checkable; }
    bool IsLayoutValid() const { return m_textLayoutValid; }
    const QenoRectF& GetImageRect() const { return m_imageRect; }
    const QenoTextLayout& GetTextLayout() const { return m_primary; }
    bool IsHovering() const { return m_hover; }

    // The state image for pressed, disabled or the hover state, colour-keyed
    // when its picture has a key, unscaled and cut to the rectangle.
    void DrawStateImage(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, bool pressed, bool disabled);

    virtual LRESULT OnDrawBackground(HDC dc, const RECT& rect);
    virtual LRESULT OnDrawBorder(HDC dc, const RECT& rect);

    WNDPROC GetWindowProc() override { return ButtonProc; }

    BEGIN_MSG_MAP(QenoButton)
    MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, 0x020D, OnMouseRelay)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnCancelHover)
    MESSAGE_HANDLER(WM_CANCELMODE, OnCancelHover)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(OCM_CTLCOLORBTN, OnCtlColor)
    END_MSG_MAP()

protected:
    struct StateImage {
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
        int width = 0, height = 0;
        bool keyed = false;
        Gdiplus::Color keyHigh, keyLow;
    };
    enum { kNormal, kHover, kPressed, kDisabled };

    static LRESULT CALLBACK ButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    LRESULT OnMouseRelay(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancelHover(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCtlColor(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH)); }

    void LoadStateImage(int index, const QenoUiElementImage* image);
    const wchar_t* ImageName(const wchar_t* attribute, const wchar_t* backDefault) const;
    bool ComputeLayout(Gdiplus::Graphics& graphics, bool hasText, QenoTextLayout& layout);
    int ChooseImage(bool pressed, bool disabled) const;
    void DrawImage(Gdiplus::Graphics& graphics, int index, const Gdiplus::RectF& dest, float sx, float sw,
                   bool halfAlpha);
    void DrawSkinnedFace(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, bool pressed, bool disabled);
    void DrawPlainCheckBox(Gdiplus::Graphics& graphics, const RECT& rect);
    void CancelHover();
    // Glass buttons widen the skin's Width to their text, so that a parent's
    // layout gives them room for it.
    void FitWidthToText(LONG_PTR style);

    // Glass buttons keep their pictures off the sides and take no shared
    // faces for a background-picture style.
    int m_sideMargin = 0;
    bool m_backDefaults = true;
    uint32_t m_layout = 0;
    int m_repeatPeriod = 100;
    bool m_hover = false;
    bool m_drawPressed = false, m_drawDisabled = false;
    bool m_hotTracking = true;
    bool m_autoRepeat = false, m_checkable = false, m_checked = false;
    int m_arrowWidth = 0;
    bool m_arrowHit = false;
    std::wstring m_url;
    StateImage m_images[4];
    std::unique_ptr<Gdiplus::Bitmap> m_arrow;
    QenoRectF m_imageRect;
    std::unique_ptr<Gdiplus::Font> m_secondaryFont;
    QenoTextLayout m_primary, m_secondary;
};

// The record a combo box takes in place of a string in its CB_ messages.
struct QenoComboItem {
    QenoComboItem(const wchar_t* itemText, int32_t itemData) : text(itemText), data(itemData) {}
    const wchar_t* text;
    int32_t data;
};

// The skinned drop-down list: a face with the selected item's text that
// opens the popup menu with all items. Its items work with or without a
// window.
class QenoComboBox : public QenoWindowImpl<QenoComboBox>, public WTL::CDoubleBufferImpl<QenoComboBox> {
public:
    QenoComboBox() = default;
    ~QenoComboBox() override;

    int AddString(const wchar_t* text, int32_t data = 0);
    int InsertString(int index, const wchar_t* text, int32_t data = 0);
    int DeleteString(int index, int32_t data = 0);
    int FindItemData(int start, int32_t data);
    int GetCount();
    int GetCurSel();
    int SetCurSel(int index);
    int32_t GetItemData(int index);
    int SetItemData(int index, int32_t data);
    int GetItemHeight();
    int SetItemHeight(int height);
    int ResetContent();
    const wchar_t* GetSelText() const { return m_items.GetText(m_items.GetCurSel()); }
    const wchar_t* GetItemText(int index) const { return m_items.GetText(index); }
    int GetListHeight() const { return m_items.GetCount() * m_itemHeight; }
    bool IsDropped() const { return m_dropped; }

    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(QenoComboBox)
    MESSAGE_RANGE_HANDLER(CB_GETEDITSEL, CB_MSGMAX, OnItemMessage)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnCancel)
    MESSAGE_HANDLER(WM_CANCELMODE, OnCancel)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_GETTEXT, OnGetText)
    MESSAGE_HANDLER(WM_GETTEXTLENGTH, OnGetText)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<QenoComboBox>)
    CHAIN_MSG_MAP(QenoWindowImpl<QenoComboBox>)
    END_MSG_MAP()

private:
    enum { kArrow, kNormal, kHover, kPressed, kDisabled, kImageCount };

    // One handler per item message, reached with or without a window.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Call(UINT message, WPARAM wParam, LPARAM lParam);
    void NotifySelection();

    LRESULT OnItemMessage(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancel(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    // The chosen item, as a list combo box answers for its text.
    LRESULT OnGetText(UINT, WPARAM, LPARAM, BOOL&);
    void ResetFace();

    int m_faceHeight = 0;
    int m_itemHeight = 26;
    bool m_hover = false;
    bool m_dropped = false;
    QenoComboList m_items;
    RECT m_face = {};
    std::unique_ptr<Gdiplus::Bitmap> m_images[kImageCount];
    Gdiplus::Bitmap* m_current = nullptr;
};

// The glass button: a self-painted translucent face, rendered once per size
// into four face pictures (plain, idle, hot, pressed), under the button's
// state image and text.
class QenoBtn : public QenoButton {
public:
    QenoBtn() = default;
    ~QenoBtn() override;

    void SetChecked(bool checked);
    bool IsCheckedLook() const { return m_checkedLook; }
    bool IsDefault() const { return m_default; }
    // Takes the bitmap as state image 0 to 3 (normal, hover, pressed, disabled).
    void SetImage(int index, Gdiplus::Bitmap* bitmap);
    void SetIdleFace(bool idle) { m_idleFace = idle; }
    Gdiplus::Bitmap* GetFace(int index) const { return m_faces[index].get(); }
    // The arrow picture all glass buttons share while any of them exists.
    static Gdiplus::Bitmap* GetSharedArrow();
    // The memory surface a glass button carries; nothing of its own fills it.
    std::unique_ptr<QenoBackBuffer>& GetMemorySurface() { return m_memorySurface; }

    BEGIN_MSG_MAP(QenoBtn)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    CHAIN_MSG_MAP(QenoButton)
    END_MSG_MAP()

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    void RenderFaces(int width, int height);

    bool m_idleFace = true;
    bool m_default = false;
    bool m_checkedLook = false;
    bool m_counted = false;
    Gdiplus::Bitmap* m_arrowInUse = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_faces[4];
    RECT m_client = {};
    std::unique_ptr<QenoBackBuffer> m_memorySurface;
};

// The rounded outlines of the glass faces, and the face itself in the grey
// body, white shine and blue glow of the glass buttons.
void QenoRoundRectPath(Gdiplus::GraphicsPath& path, int x, int y, int w, int h, int radius);
void QenoTopRoundRectPath(Gdiplus::GraphicsPath& path, int x, int y, int w, int h, int radius);
void QenoPaintGlassFace(Gdiplus::Graphics& graphics, int x, int y, int w, int h, bool pressed, bool hot, bool lit,
                        double glow);

// Draws the bitmap's 18-pixel ends into the rectangle's ends and stretches
// its middle column over the rest, each at full bitmap height.
void QenoDrawThreeSlice(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* bitmap, const Gdiplus::Rect& rect);
// A one-bit mask of the bitmap: white where it has the background colour,
// black elsewhere; those background pixels of the source become black.
// Null when the mask cannot be made.
HBITMAP QenoCreateMask(HBITMAP bitmap, int width, int height, COLORREF background);
