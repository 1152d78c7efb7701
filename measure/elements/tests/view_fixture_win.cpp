/*
 * Drives a live view with real window messages and reads its rendered surface back for checking.
 * OpenView comes first, because it builds the parent window, the view and the image that the other
 * calls use. SendMessageW returns only once the window has handled the message, so a test can look
 * at the result right after a drag. CloseView tests its pointers because a failed ASSERT leaves
 * OpenView part way through.
 */
#include "view_fixture_win.h"

#include <cstdint>
#include <vector>

CDTDraw* DragTool(CDirectUI* view, int tool, int x0, int y0, int x1, int y1)
{
    CDTImage* image = view->GetImage();
    if (tool >= 0)
        view->SetTool(tool);
    const int before = image->GetChildCount();
    const HWND window = view->GetWindow();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((x0 + x1) / 2, (y0 + y1) / 2));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y1));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
    // A drag counts only if it adds exactly one child. With 2 children before and 3 after, the new
    // one is read at index 2; any other count gives null, as does a child that is not a CDTDraw.
    if (image->GetChildCount() != before + 1)
        return nullptr;
    return dynamic_cast<CDTDraw*>(image->GetChild(before));
}

void TestView::OpenView(int width, int height, CDirectUIMeasureObserver* observer, const wchar_t* font, bool visible)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ElementsTestParent";
    // The result is not checked: from the second view in a process on, the class is already
    // registered, this call fails, and the window is created from the first registration.
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, width, height,
                             nullptr, nullptr, wc.hInstance, nullptr);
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

void TestView::CloseView()
{
    // The window class, and with it the tool's cursor, outlives this view:
    // leave the pointer tool's cursor for the next test.
    if (view && view->GetWindow())
        view->SetTool(13);
    if (view && image)
        view->RemoveImage(image);
    delete image;
    image = nullptr;
    // Destroying the parent destroys its child windows too, so the view object is released only
    // afterwards.
    if (parent)
        DestroyWindow(parent);
    parent = nullptr;
    view.reset();
}

void TestView::ShowGrey(int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF808080u);
    image->ShowImage(pixels.data(), width, height, width * 4, nullptr);
}

void TestView::Send(UINT msg, WPARAM w, int x, int y) const
{
    SendMessageW(view->GetWindow(), msg, w, MAKELPARAM(x, y));
}

void TestView::Screen(Quadrel::CImage& shot, const wchar_t* name) const
{
    const std::wstring path = TempPath(name);
    EXPECT_EQ(view->SaveSurfaceToFile(path.c_str()), 1);
    EXPECT_EQ(shot.Load(path.c_str()), 1);
    DeleteFileW(path.c_str());
}

std::wstring TestView::TempPath(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}
