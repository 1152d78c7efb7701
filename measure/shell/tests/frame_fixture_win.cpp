/*
 * Sets up and takes down the surroundings a main frame needs in a test. Start comes first: it
 * points the global configuration at the fixture's own, swaps the camera ports and builds the
 * mutex name that Create passes to the frame. WaitForRecents reads that frame, so it needs Create
 * before it. TearDown destroys the frame while configuration and ports are still in place, then
 * puts the ports back and empties the folders.
 */
#include "frame_fixture_win.h"

#include <cwchar>

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Qeno/Qeno.h"
#include "measure/shell/RecentImages.h"
#include "shell_test_util_win.h"
#include "measure/elements/tests/view_fixture_win.h"

namespace shelltest {

void DragOnPicture(CDirectUI* view, int tool, int x0, int y0, int x1, int y1)
{
    CDTImage* image = view->GetImage();
    float vx0, vy0, vx1, vy1;
    image->GetMapping().ImageToView(static_cast<float>(x0), static_cast<float>(y0), &vx0, &vy0);
    image->GetMapping().ImageToView(static_cast<float>(x1), static_cast<float>(y1), &vx1, &vy1);
    DragTool(view, tool, static_cast<int>(vx0), static_cast<int>(vy0), static_cast<int>(vx1), static_cast<int>(vy1));
    // A negative tool keeps the view's current choice, so there is nothing to reset.
    if (tool >= 0)
        view->SetTool(13);
}

void FrameTest::Start(const Setup& setup)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring skin(path);
    // Keeps the text through the last backslash: C:\t\a.exe gives C:\t\Voz.dll.
    skin = skin.substr(0, skin.find_last_of(L'\\') + 1) + L"Voz.dll";
    QenoInitialize(skin.c_str(), 1033);
    if (setup.clearKey)
        DeleteTree(LENSMARK_REGISTRY_KEY);
    config_.Load(nullptr);
    g_pConfiguration = &config_;
    mutex_ = std::wstring(L"lensmark-") + setup.name + L"-test-" + std::to_wstring(GetCurrentProcessId());
    if (setup.pictureFolder) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"lensmark-" + setup.name + L"-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        // Nested in the picture folder, so workFolder has no effect without pictureFolder.
        if (setup.workFolder) {
            work_ = folder_ + L"\\work";
            CreateDirectoryW(work_.c_str(), nullptr);
        }
        config_.SetImageDir(folder_.c_str());
    }
    // The print files of parallel test programs stay apart.
    if (!work_.empty()) {
        delete[] config_.m_pszWorkDir;
        // One extra character holds the terminating null that wcscpy writes.
        config_.m_pszWorkDir = new wchar_t[work_.size() + 1];
        wcscpy(config_.m_pszWorkDir, work_.c_str());
    }
    previous_ = SetCameraFactoryPorts({NoDrive, NoDevice, NoProduct, NoUsb, NoSablon, setup.cameras, NoView});
}

void FrameTest::TearDown()
{
    if (frame_ != nullptr && frame_->IsWindow())
        frame_->DestroyWindow();
    frame_.reset();
    Pump();
    SetCameraFactoryPorts(previous_);
    g_pConfiguration = nullptr;
    QenoUninitialize();
    // The work folder goes first because RemoveDirectoryW fails on a folder that still has
    // something in it.
    for (const std::wstring& folder : {work_, folder_}) {
        if (folder.empty())
            continue;
        for (const auto& name : FilesIn(folder))
            DeleteFileW((folder + L"\\" + name).c_str());
        RemoveDirectoryW(folder.c_str());
    }
}

CMainFrame* FrameTest::Create()
{
    if (frame_ != nullptr && frame_->IsWindow())
        frame_->DestroyWindow();
    frame_.reset();
    Pump();
    frame_ = std::make_unique<CMainFrame>(mutex_.c_str());
    RECT rect = {0, 0, 1200, 720};
    frame_->CreateEx(nullptr, rect);
    return frame_.get();
}

bool FrameTest::WaitForRecents()
{
    // 1500 rounds of 10 ms give the loader at least 15 seconds.
    for (int i = 0; i < 1500; ++i) {
        Pump();
        if (frame_->Recents() != nullptr && frame_->Recents()->IsFinished())
            return true;
        Sleep(10);
    }
    return false;
}

}  // namespace shelltest
