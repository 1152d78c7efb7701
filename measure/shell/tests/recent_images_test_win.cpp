// The recent-image loader: what it puts into the strip, and the recent list
// it leaves at close, also when closing cuts the loading short.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelFrame.h"
#include "Panels/WndImageList.h"
#include "measure/shell/RecentImages.h"
#include "measure/shell/StripProjects.h"
#include "shell_test_util_win.h"
#include "measure/widgets/tests/message_window_win.h"

namespace recent_images_test {

using namespace shelltest;

namespace {

// Stands in for the thumbnail row: records what the loader hands it.
struct StripProbe {
    std::vector<std::wstring> added;
    std::vector<int> widths;
    bool opaque = true;
    // Stays at -1 until a scroll message arrives, which lets a test tell no scrolling from
    // scrolling to entry 0.
    int scrolledTo = -1;
    qeno_test::MessageWindow window{[this](UINT m, WPARAM w, LPARAM l, LRESULT* result) {
        // The record belongs to the sender, so its values are copied out during the call and no
        // pointer is kept.
        if (m == WM_LIST_ADDITEM) {
            const auto* record = reinterpret_cast<const CWndImages::ItemRecord*>(l);
            added.push_back(record->data->GetPath());
            widths.push_back(record->picture->GetWidth());
            // Byte 3 is the alpha of the first pixel. The test pictures are saved with 0x40 there,
            // so 255 shows that the loader made its copy opaque. One failure keeps the flag false
            // for good.
            opaque = opaque && record->picture->GetBits()[3] == 255;
            *result = 1;
            return true;
        }
        if (m == WM_USER + 204)
            scrolledTo = static_cast<int>(w);
        return false;
    }};
};

class RecentImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"recents_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        // The files go first, because RemoveDirectoryW only removes an empty folder.
        for (const std::wstring& file : files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(folder.c_str());
        CoUninitialize();
    }
    // A picture of the given width, half transparent so that the loader's
    // opaque copy shows.
    std::wstring Picture(const wchar_t* name, int width)
    {
        Quadrel::CImage picture(width, 20);
        // Fills colour and alpha of all 20 rows with 0x40; the pitch is the length of one row in
        // bytes.
        memset(picture.GetBits(), 0x40, static_cast<size_t>(picture.GetPitch()) * 20);
        std::wstring path = folder + L"\\" + name;
        EXPECT_TRUE(picture.SaveBitmap(path.c_str(), 0));
        files.push_back(path);
        return path;
    }
    // The stored recents without their empty slots, so that tests compare paths and order but not
    // slot numbers.
    std::vector<std::wstring> Recents() const
    {
        std::vector<std::wstring> list;
        for (const wchar_t* path : config.m_pszRecents)
            if (path != nullptr)
                list.emplace_back(path);
        return list;
    }
    void SetRecents(const std::vector<std::wstring>& paths)
    {
        // Cleared first, or a longer list from before would leave its tail behind the new one.
        config.ClearRecents();
        for (size_t i = 0; i < paths.size(); ++i)
            config.SetRecent(static_cast<int>(i), paths[i].c_str());
    }

    std::wstring folder;
    std::vector<std::wstring> files;
    CConfiguration config;
};

TEST_F(RecentImagesTest, LoadsEachReadableRecentOnceIntoTheStrip)
{
    const std::wstring a = Picture(L"a.bmp", 30), b = Picture(L"b.bmp", 40);
    // The same file in capitals: Windows ignores case in paths, so the loader has to treat it as a
    // repeat.
    std::wstring upperA = a;
    for (wchar_t& c : upperA)
        c = towupper(c);
    const std::wstring video = Media("raw_1.5.avi");
    // Slot 1 is left empty, which checks that a gap does not end the loading.
    config.SetRecent(0, a.c_str());
    config.SetRecent(2, (folder + L"\\missing.bmp").c_str());
    config.SetRecent(3, upperA.c_str());
    config.SetRecent(4, video.c_str());
    config.SetRecent(5, b.c_str());

    CShellProjectManager manager(nullptr);
    StripProbe strip;
    CRecentImages recents(&manager, &config, strip.window.hwnd);
    ASSERT_EQ(recents.Start(), 1);
    // Waits while handling this thread's messages. The strip's window belongs to this thread and
    // receives nothing from another one unless messages are pumped.
    ASSERT_TRUE(PumpUntil([&] { return recents.IsFinished() != 0; }));
    EXPECT_EQ(strip.added, (std::vector<std::wstring>{a, video, b}));
    // The pictures are recognised by their widths, 30 and 40; the 160 in the middle belongs to the
    // video.
    EXPECT_EQ(strip.widths, (std::vector<int>{30, 160, 40}));
    EXPECT_TRUE(strip.opaque);
    // Three entries were added, so the last one has index 2.
    EXPECT_EQ(strip.scrolledTo, 2);
    ASSERT_EQ(manager.GetCount(), 3);
    EXPECT_EQ(manager.GetAt(1)->IsVideo(), 1);
    EXPECT_STREQ(manager.GetAt(0)->GetImage()->GetName(), a.c_str());

    // The missing file and the second spelling drop out at close.
    recents.Stop();
    EXPECT_EQ(Recents(), (std::vector<std::wstring>{a, video, b}));
}

TEST_F(RecentImagesTest, CloseRemembersTheLast32StripEntriesOldestFirst)
{
    CShellProjectManager manager(nullptr);
    std::vector<std::wstring> paths;
    for (int i = 0; i < 40; ++i) {
        // These files need not exist: the loader is never started, and only the paths matter at
        // close.
        paths.push_back(L"C:\\Pictures\\p" + std::to_wstring(i) + L".bmp");
        ASSERT_NE(manager.AddImage(paths.back().c_str()), nullptr);
    }
    SetRecents({L"C:\\old.bmp"});
    // Works without a strip window, as Stop takes the list from the project manager.
    CRecentImages recents(&manager, &config, nullptr);
    recents.Stop();
    // Of 40 entries the last 32 are kept: p0 to p7 drop out and the list runs from p8 to p39. The
    // recent stored before is pushed out as well.
    EXPECT_EQ(Recents(), std::vector<std::wstring>(paths.begin() + 8, paths.end()));
}

TEST_F(RecentImagesTest, ClosingMidLoadKeepsTheRecentsNotYetReached)
{
    const std::vector<std::wstring> paths = {Media("raw_5.avi"),   Picture(L"c.bmp", 24), Media("mjpeg_5.avi"),
                                             Media("raw_1.5.avi"), Picture(L"d.bmp", 28), Media("mjpeg_1.5.avi")};
    SetRecents(paths);
    CShellProjectManager manager(nullptr);
    StripProbe strip;
    CRecentImages recents(&manager, &config, strip.window.hwnd);
    ASSERT_EQ(recents.Start(), 1);
    // Stops as soon as one entry has arrived, with the others still to come.
    ASSERT_TRUE(PumpUntil([&] { return !strip.added.empty(); }));
    recents.Stop();
    // Wherever the loader stopped, the loaded ones come first in their old
    // order and the rest follow: the list is the one it started from.
    EXPECT_EQ(Recents(), paths) << "loaded " << manager.GetCount();
    // Fewer than the six stored files were loaded, so the loading was really cut short. Had it
    // finished, the comparison above would say nothing about unreached files.
    EXPECT_LT(manager.GetCount(), 6);
    // The scroll message comes with a completed load, not with one that was stopped.
    EXPECT_EQ(strip.scrolledTo, -1);
}

TEST_F(RecentImagesTest, TheLastLoadedPictureBecomesCurrentUnlessTheCamerasPlay)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RecentViewParent";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, wc.lpszClassName, L"view", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    {
        CDirectUI view;
        ASSERT_NE(view.Create(nullptr, parent), nullptr);
        CShellProjectManager manager(&view);
        CDTImage* live = manager.GetLive()->GetImage();
        RECT bounds = {0, 0, 64, 48};
        ASSERT_EQ(live->Attach(&view, nullptr, L"live", &bounds), 0);
        view.SetImage(live, 1);
        // The round that keeps the live picture must come first. The other round makes the loaded
        // picture current, after which live would no longer be there to be kept.
        for (int keep : {1, 0}) {
            SCOPED_TRACE(keep);
            // A new file for each round, so that the second one does not meet an entry the manager
            // already has.
            const std::wstring path = Picture(keep ? L"keep.bmp" : L"show.bmp", 32);
            SetRecents({path});
            CRecentImages recents(&manager, &config, nullptr);
            recents.SetKeepCurrent(keep);
            ASSERT_EQ(recents.Start(), 1);
            ASSERT_TRUE(PumpUntil([&] { return recents.IsFinished() != 0; }));
            recents.Stop();
            CStripProject* entry = manager.Find(path.c_str());
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->GetImage()->GetWidth(), 32);
            EXPECT_STREQ(entry->GetImage()->GetName(), path.c_str());
            EXPECT_EQ(view.GetImage(), keep ? live : entry->GetImage());
        }
        // Empties the manager while the view that may show one of its pictures still exists.
        manager.Clear();
    }
    // The view and the manager ended with the block above, so the parent window goes last.
    DestroyWindow(parent);
}

}  // namespace

}  // namespace recent_images_test
