// What every test of the live view starts from: a parent window, a
// measuring view in it with a real Direct3D 9 device, and an image element
// shown on the view.
#pragma once

#include "DTImage.h"
#include "DirectUI.h"

#include <Quadrel/Image.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ViewTest : public ::testing::Test {
protected:
    // A width x height parent with the view in it. A font given here is the
    // view's before its window exists, as a host sets it up.
    void OpenView(int width, int height, CDirectUIMeasureObserver* observer,
                  const wchar_t* font = nullptr);
    // Removes the image, then the windows, then the view.
    void CloseView();
    void TearDown() override { CloseView(); }

    void Send(UINT msg, WPARAM w, int x, int y) const;
    // The rendered back buffer, read back through a file in the temporary
    // folder.
    void Screen(Quadrel::CImage& shot, const wchar_t* name) const;
    static std::wstring TempPath(const wchar_t* name);

public:
    HWND parent = nullptr;
    std::unique_ptr<CDirectUI> view;
    CDTImage* image = nullptr;
};
