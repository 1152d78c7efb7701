// What every test of the live view starts from: a parent window, a
// measuring view in it with a real Direct3D 9 device, and an image element
// shown on the view. The panels' and the program's tests draw on the same.
#pragma once

#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"

#include <Quadrel/Image.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Drags tool `tool` over the view from (x0, y0) to (x1, y1), view pixels,
// as the mouse does: button down, a move half way and one to the end,
// button up (a negative tool drags the one chosen). The element the drag
// added to the view's image, or null.
CDTDraw* DragTool(CDirectUI* view, int tool, int x0, int y0, int x1, int y1);

class TestView {
public:
    // A width x height parent with the view in it. A font given here is the
    // view's before its window exists, as a host sets it up.
    void OpenView(int width, int height, CDirectUIMeasureObserver* observer, const wchar_t* font = nullptr,
                  bool visible = true);
    // Removes the image, then the windows, then the view.
    void CloseView();
    // A grey picture of width x height on the image.
    void ShowGrey(int width, int height);

    void Send(UINT msg, WPARAM w, int x, int y) const;
    CDTDraw* Drag(int tool, int x0, int y0, int x1, int y1) { return DragTool(view.get(), tool, x0, y0, x1, y1); }
    // The rendered back buffer, read back through a file in the temporary
    // folder.
    void Screen(Quadrel::CImage& shot, const wchar_t* name) const;
    static std::wstring TempPath(const wchar_t* name);

    HWND parent = nullptr;
    std::unique_ptr<CDirectUI> view;
    CDTImage* image = nullptr;
};

class ViewTest : public ::testing::Test, public TestView {
protected:
    void TearDown() override { CloseView(); }
};
