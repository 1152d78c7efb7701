// Windows, thunks, message maps, superclassing, subclassing and reflection.
#include <atlwin.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Handles what is already queued and never waits. The button test uses it to get creation-time
// messages out of the way before it clears its records.
void PumpMessages()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// Every handler writes its name; the table says which one must run.
std::wstring g_log;

// Stands in for the superclass procedure, so it receives whatever a map leaves unhandled. Only
// messages from WM_USER up are logged; WM_COMMAND and WM_NOTIFY lie below that, which is why their
// unhandled cases expect an empty log and 0. The 900 is a result no handler in the table gives.
LRESULT CALLBACK RecordingDefProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg >= WM_USER) {
        g_log += L"default;";
        return 900;
    }
    return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// Not a window itself: its maps are reached only through the chain entries of a class that derives
// from it. Entries after ALT_MSG_MAP(1) are searched only when map 1 is asked for.
class ChainBase {
public:
    BEGIN_MSG_MAP(ChainBase)
    MESSAGE_HANDLER(WM_USER + 21, OnChained)
    MESSAGE_HANDLER(WM_USER + 22, OnChainedPass)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_USER + 24, OnAlt)
    END_MSG_MAP()

    LRESULT OnChained(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_log += L"chain;";
        return 21;
    }
    LRESULT OnChainedPass(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        g_log += L"chainpass;";
        // Clearing the flag makes the search go on with the next entry, and this return value is
        // then dropped.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnAlt(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_log += L"alt;";
        return 24;
    }
};

// The same idea with a map held by a member object, so the chain entry has to name the member and
// not a base class.
class MemberMap {
public:
    BEGIN_MSG_MAP(MemberMap)
    MESSAGE_HANDLER(WM_USER + 23, OnMember)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_USER + 25, OnMemberAlt)
    END_MSG_MAP()
    LRESULT OnMember(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_log += L"member;";
        return 23;
    }
    LRESULT OnMemberAlt(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_log += L"memberalt;";
        return 25;
    }
};

// Its map is searched from top to bottom and the first handler that leaves bHandled set ends the
// search, so the order of the entries is part of what the test checks.
class MapWindow : public CWindowImpl<MapWindow, CWindow, CWinTraits<WS_POPUP, 0>>, public ChainBase {
public:
    MemberMap m_member;

    // WM_USER + 20 is listed twice so that the second handler runs once the first declines.
    // Messages 21 and 22 are declined here and go on to ChainBase. Map 1 of the member is chained
    // from the main map, while map 1 of ChainBase is chained only from this window's own map 1, so
    // 25 is found and 24 is not.
    BEGIN_MSG_MAP(MapWindow)
    MESSAGE_HANDLER(WM_USER + 1, OnMessage)
    MESSAGE_RANGE_HANDLER(WM_USER + 10, WM_USER + 12, OnRange)
    COMMAND_HANDLER(100, 5, OnCommandIdCode)
    COMMAND_ID_HANDLER(101, OnCommandId)
    COMMAND_CODE_HANDLER(7, OnCommandCode)
    NOTIFY_HANDLER(200, 9, OnNotifyIdCode)
    NOTIFY_ID_HANDLER(201, OnNotifyId)
    NOTIFY_CODE_HANDLER(11, OnNotifyCode)
    MESSAGE_HANDLER(WM_USER + 20, OnPass)
    MESSAGE_HANDLER(WM_USER + 20, OnSecond)
    MESSAGE_HANDLER(WM_USER + 21, OnPass)
    MESSAGE_HANDLER(WM_USER + 22, OnPass)
    CHAIN_MSG_MAP(ChainBase)
    CHAIN_MSG_MAP_MEMBER(m_member)
    CHAIN_MSG_MAP_ALT_MEMBER(m_member, 1)
    ALT_MSG_MAP(1)
    CHAIN_MSG_MAP_ALT(ChainBase, 1)
    END_MSG_MAP()

    LRESULT OnMessage(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_log += L"message;";
        return 1;
    }
    LRESULT OnRange(UINT uMsg, WPARAM, LPARAM, BOOL&)
    {
        g_log += L"range;";
        // Gives the offset back, so WM_USER + 11 yields 11 and shows that the handler received the
        // actual message and not the start of the range.
        return uMsg - WM_USER;
    }
    LRESULT OnCommandIdCode(WORD code, WORD id, HWND, BOOL&)
    {
        g_log += L"cmdidcode;";
        // Combines both arguments: id 100 and code 5 give 1005, and swapped arguments would give
        // 150.
        return id * 10 + code;
    }
    LRESULT OnCommandId(WORD, WORD id, HWND, BOOL&)
    {
        g_log += L"cmdid;";
        return id;
    }
    LRESULT OnCommandCode(WORD code, WORD, HWND, BOOL&)
    {
        g_log += L"cmdcode;";
        return code;
    }
    LRESULT OnNotifyIdCode(int, LPNMHDR h, BOOL&)
    {
        g_log += L"ntfidcode;";
        return static_cast<LRESULT>(h->idFrom);
    }
    LRESULT OnNotifyId(int, LPNMHDR h, BOOL&)
    {
        g_log += L"ntfid;";
        return static_cast<LRESULT>(h->idFrom);
    }
    LRESULT OnNotifyCode(int, LPNMHDR h, BOOL&)
    {
        g_log += L"ntfcode;";
        return h->code;
    }
    LRESULT OnPass(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        g_log += L"pass;";
        // Declining is what lets one message pass through several handlers, as in
        // "pass;chainpass;default;" for WM_USER + 22.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnSecond(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_log += L"second;";
        return 20;
    }
};

// One row is a message to send with the exact handler log and result it must produce. The two
// notify fields matter only for WM_NOTIFY.
struct MapCase {
    UINT msg;
    WPARAM wParam;
    UINT_PTR notifyId;  // WM_NOTIFY: the sender's id
    UINT notifyCode;
    const wchar_t* log;
    LRESULT result;
};

TEST(MessageMap, EachEntryKindAndTheFallThroughOrder)
{
    MapWindow w;
    ASSERT_TRUE(w.Create(nullptr));
    // Replaced only after creation, so the window is set up by its real procedure and everything
    // unhandled from here on goes to the recording one.
    w.m_pfnSuperWindowProc = RecordingDefProc;
    const MapCase cases[] = {
        {WM_USER + 1, 0, 0, 0, L"message;", 1},
        {WM_USER + 11, 0, 0, 0, L"range;", 11},
        {WM_USER + 13, 0, 0, 0, L"default;", 900},
        {WM_COMMAND, MAKEWPARAM(100, 5), 0, 0, L"cmdidcode;", 1005},
        {WM_COMMAND, MAKEWPARAM(100, 6), 0, 0, L"", 0},  // command goes to the default procedure
        {WM_COMMAND, MAKEWPARAM(101, 3), 0, 0, L"cmdid;", 101},
        {WM_COMMAND, MAKEWPARAM(55, 7), 0, 0, L"cmdcode;", 7},
        {WM_NOTIFY, 200, 200, 9, L"ntfidcode;", 200},
        {WM_NOTIFY, 200, 200, 10, L"", 0},
        {WM_NOTIFY, 201, 201, 4, L"ntfid;", 201},
        {WM_NOTIFY, 7, 7, 11, L"ntfcode;", 11},
        {WM_USER + 20, 0, 0, 0, L"pass;second;", 20},
        {WM_USER + 21, 0, 0, 0, L"pass;chain;", 21},
        {WM_USER + 22, 0, 0, 0, L"pass;chainpass;default;", 900},
        {WM_USER + 23, 0, 0, 0, L"member;", 23},
        {WM_USER + 24, 0, 0, 0, L"default;", 900},   // the alternate map is not selected
        {WM_USER + 25, 0, 0, 0, L"memberalt;", 25},  // selected by the chain entry
    };
    for (const MapCase& c : cases) {
        g_log.clear();
        // The header can live on the stack because SendMessage returns only after the handler is
        // done with it.
        NMHDR hdr = {w.m_hWnd, c.notifyId, c.notifyCode};
        LPARAM lParam = c.msg == WM_NOTIFY ? reinterpret_cast<LPARAM>(&hdr) : 0;
        LRESULT r = w.SendMessage(c.msg, c.wParam, lParam);
        EXPECT_EQ(g_log, c.log) << "message " << c.msg << " wParam " << c.wParam;
        EXPECT_EQ(r, c.result) << "message " << c.msg << " wParam " << c.wParam;
    }
    // The alternate map answers only when asked for by number.
    g_log.clear();
    LRESULT r = 0;
    // Calls the map directly with map number 1, which leads through the chain entry to
    // ChainBase::OnAlt.
    EXPECT_TRUE(w.ProcessWindowMessage(w.m_hWnd, WM_USER + 24, 0, 0, r, 1));
    EXPECT_EQ(r, 24);
    // WM_USER + 1 has an entry in the main map only, so map 1 reports it as unhandled and the log
    // still holds just "alt;".
    EXPECT_FALSE(w.ProcessWindowMessage(w.m_hWnd, WM_USER + 1, 0, 0, r, 1));
    EXPECT_EQ(g_log, L"alt;");
    w.DestroyWindow();
    EXPECT_EQ(w.m_hWnd, nullptr);
}

// Windows created and destroyed on two threads at once.
class CountedWindow : public CWindowImpl<CountedWindow, CWindow, CControlWinTraits> {
public:
    int m_finalCalls = 0;
    // Kept so the test can compare it with the handle the window had before it was destroyed.
    HWND m_finalHandle = nullptr;
    // OnWhoAmI answers with the address of the object it runs on, so a sender can tell whether the
    // thunk led to the right one.
    BEGIN_MSG_MAP(CountedWindow)
    MESSAGE_HANDLER(WM_USER + 5, OnWhoAmI)
    END_MSG_MAP()
    LRESULT OnWhoAmI(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(this); }
    void OnFinalMessage(HWND hWnd) override
    {
        ++m_finalCalls;
        m_finalHandle = hWnd;
    }
};

TEST(Thunks, TwoThreadsCreateAndDestroyWindowsOfOneClass)
{
    // Each thread makes 4 * 60 = 240 windows, with up to 120 alive across both threads at once.
    constexpr int kRounds = 4, kWindows = 60;
    // One list per thread, so neither needs a lock, and the checks are reported from the main
    // thread after the joins.
    std::vector<std::string> failures[2];
    auto work = [&](int t) {
        for (int round = 0; round < kRounds; ++round) {
            // The vector is built at its full size and never grows: a window's thunk holds the
            // address of its object, so an element must not move while its window exists.
            std::vector<CountedWindow> windows(kWindows);
            for (auto& w : windows) {
                // Windows belong to the thread that made them and only that thread can destroy
                // them, so creation, messages and destruction all stay inside this function.
                if (!w.Create(HWND_MESSAGE))
                    failures[t].push_back("create failed");
            }
            for (auto& w : windows) {
                if (w.SendMessage(WM_USER + 5) != reinterpret_cast<LRESULT>(&w))
                    failures[t].push_back("wrong object");
                // By now the class's initial procedure must have been swapped for this object's
                // own thunk.
                if (reinterpret_cast<WNDPROC>(::GetWindowLongPtr(w.m_hWnd, GWLP_WNDPROC)) != w.m_thunk.GetWNDPROC()) {
                    failures[t].push_back("procedure is not the thunk");
                }
            }
            for (auto& w : windows) {
                // The handle is saved first because the object's copy is null once the window is
                // gone.
                HWND h = w.m_hWnd;
                w.DestroyWindow();
                // There must be exactly one final call, with the old handle, and the object must
                // be detached afterwards.
                if (w.m_finalCalls != 1 || w.m_finalHandle != h || w.m_hWnd != nullptr) {
                    failures[t].push_back("final message");
                }
                if (w.m_thunk.IsAllocated())
                    failures[t].push_back("thunk kept after the window");
            }
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    // The streamed front() is evaluated only when the expectation fails, so it is never called on
    // an empty list.
    EXPECT_TRUE(failures[0].empty()) << failures[0].front();
    EXPECT_TRUE(failures[1].empty()) << failures[1].front();
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
    // With every slot free, the pages that held the thunks must have been given back as well.
    EXPECT_EQ(AtlThunkPagesInUse(), 0);
}

TEST(Thunks, FailedCreationLeavesNoRecordAndNoThunk)
{
    class Refuses : public CWindowImpl<Refuses> {
    public:
        int finals = 0;
        // Returning -1 from WM_CREATE makes Windows destroy the half-made window and the creation
        // call return null.
        BEGIN_MSG_MAP(Refuses)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        END_MSG_MAP()
        LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) { return -1; }
        void OnFinalMessage(HWND) override { ++finals; }
    } w;
    EXPECT_EQ(w.Create(HWND_MESSAGE), nullptr);
    // The window did exist for a moment, so its destruction still ends in one final message even
    // though Create failed.
    EXPECT_EQ(w.finals, 1);
    EXPECT_FALSE(w.m_thunk.IsAllocated());
    // This list passes the object from Create to the window's first message. An entry left behind
    // could be picked up by a later window on the same thread.
    EXPECT_EQ(_AtlWinModule.m_pCreateWndList, nullptr);
    // The same object can make a window afterwards.
    CountedWindow ok;
    EXPECT_NE(ok.Create(HWND_MESSAGE), nullptr);
    ok.DestroyWindow();
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
}

// A superclassed BUTTON that watches clicks and reflected notifications.
std::vector<UINT> g_buttonSaw;
// Pairs a message with the high word of its wParam, which for WM_COMMAND is the notification code.
std::vector<std::pair<UINT, WORD>> g_parentSaw;

class WatchingButton : public CWindowImpl<WatchingButton> {
public:
    DECLARE_WND_SUPERCLASS(L"LensmarkTestButton", L"BUTTON")
    BEGIN_MSG_MAP(WatchingButton)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnSeen)
    MESSAGE_HANDLER(OCM_COMMAND, OnSeen)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnReflectedDraw)
    END_MSG_MAP()
    LRESULT OnSeen(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled)
    {
        g_buttonSaw.push_back(uMsg);
        // Declining lets the native button procedure see the press as well; it would otherwise
        // never produce BN_CLICKED.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnReflectedDraw(UINT uMsg, WPARAM, LPARAM, BOOL&)
    {
        g_buttonSaw.push_back(uMsg);
        return TRUE;
    }
};

// Records every WM_COMMAND and WM_DRAWITEM it gets and, depending on m_reflect, either ends the
// message there or sends it back to the button that caused it.
class ButtonParent : public CWindowImpl<ButtonParent, CWindow, CWinTraits<WS_POPUP | WS_VISIBLE, 0>> {
public:
    bool m_reflect = false;
    BEGIN_MSG_MAP(ButtonParent)
    MESSAGE_HANDLER(WM_COMMAND, OnNotice)
    MESSAGE_HANDLER(WM_DRAWITEM, OnNotice)
    END_MSG_MAP()
    LRESULT OnNotice(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        // Recorded before any reflection, so the parent's list looks the same in both passes and
        // only the button's list differs.
        g_parentSaw.emplace_back(uMsg, HIWORD(wParam));
        if (m_reflect)
            return ReflectNotifications(uMsg, wParam, lParam, bHandled);
        return 0;
    }
};

TEST(Superclass, UnhandledClickReachesTheNativeButtonAndReflectionIsOptIn)
{
    // The first pass shows that a button sees no reflected messages unless its parent forwards
    // them, the second that it does once the parent opts in.
    for (bool reflect : {false, true}) {
        g_buttonSaw.clear();
        g_parentSaw.clear();
        ButtonParent parent;
        parent.m_reflect = reflect;
        RECT rc = {10, 10, 210, 110};
        ASSERT_TRUE(parent.Create(nullptr, rc));
        WatchingButton button;
        RECT rb = {0, 0, 80, 30};
        // BS_OWNERDRAW is what makes the button ask its parent to draw it, and so produces the
        // WM_DRAWITEM looked for below.
        ASSERT_TRUE(button.Create(parent, rb, L"Press", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 42U));
        EXPECT_NE(button.m_pfnSuperWindowProc, ::DefWindowProc);  // the native button procedure
        PumpMessages();
        // Creation and the first paint already leave entries, so both records start afresh and
        // hold only what the click and the repaint cause.
        g_buttonSaw.clear();
        g_parentSaw.clear();

        button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        // The release at (5, 5) is inside the 80 by 30 button, which the native procedure needs to
        // count it as a click.
        button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        button.Invalidate();
        button.UpdateWindow();
        PumpMessages();

        ASSERT_FALSE(g_buttonSaw.empty());
        // The press comes first because commands and drawing are only consequences of it.
        EXPECT_EQ(g_buttonSaw.front(), static_cast<UINT>(WM_LBUTTONDOWN));
        bool clicked = false, drawn = false;
        for (auto& p : g_parentSaw) {
            if (p.first == WM_COMMAND && p.second == BN_CLICKED)
                clicked = true;
            if (p.first == WM_DRAWITEM)
                drawn = true;
        }
        EXPECT_TRUE(clicked) << "BN_CLICKED at the parent";
        EXPECT_TRUE(drawn) << "WM_DRAWITEM at the parent";
        bool reflectedCommand = false, reflectedDraw = false;
        for (UINT m : g_buttonSaw) {
            // Reflection adds 0x2000 to the message number, so WM_COMMAND, 0x0111, comes back as
            // 0x2111.
            if (m == WM_COMMAND + 0x2000)
                reflectedCommand = true;
            if (m == WM_DRAWITEM + 0x2000)
                reflectedDraw = true;
        }
        EXPECT_EQ(reflectedCommand, reflect);
        EXPECT_EQ(reflectedDraw, reflect);
        parent.DestroyWindow();  // takes the button with it
        EXPECT_EQ(button.m_hWnd, nullptr);
    }
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
}

// Counts text changes and passes them on, so the native procedure still does the work.
class Watcher : public CWindowImpl<Watcher> {
public:
    int seen = 0;
    BEGIN_MSG_MAP(Watcher)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    END_MSG_MAP()
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        ++seen;
        bHandled = FALSE;
        return 0;
    }
};

TEST(Subclass, SubclassAndUnsubclassRestoreThePreviousProcedure)
{
    CWindow native;
    ASSERT_TRUE(native.Create(L"BUTTON", HWND_MESSAGE, nullptr, L"a", WS_CHILD));
    // Saved before subclassing, to show later that the same procedure is put back.
    LONG_PTR original = native.GetWindowLongPtr(GWLP_WNDPROC);
    Watcher w;
    ASSERT_TRUE(w.SubclassWindow(native));
    EXPECT_FALSE(w.SubclassWindow(native)) << "already attached";
    EXPECT_NE(native.GetWindowLongPtr(GWLP_WNDPROC), original);
    native.SetWindowText(L"b");
    wchar_t text[8] = {};
    native.GetWindowText(text, 8);
    EXPECT_EQ(w.seen, 1);
    EXPECT_STREQ(text, L"b") << "the native procedure still keeps the text";
    // Unsubclassing hands the handle back and leaves the window alive; only the link between
    // object and window ends.
    EXPECT_EQ(w.UnsubclassWindow(), native.m_hWnd);
    EXPECT_EQ(native.GetWindowLongPtr(GWLP_WNDPROC), original);
    EXPECT_EQ(w.m_hWnd, nullptr);
    native.SetWindowText(L"c");
    // The count stays at 1, so the text change after detaching no longer reached the watcher.
    EXPECT_EQ(w.seen, 1);
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);

    // A window destroyed while subclassed gets its procedure back on the way out.
    ASSERT_TRUE(w.SubclassWindow(native));
    native.DestroyWindow();
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);

    EXPECT_FALSE(w.SubclassWindow(nullptr));
}

}  // namespace

namespace {

// A class name of its own lets the test look up exactly this registration.
class NamedClassWindow : public CWindowImpl<NamedClassWindow> {
public:
    DECLARE_WND_CLASS(L"LensmarkTermProbe")
    BEGIN_MSG_MAP(NamedClassWindow)
    END_MSG_MAP()
};

TEST(WindowClass, TheModuleUnregistersItsClassesAtTheEnd)
{
    // Window classes are looked up per module instance, so the lookup must use the instance they
    // were registered with.
    HINSTANCE hInst = _AtlBaseModule.GetModuleInstance();
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    {
        NamedClassWindow w;
        ASSERT_TRUE(w.Create(HWND_MESSAGE));
        EXPECT_TRUE(::GetClassInfoEx(hInst, L"LensmarkTermProbe", &wc));
        // The window has to go before Term, since Windows refuses to unregister a class that still
        // has windows.
        w.DestroyWindow();
    }
    _AtlWinModule.Term();
    EXPECT_FALSE(::GetClassInfoEx(hInst, L"LensmarkTermProbe", &wc));
    // A cleared atom marks the class as unregistered. With a stale one the next Create would skip
    // registration and fail.
    EXPECT_EQ(NamedClassWindow::GetWndClassInfo().m_atom, 0);
    NamedClassWindow again;  // registers anew on next use
    EXPECT_TRUE(again.Create(HWND_MESSAGE));
    again.DestroyWindow();
}

}  // namespace

namespace {

TEST(Thunks, AnObjectThatGoesFirstLeavesItsWindowSafe)
{
    HWND h = nullptr;
    {
        CountedWindow w;
        // The window is deliberately not destroyed inside this block, so the object's destructor
        // runs while the window still exists.
        h = w.Create(HWND_MESSAGE);
        ASSERT_NE(h, nullptr);
    }
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
    // The destructor must have put the default procedure in place; the window would otherwise call
    // into a thunk that is already freed.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtr(h, GWLP_WNDPROC)), ::DefWindowProc);
    // CountedWindow answers this message with its own address, so 0 shows that no handler of the
    // dead object ran.
    EXPECT_EQ(::SendMessage(h, WM_USER + 5, 0, 0), 0) << "now the default procedure answers";
    // No object refers to the window any more, so the saved handle is the only way to destroy it.
    EXPECT_TRUE(::DestroyWindow(h));
}

}  // namespace

namespace {

// A class may put its own procedure in front of the map through the thunk.
class DoubleClickAsClick : public CWindowImpl<DoubleClickAsClick> {
public:
    int downs = 0;
    BEGIN_MSG_MAP(DoubleClickAsClick)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnDown)
    END_MSG_MAP()
    LRESULT OnDown(UINT, WPARAM, LPARAM, BOOL&)
    {
        ++downs;
        return 0;
    }
    // The thunk jumps to the procedure returned here, so this override is all it takes to put
    // OwnProc in front.
    WNDPROC GetWindowProc() override { return OwnProc; }
    static LRESULT CALLBACK OwnProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg == WM_LBUTTONDBLCLK)
            uMsg = WM_LBUTTONDOWN;
        // The thunk has replaced hWnd with the object's address. It is not a usable window handle
        // in this function and must be passed on unchanged, because WindowProc turns it back into
        // the object.
        return WindowProc(hWnd, uMsg, wParam, lParam);
    }
};

TEST(Thunks, AnOverriddenWindowProcedureSeesEveryMessageFirst)
{
    DoubleClickAsClick w;
    ASSERT_TRUE(w.Create(HWND_MESSAGE));
    w.SendMessage(WM_LBUTTONDOWN);
    w.SendMessage(WM_LBUTTONDBLCLK);
    // One real press and one double click rewritten as a press make 2, although the map has no
    // entry for double clicks.
    EXPECT_EQ(w.downs, 2);
    w.DestroyWindow();
    EXPECT_EQ(AtlThunkSlotsInUse(), 0);
}

}  // namespace
