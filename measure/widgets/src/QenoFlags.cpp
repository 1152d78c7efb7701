/*
 * Turns the texts of skin files into numbers: flag lists such as styles and alignments, and single
 * integers. Each flag table maps names to bits, and one parser splits a text at its bars, looks
 * the names up in the given table and combines their values. The public parse functions differ
 * only in the table they choose. Parsing reports no errors: null text, unknown names and
 * unreadable numbers add nothing or give zero. The functions keep no state between calls.
 */
#include "Qeno/QenoFlags.h"

#include <climits>
#include <cwchar>

// The names skin files write; values are those of the platform constants of
// the same names, except the library's own static, button and splitter bits.
// ALIGN_NONE carries a trailing blank: parsing drops blanks, so it never
// matches and, like any unknown name, adds nothing.
const QenoFlag g_QenoStyleFlags[] = {
    {L"WS_BORDER", 0x800000},
    {L"WS_CAPTION", 0xC00000},
    {L"WS_CHILD", 0x40000000},
    {L"WS_CHILDWINDOW", 0x40000000},
    {L"WS_CLIPCHILDREN", 0x2000000},
    {L"WS_CLIPSIBLINGS", 0x4000000},
    {L"WS_DISABLED", 0x8000000},
    {L"WS_DLGFRAME", 0x400000},
    {L"WS_GROUP", 0x20000},
    {L"WS_HSCROLL", 0x100000},
    {L"WS_ICONIC", 0x20000000},
    {L"WS_MAXIMIZE", 0x1000000},
    {L"WS_MAXIMIZEBOX", 0x10000},
    {L"WS_MINIMIZE", 0x20000000},
    {L"WS_MINIMIZEBOX", 0x20000},
    {L"WS_OVERLAPPED", 0},
    {L"WS_OVERLAPPEDWINDOW", 0xCF0000},
    {L"WS_POPUP", 0x80000000},
    {L"WS_POPUPWINDOW", 0x80880000},
    {L"WS_SIZEBOX", 0x40000},
    {L"WS_SYSMENU", 0x80000},
    {L"WS_TABSTOP", 0x10000},
    {L"WS_THICKFRAME", 0x40000},
    {L"WS_TILED", 0},
    {L"WS_TILEDWINDOW", 0xCF0000},
    {L"WS_VISIBLE", 0x10000000},
    {L"WS_VSCROLL", 0x200000},
    {L"DS_ABSALIGN", 1},
    {L"DS_SYSMODAL", 2},
    {L"DS_LOCALEDIT", 0x20},
    {L"DS_SETFONT", 0x40},
    {L"DS_MODALFRAME", 0x80},
    {L"DS_NOIDLEMSG", 0x100},
    {L"DS_SETFOREGROUND", 0x200},
    {L"DS_3DLOOK", 4},
    {L"DS_FIXEDSYS", 8},
    {L"DS_NOFAILCREATE", 0x10},
    {L"DS_CONTROL", 0x400},
    {L"DS_CENTER", 0x800},
    {L"DS_CENTERMOUSE", 0x1000},
    {L"DS_CONTEXTHELP", 0x2000},
    {L"DS_SHELLFONT", 0x48},
    {L"BS_PUSHBUTTON", 0},
    {L"BS_DEFPUSHBUTTON", 1},
    {L"BS_CHECKBOX", 2},
    {L"BS_AUTOCHECKBOX", 3},
    {L"BS_RADIOBUTTON", 4},
    {L"BS_3STATE", 5},
    {L"BS_AUTO3STATE", 6},
    {L"BS_GROUPBOX", 7},
    {L"BS_USERBUTTON", 8},
    {L"BS_AUTORADIOBUTTON", 9},
    {L"BS_PUSHBOX", 0xA},
    {L"BS_OWNERDRAW", 0xB},
    {L"BS_TYPEMASK", 0xF},
    {L"BS_LEFTTEXT", 0x20},
    {L"BS_BACKIMGE", 0x1000},
    {L"BS_MENU", 0x8000},
    {L"BS_TEXT", 0},
    {L"BS_ICON", 0x40},
    {L"BS_BITMAP", 0x80},
    {L"BS_LEFT", 0x100},
    {L"BS_RIGHT", 0x200},
    {L"BS_CENTER", 0x300},
    {L"BS_TOP", 0x400},
    {L"BS_BOTTOM", 0x800},
    {L"BS_VCENTER", 0xC00},
    {L"BS_PUSHLIKE", 0x1000},
    {L"BS_MULTILINE", 0x2000},
    {L"BS_NOTIFY", 0x4000},
    {L"BS_FLAT", 0x8000},
    {L"BS_RIGHTBUTTON", 0x20},
    {L"SS_LEFT", 0},
    {L"SS_CENTER", 1},
    {L"SS_RIGHT", 2},
    {L"SS_TOP", 3},
    {L"SS_BOTTOM", 4},
    {L"SS_VCENTER", 5},
    {L"SBS_HORZ", 0},
    {L"SBS_VERT", 1},
    {L"SBS_TOPALIGN", 2},
    {L"SBS_LEFTALIGN", 2},
    {L"SBS_BOTTOMALIGN", 4},
    {L"SBS_RIGHTALIGN", 4},
    {L"SBS_SIZEBOXTOPLEFTALIGN", 2},
    {L"SBS_SIZEBOXBOTTOMRIGHTALIGN", 4},
    {L"SBS_SIZEBOX", 8},
    {L"SBS_SIZEGRIP", 0x10},
    {L"ES_LEFT", 0},
    {L"ES_CENTER", 1},
    {L"ES_RIGHT", 2},
    {L"ES_MULTILINE", 4},
    {L"ES_UPPERCASE", 8},
    {L"ES_LOWERCASE", 0x10},
    {L"ES_PASSWORD", 0x20},
    {L"ES_AUTOVSCROLL", 0x40},
    {L"ES_AUTOHSCROLL", 0x80},
    {L"ES_NOHIDESEL", 0x100},
    {L"ES_OEMCONVERT", 0x400},
    {L"ES_READONLY", 0x800},
    {L"ES_WANTRETURN", 0x1000},
    {L"ES_NUMBER", 0x2000},
    {L"ES_SAVESEL", 0x8000},
    {L"ES_SUNKEN", 0x4000},
    {L"ES_DISABLENOSCROLL", 0x2000},
    {L"ES_SELECTIONBAR", 0x1000000},
    {L"ES_NOOLEDRAGDROP", 8},
    {L"ES_EX_NOCALLOLEINIT", 0},
    {L"ES_VERTICAL", 0x400000},
    {L"ES_NOIME", 0x80000},
    {L"ES_SELFIME", 0x40000},
    {L"SPLS_VERTICAL", 1},
    {L"SPLS_FIXED", 2},
    {L"TVS_HASBUTTONS", 1},
    {L"TVS_HASLINES", 2},
    {L"TVS_LINESATROOT", 4},
    {L"TVS_EDITLABELS", 8},
    {L"TVS_DISABLEDRAGDROP", 0x10},
    {L"TVS_SHOWSELALWAYS", 0x20},
    {L"TVS_RTLREADING", 0x40},
    {L"TVS_NOTOOLTIPS", 0x80},
    {L"TVS_CHECKBOXES", 0x100},
    {L"TVS_TRACKSELECT", 0x200},
    {L"TVS_SINGLEEXPAND", 0x400},
    {L"TVS_INFOTIP", 0x800},
    {L"TVS_FULLROWSELECT", 0x1000},
    {L"TVS_NOSCROLL", 0x2000},
    {L"TVS_NONEVENHEIGHT", 0x4000},
    {L"TVS_NOHSCROLL", 0x8000},
    {L"CBS_DROPDOWNLIST", 3},
    {L"CBS_OWNERDRAWFIXED", 0x10},
    {L"CBS_OWNERDRAWVARIABLE", 0x20},
    {L"CBS_HASSTRINGS", 0x200},
};
// Derived from the array, so a new entry needs no second change.
const int g_QenoStyleFlagCount = static_cast<int>(sizeof(g_QenoStyleFlags) / sizeof(g_QenoStyleFlags[0]));

// Some names stand for several bits at once: WS_EX_OVERLAPPEDWINDOW is 0x200 and 0x100 together,
// and WS_EX_PALETTEWINDOW is 0x100, 0x80 and 8.
const QenoFlag g_QenoExStyleFlags[] = {
    {L"WS_EX_ACCEPTFILES", 0x10},
    {L"WS_EX_APPWINDOW", 0x40000},
    {L"WS_EX_CLIENTEDGE", 0x200},
    {L"WS_EX_COMPOSITED", 0x2000000},
    {L"WS_EX_CONTEXTHELP", 0x400},
    {L"WS_EX_CONTROLPARENT", 0x10000},
    {L"WS_EX_DLGMODALFRAME", 1},
    {L"WS_EX_LAYERED", 0x80000},
    {L"WS_EX_LAYOUTRTL", 0x400000},
    {L"WS_EX_LEFT", 0},
    {L"WS_EX_LEFTSCROLLBAR", 0x4000},
    {L"WS_EX_LTRREADING", 0},
    {L"WS_EX_MDICHILD", 0x40},
    {L"WS_EX_NOACTIVATE", 0x8000000},
    {L"WS_EX_NOINHERITLAYOUT", 0x100000},
    {L"WS_EX_NOPARENTNOTIFY", 4},
    {L"WS_EX_OVERLAPPEDWINDOW", 0x300},
    {L"WS_EX_PALETTEWINDOW", 0x188},
    {L"WS_EX_RIGHT", 0x1000},
    {L"WS_EX_RIGHTSCROLLBAR", 0},
    {L"WS_EX_RTLREADING", 0x2000},
    {L"WS_EX_STATICEDGE", 0x20000},
    {L"WS_EX_TOOLWINDOW", 0x80},
    {L"WS_EX_TOPMOST", 8},
    {L"WS_EX_TRANSPARENT", 0x20},
    {L"WS_EX_WINDOWEDGE", 0x100},
};
const int g_QenoExStyleFlagCount = static_cast<int>(sizeof(g_QenoExStyleFlags) / sizeof(g_QenoExStyleFlags[0]));

// Each name but the first has a bit of its own, so any of them can be combined without one hiding
// another.
const QenoFlag g_QenoAlignFlags[] = {
    {L"ALIGN_NONE ", 0},
    {L"ALIGN_PARENT_LEFT", 0x1},
    {L"ALIGN_PARENT_TOP", 0x2},
    {L"ALIGN_PARENT_RIGHT", 0x4},
    {L"ALIGN_PARENT_BOTTOM", 0x8},
    {L"ALIGN_PARENT_WIDTH", 0x10},
    {L"ALIGN_PARENT_HEIGHT", 0x20},
    {L"ALIGN_PARENT_VCENTER", 0x100},
    {L"ALIGN_PARENT_HCENTER", 0x200},
    {L"ALIGN_PRE_LEFT", 0x10000},
    {L"ALIGN_PRE_TOP", 0x20000},
    {L"ALIGN_PRE_RIGHT", 0x40000},
    {L"ALIGN_PRE_BOTTOM", 0x80000},
    {L"OFFSET_PRE_LEFT", 0x100000},
    {L"OFFSET_PRE_RIGHT", 0x200000},
    {L"OFFSET_PRE_TOP", 0x400000},
    {L"OFFSET_PRE_BOTTOM", 0x800000},
};
const int g_QenoAlignFlagCount = static_cast<int>(sizeof(g_QenoAlignFlags) / sizeof(g_QenoAlignFlags[0]));

// The names with value 0 are the defaults. They may be written for clarity but cannot cancel
// another name: ALIGN_LEFT|ALIGN_H_CENTER still gives 0x10.
const QenoFlag g_QenoLayoutFlags[] = {
    {L"ORDER_H_TEXT_IMAGE", 0}, {L"ORDER_H_IMAGE_TEXT", 1}, {L"ORDER_V_TEXT_IMAGE", 2}, {L"ORDER_V_IMAGE_TEXT", 4},
    {L"ALIGN_H_CENTER", 0},     {L"ALIGN_LEFT", 0x10},      {L"ALIGN_RIGHT", 0x20},     {L"ALIGN_V_CENTER", 0},
    {L"ALIGN_TOP", 0x100},      {L"ALIGN_BOTTOM", 0x200},
};
const int g_QenoLayoutFlagCount = static_cast<int>(sizeof(g_QenoLayoutFlags) / sizeof(g_QenoLayoutFlags[0]));
// Compares whole names, case included, from the first entry on. A result of 0 may mean an unknown
// name or a known one whose value is 0, such as WS_OVERLAPPED; callers cannot tell which.
uint32_t QenoLookupFlag(const QenoFlag* table, int count, const wchar_t* name)
{
    if (table == nullptr || name == nullptr)
        return 0;
    for (int i = 0; i < count; ++i) {
        if (std::wcscmp(table[i].name, name) == 0)
            return table[i].value;
    }
    return 0;
}

// Collects characters into a name until a bar or the end, then adds its value by OR, so order and
// repetition do not matter. "WS_CHILD | WS_VISIBLE" gives 0x40000000 and 0x10000000, together
// 0x50000000. Numbers are not understood: "0x10" is looked up as a name and adds nothing.
uint32_t QenoParseFlagsIn(const wchar_t* text, const QenoFlag* table, int count)
{
    if (text == nullptr)
        return 0;
    uint32_t result = 0;
    // The extra place is for the terminator, which flush writes at name[length] even when the name
    // is as long as allowed.
    wchar_t name[kQenoMaxFlagName + 1];
    int length = 0;
    bool tooLong = false;
    auto flush = [&] {
        name[length] = 0;
        // The length test passes over empty names, as between two bars or in an empty text.
        if (!tooLong && length > 0)
            result |= QenoLookupFlag(table, count, name);
        length = 0;
        tooLong = false;
    };
    for (const wchar_t* p = text; *p; ++p) {
        // Blanks vanish wherever they stand, even inside a name. Tabs and line breaks are kept as
        // part of the name and so make it unknown.
        if (*p == L' ')
            continue;
        if (*p == L'|') {
            flush();
            continue;
        }
        // A name that does not fit is unknown, never a truncated other name.
        if (length == kQenoMaxFlagName) {
            // Stays set until the next bar, so the rest of the name is skipped and flush drops the
            // whole of it.
            tooLong = true;
            continue;
        }
        name[length++] = *p;
    }
    // The last name has no bar after it and would otherwise be lost.
    flush();
    return result;
}

// Selects a table by number; an unknown number gives 0. The layout names have no number here and
// are reached through QenoParseLayout only.
uint32_t QenoParseFlags(const wchar_t* text, int table)
{
    switch (table) {
    case QenoStyleTable: return QenoParseFlagsIn(text, g_QenoStyleFlags, g_QenoStyleFlagCount);
    case QenoExStyleTable: return QenoParseFlagsIn(text, g_QenoExStyleFlags, g_QenoExStyleFlagCount);
    case QenoAlignTable: return QenoParseFlagsIn(text, g_QenoAlignFlags, g_QenoAlignFlagCount);
    default: return 0;
    }
}

uint32_t QenoParseStyle(const wchar_t* text) { return QenoParseFlags(text, QenoStyleTable); }
uint32_t QenoParseExStyle(const wchar_t* text) { return QenoParseFlags(text, QenoExStyleTable); }
uint32_t QenoParseAlign(const wchar_t* text) { return QenoParseFlags(text, QenoAlignTable); }
uint32_t QenoParseLayout(const wchar_t* text)
{
    return QenoParseFlagsIn(text, g_QenoLayoutFlags, g_QenoLayoutFlagCount);
}

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    // A character that is no hex digit counts as 0 but keeps its position: 0x1G2 reads as 0x102,
    // which is 258.
    return 0;  // still takes its place
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

// Reads a hexadecimal or decimal number and never fails. Decimal reading stops at the first
// character that is no digit, so "12px" gives 12 and a text without leading digits gives 0.
// Decimal values beyond 32 bits are held at the nearest limit, while hexadecimal ones wrap.
int32_t QenoParseIntValue(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    size_t length = std::wcslen(text);
    // Only the second character selects hexadecimal. "-0x10" and " 0x10" are therefore read as
    // decimal, stop at the x and give 0.
    if (length > 2 && (text[1] == L'x' || text[1] == L'X')) {
        // Read from the right up to the first x met; wraps to 32 bits.
        uint32_t value = 0, place = 1;
        // "0x1F" adds 15 times 1 and then 1 times 16, giving 31. After eight digits the place
        // value has wrapped to 0, so digits further left add nothing. 0xFFFFFFFF comes out as -1.
        for (size_t i = length; i-- > 0;) {
            if (text[i] == L'x' || text[i] == L'X')
                break;
            value += static_cast<uint32_t>(HexDigit(text[i])) * place;
            place *= 16;
        }
        return static_cast<int32_t>(value);
    }
    const wchar_t* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        // Held at each step so that a long run of digits cannot overflow the accumulator. The cap
        // lies one above INT_MAX because -2147483648 needs that magnitude.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    // A positive number may still stand at the cap, one too high: 3000000000 is held at 2147483648
    // above and becomes 2147483647 here.
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<int32_t>(value);
}
