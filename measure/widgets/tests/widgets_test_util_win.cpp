/*
 * Builds small ZIP skins on disk, opens them in the process-wide QenoUI object, and turns what
 * windows draw into pixel arrays that tests can compare. The suite setup starts COM and GDI+
 * first, since XML parsing needs the former, and the teardown undoes them in reverse after
 * releasing the skin. Skins, windows and the QenoUI instance belong to a single test: windows are
 * destroyed first, then the instance is released. HostedControlsTest adds a registered parent
 * class and a skinned host on top of that order.
 */
#include "widgets_test_util_win.h"

#include <minizip/zip.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qeno_test {

namespace {

// Filled by GdiplusStartup in SetUpTestSuite and handed back to GdiplusShutdown in
// TearDownTestSuite.
ULONG_PTR g_gdiplusToken = 0;

// Converts char by char without a code page, so only ASCII names and paths come through unchanged.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::wstring WriteArchive(const std::string& fileName, const std::vector<Entry>& entries)
{
    // APPEND_STATUS_CREATE starts a new archive, so a file left by an earlier run under the same
    // name is replaced.
    zipFile zip = zipOpen(fileName.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const Entry& entry : entries) {
        zip_fileinfo info = {};
        // Method 0 keeps the data byte for byte, so DamageFile can find a marker in it; deflated
        // data would hide the marker.
        int method = entry.stored ? 0 : Z_DEFLATED;
        EXPECT_EQ(zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, without which the file cannot be read as an archive.
    zipClose(zip, nullptr);
    return Widen(fileName);
}

std::wstring WriteArchiveWithDeclaredSize(const std::string& fileName, const std::string& entry, unsigned long size)
{
    zipFile zip = zipOpen(fileName.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    zip_fileinfo info = {};
    const char data[] = "tiny";
    // The final 1 selects raw mode: minizip then takes size and checksum from the closing call
    // instead of working them out from the data.
    zipOpenNewFileInZip2(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
    zipWriteInFileInZip(zip, data, 4);
    // With size 1000 the entry holds the four bytes of "tiny" but claims 1000; its checksum is
    // recorded as 0.
    zipCloseFileInZipRaw(zip, size, 0);
    zipClose(zip, nullptr);
    return Widen(fileName);
}

void DamageFile(const std::wstring& path, const std::string& marker)
{
    std::string narrow(path.begin(), path.end());
    std::string bytes;
    {
        // The inner scope closes the reader before the same file is opened for writing below.
        std::ifstream in(narrow, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t at = bytes.find(marker);
    // A missing marker ends the function here, before the file is truncated.
    ASSERT_NE(at, std::string::npos);
    // Flips a single bit, so the file keeps its length: 'A' (0x41) becomes 'a' (0x61).
    bytes[at] ^= 0x20;
    std::ofstream out(narrow, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring ProjectSkinPath()
{
    std::string path = QENO_SKIN_ARCHIVE;
    return Widen(path);
}

std::vector<Entry> ProjectPictures(std::initializer_list<const char*> names)
{
    std::vector<Entry> entries;
    // Borrows the shared skin object and releases it at the end, so call this before LoadSkin, not
    // after.
    QenoUI* skin = QenoUI::GetInstance();
    skin->Open(ProjectSkinPath().c_str());
    for (const char* name : names) {
        std::string path = std::string("Pictures/") + name + ".png";
        CComPtr<IStream> stream;
        // Attach takes over the returned reference without adding one; the stream is let go at the
        // end of each pass, before the skin object is released.
        stream.Attach(skin->OpenSkinFile(Widen(path).c_str()));
        std::string bytes;
        char buffer[4096];
        ULONG got = 0;
        // Ends on a null stream, a failed read or zero bytes, so a picture that cannot be opened
        // gives an entry with empty data.
        while (stream && SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0)
            bytes.append(buffer, got);
        entries.push_back({path, bytes});
    }
    QenoUI::ReleaseInstance();
    return entries;
}

QenoXmlNode ParseNode(const wchar_t* xml)
{
    CComPtr<IXMLDOMDocument> document;
    // Needs COM running on this thread, which WidgetTest's suite setup provides.
    HRESULT hr = ::CoCreateInstance(kQenoClsidDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kQenoIidXmlDomDocument,
                                    reinterpret_cast<void**>(&document));
    EXPECT_TRUE(SUCCEEDED(hr));
    if (!document)
        return QenoXmlNode(nullptr);
    VARIANT_BOOL ok = VARIANT_FALSE;
    CComBSTR text(xml);
    document->loadXML(text, &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    CComPtr<IXMLDOMElement> root;
    document->get_documentElement(&root);
    return QenoXmlNode(static_cast<IXMLDOMNode*>(root.p));
}

void WidgetTest::SetUpTestSuite()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr), Gdiplus::Ok);
}

void WidgetTest::TearDownTestSuite()
{
    // Comes before GdiplusShutdown because GDI+ objects must not outlive GDI+.
    QenoUI::ReleaseInstance();
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    ::CoUninitialize();
}

void WidgetTest::TearDown()
{
    CloseTop();
    QenoUI::ReleaseInstance();
}

void WidgetTest::OpenProjectSkin()
{
    QenoUI* skin = QenoUI::GetInstance();
    // The language is chosen before Open, here and in LoadSkin; 1033 is US English.
    skin->SetLanguage(1033);
    skin->Open(ProjectSkinPath().c_str());
}

void WidgetTest::OpenTop(int width, int height)
{
    m_top = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_top, nullptr);
}

void WidgetTest::CloseTop()
{
    // The check and the reset below let TearDown call this again after a test has closed the
    // window itself.
    if (m_top != nullptr)
        ::DestroyWindow(m_top);
    m_top = nullptr;
}

void WidgetTest::LoadSkin(const std::string& fileName, const std::vector<Entry>& entries, uint32_t language)
{
    std::wstring path = WriteArchive(fileName, entries);
    QenoUI* skin = QenoUI::GetInstance();
    skin->SetLanguage(language);
    skin->Open(path.c_str());
}

void HostedControlsTest::OpenHost(const std::string& archive, std::vector<Entry> pictures, const std::string& skinXml,
                                  WNDPROC parentProc, const wchar_t* parentClass)
{
    // The list was passed by value, so the caller's pictures stay as they were.
    pictures.push_back({"Skin.xml", skinXml});
    LoadSkin(archive, pictures);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = parentProc;
    // Windows refuses a second registration of the same name and keeps the first procedure, so
    // each different parentProc needs its own class name.
    wc.lpszClassName = parentClass;
    ::RegisterClassW(&wc);
    m_frame = ::CreateWindowExW(0, parentClass, L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_frame, nullptr);
    ASSERT_NE(m_host.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
}

void HostedControlsTest::TearDown()
{
    // Child before parent, and both before the base class releases the skin.
    m_host.DestroyWindow();
    ::DestroyWindow(m_frame);
    WidgetTest::TearDown();
}

std::vector<uint32_t> HostedControlsTest::Paint(HWND window, int& width, int& height)
{
    RECT rc;
    ::GetClientRect(window, &rc);
    width = rc.right;
    height = rc.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the first value is the top left pixel.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::GdiFlush();
    // GdiFlush has completed any batched drawing, so the bits can be read directly; 32-bit rows
    // have no padding between them.
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + width * height);
    // GDI does not keep the top byte meaningful, so it is cleared before values are compared.
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

std::vector<uint32_t> HostedControlsTest::DrawButton(HWND button, UINT state, int& width, int& height)
{
    RECT rc;
    ::GetClientRect(button, &rc);
    width = rc.right;
    height = rc.bottom;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // At least 1x1, so that an empty button still gets a bitmap; the loops below then read
    // nothing.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, std::max(width, 1), std::max(height, 1));
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = button;
    item.hDC = dc;
    item.rcItem = rc;
    // Sent below as the reflected message straight to the button, so the parent's own procedure is
    // not involved.
    item.itemState = state;
    ::SendMessageW(button, OCM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF c = ::GetPixel(dc, x, y);
            // COLORREF keeps red in the low byte, so the channels are swapped to match Paint: pure
            // red 0x0000FF becomes 0xFF0000.
            pixels[y * width + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

// The body is inserted without escaping, so it must already be well-formed XML.
std::string SkinXml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin>" + body + "</Skin>";
}

}  // namespace qeno_test
