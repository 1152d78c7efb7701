// What the tests of the main frame start from: the skin loaded, a
// configuration of their own, a picture folder in the temporary folder and
// the camera enumeration pointed at the test's cameras; and the mouse's
// ways over the frame's measuring view.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "measure/settings/Configuration.h"
#include "measure/shell/MainFrame.h"
#include "measure/capture/VelCameraFactory.h"

namespace shelltest {

// Drags the view's tool `tool` between two picture points of its image, as
// the mouse does; a negative tool drags the one chosen.
void DragOnPicture(CDirectUI* view, int tool, int x0, int y0, int x1, int y1);

class FrameTest : public ::testing::Test {
protected:
    struct Setup {
        const wchar_t* name;                  // tells the mutex and folders apart
        void (*cameras)(CVelCameraFactory*);  // the cameras the enumeration finds
        bool clearKey = true;                 // start from an empty settings key
        bool pictureFolder = true;            // the configuration's image folder
        bool workFolder = false;              // and a work folder inside it
    };
    void Start(const Setup& setup);
    void TearDown() override;
    // A new frame of 1200 x 720 (the one before is destroyed first).
    CMainFrame* Create();
    // Bounded: a loader that never ends fails the test instead of hanging it.
    bool WaitForRecents();
    std::wstring File(const wchar_t* name) const { return folder_ + L"\\" + name; }

    CConfiguration config_;
    CameraFactoryPorts previous_{};
    std::wstring mutex_;
    std::wstring folder_;
    std::wstring work_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace shelltest
