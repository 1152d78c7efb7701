/*
 * Draws a bar with an arrow that opens or closes a neighbouring panel. A press and a release
 * inside the hit zone send a command to the parent, which answers with the new state through
 * OnSetOpen. The horizontal variant adds a status control and the zoom and fit buttons, which act
 * on the image of the frame's drawing surface.
 */
#include "Panels/WndRuler.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelMath.h"
#include "Panels/PanelSkin.h"
#include "measure/settings/ProgramCodes.h"

#include <windowsx.h>

CWndRuler::~CWndRuler() { FreeImages(); }

void CWndRuler::FreeImages()
{
    // The bar owns these two pictures. m_currentImage merely points at one of them, so it is
    // cleared but not deleted. Nulling all three lets OnInit, OnDestroy and the destructor each
    // call this.
    delete m_collapseImage;
    delete m_expandImage;
    m_collapseImage = m_expandImage = m_currentImage = nullptr;
}

void CWndRuler::CenterArrow()
{
    // Without a picture there is no size to centre, and m_arrow keeps its old value.
    if (m_currentImage == nullptr)
        return;
    Panels::PanelRect arrow =
        Panels::CenterArrow(m_clientWidth, m_clientHeight, static_cast<int>(m_currentImage->GetWidth()),
                            static_cast<int>(m_currentImage->GetHeight()));
    m_arrow = {arrow.left, arrow.top, arrow.right, arrow.bottom};
}

RECT CWndRuler::GetHitZone() const
{
    Panels::PanelRect arrow = {m_arrow.left, m_arrow.top, m_arrow.right, m_arrow.bottom};
    Panels::PanelRect zone = Panels::RulerHitZone(m_horizontal != 0, arrow, m_clientWidth, m_clientHeight);
    return {zone.left, zone.top, zone.right, zone.bottom};
}

LRESULT CWndRuler::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    FreeImages();
    m_collapseImage = LoadSkinBitmap(m_horizontal ? L"ShrinkT" : L"ShrinkL");
    m_expandImage = LoadSkinBitmap(m_horizontal ? L"ShrinkD" : L"ShrinkR");
    // Chosen before CenterArrow, which needs the size of the current picture.
    m_currentImage = m_open ? m_expandImage : m_collapseImage;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    m_clientWidth = rc.right - rc.left;
    m_clientHeight = rc.bottom - rc.top;
    CenterArrow();
    return 0;
}

LRESULT CWndRuler::OnSetOpen(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    m_open = static_cast<int>(wParam);
    m_currentImage = m_open ? m_expandImage : m_collapseImage;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CWndRuler::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    m_clientWidth = static_cast<short>(LOWORD(lParam));
    m_clientHeight = static_cast<short>(HIWORD(lParam));
    // A bar squeezed to nothing keeps its last arrow position.
    if (m_clientWidth > 0 && m_clientHeight > 0)
        CenterArrow();
    m_textLayoutValid = false;
    LayoutControls(m_clientWidth, m_clientHeight);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CWndRuler::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // This handler reports the message as handled, so default processing has to be requested
    // explicitly.
    DefWindowProc();
    RECT zone = GetHitZone();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (::PtInRect(&zone, pt))
        m_pressed = 1;
    return 0;
}

LRESULT CWndRuler::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    if (!m_pressed)
        return 0;
    // Cleared before the command goes out: SendMessage runs the parent's handler at once, and that
    // handler sends WM_RULER_SETOPEN back to this bar. A release outside the zone cancels the
    // press.
    m_pressed = 0;
    RECT zone = GetHitZone();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (::PtInRect(&zone, pt)) {
        ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(m_commandId, 0), reinterpret_cast<LPARAM>(m_hWnd));
    }
    return 0;
}

LRESULT CWndRuler::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    FreeImages();
    // Lets the rest of the message chain see the destruction too.
    handled = FALSE;
    return 0;
}

void CWndRuler::DoPaint(WTL::CDCHandle dc)
{
    Gdiplus::Graphics graphics(dc);
    if (m_backgroundBrush != nullptr)
        graphics.FillRectangle(m_backgroundBrush, 0, 0, m_clientWidth, m_clientHeight);
    if (m_currentImage == nullptr)
        return;
    const INT w = static_cast<INT>(m_currentImage->GetWidth()), h = static_cast<INT>(m_currentImage->GetHeight());
    // Source and target have the same pixel size, so the picture is drawn unscaled whatever
    // resolution it declares.
    graphics.DrawImage(m_currentImage, Gdiplus::Rect(m_arrow.left, m_arrow.top, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
}

LRESULT CWndHorizontalRuler::OnInitHorizontal(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    m_status.AttachToControl(FindControl(kStatusId), this);
    return OnInit(message, wParam, lParam, handled);
}

LRESULT CWndHorizontalRuler::OnZoom(WORD, WORD id, HWND, BOOL&)
{
    CPanelFrame* frame = GetPanelFrame();
    CDirectUI* surface = frame != nullptr ? frame->GetDirectUI() : nullptr;
    CDTImage* image = surface != nullptr ? surface->GetImage() : nullptr;
    // An id other than kZoomInId steps the zoom out. Without an image the step is skipped, yet the
    // zoom panel still opens.
    if (image != nullptr)
        image->SetZoom(lensmark::kZoomFree, Panels::ZoomStep(image->GetZoom(), id == kZoomInId));
    if (frame != nullptr) {
        frame->ShowPanel(lensmark::kPanelZoom);
        // Comes after SetZoom so that the frame receives the image with its new zoom.
        frame->SetZoomImage(image);
    }
    return 0;
}

LRESULT CWndHorizontalRuler::OnFit(WORD, WORD, HWND, BOOL&)
{
    CPanelFrame* frame = GetPanelFrame();
    CDirectUI* surface = frame != nullptr ? frame->GetDirectUI() : nullptr;
    if (surface == nullptr)
        return 0;
    CDTImage* image = surface->GetImage();
    if (image == nullptr)
        return 0;
    // The next mode is worked out from the image's present view mode, so repeated clicks switch
    // between modes.
    surface->SetZoom(Panels::ToggledZoomMode(image->GetViewMode()), 1.0f);
    frame->SetZoomImage(image);
    return 0;
}
