// The flag tables against the platform's own constants.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cwchar>
#include <map>
#include <string>

#include "Qeno/QenoFlags.h"

namespace {

// The # operator takes the name as written, before macro expansion, while the cast uses its
// expanded value. FLAG(WS_CHILD) thus becomes the pair L"WS_CHILD" and 0x40000000. The cast brings
// the headers' differing integer types to one.
#define FLAG(name)                                                                                                     \
    {                                                                                                                  \
        L## #name, static_cast<uint32_t>(name)                                                                         \
    }

// Every name of the tables the platform headers define; the rest are the
// library's own.
const std::map<std::wstring, uint32_t> kPlatform = {
    FLAG(WS_BORDER),
    FLAG(WS_CAPTION),
    FLAG(WS_CHILD),
    FLAG(WS_CHILDWINDOW),
    FLAG(WS_CLIPCHILDREN),
    FLAG(WS_CLIPSIBLINGS),
    FLAG(WS_DISABLED),
    FLAG(WS_DLGFRAME),
    FLAG(WS_GROUP),
    FLAG(WS_HSCROLL),
    FLAG(WS_ICONIC),
    FLAG(WS_MAXIMIZE),
    FLAG(WS_MAXIMIZEBOX),
    FLAG(WS_MINIMIZE),
    FLAG(WS_MINIMIZEBOX),
    FLAG(WS_OVERLAPPED),
    FLAG(WS_OVERLAPPEDWINDOW),
    FLAG(WS_POPUP),
    FLAG(WS_POPUPWINDOW),
    FLAG(WS_SIZEBOX),
    FLAG(WS_SYSMENU),
    FLAG(WS_TABSTOP),
    FLAG(WS_THICKFRAME),
    FLAG(WS_TILED),
    FLAG(WS_TILEDWINDOW),
    FLAG(WS_VISIBLE),
    FLAG(WS_VSCROLL),
    FLAG(DS_ABSALIGN),
    FLAG(DS_SYSMODAL),
    FLAG(DS_LOCALEDIT),
    FLAG(DS_SETFONT),
    FLAG(DS_MODALFRAME),
    FLAG(DS_NOIDLEMSG),
    FLAG(DS_SETFOREGROUND),
    FLAG(DS_3DLOOK),
    FLAG(DS_FIXEDSYS),
    FLAG(DS_NOFAILCREATE),
    FLAG(DS_CONTROL),
    FLAG(DS_CENTER),
    FLAG(DS_CENTERMOUSE),
    FLAG(DS_CONTEXTHELP),
    FLAG(DS_SHELLFONT),
    FLAG(BS_PUSHBUTTON),
    FLAG(BS_DEFPUSHBUTTON),
    FLAG(BS_CHECKBOX),
    FLAG(BS_AUTOCHECKBOX),
    FLAG(BS_RADIOBUTTON),
    FLAG(BS_3STATE),
    FLAG(BS_AUTO3STATE),
    FLAG(BS_GROUPBOX),
    FLAG(BS_USERBUTTON),
    FLAG(BS_AUTORADIOBUTTON),
    FLAG(BS_PUSHBOX),
    FLAG(BS_OWNERDRAW),
    FLAG(BS_TYPEMASK),
    FLAG(BS_LEFTTEXT),
    FLAG(BS_TEXT),
    FLAG(BS_ICON),
    FLAG(BS_BITMAP),
    FLAG(BS_LEFT),
    FLAG(BS_RIGHT),
    FLAG(BS_CENTER),
    FLAG(BS_TOP),
    FLAG(BS_BOTTOM),
    FLAG(BS_VCENTER),
    FLAG(BS_PUSHLIKE),
    FLAG(BS_MULTILINE),
    FLAG(BS_NOTIFY),
    FLAG(BS_FLAT),
    FLAG(BS_RIGHTBUTTON),
    FLAG(SS_LEFT),
    FLAG(SS_CENTER),
    FLAG(SS_RIGHT),
    FLAG(SBS_HORZ),
    FLAG(SBS_VERT),
    FLAG(SBS_TOPALIGN),
    FLAG(SBS_LEFTALIGN),
    FLAG(SBS_BOTTOMALIGN),
    FLAG(SBS_RIGHTALIGN),
    FLAG(SBS_SIZEBOXTOPLEFTALIGN),
    FLAG(SBS_SIZEBOXBOTTOMRIGHTALIGN),
    FLAG(SBS_SIZEBOX),
    FLAG(SBS_SIZEGRIP),
    FLAG(ES_LEFT),
    FLAG(ES_CENTER),
    FLAG(ES_RIGHT),
    FLAG(ES_MULTILINE),
    FLAG(ES_UPPERCASE),
    FLAG(ES_LOWERCASE),
    FLAG(ES_PASSWORD),
    FLAG(ES_AUTOVSCROLL),
    FLAG(ES_AUTOHSCROLL),
    FLAG(ES_NOHIDESEL),
    FLAG(ES_OEMCONVERT),
    FLAG(ES_READONLY),
    FLAG(ES_WANTRETURN),
    FLAG(ES_NUMBER),
    FLAG(ES_SAVESEL),
    FLAG(ES_SUNKEN),
    FLAG(ES_DISABLENOSCROLL),
    FLAG(ES_SELECTIONBAR),
    FLAG(ES_NOOLEDRAGDROP),
    FLAG(ES_EX_NOCALLOLEINIT),
    FLAG(ES_VERTICAL),
    FLAG(ES_NOIME),
    FLAG(ES_SELFIME),
    FLAG(TVS_HASBUTTONS),
    FLAG(TVS_HASLINES),
    FLAG(TVS_LINESATROOT),
    FLAG(TVS_EDITLABELS),
    FLAG(TVS_DISABLEDRAGDROP),
    FLAG(TVS_SHOWSELALWAYS),
    FLAG(TVS_RTLREADING),
    FLAG(TVS_NOTOOLTIPS),
    FLAG(TVS_CHECKBOXES),
    FLAG(TVS_TRACKSELECT),
    FLAG(TVS_SINGLEEXPAND),
    FLAG(TVS_INFOTIP),
    FLAG(TVS_FULLROWSELECT),
    FLAG(TVS_NOSCROLL),
    FLAG(TVS_NONEVENHEIGHT),
    FLAG(TVS_NOHSCROLL),
    FLAG(CBS_DROPDOWNLIST),
    FLAG(CBS_OWNERDRAWFIXED),
    FLAG(CBS_OWNERDRAWVARIABLE),
    FLAG(CBS_HASSTRINGS),
    FLAG(WS_EX_ACCEPTFILES),
    FLAG(WS_EX_APPWINDOW),
    FLAG(WS_EX_CLIENTEDGE),
    FLAG(WS_EX_COMPOSITED),
    FLAG(WS_EX_CONTEXTHELP),
    FLAG(WS_EX_CONTROLPARENT),
    FLAG(WS_EX_DLGMODALFRAME),
    FLAG(WS_EX_LAYERED),
    FLAG(WS_EX_LAYOUTRTL),
    FLAG(WS_EX_LEFT),
    FLAG(WS_EX_LEFTSCROLLBAR),
    FLAG(WS_EX_LTRREADING),
    FLAG(WS_EX_MDICHILD),
    FLAG(WS_EX_NOACTIVATE),
    FLAG(WS_EX_NOINHERITLAYOUT),
    FLAG(WS_EX_NOPARENTNOTIFY),
    FLAG(WS_EX_OVERLAPPEDWINDOW),
    FLAG(WS_EX_PALETTEWINDOW),
    FLAG(WS_EX_RIGHT),
    FLAG(WS_EX_RIGHTSCROLLBAR),
    FLAG(WS_EX_RTLREADING),
    FLAG(WS_EX_STATICEDGE),
    FLAG(WS_EX_TOOLWINDOW),
    FLAG(WS_EX_TOPMOST),
    FLAG(WS_EX_TRANSPARENT),
    FLAG(WS_EX_WINDOWEDGE),
};

// Expected values written by hand, consulted when kPlatform lacks the name. The keys must be spelt
// exactly as in the library's tables, BS_BACKIMGE included. Some values coincide with platform
// styles: BS_MENU has the 0x8000 of BS_FLAT and BS_BACKIMGE the 0x1000 of BS_PUSHLIKE, so a parsed
// number alone can't tell such names apart.
const std::map<std::wstring, uint32_t> kLibraryOwn = {
    {L"SS_TOP", 3},       {L"SS_BOTTOM", 4},     {L"SS_VCENTER", 5}, {L"BS_BACKIMGE", 0x1000},
    {L"BS_MENU", 0x8000}, {L"SPLS_VERTICAL", 1}, {L"SPLS_FIXED", 2},
};

// Compares a table with the two maps above in both directions a user can reach it: the stored
// value, and the result of parsing the entry's name. The parser handed in must be the one that
// reads the same table, or names would come back as 0.
void CheckTable(const QenoFlag* table, int count, uint32_t (*parse)(const wchar_t*))
{
    // With a count of 0 this loop checks nothing and passes; the expected sizes are pinned in
    // flags_test.cpp.
    for (int i = 0; i < count; ++i) {
        std::wstring name = table[i].name;
        auto platform = kPlatform.find(name);
        auto own = kLibraryOwn.find(name);
        // A name in neither map ends this function, since there is nothing to compare it with.
        // Only the rest of this table is skipped: the caller goes on to its next one.
        ASSERT_TRUE(platform != kPlatform.end() || own != kLibraryOwn.end()) << i;
        // The platform's value wins if a name should be in both maps.
        uint32_t expected = platform != kPlatform.end() ? platform->second : own->second;
        EXPECT_EQ(table[i].value, expected) << i;
        // Names that share a value with an earlier one still parse to it.
        EXPECT_EQ(parse(name.c_str()), expected) << i;
    }
}

TEST(QenoFlagConstants, StylesMatchThePlatform)
{
    // Ordinary and extended styles have separate tables and parsers; the bits overlap, so a name
    // must be parsed as the right kind.
    CheckTable(g_QenoStyleFlags, g_QenoStyleFlagCount, QenoParseStyle);
    CheckTable(g_QenoExStyleFlags, g_QenoExStyleFlagCount, QenoParseExStyle);
}

TEST(QenoFlagConstants, AlignAndLayoutNames)
{
    EXPECT_EQ(QenoParseAlign(L"ALIGN_PARENT_LEFT"), ALIGN_PARENT_LEFT);
    // Starts at the second entry; the first takes no part in this round trip.
    for (int i = 1; i < g_QenoAlignFlagCount; ++i) {
        EXPECT_EQ(QenoParseAlign(g_QenoAlignFlags[i].name), g_QenoAlignFlags[i].value) << i;
    }
    // Parsing an entry's own name has to give back its value. As the lookup stops at the first
    // match, a repeated name with another value would fail here at its later entry.
    for (int i = 0; i < g_QenoLayoutFlagCount; ++i) {
        EXPECT_EQ(QenoParseLayout(g_QenoLayoutFlags[i].name), g_QenoLayoutFlags[i].value) << i;
    }
}

}  // namespace
