// The view renderer in a window of the test's own, read back from the
// screen (Xvfb under Wine).
#include "infrakit/tests/log_lines.h"

#include "klgenapi/CAPIAdapter/KLAPI.h"
#include "klgenapi/GenRender.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

class Window {
public:
    Window(int w, int h)
    {
        RECT rc{0, 0, w, h};
        AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
        // Read back from the screen: kept on top and away from the corner
        // where other test programs' windows appear on the shared display.
        hwnd = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"klgenapi", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 880, 640,
                               rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
        pump();
    }
    ~Window()
    {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
    static void pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    HWND hwnd = nullptr;
};

// A flat grey I420 frame.
std::vector<unsigned char> greyFrame(unsigned int w, unsigned int h)
{
    return std::vector<unsigned char>(w * h * 3 / 2, 128);
}

bool closeTo(COLORREF c, int r, int g, int b, int tolerance)
{
    return std::abs(GetRValue(c) - r) <= tolerance && std::abs(GetGValue(c) - g) <= tolerance &&
           std::abs(GetBValue(c) - b) <= tolerance;
}

// Waits, pumping the window's messages, until what the screen shows
// passes the check. On a loaded machine the first presented picture can
// take many seconds to reach the screen under Wine, so the bound is a
// minute: it only ever runs out when the check fails.
template <class Check>
bool settles(Check check)
{
    for (int i = 0; i < 1200; ++i) {
        Window::pump();
        if (check())
            return true;
        Sleep(50);
    }
    return false;
}

// Green text pixels in the text's corner of the picture.
int greenNearTheText(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    int green = 0;
    for (int y = 15; y < 50; ++y) {
        for (int x = 15; x < 140; ++x) {
            COLORREF const c = GetPixel(dc, x, y);
            if (GetGValue(c) > 200 && GetRValue(c) < 80 && GetBValue(c) < 80)
                ++green;
        }
    }
    ReleaseDC(hwnd, dc);
    return green;
}

}  // namespace

TEST(KlgRender, FramesWithTextThroughTheFlatFunctions)
{
    LogLines log;
    Window window(640, 480);
    void* render = KLAPI_createViewRender();
    ASSERT_NE(nullptr, render);
    EXPECT_FALSE(KLAPI_renderOpenDefault(render, nullptr));
    ASSERT_TRUE(KLAPI_renderOpenDefault(render, window.hwnd));
    EXPECT_TRUE(KLAPI_isRenderOpen(render));
    EXPECT_FALSE(KLAPI_renderOpen(render, window.hwnd, 640, 480));

    std::vector<unsigned char> frame = greyFrame(640, 480);
    unsigned int const size = static_cast<unsigned int>(frame.size());
    EXPECT_FALSE(KLAPI_renderDisplayYUV(render, frame.data(), size - 1, 640, 480));
    ASSERT_TRUE(KLAPI_renderDisplayYUVWithText(render, frame.data(), size, 640, 480, "KLGENAPI TEXT"));
    // The presented picture reaches the window a little later under Wine.
    COLORREF middle = 0;
    EXPECT_TRUE(settles([&] {
        HDC dc = GetDC(window.hwnd);
        middle = GetPixel(dc, 320, 300);
        ReleaseDC(window.hwnd, dc);
        return closeTo(middle, 128, 128, 128, 24);
    })) << std::hex
        << middle;
    EXPECT_TRUE(settles([&] { return greenNearTheText(window.hwnd) > 10; }));

    // The four-argument form shows the next frame without text.
    ASSERT_TRUE(KLAPI_renderDisplayYUV(render, frame.data(), size, 640, 480));
    EXPECT_TRUE(settles([&] { return greenNearTheText(window.hwnd) == 0; }));

    int dummy = 0;
    EXPECT_FALSE(KLAPI_renderDisplayBuffer(render, &dummy));
    EXPECT_TRUE(KLAPI_renderClose(render));
    EXPECT_FALSE(KLAPI_isRenderOpen(render));
    EXPECT_TRUE(KLAPI_renderClose(render));
    EXPECT_FALSE(KLAPI_renderDisplayYUV(render, frame.data(), size, 640, 480));
    EXPECT_TRUE(log.contains("please open first before display"));

    // Opening and drawing left the caller's double precision alone.
    volatile double two = 2.0;
    EXPECT_EQ(1.4142135623730951, std::sqrt(two));

    KLAPI_destroyViewRender(&render);
    EXPECT_EQ(nullptr, render);
    KLAPI_destroyViewRender(&render);
}

TEST(KlgRender, CopiesShareOneRendererAndTheLastClosesIt)
{
    LogLines log;
    Window window(320, 240);
    std::vector<unsigned char> frame = greyFrame(320, 240);
    unsigned int const size = static_cast<unsigned int>(frame.size());
    for (int order = 0; order < 2; ++order) {
        KLGenApi::CGenRender* first = new KLGenApi::CGenRender;
        ASSERT_TRUE(first->renderOpen(window.hwnd, 0, 480));
        KLGenApi::CGenRender* second = new KLGenApi::CGenRender(*first);
        KLGenApi::CGenRender third;
        third = *second;
        EXPECT_TRUE(third.isOpen());
        // Whichever goes first, the others still draw with the renderer.
        if (order == 0) {
            delete first;
            EXPECT_TRUE(second->display(frame.data(), size, 320, 240, "A"));
            delete second;
        } else {
            delete second;
            EXPECT_TRUE(first->display(frame.data(), size, 320, 240, "A"));
            delete first;
        }
        EXPECT_TRUE(third.display(frame.data(), size, 320, 240));
        EXPECT_TRUE(third.renderClose());
    }
}
