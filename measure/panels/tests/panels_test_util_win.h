// Shared pieces of the panel tests: a skin archive of the test's own with
// the placeholders every panel takes over, a holder window that records the
// notifications its panels send, and a main frame stand-in.
#pragma once

#include "measure/widgets/tests/widgets_test_util_win.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelFrame.h"
#include "measure/elements/tests/view_fixture_win.h"

#include <string>
#include <utility>
#include <vector>

namespace panels_test {

// A 32-bit bottom-up BMP file of one colour (0xRRGGBB).
std::string SolidBmp(int width, int height, uint32_t rgb);
// A name unique to this test program's process, for files in shared folders.
std::string UniqueName(const std::string& stem);
// Writes bytes to a file in the working folder; returns its full wide path.
std::wstring WriteFile(const std::string& name, const std::string& bytes);

// The skin's colours and windows for a suite: the panel's description
// inside the 700 x 650 "Holder", with the texts given.
std::string HolderXml(const std::string& panel, const std::string& texts = "");

// A skinned window that holds panels and writes down every WM_COMMAND
// (identifier, code) they send it.
class CTestHolder : public QenoWindowImpl<CTestHolder> {
public:
    std::vector<std::pair<int, int>> m_commands;

    BEGIN_MSG_MAP(CTestHolder)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    CHAIN_MSG_MAP(PanelMessageMap<CTestHolder>)
    END_MSG_MAP()

    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        m_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    ~CTestHolder() override { ReleaseResources(); }
};

class CTestFrame : public CPanelFrame {
public:
    CDirectUI* m_surface = nullptr;
    CDTImage* m_live = nullptr;
    std::vector<int> m_shown;
    std::vector<CDTImage*> m_zoomImages;
    std::vector<CVelEffectEntry*> m_effects;
    int m_awbRefreshes = 0;
    std::wstring m_clipart;
    LPOFNHOOKPROC m_hook = nullptr;

    CDirectUI* GetDirectUI() override { return m_surface; }
    CDTImage* GetLiveImage() override { return m_live; }
    void ShowPanel(int id) override { m_shown.push_back(id); }
    void SetZoomImage(CDTImage* image) override { m_zoomImages.push_back(image); }
    void SetEffect(CVelEffectEntry* entry) override { m_effects.push_back(entry); }
    void RefreshAwb() override { ++m_awbRefreshes; }
    void SetClipartFile(const wchar_t* path) override { m_clipart = path ? path : L""; }
    LPOFNHOOKPROC GetFileDialogHook() override { return m_hook; }
};

// COM and GDI+ for the suite; a hidden top-level window whose child is the
// holder, made from the skin's "Holder" description.
class PanelTest : public qeno_test::WidgetTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The skin this suite's panels are made from: the XML of its windows and
    // extra archive entries.
    virtual std::string WindowsXml() const = 0;
    virtual std::vector<qeno_test::Entry> ExtraEntries() const { return {}; }

    static void Click(HWND window, UINT message, int x, int y, WPARAM keys = 0)
    {
        ::SendMessageW(window, message, keys, MAKELPARAM(x, y));
    }
    // The colour (0xRRGGBB) at a point of what the window paints.
    static uint32_t PaintedPixel(HWND window, int x, int y);

    HWND m_top = nullptr;
    std::string m_archive;
    CTestHolder m_holder;
    CTestFrame m_frame;
};

// Panels made from the project's own skin: a holder of the skin's
// description `name` in a hidden top window of width x height.
class ProjectSkinTest : public qeno_test::WidgetTest {
protected:
    void OpenProjectHolder(const wchar_t* name, int width, int height)
    {
        OpenProjectSkin();
        ASSERT_NO_FATAL_FAILURE(OpenTop(width, height));
        ASSERT_NE(m_holder.Create(nullptr, m_top, nullptr, name), nullptr);
    }
    CTestHolder m_holder;
};

// Tells the surface's observer nothing.
class QuietObserver : public CDirectUIMeasureObserver {
public:
    void OnElementAdded(CDTElement*) override {}
    void OnElementSelected(CDTElement*) override {}
};

// A panel suite over a real measuring view: the configuration of the test,
// a hidden 640 x 480 view with a grey picture at actual size, and drawing
// with the mouse.
class PanelOnViewTest : public PanelTest, protected TestView {
protected:
    // After PanelTest::SetUp; the frame hands the view to the panels when
    // `frameSurface` says so.
    void OpenPanelView(CDirectUIMeasureObserver* observer, bool frameSurface = true);
    void TearDown() override;
    // Leaves the pointer tool chosen, as the user does after drawing.
    CDTDraw* Drag(int tool, int x0, int y0, int x1, int y1);

    CConfiguration m_config;
    QuietObserver m_quiet;
};

}  // namespace panels_test
