// Double buffering, control wrappers, custom draw, property sheets, the
// file dialog and the hyperlink.
#include <atlctrls.h>
#include <atlctrlx.h>
#include <atldlgs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns as soon as the queue is empty, so a test can let pending paints and posted messages run
// without blocking. It serves only the calling thread's windows.
void PumpMessages()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// The style has no border or caption, so the client area equals the whole window rectangle. The
// double buffer base handles painting, printing and background erasing, and both drawing paths end
// in DoPaint with whatever context is current.
class Painted : public CWindowImpl<Painted, CWindow, CWinTraits<WS_POPUP | WS_VISIBLE, 0>>,
                public CDoubleBufferImpl<Painted> {
public:
    int m_paints = 0;
    BEGIN_MSG_MAP(Painted)
    CHAIN_MSG_MAP(CDoubleBufferImpl<Painted>)
    END_MSG_MAP()

    void DoPaint(CDCHandle dc)
    {
        ++m_paints;
        CRect rc;
        GetClientRect(rc);
        // The whole client area must be filled here, because the erase message is answered without
        // drawing and nothing else lays down a background.
        dc.FillSolidRect(rc, RGB(200, 30, 30));
        // The last two numbers are a width and a height: the block covers x 10 to 49 and y 12 to
        // 31.
        dc.FillSolidRect(10, 12, 40, 20, RGB(20, 40, 220));
        CPen pen;
        pen.CreatePen(PS_SOLID, 3, RGB(0, 160, 0));
        // The old pen has to go back into the context before this method ends, since the CPen
        // destructor deletes the green pen and a pen still selected cannot be deleted properly.
        HPEN old = dc.SelectPen(pen);
        // In a 96 by 64 client area this runs from (0, 59) to (96, 5). At x = 20 the line is near
        // y = 48 and at x = 90 near y = 8, so it stays clear of both pixels the test probes by
        // colour.
        dc.MoveTo(0, rc.bottom - 5);
        dc.LineTo(rc.right, 5);
        dc.SelectPen(old);
    }
};

TEST(DoubleBuffer, PaintAndPrintClientGiveTheSamePixels)
{
    Painted w;
    RECT rc = {40, 40, 40 + 96, 40 + 64};
    ASSERT_TRUE(w.Create(nullptr, rc));
    // UpdateWindow delivers the pending WM_PAINT directly, so a paint has happened before the
    // screen is read.
    w.UpdateWindow();
    PumpMessages();
    ASSERT_GE(w.m_paints, 1);
    // A result of 1 tells Windows the background is dealt with, which keeps a separate erase from
    // flashing up before the buffered picture.
    EXPECT_EQ(w.SendMessage(WM_ERASEBKGND, 0, 0), 1);

    // What the window shows, read back from the screen.
    CClientDC screen(w);
    CDC fromScreen;
    fromScreen.CreateCompatibleDC(screen);
    CBitmap shown;
    // The bitmap is made from the screen context, not from the new memory context: that one still
    // holds its default monochrome bitmap and would yield a monochrome one.
    shown.CreateCompatibleBitmap(screen, 96, 64);
    HBITMAP oldShown = fromScreen.SelectBitmap(shown);
    fromScreen.BitBlt(0, 0, 96, 64, screen, 0, 0, SRCCOPY);

    // The same drawing printed into a memory context.
    CDC printed;
    printed.CreateCompatibleDC(screen);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(screen, 96, 64);
    HBITMAP oldPrinted = printed.SelectBitmap(bmp);
    // White is a colour DoPaint never uses, so a WM_PRINTCLIENT that draws nothing, or only part
    // of the area, shows up as differing pixels.
    printed.FillSolidRect(0, 0, 96, 64, RGB(255, 255, 255));
    w.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(printed.m_hDC), PRF_CLIENT);

    // All 96 * 64 = 6144 pixels are compared and counted, so a failure reports how far the two
    // pictures are apart instead of stopping at the first mismatch.
    int differing = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            if (fromScreen.GetPixel(x, y) != printed.GetPixel(x, y))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    // Two equal but wrong pictures would pass the comparison, so these probes pin the actual
    // colours: (20, 20) lies in the blue block and (90, 60) on the red ground.
    EXPECT_EQ(printed.GetPixel(20, 20), RGB(20, 40, 220));
    EXPECT_EQ(printed.GetPixel(90, 60), RGB(200, 30, 30));
    // Each memory context gets its original bitmap back before the CBitmap and CDC destructors
    // run, whatever their order.
    fromScreen.SelectBitmap(oldShown);
    printed.SelectBitmap(oldPrinted);
    w.DestroyWindow();
}

TEST(Gdi, RectanglePointAndSizeArithmetic)
{
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    // The centre is the mean of opposite edges: (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45.
    EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
    r.OffsetRect(5, -5);
    EXPECT_EQ(r, CRect(15, 15, 115, 65));
    // Deflating takes 5 off each of the four sides, so 100 by 50 becomes 90 by 40 and the
    // rectangle is now (20, 20, 110, 60).
    r.DeflateRect(5, 5);
    EXPECT_EQ(r.Size(), CSize(90, 40));
    // The left and top edges belong to a rectangle, the right and bottom edges do not: x = 20 is
    // inside, x = 110 is outside.
    EXPECT_TRUE(r.PtInRect(CPoint(20, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(110, 20)));
    CRect n(30, 40, 10, 20);
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(10, 20, 30, 40));
    // The low word carries -3 as 0xFFFD. The constructor must sign-extend it, or the point would
    // read 65533, as happens with mouse positions left of or above a window's origin.
    EXPECT_EQ(CPoint(MAKELPARAM(-3, 7)), CPoint(-3, 7));
}

// A window implementation over each wrapper superclasses the native class.
class EditImpl : public CWindowImpl<EditImpl, CEditT<CWindow>> {
public:
    // With an empty map every message falls through to the superclass procedure, so the control
    // keeps its native behaviour.
    BEGIN_MSG_MAP(EditImpl)
    END_MSG_MAP()
};
class UpDownImpl : public CWindowImpl<UpDownImpl, CUpDownCtrlT<CWindow>> {
public:
    BEGIN_MSG_MAP(UpDownImpl)
    END_MSG_MAP()
};
class ScrollImpl : public CWindowImpl<ScrollImpl, CScrollBarT<CWindow>> {
public:
    BEGIN_MSG_MAP(ScrollImpl)
    END_MSG_MAP()
};
class ButtonImpl : public CWindowImpl<ButtonImpl, CButtonT<CWindow>> {
public:
    BEGIN_MSG_MAP(ButtonImpl)
    END_MSG_MAP()
};

// Looks the class up by name with a null instance, the form used for classes the system provides,
// and returns the procedure registered for it. The tests compare it with the one a superclassing
// window saved.
template <class W>
WNDPROC NativeProcedure()
{
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    ::GetClassInfoEx(nullptr, W::GetWndClassName(), &wc);
    return wc.lpfnWndProc;
}

TEST(Controls, WrappersSuperclassTheNativeControls)
{
    // The up-down and tooltip classes come from the common controls library and must be registered
    // before a window can be made from them.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&icc));
    CWindow host;
    ASSERT_TRUE(host.Create(L"STATIC", nullptr, nullptr, L"host", WS_POPUP));

    EditImpl edit;
    RECT re = {0, 0, 120, 20};
    ASSERT_TRUE(edit.Create(host, re, L"abc", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL));
    EXPECT_EQ(edit.m_pfnSuperWindowProc, NativeProcedure<EditImpl>());
    // The selection runs from position 1 up to but not including 2, so only "b" is replaced and
    // "abc" becomes "aXYc".
    edit.SetSel(1, 2);
    edit.ReplaceSel(L"XY");
    wchar_t text[16] = {};
    edit.GetWindowText(text, 16);
    EXPECT_STREQ(text, L"aXYc");

    UpDownImpl spin;
    ASSERT_TRUE(spin.Create(host));
    EXPECT_EQ(spin.m_pfnSuperWindowProc, NativeProcedure<UpDownImpl>());
    // The range is set before the position because an up-down control clamps a position to its
    // current range.
    spin.SetRange32(-5, 500);
    spin.SetPos32(321);
    EXPECT_EQ(spin.GetPos32(), 321);
    int lo = 0, hi = 0;
    spin.GetRange32(lo, hi);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 500);

    ScrollImpl bar;
    ASSERT_TRUE(bar.Create(host, nullptr, nullptr, WS_CHILD | WS_VISIBLE | SBS_HORZ));
    EXPECT_EQ(bar.m_pfnSuperWindowProc, NativeProcedure<ScrollImpl>());
    bar.SetScrollRange(0, 50);
    bar.SetScrollPos(20);
    EXPECT_EQ(bar.GetScrollPos(), 20);

    ButtonImpl check;
    ASSERT_TRUE(check.Create(host, nullptr, L"c", WS_CHILD | BS_AUTOCHECKBOX));
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);

    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(host));
    EXPECT_TRUE(tip.AddTool(edit, L"tip text"));
    EXPECT_EQ(tip.GetToolCount(), 1);
    // CToolTipCtrl only wraps a handle and does not destroy the window when it goes out of scope,
    // so this is done by hand.
    tip.DestroyWindow();
    // The four child controls go down with their host. Their wrapper objects are still in scope at
    // the next check, so the slots must have been freed by window destruction and not by
    // destructors.
    host.DestroyWindow();
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
}

// A tree that draws its own items, fed by its parent's reflection.
class DrawnTree : public CWindowImpl<DrawnTree, CTreeViewCtrlT<CWindow>>, public CCustomDraw<DrawnTree> {
public:
    int m_prePaints = 0;
    std::vector<DWORD_PTR> m_itemsDrawn;
    // The tree handles its own custom draw after reflection, which is map 1 of CCustomDraw; map 0
    // is for a parent drawing on behalf of its children. Other reflected messages go to the
    // default reflection handler.
    BEGIN_MSG_MAP(DrawnTree)
    CHAIN_MSG_MAP_ALT(CCustomDraw<DrawnTree>, 1)
    DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()
    DWORD OnPrePaint(int, LPNMCUSTOMDRAW)
    {
        ++m_prePaints;
        // Item notifications are sent only if this stage asks for them; without this value
        // OnItemPrePaint would not run.
        return CDRF_NOTIFYITEMDRAW;
    }
    DWORD OnItemPrePaint(int, LPNMCUSTOMDRAW cd)
    {
        m_itemsDrawn.push_back(cd->lItemlParam);
        return CDRF_DODEFAULT;
    }
};

// The tree sends its custom draw notifications to its parent, so they reach DrawnTree only because
// this map sends them back.
class ReflectingParent : public CWindowImpl<ReflectingParent, CWindow, CWinTraits<WS_POPUP | WS_VISIBLE, 0>> {
public:
    BEGIN_MSG_MAP(ReflectingParent)
    REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};

TEST(Controls, CustomDrawReachesTheTreeByDrawStage)
{
    ReflectingParent parent;
    RECT rc = {300, 40, 500, 240};
    ASSERT_TRUE(parent.Create(nullptr, rc));
    DrawnTree tree;
    RECT rt = {0, 0, 200, 200};
    ASSERT_TRUE(tree.Create(parent, rt));
    for (int i = 1; i <= 3; ++i) {
        // Item data is 10, 20 and 30, and TVI_LAST keeps insertion order, so the order of painting
        // can be checked from the data alone.
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"item", 0, 0, 0, 0, i * 10, TVI_ROOT, TVI_LAST);
    }
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_EQ(tree.GetItemData(tree.GetRootItem()), 10u);
    tree.Invalidate();
    tree.UpdateWindow();
    PumpMessages();
    EXPECT_GE(tree.m_prePaints, 1);
    std::vector<DWORD_PTR> expected = {10, 20, 30};
    ASSERT_GE(tree.m_itemsDrawn.size(), 3u);
    // A further paint pass would append the same items again, so only the first three are
    // compared. The size assertion above keeps begin() + 3 within the vector.
    EXPECT_EQ(std::vector<DWORD_PTR>(tree.m_itemsDrawn.begin(), tree.m_itemsDrawn.begin() + 3), expected);
    parent.DestroyWindow();
}

// Two pages counting PSN_APPLY; the sheet drives itself from a timer.
struct PageTemplate {
    // Dialog templates must be aligned to 4 bytes. The zeros after the header double as the empty
    // menu, class and title entries, and a zero item count means no controls.
    alignas(4) WORD words[32] = {};
    PageTemplate()
    {
        auto* t = reinterpret_cast<DLGTEMPLATE*>(words);
        // DS_SETFONT is left out, so no font data has to follow the title.
        t->style = WS_CHILD | DS_CONTROL;
        t->cx = 150;
        t->cy = 80;
    }
};

class CountingPage : public CPropertyPageImpl<CountingPage> {
public:
    // The page header points into this member, so the template must live as long as the page, and
    // a copied page would still point at the original's template.
    PageTemplate m_template;
    int m_applies = 0;
    int m_activations = 0;
    explicit CountingPage(LPCTSTR title) : CPropertyPageImpl<CountingPage>(title)
    {
        // This flag makes the sheet read pResource as a template in memory instead of taking a
        // resource name.
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = reinterpret_cast<LPCDLGTEMPLATE>(m_template.words);
    }
    BEGIN_MSG_MAP(CountingPage)
    CHAIN_MSG_MAP(CPropertyPageImpl<CountingPage>)
    END_MSG_MAP()
    BOOL OnApply()
    {
        ++m_applies;
        return TRUE;
    }
    BOOL OnSetActive()
    {
        ++m_activations;
        return TRUE;
    }
};

class DrivenSheet : public CPropertySheetImpl<DrivenSheet> {
public:
    // Counts taken between Apply and OK. After the run both pages stand at 2, which alone could
    // not show which button delivered what.
    std::vector<int> m_appliesAfterApply;
    int m_step = 0;
    bool m_initialized = false;
    // Not owned. The test fills both entries before DoModal, as the timer dereferences them.
    CountingPage* m_pages[2] = {};

    explicit DrivenSheet(LPCTSTR title) : CPropertySheetImpl<DrivenSheet>(title) {}
    BEGIN_MSG_MAP(DrivenSheet)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    CHAIN_MSG_MAP(CPropertySheetImpl<DrivenSheet>)
    END_MSG_MAP()
    void OnSheetInitialized()
    {
        m_initialized = true;
        // DoModal blocks the test until the sheet closes, so the steps have to come from inside
        // its message loop.
        SetTimer(5, 20);
    }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&)
    {
        // One step per tick: what a step sets off can be processed before the next one looks at
        // the result.
        switch (m_step++) {
        case 0:
            // A sheet creates a page when it is first shown, and a page never created gets no
            // PSN_APPLY, so the second one is visited first.
            SetActivePage(1);  // both pages exist from here on
            SetActivePage(0);
            // Marking the page as changed enables the Apply button, which the next step presses.
            SetModified(GetActivePage());
            break;
        case 1: PressButton(PSBTN_APPLYNOW); break;
        case 2:
            m_appliesAfterApply = {m_pages[0]->m_applies, m_pages[1]->m_applies};
            // The timer stops before OK so that no further tick arrives while the sheet closes.
            KillTimer(5);
            PressButton(PSBTN_OK);
            break;
        default: break;
        }
        return 0;
    }
};

TEST(Sheet, ApplyThenOkDeliversApplyToBothPages)
{
    CountingPage first(L"First"), second(L"Second");
    DrivenSheet sheet(L"Sheet");
    sheet.m_pages[0] = &first;
    sheet.m_pages[1] = &second;
    EXPECT_TRUE(sheet.m_psh.dwFlags & PSH_USECALLBACK);
    EXPECT_TRUE(sheet.AddPage(first));
    EXPECT_TRUE(sheet.AddPage(second));
    EXPECT_EQ(sheet.GetPageCount(), 2);
    INT_PTR r = sheet.DoModal(nullptr);
    EXPECT_TRUE(sheet.m_initialized) << "subclassed at PSCB_INITIALIZED";
    EXPECT_GT(r, 0);
    EXPECT_EQ(sheet.m_appliesAfterApply, (std::vector<int>{1, 1}));
    // One apply from the Apply button and one from OK make 2 for each page.
    EXPECT_EQ(first.m_applies, 2);
    EXPECT_EQ(second.m_applies, 2);
    EXPECT_GE(second.m_activations, 1);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    EXPECT_EQ(sheet.m_psh.nPages, 0u);
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
}

// The hook types a path into the dialog and presses OK.
class ChoosingFileDialog : public CFileDialogImpl<ChoosingFileDialog> {
public:
    std::wstring m_choice;
    bool m_sawInitDone = false;
    // OFN_FILEMUSTEXIST makes the dialog refuse a path without a file behind it, so the caller
    // must pass an existing one.
    ChoosingFileDialog(const std::wstring& choice)
        : CFileDialogImpl<ChoosingFileDialog>(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                                              L"Image Files\0*.bmp;*.jpg;*.png;\0\0"),
          m_choice(choice)
    {}
    BEGIN_MSG_MAP(ChoosingFileDialog)
    CHAIN_MSG_MAP(CFileDialogImpl<ChoosingFileDialog>)
    END_MSG_MAP()
    void OnInitDone(LPOFNOTIFY)
    {
        m_sawInitDone = true;
        // The name field is cmb13 where the dialog uses a combo box and edt1 where it uses a plain
        // edit, so both are set. IDOK is then posted, not sent, so that initialisation finishes
        // before the dialog acts on it.
        SetControlText(cmb13, m_choice.c_str());
        SetControlText(edt1, m_choice.c_str());
        ::PostMessage(GetFileDialogWindow(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
};

TEST(FileDialog, ReturnsThePathItsHookChose)
{
    wchar_t dir[MAX_PATH] = {}, path[MAX_PATH] = {};
    ::GetTempPath(MAX_PATH, dir);
    ::GetTempFileName(dir, L"atl", 0, path);
    // GetTempFileName with 0 as its number also creates the file, which satisfies the must-exist
    // flag and is why the test deletes it at the end.
    ChoosingFileDialog dlg(path);
    EXPECT_EQ(dlg.m_ofn.Flags & OFN_ENABLEHOOK, static_cast<DWORD>(OFN_ENABLEHOOK));
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    EXPECT_TRUE(dlg.m_sawInitDone);
    EXPECT_EQ(::lstrcmpi(dlg.m_szFileName, path), 0)
        << "got " << std::string(dlg.m_szFileName, dlg.m_szFileName + lstrlen(dlg.m_szFileName));
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
    ::DeleteFile(path);
}

// The base class calls Navigate through the derived type, so this version replaces the real one
// and a click is counted without opening anything.
class RecordingLink : public CHyperLinkImpl<RecordingLink> {
public:
    int m_navigations = 0;
    BEGIN_MSG_MAP(RecordingLink)
    CHAIN_MSG_MAP(CHyperLinkImpl<RecordingLink>)
    END_MSG_MAP()
    bool Navigate()
    {
        ++m_navigations;
        return true;
    }
};

TEST(HyperLink, DrawsUnderlinedBlueOnButtonFaceAndNavigatesOnClick)
{
    CWindow host;
    ASSERT_TRUE(host.Create(L"STATIC", nullptr, nullptr, L"host", WS_POPUP));
    CWindow label;
    RECT rc = {0, 0, 200, 24};
    // Wide letters give plenty of solid strokes for the pixel count further down.
    ASSERT_TRUE(label.Create(L"STATIC", host, rc, L"MMMMMMMM", WS_CHILD | WS_VISIBLE, 0, 1000U));
    RecordingLink link;
    ASSERT_TRUE(link.SubclassWindow(label));
    link.SetHyperLink(L"https://example.invalid/support");
    EXPECT_STREQ(link.GetHyperLink(), L"https://example.invalid/support");
    LOGFONT lf = {};
    ::GetObject(link.m_hFontLink, sizeof(lf), &lf);
    EXPECT_TRUE(lf.lfUnderline);

    CClientDC screen(host);
    CDC mem;
    mem.CreateCompatibleDC(screen);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(screen, 200, 24);
    HBITMAP old = mem.SelectBitmap(bmp);
    // The host is never shown, so the link is drawn into a bitmap instead of being read from the
    // screen.
    link.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem.m_hDC), PRF_CLIENT);
    int blue = 0, face = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 200; ++x) {
            COLORREF c = mem.GetPixel(x, y);
            // Only pure blue counts; smoothed glyph edges have mixed colours and match neither
            // test.
            if (c == RGB(0, 0, 255))
                ++blue;
            if (c == ::GetSysColor(COLOR_BTNFACE))
                ++face;
        }
    }
    mem.SelectBitmap(old);
    EXPECT_GT(blue, 20);
    // Of 200 * 24 = 4800 pixels more than 2400 must show the button face colour, so text on a
    // wrong background fails.
    EXPECT_GT(face, 200 * 24 / 2);

    // A plain static control reports itself as transparent to the mouse, which would send clicks
    // to its parent.
    EXPECT_EQ(link.SendMessage(WM_NCHITTEST, 0, 0), HTCLIENT);
    link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_HAND));
    link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(link.m_navigations, 1);
    link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // x = 500 lies beyond the 200 wide label, so the press is abandoned and the count stays at 1.
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 5));  // released outside
    EXPECT_EQ(link.m_navigations, 1);
    host.DestroyWindow();
    EXPECT_EQ(link.m_hWnd, nullptr);
}

}  // namespace
