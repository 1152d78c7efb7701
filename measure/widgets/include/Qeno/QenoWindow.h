// Skinned windows: the settings a window takes from its skin description
// (QenoWindowBase), the window template that creates the native window,
// its GDI+ resources and child controls and lays them out
// (QenoWindowImpl), and the plain skinned window (QenoWindow).
#pragma once

#include "Qeno/QenoException.h"
#include "Qeno/QenoFlags.h"
#include "Qeno/QenoUI.h"

#include <atlbase.h>
#include <atlapp.h>
#include <atlwin.h>

#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

// An off-screen image of a window: a memory device context with a bitmap
// compatible with the window's.
class QenoBackBuffer {
public:
    QenoBackBuffer(HWND window, int width, int height);
    ~QenoBackBuffer();
    QenoBackBuffer(const QenoBackBuffer&) = delete;
    QenoBackBuffer& operator=(const QenoBackBuffer&) = delete;

    HDC GetDC() const { return m_dc; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    int m_width = 0, m_height = 0;
};

class QenoWindowBase : public ATL::CWindow {
public:
    explicit QenoWindowBase(HWND hWnd = nullptr);
    virtual ~QenoWindowBase();
    QenoWindowBase(const QenoWindowBase&) = delete;
    QenoWindowBase& operator=(const QenoWindowBase&) = delete;

    // Takes every setting of the other window and shares its controls.
    virtual void CopyFrom(const QenoWindowBase& other);
    virtual int GetMinHeight() const { return m_minHeight; }
    virtual int GetMinWidth() const { return m_minWidth; }
    virtual int GetMaxHeight() const { return m_maxHeight; }
    virtual int GetMaxWidth() const { return m_maxWidth; }

    // Binds the window to a description (under the parent's description
    // first, then in the whole skin) and takes its attributes.
    bool LoadSkin(QenoWindowBase* parent, const wchar_t* name);
    bool LoadSkinByCommandId(QenoWindowBase* parent, int id);

    QenoWindowBase* FindControl(int id) const;
    QenoWindowBase* FindControlByName(const wchar_t* name) const;
    QenoWindowBase* GetParentWindow() const { return m_parent; }

    void CreateBackBuffer(int width, int height);
    QenoBackBuffer* GetBackBuffer(bool repaint);

    // Creates a control for every child description; returns how many.
    int CreateControls();
    // Places the controls in a client area of width x height.
    void LayoutControls(int width, int height);

    // The settings taken from the skin.
    QenoUiWindow* GetDescription() const { return m_description; }
    int GetCommandId() const { return m_commandId; }
    const wchar_t* GetClass() const { return m_class.c_str(); }
    const wchar_t* GetText() const { return m_text.c_str(); }
    const wchar_t* GetToolTip() const { return m_toolTip.c_str(); }
    QenoUiElementImage* GetPicture() const { return m_picture; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    uint32_t GetBackgroundColor() const { return m_backgroundColor; }
    uint32_t GetTextColor() const { return m_textColor; }
    const LOGFONTW& GetLogFont() const { return m_font; }
    DWORD GetSkinStyle() const { return m_style; }
    DWORD GetSkinExStyle() const { return m_exStyle; }
    int GetMenuId() const { return m_menu; }
    bool IsTransparent() const { return m_transparent; }
    uint32_t GetAlign() const { return m_align; }
    int GetControlCount() const { return static_cast<int>(m_controls.size()); }
    QenoWindowBase* GetControl(int index) const;

protected:
    void InheritFromParent();
    bool ApplyAttributes();
    void Bind(QenoUiWindow* description) { m_description = description; }
    template <class InParent, class InSkin>
    bool BindAndApply(QenoWindowBase* parent, InParent inParent, InSkin inSkin);

public:
    QenoBackBuffer* m_backBuffer = nullptr;
    bool m_controlsShared = false;
    QenoWindowBase* m_parent = nullptr;
    QenoWindowBase* m_backgroundOwner = nullptr;
    QenoUiWindow* m_description = nullptr;
    int m_commandId = 0;
    std::wstring m_class;
    std::wstring m_text;
    std::wstring m_toolTip;
    QenoUiElementImage* m_picture = nullptr;
    int m_x = 0, m_y = 0;
    int m_width = 64, m_height = 64;
    int m_minWidth = -1, m_maxWidth = 6900;
    int m_minHeight = -1, m_maxHeight = 6900;
    uint32_t m_backgroundColor = 0xFF000000;
    uint32_t m_textColor = 0xFFFFFFFF;
    LOGFONTW m_font;
    DWORD m_style = WS_CHILD | WS_VISIBLE;
    DWORD m_exStyle = 0;
    int m_menu = 0;
    bool m_transparent = false;
    uint32_t m_align = 0;
    std::vector<QenoWindowBase*> m_controls;
};

// Makes the control a child description names in its "Class" and creates
// its window under the parent; null for a class the library does not make.
QenoWindowBase* QenoCreateControl(QenoWindowBase* parent, QenoUiWindow* description);

// GDI+ brushes and font of a skinned window, and its tool tip.
class QenoWindowResources {
public:
    ~QenoWindowResources() { Release(); }
    void Create(QenoWindowBase& window);
    void Release();
    void AttachToolTip(QenoWindowBase& window);
    // The window's own tip over its client area: one tool, made on first
    // use with the client rectangle of that moment; later calls replace
    // its text. A null text does nothing.
    void SetToolTip(QenoWindowBase& window, const wchar_t* text, int activate);
    void EnsureToolTip(QenoWindowBase& window);
    // Fills with the background brush, or copies the parent's image for a
    // transparent window.
    void PaintBackground(QenoWindowBase& window, HDC dc);
    static void DrawTransparentBackground(QenoWindowBase& window, HDC dc);

    Gdiplus::SolidBrush* m_backgroundBrush = nullptr;
    Gdiplus::SolidBrush* m_textBrush = nullptr;
    Gdiplus::Font* m_gdiFont = nullptr;
    HWND m_toolTipWindow = nullptr;
};

typedef ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0> QenoWinTraits;

template <class T, class TBase = QenoWindowBase, class TWinTraits = QenoWinTraits>
class QenoWindowImpl : public ATL::CWindowImpl<T, TBase, TWinTraits>, public QenoWindowResources {
public:
    bool m_textLayoutValid = false;

    HWND Create(QenoWindowBase* parent, HWND hWndParent, LPRECT rect, const wchar_t* name, DWORD style = 0,
                DWORD exStyle = 0, int id = 0, void* param = nullptr)
    {
        if (!this->LoadSkin(parent, name))
            return nullptr;
        if (style == 0)
            style = this->m_style;
        if (style == 0)
            style = TWinTraits::GetWndStyle(0);
        if (exStyle == 0)
            exStyle = this->m_exStyle;
        if (id != 0)
            this->m_commandId = id;
        RECT skinRect = {this->m_x, this->m_y, this->m_x + this->m_width, this->m_y + this->m_height};
        if (rect == nullptr)
            rect = &skinRect;
        const wchar_t* text = this->m_text.empty() ? nullptr : this->m_text.c_str();
        return ATL::CWindowImpl<T, TBase, TWinTraits>::Create(hWndParent, rect, text, style, exStyle,
                                                              static_cast<UINT>(this->m_commandId), param);
    }

    void CreateGdiResources() { QenoWindowResources::Create(*this); }
    void ReleaseResources() { QenoWindowResources::Release(); }
    void LayoutControls(int width, int height) { QenoWindowBase::LayoutControls(width, height); }
    void DoPaint(HDC dc) { PaintBackground(*this, dc); }
    void DrawTransparentBackground(HDC dc) { QenoWindowResources::DrawTransparentBackground(*this, dc); }
    void SetToolTip(const wchar_t* text, int activate) { QenoWindowResources::SetToolTip(*this, text, activate); }
    void EnsureToolTip() { QenoWindowResources::EnsureToolTip(*this); }

    // Takes over a window the control factory made from the skin: the
    // object subclasses it, takes its skin settings and shares its
    // controls, then initialises itself (WM_USER+1). False for a missing
    // placeholder or when the window cannot be subclassed.
    bool AttachToControl(QenoWindowBase* placeholder, QenoWindowBase* backgroundOwner)
    {
        if (placeholder == nullptr || placeholder->m_hWnd == nullptr)
            return false;
        if (!this->SubclassWindow(placeholder->m_hWnd))
            return false;
        this->CopyFrom(*placeholder);
        this->m_backgroundOwner = backgroundOwner;
        delete placeholder->m_backBuffer;
        placeholder->m_backBuffer = nullptr;
        CreateGdiResources();
        ::SendMessageW(this->m_hWnd, WM_USER + 1, reinterpret_cast<WPARAM>(this->m_hWnd), 0);
        return true;
    }

    BEGIN_MSG_MAP(QenoWindowImpl)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    REFLECT_NOTIFICATIONS()
    DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&)
    {
        CreateGdiResources();
        ::SetWindowTextW(this->m_hWnd, this->m_text.c_str());
        if (!this->m_toolTip.empty())
            SetToolTip(this->m_toolTip.c_str(), 1);
        this->CreateControls();
        return 0;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        m_textLayoutValid = false;
        static_cast<T*>(this)->LayoutControls(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
        return 0;
    }
    LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        T* pT = static_cast<T*>(this);
        if (wParam != 0) {
            pT->DoPaint(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(this->m_hWnd, &ps);
        pT->DoPaint(dc);
        ::EndPaint(this->m_hWnd, &ps);
        return 0;
    }
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
};

class QenoWindow : public QenoWindowImpl<QenoWindow> {
public:
    QenoWindow() = default;
    ~QenoWindow() override;

    BEGIN_MSG_MAP(QenoWindow)
    CHAIN_MSG_MAP(QenoWindowImpl<QenoWindow>)
    END_MSG_MAP()
};
