// Dialogs, message loops, the application module, frames and menu states.
#include <atlframe.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TestResources.h"

// These tests run real dialogs and frame windows on real message queues and check what reaches
// each handler. The application module is global: a test environment initialises it before the
// first test and terminates it after the last. TimedDialog closes itself through a timer, and
// TestFrame serves as window, message filter and idle handler at once. RunFrameOnce registers a
// loop for the calling thread, posts keys, lets the first idle call close the frame, and hands
// back what it saw. Several tests share one thread's queue, so a leftover WM_QUIT would end a
// later test's loop at once.
CAppModule _Module;

namespace {

class ModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { _Module.Init(nullptr, ::GetModuleHandle(nullptr)); }
    void TearDown() override { _Module.Term(); }
};
// Registration happens during static initialisation, so it is in place before the tests run.
// GoogleTest takes ownership of the object and deletes it.
const auto* const g_moduleEnv = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

// A dialog that closes itself from a timer with the code it was given.
class TimedDialog : public CDialogImpl<TimedDialog> {
public:
    // DoModal and Create find their dialog template through this ID; DoModalIndirect gets its
    // template from the caller instead.
    enum { IDD = IDD_TEST_DIALOG };
    int m_finals = 0;
    // Doubles as the dialog's result: what the creator passes in comes back through EndDialog.
    LPARAM m_initParam = 0;
    bool m_sawEdit = false;

    BEGIN_MSG_MAP(TimedDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        m_initParam = lParam;
        // Only the resource template contains the edit control, so this flag tells which of the
        // two templates built the dialog.
        m_sawEdit = GetDlgItem(IDC_TEST_EDIT) != nullptr;
        // WM_TIMER arrives only once messages are being pumped, so the dialog cannot close before
        // its loop is running.
        SetTimer(1, 10);
        return TRUE;
    }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&)
    {
        // A timer keeps firing until it is killed; a second tick could post a second IDOK.
        KillTimer(1);
        // Posting sends the command through the queue and the message map, as a button click
        // would.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        return 0;
    }
    LRESULT OnOk(WORD, WORD, HWND, BOOL&)
    {
        EndDialog(static_cast<int>(m_initParam));
        return 0;
    }
    void OnFinalMessage(HWND) override { ++m_finals; }
};

// An in-memory template: header, no menu, default class, a title.
struct MemoryTemplate {
    // A DLGTEMPLATE must start on a DWORD boundary, which WORD alone does not guarantee. The zero
    // fill leaves the control count at 0. In use are 9 words of header, 2 for menu and class and 7
    // for the title, 18 of 64.
    alignas(4) WORD words[64] = {};
    MemoryTemplate()
    {
        auto* t = reinterpret_cast<DLGTEMPLATE*>(words);
        // Without DS_SETFONT the title is the last field, and no font data is expected after it.
        t->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        t->cx = 120;
        t->cy = 60;
        // The header is packed to 18 bytes, so the variable part starts directly behind it with no
        // padding.
        WORD* p = reinterpret_cast<WORD*>(t + 1);
        *p++ = 0;  // menu
        *p++ = 0;  // class
        for (const wchar_t* s = L"Memory"; *s; ++s)
            *p++ = *s;
        *p++ = 0;
    }
    // Points into this object, which therefore has to outlive the call that creates the dialog.
    LPCDLGTEMPLATE get() const { return reinterpret_cast<LPCDLGTEMPLATE>(words); }
};

TEST(Dialog, ModalFromResourceFromMemoryAndThroughTheStartProcedure)
{
    TimedDialog fromResource;
    // The 7 travels as lParam into OnInitDialog, is kept in m_initParam, and returns through
    // EndDialog.
    EXPECT_EQ(fromResource.DoModal(nullptr, 7), 7);
    EXPECT_TRUE(fromResource.m_sawEdit);
    EXPECT_EQ(fromResource.m_finals, 1);
    EXPECT_EQ(fromResource.m_hWnd, nullptr);

    MemoryTemplate tmpl;
    TimedDialog fromMemory;
    EXPECT_EQ(fromMemory.DoModalIndirect(tmpl.get(), nullptr, 9), 9);
    EXPECT_FALSE(fromMemory.m_sawEdit);
    EXPECT_EQ(fromMemory.m_finals, 1);

    // A caller that runs the dialog box itself registers the object first.
    TimedDialog byHand;
    // StartDialogProc is static and receives no object pointer. It takes the object from the list
    // that PrepareCreate adds to, so the call has to come before the dialog box is created.
    ASSERT_TRUE(byHand.PrepareCreate());
    INT_PTR r =
        ::DialogBoxIndirectParamW(::GetModuleHandle(nullptr), tmpl.get(), nullptr, TimedDialog::StartDialogProc, 11);
    EXPECT_EQ(r, 11);
    EXPECT_EQ(byHand.m_finals, 1);
    // The start procedure must have taken its entry off the list, and each destroyed dialog must
    // have given its thunk back.
    EXPECT_EQ(_AtlWinModule.m_pCreateWndList, nullptr);
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
}

TEST(Dialog, ModelessClosesThroughDestroyWindow)
{
    TimedDialog modeless;
    HWND h = modeless.Create(nullptr, 3);
    ASSERT_NE(h, nullptr);
    // WM_INITDIALOG is sent during Create, so the value is already there before the loop starts.
    EXPECT_EQ(modeless.m_initParam, 3);
    MSG msg;
    // The handle is tested first: once the window is gone, GetMessage could block for ever on an
    // empty queue.
    while (modeless.m_hWnd && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (!::IsDialogMessage(h, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(modeless.m_finals, 1);
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
}

// A frame with a client window, accelerators, a filter and an idle handler.
class TestFrame : public CFrameWindowImpl<TestFrame>,
                  public CUpdateUI<TestFrame>,
                  public CMessageFilter,
                  public CIdleHandler {
public:
    // One resource ID covers the frame's menu and accelerator table, which CreateEx loads.
    DECLARE_FRAME_WND_CLASS(nullptr, IDR_TEST_FRAME)

    CWindow m_client;
    std::vector<WPARAM> m_keys;
    int m_accelCommands = 0;
    int m_idleCalls = 0;
    bool m_consumeF2 = true;
    bool m_closeOnIdle = false;

    // UPDUI_MENUPOPUP items get their state when their popup is about to open, through the
    // CUpdateUI chain in the message map.
    BEGIN_UPDATE_UI_MAP(TestFrame)
    UPDATE_ELEMENT(ID_ITEM_ENABLE, UPDUI_MENUPOPUP)
    UPDATE_ELEMENT(ID_ITEM_CHECK, UPDUI_MENUPOPUP)
    UPDATE_ELEMENT(ID_ITEM_DISABLE, UPDUI_MENUPOPUP)
    END_UPDATE_UI_MAP()

    BEGIN_MSG_MAP(TestFrame)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    COMMAND_ID_HANDLER(ID_TEST_ACCEL, OnAccel)
    CHAIN_MSG_MAP(CUpdateUI<TestFrame>)
    CHAIN_MSG_MAP(CFrameWindowImpl<TestFrame>)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&)
    {
        // The frame sizes whatever window m_hWndClient names to fill its client area; RunFrameOnce
        // checks the fit.
        m_hWndClient = m_client.Create(L"STATIC", m_hWnd, nullptr, L"client", WS_CHILD | WS_VISIBLE);
        return 0;
    }
    LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        m_keys.push_back(wParam);
        return 0;
    }
    LRESULT OnAccel(WORD, WORD, HWND, BOOL&)
    {
        ++m_accelCommands;
        return 0;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Returning TRUE swallows the message, so F2 never reaches OnKeyDown.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F2 && m_consumeF2)
            return TRUE;
        // The base class translates accelerators. Without this call F5 would arrive as a plain key
        // and OnAccel would not run.
        return CFrameWindowImpl<TestFrame>::PreTranslateMessage(pMsg);
    }
    // The counter is compared before it is incremented, so only the call that finds 0 can post
    // WM_CLOSE. The flag must therefore be set before the loop first goes idle. FALSE asks for no
    // further idle calls.
    BOOL OnIdle() override
    {
        // The queue has emptied: the first time, close.
        if (m_idleCalls++ == 0 && m_closeOnIdle)
            PostMessage(WM_CLOSE);
        return FALSE;
    }
};

// Runs one frame on the calling thread with its own loop; returns Run's result.
struct FrameRun {
    // Stays -1 if the frame could not be created, which differs from the expected quit value of 1.
    int result = -1;
    int idleCalls = 0;
    std::vector<WPARAM> keys;
    int accelCommands = 0;
    bool ownLoop = false;
    bool layoutFits = false;
};

FrameRun RunFrameOnce()
{
    FrameRun out;
    CMessageLoop loop;
    _Module.AddMessageLoop(&loop);
    out.ownLoop = _Module.GetMessageLoop() == &loop;
    {
        TestFrame frame;
        RECT rc = {0, 0, 400, 300};
        if (frame.CreateEx(nullptr, rc)) {
            // The loop keeps plain pointers to the frame and they are not removed, so it must not
            // pump again once the frame's scope has ended.
            loop.AddMessageFilter(&frame);
            loop.AddIdleHandler(&frame);
            frame.ShowWindow(SW_SHOWNOACTIVATE);
            // The new size differs from the 400 x 300 at creation, which forces a WM_SIZE and a
            // fresh layout. Both are done when the call returns, so the rectangles can be read
            // without pumping.
            frame.SetWindowPos(nullptr, 0, 0, 500, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RECT client, inner;
            frame.GetClientRect(&client);
            ::GetWindowRect(frame.m_hWndClient, &inner);
            // GetWindowRect gives screen coordinates; they have to become the frame's client
            // coordinates before the two rectangles can be compared.
            frame.ScreenToClient(&inner);
            out.layoutFits = ::EqualRect(&client, &inner) != 0;
            // All three keys are queued before Run starts. Idle handlers run only on an empty
            // queue, so the close cannot overtake the keys.
            frame.PostMessage(WM_KEYDOWN, VK_F2);
            frame.PostMessage(WM_KEYDOWN, VK_F3);
            frame.PostMessage(WM_KEYDOWN, VK_F5);  // the accelerator
            frame.m_closeOnIdle = true;
            out.result = loop.Run();
            // The results are copied out here because the frame is destroyed at the end of this
            // block.
            out.idleCalls = frame.m_idleCalls;
            out.keys = frame.m_keys;
            out.accelCommands = frame.m_accelCommands;
        }
    }
    // Loops are registered by thread, so this must run on the thread that added it, before the
    // local loop goes out of scope.
    _Module.RemoveMessageLoop();
    return out;
}

TEST(Loop, FiltersIdleHandlersAndTheQuitValueOfATopLevelFrame)
{
    FrameRun run = RunFrameOnce();
    EXPECT_TRUE(run.ownLoop);
    EXPECT_TRUE(run.layoutFits);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.keys, std::vector<WPARAM>{VK_F3}) << "F2 consumed by the filter, F5 became a command";
    EXPECT_EQ(run.accelCommands, 1);
    EXPECT_GE(run.idleCalls, 1);
    EXPECT_EQ(_Module.GetMessageLoop(), nullptr);
}

TEST(Loop, TwoThreadsRunLoopsOfTheirOwn)
{
    FrameRun runs[2];
    // Each thread has its own message queue, so one frame's WM_QUIT cannot end the other's loop.
    // The threads write separate elements, read only after both joins.
    std::thread a([&] { runs[0] = RunFrameOnce(); });
    std::thread b([&] { runs[1] = RunFrameOnce(); });
    a.join();
    b.join();
    for (const FrameRun& r : runs) {
        EXPECT_TRUE(r.ownLoop);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.accelCommands, 1);
    }
}

TEST(Loop, AChildFramePostsNoQuit)
{
    class ChildFrame : public CFrameWindowImpl<ChildFrame, CWindow, CControlWinTraits>{
        public : BEGIN_MSG_MAP(ChildFrame) CHAIN_MSG_MAP(CFrameWindowImpl<ChildFrame, CWindow, CControlWinTraits>)
            END_MSG_MAP()
    } child;
    ASSERT_TRUE(child.Create(HWND_MESSAGE));
    child.DestroyWindow();
    MSG msg;
    // PM_REMOVE also takes out a quit that was posted by mistake, so that it fails this test and
    // not a later one.
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    class Popup : public CFrameWindowImpl<Popup, CWindow, CWinTraits<WS_POPUP, 0>>{
        public : BEGIN_MSG_MAP(Popup) CHAIN_MSG_MAP(CFrameWindowImpl<Popup, CWindow, CWinTraits<WS_POPUP, 0>>)
            END_MSG_MAP()
    } popup;
    ASSERT_TRUE(popup.Create(nullptr));
    popup.DestroyWindow();
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(Loop, TheModuleKeepsOneLoopPerThread)
{
    CMessageLoop first, second;
    EXPECT_TRUE(_Module.AddMessageLoop(&first));
    EXPECT_FALSE(_Module.AddMessageLoop(&second));
    DWORD mainThread = ::GetCurrentThreadId();
    CMessageLoop* seenFromOther = nullptr;
    // Starts as a non-null marker, so the null expected below can only come from the lookup.
    CMessageLoop* otherOwn = reinterpret_cast<CMessageLoop*>(1);
    std::thread t([&] {
        seenFromOther = _Module.GetMessageLoop(mainThread);
        otherOwn = _Module.GetMessageLoop();
    });
    t.join();
    EXPECT_EQ(seenFromOther, &first);
    EXPECT_EQ(otherOwn, nullptr);
    EXPECT_TRUE(_Module.RemoveMessageLoop());
    EXPECT_FALSE(_Module.RemoveMessageLoop());
}

// Reads the item states while the popup is open, then closes it.
HMENU g_openPopup = nullptr;
// Slots hold the enabled, checked and disabled item in that order. They are globals because a
// timer callback receives no pointer of the caller's.
UINT g_statesSeen[3] = {};
bool g_timerRan = false;

// Runs inside TrackPopupMenu, whose own loop dispatches the timer message. EndMenu then makes that
// blocked call return.
void CALLBACK ReadMenuAndClose(HWND hWnd, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(hWnd, id);
    g_timerRan = true;
    g_statesSeen[0] = ::GetMenuState(g_openPopup, ID_ITEM_ENABLE, MF_BYCOMMAND);
    g_statesSeen[1] = ::GetMenuState(g_openPopup, ID_ITEM_CHECK, MF_BYCOMMAND);
    g_statesSeen[2] = ::GetMenuState(g_openPopup, ID_ITEM_DISABLE, MF_BYCOMMAND);
    ::EndMenu();
}

TEST(UpdateUI, StatesShowInTheOpenedPopup)
{
    TestFrame frame;
    RECT rc = {0, 0, 300, 200};
    ASSERT_TRUE(frame.CreateEx(nullptr, rc));
    frame.ShowWindow(SW_SHOW);
    frame.SetForegroundWindow();
    g_openPopup = ::GetSubMenu(frame.GetMenu(), 0);
    ASSERT_NE(g_openPopup, nullptr);
    // The menu starts with everything enabled; the states come from the frame.
    ::EnableMenuItem(g_openPopup, ID_ITEM_ENABLE, MF_BYCOMMAND | MF_GRAYED);
    // The item was greyed by hand just above, so finding it enabled proves that the frame's state
    // was applied on opening.
    frame.UIEnable(ID_ITEM_ENABLE, TRUE);
    frame.UISetCheck(ID_ITEM_CHECK, 1);
    frame.UIEnable(ID_ITEM_DISABLE, FALSE);
    EXPECT_FALSE(frame.UIEnable(9999, FALSE));

    ::SetTimer(frame, 77, 50, ReadMenuAndClose);
    ::TrackPopupMenu(g_openPopup, TPM_LEFTALIGN | TPM_RETURNCMD, 10, 10, 0, frame, nullptr);
    ASSERT_TRUE(g_timerRan);
    // MF_GRAYED is 1 and MF_CHECKED is 8. For a missing item GetMenuState returns all bits set,
    // which masks to 9 and fails each of the three checks.
    EXPECT_EQ(g_statesSeen[0] & (MF_GRAYED | MF_CHECKED), 0u);
    EXPECT_EQ(g_statesSeen[1] & (MF_GRAYED | MF_CHECKED), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(g_statesSeen[2] & (MF_GRAYED | MF_CHECKED), static_cast<UINT>(MF_GRAYED));
    frame.DestroyWindow();
    MSG msg;
    ::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the frame's quit
}

}  // namespace

namespace {

class CountingFilter : public CMessageFilter {
public:
    int seen = 0;
    // When null, the filter only counts; when set, it removes itself and alsoRemove during the
    // call.
    CMessageLoop* loop = nullptr;
    CMessageFilter* alsoRemove = nullptr;
    BOOL PreTranslateMessage(MSG*) override
    {
        ++seen;
        if (loop) {
            loop->RemoveMessageFilter(this);
            loop->RemoveMessageFilter(alsoRemove);
        }
        return FALSE;
    }
};

TEST(Loop, AFilterMayRemoveFiltersWhileTheyRun)
{
    CMessageLoop loop;
    CountingFilter first, second;
    second.loop = &loop;
    second.alsoRemove = &first;
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&second);  // runs first, removes both
    MSG msg = {};
    // The newest filter runs first and empties the list while the loop is still walking it. The
    // walk must notice that and neither call the first filter nor read past the end.
    EXPECT_FALSE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ(second.seen, 1);
    EXPECT_EQ(first.seen, 0);
    EXPECT_TRUE(loop.m_aMsgFilter.empty());
}

}  // namespace
