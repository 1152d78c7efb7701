// Small windows of the measuring program: the clip-art picture preview, the
// image tool bar in the settings host, and the colour-cell bar of the
// monitor options dialog.
#pragma once

#include "Panels/PanelFrame.h"
#include "Panels/PanelMath.h"

// The 36 x 36 picture preview of the clip-art settings; a double click
// picks a picture file.
class CWndIcon : public QenoWindowImpl<CWndIcon>, public WTL::CDoubleBufferImpl<CWndIcon> {
public:
    // The open-file dialog the double click shows.
    static constexpr DWORD kDialogFlags = 0x81024;
    static const wchar_t kDialogFilter[];

    CWndIcon() = default;
    ~CWndIcon() override;

    void LoadImage(const wchar_t* path);
    void DoPaint(WTL::CDCHandle dc);

    Gdiplus::Bitmap* GetPicture() const { return m_picture; }
    int HasPicture() const { return m_hasPicture; }
    POINT GetPicturePosition() const { return {m_x, m_y}; }

    BEGIN_MSG_MAP(CWndIcon)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
    MESSAGE_HANDLER(WM_ICON_LOADIMAGE, OnLoadImage)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<CWndIcon>)
    CHAIN_MSG_MAP(PanelMessageMap<CWndIcon>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLoadImage(UINT, WPARAM, LPARAM, BOOL&);

    RECT m_clientRect = {0, 0, 0, 0};
    int m_x = 0, m_y = 0;
    int m_pictureWidth = Panels::kIconSize, m_pictureHeight = Panels::kIconSize;
    Gdiplus::Bitmap* m_picture = nullptr;
    int m_hasPicture = 0;
};

// The image tool bar: its skin controls act on their own.
class CWndImageTool : public QenoWindowImpl<CWndImageTool> {
public:
    BEGIN_MSG_MAP(CWndImageTool)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    CHAIN_MSG_MAP(PanelMessageMap<CWndImageTool>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
};

// Sixteen colour cells in a window of its own class; a click selects one
// and tells the parent.
class CWndColorbar {
public:
    static const wchar_t kClassName[];
    enum { kColorCount = 16 };

    CWndColorbar();
    virtual ~CWndColorbar();
    CWndColorbar(const CWndColorbar&) = delete;
    CWndColorbar& operator=(const CWndColorbar&) = delete;

    bool Create(HWND parent, const RECT& rect, HINSTANCE instance, int commandId);

    HWND GetWindow() const { return m_hWnd; }
    int GetSelected() const { return m_selected; }
    int GetOffset() const { return m_offset; }
    COLORREF GetColor(int index) const { return m_colors[index]; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void Paint();
    void FreeBrushes();

    HWND m_parent = nullptr;
    HWND m_hWnd = nullptr;
    int m_commandId = -1;
    RECT m_rect = {0, 0, 0, 0};
    COLORREF m_colors[kColorCount];
    HBRUSH m_brushes[kColorCount] = {};
    HBRUSH m_background = nullptr;
    int m_selected = 1;
    int m_offset = 0;
};
