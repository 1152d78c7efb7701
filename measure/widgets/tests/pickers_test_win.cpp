// The picker buttons and their popups, driven by a script of steps that a
// thread timer runs while the popup's own message loop is going; and the
// colour swatch button.
#include "widgets_test_util_win.h"

#include "Qeno/QenoPickers.h"

#include <functional>
#include <memory>
#include <vector>

using qeno_test::SkinXml;

namespace {

// The controls differ in what their tests need. WeightMenu has the menu style that Weight lacks,
// Flat has no area, and Short is lower than its 16-pixel picture. Swatch and SeeThrough share a
// half-transparent red, but only the second lets its parent show through. The identifiers 100 to
// 108 are what FindControl and the command checks go by.
const std::string kPickers =
    SkinXml("<Colors><Back Red='255' Green='255' Blue='255'/><Ink Red='0' Green='0' Blue='0'/>"
            "<HalfRed Alpha='128' Red='255' Green='0' Blue='0'/></Colors>"
            "<Fonts><Label FamilyName='Tahoma' Height='14'/><Small FamilyName='Tahoma' Height='11'/></Fonts>"
            "<Images>"
            "<ButtonArrow File='Pictures/ButtonArrow.png'/><Dragger File='Pictures/Dragger.png'/>"
            "<MoreColors File='Pictures/MoreColors.png'/><PickWeight File='Pictures/PickWeight.png'/>"
            "<PickColor File='Pictures/PickColor.png'/><PickFont File='Pictures/PickFont.png'/>"
            "</Images>"
            "<Windows>"
            "<Host Class='WINDOW' Width='300' Height='200' ClBkGround='Back' ClText='Ink' Font='Label'>"
            "  <Weight Class='BUTTONWEIGHT' CommandID='100' Width='60' Height='24' Pic='PickWeight'/>"
            "  <WeightMenu Class='BUTTONWEIGHT' CommandID='101' Width='60' Height='24' Pic='PickWeight'"
            "              Style='WS_CHILD|WS_VISIBLE|BS_MENU'/>"
            "  <Colour Class='BUTTONCOLOR' CommandID='102' Width='60' Height='24' Pic='PickColor'/>"
            "  <Vga Class='BUTTONVGACOLOR' CommandID='103' Width='60' Height='24' Pic='PickColor'/>"
            "  <Size Class='BUTTONFONT' CommandID='104' Width='60' Height='24' Pic='PickFont'/>"
            "  <Swatch Class='CLBUTTON' CommandID='105' Width='20' Height='12' ClBkGround='HalfRed' ClText='Ink'/>"
            "  <Flat Class='BUTTONWEIGHT' CommandID='106' Width='0' Height='0' Pic='PickWeight'/>"
            "  <Short Class='BUTTONCOLOR' CommandID='107' Width='60' Height='10' Pic='PickColor'/>"
            "  <SeeThrough Class='CLBUTTON' CommandID='108' X='0' Y='0' Width='20' Height='12' ClBkGround='HalfRed'"
            "              ClText='Ink' Transparent='TRUE'/>"
            "</Host>"
            "</Windows>");

struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because the window procedure that fills it has no access to the test object. SetUp
// empties it, and tests that count afresh empty it again.
std::vector<Sent> g_sent;

// Plays the parent of the buttons. It records commands, and also presses, which shows whether a
// click meant to close a popup was passed on to the window below.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_LBUTTONDOWN) {
        g_sent.push_back({message, wParam, lParam});
        return 0;
    }
    if (message == WM_DRAWITEM) {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Owner-draw requests come to the parent, while the button does its own painting, so they
        // are sent back to it. The call has to be a send: the structure and its device context are
        // valid only during this message.
        return ::SendMessageW(item->hwndItem, OCM_DRAWITEM, wParam, lParam);
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

// The casts keep the low 16 bits of a negative coordinate, so -20 travels as 0xFFEC and is read as
// -20 again by a receiver that takes it as a signed short.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// The steps a popup is driven with: each runs at a timer tick and answers
// whether it is done (false: try again at the next tick). When the script
// is over and a popup still holds the mouse, the loop is ended by force.
std::vector<std::function<bool()>> g_steps;
// Index of the step to run next; equal to the number of steps once the script is over.
size_t g_step = 0;
int g_idleTicks = 0;
// Set when the script had to end the popup itself; Press reports that as a failure.
bool g_forced = false;

// Runs at most one step per tick, called from whichever message loop is going, the popup's or the
// colour dialog's. The index moves on only after a step has returned, so a step must not run a
// message loop of its own: the next tick would enter the same step again.
void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_step < g_steps.size()) {
        if (g_steps[g_step]())
            ++g_step;
        return;
    }
    // The popup gets 100 ticks of 10 ms after the last step to close by itself. Taking the capture
    // away then ends its loop, so a failing test doesn't hang the run.
    if (++g_idleTicks == 100 && ::GetCapture() != nullptr) {
        g_forced = true;
        ::ReleaseCapture();
    }
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

// The place on a track that the dragger stands for, as in picker_math_test.cpp.
int Middle(const RECT& r) { return (r.left + r.right) / 2; }

// Opens a parent window with the picker skin loaded and offers Press, which is how the tests work
// with a popup. Opening one blocks the caller in a message loop, so what happens inside has to be
// prepared as steps beforehand.
class Pickers : public qeno_test::HostedControlsTest {
protected:
    void SetUp() override
    {
        // A failed assertion in OpenHost returns only from OpenHost. The wrapper ends SetUp as
        // well, so no test goes on with a half-made host.
        ASSERT_NO_FATAL_FAILURE(OpenHost(
            "pickers.zip",
            qeno_test::ProjectPictures({"ButtonArrow", "Dragger", "MoreColors", "PickWeight", "PickColor", "PickFont"}),
            kPickers, RecordingProc, L"QenoPickersTestParent"));
        // Whatever was recorded while the windows were made must not count in the test.
        g_sent.clear();
    }
    void TearDown() override
    {
        // Emptied before the base class does its own teardown.
        m_made.clear();
        HostedControlsTest::TearDown();
    }
    // Presses the button at its client point and runs the steps while its
    // popup is open.
    void Press(HWND button, int x, int y, std::vector<std::function<bool()>> steps)
    {
        // The steps may hold references to the caller's locals, since they run only before this
        // function returns.
        g_steps = std::move(steps);
        g_step = 0;
        g_idleTicks = 0;
        g_forced = false;
        // A timer without a window gets its identifier from the system, so the returned number is
        // what must be given to KillTimer. It has to run before the press is sent, because that
        // call doesn't return until the popup has closed.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, StepTimer);
        ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
        ::KillTimer(nullptr, timer);
        ::SendMessageW(button, WM_LBUTTONUP, 0, At(x, y));
        EXPECT_FALSE(g_forced) << "the popup did not close";
        // Steps left over mean that the popup closed earlier than the script expected, so checks
        // inside those steps never ran.
        EXPECT_EQ(g_step, g_steps.size()) << "steps left over";
    }
    size_t Commands() const
    {
        size_t count = 0;
        // Counts commands alone; a press that leaked to the parent is in g_sent but not in this
        // number.
        for (const Sent& s : g_sent)
            count += s.message == WM_COMMAND;
        return count;
    }
    // The pixels come row by row, so the one at (x, y) has the index y * width + x. Width and
    // height are set by the call.
    static std::vector<uint32_t> Draw(HWND button, UINT state, int& width, int& height)
    {
        return DrawButton(button, state, width, height);
    }
    // Counts the dashed frame's blue in a painted window.
    static int BluePixels(HWND window)
    {
        int width = 0, height = 0, count = 0;
        for (uint32_t p : Paint(window, width, height)) {
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // A range instead of one exact colour, so that slightly blended pixels of the frame
            // count too.
            if (r < 40 && g > 100 && g < 160 && b > 220)
                ++count;
        }
        return count;
    }
};

TEST_F(Pickers, FactoryMakesThePickerClasses)
{
    // The cast gives null for a control of another class, so each check covers both the identifier
    // and the class made for its skin name.
    EXPECT_NE(dynamic_cast<CWeightButton*>(m_host.FindControl(100)), nullptr);
    EXPECT_NE(dynamic_cast<CColorButton*>(m_host.FindControl(102)), nullptr);
    EXPECT_NE(dynamic_cast<CVGAColorButton*>(m_host.FindControl(103)), nullptr);
    EXPECT_NE(dynamic_cast<CFontButton*>(m_host.FindControl(104)), nullptr);
    EXPECT_NE(dynamic_cast<QenoColorButton*>(m_host.FindControl(105)), nullptr);
}

TEST_F(Pickers, MenuStyleShowsItsFaceOnlyWhenNeeded)
{
    CWeightButton* menu = Make<CWeightButton>(L"WeightMenu");
    CWeightButton* plain = Make<CWeightButton>(L"Weight");
    EXPECT_FALSE(menu->HasFaceAtRest());
    // The lambda sees these two by reference. Draw runs first, as its result is the lambda's
    // argument, so they hold the right size when the index is computed.
    int w = 0, h = 0;
    // A point of the glass body below the shine, left of the content.
    auto body = [&](const std::vector<uint32_t>& pixels) { return pixels[(h - 3) * w + 5]; };
    // 0x808080 is the grey that the button is drawn on, so finding it here means that no face was
    // painted.
    EXPECT_EQ(body(Draw(menu->m_hWnd, 0, w, h)), 0x808080u);
    EXPECT_NE(body(Draw(plain->m_hWnd, 0, w, h)), 0x808080u);
    // Pressed, disabled and hovered, checked one after the other, each bring out the face that is
    // missing at rest.
    EXPECT_NE(body(Draw(menu->m_hWnd, ODS_SELECTED, w, h)), 0x808080u);
    EXPECT_NE(body(Draw(menu->m_hWnd, ODS_DISABLED, w, h)), 0x808080u);
    ::SendMessageW(menu->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
    ASSERT_TRUE(menu->IsHovering());
    EXPECT_NE(body(Draw(menu->m_hWnd, 0, w, h)), 0x808080u);
    ::ReleaseCapture();
}

TEST_F(Pickers, HoverFaceComesAndGoes)
{
    CWeightButton* button = Make<CWeightButton>(L"Weight");
    int w = 0, h = 0;
    // The whole picture is kept, so that the later comparison also notices a hover face that went
    // only partly.
    const std::vector<uint32_t> rest = Draw(button->m_hWnd, 0, w, h);
    ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
    ASSERT_TRUE(button->IsHovering());
    // While hovering the button holds the capture; without it the move off the button would go to
    // another window and the face would stay lit.
    EXPECT_EQ(::GetCapture(), button->m_hWnd);
    EXPECT_NE(Draw(button->m_hWnd, 0, w, h), rest);
    // Off the button.
    ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 250));
    EXPECT_FALSE(button->IsHovering());
    EXPECT_NE(::GetCapture(), button->m_hWnd);
    EXPECT_EQ(Draw(button->m_hWnd, 0, w, h), rest);
    // Losing activation, being disabled and losing the focus can each happen without a mouse move,
    // so each has to end the hover by itself.
    struct {
        UINT message;
        WPARAM wParam;
    } cancels[] = {{WM_ACTIVATE, WA_INACTIVE}, {WM_ENABLE, FALSE}, {WM_KILLFOCUS, 0}};
    for (const auto& c : cancels) {
        ::ReleaseCapture();
        ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
        // Hovering is brought back in each round, or the second and third message would be tested
        // on a button already at rest.
        ASSERT_TRUE(button->IsHovering()) << c.message;
        ::SendMessageW(button->m_hWnd, c.message, c.wParam, 0);
        EXPECT_FALSE(button->IsHovering()) << c.message;
    }
    // Another window taking the capture ends the hover too.
    ::ReleaseCapture();
    ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
    // SetCapture on another window makes Windows send WM_CAPTURECHANGED to this one, with no mouse
    // move involved.
    ASSERT_TRUE(button->IsHovering());
    ::SetCapture(m_frame);
    EXPECT_FALSE(button->IsHovering());
    ::ReleaseCapture();
}

TEST_F(Pickers, EmptyButtonHasNoFacesButDrawsItsContent)
{
    // With an area of 0 by 0 there is nothing to make a face from, so all four stay null and
    // drawing has to do without them.
    CWeightButton* flat = Make<CWeightButton>(L"Flat");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(flat->GetFace(i), nullptr);
    int w = 0, h = 0;
    Draw(flat->m_hWnd, 0, w, h);
    ::SetWindowPos(flat->m_hWnd, nullptr, 0, 0, 60, 24, SWP_NOZORDER | SWP_NOMOVE);
    // After the change of size the faces exist, at the new width of 60.
    ASSERT_NE(flat->GetFace(1), nullptr);
    EXPECT_EQ(flat->GetFace(1)->GetWidth(), 60u);
    // A picture taller than the room starts at the top: the 16 × 16
    // picture's dark stroke reaches its top row at x 14, here 17 + 14.
    CColorButton* low = Make<CColorButton>(L"Short");
    const std::vector<uint32_t> pixels = Draw(low->m_hWnd, 0, w, h);
    // The picture's 16 rows don't fit in 10. Centring would start it at (10 - 16) / 2 = -3 and cut
    // its top row, the one looked at here.
    ASSERT_EQ(h, 10);
    const uint32_t top = pixels[17 + 14];
    // The three parts together stay below 200 of a possible 765, which only a dark pixel does.
    EXPECT_LT(((top >> 16) & 0xFF) + ((top >> 8) & 0xFF) + (top & 0xFF), 200u) << std::hex << top;
}

TEST_F(Pickers, PopupOpensAtTheClickPointInsideTheWorkArea)
{
    CWeightButton* button = Make<CWeightButton>(L"Weight");
    CWeightPicker& picker = CWeightButton::GetPicker();
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // An ordinary place, one close to the lower right corner of the work area, and one beyond its
    // upper left.
    struct {
        int frameX, frameY;
    } places[] = {{100, 100}, {work.right - 30, work.bottom - 20}, {-100, -100}};
    for (const auto& p : places) {
        ::SetWindowPos(m_frame, nullptr, p.frameX, p.frameY, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
        // Converted after the frame has moved; the screen point would otherwise belong to the
        // place before.
        POINT click = {5, 6};
        ::ClientToScreen(button->m_hWnd, &click);
        RECT seen = {};
        // The rectangle is read in a step because the popup's window exists only while Press is
        // running. Escape follows at the next tick.
        Press(button->m_hWnd, 5, 6,
              {[&] {
                   seen = WindowRect(picker.m_hWnd);
                   return true;
               },
               [&] {
                   ::SendMessageW(picker.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
                   return true;
               }});
        EXPECT_EQ(seen.right - seen.left, 240);
        EXPECT_EQ(seen.bottom - seen.top, 42);
        int left = 0, top = 0;
        // The expected place comes from the function tested on its own in picker_math_test.cpp;
        // the two edge checks below don't depend on it.
        QenoPlacePopup(click.x, click.y, 240, 42, {work.left, work.top, work.right, work.bottom}, left, top);
        EXPECT_EQ(seen.left, left) << p.frameX;
        EXPECT_EQ(seen.top, top) << p.frameY;
        EXPECT_LE(seen.right, work.right);
        EXPECT_GE(seen.left, work.left);
        // Closing destroys the window, though the picker object stays for the next press.
        EXPECT_EQ(picker.m_hWnd, nullptr);
    }
    // A weight popup closed with Escape tells the parent nothing, unlike the colour popups below.
    EXPECT_EQ(Commands(), 0u);
}

TEST_F(Pickers, KeysEscapeAndOutsideClicksCancel)
{
    CColorButton* colour = Make<CColorButton>(L"Colour");
    // The picker belongs to the button class and not to one button, so it can be fetched before
    // any popup is open.
    CColorPicker& picker = CColorButton::GetPicker();
    // A key posted to the thread reaches the popup through its loop.
    Press(colour->m_hWnd, 5, 5, {[&] {
              ::PostMessageW(colour->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
              return true;
          }});
    EXPECT_EQ(picker.GetCloseReason(), kQenoCancelled);
    // The starting colour, red with alpha 0xC8, is unchanged by the cancelled popup.
    EXPECT_EQ(colour->GetColor(), 0xC8FF0000u);
    // The colour button sends its command even after a cancel, so the parent can't take the
    // command as proof of a new colour.
    EXPECT_EQ(Commands(), 1u);
    // A press beside the popup closes it and goes nowhere else.
    g_sent.clear();
    Press(colour->m_hWnd, 5, 5, {[&] {
              ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, 0, At(10, 10));
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(-20, -20));
              return true;
          }});
    EXPECT_EQ(picker.GetCloseReason(), kQenoCancelled);
    EXPECT_EQ(colour->GetColor(), 0xC8FF0000u);
    // One entry in all: the command. A press passed on to the parent would have been recorded as a
    // second one.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(g_sent[0].wParam, MAKEWPARAM(102, BN_CLICKED));
}

TEST_F(Pickers, QuitDuringThePopupEndsBothLoops)
{
    CWeightButton* button = Make<CWeightButton>(L"Weight");
    // The popup's loop takes the quit message out of the queue. It must end and post the message
    // again, or the program's main loop would never learn of it.
    Press(button->m_hWnd, 5, 5, {[] {
              ::PostQuitMessage(7);
              return true;
          }});
    EXPECT_EQ(CWeightButton::GetPicker().m_hWnd, nullptr);
    MSG msg;
    // Removed as well as checked; left in the queue it would end the popup of a later test at
    // once.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(Pickers, WeightButtonValueAndRange)
{
    CWeightButton* fresh = Make<CWeightButton>(L"Weight");
    EXPECT_STREQ(fresh->GetValueText(), L"4");
    int minimum = 0, maximum = 0;
    fresh->GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 64);

    // The weight is set before the button has a window and must survive its creation.
    auto early = std::make_unique<CWeightButton>();
    early->SetWeight(10);
    CWeightButton* button = Make<CWeightButton>(L"Weight", std::move(early));
    EXPECT_STREQ(button->GetValueText(), L"10");
    // Shown for once, so that invalidating counts.
    ::SetWindowPos(m_frame, nullptr, 0, 0, 0, 0,
                   SWP_NOZORDER | SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ::UpdateWindow(m_frame);
    ::ValidateRect(button->m_hWnd, nullptr);
    // A change of weight alters the number shown, so the button must ask to be repainted. The
    // frame has to be visible for this check, because Windows keeps no update region for a hidden
    // window.
    button->SetWeight(12);
    EXPECT_STREQ(button->GetValueText(), L"12");
    EXPECT_TRUE(::GetUpdateRect(button->m_hWnd, nullptr, FALSE));
    ::ValidateRect(button->m_hWnd, nullptr);
    // The range isn't shown on the button itself, so changing it leaves the update region empty.
    button->SetRange(2, 20);
    EXPECT_FALSE(::GetUpdateRect(button->m_hWnd, nullptr, FALSE));
    ::ShowWindow(m_frame, SW_HIDE);

    // The popup takes the range and puts the dragger over the weight.
    CWeightPicker& picker = CWeightButton::GetPicker();
    RECT dragger = {};
    // The range and the dragger are read while the popup is open, since the button hands them over
    // at that time.
    Press(button->m_hWnd, 5, 5, {[&] {
              picker.GetRange(minimum, maximum);
              dragger = picker.GetDraggerRect();
              ::SendMessageW(picker.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
              return true;
          }});
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 20);
    // Track 12..228: (12 − 2) of 18 is 120 pixels in.
    EXPECT_EQ(Middle(dragger), 12 + 120);
    // Looking at the popup and leaving it with Escape changes neither the weight nor the count of
    // commands.
    EXPECT_EQ(Commands(), 0u);
    EXPECT_EQ(button->GetWeight(), 12);
}

TEST_F(Pickers, WeightPopupDragsToTheRangeEnds)
{
    CWeightButton* button = Make<CWeightButton>(L"Weight");
    CWeightPicker& picker = CWeightButton::GetPicker();
    // Both places lie far outside the popup, so the dragger has to stop at the ends of its track,
    // at 1 and at 64.
    struct {
        int x, weight;
    } drags[] = {{-300, 1}, {900, 64}};
    for (const auto& d : drags) {
        g_sent.clear();
        // The value during the drag, to be compared with the one the button gets after release.
        int shown = 0;
        Press(button->m_hWnd, 5, 5,
              {[&] {
                   // Grabbed in the middle and near the lower edge, so that the press surely hits
                   // the dragger and not the track beside it.
                   const RECT r = picker.GetDraggerRect();
                   ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(Middle(r), r.bottom - 3));
                   return true;
               },
               [&] {
                   ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(d.x, 30));
                   // Read before the button goes up, as the release closes the popup.
                   shown = picker.GetValue();
                   ::SendMessageW(picker.m_hWnd, WM_LBUTTONUP, 0, At(d.x, 30));
                   return true;
               }});
        EXPECT_EQ(shown, d.weight);
        EXPECT_EQ(button->GetWeight(), d.weight);
        EXPECT_STREQ(button->GetValueText(), std::to_wstring(d.weight).c_str());
        // The two steps together give one command: the moves during the drag don't report on their
        // own.
        EXPECT_EQ(Commands(), 1u);
    }
    // Above the maximum: the dragger at the right end, the number its own.
    button->SetWeight(100);
    g_sent.clear();
    RECT dragger = {};
    Press(button->m_hWnd, 5, 5, {[&] {
              dragger = picker.GetDraggerRect();
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(-5, -5));
              return true;
          }});
    // The dragger stops at the track's end although the weight is 100, and a press outside must
    // not write the shown end value of 64 back to the button.
    EXPECT_EQ(Middle(dragger), 228);
    EXPECT_EQ(button->GetWeight(), 100);
    EXPECT_EQ(Commands(), 0u);
}

TEST_F(Pickers, WeightPopupWithAnEmptyRange)
{
    CWeightButton* button = Make<CWeightButton>(L"Weight");
    // Equal ends leave nothing to choose and would make the scale divide by zero.
    button->SetRange(5, 5);
    button->SetWeight(5);
    CWeightPicker& picker = CWeightButton::GetPicker();
    RECT dragger = {};
    Press(button->m_hWnd, 5, 5, {[&] {
              // Noted before the drag, to see where the popup puts the dragger when it opens.
              dragger = picker.GetDraggerRect();
              const RECT r = picker.GetDraggerRect();
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(Middle(r), r.bottom - 3));
              ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(150, 30));
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONUP, 0, At(150, 30));
              return true;
          }});
    EXPECT_EQ(Middle(dragger), 12);
    EXPECT_EQ(button->GetWeight(), 5);
    // The popup closed by a release, yet the value is the same as before, and no command is sent.
    EXPECT_EQ(Commands(), 0u);
}

TEST_F(Pickers, ColourButtonSetAndDraw)
{
    CColorButton* colour = Make<CColorButton>(L"Colour");
    EXPECT_EQ(colour->GetColor(), 0xC8FF0000u);
    colour->SetColor(0x80123456u);
    EXPECT_EQ(colour->GetColor(), 0x80123456u);
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = Draw(colour->m_hWnd, 0, w, h);
    // The bar, opaque: 4 rows from h − 8.
    EXPECT_EQ(pixels[(h - 6) * w + w / 2], 0x123456u);
    // Without a window nothing is set.
    CColorButton loose;
    loose.SetColor(0x11223344u);
    // The call is dropped, so the starting colour remains. That differs from SetWeight, which
    // keeps a value given before the window exists.
    EXPECT_EQ(loose.GetColor(), 0xC8FF0000u);
}

TEST_F(Pickers, ColourPopupLayoutAndChoices)
{
    CColorButton* colour = Make<CColorButton>(L"Colour");
    CColorPicker& picker = CColorButton::GetPicker();
    RECT track = {}, first = {};
    // The indexes start at -2 because -1 is a real answer, meaning that no cell is chosen.
    int blueOver = 0, blueOff = 0, chosenOver = -2, chosenOff = -2;
    Press(colour->m_hWnd, 5, 5, {[&] {
              track = picker.GetTrackRect();
              first = picker.GetCellRect(0);
              // Moving to 5 pixels inside cell 3 chooses it. Moving to 26 from its left edge lands
              // in the gap, as a cell is 24 wide and the next begins at 28.
              const RECT cell = picker.GetCellRect(3);
              ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, 0, At(cell.left + 5, cell.top + 5));
              chosenOver = picker.GetChosenIndex();
              // Painted after the move, so the dashed frame round the chosen cell shows up in the
              // count; off the cells it must be gone entirely.
              blueOver = BluePixels(picker.m_hWnd);
              ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, 0, At(cell.left + 26, cell.top + 5));
              chosenOff = picker.GetChosenIndex();
              blueOff = BluePixels(picker.m_hWnd);
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(first.left + 3, first.top + 3));
              return true;
          }});
    EXPECT_EQ(first.left, 5);
    EXPECT_EQ(first.top, 4);
    EXPECT_EQ(track.left, 10);
    EXPECT_EQ(track.top, 148);
    EXPECT_EQ(track.right, 194);
    EXPECT_EQ(track.bottom, 160);
    EXPECT_EQ(chosenOver, 3);
    EXPECT_GT(blueOver, 20);
    EXPECT_EQ(chosenOff, -1);
    EXPECT_EQ(blueOff, 0);
    // The top-left cell: black, the alpha kept.
    EXPECT_EQ(colour->GetColor(), 0xC8000000u);
    EXPECT_EQ(Commands(), 1u);
}

TEST_F(Pickers, ColourPopupAlphaTrackEnds)
{
    CColorButton* colour = Make<CColorButton>(L"Colour");
    colour->SetColor(0x80123456u);
    CColorPicker& picker = CColorButton::GetPicker();
    // The left end gives alpha 5, not 0, and the right end 255. The colour part 123456 must pass
    // through unchanged.
    struct {
        int x;
        uint32_t colour;
    } drags[] = {{-100, 0x05123456u}, {600, 0xFF123456u}};
    for (const auto& d : drags) {
        g_sent.clear();
        Press(colour->m_hWnd, 5, 5, {[&] {
                  // Asked for in each round, since the dragger's place depends on the alpha left
                  // by the round before.
                  const RECT r = picker.GetDraggerRect();
                  ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(Middle(r), r.bottom - 3));
                  ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(d.x, 150));
                  ::SendMessageW(picker.m_hWnd, WM_LBUTTONUP, 0, At(d.x, 150));
                  return true;
              }});
        EXPECT_EQ(colour->GetColor(), d.colour);
        EXPECT_EQ(Commands(), 1u);
    }
}

// The colour dialog as its hook placed it.
HWND g_dialog = nullptr;
// Rectangle and request are copied while the dialog is open, because the checks on them run after
// it has closed.
RECT g_dialogRect = {};
CHOOSECOLORW g_request = {};
// Called by the library through the observer. Setting g_dialog also tells the waiting step that
// the dialog is there.
void RecordDialog(HWND dialog, const CHOOSECOLORW& request)
{
    g_dialog = dialog;
    g_dialogRect = WindowRect(dialog);
    g_request = request;
}

TEST_F(Pickers, MoreColorsOpensThePlacedColourDialog)
{
    CColorButton* colour = Make<CColorButton>(L"Colour");
    colour->SetColor(0x80123456u);
    CColorPicker& picker = CColorButton::GetPicker();
    // The observer is global to the library, so the earlier one is kept and put back at the end.
    QenoColorDialogObserver previous = QenoSetColorDialogObserver(RecordDialog);
    // The first run confirms at an ordinary place. In the second the negative numbers stand for a
    // frame 20 pixels from the screen's lower right corner, where the dialog can't fit, and the
    // dialog is cancelled.
    struct {
        int frameX, frameY;
        bool confirm;
    } runs[] = {{40, 50, true}, {-1, -1, false}};
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    for (const auto& run : runs) {
        const int frameX = run.frameX < 0 ? sw - 20 : run.frameX, frameY = run.frameY < 0 ? sh - 20 : run.frameY;
        ::SetWindowPos(m_frame, nullptr, frameX, frameY, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
        // Cleared for each run, or the second step would go ahead with the closed dialog of the
        // run before.
        g_dialog = nullptr;
        g_sent.clear();
        Press(colour->m_hWnd, 5, 5,
              {[&] {
                   const RECT more = picker.GetMoreColorsRect();
                   ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(Middle(more), more.top + 3));
                   return true;
               },
               [&] {
                   // Answering false makes the timer ask again at the next tick, until the
                   // observer has been called. By then the ticks come from the dialog's own loop.
                   if (g_dialog == nullptr)
                       return false;
                   // The closing command is posted and not sent, so that this timer call returns
                   // before the dialog ends. Only the red field is typed into; green and blue keep
                   // what the dialog was opened with.
                   if (run.confirm) {
                       // 0xAB, 0x34, 0x56 typed into the red, green and blue fields.
                       ::SetDlgItemInt(g_dialog, 706, 0xAB, FALSE);
                       ::PostMessageW(g_dialog, WM_COMMAND, IDOK, 0);
                   } else {
                       ::PostMessageW(g_dialog, WM_COMMAND, IDCANCEL, 0);
                   }
                   return true;
               }});
        ASSERT_NE(g_dialog, nullptr);
        EXPECT_EQ(g_request.Flags, 0x13u);
        // The colour 123456 in COLORREF order, red lowest. The dialog knows no alpha, so the 0x80
        // is missing here and has to be joined again afterwards.
        EXPECT_EQ(g_request.rgbResult, 0x00563412u);
        const int w = g_dialogRect.right - g_dialogRect.left, h = g_dialogRect.bottom - g_dialogRect.top;
        if (run.confirm) {
            // The corner of the dialog is at the screen point of the click: for the frame at (40,
            // 50) that is (45, 55).
            EXPECT_EQ(g_dialogRect.left, frameX + 5);
            EXPECT_EQ(g_dialogRect.top, frameY + 5);
            EXPECT_EQ(colour->GetColor(), 0x80AB3456u);
        } else {
            // Held against the full size of the screen, using the dialog's real width and height,
            // which depend on the system.
            EXPECT_EQ(g_dialogRect.left, sw - w);
            EXPECT_EQ(g_dialogRect.top, sh - h);
            EXPECT_EQ(colour->GetColor(), 0x80123456u);
        }
        EXPECT_EQ(Commands(), 1u);
        // Puts the colour back, so that the next run starts from the same one.
        colour->SetColor(0x80123456u);
    }
    QenoSetColorDialogObserver(previous);
}

TEST_F(Pickers, VgaPopupChoosesFromItsGrid)
{
    CVGAColorButton* vga = Make<CVGAColorButton>(L"Vga");
    CVGAColorPicker& picker = CVGAColorButton::GetPicker();
    // The chosen index after each move, checked together once the popup has closed.
    std::vector<int> followed;
    Press(vga->m_hWnd, 5, 5, {[&] {
              for (int cell : {0, 5, 15}) {
                  const RECT r = picker.GetCellRect(cell);
                  ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, 0, At(r.left + 2, r.top + 2));
                  followed.push_back(picker.GetChosenIndex());
              }
              ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, 0, At(116, 116));
              followed.push_back(picker.GetChosenIndex());
              // Row 1, column 2 of four columns: cell 6, the brown 804000.
              const RECT r = picker.GetCellRect(4 + 2);
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(r.left + 10, r.top + 10));
              return true;
          }});
    // The final -1 is for the point (116, 116): the last column ends at 5 + 3 * 28 + 24 = 113, so
    // this lies in the margin.
    EXPECT_EQ(followed, (std::vector<int>{0, 5, 15, -1}));
    EXPECT_EQ(picker.GetCellRect(0).left, 5);
    EXPECT_EQ(vga->GetColor(), 0xC8804000u);
    EXPECT_EQ(Commands(), 1u);
    // Escape and a press outside keep the colour and still tell.
    Press(vga->m_hWnd, 5, 5, {[&] {
              ::SendMessageW(picker.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
              return true;
          }});
    Press(vga->m_hWnd, 5, 5, {[&] {
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(200, 200));
              return true;
          }});
    EXPECT_EQ(vga->GetColor(), 0xC8804000u);
    // One command for the choice and one for each of the two cancelled popups.
    EXPECT_EQ(Commands(), 3u);
}

TEST_F(Pickers, FontSizeButton)
{
    CFontButton* fresh = Make<CFontButton>(L"Size");
    EXPECT_STREQ(fresh->GetValueText(), L"24");
    // As with the weight, a size given before there is a window must be kept.
    auto early = std::make_unique<CFontButton>();
    early->SetValue(12);
    CFontButton* button = Make<CFontButton>(L"Size", std::move(early));
    EXPECT_STREQ(button->GetValueText(), L"12");

    // The font size button uses the same kind of popup as the weight button but with its own
    // range, 8 to 64.
    CWeightPicker& picker = CFontButton::GetPicker();
    int minimum = 0, maximum = 0;
    RECT dragger = {};
    Press(button->m_hWnd, 5, 5, {[&] {
              picker.GetRange(minimum, maximum);
              dragger = picker.GetDraggerRect();
              // Dragging far to the left has to give this range's minimum of 8, not the 1 of a
              // weight button.
              const RECT r = picker.GetDraggerRect();
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(Middle(r), r.bottom - 3));
              ::SendMessageW(picker.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(-100, 30));
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONUP, 0, At(-100, 30));
              return true;
          }});
    EXPECT_EQ(minimum, 8);
    EXPECT_EQ(maximum, 64);
    // 12 of 8..64: 216 × 4 / 56 = 15 pixels in.
    EXPECT_EQ(Middle(dragger), 12 + 15);
    EXPECT_EQ(button->GetValue(), 8);
    EXPECT_EQ(Commands(), 1u);
    // Escape says nothing; 100 stays until the popup moves it.
    button->SetValue(100);
    Press(button->m_hWnd, 5, 5, {[&] {
              dragger = picker.GetDraggerRect();
              ::SendMessageW(picker.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
              return true;
          }});
    // 100 is above the range, so the dragger is at the right end while the button keeps its
    // number.
    EXPECT_EQ(Middle(dragger), 228);
    EXPECT_EQ(button->GetValue(), 100);
    EXPECT_STREQ(button->GetValueText(), L"100");
    // Still the one command from the drag above; Escape has added none.
    EXPECT_EQ(Commands(), 1u);
}

TEST_F(Pickers, MissingPicturesLeaveThePickersWithoutThem)
{
    // The host goes with the skin it was made from.
    m_host.DestroyWindow();
    // The same skin, but the archive holds no picture files, so each image it names fails to load.
    LoadSkin("bare.zip", {{"Skin.xml", kPickers}});
    QenoWindow bare;
    ASSERT_NE(bare.Create(nullptr, m_frame, nullptr, L"Host"), nullptr);
    auto* colour = dynamic_cast<CColorButton*>(bare.FindControl(102));
    ASSERT_NE(colour, nullptr);
    // A picture that can't be loaded leaves a null pointer and doesn't stop the host from being
    // created.
    EXPECT_EQ(colour->GetArrowImage(), nullptr);
    EXPECT_EQ(colour->GetPictureImage(), nullptr);
    int w = 0, h = 0;
    Draw(colour->m_hWnd, 0, w, h);
    CColorPicker& picker = CColorButton::GetPicker();
    // Both painting and choosing a cell must work without the pictures; the popup is asked to
    // paint before the click closes it.
    Press(colour->m_hWnd, 5, 5, {[&] {
              ::SendMessageW(picker.m_hWnd, WM_PRINTCLIENT, 0, 0);
              const RECT cell = picker.GetCellRect(1);
              ::SendMessageW(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(cell.left + 2, cell.top + 2));
              return true;
          }});
    EXPECT_EQ(colour->GetColor(), 0xC8A52A00u);
    bare.DestroyWindow();
}

TEST_F(Pickers, ColourSwatch)
{
    QenoColorButton* swatch = Make<QenoColorButton>(L"Swatch");
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = Draw(swatch->m_hWnd, 0, w, h);
    // The indexes below rely on a size of 20 by 12, so a wrong size ends the test here.
    ASSERT_EQ(w, 20);
    ASSERT_EQ(h, 12);
    // Half red over the grey: about (191, 64, 64).
    const uint32_t inside = pixels[5 * w + 10];
    // With alpha 128 about half of each part comes from the grey: 255 / 2 + 128 / 2 is near 191
    // for red, and 128 / 2 = 64 for the others. The tolerance of 3 allows for rounding.
    EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 191, 3);
    EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), 64, 3);
    // The frame on the outermost pixels, the inside untouched by it.
    for (int x : {0, 19})
        EXPECT_EQ(pixels[5 * w + x], 0u) << x;
    for (int y : {0, 11})
        EXPECT_EQ(pixels[y * w + 10], 0u) << y;
    // The pixel one step in from the corner is not black, so the frame is one pixel thick.
    EXPECT_NE(pixels[1 * w + 1], 0u);
    // A new background repaints the swatch; a new text colour leaves the frame.
    swatch->m_backgroundColor = 0xFF0000FF;
    // White here would show at once if the frame followed the text colour; the corner checked
    // below stays black.
    swatch->m_textColor = 0xFFFFFFFF;
    pixels = Draw(swatch->m_hWnd, 0, w, h);
    EXPECT_EQ(pixels[5 * w + 10], 0x0000FFu);
    EXPECT_EQ(pixels[0], 0u);

    // A transparent swatch shows the parent's white picture through it.
    auto* through = dynamic_cast<QenoColorButton*>(m_host.FindControl(108));
    ASSERT_NE(through, nullptr);
    // The parent's picture is what shows through the swatch, so it has to exist before the swatch
    // is drawn.
    ASSERT_NE(m_host.GetBackBuffer(true), nullptr);
    pixels = Draw(through->m_hWnd, 0, w, h);
    const uint32_t light = pixels[5 * w + 10];
    // Half red over white: red stays at 255 and the other two come to about 128, where the grey
    // would have given 64.
    EXPECT_NEAR(static_cast<int>((light >> 16) & 0xFF), 255, 3);
    EXPECT_NEAR(static_cast<int>((light >> 8) & 0xFF), 128, 3);
    EXPECT_NEAR(static_cast<int>(light & 0xFF), 128, 3);
}

}  // namespace
