// The library's owner-drawn popup list: a non-activating top-level window
// that shows a column of items and sends the chosen one's identifier to its
// owner as a command. One popup is shown at a time.
#pragma once

#include "Qeno/QenoWindow.h"

#include <atlgdi.h>

#include <memory>
#include <string>
#include <vector>

struct QenoMenuItem {
    std::unique_ptr<Gdiplus::Bitmap> picture;
    std::wstring text;
    int commandId = 0;
    RECT rect = {0, 0, 0, 0};
};

class QenoMenuWindow : public QenoWindow, public WTL::CDoubleBufferImpl<QenoMenuWindow> {
public:
    static constexpr int kDefaultItemHeight = 24;

    QenoMenuWindow() = default;
    ~QenoMenuWindow() override;

    // Takes over the picture unless an item with the identifier exists.
    void AddItem(const wchar_t* text, int commandId, Gdiplus::Bitmap* picture);
    void ClearItems();
    int GetListHeight() const { return static_cast<int>(m_items.size()) * m_itemHeight; }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const QenoMenuItem* GetItem(int index) const;

    // Shows copies of this list's items in the shared popup; this object
    // stays a list without a window.
    void ShowPopup(const wchar_t* name, const RECT& screenRect, QenoWindowBase* owner);
    HWND Create(QenoWindowBase* owner, const RECT& rect, const wchar_t* name);

    // The popup on screen (or last shown), null when there is none.
    static QenoMenuWindow* GetSharedPopup();
    static void DestroySharedPopup();

    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(QenoMenuWindow)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnClose)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_CANCELMODE, OnClose)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<QenoMenuWindow>)
    CHAIN_MSG_MAP(QenoWindow)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnEnable(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

    void KeepOnScreen();

    QenoWindowBase* m_owner = nullptr;
    int m_itemHeight = kDefaultItemHeight;
    int m_listHeight = 0;
    bool m_captured = false;
    bool m_fitHeight = true;
    std::vector<std::unique_ptr<QenoMenuItem>> m_items;
    QenoMenuItem* m_hover = nullptr;

private:
    void HideWithoutChoice();
};
