// A filter's property pages in one sheet, over the simulated webcam and
// its three pages; the checks run from a timer inside the modal sheet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "measure/capture/OlePropertySheet.h"
#include "measure/capture/VelCameraDS.h"
#include "simcap_present_win.h"

namespace {

// Runs `step` from a thread timer inside the modal loop until it answers
// false; each step sees the sheet that is showing.
std::function<bool(HWND)> g_step;
// Stays null until a timer callback finds the sheet's window. TimerStep takes null as a reason to
// stop, so the callbacks in the tests store a window here before they call it.
HWND g_sheetWindow = nullptr;
COlePropertySheet* g_runningSheet = nullptr;

// Runs one step per tick and kills its own timer when the step answers false. The timer belongs to
// no window, so KillTimer gets null and the id.
void CALLBACK TimerStep(HWND, UINT, UINT_PTR id, DWORD)
{
    if (g_sheetWindow == nullptr || !g_step(g_sheetWindow))
        KillTimer(nullptr, id);
}

// Text beyond 255 characters is cut off, and a failed read gives an empty string because the
// buffer starts zeroed.
std::wstring WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::vector<std::wstring> TabTitles(HWND sheet)
{
    HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    std::vector<std::wstring> titles;
    const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[64] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

// The value field of the hosted page on the sheet's current tab.
HWND ValueField(HWND sheet)
{
    // The sheet's page is only a container: the hosted page is its first child window, and the
    // field is looked up inside that. Null comes back when either window is missing.
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND hosted = page != nullptr ? GetWindow(page, GW_CHILD) : nullptr;
    return hosted != nullptr ? GetDlgItem(hosted, 1001) : nullptr;
}

long Brightness(IBaseFilter* filter)
{
    ComPtr<IAMVideoProcAmp> amp;
    filter->QueryInterface(IID_IAMVideoProcAmp, amp.Out());
    // -1000 is none of the values the tests expect, so a missing interface or a failed Get shows
    // up as a mismatch.
    long value = -1000, flags = 0;
    if (amp)
        amp->Get(VideoProcAmp_Brightness, &value, &flags);
    return value;
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(EnsureSimCapRegistered());
        ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &filter));
    }
    void TearDown() override
    {
        // The step captures locals of the test body by reference, and those are gone by now, so it
        // must not outlive the test.
        g_step = nullptr;
        g_sheetWindow = nullptr;
        g_runningSheet = nullptr;
    }
    // Declared before the filter, so it is destroyed after it and the filter pointer is released
    // first.
    ComInit com;
    ComPtr<IBaseFilter> filter;
};

TEST_F(SheetTest, PagesBecomeTabsAndDirtyValuesApplyAtOnce)
{
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
    // The name given here is the one the sheet's caption is expected to show, in place of the
    // title passed to the constructor.
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(filter.get(), L"SimCam USB Webcam-0"));

    COlePropertySheet sheet(L"Camera Settings", 0, nullptr);
    sheet.AddPagesFromObject(filter.get());
    ASSERT_EQ(sheet.m_pages.size(), 3u);
    EXPECT_EQ(sheet.m_pages[0]->m_nWidth, 240);
    EXPECT_EQ(sheet.m_pages[0]->m_nHeight, 80);

    // The step returns bool, so it cannot use the ASSERT macros; it records what it sees here and
    // the checks follow once DoModal has returned.
    std::vector<std::wstring> titles;
    std::wstring caption;
    long applied = 0, refused = 0;
    bool stayedOpen = false;
    int step = 0;
    g_step = [&](HWND window) {
        HWND field = ValueField(window);
        switch (step++) {
        case 0:
            titles = TabTitles(window);
            caption = WindowText(window);
            // Setting the text is a synchronous call on this thread, so the page has handled the
            // change before the brightness is read on the next line.
            SetWindowTextW(field, L"20");  // dirty: applied at once
            applied = Brightness(filter.get());
            return true;
        case 1:
            SetWindowTextW(field, L"500");  // out of range: the page cannot apply it
            refused = Brightness(filter.get());
            // OK is pressed while the field still holds 500. The sheet must refuse to close, which
            // the next tick checks.
            SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
            return true;
        case 2:
            stayedOpen = IsWindow(window) && IsWindowVisible(window);
            // With a valid value OK can close the sheet, so this is the last step and the timer
            // ends.
            SetWindowTextW(field, L"-10");
            SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
            return false;
        }
        return false;
    };
    // The sheet window is known once the sheet subclassed it.
    g_runningSheet = &sheet;
    // A timer procedure is a plain function pointer, so the lambda cannot capture and reaches the
    // sheet through a global. Ticks before the window exists do nothing and leave the timer
    // running.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD time) {
        g_sheetWindow = g_runningSheet->m_hWnd;
        if (g_sheetWindow != nullptr)
            TimerStep(nullptr, 0, id, time);
    });
    ASSERT_NE(timer, 0u);
    sheet.DoModal(nullptr);
    // Covers a sheet that closed before the last step; if the step already killed the timer, this
    // call merely fails.
    KillTimer(nullptr, timer);
    sheet.m_hWnd = nullptr;

    EXPECT_EQ(titles, (std::vector<std::wstring>{L"Brightness", L"Contrast", L"Saturation"}));
    EXPECT_EQ(caption, L"SimCam USB Webcam-0");
    EXPECT_EQ(applied, 20);
    EXPECT_EQ(refused, 20);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(Brightness(filter.get()), -10);
    graph->RemoveFilter(filter.get());
}

TEST_F(SheetTest, ClosingTheCameraCancelsItsSheet)
{
    CVelCameraDS camera(nullptr, filter.get());
    ASSERT_EQ(camera.DeviceOpen(), 1);
    std::wstring caption;
    std::vector<std::wstring> titles;
    g_step = [&](HWND window) {
        caption = WindowText(window);
        titles = TabTitles(window);
        // Closes the camera from inside the modal loop that ShowSettingsDialog is running. That
        // call must then return, with the global sheet pointer cleared.
        camera.DeviceClose();
        return false;
    };
    UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD time) {
        if (g_pCameraSettingsSheet != nullptr && g_pCameraSettingsSheet->m_hWnd != nullptr) {
            g_sheetWindow = g_pCameraSettingsSheet->m_hWnd;
            TimerStep(nullptr, 0, id, time);
        }
    });
    camera.ShowSettingsDialog(nullptr, 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_pCameraSettingsSheet, nullptr);
    EXPECT_EQ(caption, L"Camera Settings");
    EXPECT_EQ(titles.size(), 3u);
    EXPECT_EQ(camera.m_pFilter, nullptr);
}

TEST(DynamicDialogTemplate, PageSizeInDialogUnitsAndFontOnlyWithSetFont)
{
    SheetBaseUnits& units = GetSheetBaseUnits();
    // The units are shared state reached by reference, so a copy is kept to put back after the
    // fixed values below.
    const SheetBaseUnits saved = units;
    std::printf("sheet base units %d x %d from %s\n", units.x, units.y,
                units.source == 1   ? "comctl32's sheet template"
                : units.source == 2 ? "GetDialogBaseUnits"
                                    : "nowhere yet");
    units = {6, 13, 1};
    {
        COlePropertyPage page(nullptr);
        page.m_nWidth = 400;
        page.m_nHeight = 300;
        ASSERT_TRUE(page.BuildPageTemplate());
        const DLGTEMPLATE* dlg = page.m_template.Get();
        ASSERT_NE(dlg, nullptr);
        // Four horizontal units span the base width and eight vertical ones the base height: 400 *
        // 4 / 6 = 266.7 and 300 * 8 / 13 = 184.6. Truncation would give 266 and 184.
        EXPECT_EQ(dlg->cx, 267);
        EXPECT_EQ(dlg->cy, 185);
        EXPECT_EQ(dlg->style, static_cast<DWORD>(WS_CHILD | DS_FIXEDSYS));
        EXPECT_EQ(dlg->dwExtendedStyle, static_cast<DWORD>(WS_EX_CONTROLPARENT));
        // The three words are the empty menu, class and title, one zero word each.
        EXPECT_EQ(page.m_template.m_nUsed, sizeof(DLGTEMPLATE) + 3 * sizeof(WORD));  // no font written
        EXPECT_EQ(page.m_psp.pResource, dlg);
        EXPECT_TRUE(page.m_psp.dwFlags & PSP_DLGINDIRECT);
        EXPECT_FALSE(page.m_template.Create(1, 1, 0, 0, nullptr, nullptr, 0));  // only once
    }
    units = saved;

    CDynamicDialogTemplate withFont;
    ASSERT_TRUE(withFont.Create(100, 50, WS_POPUP | DS_SETFONT, 0, L"Hi", L"MS Sans Serif", 8));
    // The words after the header are menu (0), class (1), "Hi" with its terminator (2 to 4), point
    // size (5) and typeface (from 6).
    const auto* words =
        reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(withFont.Get()) + sizeof(DLGTEMPLATE));
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(words + 2)), L"Hi");
    EXPECT_EQ(words[5], 8);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(words + 6)), L"MS Sans Serif");
    CDynamicDialogTemplate tooLong;
    EXPECT_FALSE(tooLong.Create(1, 1, 0, 0, std::wstring(200, L'x').c_str(), nullptr, 0));
}

}  // namespace
