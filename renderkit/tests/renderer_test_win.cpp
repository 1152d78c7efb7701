// The renderers and exports under Wine on Xvfb: Direct3D 9 through each of the
// four surface formats, rebuilds on size change and device loss, the GDI
// fallback, fonts and text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "D3DRender.h"
#include "GDIRender.h"
#include "renderkit/Renderkit.h"

namespace {

// Everything written to the debugger output while a test runs.
std::string g_debugText;

// OutputDebugStringA raises this exception with the text length and address as its first two
// parameters, which is how RenderkitTrace output reaches the tests. Continuing the search leaves
// the exception to its usual handler.
LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2)
        g_debugText.append(reinterpret_cast<const char*>(r->ExceptionInformation[1]),
                           static_cast<size_t>(r->ExceptionInformation[0]));
    return EXCEPTION_CONTINUE_SEARCH;
}

class TestWindow {
public:
    TestWindow(int w, int h)
    {
        RECT rc{0, 0, w, h};
        // The rectangle grows by frame and caption, so that the client area, not the outer window,
        // measures w × h.
        AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
        hwnd = CreateWindowExW(0, L"STATIC", L"renderkit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, rc.right - rc.left,
                               rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
        Pump();
    }
    ~TestWindow()
    {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
    void Resize(int w, int h)
    {
        RECT rc{0, 0, w, h};
        AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }
    static void Pump()
    {
        // Empties the queue without waiting, so pending show, size and paint messages are handled
        // before a test reads pixels.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    HWND hwnd = nullptr;
};

// An I420 frame: left half one colour, right half another.
struct Frame {
    // v takes its size from u, so u must stay declared first. record points into the vectors: a
    // copied Frame would still refer to the original's pixels.
    Frame(int w, int h, const uint8_t left[3], const uint8_t right[3]) : y(w * h), u(w / 2 * (h / 2)), v(u.size())
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[r * w + c] = (c < w / 2 ? left : right)[0];
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                // Chroma has half the columns, so its edge is at w / 4. For w = 30 that is column
                // 7, and pixel 14 pairs left luma with right chroma; probes have to stay clear of
                // the edge.
                u[r * (w / 2) + c] = (c < w / 4 ? left : right)[1];
                v[r * (w / 2) + c] = (c < w / 4 ? left : right)[2];
            }
        record = VR_Frame{{y.data(), u.data(), v.data()}, {w, w / 2, w / 2}, {w, w / 2, w / 2}, {h, h / 2, h / 2}};
    }
    std::vector<uint8_t> y, u, v;
    VR_Frame record{};
};

const uint8_t kGrey[3] = {128, 128, 128};  // 129 through BGRX, 130 through GDI
const uint8_t kRed[3] = {81, 90, 240};     // 253, 0, 0 / 254, 0, 0
const uint8_t kBlack[3] = {16, 128, 128};

// What the draw callback saw of the picture under it.
struct Seen {
    int calls = 0;
    HWND window = nullptr;
    HWND dcWindow = nullptr;  // the window a device context draws into, if any
    SIZE size{};
    COLORREF left = CLR_INVALID, right = CLR_INVALID, corner = CLR_INVALID;
};

void WINAPI Look(HWND window, HDC dc, void* user)
{
    Seen* seen = static_cast<Seen*>(user);
    ++seen->calls;
    seen->window = window;
    seen->dcWindow = WindowFromDC(dc);
    RECT client{};
    GetClientRect(window, &client);
    seen->size = {client.right, client.bottom};
    const int cy = client.bottom / 2;
    // The probes sit in the middle of each half: for a 160 × 120 client, (40, 60) and (120, 60),
    // with the corner at (158, 118).
    seen->left = GetPixel(dc, client.right / 4, cy);
    seen->right = GetPixel(dc, client.right * 3 / 4, cy);
    seen->corner = GetPixel(dc, client.right - 2, client.bottom - 2);
}

::testing::AssertionResult Near(COLORREF got, int r, int g, int b, int tolerance)
{
    // Without this test a failed read would pass for white, since the low three bytes of
    // CLR_INVALID are 255.
    if (got == CLR_INVALID)
        return ::testing::AssertionFailure() << "no pixel";
    const int gr = GetRValue(got), gg = GetGValue(got), gb = GetBValue(got);
    if (std::abs(gr - r) <= tolerance && std::abs(gg - g) <= tolerance && std::abs(gb - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << gr << ", " << gg << ", " << gb << ") wanted (" << r << ", "
                                         << g << ", " << b << ") ±" << tolerance;
}

// Installs renderer hooks for a scope; the destructor removes them even when an ASSERT returns
// early, so they do not leak into the next test.
class HookScope {
public:
    explicit HookScope(const SD3DRenderHooks& hooks) { SetD3DRenderHooks(&hooks); }
    ~HookScope() { SetD3DRenderHooks(nullptr); }
};

class Renderers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { handler_ = AddVectoredExceptionHandler(1, CatchDebugOutput); }
    static void TearDownTestSuite() { RemoveVectoredExceptionHandler(handler_); }
    // Text would otherwise pile up across tests, and a search could find an earlier test's
    // message.
    void SetUp() override { g_debugText.clear(); }
    static void* handler_;
};
void* Renderers::handler_ = nullptr;

// The index is also the bit number in the hook's format mask, so the order matters.
const char* const kFormatNames[] = {"YUY2", "UYVY", "YV12", "X8R8G8B8"};

}  // namespace

TEST_F(Renderers, OpenChecksItsArguments)
{
    TestWindow window(64, 48);
    // A handle that was valid once: it is not null, so only the IsWindow check can reject it.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // The wanted codes are 1 for a bad argument and 3 for a type that has no renderer. In each
    // case VR_Open returns before a renderer is made.
    struct Case {
        const char* what;
        VR_OpenParam param;
        int32_t want;
    } cases[] = {
        {"no window", {nullptr, 0, 64, 48}, 1},           {"zero width", {window.hwnd, 0, 0, 48}, 1},
        {"negative height", {window.hwnd, 1, 64, -1}, 1}, {"destroyed window", {gone, 0, 64, 48}, 1},
        {"render type 2", {window.hwnd, 2, 64, 48}, 3},
    };
    for (const Case& c : cases) {
        // A recognisable value that is not null shows whether a failing call writes to the handle.
        void* handle = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(c.want, VR_Open(&c.param, &handle)) << c.what;
        EXPECT_EQ(reinterpret_cast<void*>(0x1234), handle) << c.what << ": the handle is written on success only";
    }
    void* handle = nullptr;
    EXPECT_EQ(1, VR_Open(nullptr, &handle));
    EXPECT_EQ(1, VR_Open(&cases[0].param, nullptr));
    EXPECT_EQ(1, VR_Render(nullptr, nullptr));
    EXPECT_EQ(1, VR_Close(nullptr));
    EXPECT_EQ(1, VR_SetDrawCallback(nullptr, Look, nullptr));

    const VR_OpenParam gdi{window.hwnd, VR_RENDER_GDI, 64, 48};
    ASSERT_EQ(0, VR_Open(&gdi, &handle));
    Frame frame(64, 48, kGrey, kGrey);
    VR_Frame empty = frame.record;
    empty.width[0] = 0;
    EXPECT_EQ(1, VR_Render(handle, &empty));
    EXPECT_EQ(1, VR_Render(handle, nullptr));
    EXPECT_EQ(0, VR_Close(handle));
}

// Each of the four surface formats carries the frame's colours to the back
// buffer, where the draw callback reads them.
TEST_F(Renderers, Direct3DShowsTheFrameThroughEverySurfaceFormat)
{
    TestWindow window(160, 120);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kFormatNames[i]);
        // One bit set leaves the renderer a single format to choose. The hooks are declared before
        // the renderer and so outlive it.
        const HookScope hooks(SD3DRenderHooks{nullptr, nullptr, 1u << i});
        CD3DRender renderer;
        ASSERT_EQ(0, renderer.init(window.hwnd, 64, 48)) << g_debugText;
        Seen seen;
        renderer.setDrawCallback(Look, &seen);
        const Frame grey(64, 48, kGrey, kGrey);
        EXPECT_EQ(0, renderer.render(&grey.record));
        ASSERT_EQ(1, seen.calls);
        EXPECT_EQ(window.hwnd, seen.window);
        // The adapter converts the YUV formats itself, with its own range and rounding.
        const int tolerance = i == 3 ? 2 : 24;
        // The conversion to X8R8G8B8 is done by I420ToBGRX, where grey is 8288 >> 6 = 129, hence
        // the tolerance of 2.
        EXPECT_TRUE(Near(seen.left, 129, 129, 129, tolerance));
        const Frame bars(64, 48, kBlack, kRed);
        EXPECT_EQ(0, renderer.render(&bars.record));
        EXPECT_TRUE(Near(seen.left, 0, 0, 0, tolerance));
        EXPECT_TRUE(Near(seen.right, 253, 0, 0, tolerance));
        renderer.close();
    }
}

// Direct3D sets the x87 unit of the thread that makes a device to single
// precision unless asked to keep it; the caller's long double arithmetic
// (x87 in this build) must keep its digits.
TEST_F(Renderers, Direct3DLeavesTheCallersFloatingPointPrecisionAlone)
{
    TestWindow window(64, 48);
    CD3DRender renderer;
    ASSERT_EQ(0, renderer.init(window.hwnd, 64, 48)) << g_debugText;
    // volatile keeps the sum from being folded at compile time. Single precision has steps of
    // about 1.2e-7 at 1, so 1e-12 would vanish there.
    volatile long double one = 1.0L, tiny = 1e-12L;
    EXPECT_NE(one + tiny, one);
    renderer.close();
}

TEST_F(Renderers, Direct3DRebuildsForNewFrameSizesAndWindowSizes)
{
    TestWindow window(160, 120);
    void* handle = nullptr;
    const VR_OpenParam param{window.hwnd, VR_RENDER_D3D9, 64, 48};
    ASSERT_EQ(0, VR_Open(&param, &handle)) << g_debugText;
    Seen seen;
    VR_SetDrawCallback(handle, Look, &seen);
    const Frame small(32, 24, kRed, kRed);
    // The renderer was opened for 64 × 48, so this 32 × 24 frame makes it adapt; red in the corner
    // shows that the picture still fills the window.
    EXPECT_EQ(0, VR_Render(handle, &small.record));
    EXPECT_TRUE(Near(seen.corner, 253, 0, 0, 24));
    window.Resize(200, 150);
    const Frame grey(64, 48, kGrey, kGrey);
    // Frame and window size change together here. The corner probe at (198, 148) lies outside the
    // former 160 × 120 client area.
    EXPECT_EQ(0, VR_Render(handle, &grey.record));
    EXPECT_EQ(200, seen.size.cx);
    EXPECT_TRUE(Near(seen.corner, 129, 129, 129, 24)) << "the back buffer covers the new client area";
    EXPECT_EQ(0, VR_Close(handle));
}

namespace {
int g_lostPresents = 0;
// Turns the next g_lostPresents results into a lost device and passes later ones through. The
// counter is global because the hook takes nothing but the result.
HRESULT LosePresent(HRESULT result)
{
    if (g_lostPresents <= 0)
        return result;
    --g_lostPresents;
    return D3DERR_DEVICELOST;
}
// In Direct3D 9, a lost device reports D3DERR_DEVICELOST while it cannot be reset yet and
// D3DERR_DEVICENOTRESET once it can.
HRESULT NotResetYet(HRESULT) { return D3DERR_DEVICELOST; }
HRESULT ReadyToReset(HRESULT) { return D3DERR_DEVICENOTRESET; }
}  // namespace

TEST_F(Renderers, Direct3DComesBackAfterALostDevice)
{
    TestWindow window(160, 120);
    Seen seen;
    const Frame grey(64, 48, kGrey, kGrey);
    {
        const HookScope hooks(SD3DRenderHooks{LosePresent, ReadyToReset, ~0u});
        CD3DRender renderer;
        ASSERT_EQ(0, renderer.init(window.hwnd, 64, 48));
        renderer.setDrawCallback(Look, &seen);
        g_lostPresents = 1;
        EXPECT_EQ(0, renderer.render(&grey.record)) << "a resettable device is set up again";
        EXPECT_NE(std::string::npos, g_debugText.find("D3DERR_DEVICENOTRESET")) << g_debugText;
        seen = Seen{};
        EXPECT_EQ(0, renderer.render(&grey.record));
        EXPECT_TRUE(Near(seen.left, 129, 129, 129, 24));
    }
    {
        const HookScope hooks(SD3DRenderHooks{LosePresent, NotResetYet, ~0u});
        void* handle = nullptr;
        const VR_OpenParam param{window.hwnd, VR_RENDER_D3D9, 64, 48};
        ASSERT_EQ(0, VR_Open(&param, &handle));
        // Two failures give two renders that answer 5; the third finds the counter at 0 and gets
        // the real result of Present, although NotResetYet is still installed.
        g_lostPresents = 2;
        EXPECT_EQ(5, VR_Render(handle, &grey.record));
        EXPECT_EQ(5, VR_Render(handle, &grey.record));
        EXPECT_EQ(0, VR_Render(handle, &grey.record)) << "shown again once Present succeeds";
        g_lostPresents = 1;
        EXPECT_EQ(5, VR_Render(handle, &grey.record));
        EXPECT_EQ(0, VR_Close(handle)) << "a renderer with a lost device still closes";
    }
}

TEST_F(Renderers, Direct3DWithoutAnAcceptedFormatFailsToOpen)
{
    TestWindow window(64, 48);
    // An empty mask permits no surface format, so init fails and VR_Open deletes the renderer and
    // answers 4.
    const HookScope hooks(SD3DRenderHooks{nullptr, nullptr, 0});
    void* handle = nullptr;
    const VR_OpenParam param{window.hwnd, VR_RENDER_D3D9, 64, 48};
    EXPECT_EQ(4, VR_Open(&param, &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_NE(std::string::npos, g_debugText.find("find no appropriate format\n")) << g_debugText;
}

// A frame whose planes cannot hold it is not shown, and nothing is touched.
TEST_F(Renderers, FramesThatDoNotFitAreNotShown)
{
    TestWindow window(64, 48);
    Frame frame(64, 48, kGrey, kGrey);
    // A pitch of 10 is less than the width of 64, which Planes::Valid refuses. VR_Render looks at
    // the Y width and height only and passes the frame on.
    frame.record.pitch[0] = 10;
    for (int32_t type : {VR_RENDER_D3D9, VR_RENDER_GDI}) {
        void* handle = nullptr;
        const VR_OpenParam param{window.hwnd, type, 64, 48};
        ASSERT_EQ(0, VR_Open(&param, &handle));
        Seen seen;
        VR_SetDrawCallback(handle, Look, &seen);
        EXPECT_EQ(0, VR_Render(handle, &frame.record)) << type;
        EXPECT_EQ(0, seen.calls) << type;
        EXPECT_EQ(0, VR_Close(handle));
    }
}

TEST_F(Renderers, GDIStretchesTheFrameOverTheWindow)
{
    TestWindow window(120, 90);
    void* handle = nullptr;
    const VR_OpenParam param{window.hwnd, VR_RENDER_GDI, 1, 1};
    ASSERT_EQ(0, VR_Open(&param, &handle));
    Seen seen;
    VR_SetDrawCallback(handle, Look, &seen);
    // 30 is no multiple of 4: the bitmap rows carry padding.
    const Frame bars(30, 20, kBlack, kRed);
    // A row holds 30 * 3 = 90 bytes and is padded to 92, as GDI starts bitmap rows on 4-byte
    // boundaries. The renderer was opened for 1 × 1, so the size has to come from the frame.
    EXPECT_EQ(0, VR_Render(handle, &bars.record));
    EXPECT_EQ(1, seen.calls);
    EXPECT_EQ(window.hwnd, seen.dcWindow) << "the callback draws on the window itself";
    EXPECT_TRUE(Near(seen.left, 0, 0, 0, 2));
    EXPECT_TRUE(Near(seen.right, 254, 0, 0, 2));
    // The window itself shows it too, read back after the call.
    // Rows that did not start where GDI expects them would shear the edge
    // between the bars from the top of the window to the bottom.
    HDC dc = GetDC(window.hwnd);
    // The bars meet at x = 60, and the probes lie 8 pixels to either side. Scaled back by 4 they
    // read frame columns 13 and 17, clear of the mixed column 14. Rows off by 2 bytes each would
    // drift 38 bytes, over 12 pixels, by the twentieth row.
    for (int y : {2, 45, 87}) {
        EXPECT_TRUE(Near(GetPixel(dc, 52, y), 0, 0, 0, 2)) << "row " << y;
        EXPECT_TRUE(Near(GetPixel(dc, 68, y), 254, 0, 0, 2)) << "row " << y;
    }
    ReleaseDC(window.hwnd, dc);
    EXPECT_EQ(0, VR_Close(handle));

    // Built directly, because VR_Open refuses a null window. Rendering without a window is
    // expected to answer 0 and not to call back.
    CGDIRender detached;
    detached.init(nullptr, 0, 0);
    Seen none;
    detached.setDrawCallback(Look, &none);
    EXPECT_EQ(0, detached.render(&bars.record));
    EXPECT_EQ(0, none.calls);
}

TEST_F(Renderers, FontsAndText)
{
    int32_t height = 20;
    HFONT font = nullptr;
    ASSERT_EQ(0, VR_CreateFont(&height, &font));
    LOGFONTW lf{};
    // GetObjectW returns the attributes that were asked for, so the name matches even if the font
    // is not installed.
    ASSERT_EQ(static_cast<int>(sizeof lf), GetObjectW(font, sizeof lf, &lf));
    EXPECT_EQ(20, lf.lfHeight);
    EXPECT_EQ(400, lf.lfWeight);
    EXPECT_STREQ(L"\u5B8B\u4F53", lf.lfFaceName);
    EXPECT_EQ(1, VR_CreateFont(nullptr, &font));
    EXPECT_EQ(1, VR_CreateFont(&height, nullptr));

    TestWindow window(160, 120);
    HDC screen = GetDC(window.hwnd);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the window's context, since one made from a new memory context would
    // be monochrome.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 160, 120);
    ReleaseDC(window.hwnd, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, 160, 120};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const COLORREF colour = SetTextColor(dc, RGB(1, 2, 3));
    const HGDIOBJ currentFont = GetCurrentObject(dc, OBJ_FONT);

    const int32_t at[2] = {50, 40};
    EXPECT_EQ(1, VR_DrawText(font, window.hwnd, dc, "Wg", 0, RGB(255, 0, 0), at));
    EXPECT_EQ(1, VR_DrawText(font, window.hwnd, dc, nullptr, 2, RGB(255, 0, 0), at));
    // Length 2 out of six characters: text past the second must not appear.
    EXPECT_EQ(0, VR_DrawText(font, window.hwnd, dc, "WgWgWg", 2, RGB(255, 0, 0), at));
    EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dc));
    EXPECT_EQ(currentFont, GetCurrentObject(dc, OBJ_FONT));
    int changed = 0, outside = 0, farRight = 0;
    for (int yy = 0; yy < 120; ++yy)
        for (int xx = 0; xx < 160; ++xx) {
            if (GetPixel(dc, xx, yy) == RGB(255, 255, 255))
                continue;
            ++changed;
            if (xx < 50 || yy < 40)
                ++outside;
            if (xx > 100)
                ++farRight;  // two characters of a 20-unit font end well before
        }
    EXPECT_GT(changed, 20);
    EXPECT_EQ(0, outside);
    EXPECT_EQ(0, farRight) << "only the given number of characters is drawn";
    SetTextColor(dc, colour);
    // The bitmap must be out of the context before it is deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_EQ(0, VR_DestroyFont(font));
    EXPECT_EQ(1, VR_DestroyFont(nullptr));
}
