/*
 * Runs the picture strip as a whole: it joins the row of thumbnails to its scroll bar, carries out
 * the menu commands and shows the chosen picture on the main surface. Commands go down to the row
 * as window messages, and the row answers with WM_NOTIFY while those messages are still being
 * handled. The delete and Shift flags rely on that nesting: they are set before a removal, read in
 * OnNotify and cleared afterwards. File-level pointers let other code reach the strip, the project
 * manager and the frame.
 */
#include "measure/elements/DirectUI.h"
#include "Panels/Project.h"
#include "Panels/WndImageList.h"
#include "Qeno/Qeno.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

CWndImageList* g_imageStrip = nullptr;
CProjectManager* g_projectManager = nullptr;
CStripFrame* g_stripFrame = nullptr;

UINT TrackMenu(HMENU menu, int x, int y, HWND owner)
{
    // Without TPM_RETURNCMD the choice reaches the owner as WM_COMMAND, so OnCommand picks it up
    // and the return value here is no command id.
    return static_cast<UINT>(::TrackPopupMenu(menu, 0, x, y, 0, owner, nullptr));
}

void OpenFolderAndSelect(const wchar_t* path)
{
    // With an item count of 0, the shell call below opens the parent folder and selects the item
    // that the list names. The list belongs to this function and is freed here.
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(::SHParseDisplayName(path, nullptr, &list, 0, nullptr)) || list == nullptr)
        return;
    ::SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
    ::CoTaskMemFree(list);
}

StripMenuFunction g_menuFunction = TrackMenu;
StripBrowseFunction g_browseFunction = OpenFolderAndSelect;

// Deletes the file for good: no recycle bin, no questions.
void DeleteFileSilently(const wchar_t* path)
{
    // The shell expects a list of paths ended by an empty one, hence two terminators: the first
    // ends the path, the second the list.
    std::vector<wchar_t> from(path, path + std::wcslen(path));
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    ::SHFileOperationW(&operation);
}

void ShowLivePicture()
{
    CPanelFrame* frame = GetPanelFrame();
    if (frame == nullptr)
        return;
    if (CDirectUI* surface = frame->GetDirectUI())
        surface->SetImage(frame->GetLiveImage(), 1);
}

void ShowPanel(int id)
{
    if (CPanelFrame* frame = GetPanelFrame())
        frame->ShowPanel(id);
}

bool ShiftDown() { return ::GetKeyState(VK_SHIFT) < 0; }

}  // namespace

void SetProjectManager(CProjectManager* manager) { g_projectManager = manager; }
CProjectManager* GetProjectManager() { return g_projectManager; }
void SetStripFrame(CStripFrame* frame) { g_stripFrame = frame; }
CStripFrame* GetStripFrame() { return g_stripFrame; }
CWndImageList* GetImageStrip() { return g_imageStrip; }

StripMenuFunction SetStripMenuFunction(StripMenuFunction function)
{
    // The built-in function is reported as null, and null installs it again. A caller can
    // therefore pass the returned value back later to restore the earlier state, whichever it was.
    const StripMenuFunction previous = g_menuFunction == TrackMenu ? nullptr : g_menuFunction;
    g_menuFunction = function != nullptr ? function : TrackMenu;
    return previous;
}

StripBrowseFunction SetStripBrowseFunction(StripBrowseFunction function)
{
    const StripBrowseFunction previous = g_browseFunction == OpenFolderAndSelect ? nullptr : g_browseFunction;
    g_browseFunction = function != nullptr ? function : OpenFolderAndSelect;
    return previous;
}

void BrowseStripFile(const wchar_t* path)
{
    if (path != nullptr && *path != 0)
        g_browseFunction(path);
}

HMENU CreateImageStripMenu()
{
    // The popup hangs under a bar because ShowContextMenu fetches it with GetSubMenu, and
    // destroying the bar also destroys the popup.
    HMENU bar = ::CreateMenu();
    HMENU images = ::CreatePopupMenu();
    ::AppendMenuW(images, MF_STRING, CWndImageList::kSlidePreview, L"PSlidePreview");
    ::AppendMenuW(images, MF_STRING, CWndImageList::kSlideBurn, L"PSlideBurn");
    ::AppendMenuW(images, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(images, MF_STRING, CWndImageList::kBrowse, L"PBrowse");
    ::AppendMenuW(images, MF_STRING, CWndImageList::kRemove, L"PRemove");
    ::AppendMenuW(images, MF_STRING, CWndImageList::kDelete, L"PDelete");
    ::AppendMenuW(images, MF_STRING, CWndImageList::kDeleteAll, L"PDeleteAll");
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(images), L"Images");
    return bar;
}

CWndImageList::CWndImageList()
{
    m_images.SetScrollBar(&m_scrollBar);
    g_imageStrip = this;
}

CWndImageList::~CWndImageList()
{
    // A strip created later may have taken over the pointer, and that one must stay registered.
    if (g_imageStrip == this)
        g_imageStrip = nullptr;
    ReleaseResources();
}

LRESULT CWndImageList::AddImage(Quadrel::CImage* picture, CProject* project)
{
    if (m_images.m_hWnd == nullptr)
        return 0;
    // The record can live on the stack because SendMessageW returns only after the row has handled
    // it. The row copies both pointers into its own item.
    CWndImages::ItemRecord record = {picture, project};
    const LRESULT result = ::SendMessageW(m_images.m_hWnd, WM_LIST_ADDITEM, 0, reinterpret_cast<LPARAM>(&record));
    SetBarRange();
    return result;
}

void CWndImageList::SetBarRange()
{
    // The message carries the content length and the visible width, not a minimum and a maximum.
    // It must be sent again whenever either changes: after adding, removing or resizing.
    if (m_scrollBar.m_hWnd != nullptr)
        ::SendMessageW(m_scrollBar.m_hWnd, SBM_SETRANGE, static_cast<WPARAM>(m_images.GetContentLength()),
                       m_images.GetVisibleWidth());
}

LRESULT CWndImageList::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_scrollBar.AttachToControl(FindControl(kScrollBarId), this);
    m_images.AttachToControl(FindControl(kImagesId), this);
    return 0;
}

LRESULT CWndImageList::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    m_textLayoutValid = false;
    LayoutControls(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    SetBarRange();
    return 0;
}

LRESULT CWndImageList::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kScrollBarId:
        // Other codes from the scroll bar leave the switch and are passed on as unhandled.
        if (code != 1)
            break;
        m_images.SetScrollOffset(m_scrollBar.GetPosition());
        return 0;
    case kSlidePreview:
    case kSlideBurn:
        if (CStripFrame* frame = GetStripFrame())
            frame->BurnSlideShow(id == kSlideBurn ? 1 : 0);
        return 0;
    case kBrowse:
        // m_menuItem was noted when the menu opened, and is cleared once the command has used it.
        if (const CWndImages::IMAGE_ITEM* item = m_images.GetItem(m_menuItem)) {
            if (item->data != nullptr)
                BrowseStripFile(item->data->GetPath());
        }
        m_menuItem = -1;
        return 0;
    case kRemove:
    case kDelete:
    case kDeleteAll:
    case kRemoveAll:
        // Shift is read once, before the removal starts, so that one command treats its files
        // alike even if the key is let go midway.
        m_shiftAtCommand = ShiftDown() ? 1 : 0;
        if (id == kRemove || id == kDelete)
            RemoveSelected(id == kDelete ? 1 : 0);
        else
            RemoveEverything(id == kDeleteAll ? 1 : 0);
        m_shiftAtCommand = 0;
        return 0;
    default: break;
    }
    handled = FALSE;
    return 0;
}

void CWndImageList::RemoveSelected(int deleteFiles)
{
    if (GetProjectManager() == nullptr || m_images.m_hWnd == nullptr)
        return;
    // The live picture goes up first, so the surface no longer shows an entry that is about to be
    // removed.
    ShowLivePicture();
    m_deleteFiles = deleteFiles;
    // A zero lParam asks the row to remove its selection rather than a particular project.
    if (::SendMessageW(m_images.m_hWnd, WM_LIST_REMOVEITEM, 0, 0) != 0) {
        SetBarRange();
        // The furthest valid position is the range less one page, but not below 0. With a range of
        // 500 and a page of 300 it is 200, so a position of 260 is pulled back to 200, for the bar
        // and the row alike.
        const int last = std::max(m_scrollBar.GetRange() - m_scrollBar.GetPage(), 0);
        if (m_scrollBar.GetPosition() > last) {
            if (m_scrollBar.m_hWnd != nullptr)
                ::SendMessageW(m_scrollBar.m_hWnd, SBM_SETPOS, last, 0);
            m_images.SetScrollOffset(last);
        }
    }
    m_deleteFiles = 0;
    ShowPanel(kZoomPanel);
}

void CWndImageList::RemoveEverything(int deleteFiles)
{
    if (m_images.m_hWnd == nullptr)
        return;
    // Going backwards keeps the remaining indices valid while entries disappear.
    for (int i = m_images.GetItemCount() - 1; i >= 0; --i) {
        const CWndImages::IMAGE_ITEM* item = m_images.GetItem(i);
        // A null project would reach the row as a zero lParam, which means the selection, so such
        // an item must not get to the message below.
        if (item == nullptr || item->data == nullptr)
            return;
        m_deleteFiles = deleteFiles;
        ::SendMessageW(m_images.m_hWnd, WM_LIST_REMOVEITEM, 0, reinterpret_cast<LPARAM>(item->data));
        m_deleteFiles = 0;
    }
    // An emptied row starts again at its beginning: the next picture would
    // otherwise be laid out at the old scroll offset, out of sight.
    SetBarRange();
    if (m_scrollBar.m_hWnd != nullptr)
        ::SendMessageW(m_scrollBar.m_hWnd, SBM_SETPOS, 0, 0);
    m_images.SetScrollOffset(0);
    ShowPanel(kCameraPanel);
    ShowLivePicture();
}

LRESULT CWndImageList::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const NMLISTVIEW* record = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (record == nullptr || record->hdr.hwndFrom != m_images.m_hWnd) {
        handled = FALSE;
        return 0;
    }
    switch (static_cast<int>(record->hdr.code)) {
    case static_cast<int>(LVN_ITEMCHANGED): {
        // The whole state is compared, so the notice that an item lost its selection does not
        // change the picture.
        if (record->uNewState != static_cast<UINT>(Strip::kStateSelected))
            break;
        const CWndImages::IMAGE_ITEM* item = m_images.GetItem(record->iItem);
        CProject* project = item != nullptr ? item->data : nullptr;
        if (project == nullptr)
            break;
        // Pictures are loaded on demand, when their entry is first chosen.
        if (!project->IsImageLoaded())
            project->LoadImage();
        CPanelFrame* frame = GetPanelFrame();
        if (frame != nullptr && frame->GetDirectUI() != nullptr)
            frame->GetDirectUI()->SetImage(project->GetImage(), 1);
        ShowPanel(kZoomPanel);
        break;
    }
    case static_cast<int>(LVN_DELETEITEM): {
        // The row sends this notice before it asks the manager to remove the project, which is why
        // the path can still be read here.
        const CProject* project = reinterpret_cast<const CProject*>(record->lParam);
        if (project == nullptr || project->GetPath() == nullptr || *project->GetPath() == 0)
            break;
        // Only a removal the user's own command started reaches here with
        // either flag set: an item evicted at the maximum count keeps its file.
        if (Strip::DeletesFile(Strip::Removal::User, m_deleteFiles != 0, m_shiftAtCommand != 0))
            DeleteFileSilently(project->GetPath());
        break;
    }
    case CWndImages::kNotifyContextMenu: ShowContextMenu(record->iItem); break;
    default: break;
    }
    return 0;
}

void CWndImageList::ShowContextMenu(int index)
{
    // Cleared before the lookup, so that a failed one leaves no earlier entry for the browse
    // command.
    m_menuItem = -1;
    const CWndImages::IMAGE_ITEM* item = m_images.GetItem(index);
    if (item == nullptr)
        return;
    m_menuItem = index;
    // A copy, because the mapping below rewrites the rectangle in screen coordinates. The menu
    // opens at its centre: edges at 100 and 148 give x = 124.
    RECT hit = item->hit;
    ::MapWindowPoints(m_images.m_hWnd, nullptr, reinterpret_cast<POINT*>(&hit), 2);
    HMENU menu = CreateImageStripMenu();
    // Popup tracking needs the submenu, not the bar that holds it.
    HMENU images = ::GetSubMenu(menu, 0);
    QenoTranslateMenu(images);
    g_menuFunction(images, (hit.left + hit.right) / 2, (hit.top + hit.bottom) / 2, m_hWnd);
    ::DestroyMenu(menu);
}
