// The image strip's windows: thumbnails, selection and keys, dragging,
// removal with and without the files, the context menu, the scroll bar and
// fusion, against stand-ins of the shell's projects and main frame.
#include "panels_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelMessage.h"
#include "Panels/PanelSkin.h"
#include "Panels/Project.h"
#include "Panels/WndImageList.h"
#include "Qeno/Qeno.h"
#include "Quadrel/Image.h"

#include <memory>

namespace {

using panels_test::SolidBmp;

// Starts out loaded. Releasing the surface clears that state, so a later click has to load the
// picture again, and the two counters show how often each happened.
class TestProject : public CProject {
public:
    explicit TestProject(std::wstring path, int video = 0) : m_path(std::move(path)), m_video(video) {}
    const wchar_t* GetPath() const override { return m_path.c_str(); }
    CDTImage* GetImage() const override { return m_image; }
    int IsVideo() const override { return m_video; }
    int IsImageLoaded() const override { return m_loaded; }
    int LoadImage() override
    {
        ++m_loads;
        m_loaded = 1;
        return 1;
    }
    void ReleaseImageSurface() override
    {
        ++m_releases;
        m_loaded = 0;
    }
    std::wstring m_path;
    int m_video;
    CDTImage* m_image = nullptr;
    int m_loaded = 1;
    int m_loads = 0;
    int m_releases = 0;
};

// Only records: Remove frees nothing, because the fixture owns the projects. The answer of Move
// decides whether the row may carry out a drop, so m_accept = 0 plays a manager that refuses.
class TestManager : public CProjectManager {
public:
    void Remove(CProject* project) override { m_removed.push_back(project); }
    int Move(CProject* target, CProject* dragged) override
    {
        m_moves.emplace_back(target, dragged);
        return m_accept;
    }
    std::vector<CProject*> m_removed;
    std::vector<std::pair<CProject*, CProject*>> m_moves;
    int m_accept = 1;
};

class TestStripFrame : public CStripFrame {
public:
    void AddImageFile(const wchar_t* path, int flag) override { m_added.emplace_back(path, flag); }
    void BurnSlideShow(int write) override { m_burns.push_back(write); }
    void OnFileOpen() override { ++m_opens; }
    std::vector<std::pair<std::wstring, int>> m_added;
    std::vector<int> m_burns;
    int m_opens = 0;
};

struct MenuCall {
    std::vector<std::wstring> texts;
    int x, y;
    HWND owner;
};
std::vector<MenuCall> g_menus;
std::vector<std::wstring> g_browsed;
std::vector<std::wstring> g_stripMessages;

// Copies the texts while the menu exists, since the caller may destroy it after this returns. The
// buffer is cleared for each entry, so a separator is recorded as an empty text. The test sends
// the chosen command itself, so nothing is picked here.
UINT RecordMenu(HMENU menu, int x, int y, HWND owner)
{
    MenuCall call = {{}, x, y, owner};
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        call.texts.push_back(text);
    }
    g_menus.push_back(call);
    return 0;
}
void RecordBrowse(const wchar_t* path) { g_browsed.push_back(path); }
void RecordMessage(HWND, const wchar_t* text, const wchar_t*) { g_stripMessages.push_back(text); }

// Changes the calling thread's key table, the one GetKeyState reads; bit 0x80 means held down. The
// table is read first so that the other keys keep their state. It outlives a test, so Shift has to
// be let go again.
void SetShift(bool down)
{
    BYTE keys[256];
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

constexpr uint32_t kBack = 0x28323C, kThumb = 0x3050A0;
constexpr int kRowTop = 16, kRowWidth = 312, kRowHeight = 44;
// (44 - 27) / 2 = 8 in whole numbers: a thumbnail covers rows 8 to 34 of the row.
constexpr int kItemTop = (kRowHeight - 27) / 2;

// Builds a complete strip on the skin below and puts recorders in place of the manager, the frame,
// the menu, the folder browser and the message box. Tests drive it with window messages and then
// look at three things: what the recorders noted, the state of the row and bar, and painted
// pixels.
class ImageStrip : public panels_test::PanelTest {
protected:
    std::string WindowsXml() const override
    {
        // The 16 rows of the bar and the 44 of the row make up the strip's height of 60. Only
        // three of the menu texts are given here; the context menu test expects the remaining
        // entries to keep their keys.
        return "<Colors><Back Red='40' Green='50' Blue='60'/></Colors>"
               "<Images><Put File='put.bmp'/><Video File='video.bmp'/><ScrollBarBk File='bk.bmp'/>"
               "<ScrollBarNormal File='normal.bmp'/><ScrollBarGlow File='glow.bmp'/>"
               "<ScrollBarDown File='down.bmp'/></Images>"
               "<Text><PRemove Text='Remove'/><PDelete Text='Delete'/><PBrowse Text='Open folder'/></Text>"
               "<Windows>"
               "<Holder Class='WINDOW' Width='700' Height='650' ClBkGround='Back'>"
               "  <Strip Class='WINDOW' CommandID='119' X='0' Y='0' Width='312' Height='60' ClBkGround='Back'>"
               "    <Bar Class='WINDOW' CommandID='100' X='0' Y='0' Width='312' Height='16' Transparent='TRUE'/>"
               "    <Row Class='WINDOW' CommandID='101' X='0' Y='16' Width='312' Height='44' Transparent='TRUE'/>"
               "  </Strip>"
               "</Holder>"
               "</Windows>";
    }
    std::vector<qeno_test::Entry> ExtraEntries() const override
    {
        // Each picture has a colour of its own, so a single painted pixel tells which one was
        // drawn there.
        return {{"put.bmp", SolidBmp(6, 6, 0xFF00FF)},    {"video.bmp", SolidBmp(8, 6, 0xFFFF00)},
                {"bk.bmp", SolidBmp(30, 10, 0x808080)},   {"normal.bmp", SolidBmp(20, 12, 0x00FF00)},
                {"glow.bmp", SolidBmp(20, 12, 0x00FFFF)}, {"down.bmp", SolidBmp(20, 12, 0xFF0000)}};
    }

    void SetUp() override
    {
        PanelTest::SetUp();
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"lensmark-strip-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        // The configuration, the surfaces and the recorders are in place before the strip is
        // attached, so that whatever it looks up while starting already finds them.
        g_pConfiguration = &m_config;
        m_config.SetImageDir(m_folder.c_str());
        m_config.m_nMaxImageCount = 12;
        m_frame.m_surface = &m_surface;
        m_frame.m_live = &m_live;
        SetProjectManager(&m_manager);
        SetStripFrame(&m_stripFrame);
        SetStripMenuFunction(RecordMenu);
        SetStripBrowseFunction(RecordBrowse);
        SetPanelMessageFunction(RecordMessage);
        g_menus.clear();
        g_browsed.clear();
        g_stripMessages.clear();
        m_strip = std::make_unique<CWndImageList>();
        ASSERT_TRUE(m_strip->AttachToControl(m_holder.FindControl(119), &m_holder));
        ASSERT_NE(Row(), nullptr);
        ASSERT_NE(Bar(), nullptr);
    }
    void TearDown() override
    {
        // A failed assertion can leave a test with Shift down or the mouse captured. Both belong
        // to the thread and would carry over into the next test.
        SetShift(false);
        if (::GetCapture() != nullptr)
            ::ReleaseCapture();
        // Windows first: their procedures lead into the panel objects.
        if (m_strip && m_strip->m_hWnd != nullptr)
            ::DestroyWindow(m_strip->m_hWnd);
        // The strip is destroyed while the global hooks still point at live objects; only then are
        // they cleared one by one.
        m_strip.reset();
        SetPanelMessageFunction(nullptr);
        SetStripBrowseFunction(nullptr);
        SetStripMenuFunction(nullptr);
        SetStripFrame(nullptr);
        SetProjectManager(nullptr);
        g_pConfiguration = nullptr;
        for (auto& project : m_projects)
            ::DeleteFileW(project->m_path.c_str());
        // Sweeps up what the project list does not know of, such as a fused picture, because the
        // folder can be removed only when empty.
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((m_folder + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do
                ::DeleteFileW((m_folder + L"\\" + found.cFileName).c_str());
            while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(m_folder.c_str());
        PanelTest::TearDown();
    }

    HWND Row() { return m_strip->GetImages().m_hWnd; }
    HWND Bar() { return m_strip->GetScrollBar().m_hWnd; }
    CWndImages& Images() { return m_strip->GetImages(); }

    // A project whose file exists, with a picture of one colour in the strip.
    TestProject* Add(uint32_t rgb = kThumb, int video = 0)
    {
        // Numbered by the projects made so far, not by items in the row, so a name is not used
        // twice within a test even after removals.
        const std::wstring path = m_folder + L"\\p" + std::to_wstring(m_projects.size()) + L".bmp";
        const std::string bytes = SolidBmp(4, 4, rgb);
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
        m_projects.push_back(std::make_unique<TestProject>(path, video));
        m_projects.back()->m_image = &m_element;
        // 96 x 54 has the same aspect as the 48 x 27 thumbnail, so nothing is cropped and the
        // thumbnail has a single colour. This picture is what the strip shows; the file on disk is
        // a separate 4 x 4 bitmap.
        Quadrel::CImage picture(96, 54);
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 96; ++x)
                reinterpret_cast<uint32_t*>(picture.GetBits() + y * picture.GetPitch())[x] = 0xFF000000u | rgb;
        EXPECT_EQ(m_strip->AddImage(&picture, m_projects.back().get()), 1);
        return m_projects.back().get();
    }
    // The projects as they stand in the row from left to right; an item added without a project
    // appears as a null pointer.
    std::vector<CProject*> Order()
    {
        std::vector<CProject*> order;
        for (int i = 0; i < Images().GetItemCount(); ++i)
            order.push_back(Images().GetItem(i)->data);
        return order;
    }
    // The centre of the item at index, in the row's coordinates.
    POINT Centre(int index)
    {
        const RECT& hit = Images().GetItem(index)->hit;
        return {(hit.left + hit.right) / 2, (hit.top + hit.bottom) / 2};
    }
    void ClickItem(int index, WPARAM keys = 0, UINT message = WM_LBUTTONDOWN)
    {
        // The point is taken once, before the press. If the press scrolls the row, the release
        // still arrives where the pointer was, as with a real mouse. Only the left button gets a
        // release; right and double clicks are sent as one message.
        const POINT at = Centre(index);
        Click(Row(), message, at.x, at.y, keys | (message == WM_LBUTTONDOWN ? MK_LBUTTON : 0));
        if (message == WM_LBUTTONDOWN)
            Click(Row(), WM_LBUTTONUP, at.x, at.y, keys);
    }
    void Command(int id) { ::SendMessageW(m_strip->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    std::wstring m_folder;
    CConfiguration m_config;
    CDirectUI m_surface;
    CDTImage m_live;
    CDTImage m_element;  // every project's image element
    TestManager m_manager;
    TestStripFrame m_stripFrame;
    std::vector<std::unique_ptr<TestProject>> m_projects;
    // Declared after the projects and recorders, so it is destroyed before them even if TearDown
    // did not get that far.
    std::unique_ptr<CWndImageList> m_strip;
};

TEST_F(ImageStrip, AddsThumbnailsAndReportsTheLengthToTheBar)
{
    EXPECT_EQ(GetImageStrip(), m_strip.get());
    EXPECT_EQ(Images().GetContentLength(), 0);
    TestProject* first = Add();
    Add();
    TestProject* third = Add(0x102030, 1);
    // Slots are 52 pixels wide after a margin of 4: 4 + 3 * 52 = 160. The second item therefore
    // starts at 56 and, being 48 wide, ends at 104.
    EXPECT_EQ(Images().GetContentLength(), 160);
    EXPECT_EQ(m_strip->GetScrollBar().GetRange(), 160);
    EXPECT_EQ(m_strip->GetScrollBar().GetPage(), kRowWidth);
    const CWndImages::IMAGE_ITEM* item = Images().GetItem(1);
    EXPECT_EQ(item->x, 56);
    EXPECT_EQ(item->y, kItemTop);
    EXPECT_EQ(item->hit.right, 104);
    // Older pictures give up their display surfaces; the newest keeps its.
    EXPECT_EQ(first->m_releases, 2);
    EXPECT_EQ(third->m_releases, 0);

    // Thumbnail, the video mark on the third, the corner picture.
    EXPECT_EQ(PaintedPixel(Row(), 20, kItemTop + 5), kThumb);
    // The third item starts at 4 + 2 * 52 = 108 and ends before 156, so x 148, y 32 lies in its
    // lower right corner, where the mark replaces the thumbnail's own colour. The next check reads
    // the row's lower right corner, and the last one a spot beyond the items.
    EXPECT_EQ(PaintedPixel(Row(), 104 + 48 - 4, kItemTop + 27 - 3), 0xFFFF00u);
    EXPECT_EQ(PaintedPixel(Row(), kRowWidth - 4, kRowHeight - 4), 0xFF00FFu);
    EXPECT_EQ(PaintedPixel(Row(), 200, 5), kBack);

    // A picture without pixels is answered 1 but adds nothing.
    Quadrel::CImage empty;
    EXPECT_EQ(m_strip->AddImage(&empty, nullptr), 1);
    EXPECT_EQ(Images().GetItemCount(), 3);
}

TEST_F(ImageStrip, ThumbnailShowsTheCentreBandOfThePicture)
{
    struct Case {
        int width, height;
        int edge;  // rows (or columns) at either end in another colour
        bool rows;
        uint32_t thumbEdge;  // what the thumbnail's first row (column) shows
    };
    // A thumbnail of 48 x 27 takes 1000 * 27 / 48 = 562 rows of the square picture, starting at
    // (1000 - 562) / 2 = 219. The red bands are exactly the part cut away, so a crop one row too
    // high would let red in. In the wide picture 1920 / 48 = 40 columns make one thumbnail column,
    // so the whole first column must be red.
    const Case cases[] = {
        {1000, 1000, 219, true, 0x00FF00},  // the bands above and below are cut off
        {1920, 1080, 40, false, 0xFF0000},  // same aspect: the whole picture
    };
    for (const Case& c : cases) {
        Quadrel::CImage picture(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int at = c.rows ? y : x, span = c.rows ? c.height : c.width;
                const bool outer = at < c.edge || at >= span - c.edge;
                reinterpret_cast<uint32_t*>(picture.GetBits() + y * picture.GetPitch())[x] =
                    outer ? 0xFFFF0000u : 0xFF00FF00u;
            }
        // Lives only for this pass, which is why the row is emptied at the end of the loop: no
        // item may keep pointing at a project that is gone.
        TestProject project(L"");
        ASSERT_EQ(m_strip->AddImage(&picture, &project), 1);
        Gdiplus::Bitmap* thumb = Images().GetItem(Images().GetItemCount() - 1)->thumbnail;
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->GetWidth(), 48u);
        EXPECT_EQ(thumb->GetHeight(), 27u);
        Gdiplus::Color first, middle;
        thumb->GetPixel(c.rows ? 24 : 0, c.rows ? 0 : 13, &first);
        thumb->GetPixel(24, 13, &middle);
        EXPECT_EQ(first.GetValue() & 0xFFFFFF, c.thumbEdge) << c.width;
        EXPECT_EQ(middle.GetValue() & 0xFFFFFF, 0x00FF00u) << c.width;
        ::SendMessageW(Row(), WM_LIST_REMOVEALL, 0, 0);
    }
}

TEST_F(ImageStrip, EvictionAtTheMaximumNeverDeletesTheFileEvenWithShiftHeld)
{
    for (int i = 0; i < 12; ++i)
        Add();
    // Shift is what turns a remove command into a deletion, so holding it while the thirteenth
    // picture pushes out the first shows that an eviction does not look at the key.
    SetShift(true);
    Add();
    SetShift(false);
    EXPECT_EQ(Images().GetItemCount(), 12);
    EXPECT_EQ(m_manager.m_removed, std::vector<CProject*>{m_projects[0].get()});
    EXPECT_EQ(Images().GetItem(0)->data, m_projects[1].get());
    EXPECT_TRUE(Exists(m_projects[0]->m_path));

    // The limit comes from the configuration and stays within 12..320.
    Images().SetMaxImageCount(5000);
    EXPECT_EQ(Images().GetMaxImageCount(), 320);
    Images().SetMaxImageCount(3);
    EXPECT_EQ(Images().GetMaxImageCount(), 12);
}

TEST_F(ImageStrip, RemovalCommandsDeleteFilesOnlyWhenAsked)
{
    struct Case {
        int command;
        bool shift;
        bool deletes;
    };
    const Case cases[] = {
        {CWndImageList::kRemove, false, false},
        {CWndImageList::kRemove, true, true},  // Shift with remove deletes
        {CWndImageList::kDelete, false, true},
    };
    for (const Case& c : cases) {
        // Each pass leaves one picture behind. The row is therefore not empty after the removal,
        // and three items remain after the three cases.
        TestProject* kept = Add();
        TestProject* a = Add();
        TestProject* b = Add();
        ClickItem(Images().GetItemCount() - 2);
        ClickItem(Images().GetItemCount() - 1, MK_CONTROL);
        // The clicks above have already shown a panel and a picture. Both records are reset so
        // that the checks below see only what the command does, including the live picture coming
        // back to the surface.
        m_frame.m_shown.clear();
        m_surface.SetImage(nullptr, 0);
        m_manager.m_removed.clear();
        SetShift(c.shift);
        Command(c.command);
        SetShift(false);
        EXPECT_EQ(m_manager.m_removed, (std::vector<CProject*>{a, b})) << c.command << c.shift;
        EXPECT_EQ(Exists(a->m_path), !c.deletes) << c.command << c.shift;
        EXPECT_EQ(Exists(b->m_path), !c.deletes) << c.command << c.shift;
        EXPECT_TRUE(Exists(kept->m_path));
        EXPECT_EQ(m_frame.m_shown, std::vector<int>{CWndImageList::kZoomPanel});
        EXPECT_EQ(m_surface.GetImage(), &m_live);
    }
    // Shift after the command no longer counts: a later removal the user
    // did not ask for keeps its file.
    EXPECT_EQ(Images().GetItemCount(), 3);
    // Here the removal arrives as a message to the row and not as a menu command. A user request
    // remembered from the last command would delete the file now.
    SetShift(true);
    ::SendMessageW(Row(), WM_LIST_REMOVEITEM, 0, reinterpret_cast<LPARAM>(m_projects[0].get()));
    SetShift(false);
    EXPECT_TRUE(Exists(m_projects[0]->m_path));

    // Without a project manager the command does nothing.
    ClickItem(0);
    // The click gives the command something to delete, so the unchanged count of two comes from
    // the lacking manager and not from an empty selection.
    SetProjectManager(nullptr);
    Command(CWndImageList::kDelete);
    EXPECT_EQ(Images().GetItemCount(), 2);
}

TEST_F(ImageStrip, RemoveAllStopsAtAnItemWithoutProjectOtherwiseEmptiesTheRow)
{
    TestProject* a = Add();
    TestProject* b = Add();
    Command(CWndImageList::kDeleteAll);
    EXPECT_EQ(Images().GetItemCount(), 0);
    // The row is emptied from its end: b was added last and goes first. An emptied row brings up
    // the camera panel, while a removal that leaves items shows the zoom panel.
    EXPECT_EQ(m_manager.m_removed, (std::vector<CProject*>{b, a}));
    EXPECT_FALSE(Exists(a->m_path));
    EXPECT_FALSE(Exists(b->m_path));
    EXPECT_EQ(m_frame.m_shown, std::vector<int>{CWndImageList::kCameraPanel});
    EXPECT_EQ(m_surface.GetImage(), &m_live);

    TestProject* c = Add();
    Quadrel::CImage picture(8, 8);
    // This item has no project. Going from the end, the command removes d, meets this item and
    // stops, so c in front of it stays as well and no panel is switched.
    m_strip->AddImage(&picture, nullptr);
    TestProject* d = Add();
    m_frame.m_shown.clear();
    Command(CWndImageList::kRemoveAll);
    EXPECT_EQ(Order(), (std::vector<CProject*>{c, nullptr}));
    EXPECT_TRUE(Exists(d->m_path));
    EXPECT_TRUE(m_frame.m_shown.empty());
}

TEST_F(ImageStrip, ClicksSelectWithCtrlAndAShiftAnchor)
{
    for (int i = 0; i < 5; ++i)
        Add();
    TestProject* first = m_projects[0].get();
    // Marks the picture as not loaded, so the click has to load it before showing it; the count of
    // 1 proves that it did.
    first->m_loaded = 0;
    ClickItem(0);
    EXPECT_EQ(Images().GetCurrent(), 0);
    EXPECT_EQ(first->m_loads, 1);
    EXPECT_EQ(m_surface.GetImage(), first->GetImage());
    EXPECT_EQ(m_frame.m_shown.back(), CWndImageList::kZoomPanel);
    // Chosen already, its picture out of view (the camera's came back): a
    // click shows it again.
    m_surface.SetImage(nullptr, 0);
    ClickItem(0);
    EXPECT_EQ(m_surface.GetImage(), first->GetImage());

    ClickItem(3, MK_SHIFT);
    EXPECT_EQ(Images().GetAnchor(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Images().IsSelected(i), i <= 3 ? 1 : 0) << i;
    ClickItem(1, MK_SHIFT);  // the range shrinks back from the anchor
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Images().IsSelected(i), i <= 1 ? 1 : 0) << i;
    ::SendMessageW(Row(), WM_KEYUP, VK_SHIFT, 0);
    EXPECT_EQ(Images().GetAnchor(), -1);

    ClickItem(4, MK_CONTROL);
    // Letting go of Shift dropped the anchor but not the selection: items 0 and 1 are still
    // chosen, and Ctrl adds the fifth to them.
    EXPECT_EQ(Images().IsSelected(0) + Images().IsSelected(1) + Images().IsSelected(4), 3);
    ClickItem(4, MK_CONTROL);  // the current item again: unselected, no current
    EXPECT_EQ(Images().IsSelected(4), 0);
    EXPECT_EQ(Images().GetCurrent(), -1);

    // A plain click leaves one item; the selected one is framed green.
    ClickItem(2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Images().IsSelected(i), i == 2 ? 1 : 0) << i;
    // The frame lies outside the thumbnail, in the 4-pixel gap between items, so it is looked for
    // 2 pixels left of the item. The item beside it shows plain background at the same place.
    EXPECT_EQ(PaintedPixel(Row(), Images().GetItem(2)->x - 2, kItemTop + 10), 0x00C800u);
    EXPECT_EQ(PaintedPixel(Row(), Images().GetItem(1)->x - 2, kItemTop + 10), kBack);
}

TEST_F(ImageStrip, KeysMoveTheSelectionAndBringItIntoView)
{
    for (int i = 0; i < 10; ++i)
        Add();  // 524 pixels in a 312-pixel row
    ClickItem(0);
    const size_t shown = m_frame.m_shown.size();
    ::SendMessageW(Row(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(Images().GetCurrent(), 9);
    // 4 + 10 * 52 = 524 pixels of content in a row of 312 let it scroll by 212 at most. The row's
    // offset is the bar's position with its sign turned.
    EXPECT_EQ(m_strip->GetScrollBar().GetPosition(), 524 - kRowWidth);
    EXPECT_EQ(Images().GetOffset(), -(524 - kRowWidth));
    EXPECT_EQ(m_frame.m_shown.size(), shown + 1);  // the move is notified

    ::SendMessageW(Row(), WM_KEYDOWN, VK_NEXT, 0);  // Page Down on the last item
    EXPECT_EQ(Images().GetCurrent(), 9);
    EXPECT_EQ(m_frame.m_shown.size(), shown + 1);

    struct Step {
        WPARAM key;
        int current;
    };
    // A page is three items: 9 to 6 going up and 0 to 3 going down. Up on the first item has no
    // target and leaves the selection where it is.
    const Step steps[] = {{VK_PRIOR, 6}, {VK_LEFT, 5}, {VK_DOWN, 6}, {VK_HOME, 0}, {VK_UP, 0}, {VK_NEXT, 3}};
    for (const Step& step : steps) {
        ::SendMessageW(Row(), WM_KEYDOWN, step.key, 0);
        EXPECT_EQ(Images().GetCurrent(), step.current) << step.key;
    }
    // Brought to the start of the row: its slot starts after the margin.
    EXPECT_EQ(m_strip->GetScrollBar().GetPosition(), 4);

    // WM_USER+204 selects silently.
    const size_t before = m_frame.m_shown.size();
    ::SendMessageW(Row(), CWndImages::WM_STRIP_SELECTITEM, 0, 8);
    EXPECT_EQ(Images().GetCurrent(), 8);
    EXPECT_EQ(m_frame.m_shown.size(), before);
    // Item 8 starts at 4 + 8 * 52 = 420, which is more than the row can scroll, so the position is
    // held at 212.
    EXPECT_EQ(m_strip->GetScrollBar().GetPosition(), 524 - kRowWidth);
}

TEST_F(ImageStrip, ClicksNearEitherEndScrollByOneSlot)
{
    for (int i = 0; i < 10; ++i)
        Add();
    struct Press {
        int item;
        int position;
        int pressed;  // a press that scrolled does not start a drag
    };
    // The steps build on each other, as each press starts from the position the last one left.
    // Item 4 ends at 260, 52 before the right end, and moves the row to 52. That puts item 2 at
    // 108 - 52 = 56, close enough to the left end to move it back to 0. Item 9 is then out of
    // sight, but messages sent directly still reach it.
    const Press presses[] = {
        {1, 0, 1},   // near the left end, but the row is at its start: draggable
        {4, 52, 0},  // 52 pixels from the right end: one slot right
        {2, 0, 0},   // at 56 from the left: one slot back
        {9, 52, 0},  // whatever lies near the right end moves the row on
    };
    for (const Press& c : presses) {
        // Taken before the press, since a press that scrolls moves the item away from this point.
        // The pressed state is read between press and release because it matters only while the
        // button is down.
        const POINT at = Centre(c.item);
        Click(Row(), WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
        EXPECT_EQ(m_strip->GetScrollBar().GetPosition(), c.position) << c.item;
        EXPECT_EQ(Images().GetOffset(), -c.position) << c.item;
        EXPECT_EQ(Images().IsPressed(), c.pressed) << c.item;
        Click(Row(), WM_LBUTTONUP, at.x, at.y);
    }
    // The right button scrolls the same way.
    ClickItem(9, 0, WM_RBUTTONDOWN);
    EXPECT_EQ(m_strip->GetScrollBar().GetPosition(), 104);

    // At the far end the last item no longer scrolls and can be dragged.
    for (int i = 0; i < 3; ++i)
        ClickItem(9, 0, WM_RBUTTONDOWN);  // 156, 208, then 212
    // From 208 a full slot would lead to 260, so the last step is cut to 212. Item 9 then ends at
    // 472 + 48 - 212 = 308, and as the row can go no further, the press counts as the start of a
    // drag.
    ASSERT_EQ(m_strip->GetScrollBar().GetPosition(), 524 - kRowWidth);
    const POINT last = Centre(9);
    Click(Row(), WM_LBUTTONDOWN, last.x, last.y, MK_LBUTTON);
    EXPECT_EQ(Images().IsPressed(), 1);
}

TEST_F(ImageStrip, RemovalPullsAScrolledRowBack)
{
    for (int i = 0; i < 10; ++i)
        Add();
    ClickItem(0);
    ::SendMessageW(Row(), WM_KEYDOWN, VK_END, 0);
    // End has selected the last item as well as scrolled to it, so the remove command below takes
    // that one and leaves 4 + 9 * 52 = 472 pixels.
    ASSERT_EQ(m_strip->GetScrollBar().GetPosition(), 524 - kRowWidth);
    Command(CWndImageList::kRemove);
    // 472 pixels left: the row can scroll no further than 160.
    EXPECT_EQ(m_strip->GetScrollBar().GetRange(), 472);
    EXPECT_EQ(m_strip->GetScrollBar().GetPosition(), 472 - kRowWidth);
    EXPECT_EQ(Images().GetOffset(), -(472 - kRowWidth));

    // An emptied row shows the next picture at its start.
    Command(CWndImageList::kRemoveAll);
    ASSERT_EQ(Images().GetItemCount(), 0);
    Add();
    // Had the old offset survived the emptying, the new picture would start left of the margin.
    EXPECT_EQ(Images().GetItem(0)->x, 4);
}

TEST_F(ImageStrip, DraggingPastTheThresholdShowsAGhostAndReorders)
{
    for (int i = 0; i < 4; ++i)
        Add(i == 0 ? 0xC00000 : kThumb);
    // The order at the start, kept so that both drops can be compared with it; the first item has
    // a colour of its own to make the ghost recognisable.
    const std::vector<CProject*> before = Order();
    const POINT at = Centre(0);
    ::SetCapture(Row());
    Click(Row(), WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    ASSERT_EQ(Images().IsPressed(), 1);
    // The first item is grabbed at x 28. 24 pixels of travel is still a click, and the 25th starts
    // the drag.
    Click(Row(), WM_MOUSEMOVE, at.x + 24, at.y, MK_LBUTTON);
    EXPECT_EQ(Images().IsDragging(), 0);
    Click(Row(), WM_MOUSEMOVE, at.x + 25, at.y, MK_LBUTTON);
    EXPECT_EQ(Images().IsDragging(), 1);
    // The ghost far right of the items, over the bare background.
    Click(Row(), WM_MOUSEMOVE, 250, at.y, MK_LBUTTON);
    // The items end at 208, so at this place the ghost lies over plain background. A colour that
    // is neither the background nor the full 0xC00000 means the two were mixed.
    const uint32_t ghost = PaintedPixel(Row(), Images().GetDragPosition().x + 10, at.y);
    EXPECT_NE(ghost, kBack);
    EXPECT_NE(ghost, 0xC00000u);  // drawn see-through

    // Dropped on the third slot: before the third project.
    Click(Row(), WM_LBUTTONUP, 2 * 52 + 10, at.y, 0);
    EXPECT_EQ(Images().IsDragging(), 0);
    ASSERT_EQ(m_manager.m_moves.size(), 1u);
    // The manager gets the target first and the dragged project second. The item lands before the
    // target, so the first one moved to the third slot ends up second.
    EXPECT_EQ(m_manager.m_moves[0], std::make_pair(before[2], before[0]));
    EXPECT_EQ(Order(), (std::vector<CProject*>{before[1], before[0], before[2], before[3]}));
    // Items carry their own index, which must be renumbered along with the move.
    EXPECT_EQ(Images().GetItem(1)->index, 1);

    // A manager that refuses keeps the order.
    m_manager.m_accept = 0;
    ::SetCapture(Row());
    // The last item starts at 160 and is taken at x 184, then dropped at 20 in the first slot.
    // That is a real move, so only the manager's answer of 0 can keep the order.
    const POINT again = Centre(3);
    Click(Row(), WM_LBUTTONDOWN, again.x, again.y, MK_LBUTTON);
    Click(Row(), WM_MOUSEMOVE, 20, again.y, MK_LBUTTON);
    Click(Row(), WM_LBUTTONUP, 20, again.y, 0);
    EXPECT_EQ(Order(), (std::vector<CProject*>{before[1], before[0], before[2], before[3]}));
}

TEST_F(ImageStrip, ContextMenuAndDoubleClicks)
{
    for (int i = 0; i < 3; ++i)
        Add();
    ClickItem(0);
    ClickItem(2, 0, WM_RBUTTONDOWN);
    // The right click replaces the earlier selection before the menu opens, so the menu's commands
    // act on the item under the pointer.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Images().IsSelected(i), i == 2 ? 1 : 0) << i;
    ASSERT_EQ(g_menus.size(), 1u);
    // Browse, remove and delete come out in the skin's words; the entries this skin has no text
    // for keep their keys. The empty text is the separator.
    EXPECT_EQ(g_menus[0].texts, (std::vector<std::wstring>{L"PSlidePreview", L"PSlideBurn", L"", L"Open folder",
                                                           L"Remove", L"Delete", L"PDeleteAll"}));
    POINT centre = Centre(2);
    ::ClientToScreen(Row(), &centre);
    EXPECT_EQ(g_menus[0].x, centre.x);
    EXPECT_EQ(g_menus[0].y, centre.y);
    EXPECT_EQ(g_menus[0].owner, m_strip->m_hWnd);
    // The strip remembers which item the menu was opened on. Browse takes its path from there and
    // then forgets it, as the -1 below shows.
    EXPECT_EQ(m_strip->GetMenuItem(), 2);

    Command(CWndImageList::kBrowse);
    EXPECT_EQ(g_browsed, std::vector<std::wstring>{m_projects[2]->m_path});
    EXPECT_EQ(m_strip->GetMenuItem(), -1);
    Command(CWndImageList::kSlideBurn);
    Command(CWndImageList::kSlidePreview);
    // Both slide commands end in the same call on the frame and differ only in its argument: 1 for
    // burning, 0 for the preview.
    EXPECT_EQ(m_stripFrame.m_burns, (std::vector<int>{1, 0}));

    // Right on empty space: no menu.
    Click(Row(), WM_RBUTTONDOWN, 290, 20);
    EXPECT_EQ(g_menus.size(), 1u);

    ClickItem(1, 0, WM_LBUTTONDBLCLK);
    EXPECT_EQ(g_browsed.back(), m_projects[1]->m_path);
    Click(Row(), WM_LBUTTONDBLCLK, 290, 20);
    // A double click on an item opens its folder, while one on empty space asks the frame for the
    // file dialog.
    EXPECT_EQ(m_stripFrame.m_opens, 1);
}

TEST_F(ImageStrip, ScrollBarThumbScrollsTheRow)
{
    for (int i = 0; i < 12; ++i)
        Add();  // 628 pixels, 312 seen
    CWndScrollBar& bar = m_strip->GetScrollBar();
    // T = 292; width = 312 * 292 / 628 = 145.07.
    EXPECT_EQ(bar.GetThumbRect().left, 10);
    // The thumb's share of the track is the visible share of the content: with 10 pixels kept free
    // at either end, T is 312 - 20 = 292, and the whole part of 145.07 puts the right edge at 10 +
    // 145.
    EXPECT_EQ(bar.GetThumbRect().right, 155);
    EXPECT_EQ(bar.GetThumbState(), 1);
    EXPECT_EQ(PaintedPixel(Bar(), 50, 8), 0x00FF00u);
    EXPECT_EQ(PaintedPixel(Bar(), 200, 8), 0x808080u);

    Click(Bar(), WM_MOUSEMOVE, 60, 8);
    EXPECT_EQ(bar.GetThumbState(), 2);
    Click(Bar(), WM_MOUSEMOVE, 200, 8);
    EXPECT_EQ(bar.GetThumbState(), 1);
    // The thumb is taken 10 pixels right of its left edge, and this distance is kept during the
    // drag: with the pointer at 93 the thumb starts at 83. The states seen here are 1 at rest, 2
    // under the pointer and 3 held down.
    Click(Bar(), WM_LBUTTONDOWN, 20, 8);
    EXPECT_EQ(bar.GetThumbState(), 3);
    EXPECT_EQ(PaintedPixel(Bar(), 50, 8), 0xFF0000u);
    Click(Bar(), WM_MOUSEMOVE, 20 + 73, 8, MK_LBUTTON);
    // (83 - 10) * 628 / 292 = 157.
    EXPECT_EQ(bar.GetPosition(), 157);
    EXPECT_EQ(Images().GetOffset(), -157);
    EXPECT_EQ(Images().GetItem(3)->x, 4 + 3 * 52 - 157);
    // The pointer is far outside the bar, but the thumb stops at 312 - 10 = 302. Releasing there
    // returns it to rest, not to the hovered state.
    Click(Bar(), WM_MOUSEMOVE, 400, 8, MK_LBUTTON);  // held at the end
    EXPECT_EQ(bar.GetThumbRect().right, kRowWidth - 10);
    Click(Bar(), WM_LBUTTONUP, 400, 8);
    EXPECT_EQ(bar.GetThumbState(), 1);

    // A click on the track centres the thumb on the pointer.
    Click(Bar(), WM_LBUTTONUP, 100, 8);
    // The thumb stood at the far end, so x 100 was bare track. Half its width is 72 in whole
    // numbers, which puts the left edge at 28.
    EXPECT_EQ(bar.GetThumbRect().left, 100 - 145 / 2);
    EXPECT_EQ(Images().GetOffset(), -bar.GetPosition());
}

TEST_F(ImageStrip, FusesTheSelectedPicturesIntoANewFile)
{
    // Two 640 x 480 picture files and one of another size.
    auto picture = [this](int width, int height) {
        // Add has written a 4 x 4 file and this overwrites it at the same path. Fusion reads the
        // files and not the thumbnails, so only the size on disk matters here.
        TestProject* project = Add();
        const std::string bytes = SolidBmp(width, height, 0x204060);
        HANDLE file = ::CreateFileW(project->m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    };
    picture(640, 480);
    picture(640, 480);
    picture(320, 240);

    ClickItem(0);
    Images().FuseImages();
    EXPECT_EQ(g_stripMessages, std::vector<std::wstring>{L"eFuseImageCount"});
    ClickItem(2, MK_CONTROL);
    Images().FuseImages();
    EXPECT_EQ(g_stripMessages.back(), L"eFuseImageSize");
    EXPECT_TRUE(m_stripFrame.m_added.empty());

    // Ctrl on the current item takes the odd-sized picture out again, and the next click adds the
    // second large one. The selection is then the two files of equal size.
    ClickItem(2, MK_CONTROL);
    ClickItem(1, MK_CONTROL);
    Images().FuseImages();
    ASSERT_EQ(m_stripFrame.m_added.size(), 1u);
    const std::wstring& fused = m_stripFrame.m_added[0].first;
    EXPECT_EQ(m_stripFrame.m_added[0].second, 0);
    EXPECT_EQ(fused.rfind(m_folder + L"\\fused-", 0), 0u);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExW(fused.c_str(), GetFileExInfoStandard, &data));
    // 640 * 3 = 1920 bytes a row, times 480 rows is 921600, and 54 bytes of headers come on top.
    EXPECT_EQ(data.nFileSizeLow, 921654u);
    // The newest item is selected afterwards.
    EXPECT_EQ(Images().GetCurrent(), 2);
}

TEST_F(ImageStrip, RowLoadsTheFusionLibraryFromTheProgramFolderOnly)
{
    // Whatever the program folder holds, a destroyed row has freed what it
    // started, and the library's fusion entry points are never called.
    const CStackblendLibrary& library = Images().GetStackblend();
    if (library.Module() == nullptr)
        GTEST_SKIP() << "no Stackblend.dll beside the program";
    typedef int(__cdecl * CountFn)(int);
    auto count = reinterpret_cast<CountFn>(
        reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library.Module()), "StackblendCallCount")));
    ASSERT_NE(count, nullptr);
    // The counts belong to the module and include the rows of earlier tests, so the free is
    // checked as a step from this starting value. Index 0 counts starts, 1 frees, and 2 to 5 the
    // entry points that must stay at zero.
    const int loads = count(0), frees = count(1);
    EXPECT_TRUE(library.IsAvailable());
    ::DestroyWindow(m_strip->m_hWnd);
    EXPECT_EQ(count(1), frees + 1);
    EXPECT_EQ(count(0), loads);
    for (int which = 2; which < 6; ++which)
        EXPECT_EQ(count(which), 0) << which;
}

}  // namespace

namespace {

// The project's own skin carries the strip's pictures and menu texts.
class StripProjectSkin : public qeno_test::WidgetTest {};

TEST_F(StripProjectSkin, HasTheStripPicturesAndMenuTexts)
{
    QenoUI* skin = QenoUI::GetInstance();
    skin->SetLanguage(1033);
    skin->Open(qeno_test::ProjectSkinPath().c_str());
    // The track needs its two 12-pixel caps and column 13, the thumb its two
    // 7-pixel ends and column 7.
    const struct {
        const wchar_t* name;
        unsigned minWidth;
    } pictures[] = {
        {L"Put", 1},           {L"Video", 1}, {L"ScrollBarBk", 26}, {L"ScrollBarNormal", 15}, {L"ScrollBarGlow", 15},
        {L"ScrollBarDown", 15}};
    for (const auto& picture : pictures) {
        // The loaded bitmap belongs to the caller; the smart pointer frees it at the end of each
        // pass.
        std::unique_ptr<Gdiplus::Bitmap> bitmap(LoadSkinBitmap(picture.name));
        ASSERT_NE(bitmap, nullptr) << picture.name;
        EXPECT_GE(bitmap->GetWidth(), picture.minWidth) << picture.name;
    }
    HMENU menu = CreateImageStripMenu();
    // The entries sit in the first popup of the menu. Destroying the outer menu at the end
    // destroys this one with it.
    HMENU images = ::GetSubMenu(menu, 0);
    QenoTranslateMenu(images);
    for (int i = 0; i < ::GetMenuItemCount(images); ++i) {
        if (i == 2)
            continue;  // the separator
        wchar_t text[64] = {};
        ::GetMenuStringW(images, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        // The keys begin with a capital P and are left in place when the skin has no text for
        // them, so that letter marks a missing translation. It also means that no menu text of the
        // skin in this language may begin with a capital P.
        EXPECT_NE(std::wstring(text).rfind(L"P", 0), 0u) << "untranslated: " << text;
    }
    ::DestroyMenu(menu);
}

}  // namespace
