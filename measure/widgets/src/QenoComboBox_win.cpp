// The skinned combo box over its item list and the popup menu.
#include "Qeno/QenoControls.h"
#include "Qeno/QenoMenuWindow.h"

#include <algorithm>
#include <cwchar>

QenoComboBox::~QenoComboBox() = default;

// A live window gets the request through SendMessageW, which runs it on the thread that owns the
// window and returns the result. Before creation, or after the window is gone, Handle works on the
// list directly, so items can be added while no window exists.
LRESULT QenoComboBox::Call(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    return Handle(message, wParam, lParam);
}

// Reports a change the way a standard combo box does: the command id in the low word,
// CBN_SELCHANGE in the high word and the window handle in lParam. The send is synchronous, so the
// parent's handler has finished before this returns.
void QenoComboBox::NotifySelection()
{
    if (m_hWnd == nullptr)
        return;
    ::SendMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(m_commandId & 0xFFFF, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

// The standard CB_ numbers are used with parameters of their own. For adding and inserting, lParam
// must point to a QenoComboItem, not to a string, and a null pointer gives -1. Deleting and
// finding take the item's data value in lParam.
LRESULT QenoComboBox::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int index = static_cast<int>(wParam);
    const QenoComboItem* item = reinterpret_cast<const QenoComboItem*>(lParam);
    bool changed = false;
    switch (message) {
    case CB_ADDSTRING: return item ? m_items.Add(item->text, item->data) : -1;
    case CB_INSERTSTRING: return item ? m_items.Insert(index, item->text, item->data) : -1;
    case CB_DELETESTRING: {
        // The flag is set only when the selected entry itself was removed. Removing an entry above
        // it just shifts the index, so the same text stays selected and neither the parent nor the
        // face needs to know.
        int left = m_items.Delete(index, static_cast<int32_t>(lParam), changed);
        if (changed && m_hWnd != nullptr) {
            NotifySelection();
            Invalidate();
        }
        return left;
    }
    case CB_FINDSTRING: return m_items.FindData(index, static_cast<int32_t>(lParam));
    case CB_GETCOUNT: return m_items.GetCount();
    case CB_GETCURSEL: return m_items.GetCurSel();
    // A selection set by message repaints but does not notify the parent. OnCommand, which handles
    // the user's choice, sends the notification itself.
    case CB_SETCURSEL: {
        int result = m_items.SetCurSel(index, changed);
        if (changed && m_hWnd != nullptr)
            Invalidate();
        return result;
    }
    case CB_GETITEMDATA: return m_items.GetData(index);
    case CB_SETITEMDATA: m_items.SetData(index, static_cast<int32_t>(lParam)); return 0;
    case CB_GETITEMHEIGHT: return m_itemHeight;
    case CB_SETITEMHEIGHT: m_itemHeight = index; return 0;
    // The parent hears of a reset only if something was selected before it, while the repaint
    // happens in either case.
    case CB_RESETCONTENT:
        if (m_items.Reset())
            NotifySelection();
        if (m_hWnd != nullptr)
            Invalidate();
        return 0;
    default: return 0;
    }
}

// The item lives on this stack frame, which is enough because Call does not return before the
// message is handled. Null text is sent as a null pointer, so Handle answers -1.
int QenoComboBox::AddString(const wchar_t* text, int32_t data)
{
    QenoComboItem item(text, data);
    return static_cast<int>(Call(CB_ADDSTRING, 0, text ? reinterpret_cast<LPARAM>(&item) : 0));
}
int QenoComboBox::InsertString(int index, const wchar_t* text, int32_t data)
{
    QenoComboItem item(text, data);
    return static_cast<int>(
        Call(CB_INSERTSTRING, static_cast<WPARAM>(index), text ? reinterpret_cast<LPARAM>(&item) : 0));
}
int QenoComboBox::DeleteString(int index, int32_t data)
{
    return static_cast<int>(Call(CB_DELETESTRING, static_cast<WPARAM>(index), data));
}
// Despite the message it sends, this matches the data value and not the text. The search includes
// the start index itself, and a negative start means the first entry.
int QenoComboBox::FindItemData(int start, int32_t data)
{
    return static_cast<int>(Call(CB_FINDSTRING, static_cast<WPARAM>(start), data));
}
int QenoComboBox::GetCount() { return static_cast<int>(Call(CB_GETCOUNT, 0, 0)); }
int QenoComboBox::GetCurSel() { return static_cast<int>(Call(CB_GETCURSEL, 0, 0)); }
int QenoComboBox::SetCurSel(int index) { return static_cast<int>(Call(CB_SETCURSEL, static_cast<WPARAM>(index), 0)); }
int32_t QenoComboBox::GetItemData(int index)
{
    return static_cast<int32_t>(Call(CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
int QenoComboBox::SetItemData(int index, int32_t data)
{
    return static_cast<int>(Call(CB_SETITEMDATA, static_cast<WPARAM>(index), data));
}
int QenoComboBox::GetItemHeight() { return static_cast<int>(Call(CB_GETITEMHEIGHT, 0, 0)); }
int QenoComboBox::SetItemHeight(int height)
{
    return static_cast<int>(Call(CB_SETITEMHEIGHT, static_cast<WPARAM>(height), 0));
}
int QenoComboBox::ResetContent() { return static_cast<int>(Call(CB_RESETCONTENT, 0, 0)); }

// Gives item messages that arrive at the window the same treatment as the member functions. Others
// are marked unhandled so that processing can go on elsewhere.
LRESULT QenoComboBox::OnItemMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_FINDSTRING:
    case CB_GETCOUNT:
    case CB_GETCURSEL:
    case CB_SETCURSEL:
    case CB_GETITEMDATA:
    case CB_SETITEMDATA:
    case CB_GETITEMHEIGHT:
    case CB_SETITEMHEIGHT:
    case CB_RESETCONTENT: return Handle(message, wParam, lParam);
    default: handled = FALSE; return 0;
    }
}

// Makes the selected item's text serve as the window text, for both the length query and the copy.
// Both results leave out the terminator, and no selection counts as empty text.
LRESULT QenoComboBox::OnGetText(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const wchar_t* text = GetSelText();
    const size_t length = text != nullptr ? std::wcslen(text) : 0;
    if (message == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(length);
    auto* buffer = reinterpret_cast<wchar_t*>(lParam);
    if (buffer == nullptr || wParam == 0)
        return 0;
    // The size in wParam includes the terminator. With room for 4 characters, "Hello" is cut to
    // "Hel" plus the null, and 3 is returned.
    const size_t copied = std::min(length, static_cast<size_t>(wParam) - 1);
    if (copied > 0)
        std::wmemcpy(buffer, text, copied);
    buffer[copied] = L'\0';
    return static_cast<LRESULT>(copied);
}

LRESULT QenoComboBox::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    QenoWindowImpl<QenoComboBox>::OnCreate(uMsg, wParam, lParam, handled);
    QenoUiWindow* list = m_description ? m_description->FindChild(L"LIST") : nullptr;
    if (list != nullptr) {
        // Each child of LIST names a text through its "Text" attribute, and that value is looked
        // up in the shared QenoUI texts. Children without the attribute or without a matching text
        // are skipped, so list indexes can differ from child indexes.
        for (int i = 0; i < list->GetChildCount(); ++i) {
            const QenoUiWindow::Attribute* text = list->GetChild(i)->FindAttribute(L"Text");
            const QenoUiElementText* element = text ? QenoUI::GetInstance()->FindText(text->GetValue()) : nullptr;
            if (element != nullptr)
                AddString(element->GetText(), 0);
        }
        // Preselects the first entry without sending CBN_SELCHANGE to the parent.
        if (GetCount() > 0)
            SetCurSel(0);
    }
    m_images[kArrow] = QenoLoadSkinBitmap(*this, L"PicArrow", L"CmBtnArrow");
    m_images[kNormal] = QenoLoadSkinBitmap(*this, L"Pic", L"CmBtn1");
    m_images[kHover] = QenoLoadSkinBitmap(*this, L"PicC", L"CmBtn2");
    m_images[kPressed] = QenoLoadSkinBitmap(*this, L"PicD", L"CmBtn3");
    m_images[kDisabled] = QenoLoadSkinBitmap(*this, L"PicS", L"CmBtn0");
    // Without a face picture the box keeps the height the skin gives it.
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    m_faceHeight = m_images[kNormal] ? static_cast<int>(m_images[kNormal]->GetHeight()) : rc.bottom;
    // m_images owns the bitmaps and m_current only points at one of them, so it must be changed or
    // cleared before that image is released.
    m_current = m_images[kNormal].get();
    return 0;
}

LRESULT QenoComboBox::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    // Clearing the list directly, not through ResetContent, keeps the parent from getting a
    // selection change during teardown.
    m_items.Reset();
    m_current = nullptr;
    for (auto& image : m_images)
        image.reset();
    return 0;
}

// The width follows the request but the height is held at m_faceHeight: a box sized to 120 by 200
// with a 24 pixel face is moved back to 120 by 24. MoveWindow can send WM_SIZE again, and the size
// comparison is what ends that nesting.
LRESULT QenoComboBox::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    int cx = static_cast<short>(LOWORD(lParam));
    m_dropped = false;
    m_face = {0, 0, cx, m_faceHeight};
    // MoveWindow places a child in its parent's client coordinates, so the screen rectangle has to
    // be mapped before its corner is reused.
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    ::MapWindowPoints(nullptr, GetParent(), reinterpret_cast<POINT*>(&rc), 2);
    if (rc.bottom - rc.top != m_faceHeight || rc.right - rc.left != cx) {
        ::MoveWindow(m_hWnd, rc.left, rc.top, cx, m_faceHeight, TRUE);
    }
    Invalidate();
    return 0;
}

// Takes the choice from the popup, whose ids are the list index plus one: id 3 selects index 2.
// Ids outside the range are left to other handlers.
LRESULT QenoComboBox::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    int id = LOWORD(wParam);
    if (id < 1 || id > QenoComboList::kMaxAdded) {
        handled = FALSE;
        return 0;
    }
    SetCurSel(id - 1);
    // Sent for each choice, even when the user picks the entry that was already selected.
    NotifySelection();
    return 0;
}

LRESULT QenoComboBox::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    // With no items there is nothing to drop, so the face stays as it is.
    if (m_items.GetCount() == 0)
        return 0;
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (::PtInRect(&m_face, pt)) {
        QenoMenuWindow list;
        // Ids start at 1, and OnCommand subtracts the one again. Both places must change together.
        for (int i = 0; i < m_items.GetCount(); ++i)
            list.AddItem(m_items.GetText(i), i + 1, nullptr);
        RECT box, work = {};
        ::GetWindowRect(m_hWnd, &box);
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        std::pair<int, int> span = QenoComboListSpan(box.top, box.bottom, list.GetListHeight(), work.bottom);
        RECT popup = {box.left, span.first, box.right, span.second};
        list.ShowPopup(L"LIST", popup, this);
        // Set after ShowPopup returns, so a ResetFace that runs during that call cannot clear it.
        m_dropped = true;
    } else {
        m_dropped = false;
    }
    if (m_dropped)
        m_current = m_images[kPressed].get();
    else
        m_current = IsWindowEnabled() ? m_images[kNormal].get() : m_images[kDisabled].get();
    Invalidate();
    return 0;
}

LRESULT QenoComboBox::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // A move with the left button held while the box is not hovered belongs to a drag begun
    // elsewhere, and must not light up the face.
    if ((wParam & MK_LBUTTON) && !m_hover)
        return result;
    QenoPointer pointer = QenoFollowPointer(m_hWnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (pointer == QenoPointer::Entered) {
        m_hover = true;
        m_current = m_images[kHover].get();
        return result;
    }
    // ResetFace has to come first. Releasing the capture sends WM_CAPTURECHANGED at once, and
    // OnCaptureChanged would still see m_hover set and release again.
    if (pointer == QenoPointer::Left) {
        ResetFace();
        ::ReleaseCapture();
    }
    return result;
}

// Returns the box to its idle look and drops the hover and open states. The picture depends on the
// enabled state at the time of the call.
void QenoComboBox::ResetFace()
{
    m_hover = false;
    m_dropped = false;
    m_current = IsWindowEnabled() ? m_images[kNormal].get() : m_images[kDisabled].get();
    Invalidate();
}

LRESULT QenoComboBox::OnCancel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    ResetFace();
    return result;
}

LRESULT QenoComboBox::OnActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // The low word holds the activation state and the high word the minimised flag, so only the
    // low word is compared.
    if (LOWORD(wParam) == WA_INACTIVE)
        ResetFace();
    return result;
}

LRESULT QenoComboBox::OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // Windows has already switched the enabled state when WM_ENABLE arrives, so ResetFace picks
    // the picture for the new state.
    ResetFace();
    Invalidate();
    return result;
}

LRESULT QenoComboBox::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_hover) {
        ::ReleaseCapture();
        Invalidate();
    }
    handled = FALSE;
    return 0;
}

void QenoComboBox::DoPaint(HDC dc)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    PaintBackground(*this, dc);
    Gdiplus::Graphics graphics(dc);
    // A state without its own picture falls back to the normal one. If that is missing too, only
    // the background, arrow and text are drawn.
    Gdiplus::Bitmap* face = m_current ? m_current : m_images[kNormal].get();
    if (face != nullptr) {
        int fw = static_cast<int>(face->GetWidth()), fh = static_cast<int>(face->GetHeight());
        // The face is drawn in three parts so that its ends keep their width. For a 41 pixel
        // picture on a 120 pixel box, half is 20: columns 0 to 19 go left, column 20 is stretched
        // over 80 pixels, and columns 21 to 40 go right.
        int half = fw / 2, height = m_face.bottom - m_face.top;
        graphics.DrawImage(face, Gdiplus::Rect(0, 0, half, height), 0, 0, half, fh, Gdiplus::UnitPixel);
        graphics.DrawImage(face, Gdiplus::Rect(half, 0, rc.right - 2 * half, height), half, 0, 1, fh,
                           Gdiplus::UnitPixel);
        graphics.DrawImage(face, Gdiplus::Rect(rc.right - half, 0, half, height), fw - half, 0, half, fh,
                           Gdiplus::UnitPixel);
    }
    if (Gdiplus::Bitmap* arrow = m_images[kArrow].get()) {
        int aw = static_cast<int>(arrow->GetWidth()), ah = static_cast<int>(arrow->GetHeight());
        // Keeps 4 pixels free at the right edge: a 10 pixel arrow on a 120 pixel box starts at
        // 106.
        graphics.DrawImage(arrow, rc.right - aw - 4, (rc.bottom - ah) / 2, aw, ah);
    }
    const wchar_t* text = GetSelText();
    if (text != nullptr && *text != L'\0' && m_gdiFont != nullptr) {
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentNear);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        Gdiplus::RectF box(static_cast<float>(m_face.left + 8), static_cast<float>(m_face.top),
                           static_cast<float>(m_face.right - m_face.left),
                           static_cast<float>(m_face.bottom - m_face.top));
        Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
        // The white copy sits one pixel lower and must be drawn first, so that the coloured text
        // covers it and leaves a light lower edge.
        Gdiplus::RectF lower = box;
        lower.Offset(0, 1);
        graphics.DrawString(text, -1, m_gdiFont, lower, &format, &white);
        if (m_textBrush != nullptr)
            graphics.DrawString(text, -1, m_gdiFont, box, &format, m_textBrush);
    }
}
