// The image strip at the bottom of the settings host: a row of thumbnails
// of the run's pictures and videos with its own skinned scroll bar. The
// strip selects, reorders, removes and fuses pictures; what a list of items
// does lives in Strip::Items, where a thumbnail sits in Strip geometry.
#pragma once

#include "Panels/PanelFrame.h"
#include "Panels/StackblendLibrary.h"
#include "Panels/StripGeometry.h"
#include "Panels/StripItems.h"
#include "measure/settings/ProgramCodes.h"

#include <commctrl.h>

namespace Quadrel {
class CImage;
}
class CProject;

// The strip's horizontal scroll bar, painted from four skin pictures.
class CWndScrollBar : public QenoWindowImpl<CWndScrollBar>, public WTL::CDoubleBufferImpl<CWndScrollBar> {
public:
    CWndScrollBar() = default;
    ~CWndScrollBar() override;

    int GetRange() const { return m_range; }
    int GetPage() const { return m_page; }
    int GetPosition() const { return m_position; }
    const RECT& GetThumbRect() const { return m_thumb; }
    // The thumb picture shown: 0 none, 1 normal, 2 glow, 3 pressed.
    int GetThumbState() const;

    void DoPaint(WTL::CDCHandle dc);

    BEGIN_MSG_MAP(CWndScrollBar)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(SBM_SETRANGE, OnSetRange)
    MESSAGE_HANDLER(SBM_SETPOS, OnSetPos)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_CANCELMODE, OnLeave)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnLeave)
    MESSAGE_HANDLER(WM_ACTIVATE, OnLeaveWhenZero)
    MESSAGE_HANDLER(WM_ENABLE, OnLeaveWhenZero)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<CWndScrollBar>)
    CHAIN_MSG_MAP(PanelMessageMap<CWndScrollBar>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetRange(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetPos(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLeave(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLeaveWhenZero(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

    void Layout(int width, int height);
    void ComputeThumb();
    void PlaceThumb(int left);
    bool OnThumb(int x, int y) const;
    void Notify();
    void SetThumbPicture(Gdiplus::Bitmap* picture);
    void FreePictures();
    int TrackWidth() const { return m_track.right - m_track.left; }
    int ThumbWidth() const { return m_thumb.right - m_thumb.left; }

    int m_range = 0;
    int m_page = 0;
    int m_position = 0;
    Gdiplus::Bitmap* m_background = nullptr;
    Gdiplus::Bitmap* m_normal = nullptr;
    Gdiplus::Bitmap* m_glow = nullptr;
    Gdiplus::Bitmap* m_down = nullptr;
    Gdiplus::Bitmap* m_current = nullptr;
    int m_hover = 0;
    int m_dragging = 0;
    RECT m_leftCap = {0, 0, 0, 0};  // x, y, width, height
    RECT m_middle = {0, 0, 0, 0};
    RECT m_rightCap = {0, 0, 0, 0};
    RECT m_thumb = {0, 0, 0, 0};
    RECT m_track = {0, 0, 0, 0};
    int m_grab = 0;
};

// The thumbnail row.
class CWndImages : public QenoWindowImpl<CWndImages>,
                   public WTL::CDoubleBufferImpl<CWndImages>,
                   private Strip::ItemsListener {
public:
    struct IMAGE_ITEM {
        virtual ~IMAGE_ITEM() { delete thumbnail; }
        Gdiplus::Bitmap* thumbnail = nullptr;
        int x = 0, y = 0;
        int width = Strip::kThumbWidth, height = Strip::kThumbHeight;
        CProject* data = nullptr;
        RECT hit = {0, 0, 0, 0};
        int index = 0;
        int state = 0;
    };
    // lParam of WM_LIST_ADDITEM.
    struct ItemRecord {
        Quadrel::CImage* picture;
        CProject* data;
    };

    CWndImages();
    ~CWndImages() override;

    // The image list's bar the row reports its length to.
    void SetScrollBar(CWndScrollBar* bar) { m_scrollBar = bar; }
    CWndScrollBar* GetScrollBar() const { return m_scrollBar; }

    int GetContentLength() const { return Strip::ContentLength(m_items.Count()); }
    int GetVisibleWidth() const { return m_visible.right - m_visible.left; }
    void SetMaxImageCount(int count);
    int GetMaxImageCount() const { return m_items.MaxCount(); }
    void SetScrollOffset(int position);
    int GetOffset() const { return m_offset; }
    void FuseImages();

    int GetItemCount() const { return m_items.Count(); }
    // The item at a row position, null past the end.
    IMAGE_ITEM* GetItem(int index) const { return static_cast<IMAGE_ITEM*>(m_items.Data(index)); }
    int IsSelected(int index) const { return m_items.Selected(index) ? 1 : 0; }
    int GetCurrent() const { return m_items.Current(); }
    int GetAnchor() const { return m_items.Anchor(); }
    int IsDragging() const { return m_dragging; }
    int IsPressed() const { return m_pressed; }
    POINT GetDragPosition() const { return m_drag; }
    const CStackblendLibrary& GetStackblend() const { return m_stackblend; }

    void DoPaint(WTL::CDCHandle dc);

    BEGIN_MSG_MAP(CWndImages)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_LIST_ADDITEM, OnAddItem)
    MESSAGE_HANDLER(WM_LIST_REMOVEITEM, OnRemoveItem)
    MESSAGE_HANDLER(WM_LIST_REMOVEALL, OnRemoveAll)
    MESSAGE_HANDLER(WM_STRIP_SELECTITEM, OnSelectItem)
    MESSAGE_HANDLER(WM_STRIP_SETMAXCOUNT, OnSetMaxCount)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_CANCELMODE, OnLeave)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnLeave)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<CWndImages>)
    CHAIN_MSG_MAP(PanelMessageMap<CWndImages>)
    END_MSG_MAP()

    // The row's own names for the fourth and fifth list message.
    enum : UINT { WM_STRIP_SELECTITEM = WM_LIST_SWAPITEMS, WM_STRIP_SETMAXCOUNT = WM_LIST_SELECTITEM };
    enum : int { kNotifyContextMenu = -177 };

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnAddItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRemoveItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRemoveAll(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSelectItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetMaxCount(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLeave(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

    void ItemChanged(int index, int newState, int oldState) override;
    void ItemRemoved(int index, void* data, Strip::Removal why) override;

    void Layout();
    void Repaint();
    int HitItem(int x, int y) const;
    void SetRange();
    // Selects the item alone and brings it into view.
    void SelectAndShow(int index, bool notify);
    // Applies the rule that scrolls a slot when an item near an end is
    // clicked; true when the row scrolled.
    bool ApplyAutoScroll(int index);
    void ScrollTo(int position);
    void Notify(int code, int index, int newState, int oldState, CProject* data);
    void EndHover();
    void FreeAll();

    Strip::Items m_items;
    Gdiplus::Pen* m_selectionPen = nullptr;
    RECT m_client = {0, 0, 0, 0};
    Gdiplus::Bitmap* m_corner = nullptr;
    Gdiplus::Bitmap* m_videoMark = nullptr;
    POINT m_drag = {0, 0};
    RECT m_visible = {0, 0, 0, 0};
    int m_offset = 0;
    int m_hover = 0;
    int m_dragging = 0;
    int m_pressed = 0;
    int m_grab = 0;
    CStackblendLibrary m_stackblend;
    CWndScrollBar* m_scrollBar = nullptr;
};

// The strip's frame: scroll bar above, thumbnail row below, the context
// menu and its commands.
class CWndImageList : public QenoWindowImpl<CWndImageList> {
public:
    enum { kScrollBarId = 100, kImagesId = 101 };
    enum {
        kSlidePreview = 32810,
        kSlideBurn = 32811,
        kBrowse = 32812,
        kRemove = 32813,
        kDelete = 32814,
        kDeleteAll = 32834,
        kRemoveAll = 32835,
    };
    enum { kCameraPanel = lensmark::kPanelCamera, kZoomPanel = lensmark::kPanelZoom };

    CWndImageList();
    ~CWndImageList() override;

    // Appends a thumbnail of picture for project; the row's answer.
    LRESULT AddImage(Quadrel::CImage* picture, CProject* project);

    CWndImages& GetImages() { return m_images; }
    CWndScrollBar& GetScrollBar() { return m_scrollBar; }
    int GetMenuItem() const { return m_menuItem; }

    BEGIN_MSG_MAP(CWndImageList)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    CHAIN_MSG_MAP(PanelMessageMap<CWndImageList>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);

    void RemoveSelected(int deleteFiles);
    void RemoveEverything(int deleteFiles);
    void ShowContextMenu(int index);
    void SetBarRange();

    CWndScrollBar m_scrollBar;
    CWndImages m_images;
    int m_deleteFiles = 0;
    int m_menuItem = -1;
    // Shift as it was when the user's own remove command ran: a removal
    // that no command of the user's started never deletes a file.
    int m_shiftAtCommand = 0;
};

// The program's one image strip, null when there is none.
CWndImageList* GetImageStrip();

// The strip's context menu ("Images": the slide shows, a separator, browse,
// remove, delete, delete all), untranslated.
HMENU CreateImageStripMenu();

// How the strip shows its menu and opens a file's folder; tests answer them.
// Null puts the platform's own back; each returns the previous function.
typedef UINT (*StripMenuFunction)(HMENU menu, int x, int y, HWND owner);
StripMenuFunction SetStripMenuFunction(StripMenuFunction function);
typedef void (*StripBrowseFunction)(const wchar_t* path);
StripBrowseFunction SetStripBrowseFunction(StripBrowseFunction function);
// Opens the folder of the file with the file selected.
void BrowseStripFile(const wchar_t* path);
