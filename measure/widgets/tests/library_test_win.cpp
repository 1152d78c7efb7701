// Starting and stopping the library, and menu translation.
#include "widgets_test_util_win.h"

#include <objidl.h>
#include <gdiplus.h>

using qeno_test::Entry;
using qeno_test::SkinXml;

namespace {

// Reads by position because separators and submenus have no command identifier to ask for. Text
// beyond 511 characters would be cut.
std::wstring ItemText(HMENU menu, int position)
{
    wchar_t text[512] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, 512, MF_BYPOSITION);
    return text;
}

TEST(QenoLibrary, TranslatesMenusInEveryLanguage)
{
    // Only Save has a text of its own for 2052; Open and Deep have just the general one, so they
    // must come out the same in each run.
    std::wstring path = qeno_test::WriteArchive(
        "menu.zip", {{"Skin.xml", SkinXml("<Text><Open Text='Open...'/><Save Text='Save'/><Deep Text='Deeper'/>"
                                          "<Language Id='2052'><Save Text='BaoCun'/></Language></Text>")}});
    // 2052 picks the nested entry, while 1033 and 1041 are not in the skin and fall back to the
    // general text.
    for (uint32_t language : {1033u, 2052u, 1041u}) {
        QenoInitialize(path.c_str(), language);
        // Built from the innermost menu outwards, since a parent needs its submenu's handle.
        HMENU deepest = ::CreatePopupMenu();
        ::AppendMenuW(deepest, MF_STRING, 4, L"Deep");
        HMENU sub = ::CreatePopupMenu();
        ::AppendMenuW(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(deepest), L"Save");
        // Destroying this menu also destroys the submenus attached to it, so sub and deepest need
        // no call of their own.
        HMENU menu = ::CreateMenu();
        ::AppendMenuW(menu, MF_STRING, 1, L"Open");
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, 2, L"Unknown name");
        ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Open");

        // One call on the top menu must reach two levels down; a name without a text in the skin
        // stays as it was.
        QenoTranslateMenu(menu);
        EXPECT_EQ(ItemText(menu, 0), L"Open...") << language;
        EXPECT_EQ(::GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
        EXPECT_EQ(ItemText(menu, 2), L"Unknown name");
        EXPECT_EQ(ItemText(menu, 3), L"Open...");
        EXPECT_EQ(ItemText(sub, 0), language == 2052 ? L"BaoCun" : L"Save");
        EXPECT_EQ(ItemText(deepest, 0), L"Deeper");
        ::DestroyMenu(menu);
        // Stopped before the next round, so that the next language is loaded by a fresh start.
        QenoUninitialize();
    }
}

TEST(QenoLibrary, StopWithoutStartLeavesGdiplusAndCom)
{
    // The test holds its own start of GDI+ and COM. A library stop that was not preceded by a
    // start must not release either of them.
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    QenoUninitialize();
    // GDI+ still draws, COM still creates objects.
    Gdiplus::Bitmap bitmap(4, 4, PixelFormat32bppARGB);
    EXPECT_EQ(bitmap.SetPixel(1, 1, Gdiplus::Color(0xFF112233)), Gdiplus::Ok);
    std::wstring name;
    EXPECT_TRUE(qeno_test::ParseNode(L"<Still/>").GetName(name));
    EXPECT_EQ(name, L"Still");
    ::CoUninitialize();
    Gdiplus::GdiplusShutdown(token);
}

TEST(QenoLibrary, StartFailuresAreQenoExceptions)
{
    try {
        QenoInitialize(L"Z:\\no\\such\\Voz.dll", 1033);
        FAIL();
    } catch (const QenoException& e) {
        EXPECT_EQ(e.GetCode(), 1);
    }
    // Called after a failed start as well, so the next start doesn't meet what the first left
    // behind.
    QenoUninitialize();
    // The archive itself is readable here; the start fails on the colour value x, which is not a
    // number.
    std::wstring bad =
        qeno_test::WriteArchive("bad_value.zip", {{"Skin.xml", SkinXml("<Colors><C Red='x'/></Colors>")}});
    EXPECT_THROW(QenoInitialize(bad.c_str(), 1033), QenoException);
    QenoUninitialize();
}

}  // namespace
