// Every dialog and every panel of the main window as the prefix's fonts lay
// them out: each control's text fits its control on one line, every
// character of it has a glyph (no empty boxes), and each check box looks
// different ticked and unticked. The skinned dialogs and the main window are
// checked in every language the options offer.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "measure/shell/AboutDlg.h"
#include "measure/settings/Configuration.h"
#include "measure/shell/DlgDot.h"
#include "measure/shell/DlgOptions.h"
#include "measure/shell/DlgSettingsAudio.h"
#include "measure/shell/DlgSettingsCamera.h"
#include "measure/shell/DlgSettingsDetectBlack.h"
#include "measure/shell/DlgSettingsSnap.h"
#include "measure/shell/DlgSettingsVideo.h"
#include "measure/shell/MainFrame.h"
#include "Panels/WndDetail.h"
#include "Qeno/Qeno.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoUI.h"
#include "measure/capture/VelAudioFactory.h"
#include "measure/capture/VelCameraFactory.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "skin_fixture_win.h"

namespace dialog_text_fit_test {

namespace {

using FindSkinned = std::function<QenoWindowBase*(HWND window)>;

// KindOf uses this to sort controls that have no skinned object.
std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The buffer has one character more than the text for the terminator GetWindowTextW writes, and is
// then cut back so that the terminator does not count as part of the string.
std::wstring TextOf(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(window, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The text as drawn: "&&" is one ampersand, a single "&" marks the next
// letter and takes no room.
std::wstring Drawn(const std::wstring& text)
{
    std::wstring drawn;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the ampersand and takes the character after it, whatever it is: "A && &B" becomes
        // "A & B". An ampersand at the very end has nothing to mark and is kept.
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        drawn += text[i];
    }
    return drawn;
}

// The font a control draws with: the skin's for a skinned control, else the
// one the control was given.
LOGFONTW FontOf(HWND window, QenoWindowBase* skinned)
{
    LOGFONTW font = {};
    if (skinned != nullptr)
        return skinned->GetLogFont();
    // A control that was given no font answers null and draws in the system font, so that is what
    // gets measured.
    HFONT handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (handle == nullptr)
        handle = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    GetObjectW(handle, sizeof(font), &font);
    return font;
}

// Holds a memory device context with one font selected for as long as the object lives, so that
// extents and glyph pictures come from the same font. It owns both handles, which is why it cannot
// be copied: two destructors would free them twice.
class Measure {
public:
    explicit Measure(const LOGFONTW& font) : m_dc(CreateCompatibleDC(nullptr)), m_font(CreateFontIndirectW(&font))
    {
        m_old = SelectObject(m_dc, m_font);
    }
    ~Measure()
    {
        // The font is taken out of the context first, as GDI does not delete an object properly
        // while it is selected.
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
        DeleteDC(m_dc);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // The extent on a single line, with ampersands counted as characters; callers pass text that
    // has been through Drawn.
    SIZE Extent(const std::wstring& text) const
    {
        SIZE size = {0, 0};
        GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    }

    // The characters that come out as the font's missing-glyph box: drawn
    // alike with a code point no font has.
    std::string Face() const
    {
        // The face GDI really selected, which can differ from the one asked for when that is not
        // installed. Characters outside ASCII become '?' so that the name can go into a plain
        // report line.
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(m_dc, LF_FACESIZE, face);
        std::string narrow;
        for (const wchar_t* c = face; *c; ++c)
            narrow += *c < 128 ? static_cast<char>(*c) : '?';
        return narrow;
    }

    // Draws each character and compares its picture with that of U+FFFF, which is not a character.
    // A space has no ink to judge and is skipped, and a character that occurs several times is
    // listed once.
    std::wstring Missing(const std::wstring& text) const
    {
        const std::vector<uint32_t> none = Draw(L'\uFFFF');
        std::wstring missing;
        for (wchar_t c : text) {
            if (c == L' ' || missing.find(c) != std::wstring::npos)
                continue;
            if (Draw(c) == none)
                missing += c;
        }
        return missing;
    }

private:
    // Draws one character in black on a white square of 64 pixels and returns the pixels. Two
    // characters with the same picture come out as equal vectors.
    std::vector<uint32_t> Draw(wchar_t c) const
    {
        const int side = 64;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = side;
        // A negative height puts the top row first in memory.
        info.bmiHeader.biHeight = -side;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(m_dc, bitmap);
        RECT all = {0, 0, side, side};
        // A new bitmap is black, so without the fill black text would leave no trace and all
        // characters would look alike.
        FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(m_dc, RGB(0, 0, 0));
        SetBkMode(m_dc, TRANSPARENT);
        TextOutW(m_dc, 4, 4, &c, 1);
        // GDI may hold drawing calls back in a batch; they have to be carried out before the
        // memory is read directly.
        GdiFlush();
        const uint32_t* pixels = static_cast<const uint32_t*>(bits);
        // The bits belong to the bitmap and go with it, so they are copied before it is deleted.
        std::vector<uint32_t> copy(pixels, pixels + side * side);
        SelectObject(m_dc, old);
        DeleteObject(bitmap);
        return copy;
    }

    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_old;
};

// Decides which checks a control gets: Other is passed over, Combo has its entries checked for
// glyphs, and the rest have their text measured. Check also has its ticked and unticked looks
// compared.
enum class Kind { Other, Text, Push, Check, Radio, Group, Combo };

Kind KindOf(HWND window, QenoWindowBase* skinned)
{
    // The skinned object is asked before the window class, because it decides how the control is
    // drawn. A skinned button that can be ticked counts as Check, and a skinned control of another
    // sort as Other.
    if (skinned != nullptr) {
        if (dynamic_cast<QenoComboBox*>(skinned) != nullptr)
            return Kind::Combo;
        if (dynamic_cast<QenoStatic*>(skinned) != nullptr)
            return Kind::Text;
        if (auto* button = dynamic_cast<QenoButton*>(skinned))
            return button->IsCheckable() ? Kind::Check : Kind::Push;
        return Kind::Other;
    }
    const std::wstring name = ClassOf(window);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (name == L"ComboBox")
        return Kind::Combo;
    if (name == L"Static") {
        // The static type is a number in the low bits and not a set of flags, so it is masked out
        // and compared whole. Icons, bitmaps and the two frame styles show no text.
        const LONG type = style & SS_TYPEMASK;
        return type == SS_ICON || type == SS_BITMAP || type == SS_ETCHEDFRAME || type == SS_BLACKFRAME ? Kind::Other
                                                                                                       : Kind::Text;
    }
    if (name != L"Button")
        return Kind::Other;
    // Button types are numbers in the low bits as well. Types not named here, the default push
    // button for one, are treated as push buttons.
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: return Kind::Check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return Kind::Radio;
    case BS_GROUPBOX: return Kind::Group;
    default: return Kind::Push;
    }
}

// The control's pixels as it draws itself ticked or unticked.
std::vector<uint32_t> DrawControl(HWND window, QenoWindowBase* skinned, bool checked)
{
    // Works off screen, in a bitmap of the client area's size. It changes the control's real tick
    // on the way, so the caller has to put the old state back.
    RECT client;
    GetClientRect(window, &client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // A skinned button is drawn by its owner-draw code: it gets a hand-filled draw request for the
    // whole control, in the reflected form that a parent would pass back to it.
    if (auto* button = dynamic_cast<QenoButton*>(skinned)) {
        button->SetCheck(checked, false);
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = window;
        item.hDC = dc;
        item.rcItem = client;
        SendMessageW(window, OCM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    } else {
        SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        // Makes a plain control paint its client area into the given context, so the picture does
        // not depend on what covers the window.
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    }
    GdiFlush();
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    // At 32 bits a pixel the rows have no padding, so width times height is the whole picture, and
    // a pixel is found at y * width + x.
    std::vector<uint32_t> copy(pixels, pixels + static_cast<size_t>(client.right) * client.bottom);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return copy;
}

// Room the control leaves its text beside its frame or box: the box of a
// check box or radio button is 13 pixels, followed by a gap.
int TextRoom(HWND window, Kind kind)
{
    RECT client;
    GetClientRect(window, &client);
    // A check box 80 pixels wide leaves 80 - 13 - 3 = 64 for its text, a push button of that width
    // 76 and a group box 68.
    switch (kind) {
    case Kind::Check:
    case Kind::Radio: return client.right - 13 - 3;
    case Kind::Group: return client.right - 12;
    case Kind::Push: return client.right - 4;
    default: return client.right;
    }
}

// Handed to CheckChild through the callback's single parameter. The findings belong to
// CheckDialog, which outlives the enumeration.
struct Context {
    std::wstring dialog;
    // Empty for dialogs made of plain controls; CheckChild tests for that before calling it.
    FindSkinned skinned;
    std::vector<std::string>* findings;
};

void Report(const Context& context, HWND window, const std::wstring& text, const std::string& what)
{
    std::ostringstream line;
    std::string narrow;
    // Names the dialog, the control's id and its text, with '?' for characters outside ASCII. A
    // Chinese or Japanese text can thus come out as question marks alone, and the id is what leads
    // to the control.
    for (wchar_t c : context.dialog + L" control " + std::to_wstring(GetDlgCtrlID(window)) + L" \"" + text + L"\"")
        narrow += c < 128 ? static_cast<char>(c) : '?';
    line << narrow << ": " << what;
    context.findings->push_back(line.str());
}

// The width and height of what a drawing inks on white.
struct Ink {
    // Both stay 0 when nothing was inked.
    int width = 0, height = 0;
};

Ink InkOf(const std::function<void(Gdiplus::Graphics&)>& draw)
{
    const int side = 600;
    // Drawings reach 600 pixels across and 200 down; what goes beyond is not counted.
    Gdiplus::Bitmap bitmap(side, 200, PixelFormat32bppARGB);
    {
        // The inner block ends the Graphics object before the pixels are read back from the
        // bitmap.
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
        draw(graphics);
    }
    // The edges start the wrong way round, so the first inked pixel sets all four, and right
    // staying below left means there was none.
    int left = side, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < side; ++x) {
            Gdiplus::Color colour;
            bitmap.GetPixel(x, y, &colour);
            // A pixel counts as ink when at least one channel is 160 or less. The faint rim of
            // smoothed letters is left out, which keeps the two drawings comparable.
            if (colour.GetR() > 160 && colour.GetG() > 160 && colour.GetB() > 160)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    Ink ink;
    // Both edges are inked pixels, hence the 1: ink from column 4 to column 23 is 20 wide.
    if (right >= left)
        ink = {right - left + 1, bottom - top + 1};
    return ink;
}

// Whether a skinned text control draws its text as laid out at its last
// painting whole and on one line: its drawing inks as much as the text drawn
// freely at a point.
bool DrawsTextWhole(QenoWindowBase* skinned)
{
    // A plain control has no layout object to look at, so it passes here and rests on the extent
    // check alone.
    if (skinned == nullptr)
        return true;
    // Laid out for the text it shows now.
    RedrawWindow(skinned->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const QenoTextLayout* shown = nullptr;
    if (auto* label = dynamic_cast<QenoStatic*>(skinned))
        shown = &label->GetTextLayout();
    // A button on a skinned face draws its text across the whole face, which
    // the extent check covers.
    if (auto* button = dynamic_cast<QenoButton*>(skinned))
        if (!(button->GetSkinStyle() & QENO_BS_BACKIMGE))
            shown = &button->GetTextLayout();
    // With no text, no font or no width there is nothing laid out to compare.
    if (shown == nullptr || shown->GetText() == nullptr || shown->GetFont() == nullptr || shown->GetRect().width <= 0)
        return true;
    QenoTextLayout layout = *shown;
    const std::wstring text = layout.GetText();
    // A text with a line break of its own is meant to take several lines and cannot be held to
    // one.
    if (text.find(L'\n') != std::wstring::npos)
        return true;
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    const Ink drawn = InkOf([&](Gdiplus::Graphics& graphics) { layout.Draw(graphics, black); });
    const Ink free = InkOf([&](Gdiplus::Graphics& graphics) {
        Gdiplus::StringFormat format;
        // The raw text is drawn here, ampersands included, so GDI+ has to read them as marks and
        // not print them.
        format.SetHotkeyPrefix(Gdiplus::HotkeyPrefixShow);
        graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), layout.GetFont(), Gdiplus::PointF(4, 4),
                            &format, &black);
    });
    // A text cut short comes out narrower and a wrapped one higher than the free drawing. One
    // pixel is allowed for rounding: against 80 x 10, a drawing of 79 x 11 passes, while 78 wide
    // or 12 high fails.
    return drawn.width + 1 >= free.width && drawn.height <= free.height + 1;
}

// A skinned check box without pictures draws a box and its label beside
// it: the label, read off the drawn control, is as wide and as high as the
// text drawn freely (not broken onto a second line or cut short).
bool PlainCheckDrawsLabelWhole(HWND window, QenoWindowBase* skinned, const std::vector<uint32_t>& pixels)
{
    auto* button = dynamic_cast<QenoButton*>(skinned);
    // Buttons with a skinned face or a picture of their own do not have the plain box and label
    // that the fixed left edge below relies on.
    if (button == nullptr || !button->IsCheckable() || (button->GetSkinStyle() & QENO_BS_BACKIMGE) ||
        button->GetPicture() != nullptr)
        return true;
    const QenoTextLayout& layout = button->GetTextLayout();
    if (layout.GetText() == nullptr || layout.GetFont() == nullptr)
        return true;
    RECT client;
    GetClientRect(window, &client);
    // The picture was taken earlier; if its size does not match the client area, the row
    // arithmetic below would read the wrong pixels.
    if (pixels.size() != static_cast<size_t>(client.right) * client.bottom || pixels.empty())
        return true;
    // Left of the label: the 13-pixel box and its gap; the corner is background.
    const int labelLeft = 17;
    const uint32_t background = pixels[0];
    // Adds up the differences of the three colour channels. On white, a grey of 200 gives 3 * 55 =
    // 165 and counts as label, a grey of 210 gives 135 and does not.
    auto differs = [background](uint32_t pixel) {
        int sum = 0;
        for (int shift : {0, 8, 16})
            sum += std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((background >> shift) & 0xFF));
        return sum > 150;
    };
    int left = client.right, right = -1, top = client.bottom, bottom = -1;
    for (int y = 0; y < client.bottom; ++y) {
        // Starts to the right of the box, so that the box's own lines do not count as part of the
        // label.
        for (int x = labelLeft; x < client.right; ++x) {
            if (!differs(pixels[static_cast<size_t>(y) * client.right + x]))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const Ink drawn = right >= left ? Ink{right - left + 1, bottom - top + 1} : Ink{};
    const std::wstring text = layout.GetText();
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    const Ink free = InkOf([&](Gdiplus::Graphics& graphics) {
        Gdiplus::StringFormat format;
        format.SetHotkeyPrefix(Gdiplus::HotkeyPrefixShow);
        graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), layout.GetFont(), Gdiplus::PointF(4, 4),
                            &format, &black);
    });
    // Two pixels are allowed each way here, as the label is read off the control's finished
    // picture and its ink is judged by difference from the background.
    return drawn.width + 2 >= free.width && drawn.height <= free.height + 2;
}

std::vector<std::wstring> ComboEntries(HWND window, QenoWindowBase* skinned)
{
    std::vector<std::wstring> entries;
    // A skinned list is read from its object, with an empty string in place of a null text so that
    // the indexes still match.
    if (auto* combo = dynamic_cast<QenoComboBox*>(skinned)) {
        for (int i = 0; i < combo->GetCount(); ++i)
            entries.emplace_back(combo->GetItemText(i) ? combo->GetItemText(i) : L"");
        return entries;
    }
    const int count = static_cast<int>(SendMessageW(window, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t item[256] = {};
        // CB_GETLBTEXT is told no buffer size and would write past the end, so entries that do not
        // fit with their terminator are left out.
        if (SendMessageW(window, CB_GETLBTEXTLEN, i, 0) >= 256)
            continue;
        SendMessageW(window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        entries.emplace_back(item);
    }
    return entries;
}

// Called by EnumChildWindows for the controls of a dialog and for the windows inside them. It
// returns TRUE on each path, because FALSE would end the walk and leave the remaining controls
// unchecked.
BOOL CALLBACK CheckChild(HWND window, LPARAM param)
{
    const Context& context = *reinterpret_cast<const Context*>(param);
    if (!IsWindowVisible(window))
        return TRUE;
    QenoWindowBase* skinned = context.skinned ? context.skinned(window) : nullptr;
    // The finder may look a control up by its id, and windows at different depths can share one.
    // An object that belongs to another window is dropped and this one is judged as a plain
    // control.
    if (skinned != nullptr && skinned->m_hWnd != window)
        skinned = nullptr;
    const Kind kind = KindOf(window, skinned);
    if (kind == Kind::Other)
        return TRUE;
    const Measure measure(FontOf(window, skinned));

    // Entries are checked for glyphs and not for width.
    if (kind == Kind::Combo) {
        // Every entry has its glyphs (the language names among them).
        for (const std::wstring& entry : ComboEntries(window, skinned))
            if (!measure.Missing(entry).empty())
                Report(context, window, entry, "entry has no glyph for some characters in " + measure.Face());
        return TRUE;
    }
    const std::wstring text = Drawn(TextOf(window));
    if (!text.empty()) {
        RECT client;
        GetClientRect(window, &client);
        // The extent covers the whole text on one line, so a label that would have to wrap is
        // reported as too wide even where its control has room for two lines.
        const SIZE extent = measure.Extent(text);
        const int room = TextRoom(window, kind);
        if (extent.cx > room)
            Report(context, window, text,
                   "needs " + std::to_string(extent.cx) + " pixels, has " + std::to_string(room));
        if (extent.cy > client.bottom)
            Report(context, window, text,
                   "is " + std::to_string(extent.cy) + " pixels high, the control " + std::to_string(client.bottom));
        if (!measure.Missing(text).empty())
            Report(context, window, text, "has no glyph for some characters in " + measure.Face());
        // Catches what the extents cannot: a control wide enough for its text that still draws it
        // from a layout made too narrow.
        if (!DrawsTextWhole(skinned))
            Report(context, window, text, "is drawn cut or on more than one line");
    }
    if (kind == Kind::Check) {
        // Read before the two drawings, which both set the tick. The third call below is made for
        // that effect alone, and its picture is dropped.
        const bool was = SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
        const std::vector<uint32_t> off = DrawControl(window, skinned, false);
        const std::vector<uint32_t> on = DrawControl(window, skinned, true);
        DrawControl(window, skinned, was);
        if (off == on)
            Report(context, window, text, "looks the same ticked and unticked");
        // The unticked picture is used for the label, so a tick mark cannot add to the ink.
        if (!text.empty() && !PlainCheckDrawsLabelWhole(window, skinned, off))
            Report(context, window, text, "label is drawn cut or on more than one line");
    }
    return TRUE;
}

// With LENSMARK_DIALOG_SHOTS naming a folder, each dialog checked is also
// written there as a bitmap (for looking at, not for the result).
void KeepShot(const std::wstring& name, HWND dialog)
{
    wchar_t folder[MAX_PATH] = {};
    // A result of 0 means the variable is not set, and then no picture is taken.
    if (GetEnvironmentVariableW(L"LENSMARK_DIALOG_SHOTS", folder, MAX_PATH) == 0)
        return;
    RECT rect;
    GetWindowRect(dialog, &rect);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // As the screen shows it, once painted (a shot, so waiting is harmless).
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Gives the screen time to show the repainted window, since the copy below is taken from the
    // screen and not from the window.
    Sleep(500);
    BitBlt(dc, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // Positive, so the rows come bottom first, the order in which a bitmap file holds them.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Four bytes a pixel need no padding at the row ends: 400 x 300 takes 480000 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // GetDIBits requires that the bitmap is not selected into a context.
    SelectObject(dc, old);
    GetDIBits(dc, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    std::wstring file = std::wstring(folder) + L"\\" + name + L".bmp";
    // Turns "options (1033)" into "options__1033_".
    for (wchar_t& c : file)
        if (c == L' ' || c == L'(' || c == L')')
            c = L'_';
    BITMAPFILEHEADER head = {};
    head.bfType = 0x4D42;
    head.bfOffBits = sizeof(head) + sizeof(info.bmiHeader);
    head.bfSize = head.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = _wfopen(file.c_str(), L"wb");
    // A file that cannot be opened is passed over, as the pictures have no part in the test's
    // result.
    if (out == nullptr)
        return;
    fwrite(&head, sizeof(head), 1, out);
    fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    fclose(out);
}

// The walk is over when EnumChildWindows returns, so the context can live on the stack. The
// picture is taken after the checks, by which time each tick has been put back.
std::vector<std::string> CheckDialog(const std::wstring& name, HWND dialog, const FindSkinned& skinned)
{
    std::vector<std::string> findings;
    Context context{name, skinned, &findings};
    EnumChildWindows(dialog, CheckChild, reinterpret_cast<LPARAM>(&context));
    KeepShot(name, dialog);
    return findings;
}

// The checks run on the driver's second thread while the dialog's own thread stays in its modal
// loop and answers the messages sent to it. Cancel has to follow, or DoModal would not return; the
// findings are read after the threads have joined.
template <class Dialog>
std::vector<std::string> CheckModal(const std::wstring& name, Dialog& dialog, const FindSkinned& find = {})
{
    std::vector<std::string> findings;
    dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        findings = CheckDialog(name, ui.dialog, find);
        ui.End(IDCANCEL);
    });
    return findings;
}

// Finds the object by control id, which does for a single dialog. The main window, with its nested
// panels, uses a map by window instead.
template <class Dialog>
std::vector<std::string> CheckSkinned(const std::wstring& name, Dialog& dialog)
{
    return CheckModal(name, dialog, [&dialog](HWND window) { return dialog.FindControl(GetDlgCtrlID(window)); });
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// Has no behaviour of its own, so the controls show the texts of the template. TRUE for
// WM_INITDIALOG lets the system set the focus, and FALSE leaves other messages to the dialog's
// default handling.
INT_PTR CALLBACK Plain(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

BOOL CALLBACK CollectDialog(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
    auto* ids = reinterpret_cast<std::vector<WORD>*>(param);
    // A resource name is either a number packed into the pointer or a real string. Only numbers
    // are gathered, as the dialogs are then made by id.
    if (IS_INTRESOURCE(name))
        ids->push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

class DialogTextFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM comes up before the skin and goes down after it; TearDown undoes the two in the
        // reverse order.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        skinfixture::OpenProgramSkin();
    }
    void TearDown() override
    {
        QenoUI::ReleaseInstance();
        CoUninitialize();
    }
};

// The symbols of a window caption's boxes (minimise, maximise, close) come
// from Marlett: with another face standing in, the boxes show the letters
// that code the symbols ("0", "1", "r").
TEST(PrefixFonts, CaptionBoxSymbolsComeFromMarlett)
{
    LOGFONTW font = {};
    font.lfHeight = -13;
    // Asks for a symbol font, so that the letters are looked up as symbol codes and not as text.
    font.lfCharSet = SYMBOL_CHARSET;
    wcscpy_s(font.lfFaceName, L"Marlett");
    const Measure measure(font);
    // Compares the face really selected, so a substitute chosen by the system fails here even if
    // it can draw all four characters.
    EXPECT_EQ(measure.Face(), "Marlett");
    EXPECT_TRUE(measure.Missing(L"012r").empty());
}

// Window and message-box captions draw Chinese and Japanese titles in the
// captions' (bold) font: none of their characters is a missing-glyph box.
TEST(PrefixFonts, CaptionsDrawChineseAndJapaneseTitles)
{
    NONCLIENTMETRICSW metrics = {};
    // The call fails unless the structure states its own size.
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    ASSERT_GE(metrics.lfCaptionFont.lfWeight, FW_BOLD);
    const Measure measure(metrics.lfCaptionFont);
    // The language notice's and About's titles: Japanese, simplified and
    // traditional Chinese.
    EXPECT_EQ(measure.Missing(
                  L"\u304A\u77E5\u3089\u305B Lensmark \u306B\u3064\u3044\u3066 \u5173\u4E8E \u95DC\u65BC \u63D0\u793A"),
              L"");
}

// The dialogs of the program's resources, laid out from their templates.
TEST_F(DialogTextFit, ResourceDialogsShowTheirTextsWhole)
{
    HMODULE module = GetModuleHandleW(nullptr);
    std::vector<WORD> ids;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(5), CollectDialog, reinterpret_cast<LONG_PTR>(&ids));
    // With no dialogs found the loop would check nothing and the test would pass, so a minimum is
    // required first.
    ASSERT_GE(ids.size(), 10u);
    std::vector<std::string> findings;
    for (WORD id : ids) {
        HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), nullptr, Plain, 0);
        ASSERT_NE(dialog, nullptr) << id;
        // The dialog has to be visible, because CheckChild passes over windows that are not; it is
        // shown without taking the focus.
        ShowWindow(dialog, SW_SHOWNOACTIVATE);
        const std::vector<std::string> found = CheckDialog(L"dialog " + std::to_wstring(id), dialog, {});
        findings.insert(findings.end(), found.begin(), found.end());
        DestroyWindow(dialog);
    }
    // About is also run through its own class, so that texts it may set when it opens are measured
    // too.
    CAboutDlg about;
    const std::vector<std::string> found = CheckModal(L"About", about);
    findings.insert(findings.end(), found.begin(), found.end());
    EXPECT_TRUE(findings.empty()) << Join(findings);
}

// The skinned dialogs in each language of the options' list.
TEST_F(DialogTextFit, SkinnedDialogsShowTheirTextsWholeInEveryLanguage)
{
    std::vector<std::string> findings;
    // Windows language ids, written out by hand here and in the main window's test: a language
    // added to the options has to be added in both.
    for (uint32_t language : {1033u, 2052u, 1028u, 1041u}) {
        // Set before the dialogs are made, so that they open in this language.
        QenoUI::GetInstance()->SetLanguage(language);
        const std::wstring tag = L" (" + std::to_wstring(language) + L")";
        auto add = [&](const std::vector<std::string>& found) {
            findings.insert(findings.end(), found.begin(), found.end());
        };
        CConfiguration config;
        config.m_nRunAtStartup = 1;
        shelltest::TestCamera camera(L"Fit");
        CVelAudioFactory audio;
        CDlgOptions options(&config, {});
        CDlgSettingsSnap snap(&config);
        CDlgSettingsAudio sound(&config, &audio);
        CDlgSettingsVideo video(&config);
        CDlgSettingsCamera settings(&camera);
        CDlgSettingsDetectBlack black(&config);
        CDlgDot dot(&camera);
        // The dialogs are modal and run one after another, each ended by Cancel, on the one
        // configuration and camera of this language.
        add(CheckSkinned(L"options" + tag, options));
        add(CheckSkinned(L"snapshot settings" + tag, snap));
        add(CheckSkinned(L"audio settings" + tag, sound));
        add(CheckSkinned(L"video settings" + tag, video));
        add(CheckSkinned(L"camera settings" + tag, settings));
        add(CheckSkinned(L"black areas" + tag, black));
        add(CheckSkinned(L"dot filter" + tag, dot));
    }
    // Findings of all languages are gathered before the verdict, so one run lists them all.
    EXPECT_TRUE(findings.empty()) << Join(findings);
}

// Every skinned control below a panel, by its window.
void CollectSkinned(QenoWindowBase* panel, std::map<HWND, QenoWindowBase*>* found)
{
    if (panel == nullptr)
        return;
    for (int i = 0; i < panel->GetControlCount(); ++i) {
        QenoWindowBase* control = panel->GetControl(i);
        if (control == nullptr)
            continue;
        if (control->m_hWnd != nullptr) {
            // Looking up a new window adds a null entry, and the reference lets the line below
            // fill or replace it. When several objects share a window, a static or a button takes
            // the place of whatever was found before.
            QenoWindowBase*& entry = (*found)[control->m_hWnd];
            // A text control over the placeholder it took over.
            if (entry == nullptr || dynamic_cast<QenoStatic*>(control) != nullptr ||
                dynamic_cast<QenoButton*>(control) != nullptr)
                entry = control;
        }
        // Goes into controls that have no window as well, since their children may have one.
        CollectSkinned(control, found);
    }
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 128 ? static_cast<char>(c) : '?';
    return narrow;
}

// The text of the tip shown over a control: the tool a tool-tip window of
// the thread holds for the control's window (a tip window's owner is the
// top-level window, not the control).
std::wstring TipOf(HWND control)
{
    // Carries the wanted window in and the text out through the callback's single parameter, as a
    // lambda used as a callback cannot capture. The text stays empty when no tip is found.
    struct Search {
        HWND control;
        std::wstring text;
    } search{control, L""};
    // Looks at the calling thread's windows alone, so it has to be called on the thread that made
    // the tool bar.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            auto* found = reinterpret_cast<Search*>(param);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (_wcsicmp(name, TOOLTIPS_CLASSW) != 0)
                return TRUE;
            const int count = static_cast<int>(SendMessageW(window, TTM_GETTOOLCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                wchar_t text[256] = {};
                TOOLINFOW info = {};
                // Set anew for each tool, because the messages go by the size to know which form
                // of the structure they are given.
                info.cbSize = sizeof(info);
                info.lpszText = text;
                if (!SendMessageW(window, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&info)) ||
                    info.hwnd != found->control)
                    continue;
                // Listing the tool may have changed the pointer, so it is aimed at the buffer
                // again before the text is asked for.
                info.lpszText = text;
                SendMessageW(window, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
                found->text = text;
                // Ends the walk over the windows at the first tool that matches.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// The main window made as the program makes it, with no camera.
class MainWindowTextFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removed before the test so that settings left by an earlier run do not shape the window,
        // and again afterwards so that none are left behind.
        shelltest::DeleteTree(LENSMARK_REGISTRY_KEY);
        config_.Load(nullptr);
        // The global points into this fixture, so TearDown clears it before config_ goes away.
        g_pConfiguration = &config_;
        previous_ =
            SetCameraFactoryPorts({shelltest::NoDrive, shelltest::NoDevice, shelltest::NoProduct, shelltest::NoUsb,
                                   shelltest::NoSablon, shelltest::NoCameras, shelltest::NoView});
    }
    void TearDown() override
    {
        // The factory's ports are shared by the process; putting the earlier ones back keeps the
        // empty ones from reaching other tests.
        SetCameraFactoryPorts(previous_);
        g_pConfiguration = nullptr;
        shelltest::DeleteTree(LENSMARK_REGISTRY_KEY);
    }
    CConfiguration config_;
    CameraFactoryPorts previous_{};
};

}  // namespace

// The tool bar, the settings column and each panel of the settings host in
// turn, in each language of the options' list.
TEST_F(MainWindowTextFit, PanelsShowTheirTextsWholeInEveryLanguage)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring skin(path);
    // Keeps the folder with its last backslash and adds the skin's name: "C:\t\a.exe" gives
    // "C:\t\Voz.dll".
    skin = skin.substr(0, skin.find_last_of(L'\\') + 1) + L"Voz.dll";
    // The process id keeps the names of two runs at the same time apart.
    const std::wstring mutex = L"lensmark-text-fit-" + std::to_wstring(GetCurrentProcessId());
    // A set, because the tool bar stays visible while the panels change and would otherwise give
    // the same line once for each panel.
    std::set<std::string> findings;
    size_t checkedButtons = 0;
    for (uint32_t language : {1033u, 2052u, 1028u, 1041u}) {
        const std::wstring tag = L" (" + std::to_wstring(language) + L")";
        // Each language starts the skin afresh and ends it at the bottom of the loop. The block in
        // between makes sure that the frame is destroyed while the skin is still loaded.
        QenoInitialize(skin.c_str(), language);
        {
            CMainFrame frame(mutex.c_str());
            RECT rect = {0, 0, 1200, 720};
            frame.CreateEx(nullptr, rect);
            ASSERT_TRUE(frame.IsWindow());
            frame.ShowWindow(SW_SHOWNOACTIVATE);
            shelltest::Pump();
            CVelcamMeasureView& view = frame.View();
            ASSERT_TRUE(view.HasPanels());
            // Keyed by window and not by id, as controls in different panels are found together
            // here.
            std::map<HWND, QenoWindowBase*> skinned;
            CollectSkinned(&view.GetTool(), &skinned);
            CollectSkinned(&view.GetBody(), &skinned);
            // Added up over all four languages, so the minimum of 40 at the end applies to the
            // total and not to each pass.
            for (const auto& entry : skinned)
                if (dynamic_cast<QenoButton*>(entry.second) != nullptr)
                    ++checkedButtons;
            // Each tool-bar button tells what it does in a tip of the language.
            std::map<HWND, QenoWindowBase*> tools;
            CollectSkinned(&view.GetTool(), &tools);
            size_t tipped = 0;
            for (const auto& entry : tools) {
                // Other skinned controls on the tool bar are not asked for a tip.
                if (_wcsicmp(entry.second->GetClass(), L"BTN") != 0)
                    continue;
                // What the tip window really holds is compared with the text the control has for
                // it; an empty tip is a finding even if both are empty.
                const std::wstring tip = TipOf(entry.first);
                const std::wstring want = entry.second->GetToolTip();
                if (tip.empty() || tip != want)
                    findings.insert(Narrow(L"tool bar" + tag + L" button " +
                                           std::to_wstring(GetDlgCtrlID(entry.first)) + L": tip \"" + tip + L"\""));
                else
                    ++tipped;
            }
            // Guards against a tool bar that has lost its buttons, which would give no findings at
            // all.
            EXPECT_GE(tipped, 20u) << language;
            const FindSkinned find = [&skinned](HWND window) {
                // A window that is not in the map gives null, and CheckChild then judges it by its
                // window class.
                auto found = skinned.find(window);
                return found != skinned.end() ? found->second : nullptr;
            };
            CWndDetail& host = view.GetBody().GetHost();
            // Steps through the panel ids by number, so they have to stay consecutive, with the
            // ruler first and the image tool last.
            for (int id = CWndDetail::kRuler; id <= CWndDetail::kImageTool; ++id) {
                host.ShowPanel(id);
                // The zoom label at its widest, after a narrower text was laid out.
                if (id == CWndDetail::kZoom) {
                    CWndSettingsZoom& zoom = host.GetZoom();
                    HWND label = zoom.FindControl(CWndSettingsZoom::kZoomLabelId)->m_hWnd;
                    SetWindowTextW(label, L"1:1.00");
                    // Paints the short text at once. Without this the second text would replace it
                    // before anything was laid out, and a layout kept at the old width would go
                    // unseen.
                    UpdateWindow(label);
                    SetWindowTextW(label, L"1:10.00");
                }
                // Repaints the whole tree now, so that the layouts and pictures checked below
                // belong to the panel just shown.
                RedrawWindow(frame.m_hWnd, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                shelltest::Pump();
                // A control shown with every panel is reported once.
                for (const std::string& line : CheckDialog(L"main window" + tag, frame.m_hWnd, find))
                    findings.insert(line);
            }
            // Destroyed on purpose before the skin is unloaded, with the remaining messages
            // handled while its objects still exist.
            frame.DestroyWindow();
            shelltest::Pump();
        }
        QenoUninitialize();
    }
    // The walk reached the panels' buttons (the tool bar's and the panels').
    EXPECT_GT(checkedButtons, 40u);
    EXPECT_TRUE(findings.empty()) << Join(std::vector<std::string>(findings.begin(), findings.end()));
}

}  // namespace dialog_text_fit_test
