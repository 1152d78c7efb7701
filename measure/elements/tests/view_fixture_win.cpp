#include "view_fixture_win.h"

void ViewTest::OpenView(int width, int height, CDirectUIMeasureObserver* observer,
                        const wchar_t* font)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ElementsTestParent";
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | WS_VISIBLE, 0, 0, width,
                             height, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    view = std::make_unique<CDirectUI>();
    view->SetObserver(observer);
    if (font)
        view->SetFont(16, font);
    ASSERT_NE(view->Create(nullptr, parent), nullptr);
    ASSERT_NE(view->GetDevice(), nullptr);
    image = new CDTImage();
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(image->Attach(view.get(), nullptr, L"picture", &rc), 0);
    view->SetImage(image, 1);
}

void ViewTest::CloseView()
{
    // The window class, and with it the tool's cursor, outlives this view:
    // leave the pointer tool's cursor for the next test.
    if (view && view->GetWindow())
        view->SetTool(13);
    if (view && image)
        view->RemoveImage(image);
    delete image;
    image = nullptr;
    if (parent)
        DestroyWindow(parent);
    parent = nullptr;
    view.reset();
}

void ViewTest::Send(UINT msg, WPARAM w, int x, int y) const
{
    SendMessageW(view->GetWindow(), msg, w, MAKELPARAM(x, y));
}

void ViewTest::Screen(Quadrel::CImage& shot, const wchar_t* name) const
{
    const std::wstring path = TempPath(name);
    EXPECT_EQ(view->SaveSurfaceToFile(path.c_str()), 1);
    EXPECT_EQ(shot.Load(path.c_str()), 1);
    DeleteFileW(path.c_str());
}

std::wstring ViewTest::TempPath(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}
