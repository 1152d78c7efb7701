/*
 * Implements the row of thumbnails: the entries, their selection, scrolling, dragging and
 * painting. The list in m_items decides what is selected, current or removed, and calls back into
 * ItemChanged and ItemRemoved, which pass the news to the parent. Layout then copies the list's
 * state and the scroll offset into the items' positions and hit rectangles, so it has to run after
 * a change and before hit testing or painting. The row owns its items and their removal, while the
 * projects behind them are handed to the project manager. Mouse capture serves both hovering and
 * dragging, with m_hover, m_pressed and m_dragging as the shared state.
 */
#include "measure/settings/Configuration.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelSkin.h"
#include "Panels/Project.h"
#include "Panels/StripFusion.h"
#include "Panels/WndImageList.h"
#include "Quadrel/Image.h"

#include <windowsx.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const Gdiplus::ARGB kSelectionColor = 0xFF00C800;
const float kGhostAlpha = 0.8f;

std::string Narrow(const wchar_t* text)
{
    if (text == nullptr || *text == 0)
        return std::string();
    // The length -1 makes the count include the terminator, which the resize below drops again:
    // "ab" gives 3 and ends as 2. A failed conversion gives 0, and the one-character buffer then
    // ends as an empty string.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(std::wcslen(out.c_str()));
    return out;
}

// A 48 x 27 thumbnail of the picture's centre band; null when it could not
// be made.
Gdiplus::Bitmap* MakeThumbnail(const Quadrel::CImage& picture)
{
    // The bitmap only wraps the picture's pixels without copying them, so the picture has to
    // outlive it. The RGB format makes GDI+ ignore the fourth byte instead of reading it as alpha.
    Gdiplus::Bitmap source(picture.GetWidth(), picture.GetHeight(), picture.GetPitch(), PixelFormat32bppRGB,
                           picture.GetBits());
    if (source.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> thumbnail(
        new Gdiplus::Bitmap(Strip::kThumbWidth, Strip::kThumbHeight, PixelFormat32bppARGB));
    if (thumbnail->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    const Strip::Crop crop =
        Strip::CentreCrop(Strip::kThumbWidth, Strip::kThumbHeight, picture.GetWidth(), picture.GetHeight());
    Gdiplus::Graphics graphics(thumbnail.get());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
    // Mirrored edges keep the filter from fading the border into nothing.
    Gdiplus::ImageAttributes edges;
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    const Gdiplus::Status drawn =
        graphics.DrawImage(&source, Gdiplus::Rect(0, 0, Strip::kThumbWidth, Strip::kThumbHeight), crop.x, crop.y,
                           crop.width, crop.height, Gdiplus::UnitPixel, &edges);
    // On success the caller takes ownership; on failure the unique_ptr still holds the bitmap and
    // frees it.
    return drawn == Gdiplus::Ok ? thumbnail.release() : nullptr;
}

}  // namespace

// The list gets this object as its listener and reports through ItemChanged and ItemRemoved.
CWndImages::CWndImages() : m_items(this) {}

CWndImages::~CWndImages()
{
    FreeAll();
    ReleaseResources();
}

void CWndImages::FreeAll()
{
    // The pointers are gathered before Clear forgets them. This runs from both OnDestroy and the
    // destructor, so the list must end up empty and the drawing objects null for the second pass
    // to do nothing.
    std::vector<IMAGE_ITEM*> items;
    for (int i = 0; i < m_items.Count(); ++i)
        items.push_back(GetItem(i));
    m_items.Clear();
    for (IMAGE_ITEM* item : items)
        delete item;
    delete m_selectionPen;
    delete m_corner;
    delete m_videoMark;
    m_selectionPen = nullptr;
    m_corner = m_videoMark = nullptr;
}

void CWndImages::SetMaxImageCount(int count)
{
    // Once there is a window the change goes through its message handler, and so runs on the
    // window's own thread. Before that the list is set directly.
    if (m_hWnd != nullptr)
        ::SendMessageW(m_hWnd, WM_STRIP_SETMAXCOUNT, 0, count);
    else
        m_items.SetMaxCount(count);
}

void CWndImages::SetScrollOffset(int position)
{
    // The offset is the negated scroll position: scrolling to 120 stores -120 and moves the items
    // left by 120. It is kept even for an empty row, where there is nothing to lay out yet.
    m_offset = -position;
    if (m_items.Count() > 0) {
        Layout();
        Repaint();
    }
}

void CWndImages::Layout()
{
    const int width = m_client.right - m_client.left, height = m_client.bottom - m_client.top;
    if (width <= 0)
        m_offset = 0;
    for (int i = 0; i < m_items.Count(); ++i) {
        IMAGE_ITEM* item = GetItem(i);
        const Strip::Rect r = Strip::ItemRect(i, m_offset, height);
        item->index = i;
        item->x = r.left;
        item->y = r.top;
        item->hit = {r.left, r.top, r.right, r.bottom};
        // The item's state is a copy. The list stays the authority and overwrites it at each
        // layout.
        item->state = m_items.Selected(i) ? Strip::kStateSelected : 0;
    }
}

void CWndImages::Repaint()
{
    if (m_hWnd != nullptr)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

int CWndImages::HitItem(int x, int y) const
{
    POINT pt = {x, y};
    // The rectangles are those of the last Layout. PtInRect leaves out the right and bottom edges,
    // and a point between items gives -1.
    for (int i = 0; i < m_items.Count(); ++i)
        if (::PtInRect(&GetItem(i)->hit, pt))
            return i;
    return -1;
}

void CWndImages::SetRange()
{
    if (m_scrollBar != nullptr && m_scrollBar->m_hWnd != nullptr)
        ::SendMessageW(m_scrollBar->m_hWnd, SBM_SETRANGE, static_cast<WPARAM>(GetContentLength()), GetVisibleWidth());
}

void CWndImages::Notify(int code, int index, int newState, int oldState, CProject* data)
{
    // SendMessageW returns after the parent is done, so the record may live on the stack. The
    // project travels in lParam, where OnNotify of the strip expects it.
    NMLISTVIEW record = {};
    record.hdr.hwndFrom = m_hWnd;
    record.hdr.idFrom = static_cast<UINT_PTR>(m_commandId);
    record.hdr.code = static_cast<UINT>(code);
    record.iItem = index;
    record.uNewState = static_cast<UINT>(newState);
    record.uOldState = static_cast<UINT>(oldState);
    record.lParam = reinterpret_cast<LPARAM>(data);
    ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, static_cast<WPARAM>(m_commandId), reinterpret_cast<LPARAM>(&record));
}

void CWndImages::ItemChanged(int index, int newState, int oldState)
{
    IMAGE_ITEM* item = GetItem(index);
    if (item == nullptr)
        return;
    item->state = newState;
    Notify(LVN_ITEMCHANGED, index, newState, oldState, item->data);
}

void CWndImages::ItemRemoved(int index, void* data, Strip::Removal)
{
    IMAGE_ITEM* item = static_cast<IMAGE_ITEM*>(data);
    // The order matters: the parent hears first, while the project can still give its path, then
    // the manager removes the project, and the item goes last. Callers must not touch the item
    // after this.
    Notify(LVN_DELETEITEM, index, 0, 0, item->data);
    CProjectManager* manager = GetProjectManager();
    if (manager != nullptr && item->data != nullptr)
        manager->Remove(item->data);
    delete item;
}

LRESULT CWndImages::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    m_client = m_visible = rc;
    Layout();
    // Each drawing object is deleted before it is made again, so a second init does not leak.
    delete m_selectionPen;
    m_selectionPen = new Gdiplus::Pen(Gdiplus::Color(kSelectionColor), 3.0f);
    delete m_corner;
    m_corner = LoadSkinBitmap(L"Put");
    delete m_videoMark;
    m_videoMark = LoadSkinBitmap(L"Video");
    if (g_pConfiguration != nullptr)
        m_items.SetMaxCount(g_pConfiguration->m_nMaxImageCount);
    m_stackblend.Load();
    return 0;
}

LRESULT CWndImages::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const int width = static_cast<short>(LOWORD(lParam)), height = static_cast<short>(HIWORD(lParam));
    handled = FALSE;
    // An empty size keeps the last good layout and scroll range.
    if (width <= 0 || height <= 0)
        return 0;
    m_client = m_visible = {0, 0, width, height};
    Layout();
    SetRange();
    return 0;
}

LRESULT CWndImages::OnAddItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const ItemRecord* record = reinterpret_cast<const ItemRecord*>(lParam);
    if (record != nullptr && record->picture != nullptr && record->picture->GetWidth() > 0 &&
        record->picture->GetHeight() > 0) {
        // Made before the item exists, so a failure leaves the row untouched and is answered with
        // 0.
        Gdiplus::Bitmap* thumbnail = MakeThumbnail(*record->picture);
        if (thumbnail == nullptr)
            return 0;
        IMAGE_ITEM* item = new IMAGE_ITEM;
        item->thumbnail = thumbnail;
        item->data = record->data;
        // From here on the row owns the item. Adding at the maximum count can evict another entry,
        // so positions are laid out afresh below.
        m_items.Add(item);
        Layout();
        Repaint();
    }
    // Only the newest and the current pictures keep their display surfaces.
    const int current = m_items.Current();
    // The bound leaves out the last entry, which is the newest. With five entries and index 1
    // current, the surfaces of 0, 2 and 3 are released, and those of 1 and 4 stay.
    for (int i = 0; i + 1 < m_items.Count(); ++i) {
        CProject* project = GetItem(i)->data;
        if (project != nullptr && project->GetImage() != nullptr && i != current)
            project->ReleaseImageSurface();
    }
    return 1;
}

LRESULT CWndImages::OnRemoveItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Shift may still be held while a remove command runs, so the list is told to let go of it
    // before entries disappear.
    m_items.ReleaseShift();
    bool removed = false;
    if (lParam == 0) {
        removed = m_items.Remove(nullptr);
    } else {
        for (int i = 0; i < m_items.Count(); ++i) {
            // Entries are matched by project pointer. The loop must stop after a hit, because the
            // item is gone and the indices have shifted.
            if (GetItem(i)->data == reinterpret_cast<CProject*>(lParam)) {
                removed = m_items.Remove(GetItem(i));
                break;
            }
        }
    }
    if (removed) {
        Layout();
        Repaint();
    }
    return removed ? 1 : 0;
}

LRESULT CWndImages::OnRemoveAll(UINT, WPARAM, LPARAM, BOOL&)
{
    // The items are deleted directly instead of through ItemRemoved. The parent gets no delete
    // notice, so no files are deleted, and the manager is not asked to remove the projects.
    std::vector<IMAGE_ITEM*> items;
    for (int i = 0; i < m_items.Count(); ++i)
        items.push_back(GetItem(i));
    m_items.Clear();
    for (IMAGE_ITEM* item : items)
        delete item;
    m_offset = 0;
    Layout();
    Repaint();
    return 0;
}

void CWndImages::ScrollTo(int position)
{
    // Moves the row first and then tells the bar; SetScrollOffset serves the other direction, from
    // bar to row. Repainting is left to the callers.
    m_offset = -position;
    if (m_scrollBar != nullptr && m_scrollBar->m_hWnd != nullptr)
        ::SendMessageW(m_scrollBar->m_hWnd, SBM_SETPOS, static_cast<WPARAM>(position), 0);
    Layout();
}

void CWndImages::SelectAndShow(int index, bool notify)
{
    // Layout follows even when the entry did not become current, since the selection may have
    // changed all the same. It also refreshes the hit rectangle that the scrolling below reads.
    const bool becameCurrent = m_items.SelectIndex(index, notify);
    Layout();
    if (!becameCurrent)
        return;
    if (m_scrollBar != nullptr) {
        const IMAGE_ITEM* item = GetItem(index);
        const Strip::Rect hit = {item->hit.left, item->hit.top, item->hit.right, item->hit.bottom};
        const int position =
            Strip::ScrollIntoView(hit, index, GetVisibleWidth(), m_scrollBar->GetRange(), m_scrollBar->GetPage());
        // A negative position means that no scrolling is needed.
        if (position >= 0)
            ScrollTo(position);
    }
    Repaint();
}

bool CWndImages::ApplyAutoScroll(int index)
{
    const IMAGE_ITEM* item = GetItem(index);
    if (item == nullptr || m_scrollBar == nullptr)
        return false;
    const Strip::Rect hit = {item->hit.left, item->hit.top, item->hit.right, item->hit.bottom};
    const int position = Strip::AutoScroll(hit, m_scrollBar->GetPosition(), GetVisibleWidth(), m_scrollBar->GetRange(),
                                           m_scrollBar->GetPage());
    // A row already at its end does not move; the press then counts as an
    // ordinary one, so that the items there can still be dragged.
    if (position < 0 || position == m_scrollBar->GetPosition())
        return false;
    // The true result tells OnLButtonDown that the row moved under the pointer, so that press must
    // not start a drag.
    ScrollTo(position);
    Repaint();
    return true;
}

LRESULT CWndImages::OnSelectItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // No notice goes out, so selecting by message marks the entry without changing the picture
    // shown.
    SelectAndShow(static_cast<int>(lParam), false);
    return 0;
}

LRESULT CWndImages::OnSetMaxCount(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    m_items.SetMaxCount(static_cast<int>(lParam));
    return 0;
}

LRESULT CWndImages::OnLButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    ::SetFocus(m_hWnd);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const int hit = HitItem(x, y);
    const Strip::Items::PressResult press = m_items.Press(hit, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0);
    // Needed before the auto scroll, which works from the hit rectangles, and before the state
    // check below.
    Layout();
    const bool scrolled = press.autoScroll >= 0 && ApplyAutoScroll(press.autoScroll);
    // A scroll has already repainted the row.
    if (!scrolled && press.changed)
        Repaint();
    // A press on the entry chosen already shows it again (a snapshot or a
    // recording joins the strip chosen while the camera stays in view).
    const IMAGE_ITEM* pressed = GetItem(hit);
    if (!press.changed && pressed != nullptr && (pressed->state & Strip::kStateSelected) != 0 &&
        (wParam & (MK_SHIFT | MK_CONTROL)) == 0)
        Notify(LVN_ITEMCHANGED, hit, Strip::kStateSelected, Strip::kStateSelected, pressed->data);
    const IMAGE_ITEM* current = GetItem(m_items.Current());
    if (!scrolled && current != nullptr) {
        m_pressed = 1;
        // The distance from the thumbnail's left edge to the pointer. A press at 130 on an item at
        // 100 stores 30, so with the pointer at 200 the dragged copy is drawn at 170.
        m_grab = x - current->x;
    }
    return 0;
}

LRESULT CWndImages::OnRButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    ::SetFocus(m_hWnd);
    const int hit = HitItem(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    m_items.PressRight(hit);
    Layout();
    if (hit >= 0) {
        // The parent opens its menu inside this call and places it by the item's rectangle.
        // Scrolling comes afterwards, so the menu appears where the thumbnail was pressed.
        Notify(kNotifyContextMenu, hit, 0, 0, GetItem(hit)->data);
        ApplyAutoScroll(hit);
    }
    Repaint();
    return 0;
}

LRESULT CWndImages::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    const IMAGE_ITEM* item = GetItem(HitItem(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    // A double click on an entry shows its file in the folder; one on empty space opens a file
    // instead.
    if (item != nullptr) {
        if (item->data != nullptr)
            BrowseStripFile(item->data->GetPath());
    } else if (CStripFrame* frame = GetStripFrame()) {
        frame->OnFileOpen();
    }
    return 0;
}

LRESULT CWndImages::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    const bool leftDown = (wParam & MK_LBUTTON) != 0;
    const bool captured = ::GetCapture() == m_hWnd;
    // A button held down without our capture belongs to a press that began elsewhere, so it must
    // not start a hover here.
    if (leftDown && !captured)
        return 0;
    // Capture keeps the mouse messages coming after the pointer leaves, and the test below uses
    // them to notice that it left.
    if (!captured) {
        ::SetCapture(m_hWnd);
        m_hover = 1;
    }
    const int x = GET_X_LPARAM(lParam);
    POINT pt = {x, GET_Y_LPARAM(lParam)};
    ::ClientToScreen(m_hWnd, &pt);
    if (::WindowFromPoint(pt) != m_hWnd && !leftDown) {
        // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED at once and
        // OnCaptureChanged would otherwise still see a hover. While the button is down capture is
        // kept, so a drag may leave the window.
        m_hover = 0;
        ::ReleaseCapture();
        return 0;
    }
    const IMAGE_ITEM* current = GetItem(m_items.Current());
    if (current == nullptr)
        return 0;
    if (m_pressed && !m_dragging && Strip::DragStarts(x, current->x, m_grab))
        m_dragging = 1;
    if (m_dragging) {
        // Only x follows the pointer; the copy stays at the row's height.
        m_drag = {x - m_grab, current->y};
        Repaint();
    }
    return 0;
}

LRESULT CWndImages::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    const int x = GET_X_LPARAM(lParam);
    const int from = m_items.Current();
    if (m_dragging && from >= 0) {
        const int slot = Strip::DropSlot(x, m_offset, m_items.Count());
        if (slot >= 0 && slot != from) {
            CProject* dragged = GetItem(from)->data;
            CProject* target = GetItem(slot)->data;
            CProjectManager* manager = GetProjectManager();
            // The manager moves its project first, and the row follows only if that succeeded.
            // This keeps the two orders the same.
            if (dragged != nullptr && target != nullptr && dragged != target && manager != nullptr &&
                manager->Move(target, dragged))
                m_items.MoveBefore(from, slot);
        }
    }
    // The press ends here whether or not anything was moved.
    m_pressed = 0;
    m_dragging = 0;
    POINT pt = {x, GET_Y_LPARAM(lParam)};
    ::ClientToScreen(m_hWnd, &pt);
    if (::WindowFromPoint(pt) != m_hWnd) {
        m_hover = 0;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
    Layout();
    Repaint();
    return 0;
}

void CWndImages::EndHover()
{
    // A deliberate release has already cleared m_hover, so the capture message it causes stops
    // here and does not repaint.
    if (!m_hover)
        return;
    m_hover = m_dragging = m_pressed = 0;
    Repaint();
}

LRESULT CWndImages::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    // Read first, since EndHover clears the flag that decides about the release.
    const bool hovering = m_hover != 0;
    EndHover();
    if (hovering && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    return 0;
}

LRESULT CWndImages::OnLeave(UINT, WPARAM, LPARAM, BOOL&)
{
    const LRESULT result = DefWindowProc();
    EndHover();
    return result;
}

LRESULT CWndImages::OnActivate(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    const LRESULT result = DefWindowProc();
    if (LOWORD(wParam) == WA_INACTIVE)
        EndHover();
    return result;
}

LRESULT CWndImages::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    const int current = m_items.Current();
    // With no current entry or fewer than two entries there is nowhere to move.
    if (current < 0 || m_items.Count() < 2)
        return 0;
    Strip::Key key;
    switch (wParam) {
    case VK_PRIOR: key = Strip::KeyPageUp; break;
    case VK_NEXT: key = Strip::KeyPageDown; break;
    case VK_END: key = Strip::KeyEnd; break;
    case VK_HOME: key = Strip::KeyHome; break;
    case VK_LEFT:
    case VK_UP: key = Strip::KeyPrevious; break;
    case VK_RIGHT:
    case VK_DOWN: key = Strip::KeyNext; break;
    default: handled = FALSE; return 0;
    }
    const int target = Strip::KeyTarget(key, current, m_items.Count());
    // The notice is requested here, so the parent shows the picture as the keys move along the
    // row.
    if (target >= 0)
        SelectAndShow(target, true);
    return 0;
}

LRESULT CWndImages::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    if (wParam == VK_SHIFT)
        m_items.ReleaseShift();
    handled = FALSE;
    return 0;
}

LRESULT CWndImages::OnEnable(UINT, WPARAM, LPARAM, BOOL& handled)
{
    Repaint();
    handled = FALSE;
    return 0;
}

LRESULT CWndImages::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Undoes the Load of OnInit. The items and drawing objects are freed with the window, and the
    // destructor repeats that without effect.
    m_stackblend.Free();
    FreeAll();
    handled = FALSE;
    return 0;
}

void CWndImages::FuseImages()
{
    std::vector<std::wstring> files;
    // The files are gathered in row order, from the selected entries that have a project.
    for (int i = 0; i < m_items.Count(); ++i) {
        const IMAGE_ITEM* item = GetItem(i);
        if (m_items.Selected(i) && item->data != nullptr)
            files.push_back(item->data->GetPath());
    }
    // Without a configuration the folder is passed as an empty string.
    const std::string folder = Narrow(g_pConfiguration != nullptr ? g_pConfiguration->m_pszImageDir : nullptr);
    std::string written;
    // Any other result leaves the row and its selection as they were.
    if (Strip::FuseFiles(files, folder, &written) != Strip::FuseWritten)
        return;
    if (CStripFrame* frame = GetStripFrame())
        frame->AddImageFile(Wide(written).c_str(), 0);
    // The last entry is the newest, so this marks the fused picture once the frame has added it.
    if (m_items.Count() >= 1 && m_hWnd != nullptr)
        ::SendMessageW(m_hWnd, WM_STRIP_SELECTITEM, 0, m_items.Count() - 1);
}

void CWndImages::DoPaint(WTL::CDCHandle dc)
{
    DrawTransparentBackground(dc);
    const int width = m_client.right - m_client.left, height = m_client.bottom - m_client.top;
    Gdiplus::Graphics graphics(dc);
    if (m_corner != nullptr) {
        const int w = static_cast<int>(m_corner->GetWidth()), h = static_cast<int>(m_corner->GetHeight());
        // Keeps one pixel free at the right and bottom: a 40-pixel mark in a width of 500 starts
        // at 459.
        graphics.DrawImage(m_corner, width - w - 1, height - h - 1, w, h);
    }
    for (int i = 0; i < m_items.Count(); ++i) {
        const IMAGE_ITEM* item = GetItem(i);
        // Entries scrolled out on the left are skipped. Positions grow with the index, so the
        // first one past the right edge ends the loop.
        if (item->x + item->width < 0)
            continue;
        if (item->x >= width)
            break;
        if (item->thumbnail != nullptr)
            graphics.DrawImage(item->thumbnail, item->x, item->y, item->width, item->height);
        if (item->data != nullptr && item->data->IsVideo() && m_videoMark != nullptr) {
            const int w = static_cast<int>(m_videoMark->GetWidth()), h = static_cast<int>(m_videoMark->GetHeight());
            // Sits in the thumbnail's lower right corner, one pixel in. At a thumbnail width of
            // 48, a mark 10 wide starts 37 pixels from its left edge.
            graphics.DrawImage(m_videoMark, item->x + Strip::kThumbWidth - w - 1, item->y + Strip::kThumbHeight - h - 1,
                               w, h);
        }
        // The frame lies around the 48 x 27 picture instead of over it. For an item at x = 100 the
        // 3-pixel pen is centred on 98 and 149, while the picture covers 100 to 147.
        if (m_items.Selected(i) && m_selectionPen != nullptr)
            graphics.DrawRectangle(m_selectionPen, item->x - 2, item->y - 2, 51, 30);
    }
    const IMAGE_ITEM* current = GetItem(m_items.Current());
    // Drawn after the loop, so the dragged copy lies over its neighbours while the original keeps
    // its place until the drop.
    if (m_dragging && current != nullptr && current->thumbnail != nullptr) {
        // Colours pass unchanged and alpha is multiplied by 0.8, so an opaque 255 becomes 204.
        Gdiplus::ColorMatrix ghost = {
            {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, kGhostAlpha, 0}, {0, 0, 0, 0, 1}}};
        Gdiplus::ImageAttributes attributes;
        attributes.SetColorMatrix(&ghost);
        graphics.DrawImage(current->thumbnail,
                           Gdiplus::Rect(m_drag.x, m_drag.y, Strip::kThumbWidth, Strip::kThumbHeight), 0, 0,
                           Strip::kThumbWidth, Strip::kThumbHeight, Gdiplus::UnitPixel, &attributes);
    }
}
