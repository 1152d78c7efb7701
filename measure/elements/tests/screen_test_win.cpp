// The view as the X server shows it, against the surface it rendered: run
// by check_screen.sh, which takes the X screenshot while the view waits.
#include "measure/elements/DTDraw.h"
#include "view_fixture_win.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct NoEvents : CDirectUIMeasureObserver {
    void OnElementAdded(CDTElement*) override {}
    void OnElementSelected(CDTElement*) override {}
};

class LiveView : public ViewTest {
protected:
    NoEvents observer;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(LiveView, XScreenShowsWhatTheSurfaceHolds)
{
    wchar_t dir[MAX_PATH];
    if (!GetEnvironmentVariableW(L"LENSMARK_SCREEN_DIR", dir, MAX_PATH))
        GTEST_SKIP() << "run by check_screen.sh, which takes the X screenshot";
    const std::wstring folder = dir;
    ASSERT_NO_FATAL_FAILURE(OpenView(640, 480, &observer));
    // A picture of smooth ramps at actual size, and a measurement over it:
    // textured cells, lines and text all reach the screen.
    std::vector<uint32_t> picture(400 * 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            picture[static_cast<size_t>(y * 400 + x)] = 0xFF000000u | static_cast<uint32_t>(x * 255 / 400) << 16 |
                                                        static_cast<uint32_t>(y * 255 / 300) << 8 | 0x60u;
    image->ShowImage(picture.data(), 400, 300, 400 * 4, nullptr);
    image->SetZoom(1, 0);
    view->SetFont(16, L"" LENSMARK_FONT_DIR "/DejaVuSans.ttf");
    view->SetTool(3);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 200, 200);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 420, 260);
    Send(WM_LBUTTONUP, 0, 420, 260);
    view->SetTool(13);
    ASSERT_EQ(view->SaveSurfaceToFile((folder + L"\\surface.bmp").c_str()), 1);
    view->Redraw();
    GdiFlush();
    HANDLE ready = CreateFileW((folder + L"\\ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(ready, INVALID_HANDLE_VALUE);
    CloseHandle(ready);
    // Painting goes on until the screenshot is taken.
    for (int i = 0; i < 600 && !Exists(folder + L"\\taken"); ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(100);
    }
    EXPECT_TRUE(Exists(folder + L"\\taken"));
}

}  // namespace
