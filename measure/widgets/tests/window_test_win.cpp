// Skinned windows: settings from the skin, child controls by class, layout.
#include "widgets_test_util_win.h"

#include "Qeno/QenoFactory.h"
#include "Qeno/QenoWindow.h"

using qeno_test::SkinXml;

namespace {

// The order of Host's children matters: tests fetch them by index, and After is placed relative to
// Right, the one before it. Top exists both under Host and at the top level, with different
// positions, to show which one a lookup picks.
const std::string kWindows =
    SkinXml("<Colors><Back Red='10' Green='20' Blue='30'/><Fore Red='200' Green='210' Blue='220'/></Colors>"
            "<Fonts><Big FamilyName='Tahoma' Height='20' Weight='700'/>"
            "<Long FamilyName='ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij' Height='9'/></Fonts>"
            "<Text><Hello Text='Hello there'/><Tip Text='A tip'/></Text>"
            "<Images><Arrow File='Arrow.png'/></Images>"
            "<Windows>"
            "<Host Class='WINDOW' Width='300' Height='200' ClBkGround='Back' ClText='Fore' Font='Big' Text='Hello'>"
            "  <Fixed Class='WINDOW' CommandID='10' X='3' Y='4' Width='20' Height='10' Pic='Arrow' ToolTip='Tip'/>"
            "  <Right Class='WINDOW' CommandID='11' Align='ALIGN_PARENT_RIGHT' X='10' Width='50' Height='10'/>"
            "  <After Class='WINDOW' CommandID='13' Align='OFFSET_PRE_RIGHT|OFFSET_PRE_TOP' X='4' Y='6' Width='20'"
            "         Height='10'/>"
            "  <Stretch Class='WINDOW' CommandID='16' Align='ALIGN_PARENT_LEFT|ALIGN_PARENT_WIDTH|ALIGN_PARENT_BOTTOM'"
            "           X='0xA0005' Y='3' Height='8'/>"
            "  <Shared Class='Window' CommandID='10' X='1' Y='1'/>"
            "  <Listed Class='LISTBOX' CommandID='14' X='1'/>"
            "  <NoClass CommandID='15' X='1'/>"
            "  <Twin Class='WINDOW' X='5' Y='6'/>"
            "  <Twin Class='WINDOW' X='99' Y='99'/>"
            "  <Lower Class='window' Style='ws_child' X='0' Y='0'/>"
            "  <Top Class='WINDOW' X='7' Y='7' Transparent='TRUE' Font='Long'/>"
            "</Host>"
            "<Narrow Class='WINDOW' Width='100' Height='50'>"
            "  <Center Class='WINDOW' Align='ALIGN_PARENT_HCENTER' X='0' Width='51' Height='10'/>"
            "</Narrow>"
            "<Top Class='WINDOW' X='70' Y='70'/>"
            "<Plain Class='WINDOW' X='1' Y='2'/>"
            "<Bare Class='WINDOW'/>"
            "</Windows>");

// Gives each test a freshly loaded skin and a hidden 400x300 parent. Tests keep their windows as
// locals, so those objects are gone before TearDown destroys the frame and releases the skin.
class SkinnedWindow : public qeno_test::WidgetTest {
protected:
    void SetUp() override
    {
        // The picture's data is plain text, not an image; the tests check only the file name it is
        // bound to.
        LoadSkin("windows.zip", {{"Skin.xml", kWindows}, {"Arrow.png", "not needed by the base"}});
        // Hidden: under Wine without a window manager destroying a shown
        // top-level window takes about two seconds.
        m_frame = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
    }
    void TearDown() override
    {
        ::DestroyWindow(m_frame);
        WidgetTest::TearDown();
    }
    // The window's rectangle in its parent's client coordinates.
    static RECT Placed(const QenoWindowBase* window)
    {
        // Starts in screen coordinates; the RECT is then mapped as two points, its top left and
        // bottom right corners.
        RECT rc;
        ::GetWindowRect(window->m_hWnd, &rc);
        ::MapWindowPoints(nullptr, ::GetParent(window->m_hWnd), reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    HWND m_frame = nullptr;
};

// Takes width and height rather than right and bottom, so expectations read like the skin's
// attributes.
void ExpectRect(const RECT& rc, int x, int y, int w, int h)
{
    EXPECT_EQ(rc.left, x);
    EXPECT_EQ(rc.top, y);
    EXPECT_EQ(rc.right - rc.left, w);
    EXPECT_EQ(rc.bottom - rc.top, h);
}

TEST_F(SkinnedWindow, TakesItsSettingsFromTheSkin)
{
    QenoWindow host;
    // Lower case on purpose: the description is called Host, and names match without regard to
    // case.
    ASSERT_NE(host.Create(nullptr, m_frame, nullptr, L"host"), nullptr);
    // The attribute Text='Hello' is a key into the Text section, which holds the string expected
    // here.
    EXPECT_STREQ(host.GetText(), L"Hello there");
    wchar_t title[64] = {};
    ::GetWindowTextW(host.m_hWnd, title, 64);
    EXPECT_STREQ(title, L"Hello there");
    // Decimal 10, 20, 30 are 0A, 14, 1E, below an opaque alpha of FF.
    EXPECT_EQ(host.GetBackgroundColor(), 0xFF0A141Eu);
    EXPECT_EQ(host.GetTextColor(), 0xFFC8D2DCu);
    EXPECT_EQ(host.GetLogFont().lfHeight, 20);
    EXPECT_EQ(host.GetLogFont().lfWeight, 700);
    EXPECT_STREQ(host.GetLogFont().lfFaceName, L"Tahoma");
    // Host has no Style attribute, so these bits come from the default style.
    EXPECT_EQ(host.GetStyle() & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));

    QenoWindowBase* fixed = host.FindControl(10);
    ASSERT_NE(fixed, nullptr);
    EXPECT_STREQ(fixed->GetDescription()->GetName(), L"Fixed");
    EXPECT_STREQ(fixed->GetToolTip(), L"A tip");
    // Pic='Arrow' names an entry of the Images section, and that entry names the file.
    ASSERT_NE(fixed->GetPicture(), nullptr);
    EXPECT_STREQ(fixed->GetPicture()->GetFile(), L"Arrow.png");
    EXPECT_EQ(::GetDlgCtrlID(fixed->m_hWnd), 10);
    // Fonts and colours come down from the skinned parent.
    EXPECT_EQ(fixed->GetLogFont().lfHeight, 20);
    EXPECT_STREQ(fixed->GetLogFont().lfFaceName, L"Tahoma");
    EXPECT_EQ(fixed->GetBackgroundColor(), 0xFF0A141Eu);

    // A family name longer than the record holds is cut, not overflowed.
    QenoWindowBase* top = host.FindControlByName(L"TOP");
    ASSERT_NE(top, nullptr);
    // The skin's name has 36 letters, while lfFaceName has room for 32 characters including the
    // terminator, so 31 remain.
    EXPECT_EQ(std::wcslen(top->GetLogFont().lfFaceName), 31u);
    EXPECT_TRUE(top->IsTransparent());

    QenoWindow plain;
    ASSERT_NE(plain.Create(nullptr, m_frame, nullptr, L"Plain"), nullptr);
    // Plain names no font, colour or size and has no skinned parent to inherit from, so the
    // built-in defaults show: height 12, opaque black, 64x64.
    EXPECT_EQ(plain.GetLogFont().lfHeight, 12);
    EXPECT_STREQ(plain.GetLogFont().lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(plain.GetBackgroundColor(), 0xFF000000u);
    ExpectRect(Placed(&plain), 1, 2, 64, 64);

    // Under a parent bound to no description the whole skin is searched.
    QenoWindowBase unbound;
    QenoWindowBase child;
    EXPECT_TRUE(child.LoadSkin(&unbound, L"Plain"));
    // The parent is recorded by LoadSkin itself, although neither object has a window yet.
    EXPECT_EQ(child.GetParentWindow(), &unbound);
    // Only top-level descriptions are searched by identifier: 10 is a child's.
    EXPECT_FALSE(child.LoadSkinByCommandId(&unbound, 10));

    QenoWindow bare, none;
    // Bare lacks the X and Y that Plain has, and Nothing is not in the skin at all; both make
    // Create return null.
    EXPECT_EQ(bare.Create(nullptr, m_frame, nullptr, L"Bare"), nullptr);
    EXPECT_EQ(none.Create(nullptr, m_frame, nullptr, L"Nothing"), nullptr);
}

TEST_F(SkinnedWindow, FactoryMakesControlsByClass)
{
    EXPECT_EQ(QenoLookupControlClass(L"button"), QenoControlClass::Button);
    EXPECT_EQ(QenoLookupControlClass(L"Button"), QenoControlClass::Button);
    EXPECT_EQ(QenoLookupControlClass(L"BUTTON"), QenoControlClass::Button);
    // Edit controls go by the short name "edt" in a skin.
    EXPECT_EQ(QenoLookupControlClass(L"edt"), QenoControlClass::Edit);
    // The whole word has to match; a known name with more letters after it gives None, as does a
    // null pointer.
    EXPECT_EQ(QenoLookupControlClass(L"BUTTONS"), QenoControlClass::None);
    EXPECT_EQ(QenoLookupControlClass(nullptr), QenoControlClass::None);

    QenoWindow host;
    ASSERT_NE(host.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
    // No LISTBOX control and none for a description without a class.
    EXPECT_EQ(host.GetControlCount(), 9);
    EXPECT_EQ(host.FindControl(14), nullptr);
    EXPECT_EQ(host.FindControl(15), nullptr);
    // Fixed and Shared both carry identifier 10; the search returns the earlier one, and Shared is
    // still reachable by its index 4.
    EXPECT_EQ(host.FindControl(10), host.GetControl(0));
    EXPECT_EQ(host.GetControl(4)->GetCommandId(), 10);

    // Same-named siblings both take the first one's attributes.
    QenoWindowBase* first = host.GetControl(5);
    QenoWindowBase* second = host.GetControl(6);
    EXPECT_EQ(first->GetDescription(), second->GetDescription());
    // The second Twin asks for 99, 99 yet lands at 5, 6; the 64x64 is the default size.
    ExpectRect(Placed(second), 5, 6, 64, 64);
    EXPECT_EQ(first->GetCommandId(), 0);

    // A style that parses to nothing falls back to the template's default.
    QenoWindowBase* lower = host.FindControlByName(L"Lower");
    ASSERT_NE(lower, nullptr);
    // Style names are case-sensitive, unlike class names, so 'ws_child' adds no bits.
    EXPECT_EQ(lower->GetSkinStyle(), 0u);
    // The mask keeps the general window styles: 0x56000000 is WS_CHILD, WS_VISIBLE,
    // WS_CLIPSIBLINGS and WS_CLIPCHILDREN together.
    EXPECT_EQ(lower->GetStyle() & 0xFFFF0000u, 0x56000000u);

    // A child description is found under its parent before the skin's.
    ExpectRect(Placed(host.FindControlByName(L"Top")), 7, 7, 64, 64);
}

TEST_F(SkinnedWindow, LaysOutControlsByTheirAlignment)
{
    QenoWindow host;
    ASSERT_NE(host.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
    // Layout depends on the parent's client size, so the host is given a known one before
    // positions are checked.
    host.MoveWindow(0, 0, 300, 200);
    ExpectRect(Placed(host.FindControl(10)), 3, 4, 20, 10);
    // For a right-aligned control X is the distance from the right edge: 300 - 50 - 10 = 240.
    ExpectRect(Placed(host.FindControl(11)), 240, 0, 50, 10);
    // Measured from the control before it: 4 past Right's right edge at 290 gives 294, and 6 below
    // its top. The result runs past the host's width of 300 and is not pulled back.
    ExpectRect(Placed(host.FindControl(13)), 240 + 50 + 4, 0 + 6, 20, 10);
    // Low word 5 from the left, high word 10 kept free on the right.
    ExpectRect(Placed(host.FindControl(16)), 5, 200 - 8 - 3, 300 - 5 - 10, 8);

    // A second size shows that positions are worked out anew from the current client area: Right
    // moves to 250 - 50 - 10 = 190, and Stretch shrinks from 285 to 235.
    host.MoveWindow(0, 0, 250, 120);
    ExpectRect(Placed(host.FindControl(11)), 190, 0, 50, 10);
    ExpectRect(Placed(host.FindControl(16)), 5, 120 - 8 - 3, 250 - 5 - 10, 8);

    QenoWindow narrow;
    ASSERT_NE(narrow.Create(nullptr, m_frame, nullptr, L"Narrow"), nullptr);
    narrow.MoveWindow(0, 0, 100, 50);
    // Half of the spare 100 - 51 = 49 is 24.5, cut to 24.
    ExpectRect(Placed(narrow.GetControl(0)), 24, 0, 51, 10);
}

TEST_F(SkinnedWindow, PaintsTheBackgroundAndTransparentChildren)
{
    QenoWindow host;
    ASSERT_NE(host.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
    host.MoveWindow(0, 0, 300, 200);
    QenoBackBuffer* buffer = host.GetBackBuffer(false);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetWidth(), 300);
    EXPECT_EQ(buffer->GetHeight(), 200);
    // This point lies clear of all of Host's children, so it shows the Back colour alone.
    EXPECT_EQ(::GetPixel(buffer->GetDC(), 150, 100), RGB(10, 20, 30));

    // The transparent child shows what its parent painted under it.
    QenoWindowBase* top = host.FindControlByName(L"Top");
    // Matches the child's default 64x64 size. The message below carries this buffer's DC in
    // wParam, so the child paints here instead of on the screen.
    QenoBackBuffer own(top->m_hWnd, 64, 64);
    ::SendMessageW(top->m_hWnd, WM_PAINT, reinterpret_cast<WPARAM>(own.GetDC()), 0);
    EXPECT_EQ(::GetPixel(own.GetDC(), 10, 10), RGB(10, 20, 30));
}

// A control that answers the notifications its parent reflects to it.
class ReflectProbe : public QenoWindowImpl<ReflectProbe> {
public:
    int reflected = 0;
    // The probe's own handler stands before the chain entry, so it gets the reflected command
    // first; everything else goes on to the base class.
    BEGIN_MSG_MAP(ReflectProbe)
    MESSAGE_HANDLER(OCM_COMMAND, OnReflectedCommand)
    CHAIN_MSG_MAP(QenoWindowImpl<ReflectProbe>)
    END_MSG_MAP()
    LRESULT OnReflectedCommand(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        // WM_COMMAND carries the notification code in the high word and the control's identifier
        // in the low word.
        reflected = HIWORD(wParam);
        // The test expects this number back from its SendMessageW to the host, which shows that
        // the control's answer travels back to the sender.
        return 7;
    }
};

TEST_F(SkinnedWindow, ReflectsNotificationsToTheControl)
{
    QenoWindow host;
    ASSERT_NE(host.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
    // Declared after the host and therefore destroyed before it.
    ReflectProbe probe;
    // The last argument overrides the CommandID of 10 in the Fixed description, so the probe does
    // not clash with the control the host made from it.
    ASSERT_NE(probe.Create(&host, host.m_hWnd, nullptr, L"Fixed", 0, 0, 77), nullptr);
    EXPECT_EQ(probe.GetCommandId(), 77);
    EXPECT_EQ(
        ::SendMessageW(host.m_hWnd, WM_COMMAND, MAKEWPARAM(77, BN_CLICKED), reinterpret_cast<LPARAM>(probe.m_hWnd)), 7);
    EXPECT_EQ(probe.reflected, BN_CLICKED);
    // A reflected message the control leaves alone gets the default answer.
    QenoWindowBase* plain = host.FindControl(11);
    ::SendMessageW(host.m_hWnd, WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), reinterpret_cast<LPARAM>(plain->m_hWnd));
}

TEST_F(SkinnedWindow, CopyFromSharesTheControls)
{
    QenoWindow host;
    ASSERT_NE(host.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
    {
        QenoWindowBase copy;
        copy.CopyFrom(host);
        EXPECT_EQ(copy.GetControlCount(), host.GetControlCount());
        // The same pointer, not an equal control: the copy refers to the host's own children.
        EXPECT_EQ(copy.FindControl(11), host.FindControl(11));
        // Copying also makes the new object the background owner of the shared children.
        EXPECT_EQ(host.FindControl(11)->m_backgroundOwner, &copy);
        // Cleared before the copy's scope ends, so that its destructor has no window handle to act
        // on.
        copy.m_hWnd = nullptr;
    }
    // The copy went without deleting what it only shared.
    EXPECT_EQ(host.FindControl(11)->GetCommandId(), 11);
}

}  // namespace
