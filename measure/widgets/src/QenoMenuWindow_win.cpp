/*
 * Implements a popup menu as a window of its own, with rows of picture and text drawn by hand.
 * Items come from AddItem or, while the window is created, from the child entries of its skin
 * description. ShowPopup copies a list into the single shared popup, replacing the one before.
 * Mouse moves set the highlighted item, and a button press sends that item's command to the owner
 * and hides the window. Losing activation, capture or the enabled state hides it without a
 * command.
 */
#include "Qeno/QenoMenuWindow.h"

#include <windowsx.h>

namespace {

// The popup made by the latest ShowPopup, or null. DestroySharedPopup deletes it, and the
// destructor clears this pointer if the object goes another way.
QenoMenuWindow* g_sharedPopup = nullptr;

// Light blue under the pointer.
constexpr Gdiplus::ARGB kHoverColor = 0xFFCEE9F8;

// Clones the bitmap at full size and in its own pixel format, so the copy can outlive the list it
// came from.
std::unique_ptr<Gdiplus::Bitmap> CopyOf(Gdiplus::Bitmap* picture)
{
    if (picture == nullptr)
        return nullptr;
    return std::unique_ptr<Gdiplus::Bitmap>(picture->Clone(0, 0, static_cast<INT>(picture->GetWidth()),
                                                           static_cast<INT>(picture->GetHeight()),
                                                           picture->GetPixelFormat()));
}

// Returns a bitmap the caller must own, or null if the skin has none or it cannot be decoded.
// Exceptions from opening the file pass through; OnCreate catches the library's own.
Gdiplus::Bitmap* PictureFromSkin(const wchar_t* imageName)
{
    QenoUI* skin = QenoUI::GetInstance();
    QenoUiElementImage* image = skin->FindImage(imageName);
    if (image == nullptr || image->GetFile() == nullptr)
        return nullptr;
    IStream* stream = skin->OpenSkinFile(image->GetFile());
    if (stream == nullptr)
        return nullptr;
    Gdiplus::Bitmap* picture = Gdiplus::Bitmap::FromStream(stream);
    // Gives back the reference from OpenSkinFile. GDI+ holds its own for as long as the bitmap
    // needs the stream.
    stream->Release();
    if (picture != nullptr && picture->GetLastStatus() != Gdiplus::Ok) {
        delete picture;
        picture = nullptr;
    }
    return picture;
}

}  // namespace

QenoMenuWindow::~QenoMenuWindow()
{
    ClearItems();
    if (g_sharedPopup == this)
        g_sharedPopup = nullptr;
}

// Command IDs are unique in the list: the first item with an ID stays and a later one is not
// added. An added item owns its picture and deletes it with itself.
void QenoMenuWindow::AddItem(const wchar_t* text, int commandId, Gdiplus::Bitmap* picture)
{
    for (const auto& item : m_items) {
        if (item->commandId == commandId)
            return;
    }
    auto item = std::make_unique<QenoMenuItem>();
    item->picture.reset(picture);
    item->text = text ? text : L"";
    item->commandId = commandId;
    m_items.push_back(std::move(item));
}

void QenoMenuWindow::ClearItems()
{
    // m_hover points at one of the items, so it must not outlive them.
    m_hover = nullptr;
    m_items.clear();
}

// The pointer stays valid while further items are added, since the list holds items by pointer,
// but not after ClearItems.
const QenoMenuItem* QenoMenuWindow::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

QenoMenuWindow* QenoMenuWindow::GetSharedPopup() { return g_sharedPopup; }

void QenoMenuWindow::DestroySharedPopup()
{
    QenoMenuWindow* popup = g_sharedPopup;
    // Cleared before the window goes, so that code run by its destruction no longer finds a popup
    // that is being torn down.
    g_sharedPopup = nullptr;
    if (popup == nullptr)
        return;
    // The window must go before the object, because its messages are delivered to that object.
    if (popup->m_hWnd != nullptr && ::IsWindow(popup->m_hWnd))
        popup->DestroyWindow();
    delete popup;
}

void QenoMenuWindow::ShowPopup(const wchar_t* name, const RECT& screenRect, QenoWindowBase* owner)
{
    // The popup keeps copies: the caller may delete this list and its
    // pictures as soon as the call returns.
    std::vector<std::unique_ptr<QenoMenuItem>> copies;
    // Copied before DestroySharedPopup, because this object may itself be the shared popup and
    // would be deleted there. From that call on, no member of this object may be used.
    for (const auto& item : m_items) {
        auto copy = std::make_unique<QenoMenuItem>();
        copy->picture = CopyOf(item->picture.get());
        copy->text = item->text;
        copy->commandId = item->commandId;
        copies.push_back(std::move(copy));
    }
    DestroySharedPopup();
    g_sharedPopup = new QenoMenuWindow();
    // The items go in before Create, as OnCreate takes the window's height from the list.
    // Releasing the picture hands it over to the new item.
    for (auto& copy : copies)
        g_sharedPopup->AddItem(copy->text.c_str(), copy->commandId, copy->picture.release());
    if (g_sharedPopup->Create(owner, screenRect, name) != nullptr)
        ::SetCapture(g_sharedPopup->m_hWnd);
}

HWND QenoMenuWindow::Create(QenoWindowBase* owner, const RECT& rect, const wchar_t* name)
{
    m_owner = owner;
    // The skin has to be loaded first: the window's creation message arrives inside the Create
    // call below, and OnCreate reads the description.
    if (!LoadSkin(owner, name))
        return nullptr;
    RECT area = rect;
    const wchar_t* text = m_text.empty() ? nullptr : m_text.c_str();
    return ATL::CWindowImpl<QenoWindow, QenoWindowBase, QenoWinTraits>::Create(
        owner ? owner->m_hWnd : nullptr, &area, text, WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE);
}

// Appends the items described by the skin to those already added, then fits the window to the
// list. Children without a Text attribute are skipped, and a text name the skin lacks gives an
// item with an empty text.
LRESULT QenoMenuWindow::OnCreate(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    CreateGdiResources();
    ::SetWindowTextW(m_hWnd, m_text.c_str());
    QenoUI* skin = QenoUI::GetInstance();
    for (int i = 0; m_description != nullptr && i < m_description->GetChildCount(); ++i) {
        QenoUiWindow* child = m_description->GetChild(i);
        const QenoUiWindow::Attribute* textName = child->FindAttribute(L"Text");
        if (textName == nullptr)
            continue;
        const QenoUiWindow::Attribute* id = child->FindAttribute(L"CommandID");
        const QenoUiWindow::Attribute* pic = child->FindAttribute(L"Pic");
        QenoUiElementText* text = skin->FindText(textName->GetValue());
        Gdiplus::Bitmap* picture = nullptr;
        try {
            picture = pic ? PictureFromSkin(pic->GetValue()) : nullptr;
        } catch (const QenoException&) {
            // An exception must not cross the system's message dispatch: a
            // picture missing from the archive makes the creation fail.
            return -1;
        }
        // A child without CommandID gets 0. As AddItem refuses repeated IDs, only one such item
        // can be in the list.
        AddItem(text ? text->GetText() : L"", id ? id->GetIntValue() : 0, picture);
    }
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // The requested height is replaced by that of the list; position and width stay as asked for.
    if (m_fitHeight) {
        m_height = GetListHeight();
        ::SetWindowPos(m_hWnd, nullptr, create->x, create->y, create->cx, m_height,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    ::SetCapture(m_hWnd);
    m_listHeight = GetListHeight();
    KeepOnScreen();
    return 0;
}

// Opens the menu upwards if it would reach below the work area. A window from 700 to 900 with the
// work area ending at 800 moves to 500, so its bottom meets its former top. The other edges are
// not checked.
void QenoMenuWindow::KeepOnScreen()
{
    RECT work, window;
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || !::GetWindowRect(m_hWnd, &window))
        return;
    if (window.bottom <= work.bottom)
        return;
    int height = window.bottom - window.top;
    ::SetWindowPos(m_hWnd, nullptr, window.left, window.top - height, window.right - window.left, height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Gives the items the rectangles OnMouseMove tests. DoPaint computes the same rows itself, so both
// must change together. With a row height of 20, item 2 covers 40 up to but not including 60.
LRESULT QenoMenuWindow::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    for (size_t i = 0; i < m_items.size(); ++i) {
        int top = static_cast<int>(i) * m_itemHeight;
        m_items[i]->rect = {0, top, client.right, top + m_itemHeight};
    }
    return 0;
}

void QenoMenuWindow::DoPaint(HDC dc)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    Gdiplus::Graphics graphics(dc);
    if (m_backgroundBrush)
        graphics.FillRectangle(m_backgroundBrush, 0, 0, client.right, client.bottom);
    Gdiplus::StringFormat format;
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush hoverBrush{Gdiplus::Color(kHoverColor)};
    for (size_t i = 0; i < m_items.size(); ++i) {
        const QenoMenuItem& item = *m_items[i];
        int y = static_cast<int>(i) * m_itemHeight;
        if (&item == m_hover)
            graphics.FillRectangle(&hoverBrush, 0, y, client.right, m_itemHeight);
        int x = 4;
        if (item.picture) {
            // In a row of 20 a picture 16 high is drawn 2 below the row's top. If it is 16 wide,
            // its text starts at 4 + 16 + 4 = 24.
            int pw = static_cast<int>(item.picture->GetWidth()), ph = static_cast<int>(item.picture->GetHeight());
            graphics.DrawImage(item.picture.get(), x, y + (m_itemHeight - ph) / 2, pw, ph);
            x += pw + 4;
        }
        if (!item.text.empty() && m_gdiFont && m_textBrush) {
            Gdiplus::RectF box(static_cast<float>(x), static_cast<float>(y), static_cast<float>(client.right - x - 4),
                               static_cast<float>(m_itemHeight));
            graphics.DrawString(item.text.c_str(), -1, m_gdiFont, box, &format, m_textBrush);
        }
    }
    Gdiplus::Pen border(Gdiplus::Color(0xFF000000));
    // The pen covers the right and bottom edges too, so one pixel is taken off to keep them inside
    // the window.
    graphics.DrawRectangle(&border, 0, 0, client.right - 1, client.bottom - 1);
}

// The first move without capture only takes it and repaints; the highlight is set from the next
// move on. With capture, moves outside the window arrive as well, and they clear the highlight.
LRESULT QenoMenuWindow::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    // With the left button held and no tracking begun, the move belongs to a press made before the
    // pointer came here, so it is ignored.
    if ((wParam & MK_LBUTTON) && !m_captured)
        return 0;
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (::GetCapture() != m_hWnd && ::IsWindow(::GetActiveWindow()) && ::IsWindow(::GetParent(m_hWnd))) {
        ::SetCapture(m_hWnd);
        m_captured = true;
        Invalidate();
        return 0;
    }
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    if (::WindowFromPoint(screen) != m_hWnd) {
        m_hover = nullptr;
        m_captured = false;
        Invalidate();
        return 0;
    }
    QenoMenuItem* hover = nullptr;
    for (const auto& item : m_items) {
        if (::PtInRect(&item->rect, point)) {
            hover = item.get();
            break;
        }
    }
    // Repaints only when the highlighted item changes, not on each move.
    if (hover != m_hover) {
        m_hover = hover;
        Invalidate();
    }
    return 0;
}

LRESULT QenoMenuWindow::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    // With nothing highlighted, as after a press outside the menu, the menu just closes.
    // SendMessage returns only when the owner has handled the command, so the popup is still
    // visible meanwhile.
    if (m_hover != nullptr && m_owner != nullptr) {
        ::SendMessageW(m_owner->m_hWnd, WM_COMMAND, MAKEWPARAM(m_hover->commandId & 0xFFFF, 0),
                       reinterpret_cast<LPARAM>(m_hWnd));
    }
    m_hover = nullptr;
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once;
    // OnCaptureChanged would otherwise take this for a lost capture.
    m_captured = false;
    ::ReleaseCapture();
    ShowWindow(SW_HIDE);
    return 0;
}

// Dismisses the menu without telling the owner. The window is hidden, not destroyed, and keeps its
// items.
void QenoMenuWindow::HideWithoutChoice()
{
    m_hover = nullptr;
    m_captured = false;
    Invalidate();
    ShowWindow(SW_HIDE);
}

LRESULT QenoMenuWindow::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    HideWithoutChoice();
    return 0;
}

LRESULT QenoMenuWindow::OnActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // Only losing activation dismisses the menu; gaining it changes nothing.
    if (LOWORD(wParam) == WA_INACTIVE)
        HideWithoutChoice();
    return result;
}

LRESULT QenoMenuWindow::OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // wParam is zero when the window is being disabled.
    if (!wParam)
        HideWithoutChoice();
    return result;
}

LRESULT QenoMenuWindow::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // Hides the menu when capture is lost during tracking. The flag is cleared first because
    // ReleaseCapture may bring this message again.
    if (m_captured) {
        m_captured = false;
        ::ReleaseCapture();
        ShowWindow(SW_HIDE);
    }
    // Leaves the message to the default handling as well.
    bHandled = FALSE;
    return 0;
}

LRESULT QenoMenuWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // Frees the items and their bitmaps with the window, even if the object itself lives on.
    ClearItems();
    bHandled = FALSE;
    return 0;
}
