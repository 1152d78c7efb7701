/*
 * Builds what the panel tests stand on and takes it down again. SetUp packs the suite's XML into
 * an archive, loads it as the skin and only then creates the holder, which is made from that skin,
 * inside a hidden top window. OpenPanelView comes after SetUp and adds a measuring view, which
 * TearDown closes before the base removes the windows. PaintedPixel lets a test see what a window
 * paints although nothing is ever shown.
 */
#include "panels_test_util_win.h"

#include <cstring>
#include <fstream>

namespace panels_test {

namespace {

// Appends the bytes as they lie in memory, which on Windows is the little-endian order a BMP
// needs.
void Put16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

std::string SolidBmp(int width, int height, uint32_t rgb)
{
    // Four bytes per pixel keep each row a multiple of four, so rows need no padding.
    const uint32_t pixels = static_cast<uint32_t>(width * height * 4);
    std::string out;
    out += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header; the pixels follow directly.
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, pixels);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int i = 0; i < width * height; ++i)
        Put32(out, 0xFF000000u | rgb);
    return out;
}

std::string UniqueName(const std::string& stem)
{
    return stem + "-" + std::to_string(::GetCurrentProcessId()) + ".tmp";
}

std::wstring WriteFile(const std::string& name, const std::string& bytes)
{
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(name, std::ios::binary) << bytes;
    wchar_t full[MAX_PATH];
    // Widens character by character, which is right for plain ASCII names.
    std::wstring wide(name.begin(), name.end());
    ::GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    return full;
}

std::string HolderXml(const std::string& panel, const std::string& texts)
{
    return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>" +
           (texts.empty() ? "" : "<Text>" + texts + "</Text>") +
           "<Windows><Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>" + panel +
           "</Holder></Windows>";
}

void PanelTest::SetUp()
{
    std::vector<qeno_test::Entry> entries = {{"Skin.xml", qeno_test::SkinXml(WindowsXml())}};
    for (const qeno_test::Entry& extra : ExtraEntries())
        entries.push_back(extra);
    // The process number keeps test programs running at the same time from overwriting each
    // other's archive.
    m_archive = UniqueName("panels-skin");
    LoadSkin(m_archive, entries);
    // Hidden: destroying a shown top-level window under Wine without a
    // window manager is slow.
    m_top = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 700, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_top, nullptr) << "error " << ::GetLastError();
    RECT rc = {0, 0, 700, 650};
    ASSERT_NE(m_holder.Create(nullptr, m_top, &rc, L"Holder"), nullptr);
    m_holder.CreateBackBuffer(700, 650);
    // The panels reach m_frame through this pointer. It dies with the fixture, so TearDown
    // withdraws the pointer first.
    SetPanelFrame(&m_frame);
}

void PanelTest::TearDown()
{
    SetPanelFrame(nullptr);
    ::DestroyWindow(m_top);
    // The skin keeps its archive open until it is released.
    WidgetTest::TearDown();
    ::DeleteFileA(m_archive.c_str());
}

void PanelOnViewTest::OpenPanelView(CDirectUIMeasureObserver* observer, bool frameSurface)
{
    g_pConfiguration = &m_config;
    ASSERT_NO_FATAL_FAILURE(OpenView(640, 480, observer, nullptr, false));
    ShowGrey(600, 300);
    image->SetZoom(1, 0);
    // Otherwise m_surface stays null and GetDirectUI tells the panels there is no view.
    if (frameSurface)
        m_frame.m_surface = view.get();
}

void PanelOnViewTest::TearDown()
{
    // The view goes while the configuration pointer and the windows are still in place.
    CloseView();
    g_pConfiguration = nullptr;
    PanelTest::TearDown();
}

CDTDraw* PanelOnViewTest::Drag(int tool, int x0, int y0, int x1, int y1)
{
    CDTDraw* drawn = TestView::Drag(tool, x0, y0, x1, y1);
    view->SetTool(13);
    return drawn;
}

uint32_t PanelTest::PaintedPixel(HWND window, int x, int y)
{
    RECT rc;
    ::GetClientRect(window, &rc);
    HDC screen = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the window's context: a new memory context holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // WM_PAINT with a device context: every panel paints into it.
    ::SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
    COLORREF color = ::GetPixel(memory, x, y);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, screen);
    // A COLORREF keeps red in the lowest byte, so 0x3C3228 becomes 0x28323C. A point outside the
    // bitmap reads as 0xFFFFFF.
    return (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
           GetBValue(color);
}

}  // namespace panels_test
